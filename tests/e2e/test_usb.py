"""USB sharing from outside: the viewer runs UsbDk's installer only when it is the package this build names, found
beside the program on a local drive; and a device plugged into this computer (the stand-in configuration manager
lists it, the stand-in UsbDk helper is it: a loop-back device) is lent to the host from the Devices menu, which
speaks USB/IP to it and lets it go again."""

import shutil
import time

import pytest
from deployment.usbip_host import DIR_IN, DIR_OUT, RET_SUBMIT, RET_UNLINK
from harness import VIEWER
from harness.machine import windows_path
from harness.waiting import wait_until
from test_menus import SESSION_DISCONNECT, Flyout, NativeMenu, grey, keep, popup_right, settled, text_columns, text_rows

PACKAGE = "usb-support/UsbDk_1.0.22_x64.msi"


@pytest.fixture
def program(tmp_path):
    """A copy of the viewer in a folder of its own, where a test lays the package out as it likes."""
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    shutil.copy(VIEWER, folder / VIEWER.name)
    return folder


@pytest.mark.parametrize("switch", ["--install-usb-support", "--remove-usb-support"])
def test_a_missing_package_is_not_run(machine, program, switch):
    viewer = machine.run(program / VIEWER.name, switch)
    assert viewer.exit_code == 1
    assert viewer.stderr.startswith("Error: ")
    assert viewer.stderr.rstrip().endswith("UsbDk_1.0.22_x64.msi is missing: install Tavrel with its installer")
    assert viewer.stdout == ""


@pytest.mark.parametrize("switch", ["--install-usb-support", "--remove-usb-support"])
def test_an_altered_package_is_not_run(machine, program, switch):
    package = program / PACKAGE
    package.parent.mkdir()
    package.write_bytes(b"\xd0\xcf\x11\xe0 not the package this build names")
    viewer = machine.run(program / VIEWER.name, switch)
    assert viewer.exit_code == 1
    assert viewer.stderr.rstrip().endswith(
        "UsbDk_1.0.22_x64.msi is not the UsbDk installer Tavrel shipped; not running it"
    )
    assert viewer.stdout == ""


CREDENTIAL = "credential-1"
STICK = "USB\\VID_0781&PID_5567\\STICK1|0781|5567|00|08.06.50|Cruzer Blade|SanDisk|2"
STICK_LABEL = "Cruzer Blade (SanDisk) [0781:5567]"
PAD = "USB\\VID_1234&PID_0001\\6&1&0|1234|0001|00|03.00.00|Pad|Acme|3"
MODEM = "USB\\VID_2222&PID_0002\\MODEM9|2222|0002|02|02.02.01|Modem|Acme|4"
DEVICES, USB_MENU = "Devices", 3  # the Devices menu's USB submenu: Share USB Devices, then a line per device
ERRNO_CONNRESET, ERRNO_PROTO = -104, -71
DEVICE_DESCRIPTOR, CONFIGURATION_DESCRIPTOR = 1, 2


@pytest.fixture
def usb(machine, broker, media_host, tmp_path, roots):
    """A session with a host that takes storage devices, and this computer's devices as a test plugs them in."""
    broker.tenant("acme", CREDENTIAL)
    media_host.script.features = ["pen", "usb", "usb:storage"]
    media_host.script.monitors = [(640, 400)]
    media_host.script.frames = 100_000
    machine.install("cfgmgr32.dll")
    machine.install("UsbDkHelper.dll")
    devices, log = tmp_path / "usb-devices.txt", tmp_path / "usbdk.txt"
    devices.write_text("")
    env = {
        **roots,
        "TAVREL_LOG": "info,vesk_client=debug",
        "TAVREL_USB_DEVICES": windows_path(devices),
        "TAVREL_USBDK_LOG": windows_path(log),
    }
    return Plugged(devices, log, env)


