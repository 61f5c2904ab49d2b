#!/usr/bin/python3
"""What the metering pass did to the plug-in: its statistics (functions
metered, blocks instrumented, update points left after folding, flushes,
commits, accounting sites), per translation unit and in total.

Recompiles each unit of the product plug-in as the build does, with
`-mllvm -stats`, into /dev/null; the build tree is left as it is.

usage: scripts/metering_stats.py [BUILD_DIR]   (default build/native)
"""
import collections
import json
import os
import shlex
import subprocess
import sys

PLUGIN_OBJECTS = "CMakeFiles/zoq_plugin.dir/"
PREFIX = " zoq-metering - "


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/native"
    with open(os.path.join(build, "compile_commands.json")) as listing:
        commands = json.load(listing)
    total = collections.Counter()
    for entry in commands:
        arguments = shlex.split(entry["command"])
        output = arguments.index("-o") + 1
        if not arguments[output].startswith(PLUGIN_OBJECTS):
            continue
        arguments[output] = os.devnull
        compiled = subprocess.run(arguments + ["-mllvm", "-stats"], cwd=entry["directory"],
                                  capture_output=True, text=True)
        if compiled.returncode != 0:
            sys.exit("compiling %s failed:\n%s" % (entry["file"], compiled.stderr))
        unit = collections.Counter()
        for line in compiled.stderr.splitlines():
            count, _, name = line.strip().partition(PREFIX)
            if name:
                unit[name] += int(count)
        total.update(unit)
        print("%s: %s" % (os.path.relpath(entry["file"]),
                          ", ".join("%d %s" % (v, k.split(" (")[0].split(":")[0].lower())
                                    for k, v in sorted(unit.items()))))
    print("\nthe whole plug-in:")
    for name, count in sorted(total.items()):
        print("%8d  %s" % (count, name))


if __name__ == "__main__":
    main()
