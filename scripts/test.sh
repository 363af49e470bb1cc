#!/usr/bin/env bash
# Builds slovomer and runs every test: the suite in a normal build and under the address and
# undefined-behaviour sanitizers, the fuzz targets for a short time each, and the end-to-end test
# of the installed program.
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
fuzz/run.sh --short
# The installed program in a real X session, driven by X input and read through accessibility.
tests/e2e/run.sh
