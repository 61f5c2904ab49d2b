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
#                       (say --track T --runs N --seed SEED --jobs J)
#   --hosts             run shards on these machines (GNU parallel's -S; ':'
#                       is this machine); each needs zoq at the same path and
#                       DIR on a shared file system
#   --slots             shards at a time on each machine (default 1: a shard
#                       uses the machine's CPUs through its own --jobs).  On
#                       this machine alone, N slots share its CPUs: each
#                       shard gets --jobs CPUS/N (at least 1) unless the
#                       arguments give --jobs; with --hosts, give --jobs J
#                       with N x J at most each machine's CPUs
#   ZOQ                 the zoq command, as words (default: zoq on PATH), for
#                       example "qemu-aarch64 -L /usr/aarch64-linux-gnu zoq"
#
# Running the same command again resumes every shard where it stopped.
set -euo pipefail

usage() {
  sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//' >&2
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

jobs_given=""
for argument in "$@"; do
  case "$argument" in --jobs|--jobs=*) jobs_given=yes ;; esac
done
# N slots of a shard each, every shard with the default --jobs (all the
# CPUs), would start N times as many workers as there are CPUs.
jobs_options=()
if [ "$slots" -gt 1 ] && [ -z "$jobs_given" ]; then
  if [ -n "$hosts" ]; then
    echo "evaluate-parallel.sh: with --hosts and --slots $slots, give --jobs J (--slots x J at most each machine's CPUs)" >&2
    exit 2
  fi
  cpus="$(nproc)"
  jobs_options=(--jobs "$(( cpus / slots > 0 ? cpus / slots : 1 ))")
elif [ -n "$jobs_given" ] && [ -z "$hosts" ]; then
  jobs_value=""
  previous=""
  for argument in "$@"; do
    case "$argument" in --jobs=*) jobs_value="${argument#--jobs=}" ;; esac
    [ "$previous" = --jobs ] && jobs_value="$argument"
    previous="$argument"
  done
  if [[ "$jobs_value" =~ ^[0-9]+$ ]] && [ $(( slots * jobs_value )) -gt "$(nproc)" ]; then
    echo "evaluate-parallel.sh: note: --slots $slots x --jobs $jobs_value is more workers than the $(nproc) CPUs here" >&2
  fi
fi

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
  "${zoq[@]}" evaluate "$@" "${jobs_options[@]}" --quiet --shard "{}/$shards" --out "$out_dir/shard-{}-of-$shards.jsonl" \
  ::: $(seq 1 "$shards")
