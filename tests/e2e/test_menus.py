"""The session window's menus against the deployment's host: the native menu bar and the fly-out of a fullscreen
window, driven by real clicks, and the overlay's help and statistics on a still desktop."""

import os
import shutil

import numpy
import pytest
from harness import VIEWER
from harness.machine import windows_path
from harness.waiting import wait_until

CREDENTIAL = "credential-1"
SHOTS = os.environ.get("TAVREL_SHOTS")  # where to keep the screenshots, for a person to look at


@pytest.fixture
def roots(deployment, tmp_path):
    path = tmp_path / "roots.pem"
    path.write_text(deployment.root_pem)
    return {"TAVREL_TLS_ROOTS": windows_path(path)}


@pytest.fixture
def acme(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    media_host.script.monitors = [(640, 400)]
    media_host.script.frames = 100_000
    media_host.script.fps = 20
    return broker


def connect(machine, roots, broker):
    return machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env=roots)


def keep(image, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        image.save(os.path.join(SHOTS, name))


def test_look(machine, display, roots, acme, media_host):
    viewer = connect(machine, roots, acme)
    window = display.window("^Tavrel - desk-1")
    media_host.wait_for_session()
    viewer.wait_for("the render target is the WINDOW")
    import time
    time.sleep(3)
    keep(display.screenshot(), "whole.png")
    at = window.rect
    display.click(at.x + 30, at.y + 8)
    time.sleep(1)
    keep(display.screenshot(), "session_open.png")
    print(at)
    print(viewer.output)
    viewer.kill()
