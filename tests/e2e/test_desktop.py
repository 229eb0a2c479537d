"""The desktop program's window as a person meets it: found through the accessible list, clicked and typed into."""

import json
import shutil
import time
from pathlib import Path

import pytest
from harness import DESKTOP, VIEWER, driver
from harness.accessibility import controls, find
from harness.desktop_window import TITLE, click
from harness.pictures import still_screenshot
from harness.waiting import wait_until

SCREENS = Path(__file__).resolve().parents[2] / "build" / "screens"


def open_window(machine, display, tmp_path, viewer):
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    shutil.copy(DESKTOP, folder / "tavrel.exe")
    shutil.copy(viewer, folder / "tavrel-client.exe")
    program = machine.start(folder / "tavrel.exe", env={"TAVREL_NO_REGISTER": "1"})
    shown = display.window(TITLE)
    find(machine, TITLE, "All organizations")
    return program, shown


@pytest.fixture
def window(machine, display, tmp_path):
    program, shown = open_window(machine, display, tmp_path, driver("viewer_standin"))
    yield program, shown
    shown.close()


@pytest.fixture
def real_viewer_window(machine, display, tmp_path):
    program, shown = open_window(machine, display, tmp_path, VIEWER)
    yield program, shown
    shown.close()


def settings_file(machine):
    return json.loads((machine.roaming / "client.json").read_text(encoding="utf-8"))


def drawn_within(machine, shown):
    """Waits until the window has drawn at its present size: no control reaches past its right edge."""
    right = shown.rect.x + shown.rect.width
    wait_until(lambda: all(c.rect.x + c.rect.width <= right for c in controls(machine, TITLE)), "a frame at the size")


def both_widths(machine, shown, name):
    screenshot(shown, f"{name}-wide")
    shown.resize(720, 480)
    drawn_within(machine, shown)
    screenshot(shown, f"{name}-narrow")
    shown.resize(1100, 720)


def steady(machine, name, role=None):
    """The control once it stands still between two looks half a second apart."""
    seen = []

    def still():
        seen.append(find(machine, TITLE, name, role).rect)
        time.sleep(0.5)
        return len(seen) > 1 and seen[-1] == seen[-2] and find(machine, TITLE, name, role)

    return wait_until(still, f"{name!r} to stand still")


def scroll_to(machine, display, name):
    """Turns the mouse wheel over the centre until the control is drawn."""
    centre = find(machine, TITLE, "Settings").centre
    for _ in range(20):
        if any(c.name == name for c in controls(machine, TITLE)):
            return
        display.click(centre[0], centre[1] + 200, button=5)
    find(machine, TITLE, name)


def names(machine):
    return [control.name for control in controls(machine, TITLE)]


def screenshot(shown, name):
    still_screenshot(shown, SCREENS / f"{name}.png")


def test_a_first_start_offers_a_login_and_a_ticket(machine, window):
    program, shown = window
    screenshot(shown, "first-start-wide")
    for name in ("LOGINS \u00b7 0 of 10", "Not signed in to an organization", "Settings", "Add a login"):
        find(machine, TITLE, name)
    add = find(machine, TITLE, "Add a login", "push button")
    shown.resize(720, 480)
    wait_until(lambda: find(machine, TITLE, "Add a login", "push button").rect.x < add.rect.x, "the narrow layout")
    screenshot(shown, "first-start-narrow")


def test_a_typed_ticket_that_cannot_be_read_says_why(machine, display, window):
    program, shown = window
    display.click(*find(machine, TITLE, "Open a ticket or link...", "push button").centre)
    find(machine, TITLE, "Open a ticket or link", "dialog")
    display.click(*find(machine, TITLE, "Ticket or link").centre)
    display.type("C:\\nowhere\\missing.tavrel")
    display.click(*find(machine, TITLE, "Open", "push button").centre)
    program.wait_for("window: a note for the person")
    wait_until(lambda: any(name.startswith("Could not read") for name in names(machine)), "the reason in the dialog")
    assert find(machine, TITLE, "Ticket or link").value == "C:\\nowhere\\missing.tavrel"


def test_a_changed_setting_changes_only_its_own_key(machine, display, tmp_path):
    machine.roaming.mkdir(parents=True, exist_ok=True)
    (machine.roaming / "client.json").write_text(json.dumps({"max_fps": 60, "audio_mono": True}))
    program, shown = open_window(machine, display, tmp_path, driver("viewer_standin"))
    click(machine, display, "Settings", "push button")
    find(machine, TITLE, "DISPLAY")
    before = settings_file(machine)
    assert before["max_fps"] == 60
    for section in ("Display", "Logins", "Audio", "Advanced", "Files", "Deployments", "About"):
        click(machine, display, section)
        both_widths(machine, shown, f"settings-{section.lower()}")
    click(machine, display, "Advanced")
    click(machine, display, "Reduce colour detail")
    wait_until(lambda: settings_file(machine) != before, "the change written")
    assert settings_file(machine) == {**before, "reduce_color": True}
    shown.close()


def test_checking_this_computer_shows_what_the_viewer_said(machine, display, real_viewer_window):
    program, shown = real_viewer_window
    click(machine, display, "Settings", "push button")
    click(machine, display, "About")
    scroll_to(machine, display, "Check this computer")
    click(machine, display, "Check this computer", "push button")
    find(machine, TITLE, "Check again", "push button")
    screenshot(shown, "settings-probe")
    shown_texts = names(machine)
    assert "This copy of Tavrel does not check for updates." in shown_texts
    # The viewer cannot check this computer yet: its error is the outcome shown, and no report can be copied.
    assert "Copy report" not in shown_texts, shown_texts
