#!/usr/bin/env bash
# End-to-end test: unpacks the .deb into a scratch root, starts the program as the package
# installs it in a folder of its own under a private X server, window manager, session bus and
# accessibility bus, and lets drive_window.py use it as a person would, Orca among them; then at
# every scale on that screen of 1280x1024 and on X servers of 800x600 and 640x480, and on a
# headless Wayland compositor; the text panel's differential test runs under the first X server.
# Then, in the same session, the README's start command as a newcomer types it: scripts/run.sh and
# scripts/run.sh FOLDER in a fresh clone of the repository's HEAD (a copy of the tree, where it has
# no git store). Works headless and as root; leaves nothing running.
#   tests/e2e/run.sh                     builds the .deb with scripts/package.sh
#   SLOVOMER_DEB=FILE tests/e2e/run.sh   uses that .deb
#   SLOVOMER_WINDOW_TESTS=FILE tests/e2e/run.sh
#                                        also runs the differential test of the text panel of
#                                        those widget tests under the X server
#   SLOVOMER_E2E_SHOTS=FOLDER tests/e2e/run.sh
#                                        keeps in FOLDER a picture of the screen at each scale
#   SLOVOMER_E2E_SAVE_SCREENS=1 tests/e2e/run.sh
#                                        writes the pictures of the window at 1x in screens/ anew,
#                                        for a change that means to alter what the window shows
set -euo pipefail

# In a PID namespace of its own, where one can be made (as root), nothing started here outlives
# the run: when the script ends, for whatever reason, the kernel ends everything inside.
if [[ -z ${SLOVOMER_E2E_NAMESPACE:-} ]] && unshare --pid --fork --mount-proc true 2>/dev/null; then
  export SLOVOMER_E2E_NAMESPACE=1
  exec unshare --pid --fork --kill-child=TERM --mount-proc "$BASH" "${BASH_SOURCE[0]}" "$@"
fi

src=$(cd "$(dirname "$0")/../.." && pwd)

echo "== e2e: the installed program under X, read through accessibility"
"$src/scripts/deps.sh" --test

tmp=$(mktemp -d "${TMPDIR:-/tmp}/slovomer-e2e.XXXXXX")
leaders=()  # of the process groups started here, each the process that was started

