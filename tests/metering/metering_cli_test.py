#!/usr/bin/python3
"""The metering as the `zoq` command reports it: a tiny budget ends with
status "fuel_exhausted" and the signature of the exhaustion line, a large
one with the fuel used, the signature and the memory peak, the same in
every run.

usage: metering_cli_test.py --zoq ZOQ [--emulator 'qemu-aarch64 -L SYSROOT'] CASE
       metering_cli_test.py --list
"""
import json
import os
import re
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import REQUIRED, cases_of, check, run_case  # noqa: E402

TRACK = "num_variables=100,clause_ratio_permille=4200"
SEED = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"
LARGE_BUDGET = "1000000000000"


def zoq(command, *arguments, status=0):
    """`zoq solve`; status 0 for a call that returned, 1 for one that did not."""
    result = subprocess.run(command + ["solve", "--track", TRACK, "--seed", SEED] + list(arguments),
                            capture_output=True, text=True, timeout=600)
    check(result.returncode == status, "zoq solve %s exited with %d: %s"
          % (" ".join(arguments), result.returncode, result.stderr))
    return result


def exhaustion(command):
    result = zoq(command, "--fuel", "1000", "--json", status=1)
    outcome = json.loads(result.stdout)
    check(outcome["status"] == "fuel_exhausted", "status %r" % outcome["status"])
    # With --json the plug-in's own output goes to standard error: exactly
    # the exhaustion line.
    line = re.fullmatch(r"\nRuntime signature: ([0-9]+)\n", result.stderr)
    check(line is not None, "plug-in output %r" % result.stderr)
    check(int(outcome["runtime_signature"]) == int(line.group(1)),
          "signature %r, line %r" % (outcome["runtime_signature"], result.stderr))
    return int(outcome["runtime_signature"])


def large_budget(command):
    outcome = json.loads(zoq(command, "--fuel", LARGE_BUDGET, "--json").stdout)
    check(outcome["status"] == "ok", "status %r" % outcome["status"])
    check(0 < outcome["fuel_remaining"] < int(LARGE_BUDGET),
          "fuel_remaining %r" % outcome["fuel_remaining"])

    summary = zoq(command, "--fuel", LARGE_BUDGET).stdout
    used = re.search(r"^fuel: (-?[0-9]+) remaining, ([0-9]+) used of " + LARGE_BUDGET + "$",
                     summary, re.M)
    check(used is not None, "no fuel line in:\n" + summary)
    check(int(used.group(1)) == outcome["fuel_remaining"], "fuel differs between runs")
    signature = re.search(r"^runtime signature: ([0-9]+)$", summary, re.M)
    check(signature is not None and int(signature.group(1)) == int(outcome["runtime_signature"]),
          "signature differs between runs:\n" + summary)
    peak = re.search(r"^memory: current 0, total ([0-9]+), peak ([0-9]+) bytes$", summary, re.M)
    check(peak is not None and int(peak.group(2)) > 0, "no memory line in:\n" + summary)
    return int(outcome["runtime_signature"])


def case_exhaustion(command, arguments, workdir):
    check(exhaustion(command) == exhaustion(command),
          "the exhaustion signature differs between runs")


def case_whole_solve(command, arguments, workdir):
    check(large_budget(command) != exhaustion(command),
          "a whole solve and an exhausted one have the same signature")


CASES = cases_of(globals())


OPTIONS = {"--zoq": REQUIRED, "--emulator": ""}


def main():
    return run_case(CASES, OPTIONS,
                    lambda arguments: shlex.split(arguments.emulator) + [arguments.zoq],
                    "zoq-metering-cli-")


if __name__ == "__main__":
    sys.exit(main())
