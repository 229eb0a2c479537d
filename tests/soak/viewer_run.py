"""The shipped viewer under Wine through a run: its session window on the scene's desktop, with a person at it and
its sound going to a PulseAudio sink of the run's own, sampled all the while; then closed, and judged."""

import subprocess
import tempfile
import threading
import time
from contextlib import closing
from pathlib import Path

import numpy
from harness import VIEWER, driver
from harness.display import Display
from harness.machine import WINE, Machine, windows_path
from harness.pulse import RATE, PulseServer
from harness.xclipboard import XClipboard

from . import samples
from .checks import check_arrivals, check_uploads
from .person import SESSION_TITLE, Person
from .report import Report, keep_log, storm_line
from .scene import CREDENTIAL, DESKTOP, Scene
from .storm import Storm

CLOSING_S = 30
TABLE_ROWS = 20
# The kinds whose handles the probe also names, one a line, so that the first and last answers say what grew; the
# events are also followed by their values from sample to sample, since no name says whose an event is.
NAMED_KINDS = ("Key", "Thread", "File", "Event")
THREADS_EVERY_S = 1


class Sampler:
    """Samples the viewer's process every `every_s` seconds on a thread of its own, and notes its threads each
    second: when each began and ended, and under what name."""

    def __init__(self, machine, pid, every_s):
        self._machine = machine
        self._pid = pid
        self._every_s = every_s
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self.samples = []
        self.probed = []  # what the handle probe said, first and last, for the kinds of handle that grew
        self.threads = {}  # (thread id, start) -> ThreadLife of each thread that the notes saw
        # (Windows thread id, first seen) -> ThreadLife of each thread that the probe saw, named by where it began;
        # seen only at the samples, so that a short one may be missed. An id missing from one answer and back in a
        # later one is a new thread: the system gives ids again.
        self.windows_threads = {}
        self._windows_now = {}  # Windows thread id -> its ThreadLife, as the probe's last answer had them
        # (handle value, first seen) -> ThreadLife of each event that the probe saw, likewise: a value that comes
        # back after a sample without it is a new event.
        self.events = {}
        self._events_now = {}
        self._events_said = {}  # the events of the probe's last answer, for its sample
        self.last_noted_s = 0

    def __enter__(self):
        self.started = time.monotonic()
        with open("/proc/uptime") as uptime:
            self._boot_s = float(uptime.read().split()[0])  # the thread starts in /proc count from the boot
        self._thread.start()
        return self

    def __exit__(self, *exception):
        self._stop.set()
        self._thread.join(60)

    def _run(self):
        due = 0
        while True:
            try:
                named = self._watch_threads()
                if time.monotonic() - self.started >= due:
                    due += self._every_s
                    self._sample(named)
            except (FileNotFoundError, ProcessLookupError):
                return  # the process is gone; the run says so
            if self._stop.wait(THREADS_EVERY_S):
                return

    def _watch_threads(self):
        """Notes the threads there now, by their start; answers them."""
        named = samples.read_threads(self._pid)
        at = time.monotonic() - self.started
        for tid, (name, start_s) in named.items():
            life = self.threads.setdefault((tid, start_s), samples.ThreadLife(tid, name, start_s - self._boot_s, at))
            life.name, life.last_seen_s = name, at  # a thread may name itself after it starts
        self.last_noted_s = at
        return named

    def _sample(self, named):
        memory, threads = samples.read_proc(self._pid)
        sockets = samples.read_sockets(self._pid)
        at = time.monotonic() - self.started
        handles, kinds, platform_keys = self._handles(at)
        starts_s = [start_s - self._boot_s for _, start_s in named.values()]
        events = self._events_said
        self.samples.append(
            samples.Sample(at, memory, threads, handles, sockets, kinds, starts_s, events, platform_keys=platform_keys)
        )

    def _handles(self, at):
        probe = [WINE, driver("process_counts"), VIEWER.name, *NAMED_KINDS]
        try:
            done = subprocess.run(probe, env=self._machine.env, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            self._events_said = {}
            return None, {}, 0
        said = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
        self.probed = [self.probed[0] if self.probed else said, said]
        threads = {
            tid: f"{description or '(unnamed)'}, began in {where}, {samples.whose(where, VIEWER.name)}"
            for tid, (description, where) in samples.read_windows_threads(said).items()
        }
        self._windows_now = _follow(threads, self._windows_now, self.windows_threads, at)
        self._events_said = samples.read_events(said)
        self._events_now = _follow(self._events_said, self._events_now, self.events, at)
        return samples.read_handles(said), samples.read_kinds(said), samples.platform_handles(said)


def _follow(seen, before, lives, at):
    """Carries the lives of what one probe's answer listed ({id: what}) on from the answer `before`, adding a new one
    to `lives` for an id that the last answer lacked or said otherwise of (a value given again to another kind of
    event); answers the lives of those listed now."""
    now = {}
    for key, what in seen.items():
        known = before.get(key)
        now[key] = (
            known
            if known and known.name == what
            else lives.setdefault((key, at), samples.ThreadLife(key, what, at, at))
        )
        now[key].last_seen_s = at
    return now


def run(seconds, reconnects):
    report = Report("the viewer under Wine")
    with (
        tempfile.TemporaryDirectory(prefix="soak-") as folder,
        closing(Display()) as display,
        closing(Machine(display)) as machine,
        Scene(seed=31) as scene,
        PulseServer(Path(folder)) as pulse,
    ):
        roots = Path(folder) / "roots.pem"
        roots.write_text(scene.deployment.root_pem)
        outbox = machine.drive_c / "soak"
        outbox.mkdir()
        downloads = machine.home / "Downloads"
        downloads.mkdir(exist_ok=True)
        env = {"TAVREL_TLS_ROOTS": windows_path(roots), **pulse.env, **_traced_event_making(machine)}
        viewer = machine.start(VIEWER, "connect", scene.broker.address, "acme", CREDENTIAL, DESKTOP, env=env)
        display.window(SESSION_TITLE)
        scene.host.wait_for_session(timeout=90)
        clipboard = XClipboard(display)
        person = Person(scene, display, clipboard, (outbox, "C:\\soak"))
        deadline = time.monotonic() + seconds
        with (
            Sampler(machine, viewer.process.pid, max(5, seconds / 60)) as sampler,
            Storm(scene, seconds, reconnects) as storm,
        ):
            person.work_until(deadline, lambda: viewer.running and storm.hang is None)
        level = _sound_level(display, pulse) if viewer.running else 0
        report.failures += _end(viewer, display, storm)
        report.failures += _transfers(report, person, downloads.resolve(), scene)
        report.lines += _summary(person, storm, level, reconnects)
        warm_up_s = _warm_up_s(seconds, person, sampler)
        makings = samples.read_event_makings(viewer.stderr, VIEWER.name)
        samples.leave_out_lock_events(sampler.samples, makings, sampler.started)
        work = {
            "reconnects": [at - sampler.started for at, what in storm.events if what == "a new session"][1:],
            "grants": [at - sampler.started for at in scene.grants],
        }
        report.failures += _resources(report, sampler.samples, warm_up_s, work)
        report.lines += _late_threads(sampler, warm_up_s)
        if storm.reconnects < reconnects:
            report.failures.append(f"the viewer reconnected {storm.reconnects} times of the {reconnects} asked for")
        clipboard.close()
        keep_log(report, "viewer.log", viewer.output)
        keep_log(report, "probe.log", "".join(sampler.probed))
        keep_log(report, "timeline.log", _timeline(sampler, person, storm, warm_up_s))
        if report.failures:
            report.lines.append("the viewer's last words:")
            words = [line for line in viewer.output.splitlines() if not samples.WINE_TRACE.match(line)]
            report.lines += ["  " + line for line in words[-40:]]
    return report


def _traced_event_making(machine):
    """The viewer's environment for Wine to trace each event it makes, to the viewer's error output, so that the
    mutexes' own can be told apart (samples.RELAYED)."""
    key = r"HKCU\Software\Wine\Debug"
    command = [WINE, "reg", "add", key, "/v", "RelayInclude", "/t", "REG_SZ", "/d", samples.RELAYED, "/f"]
    subprocess.run(command, env=machine.env, check=True, capture_output=True)
    return {"WINEDEBUG": "+timestamp,+loaddll,+relay"}


def _sound_level(display, pulse):
    """The sink's level over two seconds, with the window in front: the viewer mutes itself when it is not."""
    display.window(SESSION_TITLE).focus()
    recorded = pulse.record(seconds=2).astype(numpy.float64)
    return float(numpy.sqrt(numpy.mean(recorded**2))) if len(recorded) >= RATE else 0.0


def _end(viewer, display, storm):
    """The run's end: a viewer still running, whose window closes and which then exits promptly and cleanly."""
    failures = []
    if storm.hang:
        failures.append(f"the viewer hangs: {storm.hang}")
    if not viewer.running:
        failures.append(f"the viewer ended during the run, with exit code {viewer.exit_code}")
    else:
        display.window(SESSION_TITLE).close()
        try:
            code = viewer.finish(timeout=CLOSING_S)
            if code != 0:
                failures.append(f"the viewer exited with code {code} when its window closed")
        except subprocess.TimeoutExpired:
            viewer.kill()
            failures.append(f"the viewer did not exit within {CLOSING_S} s of its window closing")
    for fault in ("Unhandled exception", "stopped on a fault of its own", "the session's runtime stopped"):
        if fault in viewer.output:
            failures.append(f"the viewer's output says {fault!r}")
    return failures


def _transfers(report, person, downloads, scene):
    failures, arrived = check_arrivals(downloads, person.offered)
    upload_failures, uploaded = check_uploads(scene.sessions, person.uploaded)
    report.lines.append(
        f"files: {arrived} of {len(person.offered)} downloads and {uploaded} of {len(person.uploaded)} uploads "
        "arrived whole; each is identical to what was sent"
        if not failures + upload_failures
        else f"files: {arrived} downloads and {uploaded} uploads identical"
    )
    return failures + upload_failures


def _summary(person, storm, level, reconnects):
    done = sorted({action for action, _ in person.outcomes})
    actions = ", ".join(
        f"{action} {person.outcomes[(action, 'done')]}/{person.outcomes[(action, 'done')] + person.outcomes[(action, 'cut short')]}"
        for action in done
    )
    return [
        storm_line(storm, reconnects),
        f"actions done/tried: {actions}",
        f"sound at the end: RMS {level:.0f}",
    ]


def _warm_up_s(seconds, person, sampler):
    """A fifth of the run, at least 30 s, and at least until the person has done each thing once."""
    first_round_s = person.first_round_done - sampler.started if person.first_round_done else seconds
    return max(30, seconds / 5, first_round_s)


def _timeline(sampler, person, storm, warm_up_s):
    """What the viewer's threads did among what the person and the storm did, in seconds from the first sample."""
    events = [(at - sampler.started, what) for at, what in person.events + storm.events]
    for sample in sampler.samples:
        kinds = " ".join(f"{kind}={count}" for kind, count in sorted(sample.kinds.items()))
        lasting = samples.lasting_threads(sample, warm_up_s)
        events.append((sample.at_s, f"sample: {sample.threads} threads ({lasting} lasting); {kinds}"))
    last_sample_s = sampler.samples[-1].at_s if sampler.samples else 0
    for life in sampler.windows_threads.values():
        events.append((life.started_s, f"Windows thread {life.tid} first seen: {life.name}"))
        if life.last_seen_s < last_sample_s:
            events.append((life.last_seen_s, f"Windows thread {life.tid} last seen"))
    for life in sampler.events.values():
        events.append((life.started_s, f"event {life.tid:#x} first seen: {life.name}"))
        if life.last_seen_s < last_sample_s:
            events.append((life.last_seen_s, f"event {life.tid:#x} last seen"))
    end_s = sampler.last_noted_s
    return "\n".join(samples.timeline(sampler.threads.values(), events, end_s)) + "\n"


def _late_threads(sampler, warm_up_s):
    """A line for each thread that began after the warm-up and lasted to the end: whose the growth is."""
    end_s = sampler.last_noted_s
    late = samples.late_threads(sampler.threads.values(), warm_up_s, end_s)
    lines = [
        f"a thread from after the warm-up still there: {life.tid} {life.name!r}, from {life.started_s:.0f} s"
        for life in late
    ]
    last_sample_s = sampler.samples[-1].at_s if sampler.samples else 0
    late = samples.late_threads(sampler.windows_threads.values(), warm_up_s, last_sample_s)
    lines += [
        f"  as Windows has it: thread {life.tid}, {life.name}, first seen at {life.started_s:.0f} s" for life in late
    ]
    late = samples.late_threads(sampler.events.values(), warm_up_s, last_sample_s)
    return lines + [
        f"an event from after the warm-up still there: {life.tid:#x}, {life.name}, first seen at {life.started_s:.0f} s"
        for life in late
    ]


def _resources(report, taken, warm_up_s, work):
    shown = taken if len(taken) <= TABLE_ROWS else taken[:: -(-len(taken) // TABLE_ROWS)] + taken[-1:]
    report.lines += samples.table(shown, warm_up_s)
    report.lines.append(f"warm-up: {warm_up_s:.0f} s")
    failures = []
    verdicts = samples.judge(taken, warm_up_s)
    for verdict in verdicts:
        line = f"{verdict.measure}: {verdict.early:.0f} -> {verdict.late:.0f} ({verdict.growth:+.1%})"
        report.lines.append(line + ("" if verdict.flat else "  NOT FLAT"))
        if not verdict.flat:
            tolerance = samples.TOLERANCES[verdict.measure]
            failures.append(f"{verdict.measure} grew {verdict.growth:+.1%} after the warm-up, beyond {tolerance:.0%}")
    for kind, early, late in samples.moved_kinds(taken, warm_up_s):
        report.lines.append(f"  of which {kind}: {early:.0f} -> {late:.0f}")
    settled = [sample for sample in taken if sample.at_s >= warm_up_s and sample.handles is not None]
    for growth in samples.judge_left_out(taken, warm_up_s, work):
        bound = samples.LEFT_OUT[growth.measure]
        counts = [getattr(sample, growth.measure) for sample in settled]
        over = f"{growth.early:.0f} -> {growth.late:.0f} over {growth.done} {bound.work}"
        report.lines.append(
            f"  left out, {bound.name}: {counts[0]} at the warm-up's end, {max(counts)} at most, {counts[-1]} at the "
            f"end; {over}, {growth.allowed:.1f} more allowed" + ("" if growth.flat else "  GREW")
        )
        if not growth.flat:
            failures.append(
                f"{bound.name}, left out of the handles, grew by {growth.late - growth.early:.0f} ({over}) after the "
                f"warm-up, more than the {growth.allowed:.1f} allowed"
            )
    if {verdict.measure for verdict in verdicts} != set(samples.MEASURES):
        failures.append("too few samples of memory, threads and handles after the warm-up to judge them")
    return failures
