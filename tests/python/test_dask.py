"""kel on Dask distributed: two worker processes mask a multi-partition CSV
(and ranges of a table's key) with the results of a single-process run."""

import glob
import os
import sqlite3
import subprocess
import sys
import warnings

import pandas as pd
import pytest

import kel
import kel.dask
import sample_data

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

KELMASK = os.environ.get("KELMASK_BIN", "kelmask")


def read_text_csv(paths):
    frames = [pd.read_csv(p, dtype=str, keep_default_na=False, na_values=[""]) for p in paths]
    return pd.concat(frames, ignore_index=True)


@pytest.fixture(scope="module")
def cluster():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                           dashboard_address=None, silence_logs=40)
    client = distributed.Client(cluster)
    yield cluster, client
    client.close()
    cluster.close()


@pytest.fixture(scope="module")
def sample(tmp_path_factory):
    folder = tmp_path_factory.mktemp("dask")
    source = folder / "in.csv"
    sample_data.write_sample_csv(source, 3000)
    job_file = folder / "job.yaml"
    job_file.write_text(sample_data.five_rule_job(source, folder / "out.csv"))
    run = subprocess.run([KELMASK, "run", str(job_file)], capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stderr
    return folder, source, job_file, read_text_csv([folder / "out.csv"])


def test_dask_mask_equals_single_process(cluster, sample):
    folder, source, job_file, expected = sample
    _, client = cluster
    job = kel.Job.from_yaml(job_file)
    frame = dd.read_csv(str(source), dtype=str, keep_default_na=False, na_values=[""],
                        blocksize=os.path.getsize(source) // 5)
    assert frame.npartitions >= 4
    masked = kel.dask.mask(frame, job).compute()
    pd.testing.assert_frame_equal(masked.reset_index(drop=True), expected)
    single = job.mask_frame(read_text_csv([source]))
    pd.testing.assert_frame_equal(single, expected)


class Run:
    def __init__(self, returncode, stderr):
        self.returncode, self.stderr = returncode, stderr


@pytest.fixture
def run_kel(capfd):
    """`python3 -m kel run ARGS` in this process (an interpreter with dask
    takes long to start): (exit status, standard error)."""
    from kel.__main__ import main

    def run(args):
        capfd.readouterr()
        code = main(["run"] + [str(a) for a in args])
        return Run(code, capfd.readouterr().err)
    return run


def test_module_runs_as_a_program(sample, tmp_path):
    run = subprocess.run([sys.executable, "-m", "kel", "run", "--help"], capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0 and "--scheduler" in run.stdout and "--partitions" in run.stdout


def test_run_csv_partitions(cluster, sample, tmp_path, run_kel):
    local, _ = cluster
    folder, source, _, expected = sample
    job_file = tmp_path / "job.yaml"
    target = tmp_path / "masked"
    job_file.write_text(sample_data.five_rule_job(source, target))
    # A partition of an earlier run with more partitions does not stay behind.
    target.mkdir()
    (target / "part-00007.csv").write_text("stale\n")
    run = run_kel([job_file, "--scheduler", local.scheduler_address, "--partitions", 3])
    assert run.returncode in (0, 1), run.stderr
    parts = sorted(glob.glob(str(target / "part-*.csv")))
    assert len(parts) == 3
    pd.testing.assert_frame_equal(read_text_csv(parts), expected)
    assert "3/3 partitions" in run.stderr and "3000 rows read, 3000 written" in run.stderr


def make_table(path, frame):
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE people (id INTEGER PRIMARY KEY, card VARCHAR(24), ssn VARCHAR(11), "
                   "email VARCHAR(60), birth VARCHAR(10), note VARCHAR(40))")
        db.executemany("INSERT INTO people VALUES (?, ?, ?, ?, ?, ?)",
                       frame.astype(object).where(frame.notna(), None).itertuples(index=False))


def table_job(database, target):
    return sample_data.five_rule_job("x", "x").replace(
        "source:\n  csv: x\n", "source:\n  odbc: \"Driver=SQLite3;Database=%s\"\n  table: people\n" % database
    ).replace("target:\n  csv: x\n", target)


def test_run_table_by_key_ranges(cluster, sample, tmp_path, run_kel):
    local, _ = cluster
    _, source, _, expected = sample
    database = tmp_path / "people.db"
    make_table(database, read_text_csv([source]))
    # into CSV partitions
    job_file = tmp_path / "job.yaml"
    job_file.write_text(table_job(database, "target:\n  csv: %s\n" % (tmp_path / "masked.csv")))
    run = run_kel([job_file, "--scheduler", local.scheduler_address, "--partitions", 4, "--key", "id"])
    assert run.returncode in (0, 1), run.stderr
    parts = sorted(glob.glob(str(tmp_path / "masked-*.csv")))
    assert len(parts) == 4
    got = read_text_csv(parts).sort_values("id", key=lambda s: s.astype(int), ignore_index=True)
    pd.testing.assert_frame_equal(got, expected)
    # into a table of another database, replaced
    masked_db = tmp_path / "masked.db"
    job_file.write_text(table_job(database, "target:\n  odbc: \"Driver=SQLite3;Database=%s\"\n"
                                            "  table: people\n  if_exists: replace\n" % masked_db))
    for _ in range(2):  # the second run replaces the rows of the first
        run = run_kel([job_file, "--scheduler", local.scheduler_address, "--partitions", 2, "--key", "id"])
        assert run.returncode in (0, 1), run.stderr
    with sqlite3.connect(masked_db) as db:
        got = pd.read_sql("SELECT * FROM people ORDER BY id", db).astype(object)
    got = got.where(got.notna(), None)
    assert len(got) == len(expected)
    assert got["card"].tolist() == expected["card"].where(expected["card"].notna(), None).tolist()


def test_run_errors(cluster, tmp_path, run_kel):
    local, _ = cluster
    job_file = tmp_path / "job.yaml"
    job_file.write_text("source: {odbc: \"Driver=SQLite3;Database=%s\", table: t}\ntarget: {csv: out}\n"
                        "rules: []\n" % (tmp_path / "none.db"))
    run = run_kel([job_file, "--scheduler", local.scheduler_address])
    assert run.returncode == 3 and "--key" in run.stderr
    job_file.write_text("source: {csv: %s}\ntarget: {csv: out}\nrules: []\n" % (tmp_path / "missing*.csv"))
    run = run_kel([job_file, "--scheduler", local.scheduler_address])
    assert run.returncode == 5 and "no CSV file found" in run.stderr


def test_unstable_rules_warn_on_several_partitions():
    job = kel.Job.from_yaml("rules:\n  - name: cards\n    provider: CCN\n    column: card\n"
                            "    operands: {VRAX_OPR_CCN_FLAGS: VRAX_FLAG_CCN_RANDOM}\n"
                            "  - name: mails\n    provider: EML\n    column: mail\n"
                            "    operands: {VRAX_OPR_EML_FLAGS: VRAX_EML_FLAG_MASK}\n")
    frame = dd.from_pandas(pd.DataFrame({"card": ["4111111111111111"] * 4, "mail": ["a@b.c"] * 4}),
                           npartitions=2)
    with pytest.warns(kel.dask.PartitionStabilityWarning, match="rule 'cards'") as caught:
        kel.dask.mask(frame, job)
    assert "mails" not in str(caught[0].message)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kel.dask.mask(frame.repartition(npartitions=1), job)
