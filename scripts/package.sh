#!/usr/bin/env bash
# Builds slovomer's .deb in build/package, hardened as Debian builds its own packages.
#   scripts/package.sh            builds it
#   scripts/package.sh --install  builds it and installs it with what it depends on
#   scripts/package.sh --check    builds it, unpacks it into a scratch root and checks it as
#                                 Debian would: lintian, the menu entry, the AppStream
#                                 metadata, the manual pages, the icons, the hardening, that
#                                 slovomer-report answers and slovomer without a display says
#                                 so; and builds it again from a copy of the source elsewhere,
#                                 which must give the same bytes
# Every time the package records is the changelog's date, so that one source gives one .deb.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
source "$src/scripts/as_root.sh"
build=$src/build/package
mode=${1:-}
if [[ $# -gt 1 || ! $mode =~ ^(|--install|--check)$ ]]; then
  echo "usage: $0 [--install | --check]" >&2
  exit 2
fi

# quiet COMMAND...: runs the command, and shows what it said only when it fails.
quiet() {
  local out
  out=$("$@" 2>&1) || { echo "$out"; return 1; }
}

"$src/scripts/deps.sh" --package
# Nothing of the builder's own settings reaches the package: the modes of the files that CPack
# writes follow the umask, and the tools' sorting and times the locale and the time zone.
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
unset LANGUAGE
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
cmake --preset package -S "$src" >/dev/null
cmake --build "$build"
rm -f "$build"/slovomer_*.deb
(cd "$build" && quiet cpack)
debs=("$build"/slovomer_*.deb)
deb=${debs[0]}
echo "== package: $deb"
echo "   sha256 $(sha256sum "$deb" | cut -d ' ' -f 1)"

case $mode in
  --install) as_root apt-get install "$deb"; exit ;;
  "") exit 0 ;;
esac

echo "== package checks"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/slovomer-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
failed=0

# check WHAT COMMAND...: runs the command; it passes when it succeeds and prints nothing.
check() {
  local what=$1 out status=0
  shift
  out=$("$@" 2>&1) || status=$?
  if [[ $status -eq 0 && -z $out ]]; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    [[ -z $out ]] || sed 's/^/     /' <<<"$out"
    failed=1
  fi
}

lintian_clean() {
  local out status=0
  out=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
  # In a root shell lintian adds a warning of its own.
  grep -v '^running with root privileges is not recommended!$' <<<"$out" || true
  return "$status"
}

# Lintian notes, as information, that the programs call no checked function
# ("hardening-no-fortify-functions"). They are built with fortify, but it checks a call only where
# the compiler knows the size of the buffer, and at each of their few calls of a function that
# fortify covers the compiler does not know it: it could not check those calls, and left them plain.
hardened() {
  local program
  # Each listing is read whole before it is searched: grep -q stops at the first match, and under
  # pipefail the listing cut short by it would count as a failure.
  for program in "$usr"/bin/slovomer "$usr"/bin/slovomer-report; do
    grep -q 'DYN (Position-Independent Executable' <<<"$(readelf -h "$program")" || echo "$program: not PIE"
    grep -q GNU_RELRO <<<"$(readelf -l "$program")" || echo "$program: no RELRO"
    grep -q 'FLAGS.*BIND_NOW' <<<"$(readelf -d "$program")" || echo "$program: no bind-now"
    grep -q __stack_chk_fail <<<"$(nm -D "$program")" || echo "$program: no stack protector"
  done
  local flag
  for flag in -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security; do
    grep -q -- "$flag" "$build/compile_commands.json" || echo "not built with $flag"
  done
}

# The dependencies are named rightly when this machine, which has them, needs nothing more.
depends_met() {
  local out
  out=$(apt-get install --simulate --no-download "$deb" 2>&1) || { echo "$out"; return 1; }
  grep '^Inst ' <<<"$out" | grep -v '^Inst slovomer ' || true
}

versions_agree() {
  local version changelog release
  version=$(dpkg-deb -f "$deb" Version)
  changelog=$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)
  release=$(grep -o -m 1 '<release version="[^"]*"' "$usr"/share/metainfo/*.metainfo.xml)
  [[ $changelog == "$version" ]] || echo "the changelog's version $changelog is not $version"
  [[ $release == "<release version=\"$version\"" ]] || echo "the metainfo's release: $release"
  # Each manual page's footer names the version.
  local page
  for page in "$src"/man/*.[1-9] "$src"/man/*/*.[1-9]; do
    head -n 1 "$page" | grep -qF " \"slovomer $version\" " || echo "${page#"$src/"}: $(head -n 1 "$page")"
  done
}

