#!/usr/bin/python3
"""End-to-end tests of `zoq evaluate` and `zoq report`: resuming after
SIGKILL, SIGINT and torn lines, refusing files of another configuration,
runs reproduced by `zoq solve`, progress output, shards merged by the
report, comparisons, SVG plots that parse and render, the report's figures
against hand-made results files of known statistics (tests/data/report),
instance sets, and the CSV read back.

usage: evaluate_test.py --zoq ZOQ [--emulator 'qemu-aarch64 -L SYSROOT']
                        [--rsvg-convert PATH] CASE
       evaluate_test.py --list
"""
import csv
import fcntl
import json
import math
import os
import pty
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import REQUIRED, cases_of, check, compressions_read, run_case  # noqa: E402

TRACK = "num_variables=40,clause_ratio_permille=4200"
SWEEP = "num_variables=40,clause_ratio_permille=3800:4400:300"
SEED = "5e" * 32
# Kept small for the emulated build; --jobs stays at most 4.
RUNS = 120




class Zoq:
    def __init__(self, executable, emulator):
        self.command = shlex.split(emulator) + [executable]

    def run(self, *arguments, **options):
        return subprocess.run(self.command + list(arguments), capture_output=True, text=True,
                              timeout=900, **options)

    def ok(self, *arguments):
        result = self.run(*arguments)
        check(result.returncode == 0, "zoq %s exited with %d: %s"
              % (" ".join(arguments), result.returncode, result.stderr))
        return result

    def start(self, *arguments, **options):
        return subprocess.Popen(self.command + list(arguments), **options)

    def evaluate(self, out, *extra):
        return self.ok("evaluate", "--track", TRACK, "--runs", str(RUNS), "--seed", SEED,
                       "--jobs", "4", "--quiet", "--out", out, *extra)


def lines_of(path):
    with open(path, "rb") as source:
        return source.read().split(b"\n")


def rows_of(path):
    """The rows without their seconds (which vary), as a sorted list of JSON
    texts; checks that every line but a torn last one is a whole JSON
    object."""
    lines = lines_of(path)
    complete = [json.loads(line) for line in lines[:-1]]
    check(all(isinstance(value, dict) for value in complete), "%s holds a line that is no object" % path)
    rows = complete[1:]
    for row in rows:
        row.pop("seconds")
        row.pop("cpu_seconds")
    return sorted(json.dumps(row, sort_keys=True) for row in rows), lines[-1]