class Plugged:
    def __init__(self, devices, log, env):
        self.devices, self.log, self.env = devices, log, env

    def plug(self, *lines):
        self.devices.write_text("".join(line + "\n" for line in lines))

    def lines(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def taken(self):
        return [line for line in self.lines() if line.startswith(("taken", "given back"))]

    def waiting(self):
        return [line for line in self.lines() if line.startswith("waits")]

    def held(self, what):
        """The descriptor that the stand-in driver holds for the device it took last ("device", "configuration")."""
        lines = [line for line in self.lines() if line.startswith(f"holds {what} ")]
        return bytes.fromhex(lines[-1].split()[-1])


def open_session(machine, display, broker, media_host, usb):
    viewer = machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env=usb.env)
    window = display.window("^Tavrel - desk-1")
    session = media_host.wait_for_session()
    viewer.wait_for("the render target is the WINDOW")
    window.focus()
    wait_until(lambda: "usb" in (session.lane(8).answer or []) if session.lane(8) else False, "the feature answer")
    devices = len([line for line in usb.devices.read_text().splitlines() if line])
    viewer.wait_for(f"menu: the USB menu was rebuilt devices={devices}")
    return viewer, NativeMenu(display, window), session


def choose_usb(menu, index):
    """Chooses a line of the USB submenu, once no notice lies over the place where the menus open: the menus are
    found by their light background, and a notice's letters are light."""
    at = menu.window.rect

    def clear():
        band = grey(menu.display)[menu.bottom + 4 : menu.bottom + 28, at.x + 450 : at.x + at.width - 60]
        return (band > 235).mean() < 0.01  # a notice's white letters; the picture there has none

    wait_until(clear, "the notice to leave the top of the picture", 20)
    menu.choose(DEVICES, USB_MENU, index)


def lent(session, count=1):
    lanes = wait_until(
        lambda: len(found := [lane.usb for lane in session.lanes if lane.usb and lane.usb.announcement]) >= count
        and found,
        "the device's announcement at the host",
    )
    return lanes[count - 1]


def test_a_lent_device_loops_bulk_data_answers_an_unlink_only_with_it_and_comes_back_once_detached(
    machine, display, broker, media_host, usb
):
    usb.plug(STICK)
    viewer, menu, session = open_session(machine, display, broker, media_host, usb)
    choose_usb(menu, 1)
    device = lent(session)
    assert device.announcement["id_vendor"] == 0x0781 and device.announcement["id_product"] == 0x5567
    assert device.announcement["product"] == "Cruzer Blade (SanDisk)"
    assert device.announcement["interfaces"] == [(8, 6, 0x50)]
    viewer.wait_for("is attached to the desktop. It is not usable on this computer until you detach it.")

    sent = device.submit(2, DIR_OUT, out=b"round trip")
    read = device.submit(1, DIR_IN, length=64)
    assert device.wait_for(lambda: device.replies_to(read)), device.replies
    assert [(r.command, r.status) for r in device.replies_to(sent)] == [(RET_SUBMIT, 0)]
    assert device.replies_to(read)[0].data == b"round trip"

    waiting = device.submit(1, DIR_IN, length=64)  # nothing to read: it waits in the driver
    wait_until(lambda: usb.waiting() == ["waits 81"] * 2, "the read waiting in the driver")  # after the first
    unlink = device.unlink(waiting)
    assert device.wait_for(lambda: device.replies_to(unlink))
    # The unlink is answered once the driver has given the read up, so no reply for the read can follow it.
    assert [(r.command, r.status) for r in device.replies_to(unlink)] == [(RET_UNLINK, ERRNO_CONNRESET)]
    assert device.replies_to(waiting) == []

    choose_usb(menu, 1)  # the line now reads "(attached; choose to detach)"
    assert device.wait_for(lambda: device.finished)
    wait_until(lambda: usb.taken().count("given back USB\\VID_0781&PID_5567\\STICK1") == 1, "the device back")
    time.sleep(1)
    assert usb.taken() == ["taken USB\\VID_0781&PID_5567\\STICK1", "given back USB\\VID_0781&PID_5567\\STICK1"]
    assert "was detached:" not in viewer.output
    viewer.kill()


