"""Rows to mask in the Python tests and the Dask benchmark: a CSV with a
card number, a US social security number, an e-mail address, a birth date
and a free-text note per row, and the five-rule job that masks them."""

import numpy as np
import pandas as pd

FIVE_RULES = """\
rules:
  - name: cards
    provider: CCN
    column: card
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
    column: birth
    operands:
      VRAX_OPR_AGE_DAYS: -30
  - name: note
    provider: COL
    column: note
    operands:
      VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN
      VRAX_OPR_COL_SEED: sample-notes
"""


def five_rule_job(source, target):
    """The job text with a CSV source and target (birth is a date column)."""
    return ("source:\n  csv: %s\n  columns:\n    birth: date\ntarget:\n  csv: %s\n" % (source, target)) + FIVE_RULES


def _luhn_complete(digits):
    """Appends the Luhn check digit to each row of a (rows, n) digit array."""
    doubled = digits[:, ::-1].copy()
    doubled[:, 0::2] *= 2
    doubled[doubled > 9] -= 9
    check = (10 - doubled.sum(axis=1) % 10) % 10
    return np.concatenate([digits, check[:, None]], axis=1)



def _join_digits(digits):
    """Rows of a digit array as strings."""
    raw = np.ascontiguousarray((digits + ord("0")).astype(np.uint8))
    return raw.view("S%d" % digits.shape[1]).ravel().astype(str).astype(object)


def sample_frame(rows, seed=7, nulls=True):
    """A frame of `rows` rows (a few NULLs and invalid values when `nulls`)."""
    rng = np.random.default_rng(seed)
    card = np.concatenate([np.full((rows, 1), 4), rng.integers(0, 10, (rows, 14))], axis=1)
    cards = _join_digits(_luhn_complete(card))
    area = rng.integers(1, 666, rows)
    group = rng.integers(1, 100, rows)
    serial = rng.integers(1, 10000, rows)
    ssn = np.char.add(np.char.add(np.char.add(np.char.zfill(area.astype(str), 3), "-"),
                                  np.char.add(np.char.zfill(group.astype(str), 2), "-")),
                      np.char.zfill(serial.astype(str), 4)).astype(object)
    names = np.array(["anna", "bob", "chen", "dora", "emil", "fatou", "gus", "hana"])
    domains = np.array(["example.com", "mail.example.org", "corp.example.net"])
    email = np.char.add(np.char.add(names[rng.integers(0, len(names), rows)],
                                    rng.integers(1, 10000, rows).astype(str)),
                        np.char.add("@", domains[rng.integers(0, len(domains), rows)])).astype(object)
    birth = (np.datetime64("1940-01-01") + rng.integers(0, 60 * 365, rows).astype("timedelta64[D]"))
    words = np.array(["call", "back", "order", "1234", "ref", "X7", "paid", "late"])
    note = np.char.add(np.char.add(words[rng.integers(0, len(words), rows)], " "),
                       words[rng.integers(0, len(words), rows)]).astype(object)
    frame = pd.DataFrame({"id": np.arange(1, rows + 1), "card": cards, "ssn": ssn, "email": email,
                          "birth": pd.Series(birth).dt.strftime("%Y-%m-%d").astype(object), "note": note})
    if nulls and rows >= 10:
        frame.loc[3, "card"] = None
        frame.loc[5, "email"] = None
        frame.loc[7, "birth"] = None
        frame.loc[8, "card"] = "not a card"
    return frame


def write_sample_csv(path, rows, seed=7, nulls=True):
    sample_frame(rows, seed, nulls).to_csv(path, index=False)
