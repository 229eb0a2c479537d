"""The rows: each is one function that measures on a machine and returns its Result, and one line in ROWS."""

import json
import math
import os
import re
import shutil
import statistics
import subprocess
import time
from dataclasses import dataclass, field

from deployment import files_lane
from harness import BUILD, DESKTOP
from harness.desktop_window import TITLE
from harness.machine import WINE, windows_path
from harness.waiting import ask_until, wait_until

from . import cpu, rounds, streams, viewer_session

BENCH = BUILD / "windows/bench"


@dataclass
class Result:
    value: float
    target: float
    met: bool
    details: list = field(default_factory=list)  # what the table shows beneath the row
    more: dict = field(default_factory=dict)  # further entries of build/bench.json: name: (value, target, met)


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
    return _decode_at(machine, "1080p")


def decode_4k(machine):
    """The decode row at 2160p, where a large screen's pictures spend their time."""
    return _decode_at(machine, "2160p")


def _decode_at(machine, size):
    figures = {}
    for codec in ("Av1", "Vp8"):
        path = streams.stream(BUILD / "bench/streams", codec, size)
        output = run_bench(machine, "decode_bench", codec.lower(), path)
        figures[codec] = (rounds.ours_over_bare(output), rounds.ours_over_bare(output, 0))
    worst = max(ours.median for ours, _ in figures.values())
    details = [
        f"{codec}: {ours.text()}; the bare call with a plain copy of each picture's planes {copied.text()}"
        for codec, (ours, copied) in figures.items()
    ]
    return Result(worst, 1.1, worst <= 1.1, details)


# Block shapes of 1200-byte shards, as the host cuts a frame for 1200-byte datagrams: (data, parity, data lost).
FEC_SHAPES = [(32, 8, 2), (32, 8, 8), (8, 4, 1)]


def fec(machine):
    """Repairing a block's lost shards against ISA-L's kernel over tables prepared for the same loss; the worst shape
    counts. Beside it, for comparison, the block rebuilt with its payload copied out, which the kernel does not do."""
    outputs = {shape: run_bench(machine, "fec_bench", *shape, 1200) for shape in FEC_SHAPES}
    figures = {shape: rounds.bare_over_ours(output) for shape, output in outputs.items()}
    worst = min(figure.median for figure in figures.values())
    details = [
        f"{d}+{p}, {lost} lost: {figure.text()}; with the payload {rounds.bare_over_ours(outputs[d, p, lost], 0).text()}"
        for (d, p, lost), figure in figures.items()
    ]
    return Result(worst, 0.9, worst >= 0.9, details)


def receive(machine):
    """CPU of the thread that takes in 80 Mbit/s of video datagrams with 2% loss through the viewer's receive path,
    against a bare loop that receives and decrypts as many packets, in alternating rounds."""
    figure = rounds.ours_over_bare(run_bench(machine, "receive_bench"))
    return Result(figure.median, 1.75, figure.median <= 1.75, [f"ratio {figure.text()}"])


FIRST_PICTURE_ROUNDS = 5
EMPTY_FRAME = re.compile(r"first frame since_launch_us=(\d+)")


def first_picture(machine):
    """From the viewer's launch to its first picture of the host on loopback, against an empty Direct3D 11 window's
    launch to its first frame, in alternating rounds."""
    ratios, viewers, empties = [], [], []
    with viewer_session.deployment(machine, frames=10**6) as start_viewer:
        for _ in range(FIRST_PICTURE_ROUNDS):
            empties.append(_empty_window_ms(machine))
            viewer = start_viewer()
            try:
                viewers.append(viewer_session.first_picture_ms(viewer))
            finally:
                viewer.kill()
            ratios.append(viewers[-1] / empties[-1])
    figure = rounds.Figure(statistics.median(ratios), min(ratios), max(ratios), len(ratios))
    details = [
        f"ratio {figure.text()}",
        f"viewer {statistics.median(viewers):.0f} ms, empty window {statistics.median(empties):.0f} ms (medians)",
    ]
    return Result(figure.median, 1.5, figure.median <= 1.5, details)


def _empty_window_ms(machine):
    # A Wine process now and then dies as it starts, while the prefix is still ending the last viewer: one more try.
    for _ in range(2):
        empty = subprocess.run([WINE, BENCH / "empty_window.exe"], env=machine.env, capture_output=True, check=False)
        found = EMPTY_FRAME.search(empty.stdout.decode())
        if found:
            return int(found.group(1)) / 1000
    raise RuntimeError(f"the empty window showed no frame: {empty.returncode} {empty.stderr.decode(errors='replace')}")


