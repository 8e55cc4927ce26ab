#!/usr/bin/env bash
# Sets up, builds and runs every test (core tests, batch tests, and the widget
# and OpenGL tests, each on a private Xvfb server of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 600
