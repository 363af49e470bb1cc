#!/usr/bin/env bash
# Builds slovomer's .deb in build/package, hardened as Debian builds its own packages.
#   scripts/package.sh            builds it
#   scripts/package.sh --install  builds it and installs it with what it depends on
#   scripts/package.sh --check    builds it, unpacks it into a scratch root and checks it as
#                                 Debian would: lintian, the menu entry, the AppStream
#                                 metadata, the manual pages, the icons, the hardening, and
#                                 that slovomer-report answers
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
cmake --preset package -S "$src" >/dev/null
cmake --build "$build"
rm -f "$build"/slovomer_*.deb
(cd "$build" && quiet cpack)
debs=("$build"/slovomer_*.deb)
deb=${debs[0]}
echo "== package: $deb"

case $mode in
  --install) as_root apt-get install "$deb"; exit ;;
  "") exit 0 ;;
esac

echo "== package checks"
root=$(mktemp -d "${TMPDIR:-/tmp}/slovomer-package.XXXXXX")
trap 'rm -rf "$root"' EXIT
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

# Lintian notes a program without checked calls ("hardening-no-fortify-functions"), which these
# are, fortified: their few calls that fortify could check are proved safe at compile time.
hardened() {
  local program
  for program in "$usr"/bin/slovomer "$usr"/bin/slovomer-report; do
    readelf -h "$program" | grep -q 'DYN (Position-Independent Executable' || echo "$program: not PIE"
    readelf -l "$program" | grep -q GNU_RELRO || echo "$program: no RELRO"
    readelf -d "$program" | grep -q 'FLAGS.*BIND_NOW' || echo "$program: no bind-now"
    nm -D "$program" | grep -q __stack_chk_fail || echo "$program: no stack protector"
  done
  grep -q -- -D_FORTIFY_SOURCE=2 "$build/compile_commands.json" || echo "not built with fortify"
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
  done < <(find "$src/man" -type f -name '*.[1-9]' | sort)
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

check "lintian finds no error and no warning" lintian_clean
check "the program is hardened: fortify, stack protector, PIE, full RELRO, bind-now" hardened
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
exit "$failed"
