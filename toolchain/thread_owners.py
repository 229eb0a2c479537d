"""Refuses a header that says its class is owned by a named thread but holds no ThreadOwner to check it.

python3 toolchain/thread_owners.py [FOLDER]   lists each such header and fails when there is one (FOLDER: src)

Each run of comment lines is read as one text, so a statement that runs over two lines still counts. The wording is the
tree's own: "owned by the window thread", "owned by the session window, on the main thread", "belongs to the
decoder's thread", "lives on the decode thread", "used only on the decode thread". A thread is named when a word
stands between "the" and "thread"; "used by one thread at a time" or "belongs to the thread that uses it" name none,
and say that the object may pass between threads, which a ThreadOwner would refuse. An interface's header (one with a
pure virtual call) is left to its implementations.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

COMMENT = re.compile(r"//(.*)$", re.M)
CLAIM = re.compile(
    r"\b(?:owned by|belongs? to|lives? on|used (?:only )?on)\b[^.;:]{0,50}?\bthe (?:[\w'-]+ ){1,2}thread\b",
    re.I,
)
PURE = re.compile(r"\)\s*(?:const\s*)?=\s*0\s*;")


def claims(source):
    """Each ownership statement in the comments, with the line where it begins."""
    found = []
    lines = [(source.count("\n", 0, match.start()) + 1, match.group(1)) for match in COMMENT.finditer(source)]
    text = ""
    starts = []  # (offset in text, line)
    previous = None
    for line, comment in lines:
        if previous is not None and line != previous + 1:
            text += ". "  # a statement does not run from one comment into the next
        starts.append((len(text), line))
        text += comment.strip() + " "
        previous = line
    for match in CLAIM.finditer(text):
        line = max(line for offset, line in starts if offset <= match.start())
        found.append((line, " ".join(match.group(0).split())))
    return found


def main(folder):
    stray = []
    for header in sorted((ROOT / folder).rglob("*.hpp")):
        source = header.read_text()
        # An interface says where its implementations run; each of them holds the check.
        if "ThreadOwner" in source or PURE.search(source):
            continue
        for line, claim in claims(source):
            stray.append(f"{header.relative_to(ROOT)}:{line}: {claim}")
    for line in stray:
        print(line, file=sys.stderr)
    return 1 if stray else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
