#!/usr/bin/env bash
# Sets up, builds and packages Pavio: build/pavio_VERSION_ARCH.deb, a Debian package with
# the three programs, Help, the samples, the desktop entry, the MIME types, the icons and
# the manual pages. Install it with: sudo apt-get install ./build/pavio_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
cpack -G DEB
