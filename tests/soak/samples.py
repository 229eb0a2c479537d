"""The viewer process's memory, threads and handles through a run, and the judgement of whether they stayed flat.

Memory and threads come from /proc of the Wine process that runs the program; handles only Windows can count, so a
small probe program asks it for them. Flat means that after the warm-up the median of the last quarter of the
samples is at most its measure's tolerance (TOLERANCES) above the median of the first quarter: a transfer or a
reconnect in flight holds memory, threads and handles for a moment, and a median does not mind that, while a leak
keeps on growing. Memory is held to 2%. Threads and handles are held to 5%: they are small whole numbers, and among
the viewer's twenty or so threads a single one is already 5%, as the few handles that the platform opens once, at
its own time, are a per cent or two of the viewer's three hundred; a thread or a handle left behind by each
reconnect or each file is many times that by the end.

Threads are judged by those that have lasted a minute. A session's own threads go with it at each reconnect, and a
saved file's notice or a save prompt has a thread for some seconds; among the viewer's twenty or so threads one such
thread is already more than the tolerance, so a count of every thread at each sample flips between two values as the
samples happen to catch them, and its quarter medians with it. A thread that leaks stays, and counts from its first
minute on.

Some handles are left out of the count: the platform's own leftover registry keys and the mutexes' wait events (see
PLATFORM_KEY and lock_events). Those are judged apart, against the sessions that the run made while they grew
(LEFT_OUT), so that a leak that looks like them still shows."""

import os
import re
import statistics
from dataclasses import dataclass, field

TOLERANCES = {"memory_kib": 0.02, "lasting_threads": 0.05, "handles": 0.05}
TICKS_PER_S = os.sysconf("SC_CLK_TCK")
MEASURES = tuple(TOLERANCES)
LASTING_S = 60  # longer than a session between the run's reconnects, or a notice, lasts


@dataclass
class Sample:
    at_s: float
    memory_kib: int  # resident
    threads: int  # all of them, for the table
    handles: int  # None where the probe could not ask
    sockets: int = None  # the process's open sockets, from /proc: under Wine a socket handle is one of them
    kinds: dict = field(default_factory=dict)  # the handles by kind, as the probe named them
    thread_starts_s: list = None  # when each thread there began, on the samples' clock; what threads are judged by
    events: dict = field(default_factory=dict)  # handle value -> what the probe said of each event (read_events)
    lock_events: int = 0  # how many of the events are mutexes' own (lock_events), left out of the handles
    platform_keys: int = 0  # how many of the keys are the platform's leftovers (PLATFORM_KEY), left out likewise


def read_proc(pid):
    """(resident KiB, threads) of a live process, from /proc."""
    with open(f"/proc/{pid}/status") as status:
        facts = dict(line.split(":", 1) for line in status if ":" in line)
    return int(facts["VmRSS"].split()[0]), int(facts["Threads"])


def read_threads(pid):
    """{thread id: (name, seconds from boot to its start)} of a live process, from /proc. Under Wine each Windows
    thread is a thread of the process, under the name that the program or the platform gave it; a thread that ends
    while it is read is left out."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                said = stat.read()
        except OSError:
            continue
        name = said[said.index("(") + 1 : said.rindex(")")]
        start_ticks = int(said[said.rindex(")") + 1 :].split()[19])
        threads[int(tid)] = (name, start_ticks / TICKS_PER_S)
    return threads


def lasting_threads(sample, warm_up_s):
    """How many of the sample's threads have lasted LASTING_S, or began in the warm-up: those are what the run starts
    from, and would otherwise come into the count only a minute after it."""
    if sample.thread_starts_s is None:
        return None
    return sum(1 for start_s in sample.thread_starts_s if start_s <= sample.at_s - LASTING_S or start_s < warm_up_s)


def _figure(sample, measure, warm_up_s):
    return lasting_threads(sample, warm_up_s) if measure == "lasting_threads" else getattr(sample, measure)


def read_sockets(pid):
    """How many sockets a live process holds open, from /proc."""
    folder = f"/proc/{pid}/fd"
    return sum(1 for name in os.listdir(folder) if _link(f"{folder}/{name}").startswith("socket:"))


def _link(path):
    try:
        return os.readlink(path)
    except OSError:
        return ""


# Wine's transform enumeration keeps a key of its registry open per call, though the viewer gives back all that the
# call handed it; the viewer asks at each session it is granted whether a hardware HEVC decoder opens. Those keys are
# the platform's, not the viewer's: they are left out of its handles, and judged apart against the grants (LEFT_OUT).
PLATFORM_KEY = re.compile(r"^  Key \S+: .*\\MediaFoundation\\Transforms\\Categories\\", re.MULTILINE)


def platform_handles(probe_output):
    """How many of the handles that the probe named are the platform's own leftovers (PLATFORM_KEY)."""
    return len(PLATFORM_KEY.findall(probe_output))


