"""Columns of a pandas frame in the form the engine reads, and back.

Every conversion here is one vectorised pandas/numpy call per column: the
values themselves are read and written by the extension, batch by batch.
"""

import datetime

import numpy as np
import pandas as pd
from pandas.api import types as pdt

from . import _kel


def _kind(series):
    dtype = series.dtype
    if pdt.is_datetime64_any_dtype(dtype):
        if getattr(dtype, "tz", None) is not None:
            raise TypeError("column %r: time-zone-aware timestamps are not supported; "
                            "convert them with .dt.tz_convert(None) first" % (series.name,))
        return "datetime"
    if pdt.is_bool_dtype(dtype):
        raise TypeError("column %r: boolean columns are not supported" % (series.name,))
    if pdt.is_integer_dtype(dtype):
        return "int"
    if pdt.is_float_dtype(dtype):
        return "float"
    if pdt.is_object_dtype(dtype) or pdt.is_string_dtype(dtype):
        if pdt.is_object_dtype(dtype) and _first_is_date(series) and pdt.infer_dtype(series, skipna=True) == "date":
            return "date"
        return "text"
    raise TypeError("column %r: dtype %s is not supported (object/string, int, float, datetime64 "
                    "and date columns are)" % (series.name, dtype))


def _first_is_date(series):
    """Whether the first value that is not NULL is a date (cheap: a column
    of dates starts with one)."""
    for value in series.to_numpy(dtype=object):
        if value is None or (isinstance(value, float) and value != value):
            continue
        return isinstance(value, datetime.date) and not isinstance(value, datetime.datetime)
    return False


def _is_null(value):
    """NULL for an object of a text column that is not str (None, NaN,
    NaT, pd.NA)."""
    return pdt.is_scalar(value) and bool(pd.isna(value))


def _nulls(series):
    return series.isna().to_numpy(dtype=np.uint8)


def to_engine(frame):
    """(names, kinds, columns) of a frame for _Job.mask_columns."""
    names, kinds, columns = [], [], []
    for position in range(frame.shape[1]):
        series = frame.iloc[:, position]
        kind = _kind(series)
        if kind == "text":
            # NULLs (None, NaN, NaT, pd.NA) are found by the extension.
            column = _kel._Column(series.to_numpy(dtype=object), None)
        elif kind == "int":
            if series.hasnans:
                column = _kel._Column(series.to_numpy(dtype="int64", na_value=0), _nulls(series))
            else:
                column = _kel._Column(series.to_numpy(dtype="int64"), None)
        elif kind == "float":
            column = _kel._Column(series.to_numpy(dtype="float64", na_value=np.nan), None)
        else:
            stamps = series if kind == "datetime" else pd.to_datetime(series)
            values = stamps.to_numpy(dtype="datetime64[ns]").view("int64")
            column = _kel._Column(np.ascontiguousarray(values), _nulls(series))
        names.append(str(frame.columns[position]))
        kinds.append(kind)
        columns.append(column)
    return names, kinds, columns


def _series(original, kind, values, nulls, index):
    dtype = original.dtype
    if kind == "text":
        series = pd.Series(values, index=index, dtype=object)
        return series.astype(dtype) if pdt.is_string_dtype(dtype) and not pdt.is_object_dtype(dtype) else series
    if kind == "int":
        if nulls.any() or pd.api.types.is_extension_array_dtype(dtype):
            array = pd.arrays.IntegerArray(values, nulls)
            ext = dtype if pd.api.types.is_extension_array_dtype(dtype) else pd.Int64Dtype()
            return pd.Series(array, index=index).astype(ext)
        return pd.Series(values, index=index).astype(dtype, copy=False)
    if kind == "float":
        return pd.Series(values, index=index).astype(dtype, copy=False)
    stamps = values.view("datetime64[ns]")
    stamps[nulls] = np.datetime64("NaT")
    series = pd.Series(stamps, index=index)
    if kind == "date":
        dates = series.dt.date.astype(object)
        return dates.where(~nulls, None)
    return series


def from_engine(frame, kinds, outputs):
    """The masked frame: same index and columns as `frame`."""
    block = outputs[0][0].base if outputs else None
    if (isinstance(block, np.ndarray) and block.ndim == 2 and block.shape[0] == len(outputs)
            and all(kind == "text" and pdt.is_object_dtype(dtype) for kind, dtype in zip(kinds, frame.dtypes))):
        # Every column is text: the results are the rows of one array (see
        # the extension), the new frame's block as it is.
        return pd.DataFrame(block.T, index=frame.index, columns=frame.columns, copy=False)
    data = {}
    for position, (kind, (values, nulls)) in enumerate(zip(kinds, outputs)):
        data[position] = _series(frame.iloc[:, position], kind, values, nulls, frame.index)
    # Not copied: each column stays the array it was made as, rather than
    # pandas gathering columns of one dtype into new blocks.
    result = pd.DataFrame(data, index=frame.index, copy=False)
    result.columns = frame.columns
    return result
