"""The whole road, as a person takes it in the desktop program's window: add a login, sign in through the browser,
see the organization's desktops, Connect, and work in the viewer on the host's picture, which reached this computer
through the relay under the client identity that the desktop program made for the session."""

import json
import shutil

import pytest
from deployment.media_host import MediaHost
from deployment.portal import Portal
from harness import BUILD, DESKTOP, VIEWER, driver
from harness.accessibility import find
from harness.desktop_window import TITLE, add_login_by_clicks, click, row_button, row_of, row_state
from harness.machine import windows_path
from harness.pictures import colourful, still_screenshot
from harness.waiting import wait_until

SCREENS = BUILD / "screens"
ROW = "Test desktop"


@pytest.fixture
def machine(new_machine, tmp_path):
    """A machine of its own, with a key storage (the sign-in is kept) and a browser that signs in when asked."""
    new_machine.install("ncrypt.dll")
    script = tmp_path / "browser.txt"
    script.write_text("click=Sign in\n")
    new_machine.use_browser(driver("browser_script"), str(script))
    return new_machine


@pytest.fixture
def host(deployment):
    with MediaHost(deployment.root) as host:
        host.script.monitors = [(320, 180)]
        host.script.frames = 100_000  # as long as the test
        host.script.fps = 20
        yield host


@pytest.fixture
def portal(machine, deployment, relay, host):
    with Portal(deployment) as portal:
        machine.trust_system_root(portal.root_pem)
        portal.desktop_on_host("desktop-1", host, "relay", relay=relay)
        yield portal


class Installed:
    """tavrel.exe in a folder of its own with the viewer beside it, started as a person starts it."""

    def __init__(self, machine, folder, env):
        self.machine = machine
        self.exe = folder / "tavrel.exe"
        self.env = env

    def __call__(self):
        """Starts the program; answers it and its window."""
        program = self.machine.start(self.exe, env=self.env)
        shown = self.machine.display.window(f"^{TITLE}$")
        find(self.machine, TITLE, "All organizations")
        return program, shown

    def launch_again(self, *arguments):
        """A later launch, which hands its arguments to the running program and ends."""
        return self.machine.run(self.exe, *arguments, env=self.env)


@pytest.fixture
def tavrel(machine, deployment, tmp_path):
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    shutil.copy(DESKTOP, folder / "tavrel.exe")
    shutil.copy(VIEWER, folder / "tavrel-client.exe")
    roots = tmp_path / "roots.pem"
    roots.write_text(deployment.root_pem)
    return Installed(machine, folder, {"TAVREL_NO_REGISTER": "1", "TAVREL_TLS_ROOTS": windows_path(roots)})


def test_from_a_new_login_to_the_hosts_picture_by_clicks(machine, display, portal, relay, host, tavrel):
    program, shown = tavrel()
    add_login_by_clicks(machine, display, f"localhost:{portal.port}")

    connect = row_button(machine, ROW, "Connect")
    still_screenshot(shown, SCREENS / "desktops-wide.png")
    shown.resize(720, 480)
    wait_until(lambda: row_button(machine, ROW, "Connect").rect.x < connect.rect.x, "the narrow layout")
    still_screenshot(shown, SCREENS / "desktops-narrow.png")
    display.click(*row_button(machine, ROW, "Connect").centre)
    viewer = display.window(f"^Tavrel - {ROW}")
    session = host.wait_for_session()
    wait_until(lambda: colourful(viewer), "the host's picture in the viewer")

    (desktop,) = [d for d in portal.desktops if d.host == "desktop-1"]
    (client_key,) = desktop.connects
    assert client_key, "the connect names the session's client key"
    (hello,) = [h for h in relay.hellos if h.role == "Client"]
    assert hello.client_certificate == client_key, "the relay saw the identity made for this session"
    assert session.hello["session"] == "desktop-1-session-0"

    wait_until(lambda: row_state(machine, ROW) == "Connected here", "the row to say so")
    shown.focus()  # the viewer opened over the desktop program's window
    display.click(*row_button(machine, ROW, "Show").centre)
    program.wait_for(f"{ROW} is already open")
    assert len(display.windows("^Tavrel - ")) == 1 and len(desktop.connects) == 1, "Show started no second viewer"

    viewer.close()
    wait_until(lambda: row_state(machine, ROW) == "Online", "the session's end in the row")
    row_button(machine, ROW, "Connect")

    # The sign-in was kept: the next start goes on with it, without the browser, and logging out ends it.
    shown.close()
    assert program.finish(timeout=30) == 0, program.output
    program, shown = tavrel()
    row_button(machine, ROW, "Connect")
    (sign_in,) = portal.sign_ins
    click(machine, display, "Log out", "push button")
    wait_until(lambda: sign_in.ended, "the sign-in to end at the portal")
    wait_until(lambda: row_of(machine, ROW) is None, "the desktops to go")
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def saved_connections(machine):
    path = machine.roaming / "client.json"
    return json.loads(path.read_text(encoding="utf-8")).get("connections", {}) if path.exists() else {}


def test_a_listed_desktop_is_saved_edited_and_removed(machine, display, portal, tavrel):
    program, shown = tavrel()
    add_login_by_clicks(machine, display, f"localhost:{portal.port}")
    display.click(*row_button(machine, ROW, "Save").centre)
    find(machine, TITLE, "Save a connection")
    click(machine, display, "Display name", "text")
    display.press("ctrl+a")
    display.type("Build box")
    click(machine, display, "Save", "push button")
    (saved,) = wait_until(lambda: list(saved_connections(machine).values()), "the connection written")
    assert (saved["name"], saved["desktop"], saved["tenant"]) == ("Build box", "desktop-1", "test-org"), saved
    assert not {"token", "access_token", "refresh_token", "password"} & set(saved), "no secret is stored with it"

    display.click(*row_button(machine, "Build box", "Edit").centre)
    find(machine, TITLE, "Edit connection")
    click(machine, display, "Display name", "text")
    display.press("End")
    display.type(" 2")
    click(machine, display, "Save", "push button")
    wait_until(lambda: [c["name"] for c in saved_connections(machine).values()] == ["Build box 2"], "the new name")

    display.click(*row_button(machine, "Build box 2", "Edit").centre)
    click(machine, display, "Remove\u2026")
    click(machine, display, "Remove", "push button")
    wait_until(lambda: not saved_connections(machine), "the connection removed")
    wait_until(lambda: row_of(machine, "Build box 2") is None, "its row to go")
    row_button(machine, ROW, "Connect")  # the listed desktop stays
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def test_an_outside_ticket_opens_at_once_from_a_signed_in_portal_and_never_under_a_false_name(
    machine, display, portal, tavrel
):
    program, shown = tavrel()
    add_login_by_clicks(machine, display, f"localhost:{portal.port}")
    row_button(machine, ROW, "Connect")

    false_name = portal.deployment.ticket({"desktop_name": "Elsewhere"}, extras={"issuer": "https://elsewhere.test"})
    assert tavrel.launch_again(false_name.link).exit_code == 0
    program.wait_for("a ticket from outside was refused")
    find(
        machine,
        TITLE,
        "This ticket for Elsewhere was not opened: it says it comes from elsewhere.test, but it is "
        f"signed for localhost:{portal.port}.",
    )

    signed_in = portal.deployment.ticket({"desktop_name": "Outside"}, extras={"issuer": portal.origin})
    assert tavrel.launch_again(signed_in.link).exit_code == 0
    program.wait_for("session launched")
    assert "origin=Ticket" in program.output and "waits for the person's yes" not in program.output
    shown.close()
