#!/usr/bin/env bash
# Makes docs/evaluation/ again with the current sources: the 1,000-runs-a-value
# sweep on 200 variables (its report, run-length and solved-fraction plots as
# SVG and PNG), the comparison at ratio 4200 with and without a
# hyperparameter text, and the two plug-ins side by side at 200 and at
# 10,000 variables, as README.md shows them.
#
# usage: scripts/make-docs.sh [--jobs J]
#
#   --jobs   runs at a time (default 4; the figures do not depend on it)
#   ZOQ      the zoq command to run (default: build/native/host/zoq, which
#            this script builds with the native preset first)
#
# Every figure but the seconds is a function of the sources, so running it
# twice gives the same reports but for their seconds.  Needs rsvg-convert
# (Debian's librsvg2-bin) for the PNGs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=4
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="${2:-}"; shift 2 ;;
    *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "make-docs.sh: --jobs needs a count from 1" >&2; exit 2; }
command -v rsvg-convert >/dev/null || { echo "make-docs.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 2; }

if [ -z "${ZOQ:-}" ]; then
  (cd "$root" && cmake --preset native >/dev/null && cmake --build --preset native --target zoq >/dev/null)
  ZOQ="$root/build/native/host/zoq"
fi
read -r -a zoq <<< "$ZOQ"

docs="$root/docs/evaluation"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The results files are named bare in the reports: they are made here.
cd "$work"

sweep=num_variables=200,clause_ratio_permille=3800:4600:200
"${zoq[@]}" evaluate --track "$sweep" --runs 1000 --jobs "$jobs" --quiet --out sweep-200.jsonl
"${zoq[@]}" report sweep-200.jsonl --details --svg run-length-200.svg \
  --sweep-svg solved-by-ratio-200.svg > sweep-200.report.txt

single=num_variables=200,clause_ratio_permille=4200
"${zoq[@]}" evaluate --track "$single" --runs 1000 --jobs "$jobs" --quiet --out plain-4200.jsonl
echo '{"noise": 0.5}' > noise.json
"${zoq[@]}" evaluate --track "$single" --runs 1000 --jobs "$jobs" --quiet \
  --hyperparameters @noise.json --out noise-4200.jsonl
"${zoq[@]}" report plain-4200.jsonl noise-4200.jsonl --details > comparison-4200.report.txt

for size in 200 10k; do
  track=num_variables=$([ "$size" = 10k ] && echo 10000 || echo 200),clause_ratio_permille=4200
  runs=$([ "$size" = 10k ] && echo 100 || echo 1000)
  budget=()
  [ "$size" = 10k ] && budget=(--fuel 10000000000)
  "${zoq[@]}" evaluate --track "$track" --runs "$runs" --jobs "$jobs" --quiet "${budget[@]}" \
    --out "varnel-$size.jsonl"
  "${zoq[@]}" evaluate --track "$track" --runs "$runs" --jobs "$jobs" --quiet "${budget[@]}" \
    --plugin sat_probsat --out "probsat-$size.jsonl"
  "${zoq[@]}" report "varnel-$size.jsonl" "probsat-$size.jsonl" --details \
    --svg "run-length-plugins-$size.svg" > "plugins-$size.report.txt"
done

for plot in run-length-200 solved-by-ratio-200 run-length-plugins-200 run-length-plugins-10k; do
  rsvg-convert "$plot.svg" -o "$plot.png"
done
mkdir -p "$docs"
cp sweep-200.report.txt comparison-4200.report.txt run-length-200.svg run-length-200.png \
  solved-by-ratio-200.svg solved-by-ratio-200.png plugins-200.report.txt plugins-10k.report.txt \
  run-length-plugins-200.svg run-length-plugins-200.png run-length-plugins-10k.svg \
  run-length-plugins-10k.png "$docs/"
echo "make-docs.sh: wrote $docs with $("${zoq[@]}" --version | head -1)" >&2
