#!/usr/bin/python3
"""End-to-end tests of `zoq evaluate --solver` (any DIMACS solver run as a
configuration) and `--sweep` (hyperparameter grids): each status of an
external run from small fake solvers written here, the process group ended
at the limits, the template's words and placeholders, resuming and shards,
MiniSat as a real solver, grids, paths that are not UTF-8, and files of
the previous format version.

usage: external_solver_test.py --zoq ZOQ [--emulator 'qemu-aarch64 -L SYSROOT']
                               --data DIR [--minisat MINISAT] CASE
       external_solver_test.py --list
"""
import bz2
import gzip
import json
import lzma
import os
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import REQUIRED, Skip, cases_of, check, compressions_read, run_case  # noqa: E402

TRACK = "num_variables=20,clause_ratio_permille=3000"
SEED = "5e" * 32

# A correct solver: reads the DIMACS file, walks until every clause holds
# (20 variables at ratio 3 take a few flips), prints s- and v-lines.
CORRECT = r'''
import random, sys
clauses, count = [], 0
for line in open(sys.argv[1]):
    fields = line.split()
    if not fields or fields[0] in ("c", "%"):
        continue
    if fields[0] == "p":
        count = int(fields[2])
        continue
    clauses.append([int(f) for f in fields if f != "0"])
draw = random.Random(int(sys.argv[2]))
value = [None] + [draw.random() < 0.5 for _ in range(count)]
for _ in range(100000):
    false = [c for c in clauses if not any((l > 0) == value[abs(l)] for l in c)]
    if not false:
        break
    flip = abs(draw.choice(draw.choice(false)))
    value[flip] = not value[flip]
else:
    print("s UNKNOWN")
    sys.exit(0)
print("c a comment\ns SATISFIABLE")
# Over two v-lines, without the closing 0's line of its own.
half = count // 2
print("v " + " ".join(str(i if value[i] else -i) for i in range(1, half + 1)))
print("v " + " ".join(str(i if value[i] else -i) for i in range(half + 1, count + 1)) + " 0")
sys.exit(10)
'''

# Each fake solver, the status its runs get and a part of their error.
FAKES = {
    "correct": (CORRECT, "ok", None),
    # Variable 1 only: every other clause is left unassigned, so false.
    "wrong": ('print("s SATISFIABLE\\nv 1 0")', "wrong_model", "leaves clause"),
    "no_model": ('print("s SATISFIABLE")', "wrong_model", "no v-line"),
    "beyond": ('print("s SATISFIABLE\\nv 1 -2 999 0")', "wrong_model", "variable 999"),
    "two_answers": ('print("s UNSATISFIABLE\\ns SATISFIABLE")', "wrong_model", "two different"),
    "unsat": ('import sys\nprint("s UNSATISFIABLE")\nsys.exit(20)', "unsatisfiable", None),
    "unknown": ('print("c gave up\\ns UNKNOWN")', "unknown", None),
    "silent_failure": ('import sys\nsys.stderr.write("cannot parse\\n")\nsys.exit(3)', "unknown",
                       "exited with status 3 without an answer\ncannot parse"),
    "crash": ('import os, signal, sys\nsys.stderr.write("about to fall\\n")\nsys.stderr.flush()\n'
              'os.kill(os.getpid(), signal.SIGSEGV)', "crashed", "signal 11"),
    # A child of its own that outlives the limit unless the group is ended.
    # (Its last argument names it among the processes of other tests.)
    "sleeper": ('import subprocess, sys, time\n'
                'subprocess.Popen([sys.executable, "-c", "import time; time.sleep(300)", '
                'sys.argv[3]])\n'
                'time.sleep(300)', "time_limit", "time limit of 1 s"),
    "hog": ('import time\nheld = bytearray(256 << 20)\nfor at in range(0, len(held), 4096): '
            'held[at] = 1\ntime.sleep(300)', "memory_limit", "resident memory"),
}


class Zoq:
    def __init__(self, executable, emulator):
        self.command = shlex.split(emulator) + [executable]

    def run(self, *arguments, **options):
        return subprocess.run(self.command + list(arguments), capture_output=True, timeout=600,
                              **options)

    def ok(self, *arguments):
        result = self.run(*arguments)
        check(result.returncode == 0, "zoq %r exited with %d: %s"
              % (arguments, result.returncode, result.stderr.decode(errors="replace")))
        return result

    def refused(self, expected, *arguments):
        result = self.run(*arguments)
        message = result.stderr.decode(errors="replace")
        check(result.returncode == 2 and expected in message,
              "zoq %r: status %d, %r (expected %r)" % (arguments, result.returncode, message,
                                                       expected))


