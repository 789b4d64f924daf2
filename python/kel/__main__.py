"""python3 -m kel run JOB --scheduler ADDRESS [--partitions N] [--key COLUMN]

Runs a kelmask job on a Dask distributed cluster. The source is a CSV file,
a folder of CSV files or a glob, split into partitions by bytes; or a
database table (odbc + table) split into ranges of its integer key
(--key). The target is a database table (prepared once as the job says,
then appended to by every partition) or CSV partitions: a target path
ending in ".csv" gives NAME-00000.csv, NAME-00001.csv, ...; any other path
is a folder that receives part-00000.csv, ... Paths must be the same on
every worker (a shared file system).
"""

import argparse
import glob
import math
import os
import sys
import time

from . import IoError, Job, JobError, KelError, ProviderError, Report
from .dask import unstable_message

EXIT_OK, EXIT_ROWS_FAILED, EXIT_USAGE, EXIT_JOB_INVALID, EXIT_INIT_FAILED, EXIT_IO, EXIT_ABORTED = 0, 1, 2, 3, 4, 5, 6


def say(text):
    sys.stderr.write("kel: %s\n" % text)


class ProgressLine:
    """Partitions done, rows and rows/s on standard error: one line redrawn
    on a terminal, a line every few seconds otherwise."""

    def __init__(self, total, quiet):
        self.total, self.quiet = total, quiet
        self.tty = sys.stderr.isatty()
        self.start = self.last = time.monotonic()

    def update(self, done, rows, final=False):
        if self.quiet:
            return
        now = time.monotonic()
        if not final and not self.tty and now - self.last < 5:
            return
        self.last = now
        seconds = max(now - self.start, 1e-9)
        line = "%d/%d partitions, %d rows, %.0f rows/s" % (done, self.total, rows, rows / seconds)
        if self.tty:
            sys.stderr.write("\rkel: " + line + ("\n" if final else ""))
        else:
            say(line)
        sys.stderr.flush()


def csv_inputs(path):
    if any(c in path for c in "*?["):
        files = sorted(glob.glob(path))
    elif os.path.isdir(path):
        files = sorted(glob.glob(os.path.join(path, "*.csv")))
    else:
        files = [path]
    files = [os.path.abspath(f) for f in files]
    if not files:
        raise IoError("%s: no CSV file found" % path)
    for f in files:
        if not os.path.isfile(f):
            raise IoError("%s: no such file" % f)
    return files


def csv_outputs(target, count):
    """Paths of the CSV partitions of `target`."""
    target = os.path.abspath(target)
    if target.lower().endswith(".csv"):
        folder, pattern = os.path.dirname(target), target[:-4] + "-%05d.csv"
    else:
        folder, pattern = target, os.path.join(target, "part-%05d.csv")
    os.makedirs(folder, exist_ok=True)
    # Partitions of an earlier run with more of them would read as part of this one.
    stale = glob.glob(pattern.replace("%05d", "[0-9]" * 5))
    paths = [pattern % i for i in range(count)]
    for old in sorted(set(stale) - set(paths)):
        os.remove(old)
    return paths


def key_ranges(low, high, count):
    """`count` (or fewer) contiguous ranges [a, b] covering low..high."""
    span = high - low + 1
    count = max(1, min(count, span))
    step = math.ceil(span / count)
    return [(a, min(a + step - 1, high)) for a in range(low, high + 1, step)]


# Without --partitions: 64 MB of CSV per partition, and at least a few
# partitions per worker thread (of 1 MB or more), so that the workers end
# together even when some of them run slower.
PARTITION_BYTES = 64 * 1000 * 1000
PARTITIONS_PER_THREAD, MIN_PARTITION_BYTES = 8, 1000 * 1000


def default_partitions(total, threads):
    return max(1, math.ceil(total / PARTITION_BYTES),
               min(PARTITIONS_PER_THREAD * max(threads, 1), math.ceil(total / MIN_PARTITION_BYTES)))


def _run_keys(job, key, low, high, path):
    return job._run_keys(key, low, high, path)


def _run_csv(job, ranges, path):
    return job._run_csv(ranges, path)


