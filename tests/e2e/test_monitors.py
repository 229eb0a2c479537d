"""The viewer's windows for several host monitors, against the deployment's host, under Xvfb with a window manager:
two host monitors give two windows whose input carries its monitor and whose places come back after a restart; the
host's pointer shape and its own moves of the pointer are followed; F11 goes fullscreen and back."""

import json
import re
from pathlib import Path

import numpy
import pytest
from deployment import media_wire as wire
from deployment.media_session import INPUT
from harness import VIEWER
from harness.machine import windows_path
from harness.waiting import ask_until, wait_until

CREDENTIAL = "credential-1"
SESSION_TITLE = "^Tavrel - desk-1$"
SECOND_TITLE = "^Tavrel - desk-1 - Monitor 2"
SCREENS = Path(__file__).resolve().parents[2] / "build" / "screens"


@pytest.fixture
def roots(deployment, tmp_path):
    path = tmp_path / "roots.pem"
    path.write_text(deployment.root_pem)
    return {
        "TAVREL_TLS_ROOTS": windows_path(path),
        "TAVREL_CLIENT_MAX_MONITORS": "2",
        "TAVREL_LOG": "info,vesk_client=debug",
    }


@pytest.fixture
def acme(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    media_host.script.monitors = [(320, 180), (240, 180)]
    media_host.script.frames = 100_000
    media_host.script.fps = 20
    return broker


def connect(machine, roots, broker):
    return machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env=roots)


