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
