#!/usr/bin/env python3
"""Solved counts within fuel budgets per variable, from `zoq evaluate` results.

A run's fuel does not depend on its budget until the budget runs out, so one
evaluation at the largest budget gives the count within every smaller one:
a run is solved within B fuel per variable when it solved and its
`fuel_used` is at most B times the instance's variables.  Per configuration
(plug-in or solver, track, hyperparameters) and budget this prints the count,
its share with the 95 % Wilson interval, and the median fuel per variable of
the runs solved within the largest budget, as a Markdown table.

`--satisfiable FILE` (repeatable) names results of other solvers on the same
seed set: an instance is shown satisfiable when any run of any file solved it
with a checked model, and the counts are then taken over those instances
alone (the denominator of a goal stated "of the instances shown
satisfiable").  Instances are told apart by track and run seed, which fix a
generated instance, or by the instance file's hash.

usage: bench/goal_figures.py [--within B,B,...] [--satisfiable FILE]... FILE...
"""

import argparse
import collections
import json
import math
import statistics
import sys

Z_95 = 1.959963984540054


def fail(message):
    print(f"goal_figures.py: {message}", file=sys.stderr)
    sys.exit(2)


def wilson(successes, trials):
    """The 95 % Wilson score interval of successes / trials."""
    if trials == 0:
        return 0.0, 1.0
    n = float(trials)
    p = successes / n
    z2 = Z_95 * Z_95
    scale = 1 + z2 / n
    centre = (p + z2 / (2 * n)) / scale
    half = Z_95 * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / scale
    return max(0.0, centre - half), min(1.0, centre + half)


def read_results(path):
    """(header, rows) of one results file; the rows in run order."""
    try:
        with open(path) as file:
            lines = [line for line in file if line.strip()]
    except OSError as error:
        fail(f"{path}: {error.strerror}")
    if not lines:
        fail(f"{path}: empty, not a results file")
    try:
        header = json.loads(lines[0])
        rows = [json.loads(line) for line in lines[1:]]
    except json.JSONDecodeError as error:
        fail(f"{path}: line {error.lineno}: not JSON ({error.msg})")
    if "zoq_evaluate" not in header:
        fail(f"{path}: line 1: not the header of a zoq evaluate results file")
    return header, sorted(rows, key=lambda row: row.get("run", 0))


def variables_of(row):
    for field in row.get("track", "").split(","):
        key, _, value = field.partition("=")
        if key == "num_variables":
            return int(value)
    if "num_variables" in row:
        return int(row["num_variables"])
    fail(f"run {row.get('run')}: no num_variables in its track")


def instance_key(row):
    return row.get("instance_hash") or (row.get("track"), row.get("seed"))


def solved(row):
    return row.get("status") == "ok" and row.get("satisfied", True) is True


def configuration_of(header):
    name = header.get("plugin_name") or header.get("solver_name") or header.get("solver") or "?"
    parts = [name, header.get("track") or "instances"]
    if header.get("hyperparameters"):
        parts.append(json.dumps(header["hyperparameters"], sort_keys=True))
    return " ".join(parts)


def figures(rows, budgets, satisfiable=None):
    """Per budget (count, runs), and the median fuel per variable of the runs
    solved within the largest budget (None when none is)."""
    if satisfiable is not None:
        rows = [row for row in rows if instance_key(row) in satisfiable]
    per_variable = [row["fuel_used"] / variables_of(row) for row in rows
                    if solved(row) and row.get("fuel_used") is not None]
    counts = [(sum(1 for fuel in per_variable if fuel <= budget), len(rows)) for budget in budgets]
    within = [fuel for fuel in per_variable if fuel <= max(budgets)]
    return counts, (statistics.median(within) if within else None)


def table(files, budgets, satisfiable):
    heads = " | ".join(f"within {budget:,}" for budget in budgets)
    lines = [f"| configuration | runs | {heads} | median fuel per variable, solved |",
             "|---|---:|" + "---:|" * len(budgets) + "---:|"]
    for path in files:
        header, rows = read_results(path)
        counts, median = figures(rows, budgets, satisfiable)
        runs = counts[0][1]
        cells = []
        for count, trials in counts:
            low, high = wilson(count, trials)
            share = 100.0 * count / trials if trials else 0.0
            cells.append(f"{count} ({share:.0f} %; {100 * low:.1f} to {100 * high:.1f} %)")
        median_text = f"{median:,.0f}" if median is not None else "–"
        scope = f"{runs} shown satisfiable" if satisfiable is not None else str(runs)
        lines.append(f"| {configuration_of(header)} | {scope} | " + " | ".join(cells)
                     + f" | {median_text} |")
    return "\n".join(lines)


def shown_satisfiable(files):
    keys = set()
    for path in files:
        _, rows = read_results(path)
        keys.update(instance_key(row) for row in rows if solved(row))
    return keys


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--within", default="100000,200000,1000000",
                        help="budgets in fuel per variable, comma-separated")
    parser.add_argument("--satisfiable", action="append", default=[],
                        help="results of any solver on the same seed set; counts are then over "
                        "the instances some run solved")
    parser.add_argument("files", nargs="+")
    arguments = parser.parse_args()
    try:
        budgets = [int(text.replace("_", "")) for text in arguments.within.split(",")]
    except ValueError:
        fail(f"--within {arguments.within!r}: budgets are whole numbers, comma-separated")
    if not budgets or min(budgets) <= 0:
        fail(f"--within {arguments.within!r}: budgets are positive")
    satisfiable = None
    if arguments.satisfiable:
        satisfiable = shown_satisfiable(arguments.satisfiable + arguments.files)
    print(table(arguments.files, budgets, satisfiable))


if __name__ == "__main__":
    main()
