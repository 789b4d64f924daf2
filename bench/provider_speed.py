#!/usr/bin/env python3
"""Per-value cost of every provider against its goal.

Runs each Google Benchmark program of the build (1,000-row sets through
Provider_Service) REPS times, in turns, so that a slow spell of a shared
machine hits every program alike, and prints the best and the median
nanoseconds per value of each benchmark next to its goal:

  /usr/bin/python3 bench/provider_speed.py [--build build] [--reps 5]

The best of several repetitions is the steadier figure on a machine whose
speed drifts: disturbance only ever adds time.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

PROGRAMS = ["dispatch", "ccn", "ccn_random", "hash", "age", "col", "eml", "nid", "lkp"]

# Goal in ns per value, by benchmark name prefix (first match wins).
GOALS = [
    ("BM_ColText20", 200),
    ("BM_EmlMask", 200),
    ("BM_LookupCachedHit", 120),
    ("BM_Ccn", 120),
    ("BM_Nid", 120),
    ("BM_Hash", 120),
    ("BM_Age", 120),
]


def goal_of(name):
    for prefix, goal in GOALS:
        if name.startswith(prefix):
            return goal
    return None


def run_once(path, min_time):
    out = subprocess.run([path, "--benchmark_format=json", "--benchmark_min_time=%g" % min_time],
                         capture_output=True, text=True, check=True).stdout
    return {b["name"]: 1e9 / b["items_per_second"] for b in json.loads(out)["benchmarks"]
            if b.get("items_per_second")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build"))
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.2)
    args = parser.parse_args()

    samples = {}
    order = []
    for _ in range(args.reps):
        for program in PROGRAMS:
            path = os.path.join(args.build, "bin", program + "_bench")
            if not os.path.exists(path):
                sys.exit("%s: not built (cmake -DCMAKE_BUILD_TYPE=Release, then build)" % path)
            for name, ns in run_once(path, args.min_time).items():
                if name not in samples:
                    order.append(name)
                samples.setdefault(name, []).append(ns)

    print("%-36s %9s %9s %6s  %s" % ("benchmark", "best ns", "median", "goal", ""))
    met = missed = 0
    for name in order:
        best, median = min(samples[name]), statistics.median(samples[name])
        goal = goal_of(name)
        verdict = ""
        if goal is not None:
            verdict = "met" if best <= goal else "NOT met"
            met, missed = (met + 1, missed) if best <= goal else (met, missed + 1)
        print("%-36s %9.1f %9.1f %6s  %s" % (name, best, median, goal if verdict else "", verdict))
    print("\n%d of %d goals met (best of %d repetitions, ns per value)" % (met, met + missed, args.reps))


if __name__ == "__main__":
    main()
