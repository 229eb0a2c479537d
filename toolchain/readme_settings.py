"""The README's table of settings, printed from the rows in src/common/env/setting_rows.hpp.

python3 toolchain/readme_settings.py          prints the table
python3 toolchain/readme_settings.py --write  puts it into README.md between its markers
python3 toolchain/readme_settings.py --check  fails when README.md holds another table
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ROWS = ROOT / "src/common/env/setting_rows.hpp"
README = ROOT / "README.md"
BEGIN = "<!-- settings: printed by toolchain/readme_settings.py from src/common/env/setting_rows.hpp -->"
END = "<!-- end of settings -->"

KINDS = {
    "Switch": "switch",
    "Number": "number",
    "Bytes": "bytes",
    "Milliseconds": "milliseconds",
    "Word": "word",
    "Text": "text",
    "Path": "path",
    "Filter": "log filter",
}

LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def rows():
    source = ROWS.read_text()
    body = source[source.index("kSettingRows[] = {") :]
    body = body[: body.index("\n};")]
    found = []
    # Each row is a braced list: the name, the kind, then adjacent literals make one string each.
    for row in re.findall(r"\{(\"TAVREL_.*?)\},?\s*(?=\{\"TAVREL_|$)", body, re.S):
        kind = re.search(r",\s*(\w+),", row).group(1)
        strings = []
        last_end = None
        for match in LITERAL.finditer(row):
            between = row[last_end : match.start()] if last_end is not None else ","
            if between.strip() == "" and strings:
                strings[-1] += unescape(match.group(1))
            else:
                strings.append(unescape(match.group(1)))
            last_end = match.end()
        if kind not in KINDS or len(strings) != 3:
            sys.exit(f"{ROWS.relative_to(ROOT)}: cannot read the row {row.strip()[:60]}")
        found.append((strings[0], KINDS[kind], strings[1], strings[2]))
    if not found:
        sys.exit(f"{ROWS.relative_to(ROOT)}: no rows found")
    return found


def table():
    lines = [BEGIN, "", "| setting | kind | unset | what it does |", "|---|---|---|---|"]
    for name, kind, unset, meaning in rows():
        lines.append(f"| `{name}` | {kind} | {unset} | {meaning} |")
    lines += ["", END]
    return "\n".join(lines)


def main(argument):
    if argument is None:
        print(table())
        return 0
    readme = README.read_text()
    if BEGIN not in readme or END not in readme:
        sys.exit(f"README.md has no markers for the table of settings: {BEGIN}")
    start = readme.index(BEGIN)
    stop = readme.index(END) + len(END)
    wanted = readme[:start] + table() + readme[stop:]
    if argument == "--write":
        README.write_text(wanted)
        return 0
    if argument == "--check" and wanted != readme:
        print(
            "README.md's table of settings is not what src/common/env/setting_rows.hpp holds: "
            "run python3 toolchain/readme_settings.py --write",
            file=sys.stderr,
        )
        return 1
    return 0 if argument == "--check" else 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else None))
