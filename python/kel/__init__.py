"""KEL in Python: mask values, pandas frames and Dask data frames with the
same jobs, rules and results as ``kelmask``.

    import kel
    kel.mask("CCN", ["4111111111111111"], VRAX_OPR_CCN_FLAGS="VRAX_FLAG_CCN_ISSUER6")
    job = kel.Job.from_yaml("job.yaml")
    masked = job.mask_frame(frame)
    print(job.report)

The framework starts once per process, at the first masking call; each
thread keeps one provider instance per rule of a job for as long as the Job
lives. Masking runs in the extension with the GIL released.
"""

import atexit
import os
import threading

from . import _kel
from ._errors import IoError, JobError, KelError, ProviderError
from ._report import Report, RowError, RuleReport

__all__ = ["mask", "Job", "Report", "RuleReport", "RowError", "KelError", "JobError", "ProviderError", "IoError"]

_INTEGER_TYPES = {"tinyint", "smallint", "integer", "int", "bigint", "int8", "int16", "int32", "int64",
                  "uint8", "uint16", "uint32", "uint64"}
_FLOAT_TYPES = {"real", "double", "float"}


def _raise_if_stopped(report, raw):
    """A run that stopped (on_error: abort, error_limit, a refused row set)
    raises ProviderError with the row error that stopped it; a source or
    target that failed during the run raises IoError."""
    if raw["exit_code"] in (0, _kel.EXIT_ROWS_FAILED):
        return
    if raw["exit_code"] == _kel.EXIT_IO_ERROR:
        raise IoError(raw["message"] or "the source or the target failed")
    last = report.errors[-1] if report.errors else None
    raise ProviderError(raw["message"] or "the run stopped",
                        message=last.message if last else raw["message"],
                        row=last.row if last else None,
                        column=(last.column or None) if last else None)


def _operand_text(value):
    if value is None or isinstance(value, str):
        return value
    if isinstance(value, bool):
        raise JobError("operand values are numbers, constant names or strings, not %r" % (value,))
    return str(value)


def mask(provider, values, *, method="mask", type="text", **operands):
    """Masks `values` with one rule of `provider` (short name or library).

    Operands are given by their VRAX_OPR_ names; their values are numbers,
    constant names ("VRAX_FLAG_CCN_ISSUER6", "0x10 | 2") or strings, as in
    job files; None gives an operand that has no value. `type` is a kelmask
    column type ("text", "varchar(19)", "bigint", "date", ...).

    Returns a list with one result per value: None for NULL or a value that
    failed. Integer and floating-point types give numbers, others text.
    """
    values = list(values)
    outputs, raw = _kel.mask_values(provider, values, method, type,
                                    [(name, _operand_text(v)) for name, v in operands.items()])
    report = Report._from_run(raw)
    _raise_if_stopped(report, raw)
    base = type.split("(")[0].strip().lower()
    convert = int if base in _INTEGER_TYPES else float if base in _FLOAT_TYPES else None
    results = outputs[0][0].tolist()
    if convert:
        results = [None if r is None else convert(r) for r in results]
    return results


class Job:
    """A masking job: the YAML of a ``kelmask`` job file.

    Only ``rules`` (and optionally ``batch_size``, ``on_error`` and
    ``source.columns`` types) matter to frames; ``source`` and ``target`` are
    used by ``python3 -m kel run``.
    """

    _restored = {}
    _restored_lock = threading.Lock()

    def __init__(self, text, file="<yaml>"):
        self._job = _kel._Job(text, file)
        self._local = threading.local()

    @classmethod
    def from_yaml(cls, path_or_text):
        """A job from a file path or from YAML text."""
        if isinstance(path_or_text, os.PathLike) or ("\n" not in path_or_text and os.path.isfile(path_or_text)):
            path = os.fspath(path_or_text)
            try:
                with open(path, encoding="utf-8") as f:
                    return cls(f.read(), path)
            except OSError as e:
                raise JobError("%s: %s" % (path, e.strerror)) from None
        return cls(path_or_text)

    @property
    def text(self):
        return self._job.text

    @property
    def file(self):
        return self._job.file

    @property
    def settings(self):
        """source, target, batch_size, on_error and rules as read from the job."""
        return self._job.summary()

    @property
    def report(self):
        """Report of this thread's last run of the job (None before one)."""
        return getattr(self._local, "report", None)

    def unstable_rules(self):
        """(rule, reason) of the rules whose results depend on how the rows
        are split: counters and random draws restart in every partition."""
        return self._job.unstable_rules()

    def mask_frame(self, frame, threads=None):
        """A new DataFrame with the same columns and index, masked by the
        job's rules. Column types come from the dtypes (object/string, int,
        float, datetime64, date objects) unless ``source.columns`` of the job
        declares them; None, NaN and NaT are NULL. A value that fails is NULL
        in the result and listed in ``report.errors``. ``threads`` workers
        read and mask batches of rows in parallel while the calling thread
        makes the result objects (default: one per core, as kelmask);
        results do not depend on it for partition-stable rules."""
        masked, report = self._mask(frame, 0 if threads is None else threads)
        return masked

    def _mask(self, frame, threads=1):
        from . import _frame
        if threads < 0:
            raise ValueError("threads must be 0 (one per core) or more")
        names, kinds, columns = _frame.to_engine(frame)
        outputs, raw = self._job.mask_columns(names, kinds, columns, len(frame), threads)
        report = Report._from_run(raw, frame.index)
        self._local.report = report
        _raise_if_stopped(report, raw)
        return _frame.from_engine(frame, kinds, outputs), report

    # A job travels to Dask workers as its text; a worker process keeps one
    # Job per text, so its threads' instances serve every partition.
    def __reduce__(self):
        return (Job._restore, (self.text, self.file))

    @classmethod
    def _restore(cls, text, file):
        with cls._restored_lock:
            job = cls._restored.get((text, file))
            if job is None:
                job = cls._restored[(text, file)] = cls(text, file)
            return job

    def __dask_tokenize__(self):
        return ("kel.Job", self.text, self.file)

    def _run_csv(self, ranges, csv_path=""):
        """Masks the rows of CSV byte ranges (from _job.plan_csv) into the
        job's target: a database table (appended; see prepare_target) or the
        CSV file `csv_path`. Returns the Report."""
        raw = self._job.run_csv(ranges, csv_path)
        report = Report._from_run(raw)
        _raise_if_stopped(report, raw)
        return report

    def _run_keys(self, key, low, high, csv_path=""):
        """Masks the source table's rows with low <= key <= high into the
        target (see _run_csv). Returns the Report."""
        raw = self._job.run_keys(key, low, high, csv_path)
        report = Report._from_run(raw)
        _raise_if_stopped(report, raw)
        return report

    def __repr__(self):
        return "<kel.Job %s: %d rules>" % (self.file, len(self.settings["rules"]))


@atexit.register
def _shutdown():
    Job._restored.clear()
    _kel.shutdown()