def script(workdir, name, body):
    path = os.path.join(workdir, name)
    with open(path, "w") as out:
        out.write("#!%s\n%s\n" % (sys.executable, body))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def lines_of(path):
    with open(path, "rb") as source:
        return [json.loads(line) for line in source.read().splitlines()]


def solver_seed(seed_hex):
    """{seed}: the seed's bytes 0-7 little-endian, modulo 2^31."""
    return struct.unpack("<Q", bytes.fromhex(seed_hex)[:8])[0] % (1 << 31)


def leftovers(marker):
    """The sleeper's children that carry the marker."""
    found = []
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as source:
                if source.read().endswith(b"time.sleep(300)\0" + marker.encode() + b"\0"):
                    found.append(pid)
        except OSError:
            pass
    return found


def satlib(arguments, name):
    return os.path.join(arguments.data, "satlib", "uf20-91", name)


def case_statuses(zoq, arguments, workdir):
    instance = satlib(arguments, "uf20-01.cnf")
    marker = "zoq-test-leftover-" + os.path.basename(workdir)
    for name, (body, status, error) in sorted(FAKES.items()):
        program = script(workdir, name + ".py", body)
        out = os.path.join(workdir, name + ".jsonl")
        started = time.monotonic()
        template = "%s {file} {seed} %s" % (program, marker)
        zoq.ok("evaluate", "--solver", template, instance, "--runs", "2",
               "--seed", SEED, "--jobs", "2", "--time-limit", "1", "--memory-limit", "64M",
               "--quiet", "--out", out)
        took = time.monotonic() - started
        line, *rows = lines_of(out)
        check(line["zoq_evaluate"] == 3 and line["solver"] == template
              and line["solver_name"] == name + ".py"
              and line["solver_hash"].startswith("xxh3-128:")
              and all(line[key] is None for key in ("plugin", "plugin_name", "plugin_hash", "fuel")),
              "%s: configuration line %r" % (name, line))
        check(len(rows) == 2, "%s: %d rows" % (name, len(rows)))
        for row in rows:
            where = "%s, run %d: %r" % (name, row["run"], row)
            check(row["status"] == status and row["satisfied"] == (status == "ok"), where)
            check(row["solver_seed"] == solver_seed(row["seed"]), where)
            check(error is None and "error" not in row or error is not None and error in row["error"],
                  where)
            check(all(row[key] is None for key in ("saves", "fuel_used", "runtime_signature",
                                                    "peak_bytes_held")), where)
            check(row["peak_rss_bytes"] > 0 and row["cpu_seconds"] >= 0, where)
            signalled = status in ("crashed", "time_limit", "memory_limit")
            check((row["exit_code"] is None) == signalled, where)
        if status == "ok":
            check(all(row["exit_code"] == 10 for row in rows), "exit codes %r" % rows)
        if status == "time_limit":
            check(all(1 <= row["seconds"] < 3 for row in rows), "sleeper's seconds %r" % rows)
        if status == "memory_limit":
            check(all(row["peak_rss_bytes"] > 64 << 20 for row in rows), "hog's peak %r" % rows)
        # The runs end with their limits, the group with them.
        check(took < 20, "%s took %.1f s" % (name, took))
        check(not leftovers(marker), "%s left a process of its group" % name)

    # An UNSATISFIABLE that another solver's checked model refutes is a wrong
    # answer in the report: it decides nothing, and ranks after the solver
    # that found the model.
    report = zoq.ok("report", os.path.join(workdir, "correct.jsonl"),
                    os.path.join(workdir, "unsat.jsonl"), "--json")
    summary = {line["label"]: line for line in json.loads(report.stdout)["summary"]}
    check(summary["unsat.py"]["decided"] == 0 and summary["unsat.py"]["rank"] == 2
          and summary["unsat.py"]["failures"] == {"wrong_unsatisfiable": 2}
          and summary["correct.py"]["rank"] == 1, "a refuted UNSATISFIABLE: %r" % summary)
    # A generated instance reaches the solver as a file that is gone after
    # the run.
    program = script(workdir, "naming.py", "import sys\nopen(sys.argv[2], 'a').write(sys.argv[1] + "
                     "'\\n')\nprint(open(sys.argv[1]).read().count(' 0\\n') and 's UNKNOWN')")
    seen = os.path.join(workdir, "seen.txt")
    zoq.ok("evaluate", "--solver", program + " {file} " + seen, "--track", TRACK, "--runs", "3",
           "--quiet", "--out", os.path.join(workdir, "naming.jsonl"))
    with open(seen) as source:
        paths = source.read().split()
    check(len(set(paths)) == 3 and not any(os.path.exists(path) for path in paths),
          "the generated instance files: %r" % paths)
    check(all(row["status"] == "unknown" for row in lines_of(os.path.join(workdir, "naming.jsonl"))[1:]),
          "the generated instance was not read")


