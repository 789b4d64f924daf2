#!/usr/bin/env python3
"""Generates the C++ list of unassigned Italian place codes of the Italy
country from it_unassigned_place_codes.txt (see it_unassigned_place_codes.md).

usage: gen_it_places.py <txt> <output.cpp>
"""
import re

from gen_common import arguments, fail, file_head, read_pinned, write_lines

EXPECTED_SHA256 = "93b7053c0293b42f0babb4b39fd6bd9200190c65d6a55128b44c2ace0bc97867"
LETTERS = "ABCDEFGHILMZ"
COUNT = 3677


def key(code):
    return (LETTERS.index(code[0]), int(code[1:]))


def read_codes(path):
    codes = read_pinned(path, EXPECTED_SHA256).split()
    if len(codes) != COUNT:
        fail("expected %d codes, found %d" % (COUNT, len(codes)))
    for code in codes:
        if not re.fullmatch("[%s][0-9]{3}" % LETTERS, code) or code[1:] == "000":
            fail("malformed code %r" % code)
    if [key(c) for c in codes] != sorted(set(key(c) for c in codes)):
        fail("codes are not strictly ascending")
    return codes


def main():
    source, target = arguments("txt")
    codes = read_codes(source)
    out = file_head("it_unassigned_place_codes.txt", "it_unassigned_place_codes.md",
                    "it_places.h") + [
        "",
        "const char kItUnassignedPlaces[kItUnassignedCount][5] = {",
    ]
    for k in range(0, len(codes), 12):
        out.append("    " + " ".join('"%s",' % c for c in codes[k:k + 12]))
    out += ["};", "", "}  // namespace kel::nid", ""]
    write_lines(target, out)


if __name__ == "__main__":
    main()
