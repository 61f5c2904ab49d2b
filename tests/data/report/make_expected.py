#!/usr/bin/python3
"""Writes the hand-made results files of this directory and, computed
from the same run tables by exact formulas, the figures `zoq report --json`
must give for them (expected.json).  Independent of zoq's code: counts and
nearest-rank quantiles by hand, the binomial tails of McNemar's and the
sign test with integer binomial coefficients, the log-rank sums in exact
fractions, Wilson's interval from its closed form.

usage: make_expected.py   (run in this directory; rewrites its outputs)
"""
import json
import math
from fractions import Fraction

BUDGET = 1000
HASH_A = "xxh3-128:" + "a" * 32
HASH_B = "xxh3-128:" + "b" * 32
PLUGIN_HASH = "xxh3-128:" + "c" * 32
SEED = "5e" * 32
# Run i's seed under the base seed SEED, as zoq evaluate derives it (the
# README's derivation; the report checks every row's seed against it).
RUN_SEEDS = [
    "8a9175e0eb99081bbcdd425432b5c1ef0280fb1f8ce6ba9bd23bbcd170d09eef",
    "6ebec0c0fb647021b87845af897b2bd1c249f639afd62fd11c1923f386bc1218",
    "3a298d757f48987910bfb7b65012234da62195961dae903258d26dcb6d314cd6",
    "02dc2392a5fa9538feddfe7018aa230c30662fc14cbee5c40f32fab8a000f575",
    "9ab48948c4653e4d874c4c757cf5b221422126e5667cbe05ec53ead728bd0604",
    "f11794ebae272044512a3d6dabae015a4edfa782693bc1517fa3a45298993ed2",
    "f01b396b9f521984e3ac57c180f03143557d9ab267ac47e9c2b3cf415cd21e38",
    "f6afc9027f5b460bf66ad619b3cb45c9129995b8530959b22d0b99769a9888f1",
    "93b3c7e11d54b7a1c52894c5a42b865a4a024b9ea84787be24e59a0f32db5cd9",
    "b122e0ca6f107d0f6cbac7bd5995c620a98e5c8feca31f1ce43cec17d5dd0a4e",
    "19be0bfdf8938dc79ea3f3aa837f6152c467df70e93306cbd1ae196289a167b9",
    "60007267d2c1f9597399fbf6333c5f8324a0e181619d586b5679e9cd194bb7df"]
Z = 1.959963984540054  # the standard normal quantile of 0.975

# A run: ("solved", fuel), ("gave_up", fuel) (the solver stopped, status ok,
# unsolved) or ("out",) (fuel exhausted: fuel_used unknown, all of the budget).
PLAIN = [("solved", 100), ("solved", 200), ("solved", 300), ("gave_up", 800),
         ("solved", 400), ("out",), ("solved", 500), ("solved", 600),
         ("solved", 700), ("solved", 250), ("solved", 350), ("out",)]
TUNED = [("solved", 150), ("solved", 120), ("out",), ("solved", 400),
         ("solved", 500), ("out",), ("gave_up", 900), ("solved", 250),
         ("out",), ("out",), ("out",), ("out",)]
# An instance set: one configuration on three files, given out of order
# (four runs planned on each, some missing).
SET = {"uf50-10.cnf": [("solved", 40), ("out",), ("solved", 90)],
       "uf50-2.cnf": [("solved", 10), ("solved", 30)],
       "uf50-1.cnf": [("gave_up", 70), ("solved", 20), ("solved", 60), ("out",)]}


def configuration_line(instances, runs, hyperparameters_hash):
    return {"zoq_evaluate": 2, "track": None,
            "instances": [{"path": path, "hash": hash} for path, hash in instances],
            "seed": SEED, "seed_derivation": "chacha12-splitmix64", "runs": runs,
            "fuel": BUDGET, "hyperparameters_hash": hyperparameters_hash,
            "memory_limit": None, "time_limit": None, "plugin": "/opt/zoq/libzoq.so",
            "plugin_hash": PLUGIN_HASH, "shard": "1/1"}


