#!/usr/bin/env python3
"""Runs zoq's plug-ins side by side with the peer solvers, probSAT and yalsat.

Every solver gets the same formula: generated instances (`zoq generate
--track`) and SATLIB files are cleaned first (repeated literals merged,
tautologies dropped, the header's clause count fixed), since the peers do not
take a clause that holds a variable twice well.  Each pair solves one cleaned
instance with every solver, all started at the same moment, each pinned to a
core of its own (taskset); the cores and the start order rotate from one pair
to the next, so that no solver keeps the best core.  A generated size takes a
fresh instance per pair; a file is the same instance in every pair, with a
fresh seed.  Every run ends at the time limit (SIGTERM, then SIGKILL).

The peers run through `zoq evaluate --solver`, one run per pair, which
times and limits them in a process group of their own and checks every
model they print against the cleaned formula; the evaluation's results file
gives the run's status and seconds, and the peer's own output (kept by tee)
its flips.  The plug-ins run through `zoq solve --json`, which checks its
plug-in's assignments itself.

Per run: wall seconds of the whole process (reading the file included), its
CPU seconds (user and system, with its children: zoq solves in a child
process), and the flips the solver made: probSAT's numFlips, yalsat's flip
count (-v), and for a zoq plug-in the `flips` of `zoq solve --json` if it
reports one, else only the fuel it used.

Prints Markdown for BENCHMARKS.md: per instance set and solver the solved
count and min / median / max of each figure (an unsolved run counts as
slower than any solved one), then the paired ratios of each plug-in to each
peer and to the better of the two in that pair.

Usage: bench/peers.py [--pairs N] [--time-limit S] [--sizes LIST] [--satlib FILE]...
                      [--plugin NAME=PATH]... [--hyperparameters NAME=TEXT]...
                      [--cores LIST] [--out FILE.jsonl]
                      [--peers DIR] [--no-build]
       bench/peers.py --tables-from FILE.jsonl...
"""

import argparse
import hashlib
import json
import os
import platform
import re
import shlex
import signal
import statistics
import shutil
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER_NAMES = ("probSAT", "yalsat")
# What a solver gets after SIGTERM to print its statistics before SIGKILL.
GRACE_SECONDS = 5.0


def fail(message, status=2):
    print(f"peers.py: {message}", file=sys.stderr)
    sys.exit(status)


