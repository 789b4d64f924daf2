"""Exceptions of the kel package."""


class KelError(Exception):
    """Base of the errors kel raises."""


class JobError(KelError, ValueError):
    """A job (YAML text or file, or the arguments of kel.mask) is invalid:
    the text names the file, line and key where it can."""


class ProviderError(KelError):
    """A provider refused: its rule did not start, or a run stopped on a
    row error (on_error: abort, error_limit, a row set refused).

    Attributes: ``message`` (the catalogue's message), ``code`` (when the
    provider did not start), ``row`` (the frame's index label of the row, or
    its 1-based number where there is no frame) and ``column``.
    """

    def __init__(self, text, *, message=None, code=None, row=None, column=None):
        super().__init__(text)
        self.message = message if message is not None else text
        self.code = code
        self.row = row
        self.column = column


class IoError(KelError, OSError):
    """The source or the target of a job failed (the target is left as it was)."""
