#!/usr/bin/env python3
"""Generates the C++ issuance table of the United States country from
us_ssn_issuance.csv (see us_ssn_issuance.md).

usage: gen_us_issuance.py <csv> <output.cpp>
"""
import csv

from gen_common import arguments, fail, file_head, read_pinned, write_lines

EXPECTED_SHA256 = "673e05fd30429670565c30510e6473861218b1425066ec4342d0f6033be9232c"
EDITIONS = ("2006", "2008", "2010")
AREAS = 999


def read_rows(path):
    text = read_pinned(path, EXPECTED_SHA256)
    rows = list(csv.DictReader(text.splitlines()))
    if len(rows) != AREAS:
        fail("expected %d rows, found %d" % (AREAS, len(rows)))
    for i, row in enumerate(rows):
        if int(row["area"]) != i + 1:
            fail("row %d holds area %s" % (i + 1, row["area"]))
        for e in EDITIONS:
            block, pos, high = (int(row[k + "_" + e]) for k in ("block", "pos", "high"))
            if not (0 <= block <= 255 and 0 <= pos < max(block, 1) and 0 <= high <= 99):
                fail("area %s edition %s out of range" % (row["area"], e))
    return rows


def main():
    source, target = arguments("csv")
    rows = read_rows(source)
    out = file_head("us_ssn_issuance.csv", "us_ssn_issuance.md", "us_issuance.h") + [
        "",
        "const UsIssuanceRow kUsIssuance[kUsEditionCount][kUsAreaCount] = {",
    ]
    for e in EDITIONS:
        out.append("    {  // edition %s" % e)
        for row in rows:
            out.append("        {%s, %s, %s},  // %s" % (
                row["block_" + e], row["pos_" + e], row["high_" + e], row["area"]))
        out.append("    },")
    out += ["};", "", "}  // namespace kel::nid", ""]
    write_lines(target, out)


if __name__ == "__main__":
    main()
