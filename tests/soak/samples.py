"""The viewer process's memory, threads and handles through a run, and the judgement of whether they stayed flat.

Memory and threads come from /proc of the Wine process that runs the program; handles only Windows can count, so a
small probe program asks it for them. Flat means that after the warm-up the median of the last quarter of the
samples is at most 5% above the median of the first quarter: a transfer or a reconnect in flight holds memory and
threads for a moment, and a median does not mind that, while a leak keeps on growing."""

import os
import re
import statistics
from dataclasses import dataclass

TOLERANCE = 0.05
MEASURES = ("memory_kib", "threads", "handles")


@dataclass
class Sample:
    at_s: float
    memory_kib: int  # resident
    threads: int
    handles: int  # None where the probe could not ask
    sockets: int = None  # the process's open sockets, from /proc: under Wine a socket handle is one of them


def read_proc(pid):
    """(resident KiB, threads) of a live process, from /proc."""
    with open(f"/proc/{pid}/status") as status:
        facts = dict(line.split(":", 1) for line in status if ":" in line)
    return int(facts["VmRSS"].split()[0]), int(facts["Threads"])


def read_sockets(pid):
    """How many sockets a live process holds open, from /proc."""
    folder = f"/proc/{pid}/fd"
    return sum(1 for name in os.listdir(folder) if _link(f"{folder}/{name}").startswith("socket:"))


def _link(path):
    try:
        return os.readlink(path)
    except OSError:
        return ""


# Wine's transform enumeration keeps a key of its registry open per call,
# though the viewer gives back all that the call handed it; the viewer asks once a session whether a hardware HEVC
# decoder opens. Those keys are the platform's, not the viewer's, and are not counted against it.
PLATFORM_KEY = re.compile(r"^  Key \S+: .*\\MediaFoundation\\Transforms\\Categories\\", re.MULTILINE)


def platform_handles(probe_output):
    """How many of the handles that the probe named are the platform's own leftovers (PLATFORM_KEY)."""
    return len(PLATFORM_KEY.findall(probe_output))


def read_handles(probe_output):
    """The handle count from the probe's lines ("pid=N handles=N threads=N"), less the platform's leftovers that it
    named; None unless exactly one process."""
    counts = re.findall(r"^pid=\d+ handles=(\d+) threads=\d+\r?$", probe_output, re.MULTILINE)
    return int(counts[0]) - platform_handles(probe_output) if len(counts) == 1 else None


@dataclass
class Verdict:
    measure: str
    early: float
    late: float
    flat: bool

    @property
    def growth(self):
        return (self.late - self.early) / self.early if self.early else 0.0


def judge(samples, warm_up_s):
    """A Verdict for each measure that has figures after the warm-up; a list."""
    settled = [sample for sample in samples if sample.at_s >= warm_up_s]
    verdicts = []
    for measure in MEASURES:
        values = [getattr(sample, measure) for sample in settled if getattr(sample, measure) is not None]
        if len(values) < 4:
            continue
        quarter = len(values) // 4
        early, late = statistics.median(values[:quarter]), statistics.median(values[-quarter:])
        verdicts.append(Verdict(measure, early, late, late <= early * (1 + TOLERANCE)))
    return verdicts


def table(samples, warm_up_s):
    """The samples as lines of text, the warm-up's marked."""
    lines = [f"{'at':>7} {'memory MiB':>11} {'threads':>8} {'handles':>8} {'sockets':>8}"]
    for sample in samples:
        handles, sockets = ("-" if value is None else str(value) for value in (sample.handles, sample.sockets))
        mark = "  warm-up" if sample.at_s < warm_up_s else ""
        lines.append(
            f"{sample.at_s:>6.0f}s {sample.memory_kib / 1024:>11.1f} {sample.threads:>8} {handles:>8} {sockets:>8}{mark}"
        )
    return lines
