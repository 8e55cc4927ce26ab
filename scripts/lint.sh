#!/usr/bin/env bash
# Checks the layout (clang-format, .clang-format) and the names (clang-tidy,
# .clang-tidy) of every C++ file; fails on the first kind of violation found.
#   bash scripts/lint.sh          both, on the normal build's compile database (build/)
#   bash scripts/lint.sh --fix    rewrites the layout in place first
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then clang-format -i "${sources[@]}"; fi

if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/pavio-format.$$; then
  grep -E '^[^ ].*: (warning|error):' /tmp/pavio-format.$$ | sed 's/: .*//' | sort -u | sed 's/^/  /' >&2 || true
  rm -f /tmp/pavio-format.$$
  echo "lint: the files above are not laid out as .clang-format says: bash scripts/lint.sh --fix" >&2
  exit 1
fi
rm -f /tmp/pavio-format.$$

[ -f build/compile_commands.json ] || { echo "lint: build/compile_commands.json missing: bash scripts/build.sh first" >&2; exit 1; }
jobs=${PAVIO_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
dirs='app|batch|bench|dialogs|formats|fuzz|hrbf|model|parallel|tess2d|tess3d|tests|textio|view'
# Only our own sources and headers: generated files (moc) and libraries keep their names.
log=$(mktemp)
if ! run-clang-tidy -p build -quiet -j "$jobs" -header-filter="^$root/($dirs)/" "^$root/($dirs)/" >"$log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*: (warning|error):' | sort -u >&2 || cat "$log" >&2
  rm -f "$log"
  echo "lint: names that docs/style.md does not allow (above)" >&2
  exit 1
fi
rm -f "$log"
echo "lint: layout and names as docs/style.md says"