def case_interrupted(zoq, arguments, workdir):
    # SIGINT to the runner: the solvers' own process groups, children
    # included, end with the workers.
    program = script(workdir, "sleeper.py", FAKES["sleeper"][0])
    marker = "zoq-test-leftover-" + os.path.basename(workdir)
    instances = [satlib(arguments, "uf20-0%d.cnf" % i) for i in (1, 2)]
    out = os.path.join(workdir, "runs.jsonl")
    process = subprocess.Popen(
        zoq.command + ["evaluate", "--solver", "%s {file} {seed} %s" % (program, marker),
                       *instances, "--runs", "1", "--jobs", "2", "--quiet", "--out", out],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 60
        while not leftovers(marker) and time.monotonic() < deadline:
            time.sleep(0.05)
        check(leftovers(marker), "the solver's child did not start")
    finally:
        # SIGINT ends it whether the check passed or not.
        process.send_signal(signal.SIGINT)
        status = process.wait(timeout=60)
    check(status == 130, "SIGINT: exit status %d, %s" % (status, process.stderr.read()))
    deadline = time.monotonic() + 10
    while leftovers(marker) and time.monotonic() < deadline:
        time.sleep(0.05)
    check(not leftovers(marker), "processes of the solvers' groups outlived the runner")


def case_template_words(zoq, arguments, workdir):
    # Every argument as the solver got it, one per line.
    program = script(workdir, "argv.py", "import json, sys\n"
                     "json.dump(sys.argv[1:], open(sys.argv[-1], 'w'))\nprint('s UNKNOWN')")
    odd = os.path.join(workdir, "a b; $(touch pwned) 'q\".cnf")
    shutil.copy(satlib(arguments, "uf20-01.cnf"), odd)
    record = os.path.join(workdir, "argv.json")
    template = ("%s --file={file} {seed} {seedhex} 'two words' \"x\\\"y\" {{brace}} $HOME * %s"
                % (program, record))
    zoq.ok("evaluate", "--solver", template, odd, "--runs", "1", "--seed", SEED, "--quiet",
           "--out", os.path.join(workdir, "argv.jsonl"))
    with open(record) as source:
        got = json.load(source)
    seed = lines_of(os.path.join(workdir, "argv.jsonl"))[1]["seed"]
    check(got == ["--file=" + odd, str(solver_seed(seed)), seed, "two words", 'x"y', "{brace}",
                  "$HOME", "*", record], "the arguments: %r" % got)
    check(not os.path.exists(os.path.join(workdir, "pwned")), "a shell ran the template")

    instance = satlib(arguments, "uf20-01.cnf")
    for template, expected in [
            (program + " 'open", "a single quote is not closed"),
            (program + " {file} {name}", "unknown placeholder {name}"),
            (program + " {seed}", "add {file}"),
            (program + " {file", "a '{' without its '}'"),
            ("", "names no program"),
            ("no-such-solver-anywhere {file}", "no executable 'no-such-solver-anywhere' on PATH"),
            (os.path.join(workdir, "argv.json") + " {file}", "is not an executable file")]:
        zoq.refused(expected, "evaluate", "--solver", template, instance, "--runs", "1",
                    "--out", os.path.join(workdir, "refused.jsonl"))
    for extra, expected in [(["--fuel", "5"], "--fuel is a plug-in's"),
                            (["--plugin", "sat_probsat"], "--plugin is a plug-in's"),
                            (["--hyperparameters", "{}"], "--hyperparameters is a plug-in's")]:
        zoq.refused(expected, "evaluate", "--solver", program + " {file}", instance, "--runs", "1",
                    "--out", os.path.join(workdir, "refused.jsonl"), *extra)
    zoq.refused("give --solver too", "evaluate", instance, "--runs", "1", "--solver-name", "x",
                "--out", os.path.join(workdir, "refused.jsonl"))
    check(not os.path.exists(os.path.join(workdir, "refused.jsonl")), "a refused run left a file")


def case_resume_and_shards(zoq, arguments, workdir):
    program = script(workdir, "correct.py", CORRECT)
    instances = [satlib(arguments, "uf20-0%d.cnf" % i) for i in (1, 2)]
    common = ["--solver", program + " {file} {seed}", "--solver-name", "walk", *instances,
              "--seed", SEED, "--jobs", "2", "--quiet"]
    whole, first, second = (os.path.join(workdir, name + ".jsonl") for name in ("whole", "1", "2"))
    zoq.ok("evaluate", *common, "--runs", "3", "--out", whole)
    zoq.ok("evaluate", *common, "--runs", "5", "--out", whole)
    rows = lines_of(whole)[1:]
    check(len(rows) == 10 and len({(r["run"], r["instance_hash"]) for r in rows}) == 10,
          "grown to 5 runs: %d rows" % len(rows))
    before = open(whole, "rb").read()
    zoq.ok("evaluate", *common, "--runs", "5", "--out", whole)
    check(open(whole, "rb").read() == before, "a finished evaluation ran again")
    zoq.ok("evaluate", *common, "--runs", "5", "--shard", "1/2", "--out", first)
    zoq.ok("evaluate", *common, "--runs", "5", "--shard", "2/2", "--out", second)
    check(sorted(r["run"] for r in lines_of(first)[1:]) == [0, 0, 2, 2, 4, 4],
          "shard 1/2 holds %r" % [r["run"] for r in lines_of(first)[1:]])
    report = json.loads(zoq.ok("report", "--json", first, second).stdout)
    merged = [(each.get("runs"), each.get("missing")) for each in report["configurations"]]
    check(merged == [(5, 0), (5, 0)], "the shards merge to %r" % merged)
    # Another solver (or another command) is another evaluation.
    other = script(workdir, "other.py", CORRECT)
    zoq.refused("records another configuration", "evaluate", *common[4:], "--solver",
                other + " {file} {seed}", "--runs", "5", "--out", whole)


def case_minisat(zoq, arguments, workdir):
    if shutil.which(arguments.minisat) is None:
        raise Skip("no MiniSat at %r: the real-solver case needs Debian's minisat" % arguments.minisat)
    # MiniSat writes its model to a file of its own format: the checkout's
    # wrapper prints it as s- and v-lines, as competition solvers do.
    wrapper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                           "minisat-competition.sh")
    os.environ["MINISAT"] = shutil.which(arguments.minisat)
    satisfiable = [satlib(arguments, "uf20-0%d.cnf" % i) for i in (1, 2, 3)]
    unsatisfiable = os.path.join(arguments.data, "satlib", "uuf50-218", "uuf50-01.cnf")
    out = os.path.join(workdir, "minisat.jsonl")
    zoq.ok("evaluate", "--solver", shlex.quote(wrapper) + " {file}", *satisfiable, unsatisfiable, "--runs", "2",
           "--jobs", "2", "--time-limit", "60", "--quiet", "--out", out)
    statuses = {}
    for row in lines_of(out)[1:]:
        statuses.setdefault(os.path.basename(row["instance"]), set()).add(
            (row["status"], row["exit_code"]))
    check(statuses == {"uf20-01.cnf": {("ok", 10)}, "uf20-02.cnf": {("ok", 10)},
                       "uf20-03.cnf": {("ok", 10)}, "uuf50-01.cnf": {("unsatisfiable", 20)}},
          "MiniSat's runs: %r" % statuses)