def processes_naming(text):
    """The processes whose command line contains `text` (the runner and its
    workers all carry the results file's path)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as source:
                if text.encode() in source.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def wait_until_gone(text, seconds=10):
    deadline = time.monotonic() + seconds
    while processes_naming(text) and time.monotonic() < deadline:
        time.sleep(0.05)
    check(not processes_naming(text), "processes for %s are still running" % text)


def wait_for_rows(path, count, process):
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline and process.poll() is None:
        if os.path.exists(path) and len(lines_of(path)) > count:
            return
        time.sleep(0.005)


def interrupted_then_resumed(zoq, workdir, name, stop):
    """Starts an evaluation, stops it with `stop` once some rows are in,
    and resumes it; returns the interrupted process and the file."""
    out = os.path.join(workdir, name + ".jsonl")
    process = zoq.start("evaluate", "--track", TRACK, "--runs", str(RUNS), "--seed", SEED,
                        "--jobs", "4", "--quiet", "--out", out,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wait_for_rows(out, 10, process)
    stop(process)
    process.communicate(timeout=600)
    wait_until_gone(out)
    return process, out


def case_resume_after_kill(zoq, arguments, workdir):
    reference = os.path.join(workdir, "whole.jsonl")
    zoq.evaluate(reference)
    whole, last = rows_of(reference)
    check(len(whole) == RUNS and last == b"", "an uninterrupted evaluation holds %d rows" % len(whole))

    process, out = interrupted_then_resumed(zoq, workdir, "killed", lambda p: p.send_signal(signal.SIGKILL))
    kept, _ = rows_of(out)
    check(set(kept) <= set(whole), "a killed evaluation recorded rows an uninterrupted one has not")
    zoq.evaluate(out)
    resumed, last = rows_of(out)
    check(resumed == whole and last == b"", "resumed after SIGKILL: %d rows, not the %d of one run (%r)"
          % (len(resumed), len(whole), sorted(set(resumed) ^ set(whole))[:2]))

    # A row cut off in the middle, as a full disk or a kill would leave it.
    torn = os.path.join(workdir, "torn.jsonl")
    with open(reference, "rb") as source:
        data = source.read()
    with open(torn, "wb") as target:
        target.write(data[:-40])
    result = zoq.evaluate(torn)
    check("torn last line" in result.stderr, "no note of the torn line: %r" % result.stderr)
    check(rows_of(torn) == (whole, b""), "resuming a torn file did not give the same rows")
    # A file that holds every run is left as it is.
    before = open(reference, "rb").read()
    zoq.evaluate(reference)
    check(open(reference, "rb").read() == before, "a finished file changed when run again")


def case_interrupt(zoq, arguments, workdir):
    for stop, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
        process, out = interrupted_then_resumed(zoq, workdir, "stopped-%d" % stop,
                                                lambda p: p.send_signal(stop))
        check(process.returncode == status, "signal %d: exit status %d" % (stop, process.returncode))
        kept, last = rows_of(out)
        check(last == b"", "signal %d left a torn line: %r" % (stop, last))
        check(len(kept) < RUNS, "signal %d: every run finished before it came" % stop)


def case_configuration_refused(zoq, arguments, workdir):
    out = os.path.join(workdir, "a.jsonl")
    zoq.evaluate(out)
    before = open(out, "rb").read()
    for extra in [["--fuel", "1000000"], ["--hyperparameters", "{}"], ["--shard", "1/2"]]:
        result = zoq.run("evaluate", "--track", TRACK, "--runs", str(RUNS), "--seed", SEED,
                         "--quiet", "--out", out, *extra)
        check(result.returncode == 2 and "records another configuration" in result.stderr,
              "%s: exit %d, %r" % (extra, result.returncode, result.stderr))
        check(open(out, "rb").read() == before, "%s: a refused file changed" % extra)
    foreign = os.path.join(workdir, "notes.txt")
    for text in [b"my notes\n", b"half a line of notes"]:
        with open(foreign, "wb") as target:
            target.write(text)
        result = zoq.run("evaluate", "--track", TRACK, "--runs", "4", "--quiet", "--out", foreign)
        check(result.returncode == 2 and "not a results file" in result.stderr,
              "%r: exit %d, %r" % (text, result.returncode, result.stderr))
        check(open(foreign, "rb").read() == text, "a foreign file changed")


def case_bad_options(zoq, arguments, workdir):
    out = os.path.join(workdir, "x.jsonl")
    base = ["evaluate", "--track", TRACK, "--out", out]
    cases = [
        (base + ["--runs", "0"], "invalid --runs"),
        (base + ["--runs", "ten"], "invalid --runs"),
        (base + ["--runs", "4", "--jobs", "0"], "invalid --jobs"),
        (base + ["--runs", "4", "--shard", "0/3"], "invalid --shard"),
        (base + ["--runs", "4", "--shard", "4/3"], "invalid --shard"),
        (base + ["--runs", "4", "--shard", "1"], "invalid --shard"),
        (base + ["--runs", "4", "--seed", "12ab"], "invalid seed"),
        (base + ["--runs", "4", "--fuel", "lots"], "invalid --fuel"),
        (["evaluate", "--track", TRACK, "--runs", "4"], "--out is required"),
        (["evaluate", "--track", TRACK, "--out", out], "--runs is required"),
        (["evaluate", "--runs", "4", "--out", out], "either instance files or --track"),
        (["evaluate", "--track", "num_variables=40,clause_ratio_permille=10:1:1", "--runs", "4",
          "--out", out], "starts above its end"),
        (["evaluate", "--track", "num_variables=40,clause_ratio_permille=1:10:0", "--runs", "4",
          "--out", out], "step of 0"),
        (["evaluate", "--track", "num_variables=1:2:1,clause_ratio_permille=1:10:1", "--runs", "4",
          "--out", out], "only one value may be a range"),
        (["evaluate", "--track", "num_variables=@1,clause_ratio_permille=1:10:1", "--runs", "4",
          "--out", out], "not '@1'"),
        (["evaluate", "--track", "num_variables=0,clause_ratio_permille=4000", "--runs", "4",
          "--out", out], "cannot generate"),
        # The largest value of a sweep is checked before the smallest runs.
        (["evaluate", "--track", "num_variables=1000:100000:99000,clause_ratio_permille=4200",
          "--runs", "1", "--memory-limit", "1M", "--out", out], "more than the memory limit"),
        (base + ["--runs", "4", "--plugin", os.path.join(workdir, "none.so")], "cannot read the plug-in"),
        # Refused once with the plug-in's own words, before any run.
        (base + ["--runs", "4", "--hyperparameters", "not json"], "invalid type: null, expected a map"),
        (base + ["--runs", "4", "--hyperparameters", "[1]"], "invalid type: sequence, expected a map"),
        (["report"], "at least one results file"),
        (["report", os.path.join(workdir, "missing.jsonl")], "cannot open"),
    ]
    # Results files that are not what they claim, each named in the message.
    good = os.path.join(workdir, "good.jsonl")
    zoq.ok("evaluate", "--track", TRACK, "--runs", "3", "--quiet", "--out", good)
    configuration, row = [json.loads(line) for line in lines_of(good)[:2]]
    hostile = [
        ("no-marker.jsonl", [{"runs": 3}], "line 1 is not its configuration line"),
        ("bad-hash.jsonl", [dict(configuration, plugin_hash=5)], "\"plugin_hash\" is not a hash"),
        ("bad-shard.jsonl", [dict(configuration, shard="4/3")], "invalid --shard"),
        ("bad-track.jsonl", [dict(configuration, track="num_variables=x")], "invalid track"),
        ("old-format.jsonl", [dict(configuration, zoq_evaluate=1)], "format version 1"),
        ("no-instance.jsonl", [dict(configuration, track=None)], "names neither a track nor"),
    ]
    for name, lines, fragment in hostile:
        path = os.path.join(workdir, name)
        with open(path, "w") as target:
            target.write("".join(json.dumps(line) + "\n" for line in lines))
        cases.append((["report", path], fragment))
        cases.append((["report", path], name))

    for command, fragment in cases:
        result = zoq.run(*command)
        check(result.returncode == 2, "%s: exit %d, %r" % (command, result.returncode, result.stderr))
        check(fragment in result.stderr, "%s: %r lacks %r" % (command, result.stderr, fragment))
        check(result.stdout == "", "%s printed %r" % (command, result.stdout))
    check(not os.path.exists(out), "a refused evaluation created its file")
    # The plug-in's fault report follows the refusal on lines of its own,
    # none of them escaped into one.
    refused = zoq.run(*(base + ["--runs", "4", "--hyperparameters", "not json"]))
    lines = refused.stderr.splitlines()
    check(lines[0].startswith("zoq: --hyperparameters: the plug-in refuses the text")
          and len(lines) >= 2 and lines[1].startswith("fault at ")
          and "\\x0a" not in refused.stderr, "refusal's lines: %r" % refused.stderr)


def case_row_validation(zoq, arguments, workdir):
    """A row that is not what zoq evaluate writes is refused alike by the
    resume and the report: exit 2, the file and line named, the file left
    as it was."""
    good = os.path.join(workdir, "good.jsonl")
    zoq.ok("evaluate", "--track", TRACK, "--runs", "3", "--seed", SEED, "--quiet", "--out", good)
    configuration, *rows = [json.loads(line) for line in lines_of(good)[:-1]]
    rows.sort(key=lambda row: row["run"])
    first = rows[0]
    without_status = {key: value for key, value in first.items() if key != "status"}
    cases = [
        ("no-status", [without_status], '"status" is not a status'),
        ("fast", [dict(first, seconds="fast")], '"seconds" is not a number of seconds'),
        ("huge-fuel", [dict(first, fuel_used=1e30)], '"fuel_used" is neither null nor a count'),
        ("wrapped-fuel", [dict(first, fuel_used=18446744073709551615)], '"fuel_used" is neither'),
        ("negative-fuel", [dict(first, fuel_used=-5)], '"fuel_used" is neither'),
        ("wrapped-memory", [dict(first, max_memory_usage=18446744073709551615)],
         '"max_memory_usage" is neither'),
        ("changed-run", [dict(first, run=1)], '"seed" is not the seed of run 1'),
        ("wrong-seed", [dict(first, seed=rows[1]["seed"])], '"seed" is not the seed of run 0'),
        ("beyond", [dict(first, run=7)], '"run" is not a run number below 3'),
        ("other-track", [dict(first, track="num_variables=41,clause_ratio_permille=4200")],
         '"track" is not a track'),
        ("yes", [dict(first, satisfied="yes")], '"satisfied" is not true or false'),
        ("duplicate", [first, rows[1], first], "run 0 of track %s is recorded twice" % TRACK),
    ]
    for name, bad_rows, fragment in cases:
        path = os.path.join(workdir, name + ".jsonl")
        text = "".join(json.dumps(line) + "\n" for line in [configuration] + bad_rows)
        with open(path, "w") as target:
            target.write(text)
        where = "%s, line %d: " % (path, len(bad_rows) + 1)
        for command in [["report", path],
                        ["evaluate", "--track", TRACK, "--runs", "3", "--seed", SEED, "--quiet",
                         "--out", path]]:
            result = zoq.run(*command)
            check(result.returncode == 2 and where + fragment in result.stderr,
                  "%s: %s: exit %d, %r" % (name, command[0], result.returncode, result.stderr))
            check(open(path).read() == text, "%s: %s changed the file" % (name, command[0]))


def satlib_set(workdir, name, count):
    """The first `count` uf20 instances of the SATLIB copy, copied into a
    directory of their own."""
    source = os.path.join(arguments_data(), "satlib", "uf20-91")
    directory = os.path.join(workdir, name)
    os.makedirs(directory)
    for index in range(1, count + 1):
        shutil.copy(os.path.join(source, "uf20-0%d.cnf" % index), directory)
    return directory


def without_times(path, keep_instance=True):
    rows = []
    for line in lines_of(path)[1:-1]:
        row = json.loads(line)
        for key in ("seconds", "cpu_seconds") + (() if keep_instance else ("instance",)):
            row.pop(key)
        rows.append(json.dumps(row, sort_keys=True))
    return sorted(rows)


def case_instance_set(zoq, arguments, workdir):
    """A directory, files and an @LIST are one instance set; each row names
    its instance by path and hash; the report keeps the instances apart in
    natural order."""
    directory = satlib_set(workdir, "set", 3)
    extra = os.path.join(arguments_data(), "satlib", "uf20-91", "uf20-010.cnf")
    listed = os.path.join(workdir, "list.txt")
    with open(listed, "w") as target:
        target.write("# the set\n\n%s\n" % extra)
    out = os.path.join(workdir, "set.jsonl")
    zoq.ok("evaluate", directory, "@" + listed, "--runs", "4", "--jobs", "4", "--quiet", "--out", out)
    configuration = json.loads(lines_of(out)[0])
    check(configuration["track"] is None and len(configuration["instances"]) == 4,
          "the configuration line's instances: %r" % configuration.get("instances"))
    rows = [json.loads(line) for line in lines_of(out)[1:-1]]
    check(len(rows) == 16 and all(row["instance_hash"] in
                                  {entry["hash"] for entry in configuration["instances"]}
                                  for row in rows), "rows of a set: %r" % rows[:2])
    report = report_json(zoq, out)
    names = [os.path.basename(entry["instance"]) for entry in report["configurations"]]
    check(names == ["uf20-01.cnf", "uf20-02.cnf", "uf20-03.cnf", "uf20-010.cnf"],
          "the instances are not in natural order: %r" % names)
    check([found["configurations"] for found in report["instance_sets"]] == [[0, 1, 2, 3]],
          "instance sets: %r" % report["instance_sets"])
    check(all(entry["runs"] == 4 for entry in report["configurations"]), "runs per instance")
    # A configuration line that names one instance twice is no evaluation's.
    doubled = os.path.join(workdir, "doubled.jsonl")
    with open(doubled, "w") as target:
        target.write(json.dumps(dict(configuration, instances=configuration["instances"] * 2)) + "\n")
    result = zoq.run("report", doubled)
    check(result.returncode == 2 and "twice" in result.stderr and doubled in result.stderr,
          "an instance listed twice: exit %d, %r" % (result.returncode, result.stderr))


def case_instance_set_refused(zoq, arguments, workdir):
    directory = satlib_set(workdir, "set", 2)
    twin = os.path.join(workdir, "twin.cnf")
    shutil.copy(os.path.join(directory, "uf20-01.cnf"), twin)
    empty = os.path.join(workdir, "empty")
    os.makedirs(empty)
    out = os.path.join(workdir, "x.jsonl")
    for given, fragment in [([directory, twin], "hold the same instance"),
                            ([empty], "holds no instance files"),
                            (["@" + os.path.join(workdir, "none.txt")], "cannot read the instance list"),
                            ([directory, "--track", TRACK], "either instance files or --track")]:
        result = zoq.run("evaluate", *given, "--runs", "2", "--quiet", "--out", out)
        check(result.returncode == 2 and fragment in result.stderr,
              "%s: exit %d, %r" % (given, result.returncode, result.stderr))
    # What a directory holds under an instance's name but is no regular
    # file is named, never dropped; a FIFO or standard input given as an
    # instance is refused before it is read (it could not be read again).
    odd = satlib_set(workdir, "odd", 1)
    os.symlink("nowhere.cnf", os.path.join(odd, "dangling.cnf"))
    os.symlink("loop.cnf.gz", os.path.join(odd, "loop.cnf.gz"))
    os.mkfifo(os.path.join(odd, "fifo.cnf"))
    os.makedirs(os.path.join(odd, "directory.cnf"))
    fifo = os.path.join(workdir, "fifo.cnf")
    os.mkfifo(fifo)
    for given, fragments in [
            ([odd], ["4 instance names that are not regular files",
                     "dangling.cnf' (a symbolic link that leads nowhere",
                     "loop.cnf.gz' (a symbolic link that leads nowhere",
                     "fifo.cnf' (a FIFO)", "directory.cnf' (a directory)"]),
            ([fifo], ["'%s' is a FIFO, not a regular file" % fifo]),
            (["-"], ["standard input (-) cannot be one"])]:
        result = zoq.run("evaluate", *given, "--runs", "2", "--quiet", "--out", out)
        check(result.returncode == 2 and all(f in result.stderr for f in fragments),
              "%s: exit %d, %r" % (given, result.returncode, result.stderr))
    check(not os.path.exists(out), "a refused set created its file")

    # Compressed instances belong to a directory's set (where this zoq reads
    # gzip), and @- reads the list from standard input.
    import gzip
    packed = satlib_set(workdir, "packed", 2)
    compressed = "gzip" in compressions_read(zoq.run("--help").stdout)
    if compressed:
        plain = os.path.join(packed, "uf20-02.cnf")
        with open(plain, "rb") as source, open(plain + ".gz", "wb") as target:
            target.write(gzip.compress(source.read()))
        os.remove(plain)
    zoq.ok("evaluate", packed, "--runs", "1", "--quiet", "--out", out)
    paths = [os.path.basename(entry["path"]) for entry in json.loads(lines_of(out)[0])["instances"]]
    check(paths == ["uf20-01.cnf", "uf20-02.cnf" + (".gz" if compressed else "")],
          "a compressed set: %r" % paths)
    from_stdin = os.path.join(workdir, "from-stdin.jsonl")
    listed = zoq.run("evaluate", "@-", "--runs", "1", "--quiet", "--out", from_stdin,
                     input="\n".join(os.path.join(packed, name) for name in paths) + "\n")
    check(listed.returncode == 0 and lines_of(from_stdin)[0] == lines_of(out)[0],
          "@- gave exit %d, %r" % (listed.returncode, listed.stderr))
    os.remove(out)

    # An instance rewritten while its runs run: the runs after it are not
    # recorded under the old bytes' hash.
    changing = os.path.join(directory, "uf20-01.cnf")
    process = zoq.start("evaluate", changing, "--runs", "5000", "--jobs", "2", "--quiet",
                        "--out", out, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wait_for_rows(out, 5, process)
    with open(changing, "a") as target:
        target.write("c an appended comment\n")
    _, stderr = process.communicate(timeout=600)
    check(process.returncode == 2 and "changed during the evaluation" in stderr,
          "a changed instance: exit %d, %r" % (process.returncode, stderr))
    rows_of(out)


def case_resume_moved_and_grown(zoq, arguments, workdir):
    """The instances' hashes decide: moved files resume their evaluation,
    which may grow to more runs (not fewer); the grown file holds the rows
    of one evaluation of the larger size."""
    whole = os.path.join(workdir, "whole.jsonl")
    zoq.ok("evaluate", satlib_set(workdir, "reference", 3), "--runs", "8", "--seed", SEED,
           "--jobs", "4", "--quiet", "--out", whole)
    directory = satlib_set(workdir, "first", 3)
    out = os.path.join(workdir, "grown.jsonl")
    zoq.ok("evaluate", directory, "--runs", "3", "--seed", SEED, "--jobs", "4", "--quiet", "--out", out)
    moved = os.path.join(workdir, "moved")
    os.rename(directory, moved)
    fewer = zoq.run("evaluate", moved, "--runs", "2", "--seed", SEED, "--quiet", "--out", out)
    check(fewer.returncode == 2 and "may grow but not shrink" in fewer.stderr,
          "fewer runs: exit %d, %r" % (fewer.returncode, fewer.stderr))
    # Grown through a symbolic link: the file it points to takes the rows.
    link = os.path.join(workdir, "link.jsonl")
    os.symlink(out, link)
    zoq.ok("evaluate", moved, "--runs", "8", "--seed", SEED, "--jobs", "4", "--quiet", "--out", link)
    check(os.path.islink(link), "growing replaced the symbolic link")
    os.unlink(link)
    check(without_times(out, keep_instance=False) == without_times(whole, keep_instance=False),
          "a moved and grown evaluation differs from one of 8 runs")
    check(json.loads(lines_of(out)[0])["runs"] == 8, "the grown file does not record 8 runs")
    check(sorted(os.listdir(workdir)) == ["grown.jsonl", "moved", "reference", "whole.jsonl"],
          "growing left a file behind: %r" % os.listdir(workdir))
    report = report_json(zoq, out, whole)
    check([entry["runs"] for entry in report["configurations"]] == [8, 8, 8],
          "the grown file and the whole one are not one evaluation: %r" % report["configurations"])


def case_limits(zoq, arguments, workdir):
    """The limits and @FILE reach every run as they reach `zoq solve`, and
    the configuration line records them."""
    timed = os.path.join(workdir, "timed.jsonl")
    zoq.ok("evaluate", "--track", "num_variables=100000,clause_ratio_permille=4200", "--runs", "2",
           "--jobs", "2", "--time-limit", "0.01", "--memory-limit", "256M", "--quiet", "--out", timed)
    lines = [json.loads(line) for line in lines_of(timed)[:-1]]
    check(lines[0]["time_limit"] == 0.01 and lines[0]["memory_limit"] == 256 << 20,
          "the limits are not recorded: %r" % lines[0])
    check([row["status"] for row in lines[1:]] == ["time_limit"] * 2, "rows past the time limit: %r" % lines[1:])

    # A run the plug-in faults in: its fault report goes into the row's
    # error, and nothing of it reaches the terminal.
    small = os.path.join(workdir, "small.cnf")
    with open(small, "w") as target:
        target.write(zoq.ok("generate", "--track", "num_variables=20,clause_ratio_permille=4200").stdout)
    faulted = os.path.join(workdir, "faulted.jsonl")
    result = zoq.ok("evaluate", small, "--runs", "3", "--memory-limit", "5K", "--quiet", "--out", faulted)
    rows = [json.loads(line) for line in lines_of(faulted)[1:-1]]
    check(result.stderr == "" and result.stdout == "", "--quiet printed %r" % result.stderr)
    check(len(rows) == 3 and all(row["status"] == "memory_limit" and "refused a request" in row["error"]
                                 and "\nfault at " in row["error"] for row in rows),
          "the faulted rows: %r" % rows)

    text = '{"noise": 0.5}'
    hyperparameters = os.path.join(workdir, "hyperparameters.json")
    with open(hyperparameters, "w") as target:
        target.write(text)
    hashes = []
    for value in [text, "@" + hyperparameters]:
        out = os.path.join(workdir, "h%d.jsonl" % len(hashes))
        zoq.ok("evaluate", "--track", TRACK, "--runs", "2", "--hyperparameters", value, "--quiet", "--out", out)
        hashes.append(json.loads(lines_of(out)[0])["hyperparameters_hash"])
    check(hashes[0] == hashes[1] and hashes[0] is not None, "@FILE and its text differ: %r" % hashes)


def chacha12_block(key, counter):
    """Block `counter` of ChaCha with 12 rounds, nonce 0, as 16 words."""
    mask = 0xffffffff
    state = [0x61707865, 0x3320646e, 0x79622d32, 0x6b206574] + \
        [int.from_bytes(key[4 * i:4 * i + 4], "little") for i in range(8)] + \
        [counter & mask, counter >> 32, 0, 0]
    working = list(state)

    def quarter(a, b, c, d):
        for x, y, z, shift in [(a, b, d, 16), (c, d, b, 12), (a, b, d, 8), (c, d, b, 7)]:
            working[x] = (working[x] + working[y]) & mask
            working[z] ^= working[x]
            working[z] = ((working[z] << shift) | (working[z] >> (32 - shift))) & mask

    for _ in range(6):
        for a, b, c, d in [(0, 4, 8, 12), (1, 5, 9, 13), (2, 6, 10, 14), (3, 7, 11, 15),
                           (0, 5, 10, 15), (1, 6, 11, 12), (2, 7, 8, 13), (3, 4, 9, 14)]:
            quarter(a, b, c, d)
    return [(w + s) & mask for w, s in zip(working, state)]


def documented_run_seed(base_hex, run):
    """Run `run`'s seed as README.md and run_seeds.h describe it."""
    mask = (1 << 64) - 1
    words = chacha12_block(bytes.fromhex(base_hex), 0)
    seed = b""
    for j in range(4):
        z = ((words[2 * j] | words[2 * j + 1] << 32) + (run + 1) * 0x9e3779b97f4a7c15) & mask
        z = ((z ^ (z >> 30)) * 0xbf58476d1ce4e5b9) & mask
        z = ((z ^ (z >> 27)) * 0x94d049bb133111eb) & mask
        seed += (z ^ (z >> 31)).to_bytes(8, "little")
    return seed.hex()


