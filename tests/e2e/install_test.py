#!/usr/bin/python3
"""The installed layout: `cmake --install` of this build tree into a
temporary prefix, moved elsewhere, and run from there with only its bin/ on
the PATH: zoq finds its plug-ins beside itself, and solve, evaluate, report,
profile and the cluster scripts work from the prefix.

usage: install_test.py --cmake CMAKE --build-dir DIR --data DIR
                       [--emulator 'qemu-aarch64 -L SYSROOT'] CASE
"""
import glob
import json
import os
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import REQUIRED, cases_of, check, run_case  # noqa: E402


def case_prefix(_, arguments, workdir):
    staged = os.path.join(workdir, "staged")
    installed = subprocess.run([arguments.cmake, "--install", arguments.build_dir, "--prefix",
                                staged], capture_output=True, text=True, timeout=300)
    check(installed.returncode == 0, "cmake --install failed: %s" % installed.stderr)
    # A prefix works wherever it is moved: nothing in it names the staging path.
    prefix = os.path.join(workdir, "moved", "prefix")
    os.makedirs(os.path.dirname(prefix))
    shutil.move(staged, prefix)

    built = sorted(os.path.basename(path)
                   for path in glob.glob(os.path.join(arguments.build_dir, "lib*.so")))
    plugins = sorted(os.listdir(os.path.join(prefix, "lib", "zoq")))
    check("libzoq.so" in built and plugins == built,
          "installed plug-ins %s, built %s" % (plugins, built))
    for name in ("zoq", "zoq-evaluate-parallel", "zoq-evaluate-slurm"):
        check(os.access(os.path.join(prefix, "bin", name), os.X_OK), "bin/%s is missing" % name)

    environment = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + "/usr/bin:/bin")
    emulator = shlex.split(arguments.emulator)

    def zoq(*words, status=0):
        # Run by name through the PATH, as a user would; under an emulator,
        # by the path the PATH gives.
        command = (emulator + [shutil.which("zoq", path=environment["PATH"])] if emulator
                   else ["zoq"])
        result = subprocess.run(command + list(words), capture_output=True, text=True,
                                cwd=workdir, env=environment, timeout=600)
        check(result.returncode == status, "zoq %s exited with %d, not %d: %s"
              % (" ".join(words), result.returncode, status, result.stderr))
        return result

    version = zoq("--version").stdout.splitlines()
    plugin = os.path.join(prefix, "lib", "zoq", "libzoq.so")
    check(len(version) == 2 and version[0].startswith("zoq ")
          and version[1].startswith("plug-in %s xxh3-128:" % plugin),
          "--version printed %r" % version)
    plugin_hash = version[1].split()[-1]

    instance = os.path.join(arguments.data, "satlib", "uf20-91", "uf20-01.cnf")
    solved = zoq("solve", instance, "--format", "competition", status=10).stdout
    check(solved.startswith("s SATISFIABLE\n"), "solve printed %r" % solved)

    results = os.path.join(workdir, "runs.jsonl")
    zoq("evaluate", instance, "--runs", "4", "--jobs", "2", "--quiet", "--out", results)
    with open(results) as source:
        configuration = json.loads(source.readline())
    check(configuration["plugin"] == plugin and configuration["plugin_hash"] == plugin_hash,
          "the evaluation ran %s (%s)" % (configuration["plugin"], configuration["plugin_hash"]))
    report = json.loads(zoq("report", results, "--json").stdout)
    check(report["configurations"][0]["runs"] == 4, "the report holds %r" % report)

    zoq("profile", instance, "--top", "3")
    usage = subprocess.run(["zoq-evaluate-parallel"], capture_output=True, text=True,
                           env=environment, timeout=60)
    check(usage.returncode == 2 and "usage: " in usage.stderr,
          "zoq-evaluate-parallel without arguments: %d %r" % (usage.returncode, usage.stderr))
    # Each script's --help is its own usage, under its installed name.
    for script in ("zoq-evaluate-parallel", "zoq-evaluate-slurm"):
        helped = subprocess.run([script, "--help"], capture_output=True, text=True,
                                env=environment, timeout=60)
        check(helped.returncode == 0 and helped.stderr == ""
              and helped.stdout.startswith("usage: ") and script in helped.stdout.splitlines()[0]
              and not any(code in helped.stdout for code in ("set -e", "usage()", "cluster/", "#")),
              "%s --help: %d %r %r" % (script, helped.returncode, helped.stdout, helped.stderr))

    # An installed zoq loads its own prefix's plug-ins or none: never the
    # build tree's copy.
    os.remove(plugin)
    for words in (["solve", instance], ["help"], ["evaluate", instance, "--runs", "1", "--out",
                                                   os.path.join(workdir, "again.jsonl")]):
        missing = zoq(*words, status=2)
        check("the plug-in %s is missing" % plugin in missing.stderr,
              "zoq %s without libzoq.so: %r" % (words[0], missing.stderr))
    check(("plug-in: the plug-in %s is missing" % plugin) in zoq("--version").stdout,
          "--version without libzoq.so")


CASES = cases_of(globals())


OPTIONS = {"--cmake": REQUIRED, "--build-dir": REQUIRED, "--data": REQUIRED,
           "--emulator": ""}


def main():
    return run_case(CASES, OPTIONS, lambda arguments: None, "zoq-install-")


if __name__ == "__main__":
    sys.exit(main())
