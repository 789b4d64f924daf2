"""Values of int, float, datetime64 and date columns through mask_frame:
unchanged columns come back as they were, masked ones as the rules make
them, and a result the column cannot hold is NULL and listed."""

import datetime

import numpy as np
import pandas as pd
import pytest

import kel

NaT = pd.NaT
D = datetime.date

STAMPS = pd.to_datetime(["2021-03-31 08:30:00.123456789", None, "2000-01-01", "1969-12-31 23:59:59.5",
                         "1677-09-22 00:00:01", "2262-04-11 23:47:16.854775807", "1900-02-28 12:00:00",
                         "2024-02-29 00:00:00.000000001"])


def frame():
    return pd.DataFrame({
        "stamp": STAMPS,
        "midnight": STAMPS.normalize(),
        "day": [D(2020, 2, 29), None, D(1999, 12, 31), D(1969, 12, 31), D(1700, 1, 1), D(2262, 4, 10),
                D(1900, 3, 1), D(2024, 2, 29)],
        "n": np.array([0, -1, 2**63 - 1, -2**63, 42, 10**18, -999, 7], dtype="int64"),
        "nn": pd.array([1, None, 3, -4, 5, 6, None, 8], dtype="Int64"),
        "x": [0.1, np.nan, 1e300, -0.0, 5e-324, 1 / 3, -2.5e-10, 123456789.125],
        "s": ["a", None, "b", "c", "d", "e", "f", "g"],
    })


def rule(provider, column, **operands):
    ops = ", ".join("%s: %s" % item for item in operands.items())
    return "  - {provider: %s, column: %s, operands: {%s}}\n" % (provider, column, ops)


AGE_30 = dict(VRAX_OPR_AGE_DAYS=-30)
# (job, column, expected values (... : not checked), rows listed as NULL)
CASES = {
    "unmasked columns as they were": (
        rule("COL", "s", VRAX_OPR_COL_MASK="VRAX_COL_MASK_KEEPLEN", VRAX_OPR_COL_SEED="s1"),
        ["stamp", "day", "n", "nn", "x"], None, []),
    "datetime64 aged": (
        rule("AGE", "stamp", **AGE_30), ["stamp"],
        [pd.Timestamp(t) if t else NaT for t in [
            "2021-03-01 08:30:00.123456789", None, "1999-12-02", "1969-12-01 23:59:59.5",
            None,  # 1677-08-23 is before the first datetime64[ns]
            "2262-03-12 23:47:16.854775807", "1900-01-29 12:00:00", "2024-01-30 00:00:00.000000001"]],
        [4]),
    "dates aged": (
        rule("AGE", "day", VRAX_OPR_AGE_YEARS=1), ["day"],
        [D(2021, 2, 28), None, D(2000, 12, 31), D(1970, 12, 31), D(1701, 1, 1),
         None,  # 2263 is after the last datetime64[ns]
         D(1901, 3, 1), D(2025, 2, 28)],
        [5]),
    "datetime64 declared a date": (
        rule("AGE", "midnight", **AGE_30), ["midnight"],
        [pd.Timestamp(t) if t else NaT for t in [
            "2021-03-01", None, "1999-12-02", "1969-12-01", None, "2262-03-12", "1900-01-29", "2024-01-30"]],
        [4]),
    "datetime64 with times declared a date": (
        rule("AGE", "stamp", **AGE_30), ["stamp"],
        [NaT, NaT, pd.Timestamp("1999-12-02"), NaT, NaT, NaT, NaT, NaT], [0, 3, 4, 5, 6, 7]),
    "int hashed": (
        rule("HASH", "n", VRAX_OPR_HASH_MAXVALUE=999999, VRAX_OPR_HASH_DEST_COLNAME="n"), ["n"],
        [49, 275, 201789, 535395, 311, 44221, 7393, 56], []),
    "float masked": (
        rule("COL", "x", VRAX_OPR_COL_MASK="VRAX_COL_MASK_KEEPLEN", VRAX_OPR_COL_SEED="s1"), ["x"],
        [0.6, np.nan, ..., -0.0, ..., 0.249241572892609, -5.5e-80, 649554819.206], ...),
}
DECLARED = {
    "datetime64 declared a date": "midnight: date",
    "datetime64 with times declared a date": "stamp: date",
}


@pytest.mark.parametrize("case", CASES)
def test_values_by_kind(case):
    rules, columns, expected, null_rows = CASES[case]
    text = "rules:\n" + rules
    if case in DECLARED:
        text = "source:\n  csv: in.csv\n  columns:\n    %s\n" % DECLARED[case] + text
    job = kel.Job.from_yaml(text)
    source = frame()
    masked = job.mask_frame(source, threads=1)
    for column in columns:
        assert masked[column].dtype == source[column].dtype
        want = source[column].tolist() if expected is None else expected
        for row, (got, value) in enumerate(zip(masked[column].tolist(), want)):
            if value is ...:
                continue
            if value is None or value is NaT or value is pd.NA or (isinstance(value, float) and np.isnan(value)):
                assert pd.isna(got), (column, row, got)
            else:
                assert got == value and type(got) is type(value), (column, row, got, value)
                if isinstance(value, float) and value == 0:
                    assert np.signbit(got) == np.signbit(value)
    if null_rows is not ...:
        assert sorted(e.row for e in job.report.errors) == null_rows