def case_reproduce(zoq, arguments, workdir):
    """Every run is the `zoq solve` of its track (or file) and seed."""
    cnf = os.path.join(workdir, "instance.cnf")
    with open(cnf, "w") as target:
        target.write(zoq.ok("generate", "--track", TRACK, "--seed", SEED).stdout)
    for name, source in [("track", ["--track", TRACK]), ("file", [cnf])]:
        out = os.path.join(workdir, name + ".jsonl")
        zoq.ok("evaluate", *source, "--runs", "12", "--seed", SEED, "--jobs", "3", "--quiet",
               "--out", out)
        rows = [json.loads(line) for line in lines_of(out)[1:-1]]
        seeds = {row["seed"] for row in rows}
        check(len(seeds) == 12 and len({seed[:16] for seed in seeds}) == 12,
              "%s: the runs' seeds are not distinct in the solver's bytes" % name)
        for row in rows:
            check(row["seed"] == documented_run_seed(SEED, row["run"]),
                  "run %d's seed is not the documented derivation's" % row["run"])
        for row in rows[:4]:
            solved = json.loads(zoq.ok("solve", *source, "--seed", row["seed"], "--json").stdout)
            check(solved["runtime_signature"] == row["runtime_signature"]
                  and solved["satisfied"] == row["satisfied"]
                  and solved["max_memory_usage"] == row["max_memory_usage"]
                  and solved["peak_bytes_held"] == row["peak_bytes_held"]
                  and row["peak_bytes_held"] >= row["max_memory_usage"]
                  and row["cpu_seconds"] > 0
                  and 9223372036854775807 - solved["fuel_remaining"] == row["fuel_used"],
                  "%s: run %d is not reproduced by zoq solve: %r against %r" % (name, row["run"], solved, row))