# Every process started here carries this variable, so that cleanup also finds those that left
# their group (services that a bus started on demand).
export SLOVOMER_E2E_RUN=$tmp

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # Cleanup goes to its end even when the output has gone away.
  set +e
  trap '' PIPE
  local pid i
  [[ -n ${driver:-} ]] && kill -TERM "$driver" 2>/dev/null
  [[ -s $tmp/app.pid ]] && leaders+=("$(<"$tmp/app.pid")")
  for ((i = ${#leaders[@]} - 1; i >= 0; i--)); do kill -TERM -- "-${leaders[i]}" 2>/dev/null; done
  for ((i = 0; i < 50; i++)); do
    [[ -z $(jobs -rp) ]] && break
    sleep 0.1
  done
  for pid in "${leaders[@]}"; do kill -KILL -- "-$pid" 2>/dev/null; done
  # Anything still carrying the marker: read with builtins only, which start no process.
  local left=()
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
    local vars=()
    mapfile -d '' vars 2>/dev/null <"$environ" || continue
    local v
    for v in "${vars[@]}"; do
      if [[ $v == "SLOVOMER_E2E_RUN=$tmp" ]]; then left+=("$pid"); break; fi
    done
  done
  for pid in "${left[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if [[ $status -ne 0 ]]; then
    for log in "$tmp"/*.log; do
      [[ -s $log ]] || continue
      echo "-- $(basename "$log"):"
      tail -n 20 "$log"
    done
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "e2e: $*" >&2
  echo "e2e: 0 passed, 1 failed"
  exit 1
}

# wait_for SECONDS WHAT TEST...: polls the test command until it succeeds.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what did not come up within $seconds s"
    sleep 0.1
  done
}

# start NAME COMMAND...: runs the command in a session of its own, output to NAME.log.
start() {
  local name=$1
  shift
  setsid "$@" >"$tmp/$name.log" 2>&1 </dev/null &
  leaders+=("$!")
}

deb=${SLOVOMER_DEB:-}
if [[ -z $deb ]]; then
  "$src/scripts/package.sh" >"$tmp/package.log" 2>&1 || fail "the .deb was not built"
  debs=("$src"/build/package/slovomer_*.deb)
  deb=${debs[0]}
fi
dpkg-deb -x "$deb" "$tmp/root"

mkdir -p "$tmp/home" "$tmp/run" "$tmp/work"
chmod 700 "$tmp/run"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/home/.config \
  XDG_CACHE_HOME=$tmp/home/.cache XDG_DATA_HOME=$tmp/home/.local/share
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS SESSION_MANAGER \
  XAUTHORITY QT_QPA_PLATFORM

# The X server picks a free display and writes its number to fd 3.
start xvfb Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display"
wait_for 20 "the X server" test -s "$tmp/display"
export DISPLAY=":$(head -n 1 "$tmp/display")"

start dbus dbus-daemon --session --nofork --address="unix:path=$tmp/run/bus" \
  --print-address=3 3>"$tmp/bus-address"
wait_for 20 "the session bus" test -s "$tmp/bus-address"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/bus-address")
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus, told to be enabled; it starts its registry when first asked.
start at-spi /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1
a11y_bus_named() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
wait_for 20 "the accessibility bus" a11y_bus_named

# Keyboard focus needs a window manager; openbox says when it has taken the screen.
start openbox openbox --sm-disable --startup "touch $tmp/wm-ready"
wait_for 20 "the window manager" test -e "$tmp/wm-ready"

# drive SECONDS ARGUMENT...: runs the driver, for at most SECONDS; its status is the driver's.
# In the background, so that a signal to this script is handled at once, not after the driver.
drive() {
  local seconds=$1 status=0
  shift
  timeout --kill-after=10 "$seconds" /usr/bin/python3 "$src/tests/e2e/drive_window.py" \
    --pidfile "$tmp/app.pid" "$@" &
  driver=$!
  wait "$driver" || status=$?
  driver=
  if [[ $status -eq 124 || $status -eq 137 ]]; then
    fail "the driver did not finish within $seconds s"
  fi
  return "$status"
}

status=0
drive 300 --prefix "$tmp/root/usr" --work "$tmp/work" || status=$?

# x_server SIZE: another X server, of a screen of SIZE, with a window manager; its DISPLAY goes
# to $display.
x_server() {
  start "xvfb-$1" Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$tmp/display-$1"
  wait_for 20 "the X server of $1" test -s "$tmp/display-$1"
  display=":$(head -n 1 "$tmp/display-$1")"
  DISPLAY=$display start "openbox-$1" openbox --sm-disable --startup "touch $tmp/wm-$1"
  wait_for 20 "the window manager of $1" test -e "$tmp/wm-$1"
}

# Every scale on a small, a middling and the large screen. SLOVOMER_E2E_SHOTS=FOLDER keeps a
# picture of each screen after the last button's press there.
shots=()
if [[ -n ${SLOVOMER_E2E_SHOTS:-} ]]; then
  mkdir -p "$SLOVOMER_E2E_SHOTS"
  shots=(--shots "$SLOVOMER_E2E_SHOTS")
fi
for size in 640x480 800x600 1280x1024; do
  display=$DISPLAY
  [[ $size == 1280x1024 ]] || x_server "$size"
  mkdir -p "$tmp/work-$size"
  DISPLAY=$display drive 240 --scales --prefix "$tmp/root/usr" --work "$tmp/work-$size" \
    "${shots[@]}" || status=$?
done

# A headless Wayland compositor, and the program on it with no X server named.
start weston env -u DISPLAY weston --backend=headless-backend.so --socket=slovomer-e2e \
  --width=1280 --height=1024 --idle-time=0
for ((i = 0; i < 200; i++)); do
  [[ -S $XDG_RUNTIME_DIR/slovomer-e2e ]] && break
  sleep 0.1
done
if [[ -S $XDG_RUNTIME_DIR/slovomer-e2e ]]; then
  mkdir -p "$tmp/work-wayland"
  drive 60 --wayland slovomer-e2e --prefix "$tmp/root/usr" --work "$tmp/work-wayland" ||
    status=$?
elif [[ ${CI:-} == true ]]; then
  fail "the Wayland compositor did not come up: $(tail -n 3 "$tmp/weston.log")"
else
  echo "skip the program under Wayland: weston did not come up here: $(tail -n 1 "$tmp/weston.log")"
fi

# The text panel beside the toolkit's own editor, once under this X server, in the window as it
# is shown and at the other sizes of the differential test; the widget tests built beside the
# .deb (SLOVOMER_WINDOW_TESTS, which ctest gives) run it.
if [[ -n ${SLOVOMER_WINDOW_TESTS:-} ]]; then
  if QT_QPA_PLATFORM=xcb timeout --kill-after=10 600 "$SLOVOMER_WINDOW_TESTS" \
    --gtest_filter='Places/MemoDifferentialTest.*' >"$tmp/differential.log" 2>&1; then
    echo "ok   the panels edit as the toolkit's editor under X"
  else
    echo "FAIL the panels edit as the toolkit's editor under X"
    grep -A 8 'Failure' "$tmp/differential.log" | head -n 60
    status=1
  fi
else
  echo "skip the panels beside the toolkit's editor under X: SLOVOMER_WINDOW_TESTS is not set"
fi

# What is committed, as a clone gives it to a newcomer, who builds it afresh; in a tree without
# git's store of its own (a release tarball, a Debian source package), the tree as it stands,
# without its builds.
if [[ -e $src/.git ]]; then
  git clone --quiet "$src" "$tmp/clone" || fail "the repository was not cloned"
else
  mkdir "$tmp/clone"
  tar -C "$src" --exclude=./build -cf - . | tar -C "$tmp/clone" -xf - || fail "the tree was not copied"
fi
mkdir "$tmp/readme"
drive 1200 --clone "$tmp/clone" --work "$tmp/readme" --log "$tmp/run-sh.log" || status=$?
exit "$status"
