"""What `./dev run` opens: the test deployment (a portal, a relay and a desktop host drawing a moving picture that
follows the keys and the pointer) and Tavrel's desktop program, with the viewer beside it. On a display the person
adds a login for the test portal, which signs them in at once, and connects; without one the same road is taken by
clicks on a screen of its own, and screenshots of the way are saved."""

import os
import shutil
import sys
import time
from contextlib import ExitStack, closing

from deployment.media_host import MediaHost
from deployment.portal import Portal
from deployment.relay import Relay
from deployment.tickets import Deployment

from . import BUILD, DESKTOP, ROOT, VIEWER, driver
from .accessibility import find
from .desktop_window import TITLE, add_login_by_clicks, row_button
from .display import Display
from .machine import Machine, windows_path
from .pictures import colourful, still_screenshot
from .waiting import wait_until

DESKTOP_NAME = "Test desktop"
SHOTS = BUILD / "demo"


def say(line):
    print(f"== {line}", flush=True)


def start_deployment(stack, machine):
    """The deployment's servers, and this machine made ready to sign in to its portal: a key storage for the
    kept sign-in and a browser that answers the portal's sign-in page."""
    deployment = Deployment()
    relay = stack.enter_context(Relay(deployment.root))
    host = stack.enter_context(MediaHost(deployment.root))
    host.script.monitors = [(1280, 720)]
    host.script.frames = 10**9  # as long as the person looks
    host.script.fps = 15
    portal = stack.enter_context(Portal(deployment))
    portal.desktop_on_host("desktop-1", host, "relay", relay=relay)
    machine.trust_system_root(portal.root_pem)
    machine.install("ncrypt.dll")
    script = machine.home / "browser.txt"
    script.write_text("click=Sign in\n")
    machine.use_browser(driver("browser_script"), windows_path(script))
    roots = machine.home / "roots.pem"
    roots.write_text(deployment.root_pem)
    return portal, host, {"TAVREL_NO_REGISTER": "1", "TAVREL_TLS_ROOTS": windows_path(roots)}


def install_tavrel(machine):
    folder = machine.home / "Tavrel"
    folder.mkdir(exist_ok=True)
    for program in (DESKTOP, VIEWER):
        shutil.copy(program, folder / program.name)
    return folder / DESKTOP.name


def take_the_road(machine, display, portal, host, window):
    """Signs in, connects and works in the viewer for a moment, saving what the person would see."""
    SHOTS.mkdir(parents=True, exist_ok=True)
    saved = []
    add_login_by_clicks(machine, display, f"localhost:{portal.port}")
    connect = row_button(machine, DESKTOP_NAME, "Connect")
    saved.append(SHOTS / "desktops.png")
    still_screenshot(window, saved[-1])
    display.click(*connect.centre)
    viewer = display.window(f"^Tavrel - {DESKTOP_NAME}")
    wait_until(lambda: host.sessions and host.sessions[-1].sent and colourful(viewer), "the host's picture", 120)
    for index in range(3):
        time.sleep(1.5)
        if index == 1:  # what the host draws follows what the viewer sends
            viewer.focus()
            viewer.point_at(viewer.rect.width // 2, viewer.rect.height // 2)
            display.press("a", "b", "c")
        saved.append(SHOTS / f"viewer-{index + 1}.png")
        viewer.screenshot().save(saved[-1])
    viewer.close()
    return saved


def main():
    existing = os.environ.get("DISPLAY") or None
    with ExitStack() as stack:
        display = stack.enter_context(closing(Display(existing=existing)))
        machine = stack.enter_context(closing(Machine(display)))
        say("starting the test deployment: a portal, a relay and a desktop host")
        portal, host, env = start_deployment(stack, machine)
        say("opening Tavrel")
        tavrel = machine.start(install_tavrel(machine), env=env)
        window = display.window(f"^{TITLE}$")
        find(machine, TITLE, "All organizations")
        if existing:
            say(
                f"choose \u201cAdd a login\u201d and give the portal address localhost:{portal.port}; close Tavrel to end"
            )
            return tavrel.finish(timeout=None)
        saved = take_the_road(machine, display, portal, host, window)
        window.close()
        tavrel.finish(timeout=30)
        say("no display here, so Tavrel ran on a screen of its own; screenshots:")
        for path in saved:
            print(f"   {path.relative_to(ROOT)}")
        return 0


if __name__ == "__main__":
    sys.exit(main())
