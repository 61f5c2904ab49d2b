#!/usr/bin/env bash
# Makes docs/evaluation/ and every output README.md shows again, with the
# current sources: the 1,000-runs-a-value sweep on 200 variables (its report,
# run-length and solved-fraction plots as SVG and PNG), the comparison at ratio
# 4200 with and without a hyperparameter text, the two plug-ins side by side at
# 200 and at 10,000 variables, the study of both plug-ins beside MiniSat (its
# ranked summary, cactus plot and scatter of sat_probsat against MiniSat by
# seconds, as SVG and PNG); then the outputs README shows (the demo's
# summary on the aarch64 product, `zoq --version` of an install, the plug-in
# list of `zoq --help`, the refusals of bad hyperparameters, a competition
# answer, the pandas reading of the CSV, the excerpts of the reports) into
# docs/outputs/, and from there into README.md's marked blocks
# (scripts/fill_readme_outputs.py).
#
# usage: scripts/make-docs.sh [--jobs J]
#
#   --jobs   runs at a time (default 4; the figures do not depend on it)
#   ZOQ      the zoq command to run (default: build/native/host/zoq, which
#            this script builds with the native preset first; the install
#            that `zoq --version` shows is of that build, so with ZOQ set
#            docs/outputs/version.txt is left as it was)
#
# Every figure but the seconds is a function of the sources, so running it
# twice gives the same reports but for their seconds.  Needs rsvg-convert
# (Debian's librsvg2-bin) for the PNGs, pandas (python3-pandas) for its
# output, minisat for the study, and qemu-aarch64 with the aarch64 preset for
# the demo's.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=4
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="${2:-}"; shift 2 ;;
    *) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "make-docs.sh: --jobs needs a count from 1" >&2; exit 2; }
