"""The desktop program's window as a person meets it: found through the accessible list, clicked and typed into. On a
machine of their own, the whole road against the test portal: add a login, sign in through the browser, see the
organization's desktops, Connect, and work in the viewer on the host's picture, which reached this computer through the
relay under the client identity that the desktop program made for the session."""

import json
import shutil
import time
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

import pytest
from deployment.portal import SIGN_IN
from deployment.portal_proofs import confirmation_code
from harness import DESKTOP, VIEWER, driver
from harness.accessibility import controls, find
from harness.desktop_window import TITLE, add_login_by_clicks, click, row_button, row_of, row_parts, row_state
from harness.machine import windows_path
from harness.pictures import colourful, still_screenshot
from harness.waiting import wait_until

SCREENS = Path(__file__).resolve().parents[2] / "build" / "screens"


def open_window(machine, display, tmp_path, viewer, env=None):
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    shutil.copy(DESKTOP, folder / "tavrel.exe")
    shutil.copy(viewer, folder / "tavrel-client.exe")
    program = machine.start(folder / "tavrel.exe", env={"TAVREL_NO_REGISTER": "1", **(env or {})})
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


def scroll_to(machine, display, name, shown=None):
    """Turns the mouse wheel over the centre until the control is drawn (and, given the window, inside it)."""
    centre = find(machine, TITLE, "Settings").centre

    def in_sight(control):
        return shown is None or control.rect.y + control.rect.height < shown.rect.y + shown.rect.height - 48

    for _ in range(20):
        if any(c.name == name and in_sight(c) for c in controls(machine, TITLE)):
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


def test_a_dialog_keeps_the_keys_and_escape_closes_it(machine, display, window):
    program, shown = window
    click(machine, display, "Add a login", "push button")
    find(machine, TITLE, "Add a login", "dialog")
    display.chord("ctrl", "b")  # the dialog has the keys: the sidebar stays open
    display.press("Escape")
    wait_until(lambda: not [c for c in controls(machine, TITLE) if c.role == "dialog"], "the dialog to close")
    assert "All organizations" in names(machine), "the sidebar did not fold under the dialog"
    display.chord("ctrl", "b")  # without a dialog the same chord folds it
    find(machine, TITLE, "All organizations (Ctrl+0)")


def test_each_dialog_at_both_widths(machine, display, window):
    program, shown = window
    openings = [
        ("add-login", lambda: click(machine, display, "Add a login", "push button"), "Add a login"),
        ("ticket", lambda: click(machine, display, "Open a ticket or link...", "push button"), "Open a ticket or link"),
        ("shortcuts", lambda: display.press("F1"), "Keyboard shortcuts"),
        ("switcher", lambda: display.chord("ctrl", "k"), "Switch to an organization, or find a desktop"),
    ]

    def dialogs():
        return [c.name for c in controls(machine, TITLE) if c.role == "dialog"]

    for name, opening, title in openings:
        opening()
        find(machine, TITLE, title, "dialog")
        both_widths(machine, shown, f"dialog-{name}")
        display.press("Escape")
        wait_until(lambda: title not in dialogs(), f"the {name} dialog to close")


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
    find(machine, TITLE, "Copy report", "push button")
    scroll_to(machine, display, "A session asks for 4:4:4", shown)
    screenshot(shown, "settings-probe-report")
    # What Media Foundation's decoders offer: Wine's H.264 decoder gives NV12 among others; it has no HEVC decoder.
    scroll_to(machine, display, "HEVC Main 10 pictures from Media Foundation", shown)
    screenshot(shown, "settings-probe-decoder-outputs")
    shown_texts = names(machine)
    assert any("NV12 (8-bit 4:2:0)" in text for text in shown_texts), shown_texts
    for stream in ("H.264", "HEVC"):
        assert any(text.startswith(f"{stream} pictures from Media Foundation") for text in shown_texts), shown_texts
    assert "This copy of Tavrel does not check for updates." in shown_texts
    for said in ("Graphics", "4:4:4 colour", "NVIDIA decoder (NVDEC)", "Draws the picture with"):
        assert any(said in text for text in shown_texts), (said, shown_texts)


