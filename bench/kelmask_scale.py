#!/usr/bin/python3
"""kelmask at table scale: pass-through and a 5-rule job on CSV, SQLite and
PostgreSQL, with one thread and with every core, against two peers (a Python
`csv` module copy of the file and a `psql \\copy` round trip of the table).

Prints one line per run (seconds, rows/s, MB/s, peak RSS) and the goal ratios
with "met" / "NOT met". Standard library only; run it with /usr/bin/python3.

  bench/kelmask_scale.py [--rows N] [--flat-rows M] [--repeat K] [--build DIR] [--work DIR] [--pg-port P]

Each run (and each peer) is timed K times (default 5), the runs of one path
taking turns round by round so that a slow moment of a shared machine falls
on all of them alike; the table shows the fastest of the K with its CPU time,
and the largest peak RSS of the K. Every run writes a target that does not
exist yet. On the CSV path, as many 1-thread jobs as there are cores are
also run at once: what the cores give together at that moment, printed
under the threads goal.

The PostgreSQL runs use a throw-away server (scripts/pg-test-server.sh) on a
port of their own; SQLite and PostgreSQL paths are skipped with a note when
the kelmask build has no connector for them or the server binaries are absent.
"""

import argparse
import csv
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

COLUMNS = ["id", "first_name", "last_name", "card_number", "ssn", "email", "birth_date", "note"]
FIRST = ["James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda", "David", "Elizabeth",
         "William", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen"]
LAST = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
        "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin"]
WORDS = ["call", "back", "after", "order", "shipped", "late", "refund", "asked", "for", "new", "card", "address",
         "changed", "VIP", "customer", "since", "prefers", "email", "contact", "no", "phone", "calls", "account"]

# The 5-rule job of the issue: CCN, NID US, EML mask, AGE -30 days, COL free length.
RULES = """rules:
  - name: cards
    provider: CCN
    column: card_number
  - name: ssn
    provider: NID
    column: ssn
    operands:
      VRAX_OPR_SWITCH_LITERAL: US
  - name: email
    provider: EML
    column: email
    operands:
      VRAX_OPR_EML_FLAGS: VRAX_EML_FLAG_MASK
  - name: birth
    provider: AGE
    column: birth_date
    operands:
      VRAX_OPR_AGE_DAYS: -30
  - name: notes
    provider: COL
    column: note
    operands:
      VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN
      VRAX_OPR_COL_SEED: bench
"""

CSV_TYPES = """  columns:
    id: integer
    card_number: varchar(19)
    ssn: varchar(11)
    email: varchar(80)
    birth_date: date
"""


def luhn_complete(digits):
    total = 0
    for i, d in enumerate(reversed(digits)):
        n = int(d)
        if i % 2 == 0:
            n *= 2
            if n > 9:
                n -= 9
        total += n
    return digits + str((10 - total % 10) % 10)


def generate_csv(path, rows, seed=13):
    rnd = random.Random(seed)
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(COLUMNS)
        for i in range(1, rows + 1):
            first, last = rnd.choice(FIRST), rnd.choice(LAST)
            prefix = rnd.choice(["4", "51", "52", "37", "6011"])
            length = 15 if prefix == "37" else 16
            card = luhn_complete(prefix + "".join(rnd.choice("0123456789") for _ in range(length - len(prefix) - 1)))
            area = rnd.randint(1, 665)
            ssn = "%03d-%02d-%04d" % (area, rnd.randint(1, 99), rnd.randint(1, 9999))
            email = "%s.%s%d@example.com" % (first.lower(), last.lower(), rnd.randint(1, 999))
            birth = "%04d-%02d-%02d" % (rnd.randint(1940, 2005), rnd.randint(1, 12), rnd.randint(1, 28))
            note = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(3, 9)))
            w.writerow([i, first, last, card, ssn, email, birth, note])


def csv_to_sqlite(csv_path, db_path):
    if os.path.exists(db_path):
        os.unlink(db_path)
    con = sqlite3.connect(db_path)
    con.execute("CREATE TABLE customers (id INTEGER, first_name TEXT, last_name TEXT, card_number TEXT, "
                "ssn TEXT, email TEXT, birth_date DATE, note TEXT)")
    with open(csv_path, newline="") as f:
        r = csv.reader(f)
        next(r)
        con.executemany("INSERT INTO customers VALUES (?,?,?,?,?,?,?,?)", r)
    con.commit()
    con.close()