def read_handles(probe_output):
    """The handle count from the probe's lines ("pid=N handles=N threads=N"), less the platform's leftovers that it
    named; None unless exactly one process."""
    counts = re.findall(r"^pid=\d+ handles=(\d+) threads=\d+\r?$", probe_output, re.MULTILINE)
    return int(counts[0]) - platform_handles(probe_output) if len(counts) == 1 else None


def read_kinds(probe_output):
    """The handles by kind from the probe's line ("  kinds: Event=12 File=30 ..."), the keys less the platform's
    leftovers that it named; empty unless exactly one."""
    lines = re.findall(r"^  kinds:(.*?)\r?$", probe_output, re.MULTILINE)
    if len(lines) != 1:
        return {}
    kinds = {kind: int(count) for kind, count in re.findall(r"(\S+)=(\d+)", lines[0])}
    if "Key" in kinds:
        kinds["Key"] -= platform_handles(probe_output)
    return kinds


def read_windows_threads(probe_output):
    """{Windows thread id: (description, where it began)} from the probe's thread lines ("  thread 304 began in
    ucrtbase.dll+0x21020: file-picker")."""
    lines = re.findall(r"^  thread (\d+) began in (.+?): (.*?)\r?$", probe_output, re.MULTILINE)
    return {int(tid): (description, where) for tid, where, description in lines}


def read_events(probe_output):
    """{handle value: what the probe said of it} for each event that the probe named ("  Event 0x1c: (unnamed),
    auto-reset, unset"), less whether it is set, which changes from one sample to the next."""
    lines = re.findall(r"^  Event (0x[0-9a-f]+): (.*?)(?:, (?:un)?set)?\r?$", probe_output, re.MULTILINE)
    return {int(value, 16): what for value, what in lines}


# The threads library that the program's threads and mutexes come from makes a mutex's wait event the first time a
# thread has to wait for it, and closes it with the mutex: a mutex that lives for the process, or for its window,
# gets its event whenever two threads first meet on it, early, late in the run or never, and keeps it to the end. So
# those events rise slowly through a run up to the number of such mutexes, and are no leak; a mutex that goes with a
# session takes its event with it. They are left out of the viewer's handles, as the platform's registry keys are,
# and judged apart against the run's reconnects (LEFT_OUT).
# The library makes them with CreateEventA(NULL, FALSE, FALSE, NULL), which the product's own code never calls (its
# events are made with CreateEventW), and Wine's relay trace of the viewer says which values such calls returned.
RELAYED = ";".join(f"{dll}.{call}" for dll in ("kernel32", "kernelbase") for call in ("CreateEventA", "CreateEventW"))
_RELAY_LINE = re.compile(
    r"^([\d.]+):([0-9a-f]+):(Call|Ret ) \w+\.CreateEvent([AW])\((.*?)\) (?:retval=([0-9a-f]+) )?ret=([0-9a-f]+)\r?$",
    re.MULTILINE,
)
WINE_TRACE = re.compile(r"^(?:[\d.]+:)?[0-9a-f]+:(?:Call |Ret  |trace:)")  # a line of the trace, not the viewer's
_LOADED = re.compile(r'Loaded L"(?:[^"]*\\)?([^"\\]+)" at ([0-9A-Fa-f]+)')
_NO_NAME_AUTO_RESET_UNSET = "00000000,00000000,00000000,00000000"


