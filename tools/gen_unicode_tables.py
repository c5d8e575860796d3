#!/usr/bin/env python3
"""Writes src/text/unicode_data.inc, the range tables behind src/text/unicode_tables.hpp.

Reads UnicodeData, PropList and CaseFolding (Unicode 15.0) and the East Asian Width ranges
(Unicode 17.0, as JSON) from a data directory and prints compact sorted range tables as C++.
Usage: tools/gen_unicode_tables.py [DATA_DIR] [OUTPUT]
DATA_DIR defaults to tools/unicode, which holds the inputs, OUTPUT to the file above.
"""

import json
import os
import sys

MAX_CODE_POINT = 0x10FFFF

# Order of tallimo::text::GeneralCategory; the generated values are indexes into it.
CATEGORIES = ["Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd",
              "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc",
              "Cf", "Cs", "Co", "Cn"]

# Order of tallimo::text::EastAsianWidth, keyed by the data files' abbreviations.
WIDTHS = {"N": 0, "A": 1, "H": 2, "W": 3, "F": 4, "Na": 5}
WIDTH_NAMES = ["Neutral", "Ambiguous", "Halfwidth", "Wide", "Fullwidth", "Narrow"]

# Unlisted code points in these blocks are Wide; all other unlisted ones are Neutral (UAX #11).
DEFAULT_WIDE = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF),
                (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)]


def data_lines(path):
    """Yields the fields of each data line, comments and blank lines skipped."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_range(text):
    """Parses "0041" or "0041..005A" into an inclusive pair."""
    if ".." in text:
        first, last = text.split("..")
        return int(first, 16), int(last, 16)
    return int(text, 16), int(text, 16)


def read_unicode_data(path):
    """Returns the category of every code point (None when unassigned) and the simple
    upper-case and lower-case maps (fields 12 and 13)."""
    category = [None] * (MAX_CODE_POINT + 1)
    upper = {}
    lower = {}
    range_start = None
    for fields in data_lines(path):
        cp = int(fields[0], 16)
        name, cat = fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = cp
            continue
        if name.endswith(", Last>"):
            assert range_start is not None, f"Last without First at {cp:04X}"
            for c in range(range_start, cp + 1):
                category[c] = cat
            range_start = None
            continue
        category[cp] = cat
        if fields[12]:
            upper[cp] = int(fields[12], 16)
        if fields[13]:
            lower[cp] = int(fields[13], 16)
    return category, upper, lower


def read_white_space(path):
    ranges = []
    for fields in data_lines(path):
        if fields[1] == "White_Space":
            ranges.append(code_range(fields[0]))
    return sorted(ranges)


def read_case_folding(path):
    folding = {}
    for fields in data_lines(path):
        if fields[1] in ("C", "S"):
            folding[int(fields[0], 16)] = int(fields[2], 16)
    return folding


def read_east_asian_width(path):
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)["EastAsianWidth"]
    width = [None] * (MAX_CODE_POINT + 1)
    for entry in entries:
        first = int(entry["range"][0], 16)
        last = int(entry["range"][-1], 16)
        value = WIDTHS[entry["width"]]
        for c in range(first, last + 1):
            width[c] = value
    for first, last in DEFAULT_WIDE:
        for c in range(first, last + 1):
            if width[c] is None:
                width[c] = WIDTHS["W"]
    return [WIDTHS["N"] if w is None else w for w in width]


def partition(values):
    """Turns one value per code point into (start, value) pairs, a new pair at each change."""
    starts = []
    for cp, value in enumerate(values):
        if not starts or starts[-1][1] != value:
            starts.append((cp, value))
    return starts


def mapping_ranges(mapping):
    """Groups a code point map into (first, last, delta, stride) runs, stride 1 or 2."""
    runs = []
    for cp in sorted(mapping):
        delta = mapping[cp] - cp
        if runs:
            first, last, run_delta, stride = runs[-1]
            if run_delta == delta:
                step = cp - last
                if first == last and step in (1, 2):
                    runs[-1] = (first, cp, delta, step)
                    continue
                if step == stride:
                    runs[-1] = (first, cp, delta, stride)
                    continue
        runs.append((cp, cp, delta, 1))
    return runs


def emit_packed(out, name, comment, starts):
    out.append(f"// {comment}")
    out.append(f"// Each entry is (first code point << 8) | value; a range lasts until the next entry.")
    out.append(f"constexpr std::uint32_t {name}[] = {{")
    row = []
    for start, value in starts:
        row.append(f"0x{(start << 8) | value:08X},")
        if len(row) == 8:
            out.append("    " + " ".join(row))
            row = []
    if row:
        out.append("    " + " ".join(row))
    out.append("};")
    out.append("")


def emit_ascii(out, name, type_name, names, values):
    out.append(f"constexpr {type_name} {name}[128] = {{")
    for i in range(0, 128, 4):
        items = " ".join(f"{type_name}::{names[values[c]]}," for c in range(i, i + 4))
        out.append("    " + items)
    out.append("};")
    out.append("")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    # The inputs are kept beside this script, with their licence and hashes (unicode/README.md).
    data_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "unicode")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "src", "text",
                                                                 "unicode_data.inc")

    category, upper, lower = read_unicode_data(os.path.join(data_dir, "UnicodeData-15.0.0.txt"))
    category_index = [CATEGORIES.index(c if c is not None else "Cn") for c in category]
    white_space = read_white_space(os.path.join(data_dir, "PropList-15.0.0.txt"))
    folding = read_case_folding(os.path.join(data_dir, "CaseFolding-15.0.0.txt"))
    width = read_east_asian_width(os.path.join(data_dir, "EastAsianWidth-17.0.0.json"))

    out = [
        "// Generated by tools/gen_unicode_tables.py from the Unicode character data; do not edit.",
        "// General category, White_Space and case mappings: Unicode 15.0. East Asian Width: 17.0.",
        "",
    ]
    emit_ascii(out, "asciiCategory", "GeneralCategory", CATEGORIES, category_index)
    emit_ascii(out, "asciiEastAsianWidth", "EastAsianWidth", WIDTH_NAMES, width)
    emit_packed(out, "categoryRanges", "General category of every code point, Cn where unassigned.",
                partition(category_index))
    emit_packed(out, "eastAsianWidthRanges", "East Asian Width of every code point.",
                partition(width))

    out.append("// Code points with the White_Space property, as inclusive ranges.")
    out.append("constexpr CodePointRange whiteSpaceRanges[] = {")
    for first, last in white_space:
        out.append(f"    {{0x{first:04X}, 0x{last:04X}}},")
    out.append("};")
    out.append("")

    for name, comment, mapping in (
            ("upperCaseRanges", "Simple upper-case mappings.", upper),
            ("lowerCaseRanges", "Simple lower-case mappings.", lower),
            ("caseFoldRanges", "Simple case folding, statuses C and S.", folding)):
        out.append(f"// {comment} Every stride-th code point from First to Last maps to itself")
        out.append("// plus Delta.")
        out.append(f"constexpr CaseRange {name}[] = {{")
        for first, last, delta, stride in mapping_ranges(mapping):
            out.append(f"    {{0x{first:04X}, 0x{last:04X}, {delta}, {stride}}},")
        out.append("};")
        out.append("")

    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