def _latency_over_bare(machine, reports, bare_program):
    """The medians of the viewer's (p50, p99) reports in microseconds over those of three runs of a bare program,
    in milliseconds: (p50, p99, bare p50, bare p99)."""
    bare = [json.loads(run_bench(machine, bare_program).strip().splitlines()[-1]) for _ in range(3)]
    bare_p50 = statistics.median(run["p50_us"] for run in bare) / 1000
    bare_p99 = statistics.median(run["p99_us"] for run in bare) / 1000
    p50 = statistics.median(report[0] for report in reports) / 1000 - bare_p50
    p99 = statistics.median(report[1] for report in reports) / 1000 - bare_p99
    return p50, p99, bare_p50, bare_p99


HAND_OFF = re.compile(r"client: hand-off latency.* p50_us=(\d+) p99_us=(\d+) before_decoding_p99_us=(\d+)")
HAND_OFF_REPORTS = 3  # the first, which holds the start, is left out


def _before_decoding(reports):
    """The part of the wait that came before decoding began: the session thread's and the decoder queue's."""
    p99 = statistics.median(report[2] for report in reports) / 1000
    return f"of it before decoding (the session thread and the decoder's queue): 99th percentile {p99:.3f} ms"


def frame_latency(machine):
    """A picture's last packet in to the window's present call, less decoding and drawing, from the viewer's own
    reports of 600 pictures each at 60 frames a second in datagrams; over a bare thread wake-up under Wine."""
    with viewer_session.deployment(machine, frames=10**6, fps=60, size=(640, 360), datagrams=True) as start_viewer:
        viewer = start_viewer()
        try:
            viewer.wait_for(HAND_OFF, count=HAND_OFF_REPORTS, timeout=180)
        finally:
            viewer.kill()
        shards = sum(session.datagrams_sent for session in start_viewer.host.sessions)
    if shards == 0:
        raise RuntimeError("the host sent its pictures on the stream, not in datagrams")
    reports = [tuple(map(int, report)) for report in HAND_OFF.findall(viewer.output)[1:HAND_OFF_REPORTS]]
    p50, p99, bare_p50, bare_p99 = _latency_over_bare(machine, reports, "wake_bench")
    details = [
        "reports (p50, p99 us): " + ", ".join(f"{a}, {b}" for a, b, _ in reports) + f"; {shards} shards sent",
        _before_decoding(reports),
        f"bare wake-up: median {bare_p50:.3f} ms, 99th percentile {bare_p99:.3f} ms",
    ]
    return Result(p50, 0.5, p50 <= 0.5, details, {"frame_latency_p99": (p99, 2.0, p99 <= 2.0)})


UPLOAD_BESIDE_BYTES = 2 << 30


def frame_latency_upload(machine):
    """The frame_latency row's hand-off while a large upload runs on the same connection, from the reports that
    begin once the host takes the upload's chunks and end before the upload does; over the same bare wake-up."""
    upload = machine.drive_c / "bench-upload.bin"
    _write_incompressible(upload, UPLOAD_BESIDE_BYTES)
    try:
        with viewer_session.deployment(
            machine, frames=10**6, fps=60, size=(640, 360), datagrams=True, files=True
        ) as start_viewer:
            viewer = start_viewer()
            try:
                session = start_viewer.host.wait_for_session()
                files = _start_upload(machine, session, upload)
                before = len(HAND_OFF.findall(viewer.output))
                sent_before = _uploaded(files)
                # The report under way as the upload began is left out.
                viewer.wait_for(HAND_OFF, count=before + HAND_OFF_REPORTS, timeout=240)
                sent = _uploaded(files) - sent_before
                if session.uploads:
                    raise RuntimeError("the upload ended before the reports did")
            finally:
                viewer.kill()
            shards = sum(each.datagrams_sent for each in start_viewer.host.sessions)
    finally:
        upload.unlink()
    reports = [tuple(map(int, report)) for report in HAND_OFF.findall(viewer.output)[before + 1 :]]
    p50, p99, bare_p50, bare_p99 = _latency_over_bare(machine, reports, "wake_bench")
    details = [
        "reports (p50, p99 us): " + ", ".join(f"{a}, {b}" for a, b, _ in reports) + f"; {shards} shards sent",
        _before_decoding(reports),
        f"upload beside them: {sent / (1 << 20):.0f} MiB reached the host",
        f"bare wake-up: median {bare_p50:.3f} ms, 99th percentile {bare_p99:.3f} ms",
    ]
    return Result(p50, 1.0, p50 <= 1.0, details, {"frame_latency_upload_p99": (p99, 3.0, p99 <= 3.0)})


