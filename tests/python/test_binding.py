"""The kel module: kel.mask, Job.from_yaml, mask_frame over every column
kind, the report, and the errors it raises."""

import datetime
import threading

import numpy as np
import pandas as pd
import pytest

import kel

CARD = "4111111111111111"


def test_mask_values_null_and_failures():
    results = kel.mask("CCN", [CARD, None, "not a card", CARD])
    assert results[0] is not None and results[0] != CARD and len(results[0]) == 16
    assert results[1] is None and results[2] is None
    assert results[3] == results[0]  # deterministic


@pytest.mark.parametrize("operand_value", ["VRAX_FLAG_CCN_ISSUER6", 2, "0x2"])
def test_mask_operands_as_constant_number_or_text(operand_value):
    masked = kel.mask("CCN", [CARD], VRAX_OPR_CCN_FLAGS=operand_value)[0]
    assert masked.startswith(CARD[:6]) and masked != CARD


def test_mask_typed_results():
    dates = kel.mask("AGE", ["2020-03-31"], type="date", VRAX_OPR_AGE_DAYS=-31)
    assert dates == ["2020-02-29"]
    numbers = kel.mask("COL", [12345, 12345, None], type="bigint", VRAX_OPR_COL_MASK="VRAX_COL_MASK_KEEPLEN",
                       VRAX_OPR_COL_SEED="s1")
    assert isinstance(numbers[0], int) and numbers[0] == numbers[1] and numbers[2] is None


