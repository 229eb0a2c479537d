"""The desktop program's window as a person meets it: found through the accessible list, clicked and typed into."""

import shutil
from pathlib import Path

import pytest
from harness import DESKTOP, driver
from harness.accessibility import controls, find
from harness.waiting import wait_until

TITLE = "Tavrel"
SCREENS = Path(__file__).resolve().parents[2] / "build" / "screens"


@pytest.fixture
def window(machine, display, tmp_path):
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    shutil.copy(DESKTOP, folder / "tavrel.exe")
    shutil.copy(driver("viewer_standin"), folder / "tavrel-client.exe")
    program = machine.start(folder / "tavrel.exe", env={"TAVREL_NO_REGISTER": "1"})
    shown = display.window(TITLE)
    find(machine, TITLE, "All organizations")
    yield program, shown
    shown.close()


def names(machine):
    return [control.name for control in controls(machine, TITLE)]


def screenshot(shown, name):
    SCREENS.mkdir(parents=True, exist_ok=True)
    shown.screenshot().save(SCREENS / f"{name}.png")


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
