"""The rows: each is one function that measures on a machine and returns its Result, and one line in ROWS."""

import subprocess
from dataclasses import dataclass, field

from harness import BUILD
from harness.machine import WINE

from . import rounds, streams

BENCH = BUILD / "windows/bench"


@dataclass
class Result:
    value: float
    target: float
    met: bool
    details: list = field(default_factory=list)  # what the table shows beneath the row


def run_bench(machine, program, *arguments):
    """A bench program's output, under Wine on the machine."""
    done = subprocess.run(
        [WINE, BENCH / f"{program}.exe", *map(str, arguments)], env=machine.env, capture_output=True, check=False
    )
    if done.returncode != 0:
        raise RuntimeError(f"{program} {' '.join(map(str, arguments))} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode()


def decode(machine):
    """1080p AV1 and VP8 through our decode path against the bare library; the worse of the two counts."""
    figures = {}
    for codec in ("Av1", "Vp8"):
        path = streams.stream(BUILD / "bench/streams", codec)
        figures[codec] = rounds.ours_over_bare(run_bench(machine, "decode_bench", codec.lower(), path))
    worst = max(figure.median for figure in figures.values())
    return Result(worst, 1.1, worst <= 1.1, [f"{codec}: {figure.text()}" for codec, figure in figures.items()])


# Block shapes of 1200-byte shards, as the host cuts a frame for 1200-byte datagrams: (data, parity, data lost).
FEC_SHAPES = [(32, 8, 2), (32, 8, 8), (8, 4, 1)]


def fec(machine):
    """Repairing a block against ISA-L's kernel over tables prepared for the same loss; the worst shape counts."""
    figures = {shape: rounds.bare_over_ours(run_bench(machine, "fec_bench", *shape, 1200)) for shape in FEC_SHAPES}
    worst = min(figure.median for figure in figures.values())
    details = [f"{d}+{p}, {lost} lost: {figure.text()}" for (d, p, lost), figure in figures.items()]
    return Result(worst, 0.8, worst >= 0.8, details)


# name: (measure, what is compared). The rows of input during a file upload and of file transfer join this table
# with file transfer.
ROWS = {
    "decode": (decode, "time, ours over the bare library; at most"),
    "fec": (fec, "rate, ours over ISA-L's kernel; at least"),
}