DEV_WARNING = (
    "dev connect is ON: saved entries will connect with this credential and no                  sign-in. Intended "
    "for the dev broker only -- unset it for anything else."
)


def test_a_saved_machine_on_the_development_broker_connects_with_the_environment_s_credential(
    machine, display, deployment, broker, media_host, tmp_path
):
    broker.tenant("acme", "credential-1")
    media_host.script.frames = 100_000
    machine.roaming.mkdir(parents=True, exist_ok=True)
    saved = {"id": "c-1", "name": "Lab box", "broker": broker.address, "tenant": "acme", "desktop": "desk-1"}
    (machine.roaming / "client.json").write_text(json.dumps({"connections": {"c-1": saved}}))
    roots = tmp_path / "roots.pem"
    roots.write_text(deployment.root_pem)
    env = {"TAVREL_DEV_CREDENTIAL": "credential-1", "TAVREL_TLS_ROOTS": windows_path(roots)}
    program, shown = open_window(machine, display, tmp_path, VIEWER, env)
    display.click(*row_button(machine, "Lab box", "Connect").centre)
    viewer = display.window("^Tavrel - desk-1")
    media_host.wait_for_session()
    wait_until(lambda: colourful(viewer), "the host's picture in the viewer")
    program.wait_for(DEV_WARNING)
    assert "credential-1" not in program.output
    assert settings_file(machine)["connections"]["c-1"]["last_used_unix_ms"] > 0
    viewer.close()
    shown.close()


# The whole road, against the test portal and its desktop host (own_machine, host and portal are in conftest.py).

ROW = "Test desktop"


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
def tavrel(own_machine, deployment, tmp_path):
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    shutil.copy(DESKTOP, folder / "tavrel.exe")
    shutil.copy(VIEWER, folder / "tavrel-client.exe")
    roots = tmp_path / "roots.pem"
    roots.write_text(deployment.root_pem)
    return Installed(own_machine, folder, {"TAVREL_NO_REGISTER": "1", "TAVREL_TLS_ROOTS": windows_path(roots)})


