"""The session window's menus against the deployment's host, under Xvfb with a window manager: the native menu bar
of the normal window and the fly-out of a fullscreen one, both driven by real clicks at the places a person sees
them, and the overlay's help and statistics on a still desktop.

The menus are found in screenshots: a menu's lines of text are runs of rows with dark letters on its light
background, and a bar's titles are runs of columns. Set TAVREL_SHOTS to a folder to keep the screenshots."""

import json
import os
import time

import numpy
import pytest
from deployment.media_session import AUDIO_QUALITY
from harness import VIEWER
from harness.machine import windows_path
from harness.waiting import wait_until

CREDENTIAL = "credential-1"
SHOTS = os.environ.get("TAVREL_SHOTS")
LIGHT, DARK = 200, 110  # luminance of a menu's background and of its letters
PROMPTLY = 5


@pytest.fixture
def roots(deployment, tmp_path):
    path = tmp_path / "roots.pem"
    path.write_text(deployment.root_pem)
    return {"TAVREL_TLS_ROOTS": windows_path(path)}


@pytest.fixture
def acme(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    media_host.script.monitors = [(640, 400)]
    media_host.script.frames = 100_000
    media_host.script.fps = 20
    return broker


def connect(machine, roots, broker):
    return machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env=roots)


def keep(image, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        image.save(os.path.join(SHOTS, name))


def grey(display):
    return numpy.asarray(display.screenshot().convert("L")).astype(int)


def runs(mask, gap=1):
    """(first, last) of each run of True, runs closer than `gap` joined."""
    found = []
    for index in numpy.flatnonzero(mask):
        if found and index - found[-1][1] <= gap:
            found[-1][1] = index
        else:
            found.append([index, index])
    return [tuple(run) for run in found]


def text_rows(shot, left, right, top, bottom):
    """The middles of a menu's lines of text between the columns and rows given, top first; separators have none."""
    strip = shot[top:bottom, left:right]
    menu_like = (strip > LIGHT).mean(axis=1) > 0.5
    lettered = (strip < DARK).any(axis=1) & menu_like
    return [(first + last) // 2 + top for first, last in runs(lettered, gap=2)]


def text_columns(shot, row_top, row_bottom, left, right, gap=8):
    strip = shot[row_top:row_bottom, left:right]
    return [((first + last) // 2 + left, first + left, last + left) for first, last in runs((strip < DARK).any(axis=0), gap)]


class NativeMenu:
    """The menu bar inside a window's frame, and its pop-ups."""

    def __init__(self, display, window):
        self.display = display
        at = window.rect
        shot = grey(display)
        rows = (shot[at.y : at.y + 40, at.x : at.x + 400] > LIGHT).mean(axis=1) > 0.5
        first, last = runs(rows, gap=2)[0]
        self.top, self.bottom = at.y + first, at.y + last
        titles = text_columns(shot, self.top, self.bottom, at.x, at.x + 400)
        assert len(titles) >= 5, titles
        self.titles = dict(zip(["Session", "View", "Quality", "Audio", "Devices"], titles))

    def open(self, title):
        middle, left, _ = self.titles[title]
        self.display.click(middle, (self.top + self.bottom) // 2)
        return self.popup(left - 4, self.bottom + 2)

    def popup(self, left, top):
        """The lines of the pop-up whose top-left corner is about there, as (x, y) to click, and its right edge."""

        def lines():
            shot = grey(self.display)
            found = text_rows(shot, left + 14, left + 110, top, top + 420)
            return found and (shot, found)

        shot, rows = wait_until(lines, "a menu to open")
        inside = (shot[rows[0] - 4 : rows[-1] + 4, left:] > LIGHT).mean(axis=0) > 0.6
        right = left + runs(inside, gap=3)[0][1]
        return [(left + 40, y) for y in rows], right

    def ticked(self, place):
        """Whether the entry at `place` shows a check mark left of its text."""
        x, y = place
        shot = grey(self.display)
        return bool((shot[y - 5 : y + 6, x - 40 : x - 22] < DARK).any())

    def choose(self, title, *path):
        """Clicks through a menu: each step is the index of a line in the pop-up opened before."""
        lines, right = self.open(title)
        for depth, index in enumerate(path):
            x, y = lines[index]
            if depth == len(path) - 1:
                self.display.click(x, y)
                return
            self.display.click(x, y)
            lines, right = self.popup(right - 6, y - 14)

    def look(self, title, *path):
        """Opens the same way and answers which lines are ticked in the last pop-up; Escape closes everything."""
        lines, right = self.open(title)
        for index in path:
            x, y = lines[index]
            self.display.click(x, y)
            lines, right = self.popup(right - 6, y - 14)
        marks = [self.ticked(place) for place in lines]
        for _ in range(len(path) + 2):
            self.display.press("Escape")
        return marks


# Lines of the native pop-ups, separators left out (the table of actions gives their order).
QUALITY_FRAME_RATE, FPS_30, FPS_60 = 0, 0, 1
AUDIO_MUTE, AUDIO_QUALITY_MENU, AUDIO_LOW = 2, 4, 0
SESSION_DISCONNECT = 2


def audio_formats(session):
    return [m for lane in session.lanes if lane.tag == AUDIO_QUALITY for m in lane.messages]


def saved_fps(machine):
    """The frame-rate cap in the person's settings, for each destination that has one of its own."""
    settings = json.loads((machine.roaming / "client.json").read_text())
    return {key: entry["max_fps"] for key, entry in settings["destinations"].items() if entry.get("max_fps")}


def ready(machine, display, roots, acme, media_host):
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    session = media_host.wait_for_session()
    viewer.wait_for("the render target is the WINDOW")
    window.focus()
    return viewer, window, session


def test_the_native_menu_acts_at_once_and_saves_the_frame_rate_for_the_next_session(
    machine, display, roots, acme, media_host
):
    viewer, window, session = ready(machine, display, roots, acme, media_host)
    assert session.hello["max_fps"] in (None, 30)
    menu = NativeMenu(display, window)
    keep(display.screenshot(), "native-bar.png")

    menu.choose("Quality", QUALITY_FRAME_RATE, FPS_60)
    viewer.wait_for("menu: frame-rate cap set and saved; it applies on the next connect")
    assert menu.look("Quality", QUALITY_FRAME_RATE) == [False, True]
    assert list(saved_fps(machine).values()) == [60]

    menu.choose("Audio", AUDIO_QUALITY_MENU, AUDIO_LOW)
    wait_until(lambda: {"max_kbps": 48, "channels": 2} in audio_formats(session), "the low audio quality at the host")
    menu.choose("Audio", AUDIO_MUTE)
    viewer.wait_for("audio: muted")
    marks = menu.look("Audio")
    assert marks[AUDIO_MUTE], marks

    started = time.monotonic()
    menu.choose("Session", SESSION_DISCONNECT)
    assert viewer.finish(timeout=30) == 0, viewer.output
    assert time.monotonic() - started < PROMPTLY
    assert "menu: disconnect; ending the session as the close button does" in viewer.output

    again = connect(machine, roots, acme)
    next_session = media_host.wait_until(lambda: len(media_host.sessions) >= 2 and media_host.sessions[-1].hello)
    assert media_host.sessions[-1].hello["max_fps"] == 60
    again.kill()
