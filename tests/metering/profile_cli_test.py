#!/usr/bin/python3
"""`zoq profile` on the profiling build: exact, not sampled.

For several instances (generated, from a file, with hyperparameters), the
profile's total equals the fuel that the product build charges for the same
solve, to the unit; the functions' self fuel adds up to it; the exported
entry point's inclusive fuel is the whole total.  The callgrind file reads
back through callgrind_annotate with the same total.  Bad arguments end
with status 2 and a message that names them; a product build under a
name of no known plug-in is refused (under its own name the profiling build
beside it is loaded).

usage: profile_cli_test.py --zoq ZOQ --product LIBZOQ --data TESTS_DATA
                           [--emulator 'qemu-aarch64 -L SYSROOT'] CASE
       profile_cli_test.py --list
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import REQUIRED, cases_of, check, run_case  # noqa: E402

SEED_A = "0" * 64
SEED_B = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"


def run(command, arguments, expected_status=0):
    result = subprocess.run(command + arguments, capture_output=True, text=True, timeout=600)
    check(result.returncode == expected_status, "zoq %s exited with %d, expected %d: %s"
          % (" ".join(arguments), result.returncode, expected_status, result.stderr))
    return result


def product_fuel(command, product, instance):
    outcome = json.loads(run(command, ["solve"] + instance + ["--plugin", product, "--json"]).stdout)
    check(outcome["status"] == "ok", "product solve %r: %r" % (instance, outcome["status"]))
    return 9223372036854775807 - outcome["fuel_remaining"]


def exact_profile(command, product, instance):
    """The profile of `instance` adds up, and to what the product charges."""
    report = json.loads(run(command, ["profile"] + instance + ["--json"]).stdout)
    total = report["total_fuel"]
    functions = report["functions"]
    check(total == product_fuel(command, product, instance),
          "%r: profile total %d, product fuel %d"
          % (instance, total, product_fuel(command, product, instance)))
    check(sum(f["self_fuel"] for f in functions) == total,
          "%r: self fuel adds up to %d, total %d"
          % (instance, sum(f["self_fuel"] for f in functions), total))
    for function in functions:
        check(sum(line["fuel"] for line in function["lines"]) == function["self_fuel"],
              "%s: its lines do not add up to its self fuel" % function["name"])
        check(function["self_fuel"] <= function["inclusive_fuel"] <= total,
              "%s: inclusive %d outside [self %d, total %d]"
              % (function["name"], function["inclusive_fuel"], function["self_fuel"], total))
        check(function["calls"] >= 1, "%s listed without a call" % function["name"])
    check([f["self_fuel"] for f in functions] == sorted((f["self_fuel"] for f in functions),
                                                        reverse=True),
          "functions not ordered by self fuel")
    entry = [f for f in functions if f["name"] == "entry_point"]
    check(len(entry) == 1 and entry[0]["inclusive_fuel"] == total and entry[0]["calls"] == 1,
          "%r: entry_point %r" % (instance, entry))
    return report


def table(command, instance, report):
    text = run(command, ["profile"] + instance + ["--top", "3"]).stdout
    rows = text.splitlines()
    check(len(rows) == 6 and rows[0].split()[:2] == ["self", "fuel"], "table:\n" + text)
    top = report["functions"][0]
    check(rows[1].split()[0] == str(top["self_fuel"]) and rows[1].endswith(top["name"]),
          "first row %r, expected %r" % (rows[1], top["name"]))
    check(re.fullmatch(r"\s*\.\.\.\s+\(%d more functions\)" % (len(report["functions"]) - 3),
                       rows[4]) is not None, "row %r" % rows[4])
    check(rows[5].split()[:2] == [str(report["total_fuel"]), "100.00%"], "total row %r" % rows[5])


def callgrind(command, instance, report, directory):
    path = os.path.join(directory, "callgrind.out")
    run(command, ["profile"] + instance + ["--callgrind", path])
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", path],
                               capture_output=True, text=True, timeout=120)
    check(annotated.returncode == 0, "callgrind_annotate: " + annotated.stderr)
    total = "{:,}".format(report["total_fuel"])
    check(re.search(r"^%s \(100\.0%%\)\s+PROGRAM TOTALS$" % re.escape(total), annotated.stdout,
                    re.M) is not None, "callgrind_annotate totals:\n" + annotated.stdout)
    check(re.search(r"^[0-9,]+ \([ 0-9.]+%\)\s+zoq-binary/src/entry_point\.cpp:entry_point$",
                    annotated.stdout, re.M) is not None,
          "no inclusive fuel of entry_point:\n" + annotated.stdout)
    # Self fuel by file and function, every one of them: it adds up to the
    # total (inlined code counts under its own file).
    self_view = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", path],
                               capture_output=True, text=True, timeout=120)
    check(self_view.returncode == 0, "callgrind_annotate: " + self_view.stderr)
    listing = self_view.stdout.split("file:function", 1)[-1]
    costs = [int(m.group(1).replace(",", ""))
             for m in re.finditer(r"^\s*([0-9][0-9,]*) \([ 0-9.]+%\)\s+\S", listing, re.M)]
    check(sum(costs) == report["total_fuel"],
          "callgrind_annotate's self fuel adds up to %d, total %d:\n%s"
          % (sum(costs), report["total_fuel"], self_view.stdout))


def failed_solve_keeps_callgrind_file(command, directory):
    """A solve that fails leaves an earlier file at the path as it was, and
    nothing beside it."""
    path = os.path.join(directory, "kept", "callgrind.out")
    os.makedirs(os.path.dirname(path))
    with open(path, "w") as file:
        file.write("an earlier profile\n")
    run(command, ["profile", "--track", "num_variables=50,clause_ratio_permille=4200",
                  "--hyperparameters", "{not json", "--callgrind", path], expected_status=1)
    with open(path) as file:
        check(file.read() == "an earlier profile\n", "a failed solve changed the callgrind file")
    check(os.listdir(os.path.dirname(path)) == ["callgrind.out"],
          "a failed solve left %r" % os.listdir(os.path.dirname(path)))


def bad_arguments(command, product, directory):
    track = ["--track", "num_variables=50,clause_ratio_permille=4200"]
    missing = os.path.join(directory, "missing", "file")
    # The product under a name of no known plug-in: --plugin loads it as it
    # is (under its own name it finds the profiling build beside it).
    renamed_product = os.path.join(directory, "renamed-product.so")
    shutil.copyfile(product, renamed_product)
    # (arguments, status, words the message must hold)
    cases = [
        (track + ["--top", "0"], 2, "--top '0'"),
        (track + ["--top", "many"], 2, "--top 'many'"),
        (track + ["--hyperparameters", "@" + missing], 2, missing),
        (track + ["--callgrind", missing], 2, missing),
        (track + ["--bogus"], 2, "--bogus"),
        ([], 2, "either an instance file or --track"),
        (["--track", "num_variables=0"], 2, "track"),
        ([missing], 2, missing),
        # Refused before any solve, as a plug-in that cannot be loaded is.
        (track + ["--plugin", renamed_product], 2, "not a profiling build"),
    ]
    for arguments, status, words in cases:
        result = run(command, ["profile"] + arguments, expected_status=status)
        check(words in result.stderr, "zoq profile %s: %r lacks %r"
              % (" ".join(arguments), result.stderr, words))
        check(result.stdout == "", "zoq profile %s printed %r" % (" ".join(arguments),
                                                                   result.stdout))


HYPERPARAMETER_TEXT = '{"unused": [1, 2, {"deep": true}]}'
FIRST_INSTANCE = ["--track", "num_variables=300,clause_ratio_permille=4200", "--seed", SEED_A]


def case_exact_totals(command, arguments, workdir):
    """Generated, from a file, with hyperparameters: each profile exact."""
    hyperparameters = os.path.join(workdir, "hyperparameters.json")
    with open(hyperparameters, "w") as file:
        file.write(HYPERPARAMETER_TEXT)
    instances = [
        FIRST_INSTANCE,
        ["--track", "num_variables=300,clause_ratio_permille=4200", "--seed", SEED_B],
        ["--track", "num_variables=1000,clause_ratio_permille=4000", "--seed", SEED_B],
        [os.path.join(arguments.data, "satlib", "uf20-01-original-trailer.cnf")],
        FIRST_INSTANCE + ["--hyperparameters", HYPERPARAMETER_TEXT],
    ]
    reports = [exact_profile(command, arguments.product, i) for i in instances]
    check(reports[0]["total_fuel"] != reports[1]["total_fuel"],
          "two seeds, one total: the profile does not follow the solve")
    check(reports[4]["total_fuel"] > reports[0]["total_fuel"],
          "parsing the hyperparameters charged nothing")
    from_file = FIRST_INSTANCE + ["--hyperparameters", "@" + hyperparameters, "--json"]
    check(json.loads(run(command, ["profile"] + from_file).stdout)["total_fuel"]
          == reports[4]["total_fuel"], "--hyperparameters @FILE is not the file's text")
    print("%d instances profiled exactly" % len(instances))


def case_table(command, arguments, workdir):
    table(command, FIRST_INSTANCE, exact_profile(command, arguments.product, FIRST_INSTANCE))


def case_callgrind(command, arguments, workdir):
    callgrind(command, FIRST_INSTANCE, exact_profile(command, arguments.product, FIRST_INSTANCE),
              workdir)
    failed_solve_keeps_callgrind_file(command, workdir)


def case_bad_arguments(command, arguments, workdir):
    bad_arguments(command, arguments.product, workdir)


CASES = cases_of(globals())


OPTIONS = {"--zoq": REQUIRED, "--product": REQUIRED, "--data": REQUIRED,
           "--emulator": ""}


def main():
    return run_case(CASES, OPTIONS,
                    lambda arguments: shlex.split(arguments.emulator) + [arguments.zoq],
                    "zoq-profile-cli-")


if __name__ == "__main__":
    sys.exit(main())
