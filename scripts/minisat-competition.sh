#!/bin/sh
# Runs MiniSat on one DIMACS file and prints its answer as SAT competitions
# ask (`s SATISFIABLE` with a `v` line, `s UNSATISFIABLE` or `s UNKNOWN`),
# so that `zoq evaluate --solver` can run it and check its models:
#
#   zoq evaluate FILE.cnf... --runs N --out minisat.jsonl \
#       --solver 'scripts/minisat-competition.sh {file}'
#
# MiniSat writes its model to a file of its own format, not to standard
# output.  It is deterministic: the runs of one instance differ only in
# their times.  MINISAT names the program (default: minisat on the PATH,
# Debian's package of that name).
#
# usage: scripts/minisat-competition.sh FILE.cnf
if [ $# -ne 1 ]; then
  echo "usage: minisat-competition.sh FILE.cnf" >&2
  exit 2
fi
result=$(mktemp) || exit 1
# The time limit ends the whole process group with SIGTERM: the model file
# goes with it.
trap 'rm -f "$result"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
"${MINISAT:-minisat}" -verb=0 "$1" "$result" >/dev/null 2>&1
code=$?
case $(head -n 1 "$result") in
  SAT) echo "s SATISFIABLE"; echo "v $(tail -n 1 "$result")" ;;
  UNSAT) echo "s UNSATISFIABLE" ;;
  *) echo "s UNKNOWN" ;;
esac
exit $code
