"""What the test scripts share: a failed check, a skipped case, and
running one named case in a temporary directory with the script's own
arguments.

Each script's cases are the functions named case_NAME in it (cases_of);
`SCRIPT --list` prints their names, one a line, and the build makes one
ctest test of each (zoq_add_script_cases in tests/CMakeLists.txt), so a
case written here is a case that runs."""

import argparse
import sys
import tempfile

# ctest's SKIP_RETURN_CODE for a case that skips.
SKIPPED = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def cases_of(namespace):
    """The functions named case_NAME in a module's globals, by NAME."""
    return {name[len("case_"):]: function for name, function in namespace.items()
            if name.startswith("case_")}


def compressions_read(usage):
    """The compressed instance formats a zoq reads, from its `--help` text
    (a cross-built zoq may lack a library)."""
    lines = [line for line in usage.splitlines() if "compressed instance files:" in line]
    check(len(lines) == 1, "--help does not say which compressed files it reads: %r" % usage)
    return set(lines[0].split(":", 1)[1].split()) - {"none"}


REQUIRED = None


def run_case(cases, options, prepare, prefix):
    """Parses the command line (the script's own `options`, a dict of each
    option's name and its default or REQUIRED, then the case's name), runs
    the case as case(prepare(arguments), arguments, workdir) and returns
    the exit status: 0 passed, 1 failed, SKIPPED skipped.  `--list` alone
    prints the cases' names instead."""
    if sys.argv[1:] == ["--list"]:
        print("\n".join(sorted(cases)))
        return 0
    parser = argparse.ArgumentParser()
    for name, default in options.items():
        if default is REQUIRED:
            parser.add_argument(name, required=True)
        else:
            parser.add_argument(name, default=default)
    parser.add_argument("case", choices=sorted(cases))
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix=prefix) as workdir:
        try:
            cases[arguments.case](prepare(arguments), arguments, workdir)
        except Skip as reason:
            print("skipped: %s" % reason)
            return SKIPPED
        except Failure as failure:
            print("FAIL: %s" % failure)
            return 1
    print("ok: %s" % arguments.case)
    return 0
