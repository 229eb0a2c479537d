"""The test deployment on loopback, with a viewer connected to its host through the broker, as a person would."""

import re
from contextlib import ExitStack, contextmanager

from deployment.broker import Broker
from deployment.media_host import MediaHost
from deployment.relay import Relay
from deployment.tickets import Deployment
from harness import VIEWER
from harness.machine import windows_path

CREDENTIAL = "credential-1"
FIRST_PICTURE = re.compile(r"the first picture is on the screen.*since_launch_us=(\d+)")


@contextmanager
def deployment(machine, *, frames, fps=30, size=(1280, 720), datagrams=False, files=False, log=None):
    """A function that starts a viewer, with the options it is given, on the host's desktop, whose picture changes
    `frames` times, on the media stream or in datagrams; with `files`, the host takes uploads; `log` is the viewer's
    log filter."""
    with ExitStack() as stack:
        tickets = Deployment()
        relay = stack.enter_context(Relay(tickets.root))
        broker = stack.enter_context(Broker(tickets.root))
        host = stack.enter_context(MediaHost(tickets.root))
        host.script.monitors = [size]
        host.script.frames = frames
        host.script.fps = fps
        host.script.datagram_video = datagrams
        if files:
            host.script.features = ["files"]
            host.script.folder = "ReadWrite"
        broker.desktop_on_host("desk-1", host, "direct", relay=relay)
        broker.tenant("acme", CREDENTIAL)
        roots = machine.home / "bench-roots.pem"
        roots.write_text(tickets.root_pem)
        env = {"TAVREL_TLS_ROOTS": windows_path(roots)}
        if log:
            env["TAVREL_LOG"] = log

        def start_viewer(*options):
            return machine.start(VIEWER, *options, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env=env)

        start_viewer.host = host  # what each session showed the host, in host.sessions

        yield start_viewer


def first_picture_ms(viewer):
    """When the viewer's first picture was on the screen, in milliseconds after its launch."""
    try:
        return int(viewer.wait_for(FIRST_PICTURE).group(1)) / 1000
    except AssertionError as failure:
        # A viewer that ended first says why in its last lines.
        raise AssertionError(f"{failure}; its output ended: {viewer.stdout[-3000:]}{viewer.stderr[-3000:]}") from None