class Pg:
    """A throw-away PostgreSQL server for the run."""

    def __init__(self, port):
        self.dir = None
        self.port = port
        self.script = os.path.join(ROOT, "scripts", "pg-test-server.sh")

    def uri(self):
        return "postgresql://kel@127.0.0.1:%d/keltest" % self.port

    def start(self):
        """Starts the server; returns None, or why it did not start."""
        # A folder of its own, which the server's user can reach: run as root,
        # the server runs as "postgres", and cannot enter a private (0700)
        # folder of root's such as the temporary work folder.
        import tempfile
        self.dir = tempfile.mkdtemp(prefix="kelmask-scale-pg-")
        os.chmod(self.dir, 0o755)
        r = subprocess.run(["bash", self.script, "start", self.dir, str(self.port)],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if r.returncode == 0:
            return None
        why = r.stdout.decode(errors="replace").strip().splitlines()[-3:]
        for log in ("initdb.log", "server.log"):
            try:
                with open(os.path.join(self.dir, log), errors="replace") as f:
                    why += ["%s: %s" % (log, line) for line in f.read().strip().splitlines()[-3:]]
            except OSError:
                pass
        self.stop()
        return "; ".join(why) or "pg-test-server.sh exited %d" % r.returncode

    def stop(self):
        if self.dir:
            subprocess.run(["bash", self.script, "stop", self.dir], check=False)
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None

    def psql(self, command, quiet=True):
        env = dict(os.environ, PGOPTIONS="-c client_min_messages=warning")
        return subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", str(self.port),
                               "-U", "kel", "-d", "keltest", "-c", command],
                              check=True, stdout=subprocess.DEVNULL if quiet else None, env=env)

    def load(self, csv_path):
        self.psql("DROP TABLE IF EXISTS customers; DROP TABLE IF EXISTS customers_masked; "
                  "DROP TABLE IF EXISTS customers_copy; "
                  "CREATE TABLE customers (id INTEGER, first_name VARCHAR(40), last_name VARCHAR(40), "
                  "card_number VARCHAR(19), ssn VARCHAR(11), email VARCHAR(80), birth_date DATE, "
                  "note VARCHAR(200))")
        self.psql("\\copy customers FROM '%s' WITH (FORMAT csv, HEADER true)" % csv_path)


