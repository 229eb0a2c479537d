"""The session window's menus against the deployment's host, under Xvfb with a window manager: the native menu bar
of the normal window and the fly-out of a fullscreen one, both driven by real clicks at the places a person sees
them, and the overlay's help and statistics on a still desktop.

The menus are found in screenshots: a menu's lines of text are runs of rows with dark letters on its light
background, and a bar's titles are runs of columns. Set TAVREL_SHOTS to a folder to keep the screenshots."""

import json
import os
import re
import subprocess
import time

import numpy
import pytest
from deployment.media_session import AUDIO_QUALITY
from harness import VIEWER
from harness.pulse import PulseServer
from harness.waiting import ask_until, wait_until

CREDENTIAL = "credential-1"
SHOTS = os.environ.get("TAVREL_SHOTS")
LIGHT, DARK = 200, 110  # luminance of a menu's background and of its letters
PROMPTLY = 5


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


def settled(look):
    """A look at the screen that answers only once it has seen the same thing twice running: a menu is drawn whole
    a frame or two after it opens."""
    seen = []

    def again():
        found = look()
        same = found and seen and seen[-1][1] == found[1]
        seen.append(found or (None, None))
        return same and found

    return again


def text_columns(shot, row_top, row_bottom, left, right, gap=8):
    strip = shot[row_top:row_bottom, left:right]
    return [
        ((first + last) // 2 + left, first + left, last + left) for first, last in runs((strip < DARK).any(axis=0), gap)
    ]


class NativeMenu:
    """The menu bar inside a window's frame, and its pop-ups."""

    def __init__(self, display, window):
        self.display = display
        self.window = window
        at = window.rect

        def bar():
            shot = grey(display)
            rows = (shot[at.y : at.y + 40, at.x : at.x + 400] > LIGHT).mean(axis=1) > 0.5
            found = runs(rows, gap=2)
            if not found:
                return None
            top, bottom = at.y + found[0][0], at.y + found[0][1]
            titles = text_columns(shot, top, bottom, at.x, at.x + 400)
            return len(titles) >= 5 and (top, bottom, titles)

        self.top, self.bottom, titles = wait_until(bar, "the menu bar's five titles")
        self.titles = dict(zip(["Session", "View", "Quality", "Audio", "Devices"], titles))

    def open(self, title, rows_needed=1):
        """Clicks a title; a click that came while the bar was still leaving its last menu is made again."""
        middle, left, _ = self.titles[title]
        for attempt in range(3):
            self.display.click(middle, (self.top + self.bottom) // 2)
            try:
                return self.popup(
                    left - 4, self.bottom + 2, timeout=3 if attempt < 2 else None, rows_needed=rows_needed
                )
            except TimeoutError:
                if attempt == 2:
                    raise

    def popup(self, left, top, timeout=None, rows_needed=1):
        """The lines of the pop-up whose top-left corner is about there, as (x, y) to click, and its right edge, once
        `rows_needed` of them show (under load a pop-up may be read while it is still being drawn)."""

        def lines():
            shot = grey(self.display)
            found = text_rows(shot, left + 14, left + 110, top, top + 420)
            return len(found) >= rows_needed and (shot, found)

        shot, rows = wait_until(settled(lines), "a menu to open", *([timeout] if timeout else []))
        right = popup_right(shot, rows, left)
        return [(left + 40, y) for y in rows], right

    def ticked(self, place):
        """Whether the entry at `place` shows a check mark left of its text."""
        x, y = place
        shot = grey(self.display)
        return bool((shot[y - 5 : y + 6, x - 40 : x - 22] < DARK).any())

    def choose(self, title, *path):
        """Clicks through a menu: each step is the index of a line in the pop-up opened before. Answers the moment of
        the last click, which is where what it chose begins."""
        lines, right = self.open(title, rows_needed=path[0] + 1)
        for depth, index in enumerate(path):
            x, y = lines[index]
            if depth == len(path) - 1:
                clicked = time.monotonic()
                self.display.click(x, y)
                return clicked
            self.display.click(x, y)
            lines, right = self.popup(right - 6, y - 14, rows_needed=path[depth + 1] + 1)

    def look(self, title, *path):
        """Opens the same way and answers which lines are ticked in the last pop-up; a click on the window's title
        bar closes everything again, as it ends the menu's hold on the pointer."""
        lines, right = self.open(title, rows_needed=path[0] + 1 if path else 1)
        for index in path:
            x, y = lines[index]
            self.display.click(x, y)
            lines, right = self.popup(right - 6, y - 14)
        marks = [self.ticked(place) for place in lines]
        _, left, _ = self.titles[title]
        at = self.window.rect
        self.display.click(at.x + at.width // 2, at.y - 8)
        wait_until(
            lambda: not text_rows(grey(self.display), left + 10, left + 106, self.bottom + 2, self.bottom + 420),
            "the menu to close",
        )
        return marks


# Lines of the native pop-ups, separators left out (the table of actions gives their order).
QUALITY_FRAME_RATE, FPS_30, FPS_60 = 0, 0, 1
AUDIO_MUTE, AUDIO_QUALITY_MENU, AUDIO_LOW = 2, 4, 0
SESSION_DISCONNECT = 3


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

    clicked = menu.choose("Session", SESSION_DISCONNECT)
    assert viewer.finish(timeout=30) == 0, viewer.output
    assert time.monotonic() - clicked < PROMPTLY
    assert "menu: disconnect; ending the session as the close button does" in viewer.output

    again = connect(machine, roots, acme)
    media_host.wait_until(lambda: len(media_host.sessions) >= 2 and media_host.sessions[-1].hello)
    assert media_host.sessions[-1].hello["max_fps"] == 60
    again.kill()


def popup_right(shot, rows, left):
    """The right edge of the pop-up whose lines are at `rows`, from a column near its left edge."""
    inside = (shot[rows[0] - 4 : rows[-1] + 4, left:] > LIGHT).mean(axis=0) > 0.6
    return left + runs(inside, gap=3)[0][1] - 2


class Flyout:
    """The bar along the top of a fullscreen window, shown while the pointer touches the top edge."""

    def __init__(self, display, window):
        self.display = display
        self.window = window

    def show(self):
        at = self.window.rect
        self.display.xdotool("mousemove", at.x + at.width // 2, at.y + 2)

        def bar():
            shot = grey(self.display)
            rows = (shot[at.y : at.y + 80, at.x : at.x + at.width // 3] > LIGHT).mean(axis=1) > 0.6
            found = runs(rows, gap=2)
            return found and found[0][0] == 0 and found[0][1] > 12 and (shot, found[0])

        try:
            shot, (first, last) = wait_until(bar, "the fly-out bar", 10)
        except TimeoutError:
            keep(self.display.screenshot(), "debug-flyout.png")
            raise
        self.top, self.bottom = at.y + first, at.y + last
        self.columns = text_columns(shot, self.top, self.bottom, at.x, at.x + at.width, gap=12)
        return self.columns

    def open(self, title, rows_needed=1):
        """Opens a menu; answers a screenshot, its lines' rows and its left edge once `rows_needed` lines stand still
        (under load the menu that closed before may still be fading when this one is first looked at)."""
        index = ["Session", "View", "Quality", "Audio", "Devices"].index(title)
        middle, left, _ = self.show()[index]

        def lines():
            shot = grey(self.display)
            found = text_rows(shot, left, left + 110, self.bottom + 2, self.bottom + 400)
            return len(found) >= rows_needed and (shot, found)

        # A click that a busy machine lost is made again.
        for attempt in range(3):
            self.display.click(middle, (self.top + self.bottom) // 2)
            try:
                shot, rows = wait_until(settled(lines), "a fly-out menu to open", *([10] if attempt < 2 else []))
                return shot, rows, left
            except TimeoutError:
                if attempt == 2:
                    raise

    def click_line(self, title, index, column=0):
        """Clicks the `column`-th word group of a line of a menu; -1 is its last. Answers the moment of the click."""
        shot, rows, left = self.open(title, rows_needed=index + 1)
        y = rows[index]
        words = text_columns(shot, y - 6, y + 6, left, popup_right(shot, rows, left), gap=6)
        clicked = time.monotonic()
        self.display.click(words[column][0], y)
        return clicked

    def close(self, title):
        """Clicks an open menu's title, which closes it."""
        index = ["Session", "View", "Quality", "Audio", "Devices"].index(title)
        middle, _, _ = self.columns[index]
        self.display.click(middle, (self.top + self.bottom) // 2)

    def leave_button(self):
        return self.show()[-1]


def flyout_ticks(flyout, title):
    """Whether each line of a fly-out menu shows a tick: a mark of its own at the right of the line's text."""
    shot, rows, left = flyout.open(title)
    right = popup_right(shot, rows, left)
    marks = [len(text_columns(shot, y - 6, y + 6, left, right, gap=30)) > 1 for y in rows]
    flyout.display.press("Escape")
    return marks


# Lines of the fly-out's menus, separators left out.
FLYOUT_FRAME_RATE_ROW, FLYOUT_LOW, FLYOUT_PLAY_UNFOCUSED, FLYOUT_MONO = 0, 2, 0, 6
FLYOUT_DISCONNECT = 3
AUDIO_MONO = 5


def test_the_flyout_of_a_fullscreen_window_chooses_as_the_native_menu_does(machine, display, roots, acme, media_host):
    viewer, window, session = ready(machine, display, roots, acme, media_host)
    menu = NativeMenu(display, window)
    menu.choose("Audio", AUDIO_MONO)
    wait_until(lambda: {"max_kbps": 128, "channels": 1} in audio_formats(session), "mono at the host")

    window.press("F11", lambda: window.rect.width == 1920, "fullscreen")
    flyout = Flyout(display, window)
    flyout.show()
    keep(display.screenshot(), "flyout-bar.png")
    ticks = flyout_ticks(flyout, "Audio")
    assert ticks[FLYOUT_MONO] and not ticks[FLYOUT_PLAY_UNFOCUSED], ticks

    # A choice that a busy machine lost is made again; choosing it twice changes nothing.
    ask_until(
        lambda: flyout.click_line("Quality", FLYOUT_FRAME_RATE_ROW, column=-1),
        lambda: "fly-out menu: frame-rate cap set and saved; it applies on the next connect" in viewer.output,
        "the frame-rate cap chosen in the fly-out",
        every=15,
    )
    flyout.open("Quality")
    keep(display.screenshot(), "flyout-quality.png")
    display.press("Escape")
    ask_until(
        lambda: flyout.click_line("Audio", FLYOUT_LOW),
        lambda: {"max_kbps": 48, "channels": 1} in audio_formats(session),
        "the low quality at the host",
        every=15,
    )
    flyout.close("Audio")

    middle, _, _ = flyout.leave_button()
    display.click(middle, (flyout.top + flyout.bottom) // 2)
    viewer.wait_for("fly-out menu: leaving fullscreen")
    wait_until(lambda: window.rect.width < 1920, "the window back in its place")
    menu = NativeMenu(display, window)
    assert menu.look("Quality", QUALITY_FRAME_RATE) == [False, True]
    assert list(saved_fps(machine).values()) == [60]
    viewer.kill()


def test_disconnect_in_the_flyout_ends_the_session_at_once(machine, display, roots, acme, media_host):
    viewer, window, session = ready(machine, display, roots, acme, media_host)
    window.press("F11", lambda: window.rect.width == 1920, "fullscreen")
    flyout = Flyout(display, window)
    chosen = "fly-out menu: disconnect; ending the session as the close button does"
    clicks = []  # a click that a busy machine lost is made again; "at once" counts from the one that was taken
    ask_until(
        lambda: clicks.append(flyout.click_line("Session", FLYOUT_DISCONNECT)),
        lambda: chosen in viewer.output,
        "Disconnect chosen in the fly-out",
        every=15,
    )
    assert viewer.finish(timeout=30) == 0, viewer.output
    assert time.monotonic() - clicks[-1] < PROMPTLY


def loudness(samples):
    return float(numpy.sqrt(numpy.mean(samples.astype(numpy.float64) ** 2))) if len(samples) else 0.0


def test_mute_in_the_flyout_silences_the_session_at_once_and_unticked_gives_the_sound_back(
    machine, display, roots, acme, media_host, tmp_path
):
    media_host.script.audio_hz = 440.0
    with PulseServer(tmp_path) as pulse:
        viewer = machine.start(
            VIEWER, "connect", acme.address, "acme", CREDENTIAL, "desk-1", env={**roots, **pulse.env}
        )
        window = display.window("^Tavrel - desk-1")
        media_host.wait_for_session()
        viewer.wait_for("audio: playback started on the default output device")
        window.press("F11", lambda: window.rect.width == 1920, "fullscreen")
        wait_until(lambda: loudness(pulse.record(seconds=0.5)) > 1000, "the host's tone at the sink")

        # The bar's right end: the volume, its Mute box and the way out of fullscreen.
        flyout = Flyout(display, window)
        mute, _, _ = flyout.show()[-2]
        started = time.monotonic()
        display.click(mute, (flyout.top + flyout.bottom) // 2)
        wait_until(lambda: loudness(pulse.record(seconds=0.3)) < 30, "silence at the sink")
        assert time.monotonic() - started < PROMPTLY
        keep(display.screenshot(), "flyout-muted.png")

        mute, _, _ = flyout.show()[-2]
        display.click(mute, (flyout.top + flyout.bottom) // 2)
        wait_until(lambda: loudness(pulse.record(seconds=0.5)) > 1000, "the tone again, at the volume it had")
        window.close()
        assert viewer.finish(timeout=30) == 0, viewer.output


VIEW_NETWORK_STATS = 3


def screen(window):
    return numpy.asarray(window.screenshot().convert("RGB")).astype(int)


def lit(picture):
    """The window shows a picture: its middle row is mostly not black."""
    middle = picture[picture.shape[0] // 2]
    return (middle.max(axis=1) > 32).mean() > 0.5


def still(window):
    """Waits until two looks a second apart show the same picture of the host's, and answers it."""

    def same():
        first = screen(window)
        time.sleep(1)
        return lit(first) and (first == screen(window)).all() and [first]

    return wait_until(same, "a still desktop")[0]


def changed(window, before, rows=slice(None)):
    now = screen(window)
    return (now[rows] != before[rows]).any(axis=2).sum() > 500


def test_help_and_statistics_show_on_a_still_desktop(machine, display, roots, acme, media_host):
    media_host.script.frames = 10  # then the host sends nothing more, as for a desktop where nothing moves
    viewer, window, session = ready(machine, display, roots, acme, media_host)
    picture = still(window)

    display.press("ctrl+alt+h")
    wait_until(lambda: changed(window, picture), "the shortcut help over the picture")
    keep(window.screenshot(), "help.png")
    display.press("ctrl+alt+h")
    wait_until(lambda: not changed(window, picture), "the help to go")

    NativeMenu(display, window).choose("View", VIEW_NETWORK_STATS)
    wait_until(lambda: changed(window, picture), "the statistics over the picture")
    keep(window.screenshot(), "statistics.png")

    # The figures are the session's own: ten pictures were decoded, each in measurable time. Under load the first
    # report has come before the first picture, with every figure 0.
    report = re.compile(r"client latency: .* dec_ms=([0-9.]+) .* total_ms=~([0-9.]+)")

    def measured():
        figures = [(float(found.group(1)), float(found.group(2))) for found in report.finditer(viewer.output)]
        return any(decoding > 0 and total > 0 for decoding, total in figures)

    wait_until(measured, "a latency report with the pictures' figures")
    viewer.kill()


def test_a_still_desktop_is_drawn_again_once_a_window_over_it_goes(machine, display, roots, acme, media_host):
    """The host sends nothing more, so the picture that comes back is the viewer's own: with no compositor, what the
    other window covered is gone until the viewer draws it again."""
    media_host.script.frames = 10
    viewer, window, session = ready(machine, display, roots, acme, media_host)
    picture = still(window)

    at = window.rect
    geometry = f"{at.width}x{at.height}+{at.x}+{at.y}"
    cover = subprocess.Popen(["xlogo", "-title", "over", "-geometry", geometry], env=display.env)
    try:
        display.window("^over$")
        wait_until(lambda: changed(window, picture), "the other window over the picture")
    finally:
        cover.terminate()
        cover.wait()
    # The menu bar is drawn again too, as the window takes the keyboard back, with its letters a little apart: the
    # picture is what counts.
    picture_only = slice(picture.shape[0] // 10, None)
    wait_until(lambda: not changed(window, picture, picture_only), "the picture again")
    viewer.kill()
