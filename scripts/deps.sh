#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing slovomer need, if missing.
#   scripts/deps.sh          what building and running the program needs
#   scripts/deps.sh --test   also what the tests need
set -euo pipefail

packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  qt6-translations-l10n libgl-dev fonts-dejavu-core)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev
    xvfb xauth xdotool openbox at-spi2-core python3-pyatspi dbus-x11 util-linux
    imagemagick desktop-file-utils xclip)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ...), or install sudo, then run this again." >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
