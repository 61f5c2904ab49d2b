#!/usr/bin/python3
"""Writes the hand-made study of this directory in results format 3: two
plug-ins and an external solver on one instance set (study/), a
hyperparameter grid of three points (grid/), and one track reached by a
range and by a single value (track/).  tests/e2e/evaluate_test.py checks
the report's summary, selections, plots and CSV against these rows.

usage: make_study.py   (run in this directory; rewrites its outputs)
"""
import hashlib
import json
import os

from make_expected import RUN_SEEDS, SEED, write_results

TIME_LIMIT = 10
# Instances of the set: names that sort naturally (uf20-2 before uf20-10),
# one a spreadsheet would run as a formula, one with a terminal escape.
INSTANCES = [("/data/study/uf20-10.cnf", 10), ("/data/study/uf20-2.cnf", 11),
             ("/data/study/uf20-1.cnf", 12), ("/data/study/uf20-3.cnf", 13),
             ("/data/study/=1+1.cnf", 14), ("/data/study/\x1b[31mred.cnf", 15)]
# Per solver and instance, two runs: seconds to solve, or a status that
# did not solve ("time_limit", "wrong_model", "crashed", "unsatisfiable").
OUTCOMES = {
    "sat_varnel": [[0.5, 0.7], [0.2, 0.3], [1.5, "time_limit"], [0.9, 1.1], [2.0, 2.5],
                   [0.1, 0.1]],
    "sat_probsat": [[0.4, 0.6], [0.3, 0.2], [3.0, 4.0], [1.0, 1.2], ["time_limit", "time_limit"],
                    [0.2, 0.1]],
    "minisat": [[0.05, 0.05], [0.02, 0.02], ["wrong_model", 0.9], [0.1, 0.1], [0.3, "crashed"],
                ["unsatisfiable", 0.01]],
}
PLUGIN_HASHES = {"sat_varnel": "xxh3-128:" + "1" * 32, "sat_probsat": "xxh3-128:" + "2" * 32}
SOLVER_HASH = "xxh3-128:" + "3" * 32


def instance_hash(number):
    return "xxh3-128:%032x" % number


def configuration_line(name, runs, track=None, instances=None, hyperparameters=None,
                       sweep_point=None, fuel=100000):
    external = name == "minisat"
    return {"zoq_evaluate": 3, "track": track,
            "instances": None if instances is None else
            [{"path": path, "hash": instance_hash(number)} for path, number in instances],
            "seed": SEED, "seed_given": SEED, "seed_derivation": "chacha12-splitmix64",
            "runs": runs, "fuel": None if external else fuel,
            # A stand-in of the text's hash: any 32 hex digits that differ
            # with the values.
            "hyperparameters_hash": None if hyperparameters is None else "xxh3-128:" +
            hashlib.md5(json.dumps(hyperparameters).encode()).hexdigest(),
            "hyperparameters": hyperparameters, "memory_limit": None, "time_limit": TIME_LIMIT,
            "plugin": None if external else "/opt/zoq/lib" + name + ".so",
            "plugin_hash": None if external else PLUGIN_HASHES[name],
            "plugin_name": None if external else name,
            "solver": "minisat {file}" if external else None,
            "solver_name": "minisat" if external else None,
            "solver_hash": SOLVER_HASH if external else None,
            "sweep_point": sweep_point, "shard": "1/1"}


def row(name, run, outcome, unit):
    external = name == "minisat"
    solved = not isinstance(outcome, str)
    status = "ok" if solved else outcome
    seconds = outcome if solved else (TIME_LIMIT if outcome == "time_limit" else 0.5)
    made = {"run": run}
    made.update(unit)
    made.update({"seed": RUN_SEEDS[run], "status": status, "satisfied": solved})
    if external:
        made.update({"solver_seed": int.from_bytes(bytes.fromhex(RUN_SEEDS[run])[:8], "little") % 2**31, "exit_code": 10 if solved else None,
                     "saves": None, "fuel_used": None, "runtime_signature": None,
                     "curr_memory_usage": None, "total_memory_usage": None,
                     "max_memory_usage": None, "peak_bytes_held": None,
                     "peak_rss_bytes": 4000000 + run})
        if status == "unsatisfiable":
            made["exit_code"] = 20
    else:
        fuel = None if status == "time_limit" else int(round(seconds * 10000))
        made.update({"saves": 2 if solved else 1, "fuel_used": fuel,
                     "runtime_signature": str(1000 + run), "curr_memory_usage": 0,
                     "total_memory_usage": 4000, "max_memory_usage": 2000,
                     "peak_bytes_held": 2100, "peak_rss_bytes": None})
    made.update({"seconds": seconds, "cpu_seconds": seconds / 2})
    if status in ("wrong_model", "crashed"):
        made["error"] = "the model falsifies clause 3" if status == "wrong_model" else "signal 11"
    return made


def write_study():
    os.makedirs("study", exist_ok=True)
    for name, outcomes in OUTCOMES.items():
        rows = [row(name, run, outcomes[index][run],
                    {"instance": path, "instance_hash": instance_hash(number)})
                for run in range(2) for index, (path, number) in enumerate(INSTANCES)]
        write_results(os.path.join("study", name + ".jsonl"),
                      configuration_line(name, 2, instances=INSTANCES), rows)


# The grid: sat_probsat on one track, cb swept, eps the same at every point.
GRID = {"1.8": [1.0, "time_limit", 2.0, 0.5], "2.3": [0.2, 0.3, 0.4, 0.1],
        "10": ["time_limit", "time_limit", 3.0, "time_limit"]}
TRACK = "num_variables=50,clause_ratio_permille=4200"


def write_grid():
    os.makedirs("grid", exist_ok=True)
    for text, outcomes in GRID.items():
        cb = float(text) if "." in text else int(text)
        rows = [row("sat_probsat", run, outcome, {"track": TRACK})
                for run, outcome in enumerate(outcomes)]
        write_results(os.path.join("grid", "cb=%s.jsonl" % text),
                      configuration_line("sat_probsat", 4, track=TRACK,
                                         hyperparameters={"cb": cb, "eps": 0.9},
                                         sweep_point={"cb": cb}, fuel=1000), rows)


# One track by a range (two runs of each value) and by itself (four runs):
# the report makes it one configuration of four runs.
def write_track():
    os.makedirs("track", exist_ok=True)
    ranged = "num_variables=50,clause_ratio_permille=4100:4200:100"
    rows = [row("sat_varnel", run, outcome, {"track": "num_variables=50,clause_ratio_permille=%d" % ratio})
            for run in range(2) for ratio, outcome in ((4100, 0.2), (4200, [0.5, 0.6][run]))]
    write_results(os.path.join("track", "range.jsonl"),
                  configuration_line("sat_varnel", 2, track=ranged), rows)
    rows = [row("sat_varnel", run, outcome, {"track": TRACK})
            for run, outcome in enumerate([0.5, 0.6, 0.7, "time_limit"])]
    write_results(os.path.join("track", "single.jsonl"),
                  configuration_line("sat_varnel", 4, track=TRACK), rows)


if __name__ == "__main__":
    write_study()
    write_grid()
    write_track()