# Every page under man/ is installed, and renders with no warning.
man_pages_clean() {
  local page relative language installed
  while IFS= read -r page; do
    relative=${page#"$src/man/"}
    language=${relative%/*}
    [[ $language == "$relative" ]] && language= || language=$language/
    installed=$usr/share/man/${language}man${page##*.}/${page##*/}.gz
    if [[ ! -f $installed ]]; then
      echo "man/$relative is not installed as ${installed#"$root"}"
      continue
    fi
    zcat "$installed" | groff -ww -z -K utf8 -Tutf8 -man
    zcat "$installed" | sentence_spaces "man/$relative"
  done < <(find "$src/man" -type f -name '*.[1-9]' | sort)
}

# sentence_spaces NAME: the page on standard input, rendered, has the two spaces of a sentence's
# end only where a sentence ends: not after "см.", nor after "...", nor before a word in lower
# case, as troff sets them after a line of the source that ends in a mark within a sentence
# ("\&" after the mark keeps them out). A word in bold may begin a sentence in lower case.
sentence_spaces() {
  groff -K utf8 -man -Tutf8 -rLL=5000n -P-cu 2>/dev/null | perl -Mutf8 -CSD -ne '
    while (/(.{0,30}(?:(?:см|\.\.)\.  |[.!?]["\x27)»]*  +[[:lower:](](?!\x08)).{0,10})/g) {
      (my $glitch = $1) =~ s/.\x08//g;
      print "'"$1"': two spaces within a sentence: $glitch\n";
    }'
}

# The packaged slovomer-report lists the sample text as iconv turns it into UTF-8 lines.
report_answers() {
  diff <("$usr/bin/slovomer-report" text "$src/samples/test.txt") \
    <(iconv -f CP1251 -t UTF-8 "$src/samples/test.txt" | sed 's/\r$//')
}

# The scalable drawing and a PNG at each size of the theme; lintian sees that each PNG has the
# size its folder names.
icons_complete() {
  local size
  for size in scalable 16 22 24 32 48 64 128 256; do
    [[ $size == scalable ]] || size=${size}x$size
    compgen -G "$usr/share/icons/hicolor/$size/apps/slovomer.*" >/dev/null || echo "no $size icon"
  done
}

# no_display DISPLAY REASON [WAYLAND_DISPLAY]: the packaged slovomer, with DISPLAY naming DISPLAY
# (unset when it is "") and WAYLAND_DISPLAY the third argument (unset without it, and so is
# XDG_RUNTIME_DIR, where a socket named with no path would lie), says in one
# line that it has no display to show the window on, for REASON, and how xvfb-run gives it one;
# and it ends with 1, before the toolkit would abort.
no_display() {
  local program=$usr/bin/slovomer status=0 unset=(-u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR) set=()
  if [[ -n $1 ]]; then set+=(DISPLAY="$1"); else unset+=(-u DISPLAY); fi
  if [[ -n ${3:-} ]]; then set+=(WAYLAND_DISPLAY="$3"); else unset+=(-u WAYLAND_DISPLAY); fi
  env "${unset[@]}" "${set[@]}" "$program" \
    >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
  local expected="$program: no display to show the window on ($2); run it in a desktop session, or under a virtual X server: xvfb-run $program"
  [[ $status -eq 1 ]] || echo "DISPLAY=${1:-(unset)}: status $status, expected 1"
  [[ ! -s $scratch/out ]] || echo "DISPLAY=${1:-(unset)}: stdout: $(<"$scratch/out")"
  [[ $(<"$scratch/err") == "$expected" ]] ||
    printf 'DISPLAY=%s: stderr:\n%s\nexpected:\n%s\n' "${1:-(unset)}" "$(<"$scratch/err")" "$expected"
}

without_display() {
  # A display number at which no X server listens here.
  local n=180
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  no_display "" "DISPLAY and WAYLAND_DISPLAY are unset"
  no_display ":$n" "no X server answers at DISPLAY=:$n"
  # A Wayland socket that is not there, and one that something else holds and never answers on.
  no_display "" "no Wayland compositor answers at WAYLAND_DISPLAY=slovomer-none, and DISPLAY is unset" \
    slovomer-none
  local silent=$scratch/silent
  python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(1)
time.sleep(30)' "$silent" >/dev/null 2>&1 &
  local holder=$!
  while [[ ! -S $silent ]]; do sleep 0.1; done
  no_display ":$n" "no Wayland compositor answers at WAYLAND_DISPLAY=$silent, and no X server answers at DISPLAY=:$n" \
    "$silent"
  kill "$holder"
  wait "$holder" 2>/dev/null || true
}

# The same source in another folder, with files of other times and modes, built under another
# umask, locale and time zone, builds into the same bytes.
reproducible() {
  local copy=$scratch/copy again
  mkdir "$copy"
  # Without the builds and git's store; the files take the time of copying, and the modes that
  # the other umask gives.
  (umask 002 && tar -C "$src" --exclude=./build --exclude=./.git -cf - . |
    tar -C "$copy" --no-same-permissions -xmf -)
  (umask 002 && LC_ALL=C LANG=ru_RU.UTF-8 TZ=Pacific/Kiritimati quiet "$copy/scripts/package.sh") ||
    return 1
  again=$(echo "$copy"/build/package/slovomer_*.deb)
  cmp -s "$deb" "$again" && return
  sha256sum "$deb" "$again"
  dpkg-deb -R "$deb" "$scratch/first"
  dpkg-deb -R "$again" "$scratch/again"
  diff -r "$scratch/first" "$scratch/again" | cut -c 1-200
}

check "lintian finds no error and no warning" lintian_clean
check "the program is hardened: fortify, format checks, stack protector, PIE, full RELRO, bind-now" \
  hardened
check "the dependencies are all installed packages here" depends_met
check "package, changelog and metainfo name the same version" versions_agree
check "desktop-file-validate: the menu entry" \
  desktop-file-validate "$usr/share/applications/slovomer.desktop"
check "appstreamcli validate: the metainfo" \
  quiet appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml
check "appstreamcli validate-tree: metainfo, menu entry and icon together" \
  quiet appstreamcli validate-tree --no-net "$root"
check "the manual pages render with no warning" man_pages_clean
check "the icons: scalable and at every theme size" icons_complete
check "slovomer-report from the package lists the sample text" report_answers
check "slovomer without a display, or with DISPLAY or WAYLAND_DISPLAY naming no server: one line, status 1" \
  without_display
check "built again from a copy of the source in another folder, under umask 002 and another time zone: the same .deb" \
  reproducible
exit "$failed"
