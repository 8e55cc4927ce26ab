#!/usr/bin/env bash
# Runs the fuzz targets, each for SECONDS (default 60), a few side by side,
# each on a corpus seeded from the test fixtures its source names and from
# the inputs kept in fuzz/regressions/<Name>/:
#   bash scripts/fuzz.sh [SECONDS] [NAME...]      (NAME: PointFile, Vrml, ...; default all)
# FUZZ_PARALLEL sets how many run at once (default: the cores, at most 4).
# The corpus grows in build-asan/fuzz-corpus/<Name>/ from run to run; each
# log is build-asan/fuzz-logs/<Name>.log. A crash, a leak, a hang (30 s on
# one input) or a sanitizer report fails the run and leaves its input in
# build-asan/fuzz-artifacts/<Name>/: fix the fault, then keep the input in
# fuzz/regressions/<Name>/, where every build's tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
bash scripts/build.sh sanitize
out=build-asan
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for program in "$out"/fuzz/fuzz_*; do names+=("${program##*/fuzz_}"); done
fi
cores=$(nproc)
parallel=${FUZZ_PARALLEL:-$(( cores < 4 ? cores : 4 ))}
mkdir -p "$out/fuzz-logs"

run() {
  local name=$1 corpus="$out/fuzz-corpus/$1" artifacts="$out/fuzz-artifacts/$1"
  mkdir -p "$corpus" "$artifacts"
  while IFS= read -r seed; do
    [ -n "$seed" ] && cp -n "$seed" "$corpus/seed-$(basename "$seed")"
  done < "$out/fuzz/seeds/$name.txt"
  if [ -d "fuzz/regressions/$name" ]; then
    for input in "fuzz/regressions/$name"/*; do cp -n "$input" "$corpus/regression-$(basename "$input")"; done
  fi
  "$out/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$out/fuzz-logs/$name.log" 2>&1
}

declare -A pids=()
failed=0
report() {
  local name=$1 status=$2 log="$out/fuzz-logs/$1.log"
  local runs time
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} runs in ${time:-?} s, no fault"
  else
    echo "fuzz $name: FAILED (status $status); input in $out/fuzz-artifacts/$name/, log $log:"
    grep -E 'ERROR|runtime error|fuzz: broken|SUMMARY|Test unit written' "$log" | head -n 20 || true
    failed=1
  fi
}
wait_one() {
  local done_pid status name
  set +e
  wait -n -p done_pid "${pids[@]}"
  status=$?
  set -e
  for name in "${!pids[@]}"; do
    if [ "${pids[$name]}" = "$done_pid" ]; then
      unset "pids[$name]"
      report "$name" "$status"
    fi
  done
}
for target in "${names[@]}"; do
  [ -x "$out/fuzz/fuzz_$target" ] || { echo "fuzz.sh: no fuzz target $target" >&2; exit 2; }
  while [ ${#pids[@]} -ge "$parallel" ]; do wait_one; done
  run "$target" &
  pids[$target]=$!
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done
exit "$failed"
