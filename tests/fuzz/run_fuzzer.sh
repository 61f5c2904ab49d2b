#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, as a test: passes when the
# fuzzer found nothing, and otherwise prints the end of its log and where
# the input that failed was kept.
#
# Usage: run_fuzzer.sh FUZZER SECONDS WORK_DIR [FUZZER_OPTION...] -- SEED_DIR...
# WORK_DIR/corpus collects what the fuzzer finds (read again next time),
# WORK_DIR/artifacts the failing inputs, WORK_DIR/fuzz.log the whole log.
set -euo pipefail

fuzzer=$1 seconds=$2 work=$3
shift 3
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
seeds=("$@")

mkdir -p "$work/corpus" "$work/artifacts"
log=$work/fuzz.log
# -close_fd_mask=3: the code's own fault reports and output stay out of the
# log; libFuzzer and the sanitizers still report on a copy of stderr.
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=30 -close_fd_mask=3 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "${options[@]}" "$work/corpus" "${seeds[@]}" \
  >"$log" 2>&1 || status=$?

if [ "$status" -ne 0 ]; then
  tail -n 80 "$log"
  echo "$(basename "$fuzzer") failed (status $status); the input is in $work/artifacts/," \
       "the log in $log" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
