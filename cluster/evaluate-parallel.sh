#!/usr/bin/env bash
# One `zoq evaluate` split into M shards and run by GNU parallel: on this
# machine's job slots, or over ssh on several machines.  Each shard K/M
# writes DIR/shard-K-of-M.jsonl; `zoq report DIR/shard-*-of-M.jsonl` merges
# them into the report that one `zoq evaluate` would give.
#
# usage: cluster/evaluate-parallel.sh --shards M --out-dir DIR
#            [--hosts HOST1,HOST2,...] [--slots N] -- EVALUATE-ARGUMENTS...
#
#   EVALUATE-ARGUMENTS  what `zoq evaluate` takes, without --shard and --out
#                       (say --track T --runs N --seed HEX --jobs J)
#   --hosts             run shards on these machines (GNU parallel's -S; ':'
#                       is this machine); each needs zoq at the same path and
#                       DIR on a shared file system
#   --slots             shards at a time on each machine (default 1: a shard
#                       uses the machine's CPUs through its own --jobs)
#   ZOQ                 the zoq command, as words (default: zoq on PATH), for
#                       example "qemu-aarch64 -L /usr/aarch64-linux-gnu zoq"
#
# Running the same command again resumes every shard where it stopped.
set -euo pipefail

usage() {
  sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

shards="" out_dir="" hosts="" slots=1
while [ $# -gt 0 ]; do
  case "$1" in
    --shards) shards="${2:-}"; shift 2 ;;
    --out-dir) out_dir="${2:-}"; shift 2 ;;
    --hosts) hosts="${2:-}"; shift 2 ;;
    --slots) slots="${2:-}"; shift 2 ;;
    --) shift; break ;;
    *) echo "evaluate-parallel.sh: unknown argument '$1'" >&2; usage ;;
  esac
done
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || { echo "evaluate-parallel.sh: --shards needs a count from 1" >&2; usage; }
[[ "$slots" =~ ^[1-9][0-9]*$ ]] || { echo "evaluate-parallel.sh: --slots needs a count from 1" >&2; usage; }
[ -n "$out_dir" ] || { echo "evaluate-parallel.sh: --out-dir is missing" >&2; usage; }
for argument in "$@"; do
  case "$argument" in
    --shard|--shard=*|--out|--out=*)
      echo "evaluate-parallel.sh: $argument is chosen per shard; leave it out" >&2; exit 2 ;;
  esac
done

mkdir -p "$out_dir"
# Absolute, so that the path means the same on every machine.
out_dir="$(cd "$out_dir" && pwd)"
read -r -a zoq <<< "${ZOQ:-zoq}"

host_options=()
if [ -n "$hosts" ]; then
  host_options=(-S "$hosts")
fi
# -q passes every argument through as one word, whatever it holds (JSON
# hyperparameters, say); --halt stops the others once a shard fails.
exec parallel --will-cite --halt now,fail=1 -j "$slots" "${host_options[@]}" -q \
  "${zoq[@]}" evaluate "$@" --quiet --shard "{}/$shards" --out "$out_dir/shard-{}-of-$shards.jsonl" \
  ::: $(seq 1 "$shards")