def test_the_hosts_finish_and_the_sessions_end_each_give_the_device_back_once(
    machine, display, broker, media_host, usb
):
    usb.plug(STICK)
    viewer, menu, session = open_session(machine, display, broker, media_host, usb)
    choose_usb(menu, 1)
    device = lent(session)
    device.finish()
    viewer.wait_for("The desktop let go of Cruzer Blade (SanDisk) [0781:5567]; it is back on this computer.")
    wait_until(lambda: len(usb.taken()) == 2, "the device back after the host's finish")

    choose_usb(menu, 1)  # a line still shown as attached attaches now: the choice reads the list afresh
    lent(session, 2)
    menu.choose("Session", SESSION_DISCONNECT)
    assert viewer.finish(timeout=30) == 0, viewer.output
    given_back = [line for line in usb.taken() if line.startswith("given back")]
    assert len(given_back) == 2, usb.taken()


def test_a_type_the_organisation_forbids_is_not_lent(machine, display, broker, media_host, usb):
    usb.plug(PAD, MODEM)
    viewer, menu, session = open_session(machine, display, broker, media_host, usb)
    for index in (1, 2):  # Modem, then Pad: both are refused before anything is opened
        choose_usb(menu, index)
        viewer.wait_for("usb: a device type the organization has not allowed was chosen", count=index)
    assert usb.taken() == []
    assert not any(lane.usb for lane in session.lanes)
    assert viewer.output.count("usb: a device type the organization has not allowed was chosen") == 2
    viewer.kill()


def test_unplugging_a_lent_device_hangs_nothing(machine, display, broker, media_host, usb):
    usb.plug(STICK)
    viewer, menu, session = open_session(machine, display, broker, media_host, usb)
    choose_usb(menu, 1)
    device = lent(session)
    never = device.submit(4, DIR_IN, length=64)  # a read the driver never completes while the device is there
    waiting = device.submit(1, DIR_IN, length=64)
    wait_until(lambda: sorted(usb.waiting()) == ["waits 81", "waits 84"], "both reads waiting in the driver")
    usb.plug()
    assert device.wait_for(lambda: device.replies_to(never) and device.replies_to(waiting))
    assert device.replies_to(never)[0].status == ERRNO_PROTO
    assert device.replies_to(waiting)[0].status == ERRNO_PROTO
    device.finish()
    wait_until(lambda: len(usb.taken()) == 2, "the device back")
    menu.choose("Session", SESSION_DISCONNECT)
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_the_flyout_of_a_fullscreen_window_lends_a_device_too(machine, display, broker, media_host, usb):
    # A device names itself, and its name is shown as it stands, even with what the toolkit reads as an identifier.
    usb.plug(STICK.replace("|Cruzer Blade|", "|Cruzer##Blade|"))
    viewer, menu, session = open_session(machine, display, broker, media_host, usb)
    menu.window.press("F11", lambda: menu.window.rect.width == 1920, "fullscreen")
    flyout = Flyout(display, menu.window)
    shot, rows, left = flyout.open(DEVICES, rows_needed=USB_MENU + 1)
    right = popup_right(shot, rows, left)
    display.click(left + 30, rows[USB_MENU])  # the submenu opens beside it

    def device_line():
        found = text_rows(grey(display), right + 10, right + 120, rows[USB_MENU] - 10, rows[USB_MENU] + 200)
        return len(found) >= 2 and found  # Share USB Devices, then the device

    lines = wait_until(settled(device_line), "the fly-out's USB submenu")
    keep(display.screenshot(), "flyout-usb.png")
    shot = grey(display)
    letters = text_columns(shot, lines[1] - 6, lines[1] + 6, right + 10, popup_right(shot, lines, right + 10), gap=12)
    # "Cruzer##Blade (SanDisk) [0781:5567]" whole; "Cruzer" alone is a sixth of that.
    assert letters and letters[-1][2] - letters[0][1] > 150, letters
    display.click(right + 40, lines[1])
    device = lent(session)
    assert device.announcement["product"] == "Cruzer##Blade (SanDisk)"
    device.finish()
    wait_until(lambda: len(usb.taken()) == 2, "the device back")
    viewer.kill()