command -v rsvg-convert >/dev/null || { echo "make-docs.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 2; }
command -v minisat >/dev/null || { echo "make-docs.sh: minisat is missing (apt-get install minisat)" >&2; exit 2; }

python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import pandas' 2>/dev/null; then python="$candidate"; break; fi
done
[ -n "$python" ] || { echo "make-docs.sh: pandas is missing (apt-get install python3-pandas)" >&2; exit 2; }

own_build=
if [ -z "${ZOQ:-}" ]; then
  (cd "$root" && cmake --preset native >/dev/null && cmake --build --preset native >/dev/null)
  ZOQ="$root/build/native/host/zoq"
  own_build=yes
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

# The study: both plug-ins beside MiniSat (through its wrapper) on one set of
# 40 generated instances at 225 variables and ratio 4200, some satisfiable and
# some not, each solved 5 times under a time limit of 10 seconds, compared by
# seconds.  MiniSat decides each in well under the limit, so the figures but
# the seconds are the same on every run of this script.
mkdir study
for seed in $(seq 1 40); do
  "${zoq[@]}" generate --track num_variables=225,clause_ratio_permille=4200 --seed "$seed" \
    > "study/seed-$seed.cnf"
done
study=(study/ --runs 5 --time-limit 10 --jobs "$jobs" --quiet)
"${zoq[@]}" evaluate "${study[@]}" --out sat_varnel.jsonl
"${zoq[@]}" evaluate "${study[@]}" --plugin sat_probsat --out sat_probsat.jsonl
# The command is split as a shell splits words: the checkout's path quoted.
wrapper="$root/scripts/minisat-competition.sh"
"${zoq[@]}" evaluate "${study[@]}" --solver "'${wrapper//\'/\'\\\'\'}' {file}" \
  --solver-name minisat --out minisat.jsonl
"${zoq[@]}" report sat_varnel.jsonl sat_probsat.jsonl minisat.jsonl --cactus cactus-study.svg \
  > study.report.txt
"${zoq[@]}" report sat_varnel.jsonl sat_probsat.jsonl minisat.jsonl \
  --select plugin=sat_probsat,minisat --scatter scatter-study.svg > /dev/null

# The reports name the plug-in by its absolute path: relative to the checkout,
# they read the same whichever directory the checkout is in.
root_pattern="$(printf '%s/' "$root" | sed 's/[][\.*^$|]/\\&/g')"
sed -i "s|$root_pattern||g" ./*.report.txt

for plot in run-length-200 solved-by-ratio-200 run-length-plugins-200 run-length-plugins-10k \
  cactus-study scatter-study; do
  rsvg-convert "$plot.svg" -o "$plot.png"
done
mkdir -p "$docs"
cp sweep-200.report.txt comparison-4200.report.txt run-length-200.svg run-length-200.png \
  solved-by-ratio-200.svg solved-by-ratio-200.png plugins-200.report.txt plugins-10k.report.txt \
  run-length-plugins-200.svg run-length-plugins-200.png run-length-plugins-10k.svg \
  run-length-plugins-10k.png study.report.txt cactus-study.svg cactus-study.png scatter-study.svg \
  scatter-study.png "$docs/"

# The outputs README.md shows, each in docs/outputs/NAME.txt.
outputs="$root/docs/outputs"
mkdir -p outputs

# The summary and its paired tests (the note on PAR-k left out), each
# configuration's header and the first lines of FIELDS, then the comparisons.
excerpt() {
  awk -v fields="$2" '
    /^configuration [0-9]+:/ { if (open) print "  ..."; print; print "  ..."; open = 1; summary_done = 1; next }
    !summary_done && /^  PAR-k:/ { print "  ..."; next }
    !summary_done { print; next }
    /^comparison of/ { if (open) print "  ..."; open = 0; print ""; comparing = 1 }
    comparing { print; next }
    open && $0 ~ "^  (" fields ") " { print }' "$1"
}
sed -n '/^solved fraction by/,$p' sweep-200.report.txt > outputs/sweep-200-by-ratio.txt
sed -n '/^comparison of configuration/,$p' comparison-4200.report.txt > outputs/comparison-4200.txt
excerpt plugins-200.report.txt 'solved|fuel' > outputs/plugins-200.txt
excerpt plugins-10k.report.txt 'solved|fuel|seconds' > outputs/plugins-10k.txt
sed '/^(--details/d' study.report.txt > outputs/study.txt

# The CSV read by pandas, as README.md's command reads it.
"${zoq[@]}" report plain-4200.jsonl noise-4200.jsonl --csv runs.csv > /dev/null
"$python" -c '
import pandas
runs = pandas.read_csv("runs.csv")
print(runs.groupby("configuration").satisfied.mean())
solved = runs[runs.satisfied]
print(solved.groupby("configuration").fuel_used.quantile([0.05, 0.5, 0.95]).unstack())' \
  > outputs/pandas-quantiles.txt

# A command that must end with STATUS; its standard output (or, with
# --stderr, its standard error) goes to standard output.
expect_status() {
  local wanted="$1" stream=1 status=0
  shift
  if [ "$1" = --stderr ]; then stream=2; shift; fi
  if [ "$stream" = 2 ]; then "$@" 2>&1 >/dev/null || status=$?; else "$@" 2>/dev/null || status=$?; fi
  [ "$status" = "$wanted" ] || { echo "make-docs.sh: '$*' ended with status $status, not $wanted" >&2; exit 1; }
}

"${zoq[@]}" --help > help.txt
sed -n '/^  zoq generate/,/^  zoq evaluate/p' help.txt | sed '$d; s/^  //' > outputs/synopsis.txt
sed -n '/^  zoq evaluate/,/^$/p' help.txt | sed 's/^  //' > outputs/synopsis-evaluations.txt
sed -n '/^Plug-ins of this build/,/^$/p' help.txt > outputs/plugin-names.txt
for synopsis in synopsis synopsis-evaluations; do
  [ -s "outputs/$synopsis.txt" ] || { echo "make-docs.sh: zoq --help has no $synopsis" >&2; exit 1; }
done
[ -s outputs/plugin-names.txt ] || { echo "make-docs.sh: zoq --help lists no plug-ins" >&2; exit 1; }

# The lines LINES (status|error) of a sat_probsat solve that refuses TEXT.
refusal() {
  local output
  output="$(expect_status 1 "${zoq[@]}" solve --track num_variables=200,clause_ratio_permille=4200 \
    --plugin sat_probsat --hyperparameters "$1")"
  grep -E "^($2):" <<< "$output" || { echo "make-docs.sh: no '$2' line refusing $1" >&2; exit 1; }
}
{
  echo '$Z solve --track num_variables=200,clause_ratio_permille=4200 --plugin sat_probsat \'
  echo "    --hyperparameters '{\"cb\": \"x\"}'"
  refusal '{"cb": "x"}' 'status|error'
  echo '...'
  for text in '{"flips_per_variable": 0}' '{"cbb": 1}'; do
    echo "\$Z solve ... --plugin sat_probsat --hyperparameters '$text'"
    refusal "$text" error
  done
} > outputs/hyperparameter-refusals.txt

expect_status 2 --stderr "${zoq[@]}" evaluate --track num_variables=20,clause_ratio_permille=4200 \
  --runs 200 --hyperparameters 'not json' --out runs.jsonl > outputs/refused-text.txt
expect_status 10 "${zoq[@]}" solve "$root/tests/data/satlib/uf20-91/uf20-01.cnf" \
  --format competition > outputs/competition.txt

if [ -n "$own_build" ]; then
  cmake --install "$root/build/native" --prefix "$work/prefix" >/dev/null
  "$work/prefix/bin/zoq" --version | sed "s|$work/prefix|/home/me/.local|" > outputs/version.txt
fi

# The demo: the aarch64 product's summary of its solve under qemu.
"$root/scripts/demo.sh" 2>/dev/null > outputs/demo.txt

mkdir -p "$outputs"
cp outputs/*.txt "$outputs/"
"$python" "$root/scripts/fill_readme_outputs.py" "$root/README.md" "$outputs"
echo "make-docs.sh: wrote $docs, $outputs and README.md's outputs with $("${zoq[@]}" --version | head -1)" >&2