def test_from_a_new_login_to_the_hosts_picture_by_clicks(own_machine, display, portal, relay, host, tavrel):
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")

    connect = row_button(own_machine, ROW, "Connect")
    screenshot(shown, "desktops-wide")
    shown.resize(720, 480)
    wait_until(lambda: row_button(own_machine, ROW, "Connect").rect.x < connect.rect.x, "the narrow layout")
    screenshot(shown, "desktops-narrow")
    shown.resize(1100, 720)
    # All organizations: each organization has a small row of its own over its desktops, whose Open goes back to it.
    click(own_machine, display, "All organizations")
    find(own_machine, TITLE, "1 signed in")
    row_button(own_machine, ROW, "Connect")
    both_widths(own_machine, shown, "desktops-all")
    click(own_machine, display, "Open", "link")
    find(own_machine, TITLE, "Log out", "push button")
    display.chord("ctrl", "b")  # the sidebar folds to tiles, whose labels carry what the rows said
    find(own_machine, TITLE, "All organizations (Ctrl+0)")
    assert any(name.startswith("test-org (Ctrl") and name.endswith(". Logged in") for name in names(own_machine))
    screenshot(shown, "desktops-folded")
    display.chord("ctrl", "b")
    find(own_machine, TITLE, "All organizations")

    # While the portal has not answered the connect, the row says so and offers no second Connect.
    portal.connects_open.clear()
    display.click(*row_button(own_machine, ROW, "Connect").centre)

    def connecting():
        parts = row_parts(own_machine, ROW) or []
        return {"Connecting", "Save"} <= {c.name for c in parts} and "Connect" not in {c.name for c in parts}

    wait_until(connecting, "the row's connect under way")
    assert row_state(own_machine, ROW) == "Online"
    screenshot(shown, "desktops-connecting")
    portal.connects_open.set()
    viewer = display.window(f"^Tavrel - {ROW}")
    session = host.wait_for_session()
    wait_until(lambda: colourful(viewer), "the host's picture in the viewer")

    (desktop,) = [d for d in portal.desktops if d.host == "desktop-1"]
    (client_key,) = desktop.connects
    assert client_key, "the connect names the session's client key"
    (hello,) = [h for h in relay.hellos if h.role == "Client"]
    assert hello.client_certificate == client_key, "the relay saw the identity made for this session"
    assert session.hello["session"] == "desktop-1-session-0"

    wait_until(lambda: row_state(own_machine, ROW) == "Connected here", "the row to say so")
    shown.focus()  # the viewer opened over the desktop program's window
    display.click(*row_button(own_machine, ROW, "Show").centre)
    program.wait_for(f"{ROW} is already open")
    assert len(display.windows("^Tavrel - ")) == 1 and len(desktop.connects) == 1, "Show started no second viewer"

    viewer.close()
    wait_until(lambda: row_state(own_machine, ROW) == "Online", "the session's end in the row")
    row_button(own_machine, ROW, "Connect")

    # The sign-in was kept: the next start goes on with it, without the browser, and logging out ends it.
    shown.close()
    assert program.finish(timeout=30) == 0, program.output
    program, shown = tavrel()
    row_button(own_machine, ROW, "Connect")
    (sign_in,) = portal.sign_ins
    click(own_machine, display, "Log out", "push button")
    wait_until(lambda: sign_in.ended, "the sign-in to end at the portal")
    wait_until(lambda: row_of(own_machine, ROW) is None, "the desktops to go")
    shown.close()
    assert program.finish(timeout=30) == 0, program.output
    # Logging out took the kept sign-in away: the login stays in the sidebar with nothing to go on with.
    program, shown = tavrel()
    find(own_machine, TITLE, "test-org, Log in again")
    assert "went on with the kept sign-in" not in program.output
    assert len(portal.seen("/portal/app/refresh")) == 1, "only the second start went on with the kept sign-in"
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def test_a_sign_in_under_way_shows_the_code_that_the_portal_s_page_shows(
    own_machine, display, portal, tavrel, tmp_path
):
    (tmp_path / "browser.txt").write_text("click=Nothing\n")  # the browser opens the page and stays there
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    (page,) = wait_until(lambda: portal.seen(SIGN_IN), "the sign-in page asked for")
    find(own_machine, TITLE, confirmation_code(parse_qs(urlsplit(page.target).query)["code_challenge"][0]))
    both_widths(own_machine, shown, "signing-in")
    click(own_machine, display, "Cancel", "push button")
    wait_until(lambda: "Press Allow only if the page shows" not in names(own_machine), "the sign-in to stop")
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def saved_connections(own_machine):
    path = own_machine.roaming / "client.json"
    return json.loads(path.read_text(encoding="utf-8")).get("connections", {}) if path.exists() else {}


def test_a_listed_desktop_is_saved_edited_and_removed(own_machine, display, portal, tavrel):
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    display.click(*row_button(own_machine, ROW, "Save").centre)
    find(own_machine, TITLE, "Save a connection")
    both_widths(own_machine, shown, "editor")
    click(own_machine, display, "Display name", "text")
    display.press("ctrl+a")
    display.type("Build box")
    click(own_machine, display, "Save", "push button")
    (saved,) = wait_until(lambda: list(saved_connections(own_machine).values()), "the connection written")
    assert (saved["name"], saved["desktop"], saved["tenant"]) == ("Build box", "desktop-1", "test-org"), saved
    assert not {"token", "access_token", "refresh_token", "password"} & set(saved), "no secret is stored with it"

    display.click(*row_button(own_machine, "Build box", "Edit").centre)
    find(own_machine, TITLE, "Edit connection")
    click(own_machine, display, "Display name", "text")
    display.press("End")
    display.type(" 2")
    click(own_machine, display, "Save", "push button")
    wait_until(lambda: [c["name"] for c in saved_connections(own_machine).values()] == ["Build box 2"], "the new name")

    display.click(*row_button(own_machine, "Build box 2", "Edit").centre)
    click(own_machine, display, "Remove\u2026")
    click(own_machine, display, "Remove", "push button")
    wait_until(lambda: not saved_connections(own_machine), "the connection removed")
    wait_until(lambda: row_of(own_machine, "Build box 2") is None, "its row to go")
    row_button(own_machine, ROW, "Connect")  # the listed desktop stays
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def test_an_outside_ticket_opens_at_once_from_a_signed_in_portal_and_never_under_a_false_name(
    own_machine, display, portal, tavrel, tmp_path
):
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    row_button(own_machine, ROW, "Connect")

    false_name = portal.deployment.ticket({"desktop_name": "Elsewhere"}, extras={"issuer": "https://elsewhere.test"})
    assert tavrel.launch_again(false_name.link).exit_code == 0
    program.wait_for("a ticket from outside was refused")
    find(
        own_machine,
        TITLE,
        "This ticket for Elsewhere was not opened: it says it comes from elsewhere.test, but it is "
        f"signed for localhost:{portal.port}.",
    )
    # Typed into the ticket dialog, the same ticket is checked the same way.
    typed = tmp_path / "elsewhere.tavrel"
    typed.write_text(false_name.file_text)
    display.click(*find(own_machine, TITLE, "Open a ticket or link...", "push button").centre)
    click(own_machine, display, "Ticket or link")
    display.type(windows_path(typed))
    click(own_machine, display, "Open", "push button")
    program.wait_for("a ticket from outside was refused", count=2)
    assert "session launched" not in program.output
    # Nor is the refused ticket's false name offered to be saved.
    assert "Save as a connection" not in names(own_machine)
    screenshot(shown, "dialog-ticket-false-name")
    display.press("Escape")

    signed_in = portal.deployment.ticket({"desktop_name": "Outside"}, extras={"issuer": portal.origin})
    assert tavrel.launch_again(signed_in.link).exit_code == 0
    program.wait_for("session launched")
    assert "origin=Ticket" in program.output and "waits for the person's yes" not in program.output
    shown.close()


