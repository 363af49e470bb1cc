#!/usr/bin/env bash
# Builds slovomer and slovomer-report, and starts slovomer in a folder, where its file-name field
# finds test.txt.
#   scripts/run.sh          in samples/, which holds a sample test.txt
#   scripts/run.sh FOLDER   in FOLDER
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$src/samples}
if [[ $# -gt 1 || ! -d $folder ]]; then
  echo "usage: $0 [FOLDER]   (starts slovomer in FOLDER, by default in $src/samples)" >&2
  exit 2
fi
# The window needs a display; without one the toolkit would abort with advice that does not fit.
# A platform named for the toolkit counts as a display, unless it is one of those that need one.
platform=${QT_QPA_PLATFORM:-}
[[ $platform == xcb* || $platform == wayland* ]] && platform=
if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-}$platform ]]; then
  echo "$0: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset); run it in a desktop session, or under a virtual X server: xvfb-run $0" >&2
  exit 1
fi
"$src/scripts/deps.sh"
build=$src/build/run
# The build names the program's path, wherever its folders put it.
cmake --preset run -S "$src" -DCMAKE_PROJECT_INCLUDE="$src/cmake/ProgramPath.cmake" >/dev/null
# slovomer-report beside it, in build/run/report/, for the README's commands.
cmake --build "$build" --target slovomer slovomer-report
program=$(<"$build/slovomer-program")
cd "$folder"
exec "$program"
