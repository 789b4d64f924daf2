"""What a run did: the counts of kelmask's summary, per run and per rule."""

from collections import namedtuple

# group: the rule's label, "input" or "output"; row: index label of the
# frame's row (the 1-based row number where there is no frame).
RowError = namedtuple("RowError", "group row column message")


class RuleReport:
    """Counts of one rule, as in kelmask's summary."""

    __slots__ = ("label", "masked", "unchanged", "null_kept", "failed", "statuses")

    def __init__(self, label, masked=0, unchanged=0, null_kept=0, failed=0, statuses=None):
        self.label = label
        self.masked = masked
        self.unchanged = unchanged
        self.null_kept = null_kept
        self.failed = failed
        # status code -> values; -1: not processed
        self.statuses = dict(statuses or {})

    def add(self, other):
        self.masked += other.masked
        self.unchanged += other.unchanged
        self.null_kept += other.null_kept
        self.failed += other.failed
        for status, count in other.statuses.items():
            self.statuses[status] = self.statuses.get(status, 0) + count

    def __str__(self):
        statuses = ", ".join(
            ("not processed" if s < 0 else "status %d" % s) + ": %d" % n for s, n in sorted(self.statuses.items()))
        return "%s: %d masked, %d passed on unchanged, %d NULL kept, %d failed%s" % (
            self.label, self.masked, self.unchanged, self.null_kept, self.failed,
            "; " + statuses if statuses else "")

    def __repr__(self):
        return "<RuleReport %s>" % self


class Report:
    """The summary of one run (or of several runs added together).

    ``rows_read``, ``rows_written``, ``rows_failed``, ``rules`` (one
    RuleReport per rule, in job order), ``errors`` (the first row errors,
    RowError tuples), ``error_count`` (all of them) and ``messages``.
    """

    MAX_ERRORS = 1000

    def __init__(self, rows_read=0, rows_written=0, rows_failed=0, rules=(), errors=(), error_count=0,
                 messages=()):
        self.rows_read = rows_read
        self.rows_written = rows_written
        self.rows_failed = rows_failed
        self.rules = list(rules)
        self.errors = list(errors)
        self.error_count = error_count
        self.messages = list(messages)

    @classmethod
    def _from_run(cls, run, index=None):
        def label(row):
            if index is not None and 1 <= row <= len(index):
                return index[row - 1]
            return row

        return cls(run["rows_read"], run["rows_written"], run["rows_failed"],
                   [RuleReport(r["label"], r["masked"], r["unchanged"], r["null_kept"], r["failed"],
                               r["statuses"]) for r in run["rules"]],
                   [RowError(g, label(row), c, m) for g, row, c, m in run["errors"]],
                   run["error_count"], run["messages"])

    def add(self, other):
        """Adds another run of the same job (another partition)."""
        self.rows_read += other.rows_read
        self.rows_written += other.rows_written
        self.rows_failed += other.rows_failed
        if not self.rules:
            self.rules = [RuleReport(r.label) for r in other.rules]
        for mine, theirs in zip(self.rules, other.rules):
            mine.add(theirs)
        self.errors.extend(other.errors[:max(0, self.MAX_ERRORS - len(self.errors))])
        self.error_count += other.error_count
        self.messages.extend(other.messages)
        return self

    def __str__(self):
        lines = ["%d rows read, %d written, %d failed" % (self.rows_read, self.rows_written, self.rows_failed)]
        lines += ["  %s" % r for r in self.rules]
        return "\n".join(lines)

    def __repr__(self):
        return "<Report %d rows read, %d written, %d failed>" % (self.rows_read, self.rows_written,
                                                                self.rows_failed)