def case_sweep(zoq, arguments, workdir):
    grid = os.path.join(workdir, "grid")
    command = ["evaluate", "--plugin", "sat_probsat", "--track", TRACK, "--runs", "2", "--seed",
               SEED, "--jobs", "2", "--hyperparameters", '{"flips_per_variable": 100}',
               "--sweep", "cb=2.06,2.3,x2", "--sweep", "eps=0.8,0.9", "--quiet", "--out", grid]
    zoq.refused("expected a number, got a string", *command)
    zoq.refused("--sweep point cb=x2,eps=0.8: ", *command)
    check(not os.path.exists(grid), "a refused grid made its directory")
    command[command.index("cb=2.06,2.3,x2")] = "cb=2.06,2.3"
    zoq.ok(*command)
    names = sorted(os.listdir(grid))
    check(names == ["cb=2.06,eps=0.8.jsonl", "cb=2.06,eps=0.9.jsonl", "cb=2.3,eps=0.8.jsonl",
                    "cb=2.3,eps=0.9.jsonl"], "the grid's files: %r" % names)
    line = lines_of(os.path.join(grid, "cb=2.3,eps=0.8.jsonl"))[0]
    check(line["sweep_point"] == {"cb": 2.3, "eps": 0.8}
          and line["hyperparameters"] == {"flips_per_variable": 100, "cb": 2.3, "eps": 0.8}
          and line["plugin_name"] == "sat_probsat" and line["seed_given"] == SEED,
          "a point's configuration line: %r" % line)
    contents = {name: open(os.path.join(grid, name), "rb").read() for name in names}
    zoq.ok(*command)
    check(all(open(os.path.join(grid, name), "rb").read() == contents[name] for name in names),
          "the rerun of a finished grid changed a file")
    for sweeps, expected in [(["cb="], "an empty value"), (["cb"], "expected KEY=VALUE"),
                             (["cb=1,1"], "the value 1 twice"),
                             (["cb=1", "cb=2"], "the key cb twice"),
                             (["cb=a/b"], "holds no '/'")]:
        zoq.refused(expected, "evaluate", "--plugin", "sat_probsat", "--track", TRACK, "--runs", "1",
                    *[item for sweep in sweeps for item in ("--sweep", sweep)],
                    "--out", os.path.join(workdir, "refused"))
    zoq.refused("not a JSON object", "evaluate", "--track", TRACK, "--runs", "1", "--sweep",
                "cb=1", "--hyperparameters", "[1]", "--out", os.path.join(workdir, "refused"))


