#!/usr/bin/env bash
# Builds slovomer and starts it in the current directory.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/deps.sh"
cmake -S "$src" -B "$src/build/app" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOVOMER_TESTS=OFF >/dev/null
cmake --build "$src/build/app" --target slovomer
exec "$src/build/app/slovomer" "$@"