def plan_csv(job, settings, files, partitions, client):
    """One task per partition: the engine reads its byte ranges of the CSV
    files (split at record starts) and writes its target, in the extension."""
    total = sum(os.path.getsize(f) for f in files)
    count = partitions or default_partitions(total, sum(client.nthreads().values()))
    columns, parts = job._job.plan_csv(files, count)
    job._job.prepare_target(columns)
    paths = csv_outputs(settings["target"]["path"], len(parts)) if settings["target"]["kind"] == "csv" \
        else [""] * len(parts)
    return [client.submit(_run_csv, job, ranges, path, pure=False) for ranges, path in zip(parts, paths)]


def plan_table(job, settings, partitions, key, client):
    low, high = job._job.key_range(key)
    job._job.prepare_target([])
    if low is None:
        return []
    ranges = key_ranges(low, high, partitions or 1)
    paths = csv_outputs(settings["target"]["path"], len(ranges)) if settings["target"]["kind"] == "csv" \
        else [""] * len(ranges)
    return [client.submit(_run_keys, job, key, a, b, path, pure=False) for (a, b), path in zip(ranges, paths)]


def connect(address):
    from distributed import Client, LocalCluster
    if address.startswith("local"):
        # "local" or "local:N": a cluster of N single-thread worker processes on this machine.
        workers = int(address.split(":", 1)[1]) if ":" in address else os.cpu_count() or 1
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
        return Client(cluster), cluster
    return Client(address), None


def run(args):
    job = Job.from_yaml(args.job)
    settings = job.settings
    from_csv = settings["source"]["kind"] == "csv"
    if from_csv:
        files = csv_inputs(settings["source"]["path"])
    elif not args.key:
        raise JobError("a source table is split by an integer key: give it with --key COLUMN")
    client, cluster = connect(args.scheduler)
    try:
        from distributed import as_completed
        start = time.monotonic()
        if from_csv:
            futures = plan_csv(job, settings, files, args.partitions, client)
        else:
            futures = plan_table(job, settings, args.partitions, args.key, client)
        message = unstable_message(job) if len(futures) > 1 else None
        if message:
            say("warning: " + message)
        progress = ProgressLine(len(futures), args.quiet)
        report, done = Report(), 0
        for future in as_completed(futures):
            part = future.result()
            report.add(part)
            done += 1
            progress.update(done, report.rows_read, final=done == len(futures))
        seconds = time.monotonic() - start
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    for e in report.errors[:args.max_errors or None]:
        say("%s: row %s%s: %s" % (e.group, e.row, ", column " + e.column if e.column else "", e.message))
    if not args.quiet:
        say("%d rows read, %d written, %d failed in %.1f s (%.0f rows/s)" % (
            report.rows_read, report.rows_written, report.rows_failed, seconds,
            report.rows_read / seconds if seconds > 0 else 0))
        for r in report.rules:
            sys.stderr.write("  %s\n" % r)
    return EXIT_ROWS_FAILED if report.rows_failed else EXIT_OK


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m kel", description="Run kelmask jobs on a Dask cluster.")
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("run", help="mask a job's source into its target on a Dask cluster")
    p.add_argument("job", help="the job file (YAML, as for kelmask)")
    p.add_argument("--scheduler", required=True,
                   help="address of the Dask scheduler (tcp://host:8786), or local[:N] for N local workers")
    p.add_argument("--partitions", type=int, default=0,
                   help="number of partitions (default: 64 MB of CSV each, at least 8 per worker thread; "
                        "one for a table)")
    p.add_argument("--key", help="integer key column of a source table, split into ranges")
    p.add_argument("--max-errors", type=int, default=20, help="row errors shown (0: all kept)")
    p.add_argument("--quiet", action="store_true", help="no progress line and no summary")
    args = parser.parse_args(argv)
    if args.partitions < 0:
        parser.error("--partitions must be positive")
    try:
        return run(args)
    except JobError as e:
        say(str(e))
        return EXIT_JOB_INVALID
    except IoError as e:
        say(str(e) + "; partitions written so far stay")
        return EXIT_IO
    except ProviderError as e:
        say(str(e))
        return EXIT_INIT_FAILED if e.code is not None else EXIT_ABORTED
    except KelError as e:
        say(str(e))
        return EXIT_ABORTED


if __name__ == "__main__":
    sys.exit(main())