def test_an_outside_ticket_from_a_portal_not_signed_in_opens_only_on_the_person_s_yes(
    own_machine, display, portal, tavrel
):
    program, shown = tavrel()
    assert tavrel.launch_again("--trust", portal.origin).exit_code == 0
    question = (
        f"This ticket for Asked comes from localhost:{portal.port}, and you are not signed in there. Open it only if "
        "you asked for it."
    )

    def hand_over(name="Asked"):
        ticket = portal.deployment.ticket({"desktop_name": name}, extras={"issuer": portal.origin})
        assert tavrel.launch_again(ticket.link).exit_code == 0
        find(own_machine, TITLE, "Open this ticket?", "dialog")
        find(own_machine, TITLE, question.replace("Asked", name))

    # Minimised, the window comes back to the front for the hand-over.
    display.xdotool("windowminimize", shown.id)
    wait_until(lambda: not display.windows(f"^{TITLE}$"), "the window to be minimised")
    hand_over()
    wait_until(lambda: display.active() == shown, "the window to come to the front")
    both_widths(own_machine, shown, "dialog-asked-ticket")
    click(own_machine, display, "Don't open", "push button")
    wait_until(lambda: "Open this ticket?" not in names(own_machine), "the question to go")
    hand_over("Earlier")
    # A newer ticket takes the question's place, and the person is told what became of the older one.
    hand_over()
    find(own_machine, TITLE, "The ticket for Earlier was not opened: another ticket came before you answered.")
    assert "session launched" not in program.output, "a ticket from a portal not signed in opened by itself"
    click(own_machine, display, "Open the ticket", "push button")
    program.wait_for("session launched")
    assert program.output.count("session launched") == 1
    find(own_machine, TITLE, "Session starting for Asked.")
    shown.close()


def test_a_deployment_is_trusted_from_its_portal_and_removed_in_the_settings(own_machine, display, portal, tavrel):
    program, shown = tavrel()
    click(own_machine, display, "Settings", "push button")
    click(own_machine, display, "Deployments")
    find(own_machine, TITLE, "No deployment is trusted yet.")
    click(own_machine, display, "Portal address", "text")
    display.type(f"localhost:{portal.port}")
    click(own_machine, display, "Fetch", "push button")
    find(own_machine, TITLE, "Trust this deployment", "push button")
    both_widths(own_machine, shown, "settings-deployment-fetched")
    click(own_machine, display, "Trust this deployment", "push button")
    find(own_machine, TITLE, "CN=Tavrel test deployment")
    trusted = own_machine.roaming / "trusted-roots.pem"
    wait_until(lambda: trusted.exists() and portal.root_pem in trusted.read_text(), "the root in the trust list")

    click(own_machine, display, "Remove\u2026", "link")
    click(own_machine, display, "Remove", "push button")
    find(own_machine, TITLE, "No deployment is trusted yet.")
    assert portal.root_pem not in trusted.read_text()
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