def case_progress(zoq, arguments, workdir):
    base = ["evaluate", "--track", TRACK, "--runs", "30", "--jobs", "2"]
    plain = zoq.ok(*base, "--out", os.path.join(workdir, "plain.jsonl"))
    check(plain.stdout == "", "evaluate printed %r on standard output" % plain.stdout)
    check("30/30 runs" in plain.stderr and "\r" not in plain.stderr,
          "plain progress: %r" % plain.stderr)
    quiet = zoq.ok(*base, "--out", os.path.join(workdir, "quiet.jsonl"), "--quiet")
    check(quiet.stderr == "" and quiet.stdout == "", "--quiet printed %r" % quiet.stderr)

    # Standard error on a terminal: the bar, redrawn in place and fitted to
    # the terminal's width; too narrow a terminal gets plain lines.
    def on_terminal(name, columns):
        leader, follower = pty.openpty()
        fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        process = zoq.start(*base, "--out", os.path.join(workdir, name),
                            stdout=subprocess.PIPE, stderr=follower)
        os.close(follower)
        drawn = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            drawn += chunk
        out, _ = process.communicate(timeout=600)
        os.close(leader)
        check(process.returncode == 0 and out == b"",
              "the bar run ended %d, printed %r" % (process.returncode, out))
        return drawn.decode()

    redraw = "\r\x1b[2K"
    for columns in (80, 30):
        text = on_terminal("bar-%d.jsonl" % columns, columns)
        check(redraw in text and "30/30 runs" in text and ("runs/s" in text or columns < 80),
              "no progress bar on a terminal of %d columns: %r" % (columns, text))
        drawings = [part.rstrip("\r\n") for part in text.split(redraw)[1:]]
        check(all(len(drawing) < columns for drawing in drawings),
              "a redraw wider than %d columns: %r" % (columns, drawings))
        check(("[" in drawings[-1]) == (columns == 80), "the bar at %d columns: %r" % (columns, drawings))
    narrow = on_terminal("narrow.jsonl", 12)
    check(redraw not in narrow and "zoq evaluate: 30/30 runs" in narrow,
          "a terminal of 12 columns: %r" % narrow)


def report_json(zoq, *files):
    return json.loads(zoq.ok("report", "--json", *files).stdout)


def comparable(configurations):
    keep = ["instance", "planned", "runs", "missing", "statuses", "solved", "fuel_to_solve",
            "peak_memory"]
    return [{key: entry[key] for key in keep} for entry in configurations]