def colourful(window):
    shot = numpy.asarray(window.screenshot().convert("RGB"))
    height, width = shot.shape[:2]
    middle = shot[height // 4 : 3 * height // 4, width // 4 : 3 * width // 4].reshape(-1, 3)
    return len(numpy.unique(middle, axis=0)) > 64


def pointers(session, monitor):
    return [
        (m.value["x"], m.value["y"])
        for lane in session.lanes
        if lane.tag == INPUT
        for m in lane.messages
        if m.name == "Pointer" and m.value["monitor"] == monitor
    ]


def saved_place(machine, monitor):
    """Where the viewer last saved the window of a host monitor ("0" the session window), if it did."""
    try:
        settings = json.loads((machine.roaming / "client.json").read_text())
    except (FileNotFoundError, json.JSONDecodeError):
        return None
    for destination in settings.get("destinations", {}).values():
        for placement in destination.get("placements", []):
            if monitor in placement["windows"]:
                return placement["windows"][monitor]
    return None


def mouse_location(display):
    values = dict(re.findall(r"(\w+)=(\d+)", display.xdotool("getmouselocation", "--shell")))
    return int(values["X"]), int(values["Y"])


def test_two_host_monitors_give_two_windows_that_come_back_where_they_were(machine, display, roots, acme, media_host):
    viewer = connect(machine, roots, acme)
    first = display.window(SESSION_TITLE)
    second = display.window(SECOND_TITLE)
    session = media_host.wait_for_session()
    wait_until(lambda: colourful(first) and colourful(second), "both host monitors' pictures")
    viewer.wait_for("session: showing an additional host monitor in its own window")
    # Once a second both windows' draws are counted: the session window's own, then each further monitor's.
    viewer.wait_for(
        re.compile(
            r"client: window rates .* primary_redraws=[1-9]\d* m0_presents=[1-9]\d* m0_gap_ms=\d+ "
            r"secs=\S+ extra=m1:"
        )
    )

    # The second window's pointer events carry its monitor, the first window's monitor 0.
    at = second.rect
    second.focus()
    display.xdotool("mousemove", at.x + at.width - 1, at.y + at.height - 1)
    wait_until(lambda: (65535, 65535) in pointers(session, 1), "the far corner of monitor 1 at the host")
    # Into the first window's picture beside the second window, which the window manager cascades over it: its top
    # edge is the menu bar, whose moves are the frame's and reach no host.
    at, over = first.rect, second.rect
    display.xdotool("mousemove", at.x + max(2, (over.x - at.x) // 2), at.y + at.height - 10)
    wait_until(lambda: pointers(session, 0), "a position on monitor 0 at the host")
    SCREENS.mkdir(parents=True, exist_ok=True)
    display.screenshot().save(SCREENS / "monitors-two-windows.png")

    # Move the second window; its place is saved one quiet second later, and comes back in the next session.
    viewer.wait_for("window: placement for this host read")

    # The host holds its picture meanwhile: under Wine every present refreshes the window's surface and with it the
    # place Wine last gave the window manager, which on a machine where drawing is slow undoes a move that Wine has
    # not yet heard of.
    session.still = True

    # Wine hears of a move by the window manager only with a resize, and on a loaded machine it can miss one: the pair
    # is asked again, from another size, until the window is there and the viewer has saved it there.
    def move_and_resize():
        display.xdotool("windowsize", second.id, 990, 590)
        display.xdotool("windowmove", second.id, 500, 400)
        display.xdotool("windowsize", second.id, 1000, 600)

    def near(x, y):
        return abs(x - 500) < 40 and abs(y - 400) < 60

    seen = {}

    def placed_and_saved():
        at, saved = second.rect, saved_place(machine, "1")
        seen.update(window=at, saved=saved)
        return (
            near(at.x, at.y) and at.width == 1000 and saved and near(saved["x"], saved["y"]) and saved["width"] == 1000
        )

    try:
        ask_until(move_and_resize, placed_and_saved, "the window moved, resized and its place saved", every=8)
    except TimeoutError as error:
        placements = [line for line in viewer.output.splitlines() if "window:" in line]
        raise AssertionError(f"{error}: last seen {seen}\n" + "\n".join(placements[-30:])) from None
    session.still = False
    moved = second.rect  # where the window is as its place is saved
    first.close()
    assert viewer.finish(timeout=30) == 0, viewer.output

    again = connect(machine, roots, acme)
    second = display.window(SECOND_TITLE)
    again.wait_for("window: placement for this host read")
    try:
        wait_until(
            lambda: abs(second.rect.x - moved.x) <= 2
            and abs(second.rect.y - moved.y) <= 2
            and second.rect.width == moved.width,
            f"the second window back at {moved}",
            timeout=15,
        )
    except TimeoutError:
        raise AssertionError(f"{second.rect} {moved}\n{again.output[-3000:]}")
    assert "windows_put_back=2" in again.output
    display.window(SESSION_TITLE).close()
    assert again.finish(timeout=30) == 0, again.output


def test_a_still_desktop_that_sends_each_monitors_picture_once_opens_both_windows(
    machine, display, roots, acme, media_host
):
    # Monitor 0's only picture is drawn well before monitor 1's arrives, and then nothing more comes.
    media_host.script.frames = 1
    media_host.script.monitors_apart_s = 1.5
    viewer = connect(machine, roots, acme)
    first = display.window(SESSION_TITLE)
    media_host.wait_for_session()
    viewer.wait_for("client: the first picture is on the screen")
    second = display.window(SECOND_TITLE)
    wait_until(lambda: colourful(first) and colourful(second), "both host monitors' pictures")
    viewer.wait_for("session: first frame drawn on an additional monitor monitor=1")
    SCREENS.mkdir(parents=True, exist_ok=True)
    display.screenshot().save(SCREENS / "monitors-still-desktop.png")
    first.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_the_hosts_pointer_shape_and_its_warps_are_followed(machine, display, roots, acme, media_host):
    media_host.script.monitors = [(320, 180)]
    red = bytes([255, 0, 0, 255]) * (24 * 24)
    media_host.script.after_accepted = [
        wire.Variant(
            "CursorShape", {"serial": 7, "width": 24, "height": 24, "hotspot_x": 2, "hotspot_y": 2, "rgba": red}
        ),
        wire.Variant("CursorState", {"serial": 7, "x": 32768, "y": 32768, "visible": True}),
    ]
    viewer = connect(machine, roots, acme)
    window = display.window(SESSION_TITLE)
    session = media_host.wait_for_session()
    wait_until(lambda: colourful(window), "the host's picture")
    viewer.wait_for("cursor: rescaling the host's bitmap to this machine's cursor size")
    viewer.wait_for("cursor: drawing the HOST's pointer at this machine's own position")

    # The person's pointer rests over the focused window; then the host moves its pointer by itself.
    window.focus()
    at = window.rect
    display.xdotool("mousemove", at.x + at.width // 2, at.y + at.height // 2)
    wait_until(lambda: pointers(session, 0), "the pointer at the host")
    # A host report that trails this machine's own movement is no warp: the host tries again while it is not taken.
    tries = iter(range(6553, 6553 + 1000))

    def warped():
        if "the client MOVED this machine's real pointer" in viewer.output:
            return True
        x = next(tries)
        session.outbox.append(wire.Variant("CursorState", {"serial": 7, "x": x, "y": x, "visible": True}))
        return False

    wait_until(warped, "this machine's pointer moved where the host moved its own")

    def in_the_top_left_third():
        x, y = mouse_location(display)
        return at.x <= x < at.x + at.width // 3 and at.y <= y < at.y + at.height // 3

    # The move is logged as it is asked for; the display may show it a moment later.
    wait_until(in_the_top_left_third, "the pointer in the window's top left third", 10)

    # Hidden by the host: the window goes back to the arrow, and says so.
    session.outbox.append(wire.Variant("CursorEmbedded", True))
    viewer.wait_for("cursor: the host paints its pointer into the frame")
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_f11_goes_fullscreen_and_back(machine, display, roots, acme, media_host):
    media_host.script.monitors = [(320, 180)]
    viewer = connect(machine, roots, acme)
    window = display.window(SESSION_TITLE)
    media_host.wait_for_session()
    wait_until(lambda: colourful(window), "the host's picture")
    normal = window.rect
    window.press(
        "F11", lambda: (window.rect.width, window.rect.height) == (1920, 1200), "the window over the whole display"
    )
    viewer.wait_for("input capture: the pointer is held to one window")
    viewer.wait_for("f11: toggling fullscreen was_fullscreen=false monitor=1920x1200")
    viewer.wait_for("f11: after toggle now_fullscreen=true inner=1920x1200")
    SCREENS.mkdir(parents=True, exist_ok=True)
    display.screenshot().save(SCREENS / "monitors-fullscreen.png")
    window.press(
        "F11", lambda: (window.rect.width, window.rect.height) == (normal.width, normal.height), "the window again"
    )
    viewer.wait_for("input capture: the pointer is free (not fullscreen, or another program is in front)")
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_closing_a_fullscreen_further_window_ends_keyboard_capture(machine, display, roots, acme, media_host):
    viewer = connect(machine, roots, acme)
    first = display.window(SESSION_TITLE)
    second = display.window(SECOND_TITLE)
    media_host.wait_for_session()
    wait_until(lambda: colourful(second), "monitor 1's picture")
    second.press(
        "F11", lambda: (second.rect.width, second.rect.height) == (1920, 1200), "monitor 1's window fullscreen"
    )
    viewer.wait_for("input capture: the pointer is held to one window")
    viewer.wait_for("f11: toggling this screen's window monitor=1 fullscreen=true")
    second.close()
    viewer.wait_for("input capture: a fullscreen window closed; the system keys are this machine's again")
    viewer.wait_for("input capture: the pointer is free")
    assert first.title.startswith("Tavrel - desk-1")
    first.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def resident_mib(program):
    with open(f"/proc/{program.process.pid}/status") as lines:
        return next(int(line.split()[1]) // 1024 for line in lines if line.startswith("VmRSS:"))


def test_screens_past_those_asked_for_get_no_decoder_and_no_window(machine, display, roots, acme, media_host):
    # The viewer asks for two screens; this host advertises twelve and streams every one of them.
    media_host.script.monitors = [(320, 180)] * 12
    media_host.script.every_monitor = True
    media_host.script.fps = 10
    viewer = connect(machine, roots, acme)
    first = display.window(SESSION_TITLE)
    second = display.window(SECOND_TITLE)
    session = media_host.wait_for_session()
    assert session.hello["max_monitors"] == 2
    wait_until(lambda: colourful(first) and colourful(second), "both screens' pictures")
    viewer.wait_for("than this client asked for; the rest get no decoder asked=2 left_out=10")
    viewer.wait_for("session: the host is streaming a monitor it did not advertise")

    settled, before = len(session.sent), resident_mib(viewer)
    wait_until(lambda: len(session.sent) >= settled + 12 * 30, "thirty more pictures of every screen", 90)
    grown = resident_mib(viewer) - before
    assert grown < 16, f"the viewer grew by {grown} MiB"
    assert re.findall(r"first keyframe for this monitor; the decoder is live monitor=(\d+)", viewer.output) == [
        "0",
        "1",
    ]
    assert re.findall(r"opening a window for it monitor_id=(\d+)", viewer.output) == ["1"]
    assert not display.windows(r" - Monitor ([3-9]|1[0-2])")
    first.close()
    assert viewer.finish(timeout=30) == 0, viewer.output
