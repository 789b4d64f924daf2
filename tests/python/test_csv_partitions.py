"""CSV sources split into byte ranges for `python3 -m kel run`: whatever the
number of partitions, the partitions together hold exactly the records
kelmask reads from the file, in order, with the line numbers it reports."""

import os
import subprocess

import pytest

import kel

KELMASK = os.environ.get("KELMASK_BIN", "kelmask")

# Files whose records a naive split at line feeds would cut or lose.
CASES = {
    "plain": b"id,note\n1,a\n2,bb\n3,ccc\n4,dddd\n5,e\n",
    "no final line feed": b"id,note\n1,a\n2,bb\n3,ccc",
    "quoted line breaks": b'id,note\n1,"x\ny"\n2,"\n\n"\n3,"a,""b""\n4"\n4,plain\n5,"q""\n"\n',
    "quote inside a field is text": b'id,note\n1,ab"c\n2,d\n3,e"\n4,"f"\n',
    "CRLF": b"id,note\r\n1,a\r\n2,\"b\r\nc\"\r\n3,c\r\n4,d\r\n",
    "bare CR": b"id,note\r1,a\r2,bb\r3,c\r4,\"x\ry\"\r5,z",
    "byte order mark": b'\xef\xbb\xbf"id",note\n1,a\n2,b\n3,c\n',
    "blank lines": b"id,note\n1,a\n\n2,b\n\n\n3,c\n",
    "header only": b"id,note\n",
}


def run_kelmask(job_file):
    run = subprocess.run([KELMASK, "run", str(job_file)], capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stderr
    return run


def partitions_output(tmp_path, source, count):
    """The bytes of all partitions' outputs, in partition order, and their reports."""
    job = kel.Job("source: {csv: %s}\ntarget: {csv: %s}\nrules: []\n" % (source, tmp_path / "unused.csv"))
    columns, parts = job._job.plan_csv([str(source)], count)
    assert columns == ["id", "note"] and len(parts) == count
    data, reports = b"", []
    for k, ranges in enumerate(parts):
        out = tmp_path / ("part-%d.csv" % k)
        reports.append(job._run_csv(ranges, str(out)))
        lines = out.read_bytes().split(b"\n", 1)
        assert lines[0] == b"id,note"
        data += lines[1]
    return data, reports


@pytest.mark.parametrize("name", CASES)
def test_partitions_hold_the_records_kelmask_reads(tmp_path, name):
    source = tmp_path / "in.csv"
    source.write_bytes(CASES[name])
    (tmp_path / "job.yaml").write_text("source: {csv: %s}\ntarget: {csv: %s}\nrules: []\n"
                                       % (source, tmp_path / "whole.csv"))
    run_kelmask(tmp_path / "job.yaml")
    expected = (tmp_path / "whole.csv").read_bytes().split(b"\n", 1)[1]
    for count in range(1, 9):
        data, _ = partitions_output(tmp_path, source, count)
        assert data == expected, "%d partitions" % count


def test_row_errors_name_the_file_line(tmp_path):
    source = tmp_path / "in.csv"
    source.write_bytes(b'id,note\n1,"a\nb"\n2,b,extra\n3,c\n4\n5,e\n')
    for count in (1, 3, 5):
        _, reports = partitions_output(tmp_path, source, count)
        messages = sorted(e.message.split(";")[0] for r in reports for e in r.errors)
        assert messages == ["line 4 has 3 fields, the header has 2", "line 6 has 1 fields, the header has 2"]
        assert sum(r.rows_read for r in reports) == 5 and sum(r.rows_written for r in reports) == 3


def test_several_files_split_as_one(tmp_path):
    files = []
    for f in range(3):
        path = tmp_path / ("in-%d.csv" % f)
        path.write_text("id,note\n" + "".join("%d,n%d\n" % (f * 100 + i, i) for i in range(f * 7)))
        files.append(str(path))
    job = kel.Job("source: {csv: %s}\ntarget: {csv: %s}\nrules: []\n" % (tmp_path / "in-*.csv", tmp_path / "o.csv"))
    for count in (1, 2, 5, 40):
        columns, parts = job._job.plan_csv(files, count)
        ids = []
        for k, ranges in enumerate(parts):
            out = tmp_path / ("part-%d.csv" % k)
            job._run_csv(ranges, str(out))
            ids += [int(line.split(",")[0]) for line in out.read_text().splitlines()[1:]]
        assert ids == [f * 100 + i for f in range(3) for i in range(f * 7)]
    (tmp_path / "in-1.csv").write_text("id,other\n1,x\n")
    with pytest.raises(kel.IoError, match="other columns"):
        job._job.plan_csv(files, 2)


def test_unclosed_quote_fails_the_partition_as_io_error(tmp_path):
    source = tmp_path / "in.csv"
    source.write_bytes(b'id,note\n1,a\n2,"open\n3,c\n')
    job = kel.Job("source: {csv: %s}\ntarget: {csv: %s}\nrules: []\n" % (source, tmp_path / "o.csv"))
    _, parts = job._job.plan_csv([str(source)], 2)
    with pytest.raises(kel.IoError, match="quoted field opened on line 3 is not closed"):
        for k, ranges in enumerate(parts):
            job._run_csv(ranges, str(tmp_path / ("part-%d.csv" % k)))


@pytest.mark.parametrize("total, threads, count", [
    (0, 2, 1),                    # an empty file: one partition
    (500 * 1000, 2, 1),           # under 1 MB: not split for the threads
    (5 * 1000 * 1000, 2, 5),      # partitions of 1 MB at least
    (320 * 1000 * 1000, 2, 16),   # 8 per worker thread
    (6400 * 1000 * 1000, 2, 100),  # 64 MB each
])
def test_default_partitions(total, threads, count):
    from kel.__main__ import default_partitions
    assert default_partitions(total, threads) == count
