#!/usr/bin/env python3
"""Throughput of kel on Dask against kelmask, on the five-rule job (CCN,
NID US, EML mask, AGE -30 days, COL free length):

  kelmask run (one thread)         on a ROWS-row CSV
  python3 -m kel run, 1 worker     on the same CSV (--partitions P, default: as it splits)
  python3 -m kel run, 2 workers    on the same CSV
  Job.mask_frame                   on FRAME_ROWS rows, against kelmask on the same rows

The Dask runs are timed from `python3 -m kel run` (connecting to the
scheduler, splitting the CSV, masking and writing the partitions) to its
end; starting the local cluster is printed apart and not timed.

Prints rows/s and the ratios against the goals (2 workers >= 1.6 x 1 worker;
1 worker >= 0.8 x kelmask; mask_frame >= 0.7 x kelmask). Run it with the
Debian Python and the build's package on the path:

  PYTHONPATH=build/python /usr/bin/python3 bench/python_dask_bench.py [--rows 4000000] [--frame-only]

--frame-only runs only the mask_frame / kelmask pair; --frame-kinds also
masks the frame with id as int64, birth as datetime64 and a float column.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))

import sample_data  # noqa: E402


def write_csv(path, rows):
    chunk = 500000
    with open(path, "w") as out:
        for start in range(0, rows, chunk):
            frame = sample_data.sample_frame(min(chunk, rows - start), seed=start, nulls=False)
            frame["id"] += start
            frame.to_csv(out, index=False, header=start == 0)


def kelmask_rate(kelmask, folder, source, rows):
    job = os.path.join(folder, "kelmask.yaml")
    with open(job, "w") as f:
        f.write(sample_data.five_rule_job(source, os.path.join(folder, "kelmask-out.csv")))
    command = [kelmask, "run", job, "--quiet"]
    help_text = subprocess.run([kelmask, "run", "--help"], capture_output=True, text=True).stdout
    if "--threads" in help_text:
        command += ["--threads", "1"]
    start = time.monotonic()
    run = subprocess.run(command, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if run.returncode not in (0, 1):
        sys.exit("kelmask failed: " + run.stderr)
    return rows / seconds


def dask_rate(folder, source, rows, workers, partitions):
    import warnings
    from distributed import LocalCluster

    from kel.__main__ import main

    target = os.path.join(folder, "dask-out-%d" % workers)
    job = os.path.join(folder, "dask-%d.yaml" % workers)
    with open(job, "w") as f:
        f.write(sample_data.five_rule_job(source, target))
    up = time.monotonic()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=40)
    up = time.monotonic() - up
    try:
        start = time.monotonic()
        code = main(["run", job, "--scheduler", cluster.scheduler_address, "--partitions", str(partitions),
                     "--quiet"])
        seconds = time.monotonic() - start
    finally:
        cluster.close()
    if code not in (0, 1):
        sys.exit("python3 -m kel run failed with %d" % code)
    return rows / seconds, up


def typed(frame):
    """The frame with typed columns: id int, birth datetime64, a float."""
    import pandas as pd

    frame = frame.assign(id=frame["id"].astype("int64"), birth=pd.to_datetime(frame["birth"]))
    frame["amount"] = frame["id"] * 0.25
    return frame


def frame_rate(source, kinds=False):
    import pandas as pd

    import kel

    frame = pd.read_csv(source, dtype=str, keep_default_na=False, na_values=[""])
    if kinds:
        frame = typed(frame)
    job = kel.Job.from_yaml(sample_data.five_rule_job("in.csv", "out.csv"))
    job.mask_frame(frame.head(1000))  # providers started: the run measures masking
    start = time.monotonic()
    job.mask_frame(frame)
    return len(frame) / (time.monotonic() - start)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=4000000)
    parser.add_argument("--frame-rows", type=int, default=1000000)
    parser.add_argument("--partitions", type=int, default=0, help="default: as python3 -m kel run splits")
    parser.add_argument("--kelmask", default=os.path.join(ROOT, "build", "bin", "kelmask"))
    parser.add_argument("--workdir", help="folder for the CSV files (default: a temporary one)")
    parser.add_argument("--frame-only", action="store_true", help="only mask_frame against kelmask")
    parser.add_argument("--frame-kinds", action="store_true",
                        help="also mask_frame on the frame with int, datetime64 and float columns")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(dir=args.workdir) as folder:
        source = os.path.join(folder, "in.csv")
        small = os.path.join(folder, "in-frame.csv")
        goals = []
        if not args.frame_only:
            print("writing %d rows ..." % args.rows, flush=True)
            write_csv(source, args.rows)
        write_csv(small, args.frame_rows)

        if not args.frame_only:
            km = kelmask_rate(args.kelmask, folder, source, args.rows)
            print("kelmask (1 thread)      %10.0f rows/s" % km, flush=True)
            one, up = dask_rate(folder, source, args.rows, 1, args.partitions)
            print("kel on Dask, 1 worker   %10.0f rows/s  (cluster start-up %.1f s, not timed)" % (one, up), flush=True)
            two, up = dask_rate(folder, source, args.rows, 2, args.partitions)
            print("kel on Dask, 2 workers  %10.0f rows/s  (cluster start-up %.1f s, not timed)" % (two, up), flush=True)
            goals = [("2 workers / 1 worker", two / one, 1.6), ("1 worker / kelmask", one / km, 0.8)]
        km_small = kelmask_rate(args.kelmask, folder, small, args.frame_rows)
        fr = frame_rate(small)
        print("kelmask, %d rows   %10.0f rows/s" % (args.frame_rows, km_small))
        print("mask_frame, %d rows %10.0f rows/s" % (args.frame_rows, fr))
        if args.frame_kinds:
            fk = frame_rate(small, kinds=True)
            print("mask_frame typed, %d rows %10.0f rows/s" % (args.frame_rows, fk))

    goals.append(("mask_frame / kelmask", fr / km_small, 0.7))
    if args.frame_kinds:
        goals.append(("mask_frame typed / km", fk / km_small, 0.7))
    for name, ratio, goal in goals:
        print("%-22s %5.2f  (goal >= %.1f: %s)" % (name, ratio, goal, "met" if ratio >= goal else "NOT met"))


if __name__ == "__main__":
    main()
