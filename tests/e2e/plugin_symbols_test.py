#!/usr/bin/python3
"""The shared object's dynamic interface: exactly the seven exports, and no
import that would let it allocate or draw randomness behind the host's back.
The profiling build exports its profile table as well (--also-export).
Each plug-in holds only its own algorithm's code: no symbol of another's
namespace (--without), not even a local one.

usage: plugin_symbols_test.py --nm LLVM_NM [--also-export NAME]... [--without NAMESPACE]...
                              PLUGIN
"""
import argparse
import re
import subprocess
import sys

EXPORTS = {
    "entry_point",
    "help",
    "__fuel_remaining",
    "__runtime_signature",
    "__curr_memory_usage",
    "__total_memory_usage",
    "__max_memory_usage",
}

# Allocation other than through zoq_alloc and friends, and operating-system
# randomness.
FORBIDDEN_IMPORTS = {
    "malloc", "calloc", "realloc", "reallocarray", "free", "aligned_alloc", "posix_memalign",
    "memalign", "valloc", "pvalloc",
    "getrandom", "getentropy", "rand", "rand_r", "random", "random_r", "srand", "srandom",
    "arc4random", "arc4random_buf", "arc4random_uniform",
}
FORBIDDEN_IMPORT_PATTERN = re.compile(r"^_Z(nw|na|dl|da)")  # operator new / delete
FORBIDDEN_BYTES = [b"/dev/urandom", b"/dev/random"]


def dynamic_symbols(nm, plugin, which):
    listing = subprocess.run([nm, "-D", which, plugin], check=True, capture_output=True, text=True)
    names = set()
    for line in listing.stdout.splitlines():
        fields = line.split()
        if fields:
            names.add(fields[-1].split("@")[0])
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", required=True)
    parser.add_argument("--also-export", action="append", default=[])
    parser.add_argument("--without", action="append", default=[])
    parser.add_argument("plugin")
    arguments = parser.parse_args()

    failures = []
    expected = EXPORTS | set(arguments.also_export)
    exported = dynamic_symbols(arguments.nm, arguments.plugin, "--defined-only")
    if exported != expected:
        failures.append("exports differ: extra %s, missing %s"
                        % (sorted(exported - expected), sorted(expected - exported)))

    imported = dynamic_symbols(arguments.nm, arguments.plugin, "--undefined-only")
    forbidden = sorted(name for name in imported
                       if name in FORBIDDEN_IMPORTS or FORBIDDEN_IMPORT_PATTERN.match(name))
    if forbidden:
        failures.append("forbidden imports: %s" % forbidden)
    for needed in ("zoq_alloc", "zoq_alloc_zeroed", "zoq_realloc", "zoq_dealloc",
                   "zoq_handle_alloc_error"):
        if needed not in imported:
            failures.append("does not import %s" % needed)

    if arguments.without:
        listing = subprocess.run([arguments.nm, "-C", "--defined-only", arguments.plugin],
                                 check=True, capture_output=True, text=True)
        for namespace in arguments.without:
            held = sorted({line.split(None, 2)[-1] for line in listing.stdout.splitlines()
                           if namespace + "::" in line})
            if held:
                failures.append("holds %d symbols of %s, such as %s"
                                % (len(held), namespace, held[0]))

    with open(arguments.plugin, "rb") as shared_object:
        contents = shared_object.read()
    for needle in FORBIDDEN_BYTES:
        if needle in contents:
            failures.append("mentions %s" % needle.decode())

    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("exports: %s" % sorted(exported))
        print("imports checked: %d" % len(imported))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
