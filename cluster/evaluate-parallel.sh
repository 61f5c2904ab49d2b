#!/usr/bin/env bash
# One `zoq evaluate` split into M shards and run by GNU parallel: on this
# machine's job slots, or over ssh on several machines.  Each shard K/M
# writes DIR/shard-K-of-M.jsonl; `zoq report DIR/shard-*-of-M.jsonl` merges
# them into the report that one `zoq evaluate` would give.
#
# Installed as zoq-evaluate-parallel beside zoq; usage() says how to run it.
set -euo pipefail

name=zoq-evaluate-parallel

usage() {
  cat <<EOF
usage: $name --shards M --out-dir DIR [--hosts HOST1,HOST2,...] [--slots N]
           -- EVALUATE-ARGUMENTS...

One 'zoq evaluate' split into M shards and run by GNU parallel: shard K/M
writes DIR/shard-K-of-M.jsonl, and 'zoq report DIR/shard-*-of-M.jsonl' merges
them into the report one 'zoq evaluate' would give.

  EVALUATE-ARGUMENTS  what 'zoq evaluate' takes, without --shard and --out
                      (say --track T --runs N --seed SEED --jobs J)
  --hosts             run shards on these machines (GNU parallel's -S; ':'
                      is this machine); each needs zoq at the same path and
                      DIR on a shared file system
  --slots             shards at a time on each machine (default 1: a shard
                      uses the machine's CPUs through its own --jobs).  On
                      this machine alone, N slots share its CPUs: each
                      shard gets --jobs CPUS/N (at least 1) unless the
                      arguments give --jobs; with --hosts, give --jobs J
                      with N x J at most each machine's CPUs
  -h, --help          print this usage
  ZOQ (environment)   the zoq command, as words (default: zoq on PATH), for
                      example "qemu-aarch64 -L /usr/aarch64-linux-gnu zoq"

Running the same command again resumes every shard where it stopped.
EOF
}

# Bad usage: the reason, then the usage, on standard error.
refuse() {
  echo "$name: $1" >&2
  usage >&2
  exit 2
}

shards="" out_dir="" hosts="" slots=1
while [ $# -gt 0 ]; do
  case "$1" in
    --shards) shards="${2:-}"; shift 2 ;;
    --out-dir) out_dir="${2:-}"; shift 2 ;;
    --hosts) hosts="${2:-}"; shift 2 ;;
    --slots) slots="${2:-}"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    *) refuse "unknown argument '$1'" ;;
  esac
done
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || refuse "--shards needs a count from 1"
[[ "$slots" =~ ^[1-9][0-9]*$ ]] || refuse "--slots needs a count from 1"
[ -n "$out_dir" ] || refuse "--out-dir is missing"
for argument in "$@"; do
  case "$argument" in
    --shard|--shard=*|--out|--out=*)
      echo "$name: $argument is chosen per shard; leave it out" >&2; exit 2 ;;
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
    echo "$name: with --hosts and --slots $slots, give --jobs J (--slots x J at most each machine's CPUs)" >&2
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
    echo "$name: note: --slots $slots x --jobs $jobs_value is more workers than the $(nproc) CPUs here" >&2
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