@pytest.mark.parametrize("call, error, text", [
    (lambda: kel.mask("CCN", [CARD], VRAX_OPR_CCN_FLAG=2), kel.JobError, "did you mean VRAX_OPR_CCN_FLAGS"),
    (lambda: kel.mask("CCN", [CARD], VRAX_OPR_CCN_FLAGS="ISSUER6"), kel.JobError, "unknown constant name"),
    (lambda: kel.mask("CCN", [CARD], method="shuffle"), kel.JobError, "method must be mask or random"),
    (lambda: kel.mask("CCN", [CARD], type="blob"), kel.JobError, "type 'blob'"),
    (lambda: kel.mask("NOPE", [CARD]), kel.ProviderError, "did not start"),
    (lambda: kel.mask("CCN", [CARD], VRAX_OPR_CCN_FLAGS=7), kel.ProviderError, "did not start"),
])
def test_mask_errors(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_provider_error_carries_catalogue_message_and_code():
    with pytest.raises(kel.ProviderError) as caught:
        kel.mask("CCN", [CARD], VRAX_OPR_CCN_FLAGS=7)
    assert caught.value.code is not None and caught.value.code != 0
    assert caught.value.message and caught.value.message in str(caught.value)


ALL_KINDS_JOB = """
rules:
  - name: card
    provider: CCN
    column: card
  - name: number
    provider: HASH
    column: number
    operands: {VRAX_OPR_HASH_MAXVALUE: 999999, VRAX_OPR_HASH_DEST_COLNAME: number}
  - name: ratio
    provider: COL
    column: ratio
    operands: {VRAX_OPR_COL_MASK: VRAX_COL_MASK_KEEPLEN, VRAX_OPR_COL_SEED: s1}
  - name: stamp
    provider: AGE
    column: stamp
    operands: {VRAX_OPR_AGE_DAYS: -30}
  - name: day
    provider: AGE
    column: day
    operands: {VRAX_OPR_AGE_YEARS: 1}
"""


def all_kinds_frame():
    return pd.DataFrame({
        "card": [CARD, None, "5500000000000004", np.nan],
        "number": np.array([10, 20, 30, 10], dtype="int64"),
        "ratio": [1.25, np.nan, 3.5, 1.25],
        "stamp": pd.to_datetime(["2021-03-31 08:30:00.123456", None, "2000-01-01", "2021-03-31 08:30:00.123456"]),
        "day": [datetime.date(2020, 2, 29), None, datetime.date(1999, 12, 31), datetime.date(2020, 2, 29)],
        "untouched": pd.array(["a", None, "c", "d"], dtype="string"),
    }, index=pd.Index([7, 3, 9, 1], name="key"))


def test_mask_frame_every_kind():
    job = kel.Job.from_yaml(ALL_KINDS_JOB)
    frame = all_kinds_frame()
    masked = job.mask_frame(frame)
    assert masked.index.equals(frame.index) and list(masked.columns) == list(frame.columns)
    assert frame.loc[7, "card"] == CARD  # the input is not changed
    assert masked["number"].dtype == np.int64
    assert masked["stamp"].dtype == "datetime64[ns]"
    assert masked["untouched"].dtype == "string" and masked["untouched"].equals(frame["untouched"])
    # NULLs stay NULL; equal sources give equal results (row 7 and row 1)
    for column in ["card", "ratio", "stamp", "day"]:
        assert pd.isna(masked.loc[3, column])
    for column in ["number", "ratio", "stamp", "day"]:
        assert masked.loc[7, column] == masked.loc[1, column]
    assert masked.loc[7, "card"] != CARD and len(masked.loc[7, "card"]) == 16
    assert masked.loc[7, "stamp"] == pd.Timestamp("2021-03-01 08:30:00.123456")
    assert masked.loc[7, "day"] == datetime.date(2021, 2, 28)
    assert masked.loc[9, "day"] == datetime.date(2000, 12, 31)
    assert isinstance(masked.loc[9, "ratio"], float) and masked.loc[9, "ratio"] != 3.5


def test_report_counts_like_the_summary():
    job = kel.Job.from_yaml(ALL_KINDS_JOB)
    job.mask_frame(all_kinds_frame())
    report = job.report
    assert (report.rows_read, report.rows_written, report.rows_failed) == (4, 4, 0)
    card = report.rules[0]
    assert card.label == "rule 'card' (CCN, column card)"
    assert (card.masked, card.null_kept, card.failed) == (2, 2, 0)
    assert sum(card.statuses.values()) == 4
    assert "2 masked, 0 passed on unchanged, 2 NULL kept, 0 failed" in str(report)


def test_failed_values_are_null_and_listed():
    job = kel.Job.from_yaml("rules:\n  - provider: CCN\n    column: card\n")
    frame = pd.DataFrame({"card": [CARD, "12", CARD]}, index=["a", "b", "c"])
    masked = job.mask_frame(frame)
    assert masked.loc["b", "card"] is None and masked.loc["a", "card"] is not None
    assert job.report.rows_failed == 1 and job.report.rules[0].failed == 1
    error = job.report.errors[0]
    assert error.row == "b" and error.column == "card" and error.message


def test_on_error_abort_raises_with_row_and_column():
    job = kel.Job.from_yaml("on_error: abort\nrules:\n  - provider: CCN\n    column: card\n")
    frame = pd.DataFrame({"card": [CARD, CARD, "12"]}, index=[10, 11, 12])
    with pytest.raises(kel.ProviderError) as caught:
        job.mask_frame(frame)
    assert caught.value.row == 12 and caught.value.column == "card" and caught.value.message
    assert "on_error: abort" in str(caught.value)


@pytest.mark.parametrize("job_text, frame, error, text", [
    ("rules:\n  - provider: CCN\n    column: nothere\n", pd.DataFrame({"card": [CARD]}), kel.JobError,
     "nothere"),
    ("rules:\n  - provider: CCN\n    colum: card\n", None, kel.JobError, "<yaml>:3"),
    ("rules: [", None, kel.JobError, ""),
    ("rules:\n  - provider: CCN\n    column: card\n    operands: {VRAX_OPR_CCN_FLAGS: 9}\n",
     pd.DataFrame({"card": [CARD]}), kel.ProviderError, "did not start"),
    ("rules:\n  - provider: CCN\n    column: card\n", pd.DataFrame({"card": [True]}), TypeError, "boolean"),
])
def test_job_errors(job_text, frame, error, text):
    with pytest.raises(error, match=text):
        kel.Job.from_yaml(job_text).mask_frame(frame)


def test_job_from_file(tmp_path):
    path = tmp_path / "job.yaml"
    path.write_text("rules:\n  - provider: CCN\n    column: card\n")
    for given in (path, str(path)):
        job = kel.Job.from_yaml(given)
        assert job.file == str(path)
        assert job.mask_frame(pd.DataFrame({"card": [CARD]}))["card"][0] != CARD
    with pytest.raises(kel.JobError, match="bad.yaml:1"):
        bad = tmp_path / "bad.yaml"
        bad.write_text("rules: 3\n")
        kel.Job.from_yaml(bad)


def test_threads_mask_alike():
    """Each thread keeps instances of its own; results do not depend on it."""
    import sample_data
    job = kel.Job.from_yaml(sample_data.five_rule_job("in.csv", "out.csv"))
    frames = [sample_data.sample_frame(300, seed=s) for s in range(4)]
    expected = [job.mask_frame(f) for f in frames]
    results = [None] * len(frames)

    def work(i):
        for _ in range(3):
            results[i] = job.mask_frame(frames[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(frames))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got, want in zip(results, expected):
        pd.testing.assert_frame_equal(got, want)


def test_empty_frame():
    job = kel.Job.from_yaml("rules:\n  - provider: CCN\n    column: card\n")
    masked = job.mask_frame(pd.DataFrame({"card": pd.Series([], dtype=object)}))
    assert len(masked) == 0 and list(masked.columns) == ["card"]
    assert job.report.rows_read == 0


TEXT_JOB = """\
rules:
  - name: v
    provider: COL
    column: v
    operands: {VRAX_OPR_COL_MASK: VRAX_COL_MASK_KEEPLEN, VRAX_OPR_COL_SEED: s1}
"""


class Text(str):
    """A str subclass, as some readers make."""


@pytest.mark.parametrize("value, text", [
    ("plain words", "plain words"),
    ("Zoë Müller", "Zoë Müller"),
    ("😀 four bytes", "😀 four bytes"),
    (Text("sub class"), "sub class"),
    (4111, "4111"),
])
def test_text_column_objects_are_read_as_their_text(value, text):
    """Any object of a text column masks as its text; a column no rule
    writes keeps its str objects themselves."""
    job = kel.Job.from_yaml(TEXT_JOB)
    masked = job.mask_frame(pd.DataFrame({"v": [value, None], "keep": [value, np.nan]}, dtype=object))
    plain = job.mask_frame(pd.DataFrame({"v": [text, None], "keep": [text, np.nan]}, dtype=object))
    assert masked.loc[0, "v"] == plain.loc[0, "v"] != text
    assert masked.loc[0, "keep"] == text and type(masked.loc[0, "keep"]) is str
    if type(value) is str:
        assert masked.loc[0, "keep"] is value
    assert masked.loc[1, "v"] is None and masked.loc[1, "keep"] is None


def test_batches_and_workers_give_one_frame():
    """Rows of every kind over many batches, one worker or several: the same
    frame, a failed value NULL and reported on its own row."""
    frame = pd.concat([all_kinds_frame()] * 25, ignore_index=True)
    frame.loc[61, "card"] = "12"
    job = kel.Job.from_yaml("batch_size: 7\n" + ALL_KINDS_JOB)
    masked = [job.mask_frame(frame, threads=threads) for threads in (1, 3)]
    pd.testing.assert_frame_equal(masked[0], masked[1])
    assert [(e.row, e.column) for e in job.report.errors] == [(61, "card")]
    assert masked[1].loc[61, "card"] is None
    first, last = (masked[1].iloc[rows].reset_index(drop=True) for rows in (slice(0, 4), slice(96, 100)))
    pd.testing.assert_frame_equal(first, last)


ARENA_PROBE = """
import ctypes, pandas as pd, kel
class Arenas(ctypes.Structure):
    _fields_ = [("ctx", ctypes.c_void_p), ("alloc", ctypes.c_void_p), ("free", ctypes.c_void_p)]
def arenas():
    a = Arenas()
    ctypes.pythonapi.PyObject_GetArenaAllocator(ctypes.byref(a))
    return a.alloc
before = arenas()
kel.Job.from_yaml("rules:\\n  - provider: CCN\\n    column: card\\n").mask_frame(pd.DataFrame({"card": ["4111111111111111"]}))
print(arenas() == before)
"""


def _huge_pages_on():
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            setting = f.read()
    except OSError:
        return False
    return "[always]" in setting or "[madvise]" in setting


@pytest.mark.parametrize("setting, kept", [("0", True), ("1", not _huge_pages_on())])
def test_huge_page_arenas_follow_the_setting(setting, kept):
    """mask_frame moves the interpreter's small-object arenas to huge pages
    unless KEL_HUGE_PAGES=0 says not to."""
    import os
    import subprocess
    import sys
    env = dict(os.environ, KEL_HUGE_PAGES=setting)
    out = subprocess.run([sys.executable, "-c", ARENA_PROBE], env=env, capture_output=True, text=True, check=True)
    assert out.stdout.strip() == str(kept)
