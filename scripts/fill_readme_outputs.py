#!/usr/bin/env python3
"""Puts the outputs that scripts/make-docs.sh records into README.md.

usage: scripts/fill_readme_outputs.py [--check] README OUTPUTS_DIR

README shows each recorded output as an indented block between two marker
lines of its own:

    <!-- output: NAME -->
        ...the block, replaced with OUTPUTS_DIR/NAME.txt...
    <!-- end output -->

Everything between the markers is replaced with the file's lines, indented
by four spaces, with a blank line on either side.  A marker without its end,
an end without its marker, or a NAME without its file is an error (status
2), and README is left as it was.  --check writes nothing and exits 1 when
README would change.
"""

import os
import re
import sys

BEGIN = re.compile(r"^<!-- output: ([A-Za-z0-9_.-]+) -->$")
END = "<!-- end output -->"


def fail(message):
    print(f"fill_readme_outputs.py: {message}", file=sys.stderr)
    sys.exit(2)


def block(path):
    with open(path, encoding="utf-8") as file:
        lines = file.read().rstrip("\n").split("\n")
    return [""] + [("    " + line).rstrip() for line in lines] + [""]


def filled(readme_lines, outputs, readme):
    result, name, start = [], None, 0
    for number, line in enumerate(readme_lines, 1):
        marker = BEGIN.match(line)
        if name is None:
            result.append(line)
            if marker:
                name, start = marker.group(1), number
                path = os.path.join(outputs, name + ".txt")
                if not os.path.isfile(path):
                    fail(f"{readme}:{number}: no recorded output {path}")
                result.extend(block(path))
            elif line == END:
                fail(f"{readme}:{number}: '{END}' without its marker")
        elif line == END:
            result.append(line)
            name = None
        elif marker:
            fail(f"{readme}:{number}: a marker inside the output that starts at line {start}")
    if name is not None:
        fail(f"{readme}:{start}: the output '{name}' has no '{END}'")
    return result


def main(arguments):
    check = arguments[:1] == ["--check"]
    if check:
        arguments = arguments[1:]
    if len(arguments) != 2:
        fail("usage: scripts/fill_readme_outputs.py [--check] README OUTPUTS_DIR")
    readme, outputs = arguments
    with open(readme, encoding="utf-8") as file:
        before = file.read().split("\n")
    after = filled(before, outputs, readme)
    if after == before:
        return 0
    if check:
        print(f"{readme} differs from the outputs in {outputs}", file=sys.stderr)
        return 1
    with open(readme + ".part", "w", encoding="utf-8") as file:
        file.write("\n".join(after))
    os.replace(readme + ".part", readme)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
