"""Job.mask_frame gives what `kelmask run` writes for the same CSV and job,
and counts what kelmask's summary counts."""

import os
import re
import subprocess

import pandas as pd

import kel

KELMASK = os.environ.get("KELMASK_BIN", "kelmask")


def read_text_csv(path):
    """A CSV as kelmask reads it: every field text, an empty field NULL."""
    return pd.read_csv(path, dtype=str, keep_default_na=False, na_values=[""])


def test_mask_frame_equals_kelmask_run(five_rule_csv):
    source, job_text = five_rule_csv
    job_file = source.parent / "job.yaml"
    job_file.write_text(job_text)
    run = subprocess.run([KELMASK, "run", str(job_file)], capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stderr
    expected = read_text_csv(source.parent / "out.csv")

    job = kel.Job.from_yaml(job_file)
    summary = [line.strip() for line in run.stderr.splitlines() if re.match(r"\s+rule '", line)]
    counts = re.search(r"(\d+) rows read, (\d+) written, (\d+) failed", run.stderr).groups()
    # Masking workers in parallel or the calling thread alone: the same frame and counts.
    errors = []
    for threads in (None, 1, 3):
        masked = job.mask_frame(read_text_csv(source), threads=threads)
        pd.testing.assert_frame_equal(masked, expected)
        # The per-rule lines of the summary carry the same counts.
        assert summary == [str(rule) for rule in job.report.rules]
        assert tuple(map(int, counts)) == (job.report.rows_read, job.report.rows_written, job.report.rows_failed)
        errors.append([str(e) for e in job.report.errors])
    assert errors[0] == errors[1] == errors[2]