def measure(argv, stdout=subprocess.DEVNULL):
    """Runs argv; returns (seconds, CPU seconds, peak RSS in MB, exit status)."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.perf_counter() - start
    cpu = usage.ru_utime + usage.ru_stime
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.stderr.write("  %s exited %d: %s\n" % (" ".join(argv[:4]), p.returncode, err.strip()[-400:]))
    return seconds, cpu, usage.ru_maxrss / 1024.0, p.returncode


def measure_together(argvs):
    """Starts every argv at once; returns (seconds until the last ended, CPU
    seconds of all, the largest peak RSS in MB, the first failing exit status)."""
    start = time.perf_counter()
    procs = {}
    for argv in argvs:
        p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs[p.pid] = argv
    cpu, rss, rc = 0.0, 0.0, 0
    while procs:
        pid, status, usage = os.wait4(-1, 0)
        if pid not in procs:
            continue
        argv = procs.pop(pid)
        cpu += usage.ru_utime + usage.ru_stime
        rss = max(rss, usage.ru_maxrss / 1024.0)
        code = os.waitstatus_to_exitcode(status)
        if code != 0 and rc == 0:
            sys.stderr.write("  %s exited %d\n" % (" ".join(argv[:4]), code))
            rc = code
    return time.perf_counter() - start, cpu, rss, rc


def python_csv_copy(src, dst):
    with open(src, newline="") as fi, open(dst, "w", newline="") as fo:
        w = csv.writer(fo, lineterminator="\n")
        for row in csv.reader(fi):
            w.writerow(row)


def write_job(path, source, target, rules, batch):
    with open(path, "w") as f:
        f.write("source:\n" + source + "target:\n" + target + "batch_size: %d\n" % batch)
        f.write(rules if rules else "rules: []\n")


def endpoints(kind, work, pg, csv_path, sqlite_path, suffix):
    """(source, target) YAML blocks of one path."""
    if kind == "CSV":
        return ("  csv: %s\n%s" % (csv_path, CSV_TYPES),
                "  csv: %s\n" % os.path.join(work, "out_%s.csv" % suffix))
    if kind == "SQLite":
        out = os.path.join(work, "out_%s.db" % suffix)
        return ("  sqlite: %s\n  table: customers\n" % sqlite_path,
                "  sqlite: %s\n  table: customers\n  if_exists: replace\n" % out)
    return ("  postgresql: \"%s\"\n  table: customers\n" % pg.uri(),
            "  postgresql: \"%s\"\n  table: customers_masked\n  if_exists: replace\n" % pg.uri())


def clear_target(kind, work, pg, suffix):
    """Removes what the last run wrote, so that every run writes into a
    target that does not exist yet, as the peers do (a replace would
    otherwise time the deletion of the last run's rows too)."""
    if kind == "CSV":
        out = os.path.join(work, "out_%s.csv" % suffix)
        if os.path.exists(out):
            os.unlink(out)
    elif kind == "SQLite":
        out = os.path.join(work, "out_%s.db" % suffix)
        for path in (out, out + "-journal"):
            if os.path.exists(path):
                os.unlink(path)
    elif kind == "PostgreSQL":
        pg.psql("DROP TABLE IF EXISTS customers_masked")


def connector_available(kelmask, job):
    r = subprocess.run([kelmask, "check", job], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return r.returncode == 0, r.stderr.decode(errors="replace").strip().splitlines()[-1:] or [""]


def table_row(name, seconds, cpu, rss, rows, mb, status=0):
    if status != 0:
        line = "| %s | failed (exit %d) | | | | |" % (name, status)
    else:
        line = "| %s | %.2f | %s | %.0f | %.1f | %s |" % (
            name, seconds, "%.2f" % cpu if cpu is not None else "", rows / seconds, mb / seconds,
            "%.0f" % rss if rss is not None else "")
    print(line, flush=True)


def millions(rows):
    return "%g M" % (rows / 1e6) if rows >= 100000 else "%d" % rows


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--flat-rows", type=int, default=None, help="rows of the RSS check (default 3 x --rows; 0: skip)")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--work", default=None, help="folder for the data (default: a temporary folder, removed)")
    ap.add_argument("--pg-port", type=int, default=55499)
    ap.add_argument("--batch", type=int, default=1000)
    ap.add_argument("--repeat", type=int, default=5, help="timings of each run; the fastest is shown (default 5)")
    ap.add_argument("--paths", default="CSV,SQLite,PostgreSQL")
    args = ap.parse_args()
    flat_rows = 3 * args.rows if args.flat_rows is None else args.flat_rows
    kelmask = os.path.join(args.build, "bin", "kelmask")
    if not os.access(kelmask, os.X_OK):
        sys.exit("kelmask not found at %s: build it first (cmake --build build --target kelmask)" % kelmask)
    cores = os.cpu_count() or 1
    import tempfile
    work = args.work or tempfile.mkdtemp(prefix="kelmask-scale-")
    os.makedirs(work, exist_ok=True)
    work = os.path.abspath(work)
    pg = Pg(args.pg_port)
    paths = [p for p in args.paths.split(",") if p]
    if "PostgreSQL" in paths and not (shutil.which("psql") and os.path.isdir("/usr/lib/postgresql")):
        print("PostgreSQL: server binaries or psql not found; path skipped")
        paths.remove("PostgreSQL")
    results = {}
    try:
        datasets = {}
        for n in [args.rows] + ([flat_rows] if flat_rows else []):
            path = os.path.join(work, "customers_%d.csv" % n)
            if not os.path.exists(path):
                t = time.perf_counter()
                generate_csv(path, n)
                print("generated %d rows (%.0f MB) in %.1f s" % (n, os.path.getsize(path) / 1e6,
                                                               time.perf_counter() - t), flush=True)
            datasets[n] = path
        csv_path = datasets[args.rows]
        mb = os.path.getsize(csv_path) / 1e6
        if "PostgreSQL" in paths:
            why = pg.start()
            if why:
                print("PostgreSQL: the throw-away server on port %d did not start; path skipped: %s"
                      % (args.pg_port, why))
                paths.remove("PostgreSQL")

        repeat = max(1, args.repeat)
        print("\n%d rows, %.0f MB as CSV, batch_size %d, %d cores; CPU s: user + system time of the run"
              % (args.rows, mb, args.batch, cores))
        print("each run timed %d times, the fastest shown (peak RSS: the largest of them)" % repeat)
        print("load average before the runs: %.1f %.1f %.1f\n" % os.getloadavg())
        print("| run | seconds | CPU s | rows/s | MB/s | peak RSS MB |")
        print("|---|---|---|---|---|---|", flush=True)

        # Peers.
        for _ in range(repeat):
            if os.path.exists(os.path.join(work, "peer.csv")):
                os.unlink(os.path.join(work, "peer.csv"))
            t = time.perf_counter()
            python_csv_copy(csv_path, os.path.join(work, "peer.csv"))
            results["python csv"] = min(results.get("python csv", 1e99), time.perf_counter() - t)
        table_row("peer: Python csv module copy", results["python csv"], None, None, args.rows, mb)
        if "PostgreSQL" in paths:
            pg.load(csv_path)
            dump = os.path.join(work, "peer_pg.csv")
            for _ in range(repeat):
                pg.psql("DROP TABLE IF EXISTS customers_copy; CREATE TABLE customers_copy (LIKE customers)")
                t = time.perf_counter()
                pg.psql("\\copy customers TO '%s' WITH (FORMAT csv)" % dump)
                pg.psql("\\copy customers_copy FROM '%s' WITH (FORMAT csv)" % dump)
                results["psql copy"] = min(results.get("psql copy", 1e99), time.perf_counter() - t)
            table_row("peer: psql \\copy out and back in", results["psql copy"], None, None, args.rows, mb)

        def datasets_for(kind, n):
            src = datasets[n]
            db = os.path.join(work, "customers_%d.db" % n)
            if kind == "SQLite" and not os.path.exists(db):
                csv_to_sqlite(src, db)
            if kind == "PostgreSQL" and n != args.rows:
                pg.load(src)
            return src, db

        for kind in paths:
            src, db = datasets_for(kind, args.rows)
            source, target = endpoints(kind, work, pg, src, db, "x")
            job = os.path.join(work, "job_%s_check.yaml" % kind)
            write_job(job, source, target, None, args.batch)
            ok, why = connector_available(kelmask, job)
            if not ok:
                print("| %s | skipped: %s | | | | |" % (kind, why[0]), flush=True)
                continue
            runs = [(rules_name, rules, threads) for rules_name, rules in (("pass-through", None), ("5-rule job", RULES))
                    for threads in sorted({1, cores})]
            # What the cores give at this moment: as many 1-thread jobs as
            # there are cores, each on its own copy of the output, at once.
            # On a shared or virtual machine the second core is often slower
            # than the first; threads cannot beat this.
            together = kind == "CSV" and cores > 1
            if together:
                runs.append(("5-rule job", RULES, "together"))
                pair_jobs = []
                for k in range(cores):
                    pair_job = os.path.join(work, "job_together_%d.yaml" % k)
                    write_job(pair_job, source, endpoints(kind, work, pg, src, db, "together_%d" % k)[1], RULES,
                              args.batch)
                    pair_jobs.append([kelmask, "run", "--quiet", "--threads", "1", pair_job])
            best = {}
            for _ in range(repeat):
                for rules_name, rules, threads in runs:
                    if threads == "together":
                        for k in range(cores):
                            clear_target(kind, work, pg, "together_%d" % k)
                        s, cpu, rss, rc = measure_together(pair_jobs)
                    else:
                        job = os.path.join(work, "job.yaml")
                        write_job(job, source, target, rules, args.batch)
                        clear_target(kind, work, pg, "x")
                        s, cpu, rss, rc = measure([kelmask, "run", "--quiet", "--threads", str(threads), job])
                    key = (rules_name, threads)
                    if key not in best:
                        best[key] = (s, cpu, rss, rc)
                    else:
                        b = best[key]
                        # A failed run stays failed; else the fastest, with the largest RSS seen.
                        rc = b[3] or rc
                        best[key] = (min(b[0], s), cpu if s < b[0] else b[1], max(b[2], rss), rc)
            for rules_name, rules, threads in runs:
                s, cpu, rss, rc = best[(rules_name, threads)]
                if threads == "together":
                    # rows/s and MB/s of all the jobs together
                    name = "%s %s, 1 thread, %d at once" % (kind, rules_name, cores)
                    table_row(name, s, cpu, rss, cores * args.rows, cores * mb, rc)
                else:
                    name = "%s %s, %d thread%s" % (kind, rules_name, threads, "s" if threads > 1 else "")
                    table_row(name, s, cpu, rss, args.rows, mb, rc)
                results[(kind, rules_name, threads)] = (s, rss, rc)
            if flat_rows:
                src3, db3 = datasets_for(kind, flat_rows)
                source3, target3 = endpoints(kind, work, pg, src3, db3, "flat")
                job = os.path.join(work, "job_flat.yaml")
                write_job(job, source3, target3, RULES, args.batch)
                clear_target(kind, work, pg, "flat")
                s, cpu, rss, rc = measure([kelmask, "run", "--quiet", "--threads", str(cores), job])
                table_row("%s 5-rule job, %d threads, %s rows" % (kind, cores, millions(flat_rows)), s, cpu, rss,
                          flat_rows, os.path.getsize(src3) / 1e6, rc)
                results[(kind, "flat", cores)] = (s, rss, rc)
                if kind == "PostgreSQL":
                    pg.load(csv_path)

        print("\nGoals:")
        goals = []

        def goal(text, value, ok):
            goals.append(ok)
            print("  %-62s %s  %s" % (text, value, "met" if ok else "NOT met"), flush=True)

        def t(kind, rules_name, threads):
            r = results.get((kind, rules_name, threads))
            return r[0] if r and r[2] == 0 else None

        many = cores
        if t("CSV", "pass-through", 1):
            p = t("CSV", "pass-through", 1)
            # kelmask as a user runs it, with its default of one thread per
            # core; the one-thread figure is shown beside it.
            pd = t("CSV", "pass-through", many) or p
            goal("CSV pass-through, %d threads (default) >= 4 x the Python csv copy" % many,
                 "%.2f x" % (results["python csv"] / pd), results["python csv"] / pd >= 4)
            print("  %-62s %.2f x" % ("  (with 1 thread: %.2f s)" % p, results["python csv"] / p))
            j = t("CSV", "5-rule job", 1)
            if j:
                goal("CSV 5-rule job, 1 thread >= 0.6 x its pass-through", "%.2f x" % (p / j), p / j >= 0.6)
            j2 = t("CSV", "5-rule job", many)
            if j and j2 and many > 1:
                goal("CSV 5-rule job, %d threads >= 1.6 x 1 thread" % many, "%.2f x" % (j / j2), j / j2 >= 1.6)
                jt = t("CSV", "5-rule job", "together")
                if jt:
                    print("  %-62s %.2f x" % ("  (%d 1-thread jobs at once: the work of one, per second)" % many,
                                              many * j / jt))
        if t("SQLite", "pass-through", 1):
            p = t("SQLite", "pass-through", 1)
            j = t("SQLite", "5-rule job", 1)
            if j:
                goal("SQLite 5-rule job >= 0.5 x pass-through", "%.2f x" % (p / j), p / j >= 0.5)
            per_million = p * 1e6 / args.rows
            goal("SQLite pass-through: 1 M rows in <= 5 s%s" % ("" if args.rows == 10**6 else " (scaled)"),
                 "%.2f s" % per_million, per_million <= 5)
        if t("PostgreSQL", "pass-through", 1) and "psql copy" in results:
            c = results["psql copy"]
            p = t("PostgreSQL", "pass-through", 1)
            goal("PostgreSQL pass-through <= 2 x the psql \\copy round trip", "%.2f x" % (p / c), p / c <= 2)
            j = t("PostgreSQL", "5-rule job", 1)
            if j:
                goal("PostgreSQL 5-rule job <= 3 x the psql \\copy round trip", "%.2f x" % (j / c), j / c <= 3)
        for kind in paths:
            base = results.get((kind, "5-rule job", many))
            flat = results.get((kind, "flat", many))
            if base and flat and base[2] == 0 and flat[2] == 0:
                goal("%s peak RSS, %s rows <= 1.1 x %s rows" % (kind, millions(flat_rows), millions(args.rows)),
                     "%.2f x" % (flat[1] / base[1]), flat[1] <= 1.1 * base[1])
            if base and base[2] == 0 and args.batch == 1000:
                goal("%s peak RSS < 150 MB at batch 1000, %d threads" % (kind, many), "%.0f MB" % base[1],
                     base[1] < 150)
        print("\n%d of %d goals met" % (sum(goals), len(goals)))
    finally:
        pg.stop()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
