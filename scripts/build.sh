#!/usr/bin/env bash
# Sets up the machine (once) and builds Pavio.
#   bash scripts/build.sh            the normal build, into build/
#   bash scripts/build.sh sanitize   everything with AddressSanitizer (leaks included) and
#                                    UndefinedBehaviorSanitizer, and the fuzz targets, built
#                                    by clang into build-asan/
# With CI set, warnings are errors. PAVIO_JOBS sets the parallel jobs (default: the cores, at most 8).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${PAVIO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
case "${1:-normal}" in
  normal)
    dir=build
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize)
    dir=build-asan
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
             -DPAVIO_SANITIZE=ON -DPAVIO_FUZZ=ON -DPAVIO_BUILD_BENCH=OFF) ;;
  *)
    echo "build.sh: normal or sanitize, not $1" >&2
    exit 2 ;;
esac
[ -n "${CI:-}" ] && options+=(-DPAVIO_WERROR=ON)
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