def row(run, outcome, instance=("/data/uf50-01.cnf", HASH_A)):
    solved = outcome[0] == "solved"
    fuel = None if outcome[0] == "out" else outcome[1]
    return {"run": run, "instance": instance[0], "instance_hash": instance[1],
            "seed": RUN_SEEDS[run],
            "status": "fuel_exhausted" if outcome[0] == "out" else "ok",
            "satisfied": solved, "saves": 2 if solved else 1, "fuel_used": fuel,
            "runtime_signature": str(1000 + run), "curr_memory_usage": None if fuel is None else 0,
            "total_memory_usage": None if fuel is None else 4000 + run,
            "max_memory_usage": None if fuel is None else 2000 + run,
            "peak_bytes_held": None if fuel is None else 2100 + run,
            "seconds": seconds_of(outcome), "cpu_seconds": seconds_of(outcome) / 2}


def seconds_of(outcome):
    # A thousandth of a second per fuel unit, all the budget when out of fuel.
    return (BUDGET if outcome[0] == "out" else outcome[1]) / 1000


def write_results(path, line, rows):
    with open(path, "w") as target:
        for value in [line] + rows:
            target.write(json.dumps(value, separators=(",", ":")) + "\n")


def wilson(successes, trials):
    p = successes / trials
    scale = 1 + Z * Z / trials
    centre = (p + Z * Z / (2 * trials)) / scale
    half = Z * math.sqrt(p * (1 - p) / trials + Z * Z / (4 * trials * trials)) / scale
    return [max(0.0, centre - half), min(1.0, centre + half)]


def lengths(runs, of):
    """Run-length figures: moments of the solved, nearest-rank quantiles over
    all runs with the unsolved ranked last (censored: None)."""
    solved = sorted(of(outcome) for outcome in runs if outcome[0] == "solved")
    plain = [value if isinstance(value, int) else float(value) for value in solved]
    n, k = len(runs), len(solved)
    quantiles = {}
    for percent in (5, 25, 50, 75, 95):
        rank = max(1, math.ceil(Fraction(percent, 100) * n))
        quantiles[str(percent)] = plain[rank - 1] if rank <= k else None
    mean = Fraction(sum(Fraction(value) for value in solved), k) if k else None
    variance = (sum((Fraction(value) - mean) ** 2 for value in solved) / (k - 1)
                if k > 1 else None)
    total = sum(Fraction(of(outcome)) for outcome in runs)
    return {"runs": n, "solved": k, "censored": n - k,
            "mean": None if mean is None else float(mean),
            "standard_deviation": None if variance is None else math.sqrt(variance),
            "min": plain[0] if k else None, "max": plain[-1] if k else None,
            "quantiles": quantiles,
            "expected_with_restarts": float(total / k) if k else None}


def fuel_of(outcome):
    return BUDGET if outcome[0] == "out" else outcome[1]


def summary(runs, numbers=None):
    """The figures of runs (numbered 0.. in their file, or as `numbers` says)."""
    numbers = numbers or list(range(len(runs)))
    solved = sum(outcome[0] == "solved" for outcome in runs)
    statuses = {}
    for outcome in runs:
        status = "fuel_exhausted" if outcome[0] == "out" else "ok"
        statuses[status] = statuses.get(status, 0) + 1
    peaks = [row(run, outcome)["max_memory_usage"] for run, outcome in zip(numbers, runs)]
    peaks = [peak for peak in peaks if peak is not None]
    return {"runs": len(runs), "statuses": statuses,
            "solved": {"count": solved, "fraction": solved / len(runs),
                       "wilson_95": wilson(solved, len(runs))},
            "fuel_to_solve": lengths(runs, fuel_of),
            "seconds_to_solve": lengths(runs, lambda outcome: Fraction(seconds_of(outcome))),
            "peak_memory": max(peaks) if peaks else None}


