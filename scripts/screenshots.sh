#!/usr/bin/env bash
# Takes the README's pictures: builds what is missing, drives the desktop program through
# the samples on a private X server (tests/run-under-xvfb.sh) and writes the PNGs into
# docs/screenshots/, optimised when optipng is there. Rerun whenever the look changes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cmake --build build --target pavio_screenshot_tour >/dev/null
out=docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The desktop program's private working directory and settings go to the scratch folder too.
XDG_CACHE_HOME="$work/cache" LC_ALL=C.UTF-8 \
    tests/run-under-xvfb.sh build/tests/app/pavio_screenshot_tour "$PWD/samples" "$work/shots" >/dev/null
mkdir -p "$out"
rm -f "$out"/*.png
cp "$work"/shots/*.png "$out"/
if command -v optipng >/dev/null 2>&1; then
    optipng -quiet -o2 "$out"/*.png
fi
ls "$out"
