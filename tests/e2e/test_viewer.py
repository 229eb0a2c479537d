"""The viewer's session window against the deployment's host, under Xvfb with a window manager: it opens on the
host's picture, what a person does in it reaches the host, it follows the host through a reset stream and the end of
the session, it keeps nothing of streams that the host opens, and it closes promptly whatever the session is doing. Without arguments it shows its demo window.
"""

import contextlib
import re
import subprocess
import time

import numpy
import pytest
from deployment.media_session import INPUT
from harness import VIEWER, driver
from harness.machine import WINE
from harness.pictures import colourful
from harness.pulse import PulseServer
from harness.waiting import wait_until
from soak.samples import platform_handles

CREDENTIAL = "credential-1"
PROMPTLY = 5  # seconds from the close button to the exit
RECONNECTS = 12
GRANTED = "session granted; opening media"
PLATFORM_KEYS = "platform's keys"


@pytest.fixture
def acme(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    media_host.script.monitors = [(320, 180)]
    media_host.script.frames = 100_000  # a session that lasts as long as the test
    media_host.script.fps = 20
    return broker


def connect(machine, roots, broker, env=None):
    return machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env={**roots, **(env or {})})


def close_promptly(viewer, window):
    started = time.monotonic()
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output
    assert time.monotonic() - started < PROMPTLY


def test_the_window_opens_on_the_hosts_moving_picture(machine, display, roots, acme, media_host):
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    session = media_host.wait_for_session()
    wait_until(lambda: colourful(window), "the host's picture in the window")
    first = numpy.asarray(window.screenshot().convert("RGB"))
    wait_until(lambda: (numpy.asarray(window.screenshot().convert("RGB")) != first).any(), "the picture to move")
    hello = session.hello
    assert tuple(hello["initial_size"]) == (1920, 1200), "the monitor's size, which the window opened on"
    viewer.wait_for("the render target is the WINDOW")
    # The host's 320 x 180 fills the window's 1280 x 720 (less its menu bar): scaled text is blurred, and it is said.
    viewer.wait_for(re.compile(r"client: frame is being scaled .* host=320x180 shown=\d+x\d+ scale=\d\.\d\dx"))
    # Every five seconds the decoder says what a picture cost beyond decoding, each step on its own.
    viewer.wait_for(re.compile(r"decode cost split: .* readback_ms=\d+\.\d convert_ms=\d+\.\d gpu_copy_ms=\d+\.\d"))
    close_promptly(viewer, window)
    assert "session ended: window closed locally" in viewer.output or session.leaving
    # The connection's totals as its socket saw them, for setting beside what the host sent.
    totals = re.search(
        r"this connection's totals at session end .* udp_rx_datagrams=(\d+) udp_rx_ios=(\d+) "
        r"udp_tx_datagrams=(\d+) .* ack_frames_rx=(\d+)",
        viewer.output,
    )
    assert totals, "the totals line"
    received, calls, sent, acks = map(int, totals.groups())
    assert received > 10 and calls == received and sent > 0 and acks > 0, totals.group(0)


def test_a_reset_stream_is_reconnected_and_an_ended_session_shows_in_the_title(
    machine, display, roots, acme, media_host
):
    media_host.script.reset = True
    media_host.script.misbehave_after = 10
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    media_host.wait_until(lambda: len(media_host.sessions) >= 2, timeout=60)
    media_host.script.reset = False
    media_host.script.end = True
    wait_until(lambda: "gave up" in window.title or "ended" in window.title, "the title to show the end", 60)
    close_promptly(viewer, window)


def test_closing_is_prompt_while_the_session_backs_off(machine, display, roots, acme, media_host):
    media_host.script.reset = True
    media_host.script.misbehave_after = 0
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    wait_until(lambda: "reconnecting" in window.title, "the back-off in the title", 60)
    close_promptly(viewer, window)


def test_closing_is_prompt_while_the_broker_is_unreachable(machine, display, roots, broker):
    viewer = machine.start(VIEWER, "connect", "127.0.0.1:9", "acme", CREDENTIAL, "desk-1", env=roots)
    window = display.window("^Tavrel - desk-1")
    close_promptly(viewer, window)


