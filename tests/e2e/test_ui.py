"""The widget gallery as a person meets it: found through the accessible list, clicked and typed into for real."""

import re
import time

import pytest
from harness import driver
from harness.accessibility import controls, find
from harness.waiting import wait_until

TITLE = "Tavrel widget gallery"
FRAME = re.compile(r"drew frame (\d+)")


def frames(gallery):
    return len(FRAME.findall(gallery.stdout))


@pytest.fixture
def gallery(machine, display):
    program = machine.start(driver("ui_gallery"))
    window = display.window(TITLE)
    program.wait_for("drew frame 2")
    yield program, window


def test_controls_are_found_and_answer_clicks_and_keys(machine, display, gallery):
    program, window = gallery
    connect = find(machine, TITLE, "Connect", "push button")
    display.click(*connect.centre)
    program.wait_for("pressed Connect")
    wait_until(lambda: find(machine, TITLE, "Last: pressed Connect"), "the gallery to show the click")

    box = find(machine, TITLE, "Filter", "text")
    display.click(*box.centre)
    display.type("build")
    program.wait_for("filter build")
    wait_until(lambda: find(machine, TITLE, "Filter").value == "build", "the typed text in the accessible value")

    check = find(machine, TITLE, "Start with Windows", "check button")
    display.click(*check.centre)
    wait_until(lambda: find(machine, TITLE, "Start with Windows").checked, "the box to be checked")

    # The keyboard alone: Tab moves the focus from control to control, Space presses the focused one.
    def focus_on_link():
        display.press("Tab")
        time.sleep(0.2)
        return find(machine, TITLE, "Open the log folder").focused

    wait_until(focus_on_link, "Tab to reach the link", timeout=20)
    display.press("space")
    program.wait_for("pressed Open the log folder")


def test_a_dialog_takes_the_keyboard_and_escape_closes_it(machine, display, gallery):
    program, _ = gallery
    display.click(*find(machine, TITLE, "Remove", "push button").centre)
    find(machine, TITLE, "Remove this connection?", "dialog")
    display.press("Escape")
    wait_until(lambda: not any(c.role == "dialog" for c in controls(machine, TITLE)), "the dialog to close")


def test_draws_nothing_while_idle(machine, display, gallery):
    program, _ = gallery
    display.xdotool("mousemove", 0, 0)
    time.sleep(1.0)  # let the frames that settle the last input pass
    before = frames(program)
    time.sleep(2.0)
    assert frames(program) == before
    find(machine, TITLE, "Connect")  # a reader asking does not redraw either
    assert frames(program) == before


def test_a_narrow_window_stacks_the_buttons(machine, display, gallery):
    _, window = gallery
    edit = find(machine, TITLE, "Edit", "push button")
    connect = find(machine, TITLE, "Connect", "push button")
    assert edit.rect.y == connect.rect.y
    window.resize(560, 700)
    wait_until(lambda: find(machine, TITLE, "Edit").rect.y > connect.rect.y, "the buttons to stack")


def test_a_larger_scale_draws_larger_controls(new_machine, display):
    key = r"HKCU\Control Panel\Desktop"
    new_machine.run("reg.exe", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f")
    program = new_machine.start(driver("ui_gallery"))
    display.window(TITLE)
    program.wait_for("drew frame 2")
    connect = find(new_machine, TITLE, "Connect", "push button")
    assert connect.rect.height == 54  # 36 points at 150 %
