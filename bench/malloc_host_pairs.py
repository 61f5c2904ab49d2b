#!/usr/bin/env python3
"""Paired timings of two builds of a plug-in through bench/malloc_host.

    malloc_host_pairs.py --host PATH --base BASE.so --current CURRENT.so
                         [--cores A,B] [--rounds N] [--clock wall|cpu]
                         INSTANCE.cnf...

For each instance, two malloc_host processes start at the same moment, one
pinned to each core (taskset).  Each loads both builds and calls them in
turn for N rounds: base then current on core A, current then base on core
B, so that each build takes each core and each place in a round equally.
A pair is one round's two calls in one process: its ratio is base time over
current time, above 1 when the current build is faster.  Both calls of a
pair ran on one core within a second or so of each other, which cancels
most of what other tenants of a shared machine do to either.

Prints min / median / max of each build's milliseconds and of the ratios,
over all pairs, then per core.  --clock cpu times each call by its thread's
processor time, which leaves out time another process held the core.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paired_series import run_pair, spread  # noqa: E402


def calls(output, column):
    """(plug-in place, milliseconds) of each call malloc_host printed."""
    for line in output.splitlines():
        fields = line.split()
        yield int(fields[0]), float(fields[1 + column])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", required=True, help="the malloc_host program")
    parser.add_argument("--base", required=True)
    parser.add_argument("--current", required=True)
    parser.add_argument("--cores", default="12,13")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--clock", choices=["wall", "cpu"], default="cpu")
    parser.add_argument("instances", nargs="+")
    args = parser.parse_args()
    cores = args.cores.split(",")
    if len(cores) != 2:
        raise SystemExit("--cores takes two cores, A,B")
    column = 0 if args.clock == "wall" else 2

    base_ms, current_ms, ratios = [], [], []
    per_core = {core: [] for core in cores}
    for instance in args.instances:
        orders = {cores[0]: [args.base, args.current], cores[1]: [args.current, args.base]}
        outputs = run_pair([[args.host, instance, str(args.rounds), *plugins]
                            for plugins in orders.values()], list(orders))
        for core, out in zip(orders, outputs):
            base_is_first = orders[core][0] == args.base
            round_times = list(calls(out, column))
            for i in range(0, len(round_times), 2):
                first, second = round_times[i][1], round_times[i + 1][1]
                base, current = (first, second) if base_is_first else (second, first)
                base_ms.append(base)
                current_ms.append(current)
                ratios.append(base / current)
                per_core[core].append(base / current)
    print(f"{len(ratios)} pairs ({args.rounds} rounds on each of cores {args.cores}, "
          f"{len(args.instances)} instances), {args.clock} clock; min / median / max")
    print(f"base ms: {spread(base_ms, 3)}")
    print(f"current ms: {spread(current_ms, 3)}")
    print(f"speed current/base: {spread(ratios, 3)}")
    for core, values in per_core.items():
        print(f"  core {core}: {spread(values, 3)}")


if __name__ == "__main__":
    main()
