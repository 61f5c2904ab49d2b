#!/usr/bin/env bash
# Runs the benchmark series that BENCHMARKS.md reports and prints its tables
# (Markdown): the current tree against a base commit, paired on two cores.
#
# Usage: scripts/bench.sh [--base REV] [--runs N] [--cores A,B] [--sizes LIST]
#                         [--qemu-sizes LIST] [--no-metering] [--no-aarch64]
#   --base REV        the commit to compare with (default: where HEAD left
#                     main, or HEAD itself on main: the tree against itself)
#   --runs N          paired runs per series (default 4: a short look; the
#                     figures in BENCHMARKS.md take 16)
#   --cores A,B       the two cores (default: the machine's last two)
#   --sizes LIST      zoq_bench sizes, comma-separated (default 10000,100000)
#   --qemu-sizes LIST sizes for instructions per flip (default 10000)
#   --no-metering     leave out the metered/unmetered series
#   --no-aarch64      leave out the aarch64 build and the instruction counts
#                     (of both targets: the native build's are counted under
#                     qemu-x86_64 the same way)
#
# The current tree (uncommitted changes included) is built in
# build/native-v3 (the x86-64-v3 level, AVX2: the machine needs it) and
# build/aarch64; the base is exported with git archive into
# build/bench/base-COMMIT and built there once, at the same level.  Time the
# native builds on a machine that is otherwise quiet: each pair runs two
# cores at once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() { sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; }
die() { echo "bench.sh: $*" >&2; exit 2; }

base=""
runs=4
cores=""
sizes=10000,100000
qemu_sizes=10000
metering=true
aarch64=true
while [ $# -gt 0 ]; do
  case "$1" in
    --base) [ $# -ge 2 ] || die "--base needs a commit"; base=$2; shift 2 ;;
    --runs) [ $# -ge 2 ] || die "--runs needs a number"; runs=$2; shift 2 ;;
    --cores) [ $# -ge 2 ] || die "--cores needs A,B"; cores=$2; shift 2 ;;
    --sizes) [ $# -ge 2 ] || die "--sizes needs a list"; sizes=$2; shift 2 ;;
    --qemu-sizes) [ $# -ge 2 ] || die "--qemu-sizes needs a list"; qemu_sizes=$2; shift 2 ;;
    --no-metering) metering=false; shift ;;
    --no-aarch64) aarch64=false; shift ;;
    -h|--help) usage; exit 0 ;;
    *) die "unknown argument '$1' (see --help)" ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]{0,3}$ ]] || die "--runs takes 1 to 9999, not '$runs'"
for list in "$sizes" "$qemu_sizes"; do
  [[ "$list" =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || die "sizes are comma-separated numbers, not '$list'"
done
grep -qw avx2 /proc/cpuinfo ||
  die "the timed builds are made at x86-64-v3, and this machine has no AVX2"
if [ -z "$cores" ]; then
  count=$(nproc)
  [ "$count" -ge 2 ] || die "a paired series needs two cores; this machine has $count"
  cores="$((count - 2)),$((count - 1))"
fi
if [ -z "$base" ]; then
  base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
fi
base_commit=$(git rev-parse --verify --quiet "${base}^{commit}") || die "no commit '$base'"
short=$(git rev-parse --short=12 "$base_commit")

scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

native_targets=(zoq_bench)
$metering && native_targets+=(zoq_metering_bench)
$aarch64 && native_targets+=(zoq_instruction_bench)

echo "=== current tree: native build at x86-64-v3" >&2
cmake --preset native-v3 >/dev/null
cmake --build --preset native-v3 --target "${native_targets[@]}" >&2

base_src=$root/build/bench/base-$short
if [ ! -f "$base_src/.exported" ]; then
  echo "=== base $short: export" >&2
  rm -rf "$base_src"
  mkdir -p "$base_src"
  git archive "$base_commit" | tar -x -C "$base_src"
  touch "$base_src/.exported"
fi
echo "=== base $short: native build at x86-64-v3" >&2
base_targets=(zoq_bench)
$metering && base_targets+=(zoq_metering_bench)
[ -f "$base_src/bench/instruction_bench.cpp" ] && $aarch64 && base_targets+=(zoq_instruction_bench)
# A base from before the native-v3 preset takes the level as a cache
# variable of its native preset.
base_preset=native-v3
base_options=(-DZOQ_BUILD_TESTS=OFF)
if ! grep -q '"native-v3"' "$base_src/CMakePresets.json"; then
  base_preset=native
  base_options+=(-DZOQ_NATIVE_ISA_LEVEL=x86-64-v3)
fi
(cd "$base_src" && cmake --preset "$base_preset" "${base_options[@]}" >/dev/null &&
   cmake --build --preset "$base_preset" --target "${base_targets[@]}" >&2)
base_native=$base_src/build/$base_preset
current_native=$root/build/native-v3

series=(--base "$base_native" --current "$current_native"
        --runs "$runs" --cores "$cores" --sizes "$sizes")
$metering || series+=(--skip-metering)

if $aarch64; then
  echo "=== current tree: aarch64 build and the qemu plug-in" >&2
  cmake --preset aarch64 >/dev/null
  cmake --build --preset aarch64 --target zoq_instruction_bench zoq_insn_count_plugin >&2
  plugin=$root/build/aarch64/bench/insn_count.so
  series+=(--qemu-plugin "$plugin" --qemu-sizes "$qemu_sizes")
  if [ -f "$base_src/bench/instruction_bench.cpp" ]; then
    echo "=== base $short: aarch64 build" >&2
    (cd "$base_src" && cmake --preset aarch64 -DZOQ_BUILD_TESTS=OFF >/dev/null &&
       cmake --build --preset aarch64 --target zoq_instruction_bench >&2)
    series+=(--aarch64 "base=$base_src/build/aarch64")
  else
    echo "bench.sh: base $short has no zoq_instruction_bench: instructions of the current tree only" >&2
  fi
  series+=(--aarch64 "current=$root/build/aarch64")
  # The native build's own instructions, counted the same way.
  [ -f "$base_src/bench/instruction_bench.cpp" ] && series+=(--x86-64 "base=$base_native")
  series+=(--x86-64 "current=$current_native")
fi

dirty=""
git diff --quiet HEAD -- || dirty=" with uncommitted changes"
echo "## scripts/bench.sh: base $short, current $(git rev-parse --short=12 HEAD)$dirty"
echo
echo "Cores $cores, $(nproc) online; $(uname -m), native builds at x86-64-v3; $(clang-19 --version | head -1)."
echo
exec python3 bench/paired_series.py "${series[@]}"
