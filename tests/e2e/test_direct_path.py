"""The direct path under Wine: a relayed session whose relay is slow moves its media onto a hole-punched direct
connection, comes back to the relay when that path goes dead, re-dials and moves again, with the picture going on
and every key press arriving once; clipboard text goes both ways on the new path after the move; a host that ends its
stream after the move gets a new session; a slower direct path, a host that refuses the attach and
TAVREL_P2P_MEDIA=0 keep the media on the relay."""

import contextlib
import re
import threading
import time

import numpy
import pytest
from deployment import clipboard_lanes
from deployment.broker import Desktop
from deployment.link import Link
from deployment.media_session import INPUT
from harness import VIEWER
from harness.pictures import colourful
from harness.waiting import wait_until

CREDENTIAL = "credential-1"
MOVED = "p2p: this session's media moved to the direct path"
BACK = "p2p: the direct path failed; this session's media is back on the relay"
A = 0x1E


@pytest.fixture
def direct_link(media_host):
    """A link in front of the host's QUIC socket, which the host offers as its direct-path candidate."""
    with Link(("127.0.0.1", media_host.port), seed=11) as link:
        media_host.offered = [("127.0.0.1", link.port)]
        yield link


@pytest.fixture
def acme(broker, media_host, relay, relay_link, direct_link):
    """desk-1 on the plain relay route, through the relay's link, with the host's pin."""
    broker.tenant("acme", CREDENTIAL)
    media_host.script.frames = 100_000  # as long as the test
    media_host.script.fps = 20
    handoff = {**media_host.handoff("relay", relay=relay), "relay_endpoint": f"127.0.0.1:{relay_link.port}"}
    broker.desktops["desk-1"] = Desktop(
        "desk-1", handoff=handoff, on_grant=lambda session: media_host.prepare(handoff, session, relay)
    )
    return broker


def connect(machine, roots, broker, env=None):
    return machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env={**roots, **(env or {})})


def moving(window):
    first = numpy.asarray(window.screenshot().convert("RGB"))
    wait_until(lambda: (numpy.asarray(window.screenshot().convert("RGB")) != first).any(), "the picture to move")


def key_presses(session, down):
    return sum(
        1
        for lane in session.lanes
        if lane.tag == INPUT
        for m in lane.messages
        if getattr(m, "name", None) == "Key" and m.value == {"code": A, "down": down}
    )


class Typist:
    """Presses A every 200 ms on a thread of its own until stopped; counts the presses."""

    def __init__(self, display):
        self._display = display
        self._stop = threading.Event()
        self._turn = threading.Lock()  # held for each press, and by whoever pauses the typing
        self.pressed = 0
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            with self._turn:
                self._display.press("a")
                self.pressed += 1
            time.sleep(0.2)

    @contextlib.contextmanager
    def paused(self):
        with self._turn:
            yield

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exception):
        self._stop.set()
        self._thread.join(10)


def every_press_once(session, typist):
    return key_presses(session, True) == typist.pressed and key_presses(session, False) == typist.pressed


def test_a_slow_relay_gives_way_to_the_direct_path_which_falls_back_and_is_dialled_again(
    machine, display, roots, acme, media_host, relay_link, direct_link
):
    relay_link.set(delay_ms=60)
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    session = media_host.wait_for_session()
    wait_until(lambda: colourful(window), "the host's picture in the window", timeout=90)
    window.focus()
    with Typist(display) as typist:
        viewer.wait_for(MOVED, timeout=90)
        wait_until(lambda: session.moves == 1, "the host's media on the direct connection")
        moved_at = typist.pressed
        wait_until(lambda: typist.pressed >= moved_at + 5, "presses on the direct path's lane")
        moving(window)
        wait_until(
            lambda: re.search(r"client video: decoded per second .*udp_rx=[1-9]", viewer.output),
            "the statistics line counting what arrives on the direct connection",
        )
        assert media_host.punch.answered, "the viewer's checks, under the session's token"
        assert all(token == session.hello["media_token"] for _, token in media_host.punch.answered)

        # The path dies between two presses, once the host has had every press and the viewer its acknowledgement:
        # what the dead path then takes must come again on the relay, and nothing twice.
        with typist.paused():
            wait_until(lambda: every_press_once(session, typist), "every press so far at the host")
            time.sleep(1)
            blocked = time.monotonic()
            pressed_before = typist.pressed
            direct_link.set(block=True)
        viewer.wait_for(BACK, timeout=45)
        assert time.monotonic() - blocked >= 3, "three seconds of silence first"
        assert typist.pressed > pressed_before, "presses while the direct path was dead"
        assert "nothing arrived on the direct path for" in viewer.output
        # The host learns of it when its side of the dead connection times out.
        wait_until(lambda: session.fallbacks == 1, "the host's media back on the relay", timeout=90)
        moving(window)
        with typist.paused():
            wait_until(lambda: every_press_once(session, typist), "every press once, across the fall-back", 90)

        direct_link.set(block=False)
        viewer.wait_for("p2p: trying the direct path again", timeout=90)
        viewer.wait_for(MOVED, count=2, timeout=90)
        wait_until(lambda: session.moves == 2, "the media on a direct connection again")
        moving(window)
    wait_until(lambda: every_press_once(session, typist), "every press once, across both moves", timeout=90)
    viewer.kill()


