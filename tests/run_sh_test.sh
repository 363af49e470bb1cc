#!/usr/bin/env bash
# scripts/run.sh before it builds anything: without a display, and with a folder that is not
# there, it says so in one line and stops with an error, instead of building and then failing.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/slovomer-run-sh.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# Stand-ins for the build tools note that a build was started.
mkdir "$tmp/bin"
for tool in cmake dpkg-query apt-get sudo; do
  printf '#!/bin/sh\necho %s >>"%s/started"\n' "$tool" "$tmp" >"$tmp/bin/$tool"
  chmod +x "$tmp/bin/$tool"
done

failed=0
# expect NAME STATUS TEXT ARGUMENT...: run.sh, with no display, ends with STATUS and says one
# line on stderr that holds TEXT, and nothing on stdout. PLATFORM, when set, is the toolkit's
# platform for that run.
expect() {
  local name=$1 status=$2 text=$3 got=0
  shift 3
  rm -f "$tmp/started"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${PLATFORM:+QT_QPA_PLATFORM=$PLATFORM} \
    PATH="$tmp/bin:$PATH" \
    "$src/scripts/run.sh" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null || got=$?
  local problems=()
  [[ $got -eq $status ]] || problems+=("status $got, expected $status")
  [[ ! -s $tmp/out ]] || problems+=("stdout: $(<"$tmp/out")")
  [[ $(wc -l <"$tmp/err") -eq 1 ]] || problems+=("stderr is not one line: $(<"$tmp/err")")
  grep -q -- "$text" "$tmp/err" || problems+=("stderr does not say \"$text\": $(<"$tmp/err")")
  [[ ! -e $tmp/started ]] || problems+=("it started: $(tr '\n' ' ' <"$tmp/started")")
  if [[ ${#problems[@]} -eq 0 ]]; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    printf '     %s\n' "${problems[@]}"
    failed=1
  fi
}

echo "== scripts/run.sh"
expect "no display: what is missing, and the way through xvfb-run" 1 "no display.*xvfb-run"
PLATFORM=xcb expect "the X platform named, but no display: the same" 1 "no display.*xvfb-run"
expect "a folder that is not there: the usage" 2 "usage: .*\[FOLDER\]" "$tmp/no such folder"
exit "$failed"