def case_non_utf8_paths(zoq, arguments, workdir):
    raw = os.fsencode(workdir)
    directory = raw + b"/set\xff"
    os.mkdir(directory)
    shutil.copy(satlib(arguments, "uf20-01.cnf"), directory + b"/a\xff.cnf")
    shutil.copy(satlib(arguments, "uf20-02.cnf"), raw + b"/b\xfe.cnf")
    shutil.copy(satlib(arguments, "uf20-03.cnf"), raw + b"/c\xfd.cnf")
    with open(raw + b"/list", "wb") as out:
        out.write(raw + b"/c\xfd.cnf\n")
    plugin = raw + b"/lib\xfczoq.so"
    default = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(arguments.zoq))),
                           "libzoq.so")
    shutil.copy(default, plugin)
    out = raw + b"/runs.jsonl"
    common = [directory, raw + b"/b\xfe.cnf", b"@" + raw + b"/list", b"--plugin", plugin,
              b"--quiet", b"--out", out]
    zoq.ok("evaluate", "--runs", "2", *common)
    zoq.ok("evaluate", "--runs", "3", *common)
    line, *rows = lines_of(out)
    paths = {bytes.fromhex(entry["path_bytes"]) for entry in line["instances"]}
    check(paths == {directory + b"/a\xff.cnf", raw + b"/b\xfe.cnf", raw + b"/c\xfd.cnf"},
          "the instances' bytes: %r" % paths)
    check("\ufffd" in line["instances"][0]["path"], "the shown path %r" % line["instances"][0])
    check(bytes.fromhex(line["plugin_bytes"]) == os.path.abspath(plugin),
          "the plug-in's bytes %r" % line.get("plugin_bytes"))
    check(len(rows) == 9 and all(bytes.fromhex(row["instance_bytes"]) in paths for row in rows),
          "the rows' instance bytes: %r" % rows[:1])
    zoq.ok("report", out)
    # An external solver gets the path's very bytes.
    program = script(workdir, "named.py", "import os, sys\n"
                     "open(sys.argv[2], 'wb').write(os.fsencode(sys.argv[1]))\nprint('s UNKNOWN')")
    named = os.path.join(workdir, "named.txt")
    zoq.ok("evaluate", "--solver", program + " {file} " + named, raw + b"/b\xfe.cnf", "--runs", "1",
           "--quiet", "--out", raw + b"/solver.jsonl")
    check(open(named, "rb").read() == raw + b"/b\xfe.cnf", "the solver's {file}: %r"
          % open(named, "rb").read())