def note(message):
    print(f"  {message}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------- instances


def read_cnf(path):
    """(variables, clauses) of a DIMACS file, as SATLIB writes them too:
    comments, an irregular header, clauses across lines, a '%' trailer."""
    variables = None
    clauses = []
    current = []
    with open(path) as file:
        for number, line in enumerate(file, 1):
            fields = line.split()
            if not fields or fields[0].startswith("c"):
                continue
            if fields[0] == "%":
                break
            if fields[0] == "p":
                if variables is not None or len(fields) != 4 or fields[1] != "cnf":
                    fail(f"{path}, line {number}: expected one 'p cnf VARIABLES CLAUSES' header")
                try:
                    variables = int(fields[2])
                except ValueError:
                    fail(f"{path}, line {number}: the variable count '{fields[2]}' is not a number")
                continue
            if variables is None:
                fail(f"{path}, line {number}: a clause before the 'p cnf' header")
            for field in fields:
                try:
                    literal = int(field)
                except ValueError:
                    fail(f"{path}, line {number}: '{field}' is not a literal")
                if literal == 0:
                    if not current:
                        fail(f"{path}, line {number}: an empty clause (the formula is unsatisfiable)")
                    clauses.append(current)
                    current = []
                elif abs(literal) > variables:
                    fail(f"{path}, line {number}: literal {literal} beyond {variables} variables")
                else:
                    current.append(literal)
    if variables is None:
        fail(f"{path}: no 'p cnf' header")
    if current:
        fail(f"{path}: the last clause has no terminating 0")
    return variables, clauses


def clean(clauses):
    """Repeated literals merged (first place kept), tautologies dropped."""
    cleaned = []
    for clause in clauses:
        literals = list(dict.fromkeys(clause))
        present = set(literals)
        if not any(-literal in present for literal in literals):
            cleaned.append(literals)
    return cleaned


def write_cnf(path, variables, clauses, comment):
    with open(path + ".part", "w") as file:
        file.write(f"c {comment}\np cnf {variables} {len(clauses)}\n")
        for clause in clauses:
            file.write(" ".join(map(str, clause)) + " 0\n")
    os.replace(path + ".part", path)


def seed_hex(*words):
    """A 32-byte seed as zoq takes it, fixed by the words."""
    return hashlib.sha256(" ".join(map(str, words)).encode()).hexdigest()


class Instance:
    def __init__(self, label, variables, clauses, path, original_clauses):
        self.label = label
        self.variables = variables
        self.clauses = clauses
        self.path = path
        self.original_clauses = original_clauses


def prepared(zoq, directory, source, variables, ratio, pair):
    """The cleaned instance of a pair: generated for a size, else the file."""
    if source is None:
        seed = seed_hex("bench/peers instance", variables, ratio, pair)
        raw = os.path.join(directory, f"v{variables}-r{ratio}-p{pair}.raw.cnf")
        track = f"num_variables={variables},clause_ratio_permille={ratio}"
        with open(raw, "w") as out:
            done = subprocess.run([zoq, "generate", "--track", track, "--seed", seed], stdout=out,
                                  stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            fail(f"zoq generate --track {track} failed:\n{done.stderr}")
        comment = f"zoq generate --track {track} --seed {seed}, cleaned"
        name = f"v{variables}-r{ratio}-p{pair}"
    else:
        raw = source
        comment = f"{source}, cleaned"
        name = os.path.splitext(os.path.basename(source))[0]
    count, clauses = read_cnf(raw)
    cleaned = clean(clauses)
    path = os.path.join(directory, name + ".cnf")
    write_cnf(path, count, cleaned, comment)
    if source is None:
        os.remove(raw)
    return Instance(name, count, cleaned, path, len(clauses))


# ---------------------------------------------------------------- solvers


# The peer under a shell that keeps a copy of its output for its flips: the
# shell and tee ignore the time limit's SIGTERM, which the peer gets (and
# prints its statistics on), so the copy is whole when the peer ends.
PEER_WRAPPER = 'trap "" TERM; (trap - TERM; exec "$0" "$1" "$2" "$3") | tee "$4"'


def template_word(text):
    """A literal word of a `zoq evaluate --solver` template."""
    return shlex.quote(text.replace("{", "{{").replace("}", "}}"))


class Solver:
    """A command for an instance and seed, and how to read its output."""

    def __init__(self, name, kind, program, plugin=None, hyperparameters=None, zoq=None):
        self.name = name
        self.kind = kind
        self.program = program
        self.plugin = plugin
        self.hyperparameters = hyperparameters
        # The `zoq` that runs a peer through `zoq evaluate --solver`.
        self.zoq = zoq

    def command(self, instance, seed, time_limit, out=None):
        """The command of one run; a peer's records its run in `out`
        (a results file of `zoq evaluate`) and its output in out + '.out'."""
        if self.kind in PEER_NAMES:
            flag = "-a" if self.kind == "probSAT" else "-v"
            template = " ".join(["sh", "-c", template_word(PEER_WRAPPER),
                                 template_word(self.program), flag, "{file}", "{seed}",
                                 template_word(out + ".out")])
            return [self.zoq, "evaluate", "--solver", template, "--solver-name", self.name,
                    instance.path, "--runs", "1", "--seed", seed, "--jobs", "1",
                    "--time-limit", f"{time_limit:g}", "--quiet", "--out", out]
        command = [self.program, "solve", instance.path, "--plugin", self.plugin, "--seed", seed,
                   "--json", "--time-limit", f"{time_limit:g}"]
        if self.hyperparameters is not None:
            command += ["--hyperparameters", self.hyperparameters]
        return command

    def read(self, output, instance):
        """{solved, flips, fuel_used, status} of a plug-in's `zoq solve --json`."""
        try:
            report = json.loads(output)
        except json.JSONDecodeError:
            return {"solved": False, "flips": None, "fuel_used": None, "status": "no JSON"}
        fuel = report.get("fuel_remaining")
        used = None if fuel is None else 2**63 - 1 - fuel
        return {"solved": report.get("satisfied") is True, "flips": report.get("flips"),
                "fuel_used": used, "status": report.get("status"),
                "plugin_seconds": report.get("seconds")}

    def read_evaluated(self, out, instance):
        """A peer's run as `zoq evaluate` recorded it, with the flips from
        its output: {solved, flips, fuel_used, status, wall, cpu, exit}."""
        try:
            with open(out) as file:
                lines = [json.loads(line) for line in file]
            with open(out + ".out", errors="replace") as file:
                output = file.read()
        except (OSError, json.JSONDecodeError) as error:
            fail(f"zoq evaluate left no results for {self.name} on {instance.path}: {error}",
                 status=1)
        if len(lines) != 2:
            fail(f"{out}: expected the configuration line and one row", status=1)
        row = lines[1]
        if row["status"] == "wrong_model":
            fail(f"{self.name} reported SATISFIABLE on {instance.path} without a model that "
                 f"satisfies every clause: {row.get('error')}", status=1)
        if row["status"] == "error":
            fail(f"{self.name} could not run: {row.get('error')}", status=1)
        pattern = r"^c numFlips\s*:\s*(\d+)" if self.kind == "probSAT" else r"^c (\d+) flips,"
        flips = re.search(pattern, output, re.M)
        status = {"ok": "satisfiable", "time_limit": "time_limit"}.get(row["status"], "unknown")
        return {"solved": row["satisfied"], "flips": int(flips.group(1)) if flips else None,
                "fuel_used": None, "status": status, "wall": row["seconds"],
                "cpu": row["cpu_seconds"], "exit": row["exit_code"]}


def timed_run(command, core, time_limit, results, slot):
    """Runs a pinned command to its end or the time limit; wall and CPU seconds."""
    process = subprocess.Popen(["taskset", "-c", str(core)] + command, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    started = time.monotonic()
    lock = threading.Lock()
    exited = [False]

    def signal_unless_exited(number):
        with lock:
            if not exited[0]:
                os.kill(process.pid, number)

    timers = [threading.Timer(time_limit, signal_unless_exited, (signal.SIGTERM,)),
              threading.Timer(time_limit + GRACE_SECONDS, signal_unless_exited, (signal.SIGKILL,))]
    for timer in timers:
        timer.start()
    output = process.stdout.read()
    # Wait without reaping, so that no timer can signal a reused process id.
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    wall = time.monotonic() - started
    with lock:
        exited[0] = True
    for timer in timers:
        timer.cancel()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    process.stdout.close()
    results[slot] = {"output": output, "wall": wall, "cpu": usage.ru_utime + usage.ru_stime,
                     "exit": process.returncode}


def run_pair(solvers, instance, seed, cores, pair, time_limit, directory):
    """All solvers at once on one instance; solver i on core i + pair (rotated)."""
    count = len(solvers)
    order = [(pair + i) % count for i in range(count)]
    results = [None] * count
    outs = [os.path.join(directory, f"{instance.label}-{solver.name}.jsonl") for solver in solvers]
    for out in outs:
        for stale in (out, out + ".out"):
            if os.path.exists(stale):
                os.remove(stale)
    threads = []
    for index in order:
        core = cores[(index + pair) % count]
        # zoq's own time limit ends the run; the outer one is a backstop.
        thread = threading.Thread(target=timed_run, args=(
            solvers[index].command(instance, seed, time_limit, outs[index]), core,
            time_limit + GRACE_SECONDS, results, index))
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join()
    records = []
    for index, (solver, result) in enumerate(zip(solvers, results)):
        if result["exit"] == 2:
            fail(f"zoq refused {instance.path} for {solver.name}")
        if solver.kind in PEER_NAMES:
            record = solver.read_evaluated(outs[index], instance)
            wall, cpu, exit = record.pop("wall"), record.pop("cpu"), record.pop("exit")
        else:
            record = solver.read(result["output"], instance)
            wall, cpu, exit = result["wall"], result["cpu"], result["exit"]
        record.update(instance=instance.label, variables=instance.variables,
                      clauses=len(instance.clauses), pair=pair, solver=solver.name,
                      core=cores[(index + pair) % count], seed=seed,
                      wall_seconds=round(wall, 4), cpu_seconds=round(cpu, 4), exit=exit,
                      timed_out=not record["solved"] and (wall >= time_limit
                                                          or record["status"] == "time_limit"))
        records.append(record)
    return records


# ---------------------------------------------------------------- tables


def figure(value, digits):
    if value is None:
        return "–"
    if value == float("inf"):
        return "unsolved"
    return f"{value:,.{digits}f}"


def spread(values, digits):
    """min / median / max, an unsolved run (inf) above every solved one."""
    if not values or all(v is None for v in values):
        return "–"
    values = [v for v in values if v is not None]
    return " / ".join(figure(v, digits) for v in
                      (min(values), statistics.median(values), max(values)))


def per_run(records, key, scale=1.0):
    """A figure of each run, inf where the run did not solve the instance."""
    values = []
    for record in records:
        if record[key] is None:
            values.append(None)
        else:
            values.append(record[key] / scale if record["solved"] else float("inf"))
    return values


def per_variable(runs, key):
    return [None if r[key] is None else r[key] / r["variables"] for r in runs]


def unsolved_text(runs):
    """How the unsolved runs ended: at the time limit, or by the solver itself."""
    reasons = {}
    for run in runs:
        if not run["solved"]:
            reason = "time limit" if run["timed_out"] or run["status"] == "time_limit" else (
                "its own end" if run["status"] in ("ok", "unknown") else run["status"])
            reasons[reason] = reasons.get(reason, 0) + 1
    return ", ".join(f"{count} {reason}" for reason, count in sorted(reasons.items())) or "–"


def solver_table(sets, names):
    print("| instances | solver | solved | wall s to solve (min / median / max) | CPU s "
          "| flips per variable | fuel per variable |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for label, records in sets.items():
        for name in names:
            runs = [r for r in records if r["solver"] == name]
            variables = runs[0]["variables"]
            solved = sum(r["solved"] for r in runs)
            print(f"| {label} | {name} | {solved}/{len(runs)} "
                  f"| {spread(per_run(runs, 'wall_seconds'), 3)} "
                  f"| {spread(per_run(runs, 'cpu_seconds'), 3)} "
                  f"| {spread(per_run(runs, 'flips', variables), 1)} "
                  f"| {spread(per_run(runs, 'fuel_used', variables), 0)} |")
    print()


def unsolved_table(sets, names):
    """How far the unsolved runs got before they ended."""
    rows = []
    for label, records in sets.items():
        for name in names:
            runs = [r for r in records if r["solver"] == name and not r["solved"]]
            if not runs:
                continue
            rows.append(f"| {label} | {name} | {len(runs)} | {unsolved_text(runs)} "
                        f"| {spread([r['wall_seconds'] for r in runs], 3)} "
                        f"| {spread(per_variable(runs, 'flips'), 1)} "
                        f"| {spread(per_variable(runs, 'fuel_used'), 0)} |")
    if not rows:
        return
    print("Unsolved runs, as far as they got:\n")
    print("| instances | solver | unsolved | ended by | wall s (min / median / max) "
          "| flips per variable | fuel per variable |")
    print("|---|---|---:|---|---:|---:|---:|")
    print("\n".join(rows) + "\n")


def ratio_rows(label, records, numerator, denominators, title):
    """Pair by pair, numerator over the best of the denominators that pair."""
    by_pair = {}
    for record in records:
        by_pair.setdefault(record["pair"], {})[record["solver"]] = record
    walls, cpus, flips, both = [], [], [], 0
    for runs in by_pair.values():
        top = runs[numerator]
        peers = [runs[name] for name in denominators if runs[name]["solved"]]
        if not top["solved"] or not peers:
            continue
        both += 1
        walls.append(top["wall_seconds"] / min(r["wall_seconds"] for r in peers))
        cpus.append(top["cpu_seconds"] / min(r["cpu_seconds"] for r in peers))
        peer_flips = [r["flips"] for r in peers if r["flips"]]
        if top["flips"] is not None and peer_flips:
            flips.append(top["flips"] / min(peer_flips))
    print(f"| {label} | {numerator} / {title} | {both}/{len(by_pair)} "
          f"| {spread(walls, 3)} | {spread(cpus, 3)} | {spread(flips, 3)} |")


def ratio_table(sets, names):
    print("Paired ratios, over the pairs that both sides (for the better peer: the plug-in and "
          "at least one peer) solved:\n")
    print("| instances | ratio | pairs solved | wall s ratio (min / median / max) "
          "| CPU s ratio | flips ratio |")
    print("|---|---|---:|---:|---:|---:|")
    plugins = [name for name in names if name not in PEER_NAMES]
    for label, records in sets.items():
        ratio_rows(label, records, "yalsat", ["probSAT"], "probSAT")
        for plugin in plugins:
            for peer in PEER_NAMES:
                ratio_rows(label, records, plugin, [peer], peer)
            ratio_rows(label, records, plugin, list(PEER_NAMES), "better peer")
    print()


# ---------------------------------------------------------------- set-up


def default_peers():
    """../shared/peers beside the checkout, or beside the main checkout of a
    linked worktree."""
    places = [os.path.join(ROOT, "..", "shared", "peers")]
    common = subprocess.run(["git", "-C", ROOT, "rev-parse", "--path-format=absolute",
                             "--git-common-dir"], capture_output=True, text=True)
    if common.returncode == 0:
        main = os.path.dirname(common.stdout.strip())
        places.append(os.path.join(main, "..", "shared", "peers"))
    for place in places:
        if os.path.isfile(os.path.join(place, "build.sh")):
            return os.path.normpath(place)
    return os.path.normpath(places[0])


def named_plugins(items, build):
    """{NAME: plug-in}, a plug-in being a file or a name that `zoq solve --plugin` knows."""
    plugins = {}
    for item in items or [f"zoq=" + os.path.join(build, "libzoq.so")]:
        name, _, plugin = item.partition("=")
        if not name or not plugin or name in PEER_NAMES or name in plugins:
            fail(f"a plug-in is NAME=PATH with a name of its own, not '{item}'")
        if "/" in plugin or plugin.endswith(".so"):
            if not os.path.isfile(plugin):
                fail(f"no plug-in file '{plugin}' (build it first)")
            plugin = os.path.abspath(plugin)
        plugins[name] = plugin
    return plugins


def named_hyperparameters(items, plugins):
    texts = {}
    for item in items or []:
        name, _, text = item.partition("=")
        if name not in plugins or name in texts:
            fail(f"--hyperparameters takes NAME=TEXT for one of the plug-ins "
                 f"({', '.join(plugins)}) once, not '{item}'")
        texts[name] = text
    return texts


def check_plugin(solver, directory):
    """A trivial solve first, so that a plug-in that cannot be loaded or refuses its
    hyperparameters stops the script before any pair runs."""
    path = os.path.join(directory, "check.cnf")
    write_cnf(path, 3, [[1, 2, 3]], "the check of each plug-in")
    instance = Instance("check", 3, [[1, 2, 3]], path, 1)
    done = subprocess.run(solver.command(instance, "0" * 64, 60), capture_output=True, text=True)
    reason = done.stderr.strip()
    if done.returncode != 2:
        result = solver.read(done.stdout, instance)
        if result["status"] == "ok":
            return
        try:
            reason = json.loads(done.stdout).get("error") or result["status"]
        except json.JSONDecodeError:
            pass
    fail(f"the plug-in {solver.name} ({solver.plugin}) does not solve a one-clause formula: "
         f"{reason}")


def described(solver):
    plugin = solver.plugin
    if os.path.isabs(plugin):
        plugin = os.path.relpath(plugin, ROOT)
    if solver.hyperparameters is not None:
        plugin += f" with --hyperparameters '{solver.hyperparameters}'"
    return f"{solver.name} = {plugin}"


def cores_of(text, count):
    if text is None:
        online = os.cpu_count() or 1
        if online < count:
            fail(f"{count} solvers run at once, one per core; this machine has {online}")
        return list(range(online - count, online))
    cores = text.split(",")
    if (not all(c.isdigit() for c in cores) or len(set(cores)) != len(cores)
            or len(cores) != count):
        fail(f"--cores takes {count} different core numbers (one per solver), not '{text}'")
    return [int(c) for c in cores]


def sizes_of(text):
    if text == "":
        return []
    if not re.fullmatch(r"[1-9]\d*(,[1-9]\d*)*", text):
        fail(f"sizes are comma-separated numbers, not '{text}'")
    return [int(s) for s in text.split(",")]


def build(peers, peer_build):
    note("native build (cmake --preset native)")
    for command in (["cmake", "--preset", "native"], ["cmake", "--build", "--preset", "native"]):
        done = subprocess.run(command, cwd=ROOT, stdout=subprocess.DEVNULL)
        if done.returncode != 0:
            fail(f"{' '.join(command)} failed", status=1)
    note(f"peers: {peers}/build.sh {peer_build}")
    done = subprocess.run([os.path.join(peers, "build.sh"), peer_build], stdout=subprocess.DEVNULL)
    if done.returncode != 0:
        fail(f"{peers}/build.sh failed", status=1)


def load_text():
    one, five, fifteen = os.getloadavg()
    return f"{one:.1f}, {five:.1f}, {fifteen:.1f}"


def print_tables(sets):
    names = list(dict.fromkeys(r["solver"] for records in sets.values() for r in records))
    solver_table(sets, names)
    unsolved_table(sets, names)
    ratio_table(sets, names)


def print_recorded(paths):
    sets = {}
    for path in paths:
        try:
            with open(path) as file:
                for number, line in enumerate(file, 1):
                    try:
                        record = json.loads(line)
                        sets.setdefault(record["set"], []).append(record)
                    except (json.JSONDecodeError, KeyError, TypeError):
                        fail(f"{path}, line {number}: not a run recorded by bench/peers.py --out")
        except OSError as error:
            fail(f"cannot read {path}: {error.strerror}")
    if not sets:
        fail("no recorded runs in " + ", ".join(paths))
    print(f"### bench/peers.py: the runs recorded in {', '.join(paths)}\n")
    print_tables(sets)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\nUsage:")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=5, help="pairs per instance set (default 5)")
    parser.add_argument("--time-limit", type=float, default=60.0,
                        help="seconds per run (default 60)")
    parser.add_argument("--sizes", default="10000,100000",
                        help="generated sizes, comma-separated ('' for none)")
    parser.add_argument("--ratio-permille", type=int, default=4200,
                        help="clause ratio of generated instances (default 4200)")
    parser.add_argument("--satlib", action="append",
                        help="a DIMACS file solved in every pair (default: "
                             "tests/data/satlib/uf250-1065-sample.cnf; 'none' for none)")
    parser.add_argument("--plugin", action="append", metavar="NAME=PATH",
                        help="a zoq plug-in, its file or a name zoq knows "
                             "(default zoq=build/native/libzoq.so)")
    parser.add_argument("--hyperparameters", action="append", metavar="NAME=TEXT",
                        help="the hyperparameter text (JSON, or @FILE) of plug-in NAME")
    parser.add_argument("--cores", help="one core per solver, e.g. 12,13,14 (default: the last)")
    parser.add_argument("--out", help="write every run as a line of JSON to this file")
    parser.add_argument("--peers", help="the peers' sources with build.sh "
                                        "(default ../shared/peers beside the checkout)")
    parser.add_argument("--no-build", action="store_true",
                        help="use the native build and the peers as they are")
    parser.add_argument("--tables-from", nargs="+", metavar="FILE.jsonl",
                        help="run nothing: print the tables of runs recorded with --out")
    args = parser.parse_args()
    if args.tables_from:
        print_recorded(args.tables_from)
        return

    if args.pairs < 1:
        fail("--pairs must be at least 1")
    if not args.time_limit > 0:
        fail("--time-limit must be positive")
    if not 1 <= args.ratio_permille <= 100000:
        fail("--ratio-permille takes 1 to 100000")
    sizes = sizes_of(args.sizes)
    files = args.satlib or [os.path.join(ROOT, "tests", "data", "satlib",
                                         "uf250-1065-sample.cnf")]
    files = [os.path.abspath(f) for f in files if f != "none"]
    for path in files:
        if not os.path.isfile(path):
            fail(f"no such file: {path}")
    if shutil.which("taskset") is None:
        fail("taskset (util-linux) is missing: every run is pinned to a core")
    if not sizes and not files:
        fail("nothing to run: no sizes and no files")

    native = os.path.join(ROOT, "build", "native")
    peer_build = os.path.join(ROOT, "build", "peers")
    peers = os.path.abspath(args.peers) if args.peers else default_peers()
    if not args.no_build:
        if not os.path.isfile(os.path.join(peers, "build.sh")):
            fail(f"no peers' build.sh in {peers} (give --peers DIR)")
        build(peers, peer_build)
    zoq = os.path.join(native, "host", "zoq")
    solvers = [Solver("probSAT", "probSAT", os.path.join(peer_build, "probsat"), zoq=zoq),
               Solver("yalsat", "yalsat", os.path.join(peer_build, "yalsat"), zoq=zoq)]
    plugins = named_plugins(args.plugin, native)
    hyperparameters = named_hyperparameters(args.hyperparameters, plugins)
    for name, plugin in plugins.items():
        solvers.append(Solver(name, "zoq", zoq, plugin, hyperparameters.get(name)))
    for solver in solvers:
        if not os.access(solver.program, os.X_OK):
            fail(f"no program {solver.program} (run without --no-build)")
    cores = cores_of(args.cores, len(solvers))
    instances = os.path.join(peer_build, "instances")
    runs = os.path.join(peer_build, "runs")
    os.makedirs(instances, exist_ok=True)
    os.makedirs(runs, exist_ok=True)
    for solver in solvers:
        if solver.kind == "zoq":
            check_plugin(solver, instances)

    # The tree the runs are made with, before anything can change it.
    head = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short=12", "HEAD"],
                          capture_output=True, text=True).stdout.strip()
    dirty = subprocess.run(["git", "-C", ROOT, "diff", "--quiet", "HEAD", "--"]).returncode != 0
    load_before = load_text()
    out = open(args.out, "w") if args.out else None
    sets = {}
    sources = [(None, size) for size in sizes] + [(path, None) for path in files]
    for source, size in sources:
        label = (f"{size:,} variables, ratio {args.ratio_permille / 1000:g}" if source is None
                 else os.path.basename(source))
        records = []
        for pair in range(args.pairs):
            instance = prepared(zoq, instances, source, size, args.ratio_permille, pair)
            seed = seed_hex("bench/peers run", instance.label, pair)
            for record in run_pair(solvers, instance, seed, cores, pair, args.time_limit, runs):
                record.update(set=label, original_clauses=instance.original_clauses)
                records.append(record)
                if out:
                    out.write(json.dumps(record) + "\n")
                    out.flush()
            solved = ", ".join(f"{r['solver']} {'solved' if r['solved'] else 'unsolved'} "
                               f"{r['wall_seconds']:.2f} s" for r in records[-len(solvers):])
            note(f"{label}: pair {pair + 1} of {args.pairs}: {solved}")
        sets[label] = records
    load_after = load_text()

    cpu = ""
    if os.path.exists("/proc/cpuinfo"):
        found = re.search(r"^model name\s*:\s*(.+)$", open("/proc/cpuinfo").read(), re.M)
        cpu = f" ({found.group(1)})" if found else ""
    print(f"### bench/peers.py: {args.pairs} pair{'s' if args.pairs != 1 else ''} per set, {args.time_limit:g} s per run, "
          f"at {head}{' with uncommitted changes' if dirty else ''}\n")
    print(f"Cores {','.join(map(str, cores))} of {os.cpu_count()}{cpu}, {platform.machine()}; "
          f"load average (1, 5, 15 min) {load_before} at the start, {load_after} at the end. "
          f"Plug-ins: {', '.join(described(s) for s in solvers if s.kind == 'zoq')}.\n")
    print_tables(sets)


if __name__ == "__main__":
    main()