def case_shards(zoq, arguments, workdir):
    whole = os.path.join(workdir, "whole.jsonl")
    zoq.evaluate(whole)
    shards = [os.path.join(workdir, "shard-%d.jsonl" % k) for k in (1, 2, 3)]
    for k, path in enumerate(shards, 1):
        zoq.evaluate(path, "--shard", "%d/3" % k)
        rows = [json.loads(line) for line in lines_of(path)[1:-1]]
        check(all(row["run"] % 3 == k - 1 for row in rows), "shard %d holds another shard's run" % k)
    merged = report_json(zoq, *shards)
    check(comparable(merged["configurations"]) == comparable(report_json(zoq, whole)["configurations"]),
          "three shards report otherwise than one evaluation")
    partial = report_json(zoq, *shards[:2])["configurations"][0]
    check(partial["missing"] == len(lines_of(shards[2])) - 2, "missing runs miscounted: %r" % partial)
    # The same shard twice, or a shard with the whole, is one set of runs.
    check(comparable(report_json(zoq, whole, *shards)["configurations"])
          == comparable(merged["configurations"]), "overlapping files counted a run twice")

    # A shard whose row disagrees with another file's is refused.
    lines = lines_of(shards[0])
    row = json.loads(lines[1])
    row["satisfied"] = not row["satisfied"]
    lines[1] = json.dumps(row).encode()
    tampered = os.path.join(workdir, "tampered.jsonl")
    with open(tampered, "wb") as target:
        target.write(b"\n".join(lines))
    result = zoq.run("report", whole, tampered)
    check(result.returncode == 2 and "disagree about run" in result.stderr,
          "disagreeing files: exit %d, %r" % (result.returncode, result.stderr))


def case_report_comparison(zoq, arguments, workdir):
    base = os.path.join(workdir, "base.jsonl")
    zoq.evaluate(base)
    other = os.path.join(workdir, "other.jsonl")
    zoq.evaluate(other, "--hyperparameters", '{"unused": true}')
    tight = os.path.join(workdir, "tight.jsonl")
    zoq.evaluate(tight, "--fuel", "200000")
    report = report_json(zoq, base, other, tight)
    check(len(report["configurations"]) == 3, "three configurations became %d" % len(report["configurations"]))
    pairs = report["comparisons"]
    # Only the pair that differs in the hyperparameters alone is compared.
    check(len(pairs) == 1 and pairs[0]["differ_in"] == ["hyperparameters"] and pairs[0]["paired_runs"] == RUNS,
          "comparisons: %r" % pairs)
    check(pairs[0]["test"].startswith("exact McNemar") and 0 <= pairs[0]["p_value"] <= 1,
          "comparison test: %r" % pairs[0])
    # The hyperparameter text costs fuel to parse and changes nothing else:
    # every pair solves alike, the solved runs of the first with less fuel.
    sign = pairs[0]["sign_test"]
    check(sign["second_faster"] == 0 and sign["first_faster"] > 0 and sign["p_value"] < 0.05,
          "the sign test misses the parse's fuel: %r" % sign)
    # Without a fuel budget there is no PAR-2, and both solve alike: the
    # lower median ranks first, whatever the order of the files.
    ranked = {entry["label"]: entry["rank"] for entry in report_json(zoq, other, base)["summary"]}
    check(ranked == {"unused=unset": 1, "unused=true": 2},
          "the tie of solved counts is not broken by the median: %r" % ranked)
    for entry in report["configurations"]:
        low, high = entry["solved"]["wilson_95"]
        check(low <= entry["solved"]["fraction"] <= high, "fraction outside its interval: %r" % entry)
    text = zoq.ok("report", base, other, "--details").stdout
    check(all(part in text for part in ("Wilson interval", "exact McNemar", "log-rank",
                                        "sign test", "median", "95 %", "censored")),
          "the text report lacks its figures: %r" % text)


def case_svg(zoq, arguments, workdir):
    out = os.path.join(workdir, "sweep.jsonl")
    zoq.ok("evaluate", "--track", SWEEP, "--runs", "40", "--jobs", "4", "--quiet", "--out", out)
    report = report_json(zoq, out)
    values = [entry.get("clause_ratio_permille") for entry in report["configurations"]]
    check(values == [3800, 4100, 4400], "a range made the configurations %r" % values)
    check(len(report["sweeps"]) == 1, "sweeps: %r" % report["sweeps"])
    run_length = os.path.join(workdir, "run-length.svg")
    sweep = os.path.join(workdir, "sweep.svg")
    zoq.ok("report", out, "--svg", run_length, "--sweep-svg", sweep)
    for path, curves in [(run_length, 3), (sweep, 1)]:
        root = ElementTree.parse(path).getroot()
        check(root.tag == "{http://www.w3.org/2000/svg}svg", "%s is not an SVG document" % path)
        paths = root.findall("{http://www.w3.org/2000/svg}path")
        check(len(paths) == curves, "%s draws %d curves, not %d" % (path, len(paths), curves))
        texts = "".join(element.text or "" for element in root.iter("{http://www.w3.org/2000/svg}text"))
        check("clause_ratio_permille" in texts, "%s has no labels" % path)
        if path == sweep:
            check("clauses per variable" in texts and "4.2" in texts,
                  "the sweep plot's axis is not in clauses per variable: %r" % texts)
        png = path + ".png"
        subprocess.run([arguments.rsvg_convert, path, "-o", png], check=True, timeout=120)
        with open(png, "rb") as source:
            check(source.read(8) == b"\x89PNG\r\n\x1a\n", "%s did not render" % path)
    result = zoq.run("report", os.path.join(workdir, "sweep.jsonl"), "--sweep-svg", sweep)
    check(result.returncode == 0, "sweep plot failed")
    plain = os.path.join(workdir, "plain.jsonl")
    zoq.evaluate(plain)
    result = zoq.run("report", plain, "--sweep-svg", sweep)
    check(result.returncode == 2 and "range" in result.stderr, "a sweep plot without a range: %r" % result.stderr)


def stub_plugin(zoq):
    """The scripted stand-in plug-in of this build tree (tests/e2e)."""
    build = os.path.dirname(os.path.dirname(zoq.command[-1]))
    path = os.path.join(build, "tests", "e2e", "libzoq_stub_plugin.so")
    check(os.path.exists(path), "no stub plug-in at %s" % path)
    return path


