#!/usr/bin/env python3
"""Generates the C++ department table of the France country from
fr_communes.csv (see fr_communes.md).

usage: gen_fr_communes.py <csv> <output.cpp>
"""
import csv

from gen_common import arguments, fail, file_head, read_pinned, write_lines

EXPECTED_SHA256 = "b75435747c7065b10e26b6a87b07d07fef30cf0889cb80caea3d054698235b21"
DEPARTMENTS = 98


def read_rows(path):
    text = read_pinned(path, EXPECTED_SHA256)
    rows = list(csv.DictReader(text.splitlines()))
    if len(rows) != DEPARTMENTS:
        fail("expected %d rows, found %d" % (DEPARTMENTS, len(rows)))
    table = []
    for i, row in enumerate(rows):
        if int(row["department"]) != i:
            fail("row %d holds department %s" % (i, row["department"]))
        highest = int(row["highest"])
        unused = [int(x) for x in row["unused"].split()]
        if not 0 <= highest <= 999:
            fail("department %d: highest %d out of range" % (i, highest))
        if unused != sorted(set(unused)) or any(not 1 <= u < highest for u in unused):
            fail("department %d: unused numbers not ascending within 1..highest" % i)
        if i != 96 and highest - len(unused) < 1:
            fail("department %d has no commune" % i)
        table.append((highest, unused))
    return table


def main():
    source, target = arguments("csv")
    table = read_rows(source)
    out = file_head("fr_communes.csv", "fr_communes.md", "fr_communes.h") + [
        "namespace {",
        "",
    ]
    for i, (_, unused) in enumerate(table):
        if not unused:
            continue
        out.append("constexpr uint16_t kUnused%02d[] = {" % i)
        for k in range(0, len(unused), 16):
            out.append("    " + ", ".join(str(u) for u in unused[k:k + 16]) + ",")
        out.append("};")
    out += ["", "}  // namespace", "",
            "const FrDepartmentRow kFrDepartments[kFrDepartmentCount] = {"]
    for i, (highest, unused) in enumerate(table):
        name = "kUnused%02d" % i if unused else "nullptr"
        out.append("    {%d, %d, %s},  // %d" % (highest, len(unused), name, i))
    out += ["};", "", "}  // namespace kel::nid", ""]
    write_lines(target, out)


if __name__ == "__main__":
    main()
