#!/usr/bin/env bash
# Sets up the machine (once) and builds Pavio into build/.
# With CI set, warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVIO_WERROR=$werror >/dev/null
cmake --build build -j "$(nproc)"
