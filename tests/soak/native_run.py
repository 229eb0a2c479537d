"""The viewer's session code built natively under the thread sanitizer, through a run of the same shape: the
session driver saves every file the host offers and uploads its own, while the host sends video, sound and clipboard
texts through the same weather and stream drops. Judged by the sanitizer's silence, a clean end and the files."""

import os
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from deployment import clipboard_lanes
from harness import driver
from harness.program import Program

from .checks import check_arrivals, check_uploads
from .scene import CREDENTIAL, DESKTOP, Scene
from .storm import Storm
from .report import Report, keep_log, storm_line

OFFER_EVERY_S = 8
TEXT_EVERY_S = 5
UPLOADS = 5
SANITIZER = "WARNING: ThreadSanitizer"


class HostSide:
    """The host's share of the person's work, on a thread of its own: a file offered and a clipboard text sent to
    the current session now and then."""

    def __init__(self, scene):
        self._scene = scene
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self.offered = {}

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exception):
        self._stop.set()
        self._thread.join(10)

    def _run(self):
        started = time.monotonic()
        turn = 0
        while not self._stop.wait(1):
            session = self._scene.current()
            elapsed = time.monotonic() - started
            if session is None or elapsed < turn:
                continue
            turn += 1
            if turn % TEXT_EVERY_S == 0:
                session.clipboard_out.append(clipboard_lanes.update_body(f"from the desktop {turn}"))
            if turn % OFFER_EVERY_S == 0:
                name = f"download-{turn}.bin"
                self.offered[name] = os.urandom(50_000 + turn * 997 % 600_000)
                session.files_out.append({"name": name, "data": self.offered[name]})


def run(seconds, reconnects):
    report = Report("the session code under the thread sanitizer")
    with tempfile.TemporaryDirectory(prefix="soak-native-") as folder, Scene(seed=41) as scene:
        roots, downloads, uploads = Path(folder) / "roots.pem", Path(folder) / "downloads", Path(folder) / "uploads"
        roots.write_text(scene.deployment.root_pem)
        downloads.mkdir()
        uploads.mkdir()
        sent = {f"upload-{n}.bin": os.urandom(100_000 * n) for n in range(1, UPLOADS + 1)}
        for name, data in sent.items():
            (uploads / name).write_bytes(data)
        env = {**os.environ, "TAVREL_TLS_ROOTS": str(roots), "TSAN_OPTIONS": "halt_on_error=0 second_deadlock_stack=1"}
        arguments = [scene.broker.address, "acme", CREDENTIAL, DESKTOP, int(seconds), downloads, uploads]
        program = Program([driver("session_soak", "threads"), *arguments], env)
        with Storm(scene, seconds, reconnects) as storm, HostSide(scene) as host_side:
            try:
                program.finish(timeout=seconds + 120)
            except subprocess.TimeoutExpired:
                program.kill()
                report.failures.append("the session driver did not end in time")
        report.failures += _judge(report, program, storm, reconnects)
        arrival_failures, arrived = check_arrivals(downloads, host_side.offered)
        upload_failures, uploaded = check_uploads(scene.sessions, sent)
        report.failures += arrival_failures + upload_failures
        report.lines.append(
            f"files: {arrived} of {len(host_side.offered)} downloads and {uploaded} uploads arrived whole"
            + ("; each is identical to what was sent" if not arrival_failures + upload_failures else "")
        )
        keep_log(report, "session_soak.log", program.output)
        if report.failures:
            report.lines.append("the driver's last words:")
            report.lines += ["  " + line for line in program.output.splitlines()[-40:]]
    return report


def _judge(report, program, storm, reconnects):
    failures = []
    summary = [line for line in program.stderr.splitlines() if line.startswith("session soak:")]
    report.lines += summary or ["the driver said nothing of its session"]
    report.lines.append(storm_line(storm, reconnects))
    reports = program.output.count(SANITIZER)
    report.lines.append(f"thread sanitizer reports: {reports}")
    if reports:
        start = program.output.index(SANITIZER)
        report.lines += ["  " + line for line in program.output[start:].splitlines()[:40]]
        failures.append(f"the thread sanitizer reported {reports} times")
    if program.exit_code != 0:
        failures.append(f"the session driver exited with code {program.exit_code}")
    if storm.hang:
        failures.append(f"the session hangs: {storm.hang}")
    if storm.reconnects < reconnects:
        failures.append(f"the session reconnected {storm.reconnects} times of the {reconnects} asked for")
    return failures
