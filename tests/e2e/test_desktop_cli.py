"""The desktop program from outside: its registration switches, one window per copy, and the viewer's endings."""

import collections
import json
import re
import shutil
import socket
import subprocess
import threading
import time

import pytest
from deployment.tickets import Deployment
from harness import DESKTOP, driver
from harness.accessibility import find
from harness.desktop_window import TITLE
from harness.machine import WINE, windows_path
from harness.waiting import wait_until

CLASSES = r"HKCU\Software\Classes"


@pytest.fixture
def copy(machine, tmp_path):
    """tavrel.exe with the stand-in viewer beside it, in a folder of the test's own."""
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    shutil.copy(DESKTOP, folder / "tavrel.exe")
    shutil.copy(driver("viewer_standin"), folder / "tavrel-client.exe")
    return folder / "tavrel.exe"


def reg_query(machine, key, value=None):
    command = [WINE, "reg", "query", key, *(["/v", value] if value else ["/ve"])]
    done = subprocess.run(command, env=machine.env, capture_output=True, text=True, errors="replace")
    return done.stdout if done.returncode == 0 else None


def test_register_registration_and_unregister(new_machine, tmp_path):
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    exe = folder / "tavrel.exe"
    shutil.copy(DESKTOP, exe)
    path = windows_path(exe)
    env = {"TAVREL_NO_REGISTER": "1"}

    state = new_machine.run(exe, "--registration", env=env)
    assert state.exit_code == 0, state.output
    assert ".tavrel files and tavrel:// links are not registered to open with Tavrel.\n" in state.stdout

    registered = new_machine.run(exe, "--register", "ignored", env=env)
    assert registered.exit_code == 0, registered.output
    assert "This copy of Tavrel opens .tavrel files and tavrel:// links.\n" in registered.stdout
    command = f'"{path}" "%1"'
    for key in ("tavrel", "vesk", "Tavrel.Ticket"):
        assert command in reg_query(new_machine, CLASSES + "\\" + key + r"\shell\open\command")
    assert "Tavrel.Ticket" in reg_query(new_machine, CLASSES + r"\.tavrel")
    assert "application/x-tavrel-ticket" in reg_query(new_machine, CLASSES + r"\.tavrel", "Content Type")
    assert "URL Protocol" in reg_query(new_machine, CLASSES + r"\tavrel", "URL Protocol")

    # Another program's scheme survives the removal.
    other = [WINE, "reg", "add", CLASSES + r"\vesk\shell\open\command", "/ve", "/d", '"C:\\x\\other.exe" "%1"', "/f"]
    subprocess.run(other, env=new_machine.env, check=True, capture_output=True)
    removed = new_machine.run(exe, "--unregister", env=env)
    assert removed.exit_code == 0, removed.output
    assert "are not registered to open with Tavrel." in removed.stdout
    for key in ("tavrel", ".tavrel", "Tavrel.Ticket"):
        assert reg_query(new_machine, CLASSES + "\\" + key) is None, key
    assert "other.exe" in reg_query(new_machine, CLASSES + r"\vesk\shell\open\command")

    again = new_machine.run(exe, "--unregister", env=env)
    assert again.exit_code == 0, again.output


def start_window(machine, copy, *arguments):
    window = machine.start(copy, *arguments)
    window.wait_for("listening for tickets from other Tavrel launches")
    return window


def open_when_asked(machine, window):
    """A ticket from no signed-in portal waits for the person's yes, which this gives as a click."""
    window.wait_for("a ticket from outside waits for the person's yes")
    button = find(machine, "Tavrel", "Open the ticket", "push button")
    machine.display.click(*button.centre)


def test_ten_launches_leave_one_window_that_gets_every_ticket(machine, copy, tmp_path):
    deployment = Deployment()
    tickets = []
    for index in range(10):
        path = tmp_path / f"ticket-{index}.tavrel"
        ticket = deployment.ticket({"desktop_name": "clean", "desktop": f"desk-{index}", "host": f"host-{index}"})
        path.write_text(ticket.file_text)
        tickets.append(windows_path(path))

    launches = [machine.start(copy, ticket, env={"TAVREL_NO_REGISTER": "1"}) for ticket in tickets]
    wait_until(lambda: sum(not launch.running for launch in launches) >= 9, "nine launches to hand over")
    (primary,) = [launch for launch in launches if launch.running]
    for launch in launches:
        if launch is not primary:
            assert launch.exit_code == 0, launch.output
            assert "handed over to the Tavrel window already open" in launch.stdout
    # None of them comes from a portal that the window is signed in to, so each waits for the person's yes.
    primary.wait_for("a ticket from outside waits for the person's yes", count=10)
    assert primary.stdout.count("a ticket was handed over by another Tavrel launch") == 9


