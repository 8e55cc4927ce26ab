#!/usr/bin/env bash
# Installs everything Pavio needs to build, run, test, benchmark and package on Debian 12.
# Idempotent: when every package is already present it only checks and returns.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6svg6 qt6-svg-dev qt6-qpa-plugins
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev
  xvfb xauth fonts-dejavu-core xdg-utils qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  libcgal-dev libtbb-dev libgmp-dev libmpfr-dev
  libtriangle-dev triangle-bin tetgen
  python3-meshio assimp-utils pcl-tools
  clang libclang-rt-14-dev llvm clang-format clang-tidy
  locales
  python3 librsvg2-bin dpkg-dev file desktop-file-utils appstream shared-mime-info man-db
  optipng time
)

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "setup: run as root or install sudo" >&2; exit 1; fi
else
  SUDO=
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The Italian locale, in which the desktop program's files must read and write as in the C locale.
italian_locale() {
  locale -a 2>/dev/null | grep -qix 'it_IT.utf8' && return 0
  $SUDO localedef -i it_IT -f UTF-8 it_IT.UTF-8
}

if [ ${#missing[@]} -eq 0 ]; then
  italian_locale
  exit 0
fi

# Triangle lives in Debian's non-free component: enable it for this system's own release.
. /etc/os-release
codename=${VERSION_CODENAME:-bookworm}
nonfree=/etc/apt/sources.list.d/pavio-non-free.sources
if ! grep -rEqs "(^Components:.*| )non-free( |$)" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  $SUDO tee "$nonfree" >/dev/null <<SRC
Types: deb
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: non-free
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
italian_locale
