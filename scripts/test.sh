#!/usr/bin/env bash
# Sets up, builds and runs every test, in four parts:
#   normal    the normal build's tests: core, batch, fault table, fuzz replays, and
#             the widget and OpenGL tests, each on a private Xvfb server of its own
#   lint      the layout (.clang-format) and the names (.clang-tidy) of every C++ file
#   sanitize  the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz      every fuzz target for FUZZ_SECONDS seconds (default 20)
# bash scripts/test.sh runs all four; name parts to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(normal lint sanitize fuzz)
jobs=${PAVIO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
for part in "${parts[@]}"; do
  case "$part" in
    normal)
      bash scripts/build.sh
      ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 ;;
    lint)
      bash scripts/lint.sh ;;
    sanitize)
      bash scripts/build.sh sanitize
      ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 1200 ;;
    fuzz)
      bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" ;;
    *)
      echo "test.sh: normal, lint, sanitize or fuzz, not $part" >&2
      exit 2 ;;
  esac
done
