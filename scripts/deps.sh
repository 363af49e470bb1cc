#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing slovomer need, if missing.
#   scripts/deps.sh            what building and running the program needs
#   scripts/deps.sh --package  also what building and checking the .deb needs
#   scripts/deps.sh --test     also what the tests need, the package's checks among them
set -euo pipefail
source "$(dirname "$0")/as_root.sh"

# rsvg-convert renders the icon for the menu; the SVG icon engine draws the window's icon; libxcb
# and libwayland ask for the X server and the Wayland compositor before the window is made, and
# the toolkit's Wayland plugin shows it there; gettext builds the catalogue of
# slovomer-report's messages.
packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6
  qt6-translations-l10n libgl-dev libxcb1-dev libwayland-dev pkg-config
  qt6-wayland fonts-dejavu-core librsvg2-bin gettext)
case "${1:-}" in
  "") ;;
  --package | --test)
    packages+=(dpkg-dev lintian appstream desktop-file-utils groff-base man-db)
    if [[ $1 == --test ]]; then
      packages+=(libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev clang-format clang-tidy
        xvfb xauth xdotool openbox at-spi2-core python3-pyatspi dbus-x11 util-linux imagemagick
        xclip x11-utils git jq bash-completion parallel locales libc-l10n weston orca)
    fi
    ;;
  *)
    echo "usage: $0 [--package | --test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