def read_event_makings(trace, program):
    """[(seconds on the monotonic clock, handle value, whether it is a mutex's)] of each event that the relay trace
    (+timestamp, +loaddll, +relay of RELAYED) says was made, in order. Wine stamps its trace with the system's
    monotonic clock, which the samples' clock also reads."""
    bases = sorted((int(base, 16), name.lower()) for name, base in _LOADED.findall(trace))

    def in_program(address):
        return max((entry for entry in bases if entry[0] <= address), default=(0, ""))[1] == program.lower()

    asked, made = {}, []
    for at, thread, kind, flavour, arguments, value, back in _RELAY_LINE.findall(trace):
        if kind == "Call":
            asked.setdefault(thread, []).append(arguments)
            continue
        arguments = asked[thread].pop() if asked.get(thread) else None
        if arguments is None or not int(value, 16):
            continue
        lock = flavour == "A" and arguments == _NO_NAME_AUTO_RESET_UNSET and in_program(int(back, 16))
        made.append((float(at), int(value, 16), lock))
    return made


def lock_events(sample_events, makings, at):
    """How many of a sample's events ({value: what}, at `at` on the monotonic clock) are mutexes' wait events: the
    last making of the value before the sample was a mutex's, and the probe saw an event that resets itself."""
    last = {}
    for made_at, value, lock in makings:
        if made_at > at:
            break
        last[value] = lock
    return sum(1 for value, what in sample_events.items() if last.get(value) and what.endswith("auto-reset"))


def leave_out_lock_events(taken, makings, started):
    """Takes the mutexes' wait events out of each sample's handles and its count of events; `started` is the
    monotonic time of the samples' clock's zero."""
    for sample in taken:
        sample.lock_events = lock_events(sample.events, makings, started + sample.at_s)
        if sample.handles is not None:
            sample.handles -= sample.lock_events
        if "Event" in sample.kinds:
            sample.kinds["Event"] -= sample.lock_events


def whose(where, program):
    """Whose a thread is by where it began: the program's own code, or the C runtime that its threads start through,
    or else the platform library named."""
    module = where.split("+")[0].lower()
    return "ours" if module in (program.lower(), "ucrtbase.dll") else f"the platform's ({module})"


def moved_kinds(samples, warm_up_s):
    """(kind, early, late) for each kind of handle whose median differs between the first and the last quarter of
    the samples after the warm-up: which kind a change of the count is."""
    settled = [sample for sample in samples if sample.at_s >= warm_up_s and sample.kinds]
    quarter = len(settled) // 4
    if quarter == 0:
        return []
    moved = []
    for kind in sorted(set().union(*(sample.kinds for sample in settled))):
        values = [sample.kinds.get(kind, 0) for sample in settled]
        early, late = statistics.median(values[:quarter]), statistics.median(values[-quarter:])
        if early != late:
            moved.append((kind, early, late))
    return moved


@dataclass
class Verdict:
    measure: str
    early: float
    late: float
    flat: bool

    @property
    def growth(self):
        return (self.late - self.early) / self.early if self.early else 0.0


def _quarters(figures):
    """(early, late, early_at, late_at) of a run's figures [(at, value)] after the warm-up: the medians of the values
    of their first and their last quarter, and of those quarters' times; None if there are fewer than four."""
    quarter = len(figures) // 4
    if quarter == 0:
        return None
    first, last = figures[:quarter], figures[-quarter:]
    return (
        statistics.median(value for _, value in first),
        statistics.median(value for _, value in last),
        statistics.median(at for at, _ in first),
        statistics.median(at for at, _ in last),
    )


def judge(samples, warm_up_s):
    """A Verdict for each measure that has figures after the warm-up; a list."""
    settled = [sample for sample in samples if sample.at_s >= warm_up_s]
    verdicts = []
    for measure in MEASURES:
        figures = [(sample.at_s, _figure(sample, measure, warm_up_s)) for sample in settled]
        quarters = _quarters([(at, value) for at, value in figures if value is not None])
        if quarters is None:
            continue
        early, late, _, _ = quarters
        verdicts.append(Verdict(measure, early, late, late <= early * (1 + TOLERANCES[measure])))
    return verdicts


@dataclass(frozen=True)
class Bound:
    """How far a count that is left out of the handles may grow after the warm-up: by `beyond`, and by `each` for
    each of the run's `work` ("reconnects" or "grants") done between the middles of the first and the last quarter
    of the samples."""

    name: str
    work: str
    each: float
    beyond: float


