"""Clipboard text between this computer and the host through the real Windows clipboard, which Wine shares with
the X display's: text goes both ways and is not echoed, each limit on its direction holds, a compressed bomb is
refused without harm, and Type Clipboard sends one checked line to the host's typing lane."""

import json
import subprocess
import time

import pytest
from deployment import clipboard_lanes
from harness import VIEWER
from harness.waiting import wait_until

CREDENTIAL = "credential-1"
SESSION_TITLE = "^Tavrel - desk-1$"


@pytest.fixture
def acme(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    media_host.script.frames = 100_000
    media_host.script.fps = 10
    return broker


def connect(machine, roots, broker):
    return machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env=roots)


def session_window(display):
    window = display.window(SESSION_TITLE)
    window.focus()
    return window


def test_text_goes_both_ways_and_is_not_echoed(machine, display, roots, acme, media_host, xclipboard):
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    session_window(display)
    wait_until(lambda: session.lane(clipboard_lanes.CLIPBOARD), "the clipboard lane")

    xclipboard.put("from this computer\r\nline two")
    wait_until(lambda: "from this computer\nline two" in session.clipboard_texts, "the text at the host")

    session.clipboard_out.append(clipboard_lanes.update_body("from the desktop\nsecond line"))
    wait_until(
        lambda: (xclipboard.text() or "").replace("\r\n", "\n") == "from the desktop\nsecond line",
        "the host's text on this computer's clipboard",
    )
    session.clipboard_out.append(clipboard_lanes.update_body("x" * 300_000))  # compressed, and taken
    wait_until(lambda: (xclipboard.text() or "") == "x" * 300_000, "a long text from the host")
    # A later text of this computer's arrives after polls that saw the host's texts: none of those went back.
    xclipboard.put("marker")
    wait_until(lambda: "marker" in session.clipboard_texts, "the marker at the host")
    assert session.clipboard_texts == ["from this computer\nline two", "marker"]

    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_a_bomb_is_refused_and_later_updates_still_arrive(machine, display, roots, acme, media_host, xclipboard):
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    session_window(display)
    wait_until(lambda: session.lane(clipboard_lanes.CLIPBOARD), "the clipboard lane")
    session.clipboard_out.append(clipboard_lanes.update_body(zstd=clipboard_lanes.bomb(64 * 1024 * 1024)))
    session.clipboard_out.append(clipboard_lanes.update_body(raw=b"\xc3\x28"))
    viewer.wait_for("clipboard: refused an update that would not decode within the size limit", count=2)
    session.clipboard_out.append(clipboard_lanes.update_body("after the bomb"))
    wait_until(lambda: xclipboard.text() == "after the bomb", "a later update")
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


HOLDING = "clipboard: holding the host's update until a Tavrel window has the keyboard"


def test_the_hosts_text_waits_while_the_person_works_elsewhere(machine, display, roots, acme, media_host, xclipboard):
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    session_window(display)
    wait_until(lambda: session.lane(clipboard_lanes.CLIPBOARD), "the clipboard lane")
    session.clipboard_out.append(clipboard_lanes.update_body("while in the session"))
    wait_until(lambda: xclipboard.text() == "while in the session", "the host's text at once")

    # The person goes to a program of this computer's and copies there.
    elsewhere = subprocess.Popen(["xlogo", "-title", "elsewhere"], env=display.env)
    try:
        display.window("^elsewhere$").focus()
        xclipboard.put("copied elsewhere")
        # For a few seconds after the session lost the keyboard the host's text still lands (copied on the remote
        # desktop, pasted here); the host keeps setting its text until one is held. An update that came before the
        # window first had the keyboard was held too, so only a line after this point counts.
        held_before = viewer.output.count(HOLDING)
        for n in range(60):
            session.clipboard_out.append(clipboard_lanes.update_body(f"while away {n}"))
            held = lambda: viewer.output.count(HOLDING) > held_before  # noqa: E731
            wait_until(lambda: held() or xclipboard.text() == f"while away {n}", "landed or held")
            if held():
                break
        else:
            raise AssertionError("the host's text kept landing while the person worked elsewhere")
        assert xclipboard.text() != f"while away {n}", "the held text landed"
        session.clipboard_out.append(clipboard_lanes.update_body("newest while away"))

        # Back in the session: only the newest of what was held lands.
        session_window(display)
        wait_until(lambda: xclipboard.text() == "newest while away", "the newest held text once back")
        assert viewer.output.count(HOLDING) == held_before + 1
    finally:
        elsewhere.terminate()
        elsewhere.communicate()
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


LIMITS = {
    # what limits the session: (host's answer, the person's setting, the ticket's), and which ways text may go
    "the host": (("HostToClient", None, None), (True, False)),
    "the person": (("Both", "to_desktop", None), (False, True)),
    "the ticket": (("Both", None, "HostToClient"), (True, False)),
}