def grandchildren_of(pid):
    """The solve processes of an evaluation: its workers' children."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as source:
                    parents[int(entry)] = int(source.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    workers = {child for child, parent in parents.items() if parent == pid}
    return [child for child, parent in parents.items() if parent in workers]


def case_faults(zoq, arguments, workdir):
    """Faults from outside: files that cannot hold results, a shard count
    near 2^64, a solve process killed from outside (run again on resume),
    and a plug-in replaced while an evaluation runs."""
    base = ["evaluate", "--track", TRACK, "--runs", "4", "--quiet"]
    os.symlink(os.path.join(workdir, "missing", "x.jsonl"), os.path.join(workdir, "dangling"))
    for out, fragment in [(os.path.join(workdir, "dangling"), "No such file or directory"),
                          ("/dev/null", "not a regular file"), ("/dev/full", "not a regular file")]:
        result = zoq.run(*base, "--out", out)
        check(result.returncode == 2 and fragment in result.stderr,
              "--out %s: exit %d, %r" % (out, result.returncode, result.stderr))

    # Shard 2 of 2^64 - 1 holds run 1 alone.
    sharded = os.path.join(workdir, "shard.jsonl")
    zoq.ok(*base, "--shard", "2/18446744073709551615", "--out", sharded)
    check([json.loads(line)["run"] for line in lines_of(sharded)[1:-1]] == [1],
          "a shard count near 2^64 wrapped: %r" % lines_of(sharded))

    # Every run hangs; one solve process is killed from outside, the others
    # meet the time limit (each worker holds two runs).  The killed run runs again on resume, and its
    # new row takes the killed row's place in the report.
    stub = stub_plugin(zoq)
    killed = os.path.join(workdir, "killed.jsonl")
    hanging = ["evaluate", "--track", TRACK, "--runs", "4", "--jobs", "2", "--quiet",
               "--plugin", stub, "--hyperparameters", "hang", "--time-limit", "3", "--out", killed]
    process = zoq.start(*hanging, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while len(grandchildren_of(process.pid)) < 2 and time.monotonic() < deadline:
        time.sleep(0.02)
    solving = grandchildren_of(process.pid)
    check(len(solving) == 2, "no two solve processes: %r" % solving)
    os.kill(solving[0], signal.SIGKILL)
    _, errors = process.communicate(timeout=600)
    statuses = sorted(json.loads(line)["status"] for line in lines_of(killed)[1:-1])
    check(process.returncode == 1 and statuses == ["killed"] + ["time_limit"] * 3 and
          "killed from outside" in errors,
          "after a SIGKILL: exit %d, statuses %r, %r" % (process.returncode, statuses, errors))
    zoq.ok(*hanging)
    statuses = [json.loads(line)["status"] for line in lines_of(killed)[1:-1]]
    check(sorted(statuses) == ["killed"] + ["time_limit"] * 4,
          "the killed run was not run again: %r" % statuses)
    report = json.loads(zoq.ok("report", "--json", killed).stdout)
    check(json.dumps(report).count('"killed"') == 0,
          "the report counts the killed row: %r" % report)

    # The plug-in at the path is replaced by another build once the first
    # rows are in: every row still comes from the bytes that were hashed.
    plugin = os.path.join(workdir, "libzoq.so")
    build = os.path.dirname(os.path.dirname(zoq.command[-1]))
    with open(os.path.join(build, "libzoq.so"), "rb") as source:
        original = source.read()
    with open(plugin, "wb") as target:
        target.write(original)
    reference = os.path.join(workdir, "reference.jsonl")
    replaced = os.path.join(workdir, "replaced.jsonl")
    zoq.evaluate(reference, "--plugin", plugin)
    process = zoq.start("evaluate", "--track", TRACK, "--runs", str(RUNS), "--seed", SEED,
                        "--jobs", "4", "--quiet", "--plugin", plugin, "--out", replaced,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wait_for_rows(replaced, 3, process)
    with open(stub, "rb") as source, open(plugin + ".new", "wb") as target:
        target.write(source.read())
    os.rename(plugin + ".new", plugin)
    process.communicate(timeout=600)
    check(process.returncode == 0, "the evaluation failed once its plug-in was replaced")
    check(rows_of(replaced) == rows_of(reference),
          "rows of another build after the plug-in was replaced")


def known_file(name):
    """A hand-made results file of known statistics, or their figures."""
    return os.path.join(arguments_data(), "report", name)


def same_figures(expected, got, where):
    """Checks that `got` holds every figure of `expected`: integers, texts,
    booleans and nulls exactly, other numbers to 1e-12."""
    if isinstance(expected, dict):
        check(isinstance(got, dict), "%s: %r is not an object" % (where, got))
        for key, value in expected.items():
            check(key in got, "%s lacks %r" % (where, key))
            same_figures(value, got[key], "%s.%s" % (where, key))
    elif isinstance(expected, list):
        check(isinstance(got, list) and len(got) == len(expected), "%s: %r" % (where, got))
        for index, (value, other) in enumerate(zip(expected, got)):
            same_figures(value, other, "%s[%d]" % (where, index))
    elif isinstance(expected, float):
        check(isinstance(got, (int, float)) and not isinstance(got, bool)
              and math.isclose(got, expected, rel_tol=1e-12, abs_tol=1e-15),
              "%s is %r, not %r" % (where, got, expected))
    else:
        check(got == expected and type(got) is type(expected), "%s is %r, not %r" % (where, got, expected))


def case_report_known_figures(zoq, arguments, workdir):
    with open(known_file("expected.json")) as source:
        expected = json.load(source)
    known = expected["comparison"]
    report = report_json(zoq, *[known_file(name) for name in known["files"]])
    for index, figures in enumerate(known["configurations"]):
        same_figures(figures, report["configurations"][index], "configuration %d" % (index + 1))
    check(len(report["comparisons"]) == 1, "comparisons: %r" % report["comparisons"])
    same_figures(known["comparison"], report["comparisons"][0], "the comparison")

    known = expected["instance_set"]
    report = report_json(zoq, *[known_file(name) for name in known["files"]])
    check(len(report["instance_sets"]) == 1, "instance sets: %r" % report["instance_sets"])
    found = report["instance_sets"][0]
    check([each["instance"] for each in found["instances"]] == known["instances"],
          "instances out of natural order: %r" % [each["instance"] for each in found["instances"]])
    for index, figures in enumerate(known["per_instance"]):
        same_figures(figures, found["instances"][index], known["instances"][index])
    same_figures(known["pooled"], found["pooled"], "the pooled set")

    # No run recorded: nulls, not zeros.
    empty = report_json(zoq, known_file("empty.jsonl"))["configurations"][0]
    check(empty["runs"] == 0 and empty["solved"]["fraction"] is None
          and empty["solved"]["wilson_95"] is None and empty["fuel_to_solve"]["mean"] is None
          and set(empty["seconds_to_solve"]["quantiles"].values()) == {None},
          "an empty results file: %r" % empty)
    text = zoq.ok("report", known_file("empty.jsonl"), "--details").stdout
    check("no run recorded" in text, "an empty results file's text: %r" % text)


def read_csv(path):
    """The CSV's rows as dictionaries: through pandas where Debian's
    python3-pandas is installed (as the README reads it), else the csv
    module."""
    try:
        import pandas
    except ImportError:
        with open(path, newline="") as source:
            return list(csv.DictReader(source))
    frame = pandas.read_csv(path)
    return [{key: ("" if isinstance(value, float) and math.isnan(value) else value)
             for key, value in row.items()} for row in frame.to_dict("records")]


def case_csv(zoq, arguments, workdir):
    sweep = os.path.join(workdir, "sweep.jsonl")
    zoq.ok("evaluate", "--track", SWEEP, "--runs", "20", "--jobs", "4", "--quiet", "--out", sweep)
    files = [sweep, known_file("plain.jsonl"), known_file("tuned.jsonl")]
    out = os.path.join(workdir, "runs.csv")
    zoq.ok("report", *files, "--csv", out)
    rows = read_csv(out)
    with open(out, newline="") as source:
        header = next(csv.reader(source))
    check(len(header) == len(set(header)), "repeated columns: %r" % header)
    for column in ("configuration", "label", "instance", "evaluation_seed", "fuel", "plugin_hash",
                   "hyperparameters_hash", "clause_ratio_permille", "run", "seed", "status",
                   "satisfied", "fuel_used", "seconds"):
        check(column in header, "the CSV lacks column %r: %r" % (column, header))
    # A run is known by its configuration (hyperparameters, instance, a
    # range's value) and number: the seeds repeat across configurations.
    recorded = {}
    for path in files:
        lines = lines_of(path)
        line = json.loads(lines[0])
        for text in lines[1:-1]:
            row = json.loads(text)
            recorded[(line["hyperparameters_hash"] or "", row.get("instance_hash") or "",
                      row.get("track") or "", row["run"])] = row
    check(len(rows) == len(recorded) == 3 * 20 + 24, "%d CSV rows for %d runs" % (len(rows), len(recorded)))
    for row in rows:
        source = recorded[(row["hyperparameters_hash"], row["instance_hash"], row["track"], int(row["run"]))]
        check(str(row["satisfied"]).lower() == str(source["satisfied"]).lower()
              and str(row["fuel_used"]).replace(".0", "") == ("" if source["fuel_used"] is None else str(source["fuel_used"]))
              and row["status"] == source["status"] and row["seed"] == "0x" + source["seed"],
              "CSV row %r against %r" % (row, source))
        if "track" in source and source["track"]:
            ratio = int(source["track"].rsplit("=", 1)[1])
            check(int(float(row["clause_ratio_permille"])) == ratio and int(float(row["fuel"])) > 10 ** 18,
                  "CSV row %r lacks its configuration's fields" % row)
        else:
            check(int(float(row["fuel"])) == 1000 and row["clause_ratio_permille"] == "",
                  "CSV row %r lacks its configuration's fields" % row)
    # Files of format version 2 name no plug-in: the name of the file's.
    check({row["plugin"] for row in rows} == {"sat_varnel"}, "plugin names: %r" % {row["plugin"] for row in rows})
    labels = {row["configuration"]: row["label"] for row in rows}
    check(len(labels) == 5 and any("," in label for label in labels.values()),
          "configurations and their quoted labels: %r" % labels)


def case_instance_set_pooled(zoq, arguments, workdir):
    # SATLIB files as an instance set, given out of natural order; the same
    # files evaluated one by one pool alike.
    directory = os.path.join(arguments_data(), "satlib", "uf20-91")
    names = ["uf20-010.cnf", "uf20-01.cnf", "uf20-02.cnf"]
    together = os.path.join(workdir, "set.jsonl")
    zoq.ok("evaluate", *[os.path.join(directory, name) for name in names], "--runs", "8",
           "--seed", SEED, "--jobs", "4", "--quiet", "--out", together)
    files = []
    for name in names:
        out = os.path.join(workdir, name + ".jsonl")
        zoq.ok("evaluate", os.path.join(directory, name), "--runs", "8", "--seed", SEED,
               "--jobs", "4", "--quiet", "--out", out)
        files.append(out)
    pooled = None
    for given in ([together], files):
        report = report_json(zoq, *given)
        check(len(report["instance_sets"]) == 1, "instance sets: %r" % report["instance_sets"])
        found = report["instance_sets"][0]
        check([os.path.basename(each["instance"]) for each in found["instances"]]
              == ["uf20-01.cnf", "uf20-02.cnf", "uf20-010.cnf"],
              "not in natural order: %r" % [each["instance"] for each in found["instances"]])
        check(found["pooled"]["runs"] == 24 and found["pooled"]["solved"]["count"]
              == sum(each["solved"]["count"] for each in found["instances"]), "pooled: %r" % found["pooled"])
        figures = {key: found["pooled"][key] for key in ("runs", "statuses", "solved", "fuel_to_solve")}
        check(pooled is None or figures == pooled, "the files one by one pool otherwise")
        pooled = figures
    text = zoq.ok("report", together, "--details").stdout
    check("instance set: 3 instances" in text and "all 3 pooled" in text
          and text.index("uf20-02.cnf  ") < text.index("uf20-010.cnf  "), "instance set text: %r" % text)
    # One curve for the set; with --by instance one per instance, and past
    # ten curves a legend in two columns that keeps every curve apart.
    pooled_svg, each_svg = os.path.join(workdir, "set.svg"), os.path.join(workdir, "each.svg")
    zoq.ok("report", together, "--svg", pooled_svg)
    zoq.ok("report", together, "--svg", each_svg, "--by", "instance")
    for path, curves in [(pooled_svg, 1), (each_svg, 3)]:
        root = ElementTree.parse(path).getroot()
        drawn = root.findall("{http://www.w3.org/2000/svg}path")
        check(len(drawn) == curves, "%s draws %d curves, not %d" % (path, len(drawn), curves))
    result = zoq.run("report", *files, "--svg", each_svg, "--by", "file")
    check(result.returncode == 2 and "--by" in result.stderr, "--by file: %r" % result.stderr)


def study_file(*parts):
    """A file or directory of the hand-made study in results format 3."""
    return known_file(os.path.join(*parts))


def study_lines(path):
    """A hand-made results file's configuration line and rows."""
    lines = [line for line in lines_of(path) if line]
    return json.loads(lines[0]), [json.loads(line) for line in lines[1:]]