# What goes wrong with a login reaches the person, and removing one never takes the window down.


def saved_logins(own_machine, *keys):
    """Logins that the settings remember from an earlier run, each "portal tenant", with nothing kept to go on with."""
    own_machine.roaming.mkdir(parents=True, exist_ok=True)
    (own_machine.roaming / "client.json").write_text(json.dumps({"org_order": list(keys)}))


def shown_starting(own_machine, text):
    return wait_until(lambda: next((n for n in names(own_machine) if n.startswith(text)), None), repr(text))


@pytest.mark.parametrize("before", [0, 2], ids=["the only login", "the last of three"])
def test_log_out_then_remove_on_the_heading_keeps_the_window_and_shows_the_login_left(
    own_machine, display, portal, tavrel, before
):
    saved_logins(own_machine, *[f"https://other-{n}.test tenant-{n}" for n in range(before)])
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    row_button(own_machine, ROW, "Connect")
    click(own_machine, display, "Log out", "push button")
    find(own_machine, TITLE, "Your login to test-org has ended.")
    shown_starting(own_machine, f"Tavrel is signed out of {portal.origin}.")
    screenshot(shown, f"heading-logged-out-{before}")
    # All organizations has no box for an ended login: its reason stands under its name.
    click(own_machine, display, "All organizations")
    shown_starting(own_machine, f"test-org: Tavrel is signed out of {portal.origin}.")
    screenshot(shown, f"heading-logged-out-all-{before}")
    click(own_machine, display, "test-org, Log in again")
    find(own_machine, TITLE, "Your login to test-org has ended.")
    click(own_machine, display, "Remove", "push button")
    if before:
        # The login above it is shown: its own heading, and the box of a login to sign in again.
        find(own_machine, TITLE, f"other-{before - 1}.test  \u00b7  Log in again")
        find(own_machine, TITLE, f"Your login to tenant-{before - 1} has ended.")
        find(own_machine, TITLE, f"LOGINS \u00b7 {before} of 10")
    else:
        find(own_machine, TITLE, "Log in to see your desktops")
        find(own_machine, TITLE, "LOGINS \u00b7 0 of 10")
    assert "test-org" not in " ".join(names(own_machine))
    screenshot(shown, f"heading-removed-{before}")
    assert program.running, program.output
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def test_the_heading_says_how_long_the_sign_in_has_left(own_machine, display, portal, tavrel):
    portal.sign_in_lifetime_s = 2 * 3600 + 5 * 60
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    row_button(own_machine, ROW, "Connect")
    find(own_machine, TITLE, f"localhost:{portal.port}  \u00b7  Logged in  \u00b7  2 h 4 min left")
    screenshot(shown, "heading-time-left")
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def test_a_login_s_failures_and_its_log_out_are_shown_beside_it(own_machine, display, portal, tavrel):
    portal.answer("/portal/hosts", 500, b"")
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    # The first list failed: the person learns why it is empty.
    find(own_machine, TITLE, "The portal answered 500 Internal Server Error.")
    screenshot(shown, "login-first-list-failed")
    portal.answer_as_usual("/portal/hosts")
    click(own_machine, display, "Refresh", "push button")
    # The list came: what the failed one said goes with it.
    row_button(own_machine, ROW, "Connect")
    wait_until(
        lambda: "The portal answered 500 Internal Server Error." not in names(own_machine), "the old trouble to go"
    )

    # Connect on a listed desktop that the portal refuses gives the portal's reason.
    why = "Test desktop is kept for the night shift."
    portal.answer(
        "/portal/connect/desktop-1",
        403,
        json.dumps({"error": "access_denied", "error_description": why}),
        {"Content-Type": "application/json"},
    )
    display.click(*row_button(own_machine, ROW, "Connect").centre)
    find(own_machine, TITLE, why)
    screenshot(shown, "login-connect-refused")
    # In All organizations too, under the login's name.
    click(own_machine, display, "All organizations")
    find(own_machine, TITLE, f"test-org: {why}")
    screenshot(shown, "login-connect-refused-all")
    # The organization's row counts what its portal lists, whatever the filter leaves of it.
    click(own_machine, display, "Filter desktops", "text")
    display.type("Other engine")
    wait_until(lambda: row_of(own_machine, ROW) is None, "the filter to leave one desktop")
    find(own_machine, TITLE, "2 desktops")

    # Log out on the Logins page says what it did, there.
    click(own_machine, display, "Settings", "push button")
    click(own_machine, display, "Logins")
    click(own_machine, display, "Log out", "push button")
    signed_out = shown_starting(own_machine, f"Tavrel is signed out of {portal.origin}.")
    assert signed_out.endswith("Your browser is still signed in there; sign out on the portal to end that too.")
    screenshot(shown, "login-logged-out-on-the-logins-page")

    # Logging in again is the next step on the logins: the note of the log-out goes, above every heading.
    click(own_machine, display, "\u2039 Connections", "push button")
    shown_starting(own_machine, f"Tavrel is signed out of {portal.origin}.")
    click(own_machine, display, "test-org, Log in again")
    click(own_machine, display, "Log in again", "push button")
    row_button(own_machine, "Other engine", "Connect")  # the filter stays
    wait_until(
        lambda: not any(name.startswith("Tavrel is signed out of") for name in names(own_machine)),
        "the log-out's note to go",
    )
    screenshot(shown, "login-in-again")
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def test_the_program_ends_soon_after_its_window_while_a_portal_call_stalls(own_machine, display, portal, tavrel):
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    portal.connects_open.clear()
    try:
        display.click(*row_button(own_machine, ROW, "Connect").centre)
        wait_until(lambda: "Connecting" in {c.name for c in row_parts(own_machine, ROW) or []}, "the connect under way")
        closed = time.monotonic()
        shown.close()
        # Well short of the portal call's own 20 s limit: the window does not wait that out.
        assert program.finish(timeout=12) == 0, program.output
        assert time.monotonic() - closed < 12
        assert "a thread was still running as Tavrel closed" in program.output
    finally:
        portal.connects_open.set()


