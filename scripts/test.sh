#!/usr/bin/env bash
# Builds slovomer and runs every test: the suite with the style checks in the development build,
# the suite under the address and undefined-behaviour sanitizers, slovomer-report's and the unit
# tests in a build without Qt, the fuzz targets for a short time each, then the checks of the
# .deb, the start script, and the end-to-end test of the program as the package installs it. The
# test presets choose the tests by their labels.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
scripts/deps.sh --test
export QT_QPA_PLATFORM=offscreen

# The development build and its tests as the README gives them to type, then the same under the
# sanitizers.
echo "== build and tests: dev"
cmake --preset dev && cmake --build --preset dev && ctest --preset dev || exit 1
echo "== build and tests: asan"
cmake --preset asan && cmake --build --preset asan && ctest --preset asan || exit 1
# slovomer-report and the unit tests in a build where Qt is not found, as on a machine without it.
echo "== build and tests: report, without Qt"
cmake --preset report && cmake --build --preset report && ctest --preset report || exit 1

# Fuzz targets, each for a short bounded time on its seed corpus.
fuzz/run.sh --short
# The .deb as Debian checks a package: lintian, menu entry, metainfo, manual pages, hardening;
# then the start script, and the program as the package installs it, in a real X session, driven
# by X input and read through accessibility.
echo "== tests: package, e2e"
ctest --preset package