def case_report_study(zoq, arguments, workdir):
    # Two plug-ins and an external solver on one instance set, given as a
    # directory: compared in seconds (the external solver has no fuel),
    # ranked by PAR-2, the instance sets paired, every status shown.
    report = report_json(zoq, study_file("study"))
    check(report["measure"] == "seconds", "measure: %r" % report["measure"])
    files = ["minisat.jsonl", "sat_probsat.jsonl", "sat_varnel.jsonl"]
    # minisat's UNSATISFIABLE on an instance that the runs solve decides nothing.
    satisfiable = {row["instance_hash"] for name in files
                   for row in study_lines(study_file("study", name))[1] if row["satisfied"]}
    summary = {entry["label"]: entry for entry in report["summary"]}
    check(sorted(summary) == ["6 instances, minisat", "6 instances, sat_probsat",
                              "6 instances, sat_varnel"], "labels: %r" % sorted(summary))
    for name in files:
        line, rows = study_lines(study_file("study", name))
        label = "6 instances, " + name[:-len(".jsonl")]
        decided = [row["satisfied"] or row["status"] == "unsatisfiable"
                   and row["instance_hash"] not in satisfiable for row in rows]
        for factor, key in ((2, "par2"), (10, "par10")):
            expected = sum(row["seconds"] if done else factor * line["time_limit"]
                           for row, done in zip(rows, decided)) / len(rows)
            check(math.isclose(summary[label][key], expected, rel_tol=1e-12),
                  "%s %s: %r, not %r" % (label, key, summary[label][key], expected))
        check(summary[label]["solved"] == sum(row["satisfied"] for row in rows), "%s solved" % label)
    ranks = sorted(report["summary"], key=lambda entry: entry["par2"])
    check([entry["rank"] for entry in ranks] == [1, 2, 3], "ranks by PAR-2: %r" % ranks)
    check(summary["6 instances, minisat"]["failures"]
          == {"crashed": 1, "wrong_model": 1, "wrong_unsatisfiable": 1},
          "external statuses: %r" % summary["6 instances, minisat"]["failures"])
    pooled = report["pooled_comparisons"]
    check(len(pooled) == 3 and all(pair["instances"] == 6 and pair["exact"] for pair in pooled),
          "pooled comparisons: %r" % pooled)
    # Holm over three pairs: the smallest p times 3, and never below the
    # unadjusted p.
    smallest = min(pair["p_value"] for pair in pooled)
    check(any(math.isclose(pair["holm_adjusted_p"], min(1, 3 * smallest)) for pair in pooled)
          and all(pair["holm_adjusted_p"] >= pair["p_value"] for pair in pooled),
          "Holm: %r" % pooled)
    # minisat decides =1+1.cnf in its median run, sat_probsat runs out of
    # time twice; every instance's median differs, so all six take part.
    first = next(pair for pair in pooled if (pair["first"], pair["second"]) == (0, 1))
    check(first["only_first"] == 1 and first["only_second"] == 0 and first["nonzero"] == 6
          and first["negative_rank_sum"] == 21 and math.isclose(first["p_value"], 2 / 64),
          "minisat against sat_probsat: %r" % first)

    text = zoq.ok("report", study_file("study")).stdout
    check(text.startswith("summary: 3 configurations, ranked by PAR-2 in seconds")
          and "wrong_model 1" in text and "Holm-adjusted" in text and "Wilcoxon" in text
          and len(text.splitlines()) < 20, "the summary: %r" % text)
    details = zoq.ok("report", study_file("study"), "--details").stdout
    check("\x1b" not in details and "\\x1b[31mred.cnf" in details.lower(),
          "an escape in an instance's name reaches the text: %r" % details)
    check("solver       minisat {file}" in details, "the external solver's section: %r" % details)

    # Plots: the cactus plot of all three, the scatter of two chosen.
    cactus, scatter = os.path.join(workdir, "cactus.svg"), os.path.join(workdir, "scatter.svg")
    result = zoq.run("report", study_file("study"), "--scatter", scatter)
    check(result.returncode == 2 and "--select" in result.stderr and not os.path.exists(scatter)
          and result.stderr.count("\n") == 1 and "\\x0a" not in result.stderr
          and "'6 instances, minisat'" in result.stderr,
          "a scatter of three, refused on one line naming each: %r" % result.stderr)
    zoq.ok("report", study_file("study"), "--cactus", cactus, "--select", "plugin=sat_varnel,minisat",
           "--scatter", scatter)
    for path, series in [(cactus, 2), (scatter, 2)]:
        root = ElementTree.parse(path).getroot()
        texts = "".join(element.text or "" for element in root.iter("{http://www.w3.org/2000/svg}text"))
        check("minisat" in texts and "sat_varnel" in texts and "sat_probsat" not in texts,
              "%s: %r" % (path, texts))
        png = path + ".png"
        subprocess.run([arguments.rsvg_convert, path, "-o", png], check=True, timeout=120)
        with open(png, "rb") as source:
            check(source.read(8) == b"\x89PNG\r\n\x1a\n", "%s did not render" % path)
    root = ElementTree.parse(scatter).getroot()
    rings = [element for element in root.iter("{http://www.w3.org/2000/svg}circle")
             if element.get("fill") == "none"]
    check(len(rings) == 6 + 1, "the scatter has %d points (and a legend ring), not 6" % (len(rings) - 1))