def test_a_kept_sign_in_whose_portal_is_down_says_it_will_try_again(own_machine, display, portal, tavrel):
    program, shown = tavrel()
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    row_button(own_machine, ROW, "Connect")
    shown.close()
    assert program.finish(timeout=30) == 0, program.output
    portal.close()
    program, shown = tavrel()
    wait_until(
        lambda: any(
            f"Tavrel could not reach localhost:{portal.port} to go on with your sign-in. It will try again." in name
            for name in names(own_machine)
        ),
        "the sign-in's retry in words",
    )
    # Between tries nothing says it is going on, and nothing asks the person to log in: the list comes by itself.
    find(own_machine, TITLE, "Your desktops are listed here once the portal answers")
    assert not any(name.startswith("Going on with your sign-in") for name in names(own_machine))
    # One word for its state, in the sidebar and on the Logins page alike.
    find(own_machine, TITLE, "test-org, Log in again")
    screenshot(shown, "login-kept-portal-down")
    click(own_machine, display, "Settings", "push button")
    click(own_machine, display, "Logins")
    find(own_machine, TITLE, "Log in again", "push button")
    shown.close()
    assert program.finish(timeout=30) == 0, program.output


def test_an_eleventh_login_is_refused_in_words(own_machine, display, portal, tavrel):
    saved_logins(own_machine, *[f"https://other-{n}.test tenant-{n}" for n in range(10)])
    program, shown = tavrel()
    find(own_machine, TITLE, "LOGINS \u00b7 10 of 10")
    shown.resize(1100, 1000)  # tall enough for ten logins and the sidebar's Add a login under them
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")
    find(own_machine, TITLE, "Tavrel keeps 10 logins on this device. Log out of one in Logins first.")
    wait_until(lambda: portal.sign_ins and portal.sign_ins[0].ended, "the refused sign-in to end at the portal")
    assert "test-org" not in " ".join(names(own_machine))
    screenshot(shown, "login-eleventh-refused")
    shown.close()
    assert program.finish(timeout=30) == 0, program.output
