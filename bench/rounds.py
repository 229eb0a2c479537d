"""A bench program's alternating rounds, reduced to one figure: the median of the rounds' ratios, and their spread."""

import json
import statistics
from dataclasses import dataclass


@dataclass
class Figure:
    median: float
    low: float
    high: float
    rounds: int

    def text(self):
        return f"{self.median:.3f} ({self.low:.3f} to {self.high:.3f}, {self.rounds} rounds)"


def ours_over_bare(output, line=-1):
    """Our time over the bare time, from the JSON line that a bench program printed last (or the one named)."""
    return _figure([ours / bare for ours, bare in _pairs(output, line)])


def bare_over_ours(output, line=-1):
    """Our rate over the bare rate: the bare time over ours."""
    return _figure([bare / ours for ours, bare in _pairs(output, line)])


def _pairs(output, line):
    rounds = json.loads(output.strip().splitlines()[line])
    return zip(rounds["ours_ns"], rounds["bare_ns"])


def _figure(ratios):
    return Figure(statistics.median(ratios), min(ratios), max(ratios), len(ratios))