def test_a_wrong_token_is_denied(machine, copy):
    window = start_window(machine, copy)
    advert_file = next(machine.local.glob("instance-*.json"))
    advert = json.loads(advert_file.read_text())
    assert set(advert) == {"port", "token", "pid"} and len(advert["token"]) == 64
    with socket.create_connection(("127.0.0.1", advert["port"]), timeout=10) as connection:
        connection.sendall(json.dumps({"token": "0" * 64, "open": "x"}).encode() + b"\n")
        assert connection.makefile("rb").readline() == b"denied\n"
    window.wait_for("refused a connection that did not carry this instance's token")
    assert "a ticket was handed over" not in window.stdout


def test_connections_that_hold_on_keep_no_launch_from_the_window(machine, copy, tmp_path):
    """Another local program keeps connecting to the window's port, each connection sending nothing or a byte every
    half second; a launch among them is still handed over, and the held connections are refused in their time."""
    window = start_window(machine, copy)
    port = json.loads(next(machine.local.glob("instance-*.json")).read_text())["port"]
    held = []  # (connection, when it was made, whether it trickles)

    def hold_another():
        connection = socket.create_connection(("127.0.0.1", port), timeout=10)
        held.append((connection, time.monotonic(), len(held) % 2 == 1))

    hold_another()
    ticket = tmp_path / "ticket.tavrel"
    ticket.write_text(Deployment().ticket({"desktop_name": "clean", "desktop": "d", "host": "h"}).file_text)
    launch = machine.start(copy, windows_path(ticket), env={"TAVREL_NO_REGISTER": "1"})
    last = [time.monotonic()]

    def keep_holding():
        now = time.monotonic()
        if now - last[-1] >= 0.5:
            last.append(now)
            hold_another()
            for connection, made, trickles in held:
                # None once the window may have refused it, so that what it answered is not lost to a reset.
                if trickles and now - made < 1.5:
                    connection.sendall(b"{")
        return not launch.running

    try:
        wait_until(keep_holding, "the launch to end")
        assert launch.exit_code == 0, launch.output
        assert "handed over to the Tavrel window already open" in launch.stdout, launch.output
        window.wait_for("a ticket was handed over by another Tavrel launch")
        first, _, _ = held[0]
        assert first.makefile("rb").readline() == b"denied\n"
        assert window.running
    finally:
        for connection, _, _ in held:
            connection.close()


def test_a_flood_of_idle_connections_keeps_no_launch_from_the_window(machine, copy, tmp_path):
    """Another local program opens connections to the window's port as fast as it can, keeps each a while and sends
    nothing; a launch among them is still handed over, rather than taking over and opening a second window."""
    window = start_window(machine, copy)
    port = json.loads(next(machine.local.glob("instance-*.json")).read_text())["port"]
    stop = threading.Event()
    opened = []

    def flood():
        held = collections.deque()
        while not stop.is_set():
            try:
                held.append(socket.create_connection(("127.0.0.1", port), timeout=2))
                opened.append(1)
            except OSError:
                pass
            while len(held) > 48:
                held.popleft().close()
        for connection in held:
            connection.close()

    floods = [threading.Thread(target=flood, daemon=True) for _ in range(3)]
    for each in floods:
        each.start()
    try:
        wait_until(lambda: len(opened) > 500, "the flood to be under way")
        ticket = tmp_path / "ticket.tavrel"
        ticket.write_text(Deployment().ticket({"desktop_name": "clean", "desktop": "d", "host": "h"}).file_text)
        launch = machine.start(copy, windows_path(ticket), env={"TAVREL_NO_REGISTER": "1"})
        launch.finish(timeout=20)  # one that took over runs on as a second window
    finally:
        stop.set()
        for each in floods:
            each.join()
    assert launch.exit_code == 0, launch.output
    assert "handed over to the Tavrel window already open" in launch.stdout, launch.output
    window.wait_for("a ticket was handed over by another Tavrel launch")
    assert window.running


def test_a_launch_slow_to_write_its_line_is_heard_while_every_place_holds_a_byte(machine, copy):
    """Another local program holds every place the window serves at once, each with the first byte of a line it never
    ends, and more come meanwhile. A launch that connects and is then held up before it writes its line, as a busy
    machine holds a program, still gets a place and its answer, rather than a refusal that would make it take over as
    a second window."""
    window = start_window(machine, copy)
    advert = json.loads(next(machine.local.glob("instance-*.json")).read_text())
    holders = [socket.create_connection(("127.0.0.1", advert["port"]), timeout=10) for _ in range(16)]
    try:
        for each in holders:
            each.sendall(b"{")
        with socket.create_connection(("127.0.0.1", advert["port"]), timeout=10) as launch:
            # More come while the launch is held up, fewer than the places, each with a byte.
            for _ in range(8):
                holders.append(socket.create_connection(("127.0.0.1", advert["port"]), timeout=10))
                holders[-1].sendall(b"{")
            time.sleep(0.3)  # the launch's own delay between connecting and writing, well inside its 2 s
            launch.sendall(json.dumps({"token": advert["token"], "open": None}).encode() + b"\n")
            assert launch.makefile("rb").readline() == b"ok\n"
    finally:
        for each in holders:
            each.close()
    assert window.running