def open_ticket(machine, roots, deployment, media_host, clipboard):
    """The viewer on a portal's ticket that leads straight to the host and carries its own clipboard limit."""
    handoff = media_host.handoff("direct")
    media_host.prepare(handoff, "session-1")
    fields = {name: handoff[name] for name in ("relay_endpoint", "host_cert_sha256", "media_token")}
    ticket = deployment.ticket({**fields, "desktop_name": "desk-1"}, extras={"clipboard": clipboard})
    return machine.start(VIEWER, "open", ticket.link, env=roots)


@pytest.mark.parametrize("limit", LIMITS)
def test_each_limit_holds_its_direction(machine, display, roots, deployment, acme, media_host, xclipboard, limit):
    (host, person, ticket), (to_viewer, to_host) = LIMITS[limit]
    media_host.script.clipboard = host
    if person:
        machine.roaming.mkdir(parents=True, exist_ok=True)
        (machine.roaming / "client.json").write_text(json.dumps({"clipboard": person}), encoding="utf-8")
    if ticket:
        viewer = open_ticket(machine, roots, deployment, media_host, ticket)
    else:
        viewer = connect(machine, roots, acme)
    if person:
        viewer.wait_for("clipboard: this person's setting limits every session to")
    session = media_host.wait_for_session()
    session_window(display)
    wait_until(lambda: session.lane(clipboard_lanes.CLIPBOARD), "the clipboard lane")

    xclipboard.put("mine")
    session.clipboard_out.append(clipboard_lanes.update_body("theirs"))
    if to_viewer:
        wait_until(lambda: xclipboard.text() == "theirs", "the host's text here")
    else:
        viewer.wait_for("clipboard: refused an update from the peer")
        assert "clipboard direction not permitted" in viewer.output
        assert xclipboard.text() == "mine"
    if to_host:
        wait_until(lambda: "mine" in session.clipboard_texts, "this computer's text at the host")
    else:
        # The lane is polled five times a second; by the time the host's text was refused or taken, several
        # polls had read "mine" and kept it.
        assert session.clipboard_texts == []
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


NO_TEXT = "typing: the clipboard has no text to type"


def type_clipboard(display, viewer):
    """Session > Type Clipboard, from the keyboard, as a person who knows the access keys would; keys that a busy
    machine lost before the menu opened are pressed again once the menu has been closed, and the whole is asked
    again while the viewer finds no text, since Wine can hear of the display's new clipboard after the menu acted."""
    for _ in range(3):
        empty = viewer.output.count(NO_TEXT)
        _choose_type_clipboard(display, viewer)
        if viewer.output.count(NO_TEXT) == empty:
            return
        time.sleep(1)
    raise AssertionError("the viewer found no text on the clipboard three times")


def _choose_type_clipboard(display, viewer):
    asked = viewer.output.count("typing: ")
    for attempt in range(3):
        session_window(display)
        display.chord("alt", "s")
        display.press("Down")
        display.press("Return")
        try:
            wait_until(lambda: viewer.output.count("typing: ") > asked, "the viewer to act on Type Clipboard", 10)
            return
        except TimeoutError:
            if attempt == 2:
                raise
            display.press("Escape")
            display.press("Escape")


def test_type_clipboard_sends_one_line_of_at_most_256_characters(machine, display, roots, acme, media_host, xclipboard):
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    session_window(display)
    wait_until(lambda: session.lane(clipboard_lanes.CLIPBOARD), "the clipboard lane")

    # Each text is typed once the viewer has read it: the host has it, so Type Clipboard cannot find the last one.
    xclipboard.put("y" * 257)
    wait_until(lambda: any(text.startswith("y" * 257) for text in session.clipboard_texts), "the long text at the host")
    type_clipboard(display, viewer)
    viewer.wait_for("typing: not typing the clipboard")
    assert "the clipboard holds 257 characters; at most 256 can be typed" in viewer.output

    xclipboard.put("z" * 256 + "\r\n")
    wait_until(lambda: any(text.startswith("z" * 256) for text in session.clipboard_texts), "the line at the host")
    type_clipboard(display, viewer)
    viewer.wait_for("typing: the host typed the clipboard chars=256")
    assert session.typed == ["z" * 256]
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_type_clipboard_gives_up_on_a_silent_host_after_ten_seconds(
    machine, display, roots, acme, media_host, xclipboard
):
    media_host.script.typing = "silent"
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    session_window(display)
    wait_until(lambda: session.lane(clipboard_lanes.CLIPBOARD), "the clipboard lane")
    xclipboard.put("hello")
    type_clipboard(display, viewer)
    wait_until(lambda: "hello" in session.typed, "the request at the host")  # a slow first ask may come twice
    asked = time.monotonic()
    viewer.wait_for("typing: the clipboard was not typed", timeout=30)
    assert time.monotonic() - asked >= 9, "the viewer waits its ten seconds"
    assert "the host did not answer within 10s" in viewer.output
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output
