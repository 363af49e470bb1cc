#!/usr/bin/env bash
# Builds slovomer and runs every test: the suite in a normal build and under the address and
# undefined-behaviour sanitizers.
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
done

# Fuzz targets, each for a short bounded time on its seed corpus.
[[ -x fuzz/run.sh ]] && fuzz/run.sh --short
# The installed program in a real X session, driven by X input and read through accessibility.
[[ -x tests/e2e/run.sh ]] && tests/e2e/run.sh
exit 0
