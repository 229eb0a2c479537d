"""What an endurance run holds against its transfers at the end: every file that arrived whole is the one that was
sent, and nothing half-written is left behind."""

import re

PARTIAL = ".tavrel-part"
MARK = "Zone.Identifier"  # how Wine keeps a download mark


def sent_name(arrived):
    """The name a file was offered under, from the name it arrived as: "x (2).bin" came as "x.bin"."""
    return re.sub(r" \(\d+\)(?=\.[^.]*$|$)", "", arrived)


def check_arrivals(folder, sent):
    """Failures among the files in `folder` against `sent` (name -> bytes); and how many arrived whole."""
    failures, whole = [], 0
    for path in sorted(folder.iterdir()) if folder.exists() else []:
        if path.name.endswith(PARTIAL):
            failures.append(f"a partial file was left behind: {path.name}")
            continue
        if path.name.endswith(MARK) or sent_name(path.name) not in sent:
            continue  # a download mark, or not the run's
        if path.read_bytes() != sent[sent_name(path.name)]:
            failures.append(f"{path.name} is not the file that was sent ({path.stat().st_size} bytes)")
            continue
        whole += 1
    return failures, whole


def check_uploads(sessions, sent):
    """Failures among the files the host received whole in any session; and how many there were."""
    failures, whole = [], 0
    for session in sessions:
        for name, data in session.uploads.items():
            if name not in sent:
                failures.append(f"the host received {name}, which was never sent")
            elif data != sent[name]:
                failures.append(f"the host's {name} is not the file that was sent ({len(data)} bytes)")
            else:
                whole += 1
    return failures, whole