def test_closing_the_window_ends_the_listener_first(machine, copy):
    """A launch's connection is still being read as the window closes: the program ends at once and whole, with no
    thread of its own left running beside its exit."""
    window = start_window(machine, copy)
    port = json.loads(next(machine.local.glob("instance-*.json")).read_text())["port"]
    with socket.create_connection(("127.0.0.1", port), timeout=10) as held:
        held.sendall(b"{")
        machine.display.window(f"^{TITLE}$").close()
        assert window.finish(timeout=15) == 0, window.output
    assert "a thread was still running as Tavrel closed" not in window.output, window.output
    assert not list(machine.local.glob("instance-*.json")), "the announcement outlived the window"


def test_a_stale_advert_gets_no_ticket_from_the_next_launch(machine, copy, tmp_path):
    """A window that died left its advert behind; whatever listens on that port now is not handed the ticket."""
    dead = start_window(machine, copy)
    advert_file = next(machine.local.glob("instance-*.json"))
    pid = json.loads(advert_file.read_text())["pid"]
    dead.kill()
    received = []
    with socket.create_server(("127.0.0.1", 0)) as squatter:
        squatter.settimeout(0.2)
        token = "1" * 64
        advert_file.write_text(json.dumps({"port": squatter.getsockname()[1], "token": token, "pid": pid}))
        ticket = tmp_path / "secret.tavrel"
        ticket.write_text(Deployment().ticket({"desktop_name": "clean", "desktop": "d", "host": "h"}).file_text)
        window = machine.start(copy, windows_path(ticket), env={"TAVREL_NO_REGISTER": "1"})

        def taken_over():
            try:
                connection, _ = squatter.accept()
                with connection:
                    connection.settimeout(2)
                    received.append(connection.recv(65536))
            except TimeoutError:
                pass
            return "listening for tickets from other Tavrel launches" in window.output

        wait_until(taken_over, "the launch to become the window")
        assert received == [], "the launch connected to whatever held the old port"
        assert f"its process {pid} is no longer running" in window.output
        window.kill()


@pytest.mark.parametrize(
    "how, sentence",
    [
        ("error", "The session failed: could not reach the host: the relay refused the session. Log: "),
        ("panic", "The session failed: it crashed: the window vanished (src/viewer/window.cpp:12:5). Log: "),
        ("silent", "The session ended unexpectedly (exit code 3). Log: "),
    ],
)
def test_the_viewer_s_endings_give_their_sentences(machine, copy, tmp_path, how, sentence):
    path = tmp_path / "ticket.tavrel"
    path.write_text(Deployment().ticket({"desktop_name": how}).file_text)
    window = start_window(machine, copy, windows_path(path))
    open_when_asked(machine, window)
    window.wait_for("session failed")
    window.wait_for(sentence)  # the note is written a moment after the warning
    log = re.search(r"Log: (\S+)", window.stdout).group(1)
    assert log.startswith("C:\\") and "session-" in log


def test_the_viewer_runs_in_its_own_folder_not_the_ticket_s(machine, copy, tmp_path):
    """A double-clicked ticket starts tavrel.exe in the ticket's folder, where anyone may have left a DLL."""
    downloads = tmp_path / "Downloads"
    downloads.mkdir()
    ticket = downloads / "ticket.tavrel"
    ticket.write_text(Deployment().ticket({"desktop_name": "folder"}).file_text)
    window = machine.start(copy, windows_path(ticket), env={"TAVREL_NO_REGISTER": "1"}, cwd=downloads)
    window.wait_for("listening for tickets from other Tavrel launches")
    open_when_asked(machine, window)
    window.wait_for("session failed")
    window.wait_for("The session failed: it ran in ")
    folder = re.search(r"The session failed: it ran in (.+?)\. Log: ", window.stdout).group(1)
    assert folder.rstrip("\\").lower() == windows_path(copy.parent).rstrip("\\").lower(), folder


def test_a_clean_ending_and_the_host_it_named(machine, copy):
    ticket = Deployment().ticket({"desktop_name": "clean", "host": "desk-host-7"})
    window = start_window(machine, copy, ticket.link)
    open_when_asked(machine, window)
    window.wait_for("session ended")
    assert "session failed" not in window.stdout
    assert "session launched" in window.stdout