LEFT_OUT = {
    # The mutexes that keep such an event last the process, or its window: a fixed few, each getting its event
    # whenever two threads first meet on it, none of them coming with the run's work; a mutex that a session makes
    # goes with the session, its event with it. A recorded hour had 5 at its warm-up's end and 8 at its end, over 300
    # reconnects: about one a hundred reconnects. So they may grow by 3, that hour's whole rise, and by one each
    # twenty reconnects: that hour (its quarters' middles some 180 reconnects apart, so 12 allowed) passes with
    # room, while a mutex left once each ten reconnects there (18) does not, and one left each reconnect fails a run
    # of ten minutes too.
    "lock_events": Bound("the mutexes' own wait events", "reconnects", each=1 / 20, beyond=3),
    # Wine keeps one open per call, and the viewer asks once each time the broker grants it a session, as it makes
    # its offer of codecs, so a grant whose session a blackout stops before it opens leaves one too. So one a grant,
    # and 2 more for where the quarters' middles fall among the grants: a viewer that asks more often, at each file
    # or each frame, or a call that comes to keep more, fails.
    "platform_keys": Bound("the platform's leftover registry keys", "grants", each=1, beyond=2),
}


@dataclass
class Growth:
    """How a count left out of the handles (LEFT_OUT) grew after the warm-up, against the work done meanwhile."""

    measure: str
    early: float
    late: float
    done: int  # how much of its bound's work
    allowed: float

    @property
    def flat(self):
        return self.late - self.early <= self.allowed


def judge_left_out(samples, warm_up_s, work):
    """A Growth for each count in LEFT_OUT, by the samples after the warm-up that the probe answered and the times of
    the run's work ({"reconnects": [seconds], "grants": [seconds]}, on the samples' clock); a list, empty if there
    are too few samples."""
    answered = [sample for sample in samples if sample.at_s >= warm_up_s and sample.handles is not None]
    growths = []
    for measure, bound in LEFT_OUT.items():
        quarters = _quarters([(sample.at_s, getattr(sample, measure)) for sample in answered])
        if quarters is None:
            continue
        early, late, early_at, late_at = quarters
        done = sum(1 for at in work[bound.work] if early_at < at <= late_at)
        growths.append(Growth(measure, early, late, done, bound.beyond + bound.each * done))
    return growths


@dataclass
class ThreadLife:
    """One thread of the process as the samples saw it, in seconds from the first sample."""

    tid: int
    name: str
    started_s: float
    last_seen_s: float


def timeline(threads, events, end_s):
    """The threads' starts and ends among the run's events ((seconds, what)), in order, as lines of text; a thread
    still there at the last sample (`end_s`) has no end."""
    lines = [(life.started_s, f"thread {life.tid} {life.name!r} starts") for life in threads]
    lines += [
        (life.last_seen_s, f"thread {life.tid} {life.name!r} gone after")
        for life in threads
        if life.last_seen_s < end_s
    ]
    lines += events
    return [f"{at:>8.1f}s {what}" for at, what in sorted(lines, key=lambda line: line[0])]


def late_threads(threads, warm_up_s, end_s):
    """The threads that began after the warm-up and were there at the last sample: what the count grew by."""
    return [life for life in threads if life.started_s >= warm_up_s and life.last_seen_s >= end_s]


def table(samples, warm_up_s):
    """The samples as lines of text, the warm-up's marked."""
    lines = [f"{'at':>7} {'memory MiB':>11} {'threads':>8} {'lasting':>8} {'handles':>8} {'sockets':>8}"]
    for sample in samples:
        shown = (lasting_threads(sample, warm_up_s), sample.handles, sample.sockets)
        lasting, handles, sockets = ("-" if value is None else str(value) for value in shown)
        mark = "  warm-up" if sample.at_s < warm_up_s else ""
        lines.append(
            f"{sample.at_s:>6.0f}s {sample.memory_kib / 1024:>11.1f} {sample.threads:>8} {lasting:>8} "
            f"{handles:>8} {sockets:>8}{mark}"
        )
    return lines
