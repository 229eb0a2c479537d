"""What a run tells at its end: lines to print, and the failures that make it fail."""

from dataclasses import dataclass, field

from harness import BUILD

LOGS = BUILD / "soak"


@dataclass
class Report:
    name: str
    lines: list = field(default_factory=list)
    failures: list = field(default_factory=list)


def storm_line(storm, asked):
    """The reconnects, how long they took, and the weather, in one line."""
    taken = sorted(storm.reconnect_s)
    spread = f"each in {taken[len(taken) // 2]:.1f} s (median), {taken[-1]:.1f} s at most" if taken else "none timed"
    return (
        f"reconnects: {storm.reconnects} (asked for {asked}), {spread}; blackouts: {storm.blackouts}; "
        f"direct path killed: {storm.dead_paths} times"
    )


def keep_log(report, name, text):
    """Writes a program's whole output where the run's logs go, and says so."""
    LOGS.mkdir(parents=True, exist_ok=True)
    path = LOGS / name
    path.write_text(text)
    report.lines.append(f"its whole log: {path.relative_to(BUILD.parent)}")
