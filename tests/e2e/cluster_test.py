#!/usr/bin/python3
"""The shard scripts of cluster/, run for real: GNU parallel on this
machine's job slots, and a Slurm job array on a one-node cluster that this
test starts and stops itself (munged, slurmctld and slurmd with their
configuration in a temporary directory).  Both must give the report that
one `zoq evaluate` gives.

The Slurm case needs root (the daemons run as the user that starts them
and slurmd must be able to become the job's user); otherwise it skips,
saying why.

usage: cluster_test.py --zoq ZOQ [--emulator 'qemu-aarch64 -L SYSROOT']
                       --scripts DIR CASE
       cluster_test.py --list
"""
import ctypes
import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from case_runner import Failure, REQUIRED, Skip, cases_of, check, run_case  # noqa: E402

TRACK = "num_variables=40,clause_ratio_permille=4200"
SEED = "c1" * 32
RUNS = 45
SHARDS = 3





def evaluate_arguments():
    return ["--track", TRACK, "--runs", str(RUNS), "--seed", SEED, "--jobs", "2"]


def comparable_report(zoq_command, files):
    result = subprocess.run(zoq_command + ["report", "--json"] + files, capture_output=True, text=True,
                            timeout=600)
    check(result.returncode == 0, "zoq report failed: %s" % result.stderr)
    keep = ["instance", "planned", "runs", "missing", "statuses", "solved", "fuel_to_solve", "peak_memory"]
    return [{key: entry[key] for key in keep} for entry in json.loads(result.stdout)["configurations"]]


def single_evaluation(zoq_command, workdir):
    out = os.path.join(workdir, "single.jsonl")
    subprocess.run(zoq_command + ["evaluate"] + evaluate_arguments() + ["--quiet", "--out", out],
                   check=True, timeout=600)
    return comparable_report(zoq_command, [out])


def shard_files(directory):
    return [os.path.join(directory, "shard-%d-of-%d.jsonl" % (k, SHARDS)) for k in range(1, SHARDS + 1)]


