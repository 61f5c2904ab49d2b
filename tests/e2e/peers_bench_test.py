#!/usr/bin/python3
"""Tests of bench/peers.py, the side-by-side benchmark with the peer solvers,
in the parts whose faults would go unseen in its tables: the cleaning that
gives every solver the same formula, the reading of bad files, the time
limit and CPU seconds of a run, and the tables' medians and paired ratios.
The peers themselves are not needed: stand-ins written here take their place
where a peer runs through `zoq evaluate --solver`.

usage: peers_bench_test.py --bench DIR --data DIR [--zoq ZOQ] CASE
"""
import contextlib
import io
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import REQUIRED, Skip, cases_of, check, run_case  # noqa: E402


def load_module(bench):
    # Nothing is written into the source tree.
    sys.dont_write_bytecode = True
    sys.path.insert(0, bench)
    import peers
    return peers


def refusal(function, *arguments):
    """The message and status of a call that must end the script."""
    stderr = io.StringIO()
    with contextlib.redirect_stderr(stderr):
        try:
            function(*arguments)
        except SystemExit as exit:
            return stderr.getvalue(), exit.code
    return None, None


def case_cleaning(peers, arguments, workdir):
    path = os.path.join(workdir, "messy.cnf")
    with open(path, "w") as out:
        out.write("c comment\np cnf 5  4 \n1 1 -2 0\n3 -3 4 0 2\n-5 2 -5\n0 4 4 4 0\n%\n0\n")
    variables, clauses = peers.read_cnf(path)
    check((variables, clauses) == (5, [[1, 1, -2], [3, -3, 4], [2, -5, 2, -5], [4, 4, 4]]),
          "read %r %r" % (variables, clauses))
    cleaned = peers.clean(clauses)
    check(cleaned == [[1, -2], [2, -5], [4]], "cleaned %r" % cleaned)
    out = os.path.join(workdir, "clean.cnf")
    peers.write_cnf(out, variables, cleaned, "cleaned")
    check(peers.read_cnf(out) == (5, cleaned), "the written file reads back otherwise")
    with open(out) as file:
        check("p cnf 5 3\n" in file.read(), "the header does not count the kept clauses")

    # SATLIB's own trailer: the lone 0 after '%' is not an empty clause.
    trailer = os.path.join(arguments.data, "satlib", "uf20-01-original-trailer.cnf")
    variables, clauses = peers.read_cnf(trailer)
    check((variables, len(clauses)) == (20, 91), "uf20-01: %d variables, %d clauses"
          % (variables, len(clauses)))


def case_bad_input(peers, arguments, workdir):
    for text, expected in [
            ("1 2 0\n", "line 1: a clause before the 'p cnf' header"),
            ("p cnf 3 1\n1 4 0\n", "line 2: literal 4 beyond 3 variables"),
            ("p cnf 3 2\n1 0\n0\n", "line 3: an empty clause"),
            ("p cnf 3 1\n1 x 0\n", "line 2: 'x' is not a literal"),
            ("p cnf 3 1\n1 2\n", "the last clause has no terminating 0"),
            ("p cnf 3 1\np cnf 3 1\n", "line 2: expected one 'p cnf VARIABLES CLAUSES' header"),
            ("c nothing\n", "no 'p cnf' header")]:
        path = os.path.join(workdir, "bad.cnf")
        with open(path, "w") as out:
            out.write(text)
        message, status = refusal(peers.read_cnf, path)
        check(status == 2 and message is not None and path in message and expected in message,
              "%r: status %r, message %r" % (text, status, message))


def case_time_limit(peers, arguments, workdir):
    core = min(os.sched_getaffinity(0))
    peers.GRACE_SECONDS = 0.3
    results = [None] * 3
    # Ended by SIGTERM at the limit.
    peers.timed_run([sys.executable, "-c", "import time; time.sleep(30)"], core, 0.5, results, 0)
    # Deaf to SIGTERM: SIGKILL after the grace.
    peers.timed_run([sys.executable, "-c", "import signal, time\n"
                     "signal.signal(signal.SIGTERM, signal.SIG_IGN); print('ready', flush=True)\n"
                     "time.sleep(30)"], core, 1.0, results, 1)
    # The CPU seconds of a child process count with its parent's.
    spin = "import time\nend = time.process_time() + 0.4\nwhile time.process_time() < end: pass"
    peers.timed_run([sys.executable, "-c", "import subprocess, sys\n"
                     "subprocess.run([sys.executable, '-c', %r])" % spin], core, 30, results, 2)
    ended, killed, child = results
    check(ended["exit"] == -15 and 0.5 <= ended["wall"] < 3, "SIGTERM: %r" % ended)
    check(killed["exit"] == -9 and 1.3 <= killed["wall"] < 5 and killed["output"] == "ready\n",
          "SIGKILL: %r" % killed)
    check(child["exit"] == 0 and child["cpu"] >= 0.35, "a child's CPU seconds: %r" % child)


def stand_in(workdir, name, body):
    path = os.path.join(workdir, name)
    with open(path, "w") as out:
        out.write("#!%s\nimport signal, sys, time\n%s\n" % (sys.executable, body))
    os.chmod(path, 0o755)
    return path


