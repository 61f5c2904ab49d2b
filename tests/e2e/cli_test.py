#!/usr/bin/python3
"""End-to-end tests of the `zoq` command: generated instances, the SATLIB
files, MiniSat as an independent referee, and bad input.

Every reported assignment is checked here as well, against clauses this
script reads itself, independently of the host's own check.

usage: cli_test.py --zoq ZOQ [--emulator 'qemu-aarch64 -L SYSROOT'] --data DIR
                   [--minisat MINISAT] CASE
       cli_test.py --list
"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import time
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import REQUIRED, Skip, cases_of, check, compressions_read, run_case  # noqa: E402


class Zoq:
    def __init__(self, executable, emulator):
        self.command = shlex.split(emulator) + [executable]

    def run(self, *arguments, input=None, stdout=subprocess.PIPE):
        return subprocess.run(self.command + list(arguments), input=input, stdout=stdout,
                              stderr=subprocess.PIPE, text=True, errors="replace", timeout=600)

    def solve_json(self, *arguments, input=None, status=0):
        """`zoq solve --json`: status 0 for a call that returned normally, 1 otherwise."""
        result = self.run("solve", *arguments, "--json", input=input)
        check(result.returncode == status, "zoq solve %s exited with %d: %s"
              % (" ".join(arguments), result.returncode, result.stderr))
        outcome = json.loads(result.stdout)
        check(isinstance(outcome, dict), "--json printed %r" % result.stdout)
        return outcome




def read_clauses(text):
    """(num_variables, clauses) of a well-formed DIMACS text."""
    num_variables, clauses, clause = None, [], []
    for line in text.splitlines():
        tokens = line.split()
        if not tokens or tokens[0].startswith("c"):
            continue
        if tokens[0] == "p":
            num_variables = int(tokens[2])
            continue
        if tokens[0].startswith("%"):
            break
        for token in tokens:
            literal = int(token)
            if literal == 0:
                clauses.append(clause)
                clause = []
            else:
                clause.append(literal)
    return num_variables, clauses


def satisfies(num_variables, clauses, assignment):
    if len(assignment) != num_variables or set(assignment) - {"0", "1"}:
        return False
    return all(any((assignment[abs(literal) - 1] == "1") == (literal > 0) for literal in clause)
               for clause in clauses)


def check_outcome(name, num_variables, clauses, outcome, unsatisfiable=False):
    """The invariants of every completed solve; returns the outcome."""
    check(outcome["status"] == "ok", "%s: status %s, error %s"
          % (name, outcome["status"], outcome["error"]))
    check(outcome["error"] is None, "%s: error %r" % (name, outcome["error"]))
    saves = outcome["saves"]
    check(len(saves) >= 1 and saves[0] == "0" * num_variables,
          "%s: the first report is not all-false: %r" % (name, saves[:1]))
    for index, save in enumerate(saves[1:], start=1):
        check(satisfies(num_variables, clauses, save),
              "%s: report %d does not satisfy the formula: %s" % (name, index, save))
    check(outcome["satisfied"] == satisfies(num_variables, clauses, saves[-1]),
          "%s: 'satisfied' is %s for the last report" % (name, outcome["satisfied"]))
    if unsatisfiable:
        check(len(saves) == 1, "%s: unsatisfiable, yet %d reports" % (name, len(saves)))
        check(not outcome["satisfied"], "%s: unsatisfiable, yet satisfied" % name)
    for key in ("fuel_remaining", "fuel_used", "curr_memory_usage", "total_memory_usage",
                "max_memory_usage"):
        check(isinstance(outcome[key], int), "%s: %s is %r" % (name, key, outcome[key]))
    check(isinstance(outcome["runtime_signature"], str) and outcome["runtime_signature"].isdigit(),
          "%s: runtime_signature is %r" % (name, outcome["runtime_signature"]))
    check(isinstance(outcome["seconds"], float), "%s: seconds is %r" % (name, outcome["seconds"]))
    return outcome


def in_parallel(function, items):
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        return list(pool.map(function, items))


def seed_of(number):
    return bytes([number % 256] * 32).hex()


def generate_file(zoq, workdir, track, seed):
    """`zoq generate` into a file in workdir; returns (path, DIMACS text)."""
    generated = zoq.run("generate", "--track", track, "--seed", seed)
    check(generated.returncode == 0, "generate %s: %s" % (track, generated.stderr))
    path = os.path.join(workdir, "%s-%s.cnf" % (track.replace(",", "_"), seed[:4]))
    with open(path, "w") as out:
        out.write(generated.stdout)
    return path, generated.stdout


# ---------------------------------------------------------------------------


def case_generate_solve(zoq, arguments, workdir):
    """Generated instances solve the same from --track and from the file."""
    runs = [(track, seed_of(n)) for n, track in enumerate([
        "num_variables=20,clause_ratio_permille=4000",
        "num_variables=50,clause_ratio_permille=4200",
        "num_variables=100,clause_ratio_permille=3500",
        "num_variables=1,clause_ratio_permille=2000",
        "num_variables=10,clause_ratio_permille=0",
    ], start=1)]

    def run(item):
        track, seed = item
        path, text = generate_file(zoq, workdir, track, seed)
        check("c seed " + seed in text and "c track " + track in text,
              "generate %s: the comments lack the seed or track" % track)
        num_variables, clauses = read_clauses(text)
        from_track = check_outcome(track, num_variables, clauses,
                                   zoq.solve_json("--track", track, "--seed", seed))
        from_file = check_outcome(path, num_variables, clauses,
                                  zoq.solve_json(path, "--seed", seed))
        check(from_track["saves"] == from_file["saves"],
              "%s: the file and the track report differently" % track)
        return len(from_track["saves"])

    reports = in_parallel(run, runs)
    print("reports per instance: %s" % reports)
    check(max(reports) >= 2, "no generated instance was solved: %s" % reports)


def satlib_files(arguments, folder):
    directory = os.path.join(arguments.data, "satlib", folder)
    return sorted(os.path.join(directory, name) for name in os.listdir(directory)
                  if name.endswith(".cnf"))


def solve_files(zoq, files, unsatisfiable):
    def run(path):
        with open(path) as source:
            num_variables, clauses = read_clauses(source.read())
        outcome = check_outcome(path, num_variables, clauses, zoq.solve_json(path), unsatisfiable)
        return outcome["saves"]
    return in_parallel(run, files)


# Case name: (folder under satlib/ holding 50 instances, all unsatisfiable?).
SATLIB_FOLDERS = {
    "satlib_uf20": ("uf20-91", False),
    "satlib_uf50": ("uf50-218", False),
    "satlib_uuf50": ("uuf50-218", True),
}


def satlib_folder_case(folder, unsatisfiable):
    def case(zoq, arguments, workdir):
        saves = solve_files(zoq, satlib_files(arguments, folder), unsatisfiable)
        check(len(saves) == 50, "expected 50 files, read %d" % len(saves))
        print("solved: %d of %d" % (sum(len(s) > 1 for s in saves), len(saves)))
    return case


def case_satlib_samples(zoq, arguments, workdir):
    satlib = os.path.join(arguments.data, "satlib")
    solve_files(zoq, [os.path.join(satlib, "uf250-1065-sample.cnf")], unsatisfiable=False)
    trailer, classic = solve_files(zoq, [os.path.join(satlib, "uf20-01-original-trailer.cnf"),
                                         os.path.join(satlib, "uf20-91", "uf20-01.cnf")],
                                   unsatisfiable=False)
    check(trailer == classic, "the '%%' trailer changed the reports: %s vs %s" % (trailer, classic))


def case_minisat(zoq, arguments, workdir):
    """Instances MiniSat proves unsatisfiable get no report beyond all-false."""
    if shutil.which(arguments.minisat) is None:
        raise Skip("no MiniSat at %r: the cross-check needs Debian's minisat" % arguments.minisat)
    runs = [("num_variables=%d,clause_ratio_permille=%d" % (n, ratio), seed_of(seed))
            for n, ratio in ((20, 5500), (30, 5000), (40, 6000)) for seed in range(1, 7)]

    def run(item):
        track, seed = item
        path, text = generate_file(zoq, workdir, track, seed)
        verdict = subprocess.run([arguments.minisat, "-verb=0", path, path + ".out"],
                                 capture_output=True, text=True, timeout=120).returncode
        check(verdict in (10, 20), "minisat on %s exited with %d" % (path, verdict))
        num_variables, clauses = read_clauses(text)
        check_outcome(path, num_variables, clauses, zoq.solve_json(path, "--seed", seed),
                      unsatisfiable=verdict == 20)
        return verdict

    verdicts = in_parallel(run, runs)
    print("minisat: %d unsatisfiable, %d satisfiable" % (verdicts.count(20), verdicts.count(10)))
    check(verdicts.count(20) >= 3, "too few unsatisfiable instances to be telling: %s" % verdicts)


def competition_verdict(zoq, path, num_variables, clauses):
    """`zoq solve --format competition` on one file: its "s" line's answer,
    SATISFIABLE (its "v" lines checked against the clauses here),
    UNSATISFIABLE or UNKNOWN, each with the exit status SAT solvers give."""
    result = zoq.run("solve", path, "--format", "competition")
    lines = result.stdout.splitlines()
    status = [line for line in lines if line.startswith("s ")]
    check(len(status) == 1, "%s: not one 's' line: %r" % (path, result.stdout))
    check(all(line[:2] in ("s ", "v ", "c ") for line in lines),
          "%s: a line that is not s, v or c: %r" % (path, result.stdout))
    answer = status[0][2:]
    if answer != "SATISFIABLE":
        expected = {"UNKNOWN": 0, "UNSATISFIABLE": 20}
        check(result.returncode == expected.get(answer), "%s: %s exited with %d"
              % (path, answer, result.returncode))
        check(not any(line.startswith("v ") for line in lines), "%s: v lines without SATISFIABLE" % path)
        return answer
    check(result.returncode == 10,
          "%s: %r with exit %d" % (path, status[0], result.returncode))
    literals = [int(token) for line in lines if line.startswith("v ") for token in line[2:].split()]
    check(literals[-1] == 0 and 0 not in literals[:-1], "%s: v lines %r" % (path, literals))
    check(sorted(abs(literal) for literal in literals[:-1]) == list(range(1, num_variables + 1)),
          "%s: the v lines do not name every variable once" % path)
    assignment = ["0"] * num_variables
    for literal in literals[:-1]:
        assignment[abs(literal) - 1] = "1" if literal > 0 else "0"
    check(satisfies(num_variables, clauses, "".join(assignment)),
          "%s: the v lines do not satisfy the formula" % path)
    return answer


def case_competition(zoq, arguments, workdir):
    """--format competition agrees with MiniSat's verdicts on SATLIB files: a
    SATISFIABLE answer only where MiniSat finds the formula satisfiable, and
    most of those solved; the text summary says a formula that unit
    propagation refutes is refuted, and one the search gave up on is not."""
    if shutil.which(arguments.minisat) is None:
        raise Skip("no MiniSat at %r: the cross-check needs Debian's minisat" % arguments.minisat)
    files = satlib_files(arguments, "uf20-91")[:20] + satlib_files(arguments, "uuf50-218")[:20]

    def run(path):
        with open(path) as source:
            num_variables, clauses = read_clauses(source.read())
        verdict = subprocess.run([arguments.minisat, "-verb=0", path, os.path.join(
            workdir, os.path.basename(path) + ".out")], capture_output=True, timeout=120).returncode
        check(verdict in (10, 20), "minisat on %s exited with %d" % (path, verdict))
        answer = competition_verdict(zoq, path, num_variables, clauses)
        check(answer != {10: "UNSATISFIABLE", 20: "SATISFIABLE"}[verdict],
              "%s: %s, yet MiniSat says %d" % (path, answer, verdict))
        return verdict, answer == "SATISFIABLE"

    results = in_parallel(run, files)
    satisfiable = [solved for verdict, solved in results if verdict == 10]
    check(len(satisfiable) == 20 and sum(satisfiable) >= 15,
          "MiniSat's satisfiable files, solved: %s" % satisfiable)

    refuted = os.path.join(workdir, "refuted.cnf")
    with open(refuted, "w") as out:
        out.write("p cnf 3 4\n1 0\n-1 2 0\n-2 3 0\n-3 -1 0\n")
    check(subprocess.run([arguments.minisat, "-verb=0", refuted], capture_output=True).returncode
          == 20, "MiniSat does not refute the chain")
    # What the host's unit propagation refutes, it answers UNSATISFIABLE.
    contradiction = os.path.join(workdir, "contradiction.cnf")
    with open(contradiction, "w") as out:
        out.write("p cnf 1 2\n1 0\n-1 0\n")
    for path in (refuted, contradiction):
        check(competition_verdict(zoq, path, *read_clauses(open(path).read())) == "UNSATISFIABLE",
              "%s is not answered UNSATISFIABLE" % path)
    for path, says in ((refuted, "result: refuted by unit propagation"),
                       (satlib_files(arguments, "uuf50-218")[0], "result: gave up")):
        summary = zoq.run("solve", path)
        check(summary.returncode == 0 and says in summary.stdout,
              "%s: the summary lacks %r: %r" % (path, says, summary.stdout))


def case_bad_input(zoq, arguments, workdir):
    def write(name, text):
        path = os.path.join(workdir, name)
        with open(path, "w") as out:
            out.write(text)
        return path

    def expect_input_error(arguments_, *fragments):
        result = zoq.run(*arguments_)
        check(result.returncode == 2, "%s: exit status %d, stderr %r"
              % (arguments_, result.returncode, result.stderr))
        check(result.stdout == "", "%s: printed %r" % (arguments_, result.stdout))
        for fragment in fragments:
            check(fragment in result.stderr, "%s: %r lacks %r" % (arguments_, result.stderr, fragment))

    dimacs_cases = [
        ("no-header.cnf", "c nothing\n1 2 0\n", "no-header.cnf, line 2:"),
        ("bad-token.cnf", "p cnf 3 1\n1 two 0\n", "bad-token.cnf, line 2: bad token 'two'"),
        ("beyond.cnf", "p cnf 3 2\n1 2 0\n-3\n4 0\n", "beyond.cnf, line 4: literal 4"),
        ("count.cnf", "p cnf 3 3\n1 0\n2 0\n", "count.cnf, line 1: the header declares 3"),
        ("open.cnf", "p cnf 3 2\n1 0\n2 3\n", "open.cnf, line 3: the clause starting here"),
    ]
    for name, text, fragment in dimacs_cases:
        expect_input_error(["solve", write(name, text)], fragment)
    expect_input_error(["solve", os.path.join(workdir, "missing.cnf")], "cannot open")

    form = "expected a string of the form 'key=value,key=value'"
    for track in ["num_variables=20", "num_variables=20,clause_ratio_permille=x",
                  "num_variables=20,clause_ratio_permille=4000,extra=1", "20,4000"]:
        expect_input_error(["solve", "--track", track], form)
        expect_input_error(["generate", "--track", track], form)
    expect_input_error(["generate", "--track", "num_variables=0,clause_ratio_permille=4000"],
                       "cannot generate")

    good_track = "num_variables=20,clause_ratio_permille=4000"
    for seed in ["00", "0" * 63 + "g", "0" * 66]:
        expect_input_error(["solve", "--track", good_track, "--seed", seed], "invalid seed")
        expect_input_error(["generate", "--track", good_track, "--seed", seed], "invalid seed")

    good_file = os.path.join(arguments.data, "satlib", "uf20-91", "uf20-01.cnf")
    expect_input_error(["solve", "--track", good_track, "--fuel", "lots"], "invalid --fuel")
    expect_input_error(["solve"], "either an instance file or --track")
    expect_input_error(["solve", good_file, "--track", good_track], "either an instance file")
    expect_input_error(["solve", good_file, "--frobnicate"], "unknown option --frobnicate")
    expect_input_error(["solve", good_file, "--plugin", os.path.join(workdir, "none.so")],
                       "cannot load the plug-in")
    expect_input_error(["generate"], "needs --track")
    expect_input_error(["transmogrify"], "unknown command")
    expect_input_error([], "usage:")


def case_compressed_input(zoq, arguments, workdir):
    """gzip, xz and bzip2 files, told by their bytes whatever their names,
    and standard input (-), solve as the plain file does; truncated or
    corrupt data and a decompression bomb are bad input (exit 2), named."""
    import bz2
    import gzip
    import lzma
    source = os.path.join(arguments.data, "satlib", "uf20-91", "uf20-01.cnf")
    with open(source, "rb") as plain_file:
        plain = plain_file.read()
    formats = {"gzip": gzip.compress, "xz": lzma.compress, "bzip2": bz2.compress}
    read = compressions_read(zoq.run("--help").stdout)
    # A cross-built zoq may lack a format's library; a native build has all.
    check(read <= set(formats), "--help names %r" % read)
    if not arguments.emulator:
        check(read == set(formats), "a native build reads only %r" % read)

    def solved(*words, input=None):
        result = subprocess.run(zoq.command + ["solve", *words, "--json"], input=input,
                                capture_output=True, timeout=600)
        check(result.returncode == 0, "solve %s: exit %d, %r" % (words, result.returncode,
                                                                  result.stderr))
        return json.loads(result.stdout)["saves"]

    expected = solved(source)
    check(solved("-", input=plain) == expected, "standard input solves otherwise")
    # Plain text named as if compressed reads as plain text.
    misnamed_plain = os.path.join(workdir, "plain.cnf.gz")
    shutil.copy(source, misnamed_plain)
    check(solved(misnamed_plain) == expected, "a plain file named .gz solves otherwise")

    bomb = gzip.compress(b"p cnf 1 1\n1 0\n" + b" " * (48 << 20))
    for name, compress in formats.items():
        data = compress(plain)
        if name not in read:
            # A format this build cannot read is refused, in so many words.
            result = subprocess.run(zoq.command + ["solve", "-"], input=data, capture_output=True,
                                    timeout=600)
            check(result.returncode == 2 and b"which this zoq cannot read" in result.stderr,
                  "%s without its library: exit %d, %r" % (name, result.returncode, result.stderr))
            continue
        # Named as anything, read by its bytes; two streams one after the
        # other are one text (here the formula, then comments).
        for file_name, content in (("uf20-01.cnf." + name, data), ("uf20-01-%s.cnf" % name, data),
                                   ("twice-" + name, data + compress(b"c more\n"))):
            path = os.path.join(workdir, file_name)
            with open(path, "wb") as out:
                out.write(content)
            check(solved(path) == expected, "%s solves otherwise" % file_name)
        check(solved("-", input=data) == expected, "%s on standard input solves otherwise" % name)
        for damage, content, fragment in (
                ("truncated", data[:len(data) // 2], "ends inside a stream"),
                ("corrupt", data[:12] + bytes(b ^ 0x55 for b in data[12:40]) + data[40:],
                 "bad %s data" % name)):
            path = os.path.join(workdir, "%s.cnf.%s" % (damage, name))
            with open(path, "wb") as out:
                out.write(content)
            result = zoq.run("solve", path)
            check(result.returncode == 2 and path in result.stderr and fragment in result.stderr,
                  "%s %s: exit %d, %r" % (damage, name, result.returncode, result.stderr))
    if "gzip" in read:
        path = os.path.join(workdir, "bomb.cnf.gz")
        with open(path, "wb") as out:
            out.write(bomb)
        result = zoq.run("solve", path, "--memory-limit", "4M")
        check(result.returncode == 2 and "decompresses to more than 16777216 bytes" in result.stderr,
              "the bomb: exit %d, %r" % (result.returncode, result.stderr))


# The 33 bytes of a formula over 2^31 variables: the plug-in's first report
# alone would take 2 GiB.
HUGE_HEADER = "p cnf 2147483648 1\n-2147483647 0\n"
SMALL_LIMIT = ["--memory-limit", "64M"]
GOOD_TRACK = "num_variables=20,clause_ratio_permille=4000"


def case_hostile_input(zoq, arguments, workdir):
    """Input a new user might give, through the command: each ends at once
    with the exit status that tells the truth and a message naming the
    place.  (file contents or None, arguments with FILE for its path, exit
    status, JSON status or None, fragment of standard error, or of the JSON
    error when there is a JSON status)."""
    endless_comment = "c" + "x" * (2 << 20)
    cases = [
        (None, ["/dev/zero"] + SMALL_LIMIT, 2, None, "/dev/zero, line 1: "),
        (None, ["/dev/urandom"] + SMALL_LIMIT, 2, None, "/dev/urandom, line "),
        (endless_comment, ["FILE"], 2, None, "line 1: a comment line longer than"),
        ("p cnf 3 1\n" + "1" * 64 + " 0\n", ["FILE"], 2, None,
         "line 2: a token longer than any number can be"),
        ("p cnf 2 2\n1 -0 0\n", ["FILE"], 2, None, "line 2: bad token '-0'"),
        ("p cnf 2 1\n1 \x00 0\n", ["FILE"], 2, None, "line 2: bad token '\\x00'"),
        ("p cnf 2 1\n1 \x1b[2J 0\n", ["FILE"], 2, None, "bad token '\\x1b[2J'"),
        (None, [os.path.join(workdir, "missing.cnf")], 2, None,
         "cannot open the file: No such file or directory"),
        (None, [workdir], 2, None, "cannot read the file: Is a directory"),
        (HUGE_HEADER, ["FILE", "--json"] + SMALL_LIMIT, 1, "memory_limit",
         "refused a request of 2147483648 bytes"),
        (None, ["--track", GOOD_TRACK, "--json", "--fuel", "-9223372036854775808"], 1,
         "fuel_exhausted", ""),
        (None, ["--track", GOOD_TRACK, "--json", "--fuel", "9223372036854775807"], 0, "ok", ""),
        (None, ["--track", GOOD_TRACK, "--memory-limit", "lots"], 2, None, "invalid --memory-limit"),
        (None, ["--track", GOOD_TRACK, "--time-limit", "-1"], 2, None, "invalid --time-limit"),
        (None, ["--track", GOOD_TRACK, "--hyperparameters", "@" + os.path.join(workdir, "none")],
         2, None, "cannot open"),
        (None, ["--track", "num_variables=20,\x1b[2J=1"], 2, None, "unknown key '\\x1b[2J'"),
        # A save of 2^32 variables does not fit beside the plug-in's own
        # copy under the default limit: it ends at once, and nothing is printed
        # of it.
        ("p cnf 4294967296 1\n1 0\n", ["FILE", "--json"], 1, "memory_limit",
         "the next would take its copies and the plug-in's memory past"),
        ("c\n" * (9 << 20), ["FILE"], 2, None, "no 'p cnf VARIABLES CLAUSES' header in the first 16777216 bytes"),
        # Its search alone runs for seconds.
        (None, ["--track", "num_variables=300000,clause_ratio_permille=4267", "--json",
                "--time-limit", "0.2"], 1, "time_limit", "time limit of 0.2 seconds"),
    ]
    for index, (contents, solve_arguments, status, outcome_status, fragment) in enumerate(cases):
        if contents is not None:
            path = os.path.join(workdir, "hostile-%d.cnf" % index)
            with open(path, "w") as out:
                out.write(contents)
            solve_arguments = [path if a == "FILE" else a for a in solve_arguments]
        result = zoq.run("solve", *solve_arguments)
        name = "solve %s" % " ".join(solve_arguments)[:120]
        check(result.returncode == status, "%s: exit status %d, stderr %r"
              % (name, result.returncode, result.stderr[:400]))
        if outcome_status is None:
            check(fragment in result.stderr,
                  "%s: %r lacks %r" % (name, result.stderr[:400], fragment))
            check("fault at" not in result.stderr,
                  "%s: a fault report for bad input: %r" % (name, result.stderr))
        else:
            check("fault at" not in result.stderr or outcome_status == "memory_limit",
                  "%s: a fault report: %r" % (name, result.stderr))
            outcome = json.loads(result.stdout)
            check(outcome["status"] == outcome_status, "%s: status %r" % (name, outcome["status"]))
            check(fragment in (outcome["error"] or ""), "%s: error %r" % (name, outcome["error"]))

    # The generator's refusal, said once and in the host's words.
    zero = zoq.run("generate", "--track", "num_variables=0,clause_ratio_permille=4000")
    check(zero.returncode == 2 and zero.stderr.count("\n") == 1
          and "at least 1" in zero.stderr, "num_variables=0: %r" % zero.stderr)

    # Output that cannot be written is a message and status 1, never an abort.
    with open("/dev/full", "w") as full:
        for command in (["solve", "--track", GOOD_TRACK], ["generate", "--track", GOOD_TRACK],
                        ["help"], ["--help"]):
            result = zoq.run(*command, stdout=full)
            check(result.returncode == 1 and "zoq: cannot write" in result.stderr,
                  "%s > /dev/full: exit %d, %r" % (command, result.returncode, result.stderr))


def case_commands(zoq, arguments, workdir):
    """Usage, the plug-in's help, the summary, and --fuel reaching the plug-in."""
    usage = zoq.run("--help")
    check(usage.returncode == 0 and "zoq solve" in usage.stdout, "--help: %r" % usage.stdout)
    # The README shows the same synopsis lines as --help, each as a line of
    # a code block.
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
    with open(readme) as source:
        readme_lines = {line.strip() for line in source if line.startswith("    ")}
    synopsis = [line.strip() for line in usage.stdout.splitlines() if line.startswith("  zoq ")
                or line.startswith("           ")]
    check(synopsis, "no synopsis in --help: %r" % usage.stdout)
    for line in synopsis:
        check(line in readme_lines, "README.md lacks the synopsis line %r" % line)

    help_text = zoq.run("help")
    check(help_text.returncode == 0 and "usage: zoq" in help_text.stdout
          and help_text.stdout.endswith("):\nNo help information available.\n"),
          "help printed %r" % help_text.stdout)

    good_file = os.path.join(arguments.data, "satlib", "uf20-91", "uf20-01.cnf")
    summary = zoq.run("solve", good_file)
    check(summary.returncode == 0, "solve: %s" % summary.stderr)
    for line in ("status: ok", "saves: ", "runtime signature: ", "memory: current ", "seconds: "):
        check(line in summary.stdout, "the summary lacks %r:\n%s" % (line, summary.stdout))

    with open(good_file) as source:
        num_variables, clauses = read_clauses(source.read())
    budget = 10 ** 12
    fueled = check_outcome("--fuel", num_variables, clauses,
                           zoq.solve_json(good_file, "--fuel", str(budget)))
    check(fueled["fuel_remaining"] + fueled["fuel_used"] == budget,
          "fuel_remaining %d and fuel_used %d do not add up to the budget %d"
          % (fueled["fuel_remaining"], fueled["fuel_used"], budget))

    rejected = zoq.solve_json(good_file, "--hyperparameters", "[1]", status=1)
    check(rejected["status"] == "error" and rejected["saves"] == []
          and rejected["error"] == "Panic occurred calling solve_challenge",
          "a rejected text gave %r" % rejected)
    accepted = zoq.solve_json(good_file, "--hyperparameters", '{"noise": 0.5}')
    check(accepted["status"] == "ok", "an object text gave %r" % accepted)

    # The same texts from a file and from standard input, byte for byte.
    text_file = os.path.join(workdir, "hyperparameters.json")
    with open(text_file, "wb") as out:
        out.write(b'{"noise": 0.5}')
    from_file = zoq.solve_json(good_file, "--hyperparameters", "@" + text_file)
    check(from_file["saves"] == accepted["saves"], "@FILE gave %r" % from_file)
    from_stdin = zoq.solve_json(good_file, "--hyperparameters", "@-", input="[1]", status=1)
    check(from_stdin["status"] == "error", "@- gave %r" % from_stdin)

    # --help shows what kind of number an option reads, and which are required.
    for words, shown in ((["solve"], ["--fuel INT", "--time-limit FLOAT", "--memory-limit SIZE",
                                      "--seed SEED"]),
                         (["evaluate"], ["--runs UINT REQUIRED", "--jobs UINT", "--shard K/M",
                                         "--out TEXT REQUIRED"]),
                         (["profile"], ["--top UINT"])):
        usage = zoq.run(*words, "--help")
        for fragment in shown:
            check(fragment in usage.stdout, "zoq %s --help lacks %r: %r" % (words[0], fragment, usage.stdout))

    # A decimal seed N is N's 8 bytes little-endian, then 24 zero bytes.
    for decimal, hex_seed in (("258", "0201" + "0" * 60), ("18446744073709551615", "f" * 16 + "0" * 48)):
        by_decimal = zoq.run("generate", "--track", GOOD_TRACK, "--seed", decimal)
        by_hex = zoq.run("generate", "--track", GOOD_TRACK, "--seed", hex_seed)
        check(by_decimal.returncode == 0 and by_decimal.stdout == by_hex.stdout
              and ("c seed " + hex_seed) in by_decimal.stdout,
              "--seed %s is not --seed %s: %r" % (decimal, hex_seed, by_decimal.stderr))

    # A track's instance is held to the limits too: the time limit covers
    # its generation, and past the memory limit it is an outcome that every
    # format reports, not silence.
    huge = ["--track", "num_variables=20000000,clause_ratio_permille=4200"]
    late = zoq.solve_json(*huge, "--time-limit", "0.2", status=1)
    check(late["status"] == "time_limit" and late["seconds"] < 5 and "generating" in late["error"],
          "generation past the time limit: %r" % late)
    # So does reading it: standard input that never ends.
    never_ends, kept_open = os.pipe()
    waiting = subprocess.Popen(zoq.command + ["solve", "-", "--json", "--time-limit", "0.2"],
                               stdin=never_ends, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    os.close(never_ends)
    try:
        stdout, _ = waiting.communicate(timeout=60)
    finally:
        waiting.kill()
        os.close(kept_open)
    unread = json.loads(stdout)
    check(waiting.returncode == 1 and unread["status"] == "time_limit"
          and "reading the instance" in unread["error"], "a read past the time limit: %r" % unread)
    refused = zoq.solve_json(*huge, "--memory-limit", "1M", status=1)
    check(refused["status"] == "memory_limit" and "memory limit" in refused["error"],
          "generation past the memory limit: %r" % refused)
    unknown = zoq.run("solve", *huge, "--memory-limit", "1M", "--format", "competition")
    check(unknown.returncode == 0 and unknown.stdout.endswith("s UNKNOWN\n"),
          "competition past the memory limit: %r" % unknown.stdout)

    # A formula unit propagation refutes: the summary says why nothing
    # satisfies it.
    refuted = os.path.join(workdir, "refuted.cnf")
    with open(refuted, "w") as out:
        out.write("p cnf 1 2\n1 0\n-1 0\n")
    why = zoq.run("solve", refuted)
    check(why.returncode == 0 and "result: refuted by unit propagation" in why.stdout
          and "gave up" not in why.stdout, "refuted formula: %r" % why.stdout)


def case_control_bytes(zoq, arguments, workdir):
    """Text of others that solve, profile and help print among their own
    lines (a plug-in's message and help, paths, the system's messages)
    reaches the terminal without control bytes: no escape sequence acts, no
    line is split; UTF-8 stays as written."""
    stub = os.path.join(os.path.dirname(os.path.dirname(zoq.command[-1])), "tests", "e2e",
                        "libzoq_stub_plugin.so")
    escape = "\x1b[2J"
    hostile_path = os.path.join(workdir, "a%s\nstatus: ok.cnf" % escape)
    cases = [
        (["solve", "--track", GOOD_TRACK, "--plugin", stub, "--hyperparameters", "hostile"], 1,
         "error: stub \\x1b]0;title\\x07 error\\x0astatus: ok"),
        (["help", "--plugin", stub], 0, "stub help \\x1b[2J caf\u00e9"),
        (["solve", hostile_path], 2, "a\\x1b[2J\\x0astatus: ok.cnf"),
        (["solve", "--track", GOOD_TRACK, "--plugin", hostile_path + ".so"], 2,
         "a\\x1b[2J\\x0astatus: ok.cnf.so"),
        (["profile", hostile_path], 2, "a\\x1b[2J\\x0astatus: ok.cnf"),
        (["help", "--plugin", hostile_path + ".so"], 2, "a\\x1b[2J\\x0astatus: ok.cnf.so"),
    ]
    for words, status, shown in cases:
        result = zoq.run(*words)
        output = result.stdout + result.stderr
        check(result.returncode == status and shown in output and "\x1b" not in output
              and "\x07" not in output and "\nstatus: ok" not in output,
              "zoq %s: exit %d, %r" % (words[0], result.returncode, output))


def case_names_and_help(zoq, arguments, workdir):
    """A mistyped command or plug-in name is refused (exit 2) with the valid
    names and the one it most likely means; `zoq help COMMAND` is the
    command's --help; `zoq --help` lists every exit status."""
    good_file = os.path.join(arguments.data, "satlib", "uf20-91", "uf20-01.cnf")
    commands = "generate, solve, help, profile, evaluate, report"
    plugins = "sat_varnel, sat_probsat"
    cases = [
        (["slove", good_file], "unknown command 'slove': did you mean 'solve'?", commands),
        (["evalute"], "did you mean 'evaluate'?", commands),
        (["xyzzy"], "unknown command 'xyzzy': the commands are", commands),
        (["help", "slove"], "did you mean 'solve'?", commands),
        (["solve", good_file, "--plugin", "probsat"], "did you mean 'sat_probsat'?", plugins),
        (["help", "--plugin", "sat_varnl"], "did you mean 'sat_varnel'?", plugins),
        (["profile", good_file, "--plugin", "probsat"], "did you mean 'sat_probsat'?", plugins),
        (["evaluate", good_file, "--runs", "1", "--out", os.path.join(workdir, "r.jsonl"),
          "--plugin", "varnel"], "did you mean 'sat_varnel'?", plugins),
        (["help", "solve", "report"], "help takes at most one command name", ""),
    ]
    for words, fragment, names in cases:
        result = zoq.run(*words)
        check(result.returncode == 2 and fragment in result.stderr and names in result.stderr
              and result.stdout == "" and result.stderr.count("\n") == 1,
              "zoq %s: exit %d, %r" % (" ".join(words), result.returncode, result.stderr))

    for command in commands.split(", "):
        by_help, by_option = zoq.run("help", command), zoq.run(command, "--help")
        check(by_help.returncode == 0 and by_help.stdout == by_option.stdout
              and ("usage: zoq " + command) in by_help.stdout,
              "zoq help %s: exit %d, %r" % (command, by_help.returncode, by_help.stdout[:200]))

    usage = zoq.run("--help").stdout
    statuses = usage[usage.index("Exit status:"):]
    for fragment in ("  0 ", "  1 ", "  2 ", "  10 ", "  20 ", "killed", "128+N", "UNSATISFIABLE"):
        check(fragment in statuses, "zoq --help's exit statuses lack %r: %r" % (fragment, statuses))


# What the memory of the whole command may pass its --memory-limit by: the
# executable, its libraries and fixed buffers, in the parent and the solve
# process; and under the emulator, the emulator's own.
MEMORY_ALLOWANCE = 64 << 20
EMULATOR_ALLOWANCE = 96 << 20


def sanitized(executable):
    """True for a build under AddressSanitizer, whose shadow memory and
    quarantine are no memory of the program's."""
    with open(executable, "rb") as source:
        return b"__asan_init" in source.read()


def peak_resident_bytes(command):
    """The peak resident memory of the largest process of `command`'s tree,
    from a fresh Python process so that no earlier child counts."""
    probe = ("import resource, subprocess, sys\n"
             "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024)\n")
    result = subprocess.run([sys.executable, "-c", probe] + command, capture_output=True,
                            text=True, timeout=600)
    return int(result.stdout)


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as source:
                    if int(source.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return found


def gone(pid, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as source:
                if source.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except OSError:
            return True
        time.sleep(0.02)
    return False


def case_faults(zoq, arguments, workdir):
    """The command under faults: its memory within --memory-limit, and no
    solve process or partial file outliving a killed solve or profile."""
    huge = os.path.join(workdir, "huge.cnf")
    with open(huge, "w") as out:
        out.write("p cnf 4294967296 1\n1 0\n")
    allowance = MEMORY_ALLOWANCE + (EMULATOR_ALLOWANCE if arguments.emulator else 0)
    large = os.path.join(workdir, "large.cnf")
    with open(large, "w") as out:
        generated = zoq.run("generate", "--track", "num_variables=300000,clause_ratio_permille=4200",
                            stdout=out)
    check(generated.returncode == 0, "generate: %r" % generated.stderr)
    for limit, command in [
            (87 << 20, ["solve", large, "--fuel", "100000000", "--json"]),
            (128 << 20, ["solve", huge, "--json"]),
            (87 << 20, ["solve", "--track", "num_variables=300000,clause_ratio_permille=4200",
                        "--fuel", "100000000", "--json"]),
            (87 << 20, ["evaluate", "--track", "num_variables=300000,clause_ratio_permille=4200",
                        "--runs", "1", "--fuel", "100000000", "--quiet",
                        "--out", os.path.join(workdir, "memory.jsonl")])]:
        peak = peak_resident_bytes(zoq.command + command + ["--memory-limit", str(limit)])
        check(peak <= limit + allowance or sanitized(zoq.command[-1]), "%s: a peak of %d MiB under a limit of %d MiB"
              % (" ".join(command[:3]), peak >> 20, limit >> 20))

    # A solve that never returns, its command stopped from outside: the solve
    # process goes with it, and so does a pending --callgrind file.
    stub = os.path.join(os.path.dirname(os.path.dirname(zoq.command[-1])), "tests", "e2e",
                        "libzoq_stub_plugin.so")
    callgrind = os.path.join(workdir, "profile.callgrind")
    hanging = ["--track", GOOD_TRACK, "--plugin", stub, "--hyperparameters", "hang"]
    # profile refuses the stub (it has no profile's table): a long solve on
    # the profiling build stands in for the hanging one.
    long_profile = ["profile", "--callgrind", callgrind, "--track",
                    "num_variables=100000,clause_ratio_permille=4200"]
    for command, stop in [(["solve"] + hanging, signal.SIGTERM), (["solve"] + hanging, signal.SIGKILL),
                          (["solve"] + hanging, signal.SIGINT), (long_profile, signal.SIGTERM)]:
        process = subprocess.Popen(zoq.command + command, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        # The solve process, not a short-lived one before it (profile's
        # look for the profile's table): a child still there a moment later.
        deadline = time.monotonic() + 60
        solving = []
        while not solving and time.monotonic() < deadline:
            found = children_of(process.pid)
            if len(found) == 1:
                time.sleep(0.3)
                if children_of(process.pid) == found:
                    solving = found
            time.sleep(0.02)
        check(len(solving) == 1, "%s: no solve process" % command[0])
        process.send_signal(stop)
        process.wait(timeout=60)
        check(process.returncode == -stop, "%s: exit %d" % (command[0], process.returncode))
        check(gone(solving[0]), "%s: the solve process outlived signal %d" % (command[0], stop))
        left = [name for name in os.listdir(workdir) if name.startswith("profile.callgrind")]
        check(left == [], "%s: left %r after signal %d" % (command[0], left, stop))


def parameter_table_rows(help_text):
    """The README's rows for the parameters that a plug-in's help lists, each
    as two lines: "  KEY  (TYPE AND RANGE; default DEFAULT)", "      HELP"."""
    rows = []
    lines = help_text.splitlines()
    for at, line in enumerate(lines):
        match = re.match(r"^  (\S+)  \((.*); default (.*)\)$", line)
        if match and at + 1 < len(lines) and lines[at + 1].startswith("      "):
            key, kind, default = match.groups()
            rows.append("| `%s` | %s | %s | %s |" % (key, kind, default, lines[at + 1].strip()))
    return rows


def case_sat_probsat(zoq, arguments, workdir):
    """The second plug-in by name: listed, its help, every uf50 file solved,
    a refused hyperparameter, its flip limit, and its profiling build."""
    usage = zoq.run("--help")
    check(usage.returncode == 0 and "sat_probsat  libsat_probsat.so" in usage.stdout
          and "sat_varnel   libzoq.so" in usage.stdout, "--help lists %r" % usage.stdout)
    help_text = zoq.run("help", "--plugin", "sat_probsat")
    check(help_text.returncode == 0 and "libsat_probsat.so):\nsat_probsat: survey-propagation" in
          help_text.stdout and "flips_per_variable" in help_text.stdout,
          "help --plugin sat_probsat printed %r" % help_text.stdout)
    # The README's table of its hyperparameters is its help's, row for row.
    expected = parameter_table_rows(help_text.stdout)
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
    # Its rows are those after the table's header and rule, up to the
    # first line that is no row: a key that the help no longer lists is
    # caught too.
    with open(readme) as source:
        lines = [line.rstrip("\n") for line in source]
    header = "| key | type and range | default | what it sets |"
    check(lines.count(header) == 1, "README.md has %d tables of sat_probsat's keys"
          % lines.count(header))
    shown = []
    for line in lines[lines.index(header) + 2:]:
        if not line.startswith("|"):
            break
        shown.append(line)
    check(len(expected) == 15 and shown == expected,
          "README.md's sat_probsat table is not its help's; it should read\n%s"
          % "\n".join(expected))

    def run(path):
        with open(path) as source:
            num_variables, clauses = read_clauses(source.read())
        outcome = check_outcome(path, num_variables, clauses,
                                zoq.solve_json(path, "--plugin", "sat_probsat"))
        check(len(outcome["saves"]) == 2, "%s: not solved: %r" % (path, outcome))
    in_parallel(run, satlib_files(arguments, "uf50-218"))

    good_file = os.path.join(arguments.data, "satlib", "uf20-91", "uf20-01.cnf")
    refused = zoq.solve_json(good_file, "--plugin", "sat_probsat", "--hyperparameters",
                             '{"cb": "high"}', status=1)
    check(refused["status"] == "error" and refused["saves"] == []
          and refused["error"] == 'hyperparameter "cb": expected a number, got a string',
          "a refused hyperparameter gave %r" % refused)

    # An unsatisfiable formula ends at the flip limit, which the summary names.
    unsatisfiable = os.path.join(arguments.data, "satlib", "uuf50-218", "uuf50-01.cnf")
    limited = zoq.run("solve", unsatisfiable, "--plugin", "sat_probsat",
                      "--hyperparameters", '{"flips_per_variable": 100}')
    check(limited.returncode == 0 and "saves: 1 (0 satisfying" in limited.stdout
          and "hyperparameter flips_per_variable" in limited.stdout,
          "the flip limit gave %r" % limited.stdout)

    # Sweeps that prefetch charge the fuel of their addresses and decimate
    # alike: the same saves.  The texts are as long, so that reading them
    # costs the same.
    track = "num_variables=1000,clause_ratio_permille=4200"
    decimating = '{"decimation_min_variables": 0, "decimation_prefetch_min_variables": %d}'
    plain, prefetched = (
        zoq.solve_json("--track", track, "--plugin", "sat_probsat", "--hyperparameters",
                       decimating % least)
        for least in (1001, 1000))
    check(plain["status"] == "ok" and prefetched["saves"] == plain["saves"]
          and prefetched["fuel_remaining"] < plain["fuel_remaining"],
          "prefetching sweeps gave %r against %r" % (prefetched, plain))

    # `zoq profile` finds the profiling build by the name, and by the product's
    # file; its total is the product's fuel.
    solved = zoq.solve_json(good_file, "--plugin", "sat_probsat")
    used = 2 ** 63 - 1 - solved["fuel_remaining"]
    product = None
    for line in help_text.stdout.splitlines():
        if line.startswith("The plug-in's help ("):
            product = line[len("The plug-in's help ("):-2]
    for plugin in ("sat_probsat", product):
        profile = zoq.run("profile", good_file, "--plugin", plugin, "--json")
        check(profile.returncode == 0, "profile --plugin %s: %r" % (plugin, profile.stderr))
        total = json.loads(profile.stdout)["total_fuel"]
        check(total == used, "profile --plugin %s: total %d, the solve used %d"
              % (plugin, total, used))


CASES = cases_of(globals())
CASES.update((name, satlib_folder_case(folder, unsatisfiable))
             for name, (folder, unsatisfiable) in SATLIB_FOLDERS.items())


OPTIONS = {"--zoq": REQUIRED, "--emulator": "", "--data": REQUIRED,
           "--minisat": "minisat"}


def main():
    return run_case(CASES, OPTIONS, lambda arguments: Zoq(arguments.zoq, arguments.emulator),
                    "zoq-cli-")


if __name__ == "__main__":
    sys.exit(main())