def test_the_clipboard_follows_the_media_onto_the_direct_path(
    machine, display, roots, acme, media_host, relay_link, direct_link, xclipboard
):
    relay_link.set(delay_ms=60)
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    session = media_host.wait_for_session()
    window.focus()
    wait_until(lambda: session.lane(clipboard_lanes.CLIPBOARD), "the clipboard lane")
    xclipboard.put("before the move")
    wait_until(lambda: "before the move" in session.clipboard_texts, "the first text at the host")
    viewer.wait_for(MOVED, timeout=60)

    def clipboard_lanes_seen():
        return [lane for lane in session.lanes if lane.tag == clipboard_lanes.CLIPBOARD]

    wait_until(lambda: len(clipboard_lanes_seen()) == 2, "a second clipboard lane, on the direct path")
    xclipboard.put("after the move")
    wait_until(lambda: "after the move" in session.clipboard_texts, "the second text at the host")
    old, new = clipboard_lanes_seen()
    assert [clipboard_lanes.update_text(m) for m in new.messages if isinstance(m, dict)] == ["after the move"]
    assert old.finished, "the retired lane finished its half"
    session.clipboard_out.append(clipboard_lanes.update_body("from the desktop after the move"))
    wait_until(lambda: xclipboard.text() == "from the desktop after the move", "the host's text on this computer")
    assert session.clipboard_texts == ["before the move", "after the move"], "nothing echoed"
    viewer.kill()


def test_a_host_that_ends_its_stream_after_the_move_gets_a_new_session(
    machine, display, roots, acme, media_host, relay_link, direct_link
):
    relay_link.set(delay_ms=60)
    media_host.script.reset = "finish"  # a session's stream reads this when it starts
    media_host.script.misbehave_after = 10**9  # until the media has moved
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    viewer.wait_for(MOVED, timeout=90)
    wait_until(lambda: session.moves == 1, "the host's media on the direct connection")
    # A clean end goes on the relay's stream and on the direct path's lane alike; the viewer must see both.
    media_host.script.misbehave_after = len(session.sent_on(0)) + 1
    ended = time.monotonic()
    media_host.wait_until(lambda: len(media_host.sessions) >= 2 and media_host.sessions[-1].hello, timeout=60)
    assert time.monotonic() - ended < 20, "the new session came only when the relay's idle timeout ended the old"
    viewer.kill()


@pytest.mark.parametrize("case", ["slower-direct", "refused-attach", "switched-off"])
def test_the_media_stays_on_the_relay(machine, display, roots, acme, media_host, relay_link, direct_link, case):
    env = {}
    if case == "slower-direct":
        direct_link.set(delay_ms=150)
    elif case == "refused-attach":
        # A slow relay, so that the viewer asks to move however a loaded machine times the two paths.
        relay_link.set(delay_ms=60)
        media_host.script.attach_answer = False
    else:
        env = {"TAVREL_P2P_MEDIA": " 0 "}
    viewer = connect(machine, roots, acme, env)
    window = display.window("^Tavrel - desk-1")
    session = media_host.wait_for_session()
    wait_until(lambda: colourful(window), "the host's picture in the window", timeout=90)
    if case == "refused-attach":
        viewer.wait_for("p2p: the host did not take this session's media onto the direct path", timeout=90)
        assert media_host.attach_refusals == ["the script refuses"]
    else:
        viewer.wait_for("p2p: keeping this session's media on the relay", timeout=90)
    if case == "switched-off":
        assert "enabled=false" in viewer.output
    moving(window)
    assert session.moves == 0
    assert MOVED not in viewer.output
    viewer.kill()