def case_compressed_instances(zoq, arguments, workdir):
    # A compressed file reaches the solver as the plain DIMACS of its
    # formula, as every solver takes it, in a file that goes with the run.
    read = compressions_read(zoq.ok("--help").stdout.decode())
    if not read:
        raise Skip("this zoq reads no compressed instance files")
    with open(satlib(arguments, "uf20-01.cnf"), "rb") as source:
        text = source.read()
    writers = {"gzip": (".gz", gzip.compress), "xz": (".xz", lzma.compress),
               "bzip2": (".bz2", bz2.compress)}
    files = []
    for name, (suffix, compress) in writers.items():
        if name in read:
            files.append(os.path.join(workdir, "uf20-01.cnf" + suffix))
            with open(files[-1], "wb") as out:
                out.write(compress(text))
    solver = script(workdir, "correct.py", CORRECT)
    out = os.path.join(workdir, "compressed.jsonl")
    temporary = os.path.join(workdir, "tmp")
    os.mkdir(temporary)
    result = zoq.run("evaluate", "--solver", shlex.quote(solver) + " {file} {seed}", *files,
                     "--runs", "2", "--quiet", "--out", out,
                     env=dict(os.environ, TMPDIR=temporary))
    check(result.returncode == 0, "evaluate: %r" % result.stderr)
    rows = lines_of(out)[1:]
    check(len(rows) == 2 * len(files) and all(row["status"] == "ok" for row in rows),
          "runs on compressed files: %r" % rows)
    check(os.listdir(temporary) == [], "plain copies outlived their runs: %r"
          % os.listdir(temporary))


def case_earlier_format(zoq, arguments, workdir):
    # A file written in format version 2 (without the fields that version 3
    # adds) resumes, and comes out in version 3 with its rows kept.
    unsatisfiable = os.path.join(workdir, "refuted.cnf")
    with open(unsatisfiable, "w") as out:
        out.write("p cnf 1 2\n1 0\n-1 0\n")
    instance = satlib(arguments, "uf20-01.cnf")
    out = os.path.join(workdir, "runs.jsonl")
    zoq.ok("evaluate", instance, unsatisfiable, "--runs", "2", "--seed", SEED, "--quiet",
           "--out", out)
    line, *rows = lines_of(out)
    check(line["plugin_name"] == "sat_varnel", "the default plug-in's name: %r" % line)
    statuses = {(os.path.basename(r["instance"]), r["status"]) for r in rows}
    check(statuses == {("uf20-01.cnf", "ok"), ("refuted.cnf", "unsatisfiable")},
          "statuses %r" % statuses)
    old = {key: value for key, value in line.items()
           if key not in ("seed_given", "hyperparameters", "sweep_point", "plugin_name", "solver",
                          "solver_name", "solver_hash")}
    old["zoq_evaluate"] = 2
    # Version 2 had no unsatisfiable status: the refuted runs were errors.
    old_rows = [dict(r, status="error") if r["status"] == "unsatisfiable" else r for r in rows]
    with open(out, "w") as file:
        file.writelines(json.dumps(value) + "\n" for value in [old] + old_rows)
    zoq.ok("report", out)
    zoq.ok("evaluate", instance, unsatisfiable, "--runs", "3", "--seed", SEED, "--quiet",
           "--out", out)
    line, *rows = lines_of(out)
    check(line["zoq_evaluate"] == 3 and line["plugin_name"] == "sat_varnel" and len(rows) == 6,
          "resumed: %r, %d rows" % (line, len(rows)))
    check(rows[:4] == old_rows, "the version 2 rows changed")
    zoq.ok("report", out)
    future = dict(line, zoq_evaluate=4)
    with open(out, "w") as file:
        file.write(json.dumps(future) + "\n")
    zoq.refused("this zoq reads versions 2 to 3", "report", out)


CASES = cases_of(globals())


OPTIONS = {"--zoq": REQUIRED, "--data": REQUIRED, "--emulator": "", "--minisat": "minisat"}


def main():
    return run_case(CASES, OPTIONS, lambda arguments: Zoq(arguments.zoq, arguments.emulator),
                    "zoq-external-solver-")


if __name__ == "__main__":
    sys.exit(main())