def _write_incompressible(path, size):
    with path.open("wb") as out:
        for _ in range(size >> 24):
            out.write(os.urandom(1 << 24))  # incompressible, so that every byte travels


INPUT_LATENCY = re.compile(r"client: input latency.* p50_us=(\d+) p99_us=(\d+)")
INPUT_REPORTS = 4  # of 200 events each; a press is two
INPUT_PRESSES = 520  # a few over the reports' 400, since an event is measured when the lane next looks
INPUT_APART_MS = 50  # from one press to the next; xdotool lets go halfway
INPUT_UPLOAD_BYTES = 1 << 30
SESSION_TITLE = "^Tavrel - desk-1$"
PICKER_TITLE = "^Upload to this desktop$"


def input_latency(machine):
    """A key's window message to the first UDP packet that carries it, from the viewer's own reports of 200 events
    each, pressed at a steady pace while a large upload runs on the same connection; over a bare UDP send timed from
    a window procedure under Wine."""
    upload = machine.drive_c / "bench-upload.bin"
    _write_incompressible(upload, INPUT_UPLOAD_BYTES)
    try:
        with viewer_session.deployment(
            machine, frames=10**6, size=(640, 360), files=True, log="info,vesk_media::input=debug"
        ) as start_viewer:
            viewer = start_viewer()
            try:
                pressed = _press_during_upload(machine, start_viewer.host.wait_for_session(), upload)
                viewer.wait_for(INPUT_LATENCY, count=INPUT_REPORTS, timeout=60)
            except Exception as failure:
                said = [line for line in viewer.output.splitlines() if re.search(r"files|WARN|ERROR", line)]
                raise RuntimeError("the viewer said:\n" + "\n".join(said[-40:])) from failure
            finally:
                viewer.kill()
    finally:
        upload.unlink()
    reports = [(int(p50), int(p99)) for p50, p99 in INPUT_LATENCY.findall(viewer.output)[:INPUT_REPORTS]]
    p50, p99, bare_p50, bare_p99 = _latency_over_bare(machine, reports, "input_send")
    details = [
        "reports (p50, p99 us): " + ", ".join(f"{a}, {b}" for a, b in reports),
        f"99th percentile over the bare one's: {p99:.3f} ms (for information)",
        f"bare send: median {bare_p50:.3f} ms, 99th percentile {bare_p99:.3f} ms",
        f"upload during the presses: {pressed / (1 << 20):.0f} MiB reached the host",
    ]
    return Result(p50, 0.5, p50 <= 0.5, details)


def _start_upload(machine, session, upload):
    """Starts the upload through Devices > Upload... and returns the files lane once the host takes its chunks."""
    files = wait_until(lambda: session.lane(files_lane.FILES), "the files lane")
    display = machine.display
    window = display.window(SESSION_TITLE)
    asked = []

    def ask_for_the_dialog():
        # Keys pressed while the window is still taking the keyboard can go astray on a loaded machine.
        window.focus()
        if asked:
            display.press("Escape")  # a menu the last try left open
        asked.append(True)
        display.chord("alt", "d")
        display.press("Return")  # Upload..., the first line

    ask_until(ask_for_the_dialog, lambda: display.windows(PICKER_TITLE), "the upload dialog", every=8)[0].focus()
    display.type(f"C:\\{upload.name}")
    display.press("Return")
    wait_until(lambda: _uploaded(files) > 0, "the upload's first chunks at the host")
    return files


def _press_during_upload(machine, session, upload):
    """Presses the keys once the host takes the upload's chunks, and returns how many of its bytes the host took
    meanwhile; refuses a run whose upload ended before the keys did."""
    files = _start_upload(machine, session, upload)
    display = machine.display
    window = display.window(SESSION_TITLE)
    window.focus()
    before = _uploaded(files)
    display.xdotool("key", "--delay", str(INPUT_APART_MS), *["a"] * INPUT_PRESSES)
    after = _uploaded(files)
    if session.uploads:
        raise RuntimeError("the upload ended before the keys did")
    return after - before


def _uploaded(files):
    """Bytes of the viewer's file chunks that the host has taken."""
    chunks = [m for m in files.messages if getattr(m, "name", None) == "Chunk"]
    return sum(len(m.value["bytes"]) for m in chunks)


