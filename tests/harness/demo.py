"""What `./dev run` opens: the test deployment, its host drawing a moving picture that follows the keys and the
pointer, and Tavrel's viewer connected to it. On a display the person works in the window until they close it;
without one the viewer runs on a screen of its own, and a few screenshots of it are saved."""

import os
import sys
import time
from contextlib import ExitStack, closing

from deployment.broker import Broker
from deployment.media_host import MediaHost
from deployment.relay import Relay
from deployment.tickets import Deployment

from . import BUILD, ROOT, VIEWER
from .display import Display
from .machine import Machine, windows_path
from .waiting import wait_until

TENANT, CREDENTIAL, DESKTOP = "demo", "demo-credential", "desk-1"
SHOTS = BUILD / "demo"


def say(line):
    print(f"== {line}", flush=True)


def start_deployment(stack, folder):
    deployment = Deployment()
    relay = stack.enter_context(Relay(deployment.root))
    broker = stack.enter_context(Broker(deployment.root))
    host = stack.enter_context(MediaHost(deployment.root))
    host.script.monitors = [(1280, 720)]
    host.script.frames = 10**9  # as long as the person looks
    host.script.fps = 15
    broker.tenant(TENANT, CREDENTIAL)
    broker.desktop_on_host(DESKTOP, host, "direct", relay=relay)
    roots = folder / "roots.pem"
    roots.write_text(deployment.root_pem)
    return broker, host, {"TAVREL_TLS_ROOTS": windows_path(roots)}


def take_screenshots(display, viewer):
    window = display.window("^Tavrel - ")
    SHOTS.mkdir(parents=True, exist_ok=True)
    saved = []
    for index in range(3):
        time.sleep(1.5)
        if index == 1:  # what the host draws follows what the viewer sends
            window.focus()
            window.point_at(window.rect.width // 2, window.rect.height // 2)
            display.press("a", "b", "c")
        path = SHOTS / f"viewer-{index + 1}.png"
        window.screenshot().save(path)
        saved.append(path)
    window.close()
    viewer.finish(timeout=30)
    return saved


def main():
    existing = os.environ.get("DISPLAY") or None
    with ExitStack() as stack:
        display = stack.enter_context(closing(Display(existing=existing)))
        machine = stack.enter_context(closing(Machine(display)))
        say("starting the test deployment: a broker, a relay and a desktop host")
        broker, host, roots = start_deployment(stack, machine.home)
        say(f"opening Tavrel on {DESKTOP}")
        viewer = machine.start(VIEWER, "connect", broker.address, TENANT, CREDENTIAL, DESKTOP, env=roots)
        if existing:
            say("close the window to end")
            return viewer.finish(timeout=None)
        wait_until(lambda: host.sessions and host.sessions[-1].sent, "the host's first picture", 120)
        saved = take_screenshots(display, viewer)
        say("no display here, so the viewer ran on a screen of its own; screenshots:")
        for path in saved:
            print(f"   {path.relative_to(ROOT)}")
        return 0


if __name__ == "__main__":
    sys.exit(main())