def case_evaluated_peer(peers, arguments, workdir):
    if not arguments.zoq:
        raise Skip("no --zoq: the peers run through zoq evaluate")
    instance_path = os.path.join(workdir, "two.cnf")
    peers.write_cnf(instance_path, 2, [[1, 2], [-1, 2]], "two clauses")
    instance = peers.Instance("two", 2, [[1, 2], [-1, 2]], instance_path, 2)
    # Answers at once; prints its statistics only when SIGTERM ends it; a
    # model that leaves the second clause false.
    quick = stand_in(workdir, "quick", 'print("c numFlips : 42\\ns SATISFIABLE\\nv -1 2 0")')
    slow = stand_in(workdir, "slow", "def end(*_):\n    print('c numFlips : 7', flush=True)\n"
                    "    sys.exit(0)\nsignal.signal(signal.SIGTERM, end)\ntime.sleep(60)")
    wrong = stand_in(workdir, "wrong", 'print("s SATISFIABLE\\nv 1 -2 0")')
    solvers = [peers.Solver("probSAT", "probSAT", quick, zoq=arguments.zoq),
               peers.Solver("yalsat", "probSAT", slow, zoq=arguments.zoq)]
    core = min(os.sched_getaffinity(0))
    runs = os.path.join(workdir, "runs")
    os.mkdir(runs)
    answered, ended = peers.run_pair(solvers, instance, "5e" * 32, [core, core], 0, 1.0, runs)
    check(answered["solved"] and answered["flips"] == 42 and answered["wall_seconds"] < 1
          and not answered["timed_out"], "the quick peer: %r" % answered)
    check(not ended["solved"] and ended["timed_out"] and ended["flips"] == 7
          and 1 <= ended["wall_seconds"] < 3, "the peer ended at the limit: %r" % ended)
    solvers[0].program = wrong
    message, status = refusal(peers.run_pair, solvers[:1], instance, "5e" * 32, [core], 0, 1.0,
                              runs)
    check(status == 1 and "without a model that satisfies every clause" in message,
          "a wrong model: %r %r" % (status, message))


def run(set_name, solver, pair, solved, wall, flips):
    return {"set": set_name, "solver": solver, "pair": pair, "variables": 10, "solved": solved,
            "wall_seconds": wall, "cpu_seconds": wall / 2, "flips": flips, "fuel_used": None,
            "status": "satisfiable" if solved else "unknown", "timed_out": not solved}


def case_tables(peers, arguments, workdir):
    records = [
        run("s", "probSAT", 0, True, 1.0, 100), run("s", "yalsat", 0, True, 2.0, 400),
        run("s", "new", 0, True, 0.5, 150),
        run("s", "probSAT", 1, True, 3.0, 300), run("s", "yalsat", 1, False, 9.0, 900),
        run("s", "new", 1, True, 1.5, 200),
        run("s", "probSAT", 2, False, 9.0, 700), run("s", "yalsat", 2, True, 4.0, 50),
        run("s", "new", 2, False, 9.0, None)]
    path = os.path.join(workdir, "runs.jsonl")
    with open(path, "w") as out:
        out.writelines(json.dumps(record) + "\n" for record in records)
    script = os.path.join(arguments.bench, "peers.py")
    done = subprocess.run([sys.executable, script, "--tables-from", path], capture_output=True,
                          text=True, timeout=60)
    check(done.returncode == 0, "--tables-from failed: %s" % done.stderr)
    rows = {}
    for line in done.stdout.splitlines():
        if line.startswith("| s |"):
            rows.setdefault(tuple(cell.strip() for cell in line.strip("|").split("|")[:2]), line)
    # An unsolved run counts as slower than any solved one.
    for key, expected in [
            (("s", "probSAT"), "| 2/3 | 1.000 / 3.000 / unsolved | 0.500 / 1.500 / unsolved "
                               "| 10.0 / 30.0 / unsolved |"),
            (("s", "new"), "| 2/3 | 0.500 / 1.500 / unsolved |"),
            # Pair by pair, over the pairs both sides solved.
            (("s", "yalsat / probSAT"), "| 1/3 | 2.000 / 2.000 / 2.000 | 2.000 / 2.000 / 2.000 "
                                        "| 4.000 / 4.000 / 4.000 |"),
            (("s", "new / probSAT"), "| 2/3 | 0.500 / 0.500 / 0.500 |"),
            # The better peer of each pair: the faster of those that solved it.
            (("s", "new / better peer"), "| 2/3 | 0.500 / 0.500 / 0.500 | 0.500 / 0.500 / 0.500 "
                                         "| 0.667 / 1.083 / 1.500 |")]:
        check(key in rows and expected in rows[key], "%s: %r" % (key, rows.get(key)))
    unsolved = [line for line in done.stdout.splitlines() if line.startswith("| s | yalsat | 1 |")]
    check(unsolved and "| 1 time limit | 9.000 / 9.000 / 9.000 | 90.0 / 90.0 / 90.0 |" in unsolved[0],
          "yalsat's unsolved run: %r" % unsolved)

    with open(path, "a") as out:
        out.write("{\"solver\": \"x\"}\n")
    done = subprocess.run([sys.executable, script, "--tables-from", path], capture_output=True,
                          text=True, timeout=60)
    check(done.returncode == 2 and "runs.jsonl, line 10: not a run recorded" in done.stderr,
          "a stray line: %d %r" % (done.returncode, done.stderr))


CASES = cases_of(globals())


OPTIONS = {"--bench": REQUIRED, "--data": REQUIRED, "--zoq": ""}


def main():
    return run_case(CASES, OPTIONS, lambda arguments: load_module(arguments.bench),
                    "zoq-peers-bench-")


if __name__ == "__main__":
    sys.exit(main())