PACING = re.compile(
    r"client: picture pacing.* fps=(\d+) interval_p50_us=(\d+) spread_p99_us=(\d+) pictures=(\d+) not_shown=(\d+)"
)
PACING_REPORTS = 2  # of 1800 intervals each; the first, which holds the start, is left out
PACING_FPS = 60


def pacing(machine):
    """How evenly a 60 frames-a-second session's pictures reach the screen: the 99th percentile of the distance of
    the intervals between the window's present calls from 1/60 s, from the viewer's own report of 1800, against the
    same figure of the host's own send intervals over the same stretch of the same run; with no picture that arrived
    whole left unshown (on the media stream every picture does)."""
    with viewer_session.deployment(machine, frames=10**6, fps=PACING_FPS, size=(1280, 720)) as start_viewer:
        viewer = start_viewer("--max-fps", str(PACING_FPS))
        try:
            viewer.wait_for(PACING, count=PACING_REPORTS, timeout=240)
        finally:
            viewer.kill()
        sent = start_viewer.host.sessions[-1].frame_times
    first, report = [tuple(map(int, each)) for each in PACING.findall(viewer.output)[:PACING_REPORTS]]
    fps, p50, ours, pictures, not_shown = report
    if fps != PACING_FPS:
        raise RuntimeError(f"the viewer measured its intervals from {fps} frames a second, not {PACING_FPS}")
    nominal = 1e6 / PACING_FPS
    # The host's rounds over the same stretch: after those of the first report's pictures, shown or not, as many
    # intervals as the second holds.
    start = first[3] + first[4]
    intervals = [(later - earlier) * 1e6 for earlier, later in zip(sent, sent[1:])][start : start + pictures]
    if len(intervals) < pictures:
        raise RuntimeError(f"the host sent only {len(sent)} pictures")
    host_spread = _percentile([abs(interval - nominal) for interval in intervals], 0.99)
    ratio = ours / max(host_spread, 1.0)
    details = [
        f"the viewer's intervals: median {p50 / 1000:.3f} ms, 99th percentile of the distance from "
        f"{nominal / 1000:.3f} ms {ours / 1000:.3f} ms, over {pictures}; {not_shown} pictures not shown",
        f"host's send intervals: median {statistics.median(intervals) / 1000:.3f} ms, 99th percentile of the "
        f"distance {host_spread / 1000:.3f} ms, over {len(intervals)}",
        f"the first report, left out: 99th percentile {first[2] / 1000:.3f} ms, {first[4]} pictures not shown",
    ]
    more = {"pacing_not_shown": (not_shown, 0, not_shown == 0)}
    return Result(ratio, 1.5, ratio <= 1.5 and not_shown == 0, details, more)


def _percentile(samples, fraction):
    """The sample at ceil(fraction x n) - 1 in ascending order, as the viewer takes its own."""
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, max(0, math.ceil(fraction * len(ordered)) - 1))]


MEMORY_WARM_UP_S = 60
MEMORY_MINUTES = 10
MEMORY_EVERY_S = 10
EMPTY_HOLD_S = 15


