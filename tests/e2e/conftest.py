import re
from contextlib import closing

import pytest
from deployment.broker import Broker
from deployment.link import Link
from deployment.media_host import MediaHost
from deployment.portal import Portal
from deployment.relay import Relay
from deployment.tickets import Deployment
from harness import BUILD, driver
from harness.display import Display
from harness.machine import Machine, windows_path
from harness.xclipboard import XClipboard


def pytest_addoption(parser):
    parser.addoption(
        "--runs", type=int, default=1, metavar="N", help="run every end-to-end test N times: each must pass every time"
    )


def pytest_generate_tests(metafunc):
    runs = metafunc.config.getoption("runs")
    if runs > 1:
        metafunc.fixturenames.append("run_number")
        metafunc.parametrize("run_number", range(1, runs + 1), ids=lambda number: f"run{number}")


@pytest.fixture(scope="session")
def display():
    with closing(Display()) as display:
        yield display


@pytest.fixture(scope="session")
def shared_machine(display):
    with closing(Machine(display)) as machine:
        yield machine


@pytest.fixture
def machine(shared_machine):
    """This worker's Windows machine, without Tavrel's files."""
    yield shared_machine
    shared_machine.reset()


@pytest.fixture
def new_machine(display):
    """A machine of the test's own, for one that changes the registry or leaves programs running."""
    with closing(Machine(display)) as machine:
        yield machine


@pytest.fixture
def own_machine(new_machine, tmp_path):
    """A machine of its own, with a key storage (the sign-in is kept) and a browser that signs in when asked."""
    new_machine.install("ncrypt.dll")
    script = tmp_path / "browser.txt"
    script.write_text("click=Sign in\n")
    new_machine.use_browser(driver("browser_script"), str(script))
    return new_machine


# The test deployment's servers, each on free loopback ports and stopped after the test.


@pytest.fixture
def deployment():
    return Deployment()


@pytest.fixture
def roots(deployment, tmp_path):
    """The environment that names the deployment's root as the one the viewer trusts."""
    path = tmp_path / "roots.pem"
    path.write_text(deployment.root_pem)
    return {"TAVREL_TLS_ROOTS": windows_path(path)}


@pytest.fixture
def relay(deployment):
    """The deployment's relay, which admits nobody until a test calls relay.admit(session, token)."""
    with Relay(deployment.root, keep_carried=True) as relay:
        yield relay


@pytest.fixture
def broker(deployment):
    with Broker(deployment.root) as broker:
        yield broker


@pytest.fixture
def media_host(deployment, broker, relay):
    """The deployment's desktop host, which the broker offers as "desk-1" on the direct route with its pin.

    A test scripts it through ``media_host.script`` (a HostScript), offers it on another route with
    ``broker.desktop_on_host("desk-1", media_host, "tunnel", relay=relay)`` ("relay", or ``pin=False``), and reads
    what each session showed it in ``media_host.sessions``.
    """
    with MediaHost(deployment.root) as host:
        broker.desktop_on_host("desk-1", host, "direct", relay=relay)
        yield host


@pytest.fixture
def relay_link(relay):
    """A link in front of the relay's QUIC port, seeded the same in every run."""
    with Link(("127.0.0.1", relay.port), seed=20) as link:
        yield link


@pytest.fixture
def host(deployment):
    """A desktop host of the portal's: a small screen, sending as long as the test runs."""
    with MediaHost(deployment.root) as host:
        host.script.monitors = [(320, 180)]
        host.script.frames = 100_000  # as long as the test
        host.script.fps = 20
        yield host


@pytest.fixture
def portal(own_machine, deployment, relay, host):
    """The test portal, trusted by own_machine, with one organization whose desktop "Test desktop" is the host."""
    with Portal(deployment) as portal:
        own_machine.trust_system_root(portal.root_pem)
        portal.desktop_on_host("desktop-1", host, "relay", relay=relay)
        yield portal


@pytest.hookimpl(wrapper=True)
def pytest_runtest_makereport(item):
    """A failure shows what every program said."""
    report = yield
    if report.failed:
        arguments = getattr(item, "funcargs", {})
        machines = {value for value in arguments.values() if isinstance(value, Machine)}
        for program in (program for machine in machines for program in machine.programs):
            report.sections.append((" ".join(program.command)[:200], program.output[-12_000:]))
        if report.when == "call" and isinstance(arguments.get("display"), Display):
            report.sections.append(("the display", show_display(arguments["display"], item.name)))
    return report


def show_display(display, name):
    """Keeps a picture of the display as the test failed, and says which windows were on it."""
    picture = BUILD / "screens/failed" / (re.sub(r"[^\w.-]+", "_", name) + ".png")
    picture.parent.mkdir(parents=True, exist_ok=True)
    display.screenshot().save(picture)
    shown = [f"{window.rect} {window.title!r}" for window in display.windows(".")]
    # A window that the search by name misses (no name, or not mapped) is still the window manager's.
    # Its states and desktop say why one is not mapped: minimized, on another desktop, or the desktop shown.
    held = [f"{window.id:#x} {window.title!r} {window.map_state} {window.wm_state}" for window in display.managed()]
    root = display.tool("xprop", "-root", "_NET_SHOWING_DESKTOP", "_NET_CURRENT_DESKTOP").decode().split("\n")
    return "\n".join([f"saved as {picture}", *shown, "held by the window manager:", *held, *filter(None, root)])


@pytest.fixture
def xclipboard(display):
    """The display's clipboard, which the viewer's Windows clipboard follows."""
    board = XClipboard(display)
    board.put("")  # what an earlier test left on the prefix's clipboard is not this test's
    yield board
    board.close()
