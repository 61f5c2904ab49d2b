#!/usr/bin/env bash
# Test of the instruction-counting qemu plug-in and of the way bench.sh uses
# it: runs zoq_instruction_bench under qemu-aarch64 with one, two and three
# solves of one instance, and checks that every run reports a count, that
# the counts grow with the solves, and that the second and third solve add
# the same number of instructions (within the allocator's small
# differences), so that a difference of two runs is the cost of one solve.
#
# Usage: check_insn_count.sh PLUGIN BENCH SYSROOT
set -euo pipefail
plugin=$1 bench=$2 sysroot=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

counts=()
for calls in 1 2 3; do
  qemu-aarch64 -L "$sysroot" -plugin "$plugin" -d plugin -D "$work/$calls.log" \
    "$bench" plain 1000 "$calls" >"$work/$calls.out"
  grep -q '^flips: [1-9][0-9]*$' "$work/$calls.out" || { echo "no flip count:"; cat "$work/$calls.out"; exit 1; }
  count=$(sed -n 's/^instructions: \([0-9][0-9]*\)$/\1/p' "$work/$calls.log")
  [ -n "$count" ] || { echo "no instruction count in the log:"; cat "$work/$calls.log"; exit 1; }
  counts+=("$count")
done
echo "instructions for 1, 2, 3 solves: ${counts[*]}"
first=$((counts[1] - counts[0])) second=$((counts[2] - counts[1]))
[ "$first" -gt 0 ] && [ "$second" -gt 0 ] || { echo "the counts do not grow with the solves"; exit 1; }
difference=$((first > second ? first - second : second - first))
if [ $((difference * 100)) -gt "$first" ]; then
  echo "one more solve added $first, then $second instructions: more than 1 % apart"
  exit 1
fi
echo "one solve: $first and $second instructions"