def case_parallel(zoq_command, arguments, workdir):
    script = os.path.join(arguments.scripts, "evaluate-parallel.sh")
    environment = dict(os.environ, ZOQ=shlex.join(zoq_command))
    out_dir = os.path.join(workdir, "parallel")
    for hosts in [[], ["--hosts", ":"]]:
        shutil.rmtree(out_dir, ignore_errors=True)
        subprocess.run([script, "--shards", str(SHARDS), "--out-dir", out_dir, "--slots", "2"] + hosts +
                       ["--"] + evaluate_arguments(), check=True, env=environment, timeout=600)
        check(comparable_report(zoq_command, shard_files(out_dir)) == single_evaluation(zoq_command, workdir),
              "GNU parallel's shards (%s) report otherwise than one evaluation" % hosts)
    # Slots on this machine share its CPUs: each shard's --jobs is their share.
    without_jobs = ["--track", TRACK, "--runs", str(RUNS)]
    shown = subprocess.run([script, "--shards", "3", "--out-dir", out_dir, "--slots", "3", "--"] +
                           without_jobs, capture_output=True, text=True,
                           env=dict(os.environ, ZOQ="echo"), timeout=60)
    share = max(1, len(os.sched_getaffinity(0)) // 3)
    check(shown.returncode == 0 and shown.stdout.count("--jobs %d " % share) == 3,
          "three slots without --jobs: %r" % shown.stdout)
    hosts_refused = subprocess.run([script, "--shards", "3", "--out-dir", out_dir, "--slots", "3",
                                    "--hosts", ":", "--"] + without_jobs, capture_output=True,
                                   text=True, env=environment, timeout=60)
    check(hosts_refused.returncode == 2 and "give --jobs" in hosts_refused.stderr,
          "--hosts with --slots and no --jobs: %r" % hosts_refused.stderr)
    refused = subprocess.run([script, "--shards", "2", "--out-dir", out_dir, "--"] + evaluate_arguments() +
                             ["--shard", "1/2"], capture_output=True, text=True, env=environment, timeout=60)
    check(refused.returncode == 2 and "leave it out" in refused.stderr, "--shard was not refused: %r"
          % refused.stderr)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def end_with_parent():
    """In a daemon about to start: the kernel sends it SIGTERM when this test
    ends, however it ends (a timeout's SIGKILL included), so no daemon
    outlives the test.  The daemons run in the foreground, so the request
    holds for the daemon itself."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class one_node_cluster:
    """munged, slurmctld and slurmd in the foreground, each in a session of
    its own so that stopping it ends whatever it started."""

    def __init__(self, directory):
        self.directory = directory
        self.daemons = []
        self.conf = os.path.join(directory, "slurm.conf")
        self.environment = dict(os.environ, SLURM_CONF=self.conf)

    def path(self, name):
        return os.path.join(self.directory, name)

    def start(self):
        self.programs = {}
        for program in ["munged", "slurmctld", "slurmd", "sbatch", "sinfo"]:
            found = shutil.which(program, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
            if not found:
                raise Skip("%s is not installed" % program)
            self.programs[program] = found
        if os.geteuid() != 0:
            raise Skip("the one-node Slurm cluster needs root")
        for sub in ["state", "spool"]:
            os.makedirs(self.path(sub))
        with open(self.path("munge.key"), "wb") as key:
            key.write(os.urandom(1024))
        os.chmod(self.path("munge.key"), 0o400)
        os.chmod(self.directory, 0o700)
        socket_path = self.path("munge.socket")
        self.launch([self.programs["munged"], "-F", "-f", "--key-file", self.path("munge.key"), "--socket", socket_path,
                     "--pid-file", self.path("munged.pid"), "--log-file", self.path("munged.log"),
                     "--seed-file", self.path("munged.seed")])
        self.wait_for(lambda: os.path.exists(socket_path), "munged's socket")
        with open(self.conf, "w") as conf:
            conf.write("\n".join([
                "ClusterName=zoqtest",
                "SlurmctldHost=localhost(127.0.0.1)",
                "SlurmctldPort=%d" % free_port(),
                "SlurmdPort=%d" % free_port(),
                "SlurmUser=root",
                "SlurmdUser=root",
                "AuthType=auth/munge",
                "CredType=cred/munge",
                "AuthInfo=socket=%s" % socket_path,
                "StateSaveLocation=%s" % self.path("state"),
                "SlurmdSpoolDir=%s" % self.path("spool"),
                "SlurmctldPidFile=%s" % self.path("slurmctld.pid"),
                "SlurmdPidFile=%s" % self.path("slurmd.pid"),
                "SlurmctldLogFile=%s" % self.path("slurmctld.log"),
                "SlurmdLogFile=%s" % self.path("slurmd.log"),
                "ProctrackType=proctrack/linuxproc",
                "TaskPlugin=task/none",
                "SelectType=select/cons_tres",
                "SelectTypeParameters=CR_CPU",
                "SlurmdParameters=config_overrides",
                "JobCompType=jobcomp/none",
                "AccountingStorageType=accounting_storage/none",
                "JobAcctGatherType=jobacct_gather/none",
                "MpiDefault=none",
                "ReturnToService=2",
                "NodeName=zoqnode NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN",
                "PartitionName=zoq Nodes=zoqnode Default=YES MaxTime=INFINITE State=UP",
                ""]))
        self.launch([self.programs["slurmctld"], "-D", "-i", "-f", self.conf])
        self.launch([self.programs["slurmd"], "-D", "-N", "zoqnode", "-f", self.conf])
        self.wait_for(self.node_ready, "the node to become idle", seconds=90)

    def launch(self, command):
        log = open(self.path(os.path.basename(command[0]) + ".out"), "wb")
        self.daemons.append(subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                             start_new_session=True, env=self.environment,
                                             preexec_fn=end_with_parent))

    def node_ready(self):
        for daemon in self.daemons:
            if daemon.poll() is not None:
                raise Failure("%s ended with %d: %s" % (daemon.args[0], daemon.returncode, self.logs()))
        state = subprocess.run([self.programs["sinfo"], "-h", "-N", "-o", "%T"], capture_output=True, text=True,
                               env=self.environment, timeout=30)
        return state.returncode == 0 and state.stdout.strip() in ("idle", "mixed")

    def wait_for(self, condition, what, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.2)
        raise Failure("timed out waiting for %s: %s" % (what, self.logs()))

    def logs(self):
        text = ""
        for name in ["slurmctld.log", "slurmd.log", "munged.log", "slurmctld.out", "slurmd.out", "munged.out"]:
            try:
                with open(self.path(name)) as log:
                    text += "\n--- %s\n%s" % (name, log.read()[-2000:])
            except OSError:
                pass
        return text

    def stop(self):
        # slurmd first, so that no step is left without its daemon.
        for daemon in reversed(self.daemons):
            if daemon.poll() is None:
                os.killpg(daemon.pid, signal.SIGTERM)
        for daemon in reversed(self.daemons):
            try:
                daemon.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(daemon.pid, signal.SIGKILL)
                daemon.wait(timeout=20)


def case_slurm(zoq_command, arguments, workdir):
    cluster = one_node_cluster(os.path.join(workdir, "slurm"))
    os.makedirs(cluster.directory)
    try:
        cluster.start()
        out_dir = os.path.join(workdir, "shards")
        script = os.path.join(arguments.scripts, "evaluate-slurm.sbatch")
        environment = dict(cluster.environment, ZOQ=shlex.join(zoq_command))
        submitted = subprocess.run(
            [cluster.programs["sbatch"], "--wait", "--array=1-%d" % SHARDS, "--cpus-per-task=1",
             "--output=%s/task-%%a.log" % workdir, "--chdir", workdir, script, out_dir] + evaluate_arguments(),
            capture_output=True, text=True, env=environment, timeout=600)
        logs = ""
        for k in range(1, SHARDS + 1):
            try:
                with open(os.path.join(workdir, "task-%d.log" % k)) as log:
                    logs += log.read()
            except OSError:
                pass
        check(submitted.returncode == 0, "sbatch --wait exited with %d: %s %s %s"
              % (submitted.returncode, submitted.stderr, logs, cluster.logs()))
        check(comparable_report(zoq_command, shard_files(out_dir)) == single_evaluation(zoq_command, workdir),
              "the Slurm array's shards report otherwise than one evaluation")
    finally:
        cluster.stop()


CASES = cases_of(globals())


OPTIONS = {"--zoq": REQUIRED, "--emulator": "", "--scripts": REQUIRED}


def main():
    return run_case(CASES, OPTIONS,
                    lambda arguments: shlex.split(arguments.emulator) + [os.path.abspath(arguments.zoq)],
                    "zoq-cluster-")


if __name__ == "__main__":
    sys.exit(main())
