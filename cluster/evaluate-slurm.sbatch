#!/usr/bin/env bash
# One `zoq evaluate` as a Slurm job array: task K of M runs shard K/M and
# writes DIR/shard-K-of-M.jsonl; `zoq report DIR/shard-*-of-M.jsonl` merges
# them into the report that one `zoq evaluate` would give.
#
# Installed as zoq-evaluate-slurm beside zoq; usage() says how to run it.
#SBATCH --job-name=zoq-evaluate
#SBATCH --output=zoq-evaluate-%A_%a.log
set -euo pipefail

# Fixed: under sbatch, $0 is Slurm's copy of the script.
name=zoq-evaluate-slurm

usage() {
  cat <<EOF
usage: sbatch --array=1-M [--cpus-per-task=C ...] $name DIR EVALUATE-ARGUMENTS...

One 'zoq evaluate' as a Slurm job array: task K of M runs shard K/M and writes
DIR/shard-K-of-M.jsonl; 'zoq report DIR/shard-*-of-M.jsonl' merges them into
the report one 'zoq evaluate' would give.

  EVALUATE-ARGUMENTS  what 'zoq evaluate' takes, without --shard and --out
  --cpus-per-task     becomes the shard's --jobs unless the arguments say
  ZOQ (environment)   the zoq command, as words (default: zoq on PATH);
                      sbatch passes the environment on to the tasks

DIR must be on a file system every node sees.  Submitting the same array
again (or requeueing a task) resumes the shards where they stopped.
'$name --help' prints this usage.
EOF
}

case "${1:-}" in -h|--help) usage; exit 0 ;; esac

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "$name: submit it with sbatch --array=1-M" >&2
  usage >&2
  exit 2
fi
if [ "${SLURM_ARRAY_TASK_MIN}" != 1 ] || [ "${SLURM_ARRAY_TASK_COUNT}" != "${SLURM_ARRAY_TASK_MAX}" ]; then
  echo "$name: the array must be 1-M without gaps (got ${SLURM_ARRAY_TASK_MIN}-${SLURM_ARRAY_TASK_MAX}, ${SLURM_ARRAY_TASK_COUNT} tasks)" >&2
  exit 2
fi
if [ $# -lt 1 ]; then
  echo "$name: the results directory is missing" >&2
  exit 2
fi
out_dir="$1"
shift
for argument in "$@"; do
  case "$argument" in
    --shard|--shard=*|--out|--out=*)
      echo "$name: $argument is chosen per task; leave it out" >&2; exit 2 ;;
  esac
done

jobs=()
if [ -n "${SLURM_CPUS_PER_TASK:-}" ] && ! printf '%s\n' "$@" | grep -q -e '^--jobs'; then
  jobs=(--jobs "$SLURM_CPUS_PER_TASK")
fi
shard="$SLURM_ARRAY_TASK_ID"
count="$SLURM_ARRAY_TASK_MAX"
mkdir -p "$out_dir"
read -r -a zoq <<< "${ZOQ:-zoq}"
exec "${zoq[@]}" evaluate "$@" "${jobs[@]}" --quiet --shard "$shard/$count" \
  --out "$out_dir/shard-$shard-of-$count.jsonl"