def case_report_select_and_grid(zoq, arguments, workdir):
    # A grid's points in clear, in natural order of the directory's files;
    # --select by a hyperparameter's value (2.30 is 2.3), by plug-in name.
    report = report_json(zoq, study_file("grid"))
    check([entry["label"] for entry in report["configurations"]] == ["cb=1.8", "cb=2.3", "cb=10"],
          "grid labels: %r" % [entry["label"] for entry in report["configurations"]])
    check(report["measure"] == "fuel" and len(report["comparisons"]) == 3
          and all("holm_adjusted_p" in pair for pair in report["comparisons"]),
          "grid comparisons: %r" % report["comparisons"])
    chosen = report_json(zoq, study_file("grid"), "--select", "cb=2.30,10")
    check([entry["label"] for entry in chosen["configurations"]] == ["cb=2.3", "cb=10"],
          "--select cb=2.30,10: %r" % chosen["configurations"])
    both = report_json(zoq, study_file("grid"), study_file("study"), "--select", "plugin=sat_probsat",
                       "--select", "eps=0.9")
    check(len(both["configurations"]) == 3, "--select plugin and eps: %r" % both["configurations"])
    seconds = report_json(zoq, study_file("grid"), "--seconds")
    check(seconds["measure"] == "seconds" and "seconds" in seconds["comparisons"][0]["sign_test"]["test"],
          "--seconds: %r" % seconds["comparisons"][0])
    for arguments_given, fragment in [
            (["--select", "cx=1"], "no configuration has a key 'cx'"),
            (["--select", "cb=3"], "leaves no configuration"),
            (["--select", "cb"], "KEY=VALUE")]:
        result = zoq.run("report", study_file("grid"), *arguments_given)
        check(result.returncode == 2 and fragment in result.stderr,
              "%r: %r" % (arguments_given, result.stderr))
    result = zoq.run("report", workdir)
    check(result.returncode == 2 and "no *.jsonl" in result.stderr, "an empty directory: %r" % result.stderr)
    # A FIFO or a directory named *.jsonl inside is left out, named.
    directory = os.path.join(workdir, "grid")
    shutil.copytree(study_file("grid"), directory)
    os.mkfifo(os.path.join(directory, "pipe.jsonl"))
    os.mkdir(os.path.join(directory, "inner.jsonl"))
    result = zoq.run("report", directory, "--json")
    check(result.returncode == 0 and len(json.loads(result.stdout)["configurations"]) == 3
          and "pipe.jsonl': not a regular file" in result.stderr
          and "inner.jsonl': not a regular file" in result.stderr,
          "non-regular members: %r" % result.stderr)

    # One track by a range and by itself is one configuration, with the
    # runs of both files.
    track = report_json(zoq, study_file("track"))
    counts = {entry["label"]: entry["runs"] for entry in track["configurations"]}
    check(counts == {"clause_ratio_permille=4100": 2, "clause_ratio_permille=4200": 4},
          "a track by a range and by itself: %r" % counts)


def case_report_csv_cells(zoq, arguments, workdir):
    out = os.path.join(workdir, "study.csv")
    zoq.ok("report", study_file("study"), "--csv", out)
    with open(out, newline="", encoding="utf-8") as source:
        text = source.read()
    check("\x1b" not in text, "an ESC reaches the CSV")
    with open(out, newline="", encoding="utf-8") as source:
        rows = list(csv.DictReader(source))
    check({row["plugin"] for row in rows} == {"sat_varnel", "sat_probsat", "minisat"},
          "the plugin column: %r" % {row["plugin"] for row in rows})
    instances = {row["instance"] for row in rows}
    check("'/data/study/=1+1.cnf" not in instances and "/data/study/=1+1.cnf" in instances,
          "instances: %r" % instances)
    statuses = {row["status"] for row in rows}
    check({"wrong_model", "crashed", "wrong_unsatisfiable", "time_limit", "ok"} <= statuses,
          "statuses: %r" % statuses)
    check(all(row["seed"].startswith("0x") and len(row["seed"]) == 66 for row in rows)
          and all(row["evaluation_seed"] == "0x" + "5e" * 32 for row in rows),
          "seeds: %r" % rows[0])
    check(all(row["plugin_file"] == "" for row in rows if row["plugin"] == "minisat"), "plugin_file")
    # Cells that a spreadsheet would run as formulas start with an
    # apostrophe: a hand-made file whose instance and error start with = and -.
    hostile = os.path.join(workdir, "hostile.jsonl")
    line, rows_in = study_lines(study_file("study", "minisat.jsonl"))
    line["instances"][0]["path"] = "=HYPERLINK(\"x\")"
    for row in rows_in:
        if row["instance_hash"] == line["instances"][0]["hash"]:
            row["instance"] = "=HYPERLINK(\"x\")"
            row["status"], row["satisfied"], row["error"] = "error", False, "-2+3\u001b"
    with open(hostile, "w") as target:
        for value in [line] + rows_in:
            target.write(json.dumps(value) + "\n")
    out = os.path.join(workdir, "hostile.csv")
    zoq.ok("report", hostile, "--csv", out)
    with open(out, newline="", encoding="utf-8") as source:
        rows = list(csv.DictReader(source))
    cells = [value for row in rows for value in row.values()]
    check("'=HYPERLINK(\"x\")" in cells and "'-2+3\\x1B" in cells
          and not any(cell.startswith(("=", "+", "@")) for cell in cells)
          and not any(cell.startswith("-") and not cell.lstrip("-").replace(".", "").isdigit()
                      for cell in cells),
          "formula cells: %r" % [cell for cell in cells if "HYPER" in cell or "2+3" in cell])
    # A results file's path that is not UTF-8 and holds an ESC: escaped in
    # the text, replaced in the JSON, never a crash.
    strange = os.path.join(workdir, os.fsdecode(b"\xff\x1b.jsonl"))
    shutil.copy(study_file("study", "minisat.jsonl"), strange)
    text = zoq.ok("report", strange, "--details").stdout
    check("\\xff\\x1b.jsonl" in text and "\x1b" not in text, "a strange path in the text: %r" % text)
    report = report_json(zoq, strange)
    check(report["configurations"][0]["files"][0].endswith("\ufffd\x1b.jsonl"),
          "a strange path in the JSON: %r" % report["configurations"][0]["files"])
    try:
        import pandas
    except ImportError:
        return
    frame = pandas.read_csv(os.path.join(workdir, "study.csv"))
    check(frame["seed"].dtype == object and frame["evaluation_seed"].dtype == object
          and frame["num_variables"].isna().all(), "pandas types: %r" % frame.dtypes)


CASES = cases_of(globals())


DATA = []


def arguments_data():
    return DATA[0]


OPTIONS = {"--zoq": REQUIRED, "--data": REQUIRED, "--emulator": "",
           "--rsvg-convert": "rsvg-convert"}


def main():
    def prepare(arguments):
        DATA.append(arguments.data)
        return Zoq(arguments.zoq, arguments.emulator)
    return run_case(CASES, OPTIONS, prepare, "zoq-evaluate-")


if __name__ == "__main__":
    sys.exit(main())
