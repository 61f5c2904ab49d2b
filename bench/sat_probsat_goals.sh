#!/bin/sh
# Measures sat_probsat's solve-per-fuel goals on one seed set with the
# aarch64 product under qemu, and prints their tables (bench/goal_figures.py).
#
# Each evaluation runs at its largest budget, and the counts within the
# smaller ones come from the same rows.  The 1,000-variable instances are also
# given to probSAT three times for 60 s each (natively, seeds 1, 2 and 3; with
# -a it prints its model, which zoq checks), so that the goal there can count
# over the instances shown satisfiable.  Every
# evaluation resumes where it was stopped: run the script again with the same
# directory to finish it.
#
# usage: bench/sat_probsat_goals.sh SEED DIR [--jobs N] [--probsat PATH] [--sizes LIST]
#   SEED     the seed set's base seed (64 hex digits); BENCHMARKS.md names the sets
#   DIR      where the results files go
#   --jobs   runs at a time (default 8)
#   --probsat the peer's binary (default build/peers/probsat, made by bench/peers.py)
#   --sizes  which of 1k,10k,100k to run (default all three)
set -eu
usage() {
  echo "usage: sat_probsat_goals.sh SEED DIR [--jobs N] [--probsat PATH] [--sizes 1k,10k,100k]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
seed=$1 dir=$2
shift 2
jobs=8 sizes=1k,10k,100k
root=$(cd "$(dirname "$0")/.." && pwd)
probsat=$root/build/peers/probsat
while [ $# -gt 0 ]; do
  case $1 in
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    --probsat) [ $# -ge 2 ] || usage; probsat=$2; shift 2 ;;
    --sizes) [ $# -ge 2 ] || usage; sizes=$2; shift 2 ;;
    *) usage ;;
  esac
done
case $seed in
  *[!0-9a-fA-F]* | "") echo "sat_probsat_goals.sh: SEED must be 64 hex digits" >&2; exit 2 ;;
esac
[ ${#seed} -eq 64 ] || { echo "sat_probsat_goals.sh: SEED must be 64 hex digits" >&2; exit 2; }

zoq_aarch64="qemu-aarch64 -L /usr/aarch64-linux-gnu $root/build/aarch64/host/zoq"
[ -x "$root/build/aarch64/host/zoq" ] ||
  { echo "sat_probsat_goals.sh: build the product first: cmake --preset aarch64 && cmake --build --preset aarch64" >&2; exit 2; }
mkdir -p "$dir"

# evaluate NAME VARIABLES RATIO_PERMILLE RUNS FUEL_PER_VARIABLE
evaluate() {
  $zoq_aarch64 evaluate --track "num_variables=$2,clause_ratio_permille=$3" --runs "$4" \
    --jobs "$jobs" --fuel "$(($2 * $5))" --plugin sat_probsat --seed "$seed" --quiet \
    --out "$dir/$1.jsonl"
}

has() { case ",$sizes," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }

if has 10k; then
  evaluate 10k-4200 10000 4200 100 1000000
fi
if has 1k; then
  evaluate 1k-4200 1000 4200 100 1000000
  [ -x "$probsat" ] ||
    { echo "sat_probsat_goals.sh: no probSAT at $probsat (bench/peers.py builds it; or --probsat PATH)" >&2; exit 2; }
  # The host's native zoq runs the peer: the instances are the same.
  for s in 1 2 3; do
    "$root/build/native/host/zoq" evaluate --track num_variables=1000,clause_ratio_permille=4200 \
      --runs 100 --jobs "$jobs" --time-limit 60 --seed "$seed" --quiet \
      --solver "$probsat -a {file} $s" --solver-name "probSAT-$s" --out "$dir/1k-4200-probsat-$s.jsonl"
  done
fi
if has 100k; then
  evaluate 100k-4240 100000 4240 20 200000
  evaluate 100k-4260 100000 4260 20 2000000
fi

figures="python3 $root/bench/goal_figures.py"
if has 10k; then
  echo "10,000 variables, ratio 4.2"
  $figures --within 100000,200000,1000000 "$dir/10k-4200.jsonl"
  echo
fi
if has 1k; then
  echo "1,000 variables, ratio 4.2, over the instances shown satisfiable"
  $figures --within 200000,1000000 --satisfiable "$dir/1k-4200-probsat-1.jsonl" \
    --satisfiable "$dir/1k-4200-probsat-2.jsonl" --satisfiable "$dir/1k-4200-probsat-3.jsonl" \
    "$dir/1k-4200.jsonl"
  echo
fi
if has 100k; then
  echo "100,000 variables, ratios 4.24 and 4.26"
  $figures --within 200000,2000000 "$dir/100k-4240.jsonl" "$dir/100k-4260.jsonl"
fi