def memory(machine):
    """The viewer's peak working set in a 1080p session with sound, against an empty Direct3D 11 window of the same
    size that keeps presenting; and how much its working set grew over ten minutes of the session after a minute of
    warm-up, from the medians of the first and the last quarter of the samples. The empty window's peak is taken
    before the session starts; it goes on presenting beside the session, and its own growth over the same samples says
    what presenting alone grows by."""
    empty = machine.start(BENCH / "empty_window.exe", "hold", 1920, 1080)
    try:
        empty.wait_for(EMPTY_FRAME, timeout=60)
        time.sleep(EMPTY_HOLD_S)
        empty_peak = _peak_kib(empty.process.pid)
        with viewer_session.deployment(machine, frames=10**6, size=(1920, 1080)) as start_viewer:
            start_viewer.host.script.audio_hz = 440
            viewer = start_viewer()
            try:
                viewer_session.first_picture_ms(viewer)
                time.sleep(MEMORY_WARM_UP_S)
                resident, empty_resident = [], []
                for _ in range(MEMORY_MINUTES * 60 // MEMORY_EVERY_S):
                    resident.append(_resident_kib(viewer.process.pid))
                    empty_resident.append(_resident_kib(empty.process.pid))
                    time.sleep(MEMORY_EVERY_S)
                peak = _peak_kib(viewer.process.pid)
            finally:
                viewer.kill()
            audio = start_viewer.host.sessions[-1].audio_sent
    finally:
        empty.kill()
    if audio == 0:
        raise RuntimeError("the host sent no sound, and the row measures a session with sound")
    growth, empty_growth = _growth(resident), _growth(empty_resident)
    ratio = peak / empty_peak
    reports = PACING.findall(viewer.output)
    details = [
        f"peak working set: viewer {peak / 1024:.1f} MiB, empty window {empty_peak / 1024:.1f} MiB",
        f"working set after the warm-up: {resident[0] / 1024:.1f} MiB, at the end {resident[-1] / 1024:.1f} MiB; "
        f"{audio} sound packets; the viewer's pacing reports: {sum(int(r[3]) for r in reports)} pictures shown, "
        f"{sum(int(r[4]) for r in reports)} not shown",
        f"the empty window beside it: {empty_resident[0] / 1024:.1f} MiB, at the end {empty_resident[-1] / 1024:.1f}"
        f" MiB, a growth of {empty_growth * 100:.2f}%",
    ]
    details.append(_decoder_growth(machine))
    more = {"memory_growth": (growth * 100, 2.0, growth * 100 < 2.0)}
    return Result(ratio, 2.0, ratio <= 2.0, details, more)


def _growth(samples):
    """The growth over MEMORY_MINUTES of samples taken every MEMORY_EVERY_S: the median of the last quarter over that
    of the first, less one, for the time between the two quarters' middles, drawn out to the whole span."""
    quarter = max(1, len(samples) // 4)
    between_s = (len(samples) - quarter) * MEMORY_EVERY_S
    change = statistics.median(samples[-quarter:]) / statistics.median(samples[:quarter]) - 1
    return change * MEMORY_MINUTES * 60 / between_s


DECODER_SECONDS = 60
DECODER_WAYS = {
    "bare": "bare",
    "bare-device": "bare with a Direct3D device",
    "bare-device-read": "the same, each picture read into memory",
    "ours": "ours",
}
DECODER_SAMPLE = re.compile(r"at (\d+) s: ([\d.]+) MiB after (\d+) pictures")


def _decoder_growth(machine):
    """Where a session's growth lies: the H.264 decoder alone, a 1080p stream again and again for a minute, as a bare
    caller drives Media Foundation's transform (without a Direct3D device, with one as the product offers it, and with
    one and each picture read back) and through our decode path, each reporting its working set; the growth from its ten-second sample to its last, per
    thousand pictures."""
    path = streams.stream(BUILD / "bench/streams", "H264", "1080p")
    runs = {
        way: subprocess.Popen(
            [WINE, BENCH / "decoder_memory.exe", way, path, str(DECODER_SECONDS)],
            env=machine.env,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        for way in DECODER_WAYS
    }
    figures = []
    for way, run in runs.items():
        output = run.communicate(timeout=DECODER_SECONDS * 4)[0].decode()
        samples = [tuple(map(float, found)) for found in DECODER_SAMPLE.findall(output)]
        if run.returncode != 0 or len(samples) < 3:
            raise RuntimeError(f"decoder_memory {way} failed: {output}")
        (_, first_mib, first_count), (_, last_mib, last_count) = samples[1], samples[-1]
        figures.append(f"{DECODER_WAYS[way]} {(last_mib - first_mib) / (last_count - first_count) * 1000:.2f}")
    return "the H.264 decoder alone, growth in MiB per thousand pictures: " + ", ".join(figures)


def _status_kib(pid, field_name):
    with open(f"/proc/{pid}/status") as status:
        facts = dict(line.split(":", 1) for line in status if ":" in line)
    return int(facts[field_name].split()[0])


def _peak_kib(pid):
    """A live process's peak resident memory: what Windows reports as its peak working set under Wine."""
    return _status_kib(pid, "VmHWM")


def _resident_kib(pid):
    return _status_kib(pid, "VmRSS")


IDLE_WINDOWS = 3  # measurements of each program
IDLE_SECONDS = 10


FILE_BYTES = 1 << 30
FILE_ROUNDS = 2
FILE_MEMORY_MIB = 32


def file(machine):
    """A GiB received and then a GiB sent through the viewer's files lane, against a bare QUIC stream carrying as many
    bytes each way, a process each, in alternating rounds; and how much more memory our process took at its peak."""
    folder = BUILD / "bench/files"
    downloads = folder / "downloads"
    source = folder / "source.bin"
    if not source.exists() or source.stat().st_size != FILE_BYTES:
        folder.mkdir(parents=True, exist_ok=True)
        with source.open("wb") as out:
            for _ in range(FILE_BYTES >> 24):
                out.write(os.urandom(1 << 24))
    ratios, extra_mib, rates = [], [], []
    for _ in range(FILE_ROUNDS):
        bare = json.loads(run_bench(machine, "file_bench", "bare", FILE_BYTES).strip().splitlines()[-1])
        shutil.rmtree(downloads, ignore_errors=True)
        downloads.mkdir(parents=True)
        ours = json.loads(
            run_bench(machine, "file_bench", "ours", FILE_BYTES, windows_path(downloads), windows_path(source))
            .strip()
            .splitlines()[-1]
        )
        shutil.rmtree(downloads, ignore_errors=True)
        ratios.append(bare["ns"] / ours["ns"])
        extra_mib.append((ours["peak_memory"] - bare["peak_memory"]) / (1 << 20))
        rates.append((2 * FILE_BYTES * 8 / ours["ns"] * 1e3, 2 * FILE_BYTES * 8 / bare["ns"] * 1e3))
    figure = rounds.Figure(statistics.median(ratios), min(ratios), max(ratios), len(ratios))
    memory = statistics.median(extra_mib)
    details = [
        f"rate ratio {figure.text()}",
        "Mbit/s both ways, ours and bare: " + ", ".join(f"{a:.0f} and {b:.0f}" for a, b in rates),
        "MiB more at the peak: " + ", ".join(f"{mib:.1f}" for mib in extra_mib),
    ]
    more = {"file_memory": (memory, FILE_MEMORY_MIB, memory < FILE_MEMORY_MIB)}
    return Result(figure.median, 0.7, figure.median >= 0.7, details, more)


def idle(machine):
    """CPU of a viewer whose host shows a still desktop, and of the desktop window at rest, over a few windows of
    time each after it has settled; the prefix's Wine server, which both call into, is shown beside them."""
    server = cpu.wineserver_of(machine.prefix)
    details, worst = [], 0.0
    with viewer_session.deployment(machine, frames=1) as start_viewer:
        viewer = start_viewer()
        try:
            viewer_session.first_picture_ms(viewer)
            worst = max(worst, _idle_figure("viewer", viewer.process.pid, server, details))
        finally:
            viewer.kill()
    folder = machine.home / "Tavrel"
    folder.mkdir(exist_ok=True)
    shutil.copy(DESKTOP, folder / DESKTOP.name)
    desktop = machine.start(folder / DESKTOP.name, env={"TAVREL_NO_REGISTER": "1"})
    try:
        machine.display.window(TITLE)
        worst = max(worst, _idle_figure("desktop window", desktop.process.pid, server, details))
    finally:
        desktop.kill()
    return Result(worst * 100, 2.0, worst * 100 < 2.0, details)


def _idle_figure(name, pid, server, details):
    cpu.share_of_a_core([pid, server], 2)  # settling
    shares = [cpu.share_of_a_core([pid, server], IDLE_SECONDS) for _ in range(IDLE_WINDOWS)]
    own = [share[0] for share in shares]
    details.append(
        f"{name}: {statistics.median(own) * 100:.2f}% of a core ({min(own) * 100:.2f} to {max(own) * 100:.2f}), "
        f"Wine server {statistics.median(share[1] for share in shares) * 100:.2f}%"
    )
    return statistics.median(own)


# name: (measure, what is compared).
ROWS = {
    "decode": (decode, "time, ours over the bare library; at most"),
    "decode_4k": (decode_4k, "time at 2160p, ours over the bare library; at most"),
    "fec": (fec, "rate, ours over ISA-L's kernel; at least"),
    "receive": (receive, "CPU, ours over a bare receive and decrypt; at most"),
    "frame_latency": (frame_latency, "ms of median hand-off over a bare wake-up; at most"),
    "frame_latency_upload": (
        frame_latency_upload,
        "ms of median hand-off beside an upload over a bare wake-up; at most",
    ),
    "input_latency": (input_latency, "ms of median window message to UDP send over a bare send; at most"),
    "first_picture": (first_picture, "time, ours over an empty window's first frame; at most"),
    "file": (file, "rate, ours over a bare QUIC stream; at least"),
    "idle": (idle, "% of a core, the busier of the viewer and the desktop window; under"),
    "pacing": (pacing, "spread of the present intervals over that of the host's sends; at most"),
    "memory": (memory, "peak working set, ours over an empty window's; at most"),
}
