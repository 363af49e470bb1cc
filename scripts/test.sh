#!/usr/bin/env bash
# Builds slovomer and runs every test: the style checks, the suite in a normal build and under the
# address and undefined-behaviour sanitizers, the fuzz targets for a short time each, the checks of
# the .deb, the start script, and the end-to-end test of the program as the package installs it.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
scripts/deps.sh --test
export QT_QPA_PLATFORM=offscreen

for preset in release asan; do
  echo "== build: $preset"
  cmake --preset "$preset" -G Ninja >/dev/null
  cmake --build --preset "$preset"
  echo "== tests: $preset"
  ctest --preset "$preset"
  if [[ $preset == release ]]; then
    # The sources keep the repository's .clang-format and pass its .clang-tidy, which reads the
    # compile commands of this build.
    echo "== style: clang-format, clang-tidy"
    # Listed without git, which a fresh machine may lack.
    find "$src" \( -path "$src/build" -o -path "$src/.git" \) -prune -o \
      \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror
    run-clang-tidy -quiet -p build/release -j "$(nproc)" \
      "^$src/(core|platform|text_source|analysis|app|report|tests|bench|packaging)/" >build/release/tidy.log 2>&1 ||
      { cat build/release/tidy.log; exit 1; }
  fi
done

# Fuzz targets, each for a short bounded time on its seed corpus.
fuzz/run.sh --short
# The .deb as Debian checks a package: lintian, menu entry, metainfo, manual pages, hardening.
scripts/package.sh --check
tests/run_sh_test.sh
# The program as the package installs it, in a real X session, driven by X input and read through
# accessibility.
tests/e2e/run.sh
