#!/usr/bin/env python3
"""Runs the paired benchmark series of scripts/bench.sh and prints its tables.

Two builds, BASE and CURRENT, each with bench/zoq_bench and
bench/zoq_metering_bench.  Each run starts the same program of both builds at
the same moment, each pinned to a core of its own, and the cores swap from
one run to the next; the ratio of each pair (current over base) cancels most
of the drift of a shared machine, which moves both alike.  Tables give the
minimum, median and maximum over the runs, of each build's own figures and
of the pair ratios.

Instructions per flip on aarch64 come from zoq_instruction_bench under
qemu-aarch64 with the counting plug-in (bench/qemu/insn_count.c), and those
of the native build from the same program under qemu-x86_64: the count
of a run with two solves minus that of a run with one, over the flips of one
solve.  Counts are exact, so one run each suffices.
"""

import argparse
import hashlib
import os
import re
import statistics
import subprocess
import sys
import tempfile


def fail(message):
    print(f"paired_series: {message}", file=sys.stderr)
    sys.exit(1)


def run_pair(commands, cores):
    """Starts both commands at once, one per core; returns both outputs."""
    processes = [
        subprocess.Popen(["taskset", "-c", str(core)] + command, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
        for command, core in zip(commands, cores)
    ]
    outputs = []
    for command, process in zip(commands, processes):
        out, err = process.communicate()
        if process.returncode != 0:
            fail(f"{' '.join(command)} exited with {process.returncode}:\n{err}")
        outputs.append(out)
    return outputs


def solver_rows(output):
    """zoq_bench's size rows: {variables: (flips/s, setup ms, solve ms, peak B/cl)}."""
    rows = {}
    for line in output.splitlines():
        fields = line.split()
        if len(fields) >= 8 and re.fullmatch(r"\d+/\d+", fields[-5]):
            rows[int(fields[-7])] = tuple(float(f) for f in fields[-4:])
    if not rows:
        fail(f"no size rows in zoq_bench's output:\n{output}")
    return rows


def metering_rows(output):
    """zoq_metering_bench's rows: {variables: (unmetered ms, metered ms, ratio, fuel/flip)}."""
    rows = {}
    for line in output.splitlines():
        fields = line.split()
        if len(fields) == 8 and all(re.fullmatch(r"[\d.]+", f) for f in fields):
            rows[int(fields[0])] = (float(fields[3]), float(fields[4]), float(fields[5]),
                                    float(fields[6]))
    if not rows:
        fail(f"no size rows in zoq_metering_bench's output:\n{output}")
    return rows


def spread(values, digits=2, scale=1.0):
    values = [v / scale for v in values]
    low, mid, high = min(values), statistics.median(values), max(values)
    return f"{low:.{digits}f} / {mid:.{digits}f} / {high:.{digits}f}"


def series(builds, program, arguments, runs, cores, parse):
    """Per build, a list over runs of parsed rows; the order of cores alternates."""
    results = {name: [] for name in builds}
    names = list(builds)
    for run in range(runs):
        pinned = cores if run % 2 == 0 else cores[::-1]
        commands = [[os.path.join(builds[name], "bench", program)] + arguments for name in names]
        for name, output in zip(names, run_pair(commands, pinned)):
            results[name].append(parse(output))
        print(f"  {program}: run {run + 1} of {runs} done", file=sys.stderr)
    return results


def solver_table(results, sizes, runs):
    print(f"### Solver speed: zoq_bench, {runs} paired runs (min / median / max)\n")
    print("| variables | base flips/s (M) | current flips/s (M) | ratio current/base "
          "| base setup ms | current setup ms | peak B/clause base, current |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for size in sizes:
        base = [r[size] for r in results["base"]]
        current = [r[size] for r in results["current"]]
        ratios = [c[0] / b[0] for b, c in zip(base, current)]
        print(f"| {size:,} | {spread([b[0] for b in base], 2, 1e6)} "
              f"| {spread([c[0] for c in current], 2, 1e6)} | {spread(ratios, 3)} "
              f"| {spread([b[1] for b in base])} | {spread([c[1] for c in current])} "
              f"| {base[0][3]:.1f}, {current[0][3]:.1f} |")
    print()


def metering_table(results, sizes, runs):
    print(f"### Metering: zoq_metering_bench, {runs} paired runs (min / median / max)\n")
    print("| variables | build | unmetered ms | metered ms | metered/unmetered | fuel per flip |")
    print("|---:|---|---:|---:|---:|---:|")
    for size in sizes:
        for name in ("base", "current"):
            rows = [r[size] for r in results[name] if size in r]
            if not rows:
                continue
            fuel = sorted({row[3] for row in rows})
            print(f"| {size:,} | {name} | {spread([r[0] for r in rows], 1)} "
                  f"| {spread([r[1] for r in rows], 1)} | {spread([r[2] for r in rows], 3)} "
                  f"| {', '.join(f'{f:.1f}' for f in fuel)} |")
        if all(size in r for name in ("base", "current") for r in results[name]):
            ratios = [c[size][1] / b[size][1] for b, c in zip(results["base"], results["current"])]
            print(f"| {size:,} | current/base | | | metered ms: {spread(ratios, 3)} | |")
    print()


def count_instructions(qemu, plugin, build, variant, size, calls):
    with tempfile.NamedTemporaryFile(mode="r", suffix=".log") as log:
        command = qemu + ["-plugin", plugin, "-d", "plugin", "-D", log.name,
                          os.path.join(build, "bench", "zoq_instruction_bench"), variant, str(size),
                          str(calls)]
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            fail(f"{' '.join(command)} exited with {done.returncode}:\n{done.stderr}")
        flips = re.search(r"^flips: (\d+)$", done.stdout, re.M)
        counted = re.search(r"^instructions: (\d+)$", log.read(), re.M)
        if not flips or not counted:
            fail(f"no flip or instruction count from {' '.join(command)}")
        return int(counted.group(1)), int(flips.group(1))


def instruction_table(title, qemu, plugin, builds, sizes):
    print(f"### Instructions per flip on {title}, whole solve with set-up\n")
    print("| variables | build | metered plug-in | unmetered plug-in | plain solver "
          "| metered/unmetered |")
    print("|---:|---|---:|---:|---:|---:|")
    for size in sizes:
        for name, build in builds.items():
            per_flip = {}
            for variant in ("metered", "unmetered", "plain"):
                one, flips = count_instructions(qemu, plugin, build, variant, size, 1)
                two, _ = count_instructions(qemu, plugin, build, variant, size, 2)
                per_flip[variant] = (two - one) / flips
            print(f"| {size:,} | {name} | {per_flip['metered']:.1f} | {per_flip['unmetered']:.1f} "
                  f"| {per_flip['plain']:.1f} | {per_flip['metered'] / per_flip['unmetered']:.3f} |")
        print(f"  instructions on {title}: {size} done", file=sys.stderr)
    print()


def named_builds(items):
    builds = {}
    for item in items:
        name, _, build = item.partition("=")
        if not name or not build:
            fail(f"a build to count is NAME=DIR, not '{item}'")
        builds[name] = build
    return builds


def identical_files(builds, names):
    """The files of `names` that are byte for byte the same in both builds."""
    def digest(path):
        with open(path, "rb") as file:
            return hashlib.sha256(file.read()).hexdigest()
    same = []
    for name in names:
        paths = [os.path.join(build, name) for build in builds.values()]
        if all(os.path.exists(p) for p in paths) and digest(paths[0]) == digest(paths[1]):
            same.append(name)
    return same


def sizes_of(text):
    try:
        sizes = [int(s) for s in text.split(",") if s]
    except ValueError:
        fail(f"sizes are comma-separated numbers, not '{text}'")
    if not sizes:
        fail("no sizes given")
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--base", required=True, help="native build directory of the base")
    parser.add_argument("--current", required=True, help="native build directory of the current tree")
    parser.add_argument("--runs", type=int, default=4)
    parser.add_argument("--cores", default="0,1", help="the two cores, e.g. 2,3")
    parser.add_argument("--sizes", default="10000,100000", help="zoq_bench sizes")
    parser.add_argument("--metering-rounds", type=int, default=1)
    parser.add_argument("--skip-metering", action="store_true")
    parser.add_argument("--qemu-plugin", help="instruction-counting qemu plug-in (.so)")
    parser.add_argument("--aarch64", action="append", default=[],
                        help="NAME=DIR of an aarch64 build to count instructions in")
    parser.add_argument("--x86-64", action="append", default=[], dest="x86_64",
                        help="NAME=DIR of a native x86_64 build to count instructions in")
    parser.add_argument("--qemu-sizes", default="10000")
    parser.add_argument("--sysroot", default="/usr/aarch64-linux-gnu")
    args = parser.parse_args()

    if args.runs < 1:
        fail("--runs must be at least 1")
    cores = args.cores.split(",")
    if len(cores) != 2 or not all(c.isdigit() for c in cores) or cores[0] == cores[1]:
        fail(f"--cores takes two different core numbers, not '{args.cores}'")
    sizes = sizes_of(args.sizes)
    builds = {"base": args.base, "current": args.current}

    # Identical programs make the series a measure of the machine's noise.
    same = identical_files(builds, ["bench/zoq_bench", "libzoq.so", "libzoq_unmetered.so"])
    if same:
        print(f"Byte-identical in both builds: {', '.join(same)}.\n")

    solver = series(builds, "zoq_bench", [str(s) for s in sizes], args.runs, cores, solver_rows)
    solver_table(solver, sizes, args.runs)
    if not args.skip_metering:
        metering = series(builds, "zoq_metering_bench", [str(args.metering_rounds)], args.runs,
                          cores, metering_rows)
        metering_table(metering, sorted(metering["current"][0]), args.runs)
    if args.qemu_plugin and args.aarch64:
        instruction_table("aarch64 (qemu-aarch64)", ["qemu-aarch64", "-L", args.sysroot],
                          args.qemu_plugin, named_builds(args.aarch64), sizes_of(args.qemu_sizes))
    if args.qemu_plugin and args.x86_64:
        instruction_table("x86_64 (qemu-x86_64, the native build)", ["qemu-x86_64"],
                          args.qemu_plugin, named_builds(args.x86_64), sizes_of(args.qemu_sizes))


if __name__ == "__main__":
    main()
