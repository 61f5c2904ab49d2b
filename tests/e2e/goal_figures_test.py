#!/usr/bin/python3
"""Tests of bench/goal_figures.py, which turns results files into the solved
counts within fuel budgets per variable that the benchmarks report: the
counts and their Wilson intervals, the denominator of the instances shown
satisfiable, the median of the solved runs, and bad input.

usage: goal_figures_test.py --bench DIR CASE
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import REQUIRED, cases_of, check, run_case  # noqa: E402

TRACK = "num_variables=100,clause_ratio_permille=4200"


def write_results(path, name, rows, solver=False):
    header = {"zoq_evaluate": 3, "track": TRACK, "hyperparameters": None,
              "plugin_name": None if solver else name, "solver_name": name if solver else None}
    with open(path, "w") as out:
        out.write(json.dumps(header) + "\n")
        for run, (status, fuel) in enumerate(rows):
            out.write(json.dumps({"run": run, "track": TRACK, "seed": "%064x" % run,
                                  "status": status, "satisfied": status == "ok",
                                  "fuel_used": fuel}) + "\n")


def figures(arguments, *options):
    script = os.path.join(arguments.bench, "goal_figures.py")
    return subprocess.run([sys.executable, script, *options], capture_output=True, text=True,
                          timeout=60)


def case_counts(module, arguments, workdir):
    plugin = os.path.join(workdir, "plugin.jsonl")
    # Fuel per variable 1,000 / 2,000 / 5,000 / 20,000; two runs unsolved.
    write_results(plugin, "sat_probsat", [("ok", 100_000), ("ok", 200_000), ("ok", 500_000),
                                          ("ok", 2_000_000), ("fuel_exhausted", 2_000_000),
                                          ("fuel_exhausted", 2_000_000)])
    done = figures(arguments, "--within", "2000,10000", plugin)
    check(done.returncode == 0, "exit %d: %s" % (done.returncode, done.stderr))
    row = [line for line in done.stdout.splitlines() if line.startswith("| sat_probsat")]
    # 2 of 6 within 2,000 (Wilson 9.7 % to 70.0 %), 3 of 6 within 10,000;
    # the median of the three solved within the largest budget is 2,000.
    check(row == ["| sat_probsat num_variables=100,clause_ratio_permille=4200 | 6 | "
                  "2 (33 %; 9.7 to 70.0 %) | 3 (50 %; 18.8 to 81.2 %) | 2,000 |"], "row %r" % row)

    # Another solver solved runs 3 and 4: with the plug-in's own four, five
    # instances are shown satisfiable, and run 5 drops out of the counts.
    peer = os.path.join(workdir, "peer.jsonl")
    write_results(peer, "probSAT", [("time_limit", None)] * 3 + [("ok", None)] * 2
                  + [("time_limit", None)], solver=True)
    done = figures(arguments, "--within", "2000,10000", "--satisfiable", peer, plugin)
    row = [line for line in done.stdout.splitlines() if line.startswith("| sat_probsat")]
    check(done.returncode == 0 and row and "| 5 shown satisfiable | 2 (40 %;" in row[0]
          and "| 3 (60 %;" in row[0], "over the satisfiable: %r %s" % (row, done.stderr))


def case_bad_input(module, arguments, workdir):
    empty = os.path.join(workdir, "empty.jsonl")
    open(empty, "w").close()
    stray = os.path.join(workdir, "stray.jsonl")
    with open(stray, "w") as out:
        out.write('{"run": 0}\n')
    for options, message in ((["--within", "1e5", stray], "budgets are whole numbers"),
                             (["--within", "0", stray], "budgets are positive"),
                             ([empty], "empty.jsonl: empty"),
                             ([stray], "stray.jsonl: line 1: not the header"),
                             ([os.path.join(workdir, "missing.jsonl")], "missing.jsonl: No such")):
        done = figures(arguments, *options)
        check(done.returncode == 2 and message in done.stderr,
              "%r: exit %d, %r" % (options, done.returncode, done.stderr))


CASES = cases_of(globals())
OPTIONS = {"--bench": REQUIRED}


def main():
    return run_case(CASES, OPTIONS, lambda arguments: None, "zoq-goal-figures-")


if __name__ == "__main__":
    sys.exit(main())