def resident_mib(program):
    with open(f"/proc/{program.process.pid}/status") as lines:
        return next(int(line.split()[1]) // 1024 for line in lines if line.startswith("VmRSS:"))


def test_streams_that_the_host_opens_hold_none_of_its_bytes(machine, display, roots, acme, media_host):
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    session = media_host.wait_for_session()
    wait_until(lambda: colourful(window), "the host's picture in the window")
    wait_until(lambda: len(session.sent) >= 40, "the session to settle")
    before = resident_mib(viewer)
    # As many bytes on each as the viewer's window for one stream lets through.
    count, size = 16, 4_000_000
    session.peer_streams_out.append((count, size))
    wait_until(
        lambda: session.peer_streams_held_back == 2 * count or session.peer_stream_bytes_taken == 2 * count * size,
        "the host's streams to be held back, or their bytes taken",
        60,
    )
    sent = len(session.sent)
    wait_until(lambda: len(session.sent) >= sent + 20, "twenty more frames")
    grown = resident_mib(viewer) - before
    assert grown < 16, f"the viewer grew by {grown} MiB"
    assert session.peer_stream_bytes_taken == 0
    close_promptly(viewer, window)


def test_keys_and_the_pointer_reach_the_host(machine, display, roots, acme, media_host):
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    session = media_host.wait_for_session()
    wait_until(lambda: colourful(window), "the host's picture in the window")
    window.focus()

    def sent():
        return [m for lane in session.lanes if lane.tag == INPUT for m in lane.messages]

    display.press("a")
    wait_until(
        lambda: [m.value for m in sent() if m.name == "Key" and m.value["code"] == 0x1E]
        == [
            {"code": 0x1E, "down": True},
            {"code": 0x1E, "down": False},
        ],
        "A down and up at the host",
    )

    at = window.rect
    display.xdotool("mousemove", at.x, at.y)
    display.xdotool("mousemove", at.x + at.width - 1, at.y + at.height - 1)
    wait_until(
        lambda: any(m.name == "Pointer" and (m.value["x"], m.value["y"]) == (65535, 65535) for m in sent()),
        "the far corner at the host",
    )

    # Down the left edge from the frame's top, a row at a time so that Windows merges no moves: the first row
    # below the menu bar is the picture's first. Each move waits for the host to hear of it, since a window still
    # drawing when the next came would merge the two; over the menu bar none is heard of.
    def near_corner():
        return any(m.name == "Pointer" and (m.value["x"], m.value["y"]) == (0, 0) for m in sent())

    def pointer_moves():
        return sum(1 for m in sent() if m.name == "Pointer")

    for row in range(48):
        before = pointer_moves()
        display.xdotool("mousemove", at.x, at.y + row)
        with contextlib.suppress(TimeoutError):
            wait_until(lambda: pointer_moves() > before, "the move at the host", 0.5)
        if near_corner():
            break
    wait_until(near_corner, "the near corner at the host")
    display.xdotool("click", 4)
    wait_until(lambda: any(m.name == "Wheel" and m.value["dy"] == 120 for m in sent()), "one notch at the host")
    display.press("ctrl+alt+End")
    wait_until(lambda: any(m.name == "CtrlAltDel" for m in sent()), "Ctrl+Alt+Del at the host")

    display.xdotool("keydown", "shift")
    wait_until(lambda: any(m.name == "Key" and m.value == {"code": 0x2A, "down": True} for m in sent()), "Shift")
    display.tool("xdotool", "windowminimize", window.id)
    wait_until(
        lambda: any(m.name == "Key" and m.value == {"code": 0x2A, "down": False} for m in sent()),
        "Shift released when the focus went",
    )
    display.xdotool("keyup", "shift")
    viewer.kill()


def test_without_arguments_the_demo_window_runs(machine, display):
    viewer = machine.start(VIEWER)
    window = display.window("^Tavrel \\(demo\\)$")
    wait_until(lambda: colourful(window), "the demo's gradient")
    close_promptly(viewer, window)


def viewer_handles(machine):
    """The viewer's handles by kind as the handle probe counts them, the platform's own leftovers (see
    soak.samples.PLATFORM_KEY) under a kind of their own."""
    probe = [WINE, driver("process_counts"), VIEWER.name, "Key"]
    done = subprocess.run(probe, env=machine.env, capture_output=True, timeout=60)
    said = done.stdout.decode(errors="replace")
    kinds = re.search(r"^  kinds:(.*)$", said, re.MULTILINE)
    assert kinds, said + done.stderr.decode(errors="replace")
    counts = {name: int(count) for name, count in re.findall(r"(\S+)=(\d+)", kinds.group(1))}
    counts[PLATFORM_KEYS] = platform_handles(said)
    counts["Key"] -= counts[PLATFORM_KEYS]
    return counts


def test_the_handle_probe_names_each_kind_of_handle_as_it_is(machine):
    # The probe run on itself: the platform's registry keys are keys and its working folder is a file.
    probe = [WINE, driver("process_counts"), "process_counts.exe", "Key", "File"]
    done = subprocess.run(probe, env=machine.env, capture_output=True, timeout=60)
    said = done.stdout.decode(errors="replace")
    assert re.search(r"^  Key \S+: \\REGISTRY\\Machine\r?$", said, re.MULTILINE), said
    assert re.search(r"^  File \S+: \\\?\?\\[A-Z]:\\", said, re.MULTILINE), said


@pytest.mark.parametrize("sound", [False, True], ids=["silent", "sounding"])
def test_reconnects_leave_no_handles_behind(machine, display, roots, acme, media_host, tmp_path, sound):
    media_host.script.reset = True
    media_host.script.misbehave_after = 10
    media_host.script.audio_hz = 440 if sound else None
    with PulseServer(tmp_path) as pulse:
        viewer = connect(machine, roots, acme, pulse.env)
        window = display.window("^Tavrel - desk-1")
        if sound:
            viewer.wait_for("audio: playback started on the default output device")
        media_host.wait_until(lambda: len(media_host.sessions) >= 3, timeout=90)
        before, granted_before = viewer_handles(machine), viewer.stdout.count(GRANTED)
        media_host.wait_until(lambda: len(media_host.sessions) >= 3 + RECONNECTS, timeout=240)
        # The next session is under way, and holds what a session holds, as it did when first counted.
        after, granted = viewer_handles(machine), viewer.stdout.count(GRANTED) - granted_before
        grown = {kind: after.get(kind, 0) - before.get(kind, 0) for kind in after}
        platform = grown.pop(PLATFORM_KEYS)
        assert sum(grown.values()) < RECONNECTS // 2, f"{RECONNECTS} reconnects left handles behind: {grown}"
        # Wine keeps a key open each time the viewer asks for its codec offer, once a grant (soak.samples.LEFT_OUT),
        # and one more grant may fall on either side of each count.
        assert platform <= granted + 2, f"{granted} grants left {platform} of the platform's keys behind"
        close_promptly(viewer, window)


def test_a_host_that_talks_at_length_and_ends_every_session_leaves_a_small_log(
    machine, display, roots, acme, media_host
):
    # Its build is megabytes of control bytes and of what looks like the log's own fields, it advertises a hundred
    # thousand screens, and each session's stream ends as soon as it was accepted: the viewer connects again and again.
    media_host.script.build = ("\x01" * 1000 + " ERROR forged: x=1 ") * 40_000  # some 40 MiB
    media_host.script.accepted = {
        "monitors": [
            {"monitor_id": i & 0xFFFF, "width": 1920, "height": 1080, "origin_x": 0, "origin_y": 0, "refresh_hz": 60}
            for i in range(100_000)
        ]
    }
    media_host.script.reset = "finish"
    media_host.script.misbehave_after = 0
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    media_host.wait_until(lambda: len(media_host.sessions) >= 4, timeout=120)
    viewer.wait_for("session: the host did not identify its build raw=", count=3)
    output = viewer.stdout
    assert len(output) < 256 * 1024, f"{len(output)} bytes of log after {len(media_host.sessions)} sessions"
    assert "bytes in all]" in output
    assert "left_out=99999" in output
    assert "\n" not in next(line for line in output.splitlines() if "did not identify its build" in line)
    assert not re.search(r"^\S+ ERROR forged", output, re.MULTILINE)
    close_promptly(viewer, window)