def test_a_read_the_driver_never_finishes_is_given_up_after_its_unlink_and_its_memory_kept(
    machine, display, broker, media_host, usb
):
    usb.plug(STICK)
    viewer, menu, session = open_session(machine, display, broker, media_host, usb)
    choose_usb(menu, 1)
    device = lent(session)
    stuck = device.submit(4, DIR_IN, length=64)
    wait_until(lambda: usb.waiting() == ["waits 84"], "the read waiting in the driver")
    unlink = device.unlink(stuck)
    started = time.monotonic()
    assert device.wait_for(lambda: device.replies_to(unlink), timeout=30)
    assert time.monotonic() - started > 9  # the driver is given its time after the abort
    assert [(r.command, r.status) for r in device.replies_to(unlink)] == [(RET_UNLINK, ERRNO_CONNRESET)]
    assert device.replies_to(stuck) == []

    usb.plug()  # the driver now completes the given-up read into the memory it was handed
    wait_until(lambda: "gone 84" in usb.lines(), "the given-up read completed")
    usb.plug(STICK)
    sent = device.submit(2, DIR_OUT, out=b"still here")
    read = device.submit(1, DIR_IN, length=64)
    assert device.wait_for(lambda: device.replies_to(read) and device.replies_to(sent))
    assert device.replies_to(read)[0].data == b"still here"
    device.finish()
    wait_until(lambda: len(usb.taken()) == 2, "the device back")
    menu.choose("Session", SESSION_DISCONNECT)
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_the_host_reads_a_lent_devices_descriptors_as_the_device_holds_them(machine, display, broker, media_host, usb):
    usb.plug(STICK)
    viewer, menu, session = open_session(machine, display, broker, media_host, usb)
    choose_usb(menu, 1)
    device = lent(session)

    # As a host controller enumerates: the device descriptor, the configuration's head, then all of it.
    status, descriptor = device.read_descriptor(DEVICE_DESCRIPTOR, 18)
    assert status == 0
    assert descriptor == usb.held("device")
    assert descriptor[:2] == bytes([18, 1]) and descriptor[8:12] == bytes.fromhex("81076755")  # 0781:5567
    status, head = device.read_descriptor(CONFIGURATION_DESCRIPTOR, 9)
    assert status == 0 and len(head) == 9 and head[1] == 2
    total = int.from_bytes(head[2:4], "little")
    status, configuration = device.read_descriptor(CONFIGURATION_DESCRIPTOR, total)
    assert status == 0
    assert configuration == usb.held("configuration") and len(configuration) == total
    # Asked for more than there is, the device says what it has and no more.
    assert device.read_descriptor(DEVICE_DESCRIPTOR, 255) == (0, usb.held("device"))
    device.finish()
    wait_until(lambda: len(usb.taken()) == 2, "the device back")
    viewer.kill()


def test_a_detach_with_an_interrupt_read_waiting_gives_the_device_back_at_once(
    machine, display, broker, media_host, usb
):
    usb.plug(STICK)
    viewer, menu, session = open_session(machine, display, broker, media_host, usb)
    choose_usb(menu, 1)
    device = lent(session)
    viewer.wait_for("is attached to the desktop. It is not usable on this computer until you detach it.")
    device.submit(5, DIR_IN, length=8)  # an interrupt endpoint with nothing to say: the read waits in the driver
    wait_until(lambda: usb.waiting() == ["waits 85"], "the interrupt read waiting in the driver")

    choose_usb(menu, 1)  # detach
    detached = time.monotonic()
    wait_until(lambda: len(usb.taken()) == 2, "the device given back", timeout=10)
    assert time.monotonic() - detached < 1, "the device was given back late"
    assert usb.taken()[-1] == "given back USB\\VID_0781&PID_5567\\STICK1"
    viewer.wait_for("usb: detached by the person")

    choose_usb(menu, 1)  # and it can be lent again
    again = lent(session, 2)
    sent = again.submit(2, DIR_OUT, out=b"lent again")
    read = again.submit(1, DIR_IN, length=64)
    assert again.wait_for(lambda: again.replies_to(read) and again.replies_to(sent))
    assert again.replies_to(read)[0].data == b"lent again"
    again.finish()
    wait_until(lambda: len(usb.taken()) == 4, "the device back once more")
    viewer.kill()