def two_sided_binomial(b, c):
    n = b + c
    if n == 0:
        return 1.0
    tail = sum(math.comb(n, k) for k in range(min(b, c) + 1))
    return min(1.0, float(Fraction(2 * tail, 2 ** n)))


def to_solve(outcome):
    return outcome[1] if outcome[0] == "solved" else math.inf


def log_rank(first, second):
    events = sorted({to_solve(o) for o in first + second if o[0] == "solved"})
    at_risk = [len(first), len(second)]
    observed, expected, variance = Fraction(0), Fraction(0), Fraction(0)
    for length in events:
        d1 = sum(to_solve(o) == length for o in first)
        d2 = sum(to_solve(o) == length for o in second)
        d, n = d1 + d2, at_risk[0] + at_risk[1]
        observed += d1
        expected += Fraction(d * at_risk[0], n)
        if n > 1:
            variance += Fraction(d * at_risk[0] * at_risk[1] * (n - d), n * n * (n - 1))
        at_risk = [at_risk[0] - d1, at_risk[1] - d2]
    chi_square = (observed - expected) ** 2 / variance
    return {"observed_first": float(observed), "expected_first": float(expected),
            "chi_square": float(chi_square),
            "p_value": math.erfc(math.sqrt(float(chi_square) / 2))}


def comparison(first, second):
    only_first = sum(a[0] == "solved" and b[0] != "solved" for a, b in zip(first, second))
    only_second = sum(a[0] != "solved" and b[0] == "solved" for a, b in zip(first, second))
    first_faster = sum(to_solve(a) < to_solve(b) for a, b in zip(first, second))
    second_faster = sum(to_solve(b) < to_solve(a) for a, b in zip(first, second))
    return {"paired_runs": len(first), "only_first": only_first, "only_second": only_second,
            "p_value": two_sided_binomial(only_first, only_second),
            "log_rank": log_rank(first, second),
            "sign_test": {"first_faster": first_faster, "second_faster": second_faster,
                          "ties": len(first) - first_faster - second_faster,
                          "p_value": two_sided_binomial(first_faster, second_faster)}}


def main():
    plain_instance = [("/data/uf50-01.cnf", HASH_A)]
    write_results("plain.jsonl", configuration_line(plain_instance, 12, None),
                  [row(run, outcome) for run, outcome in enumerate(PLAIN)])
    write_results("tuned.jsonl", configuration_line(plain_instance, 12, "xxh3-128:" + "d" * 32),
                  [row(run, outcome) for run, outcome in enumerate(TUNED)])
    write_results("empty.jsonl", configuration_line(plain_instance, 12, None), [])
    # The set's rows go run by run through the instances, as zoq evaluate
    # hands them out.
    instances = [("/data/set/" + name, "xxh3-128:%032x" % number)
                 for number, name in enumerate(SET)]
    rows = [row(run, SET[name][run], instance)
            for run in range(4) for name, instance in zip(SET, instances) if run < len(SET[name])]
    write_results("set.jsonl", configuration_line(instances, 4, None), rows)
    names = ("uf50-1.cnf", "uf50-2.cnf", "uf50-10.cnf")
    pooled = [outcome for name in names for outcome in SET[name]]
    expected = {
        "comparison": {"files": ["plain.jsonl", "tuned.jsonl"],
                       "configurations": [summary(PLAIN), summary(TUNED)],
                       "comparison": comparison(PLAIN, TUNED)},
        "instance_set": {"files": ["set.jsonl"],
                         "instances": ["/data/set/uf50-1.cnf", "/data/set/uf50-2.cnf",
                                       "/data/set/uf50-10.cnf"],
                         "per_instance": [summary(SET[name]) for name in
                                          ("uf50-1.cnf", "uf50-2.cnf", "uf50-10.cnf")],
                         "pooled": summary(pooled, [run for name in names
                                                    for run in range(len(SET[name]))])},
    }
    with open("expected.json", "w") as target:
        json.dump(expected, target, indent=1)
        target.write("\n")


if __name__ == "__main__":
    main()
