"""The deployment that an endurance run talks to: a broker offering "desk-1" on the relay route, the relay behind a
link, and a host that also offers a direct path behind a link of its own, so that the media can move between the
two. The host sends video as datagrams, its tone, and takes files both ways."""

import time
from contextlib import ExitStack

from deployment.broker import Broker, Desktop
from deployment.link import Link
from deployment.media_host import MediaHost
from deployment.relay import Relay
from deployment.tickets import Deployment

CREDENTIAL = "credential-1"
DESKTOP = "desk-1"
FPS = 20
TONE_HZ = 440.0


class Scene:
    """A context manager that starts every server, each on free loopback ports, and stops them all."""

    def __init__(self, seed):
        self._seed = seed
        self._stack = ExitStack()
        self.deployment = Deployment()
        self.grants = []  # the monotonic time of each session that the broker granted, whether or not it then opened

    def __enter__(self):
        stack = self._stack
        self.relay = stack.enter_context(Relay(self.deployment.root))
        self.broker = stack.enter_context(Broker(self.deployment.root))
        self.host = stack.enter_context(MediaHost(self.deployment.root))
        self.relay_link = stack.enter_context(Link(("127.0.0.1", self.relay.port), seed=self._seed))
        self.direct_link = stack.enter_context(Link(("127.0.0.1", self.host.port), seed=self._seed + 1))
        self.host.offered = [("127.0.0.1", self.direct_link.port)]
        self._script_host()
        self._offer_desktop()
        return self

    def __exit__(self, *exception):
        self._stack.__exit__(*exception)

    def _script_host(self):
        script = self.host.script
        script.monitors = [(320, 180)]
        script.frames = 10**9  # each session lasts until the run resets or ends its stream
        script.fps = FPS
        script.codec = "Vp8"
        script.datagram_video = True
        script.fec = (4, 2, 1000)
        script.audio_hz = TONE_HZ
        script.features = ["pen", "files"]
        script.folder = "ReadWrite"
        script.reset = True
        script.misbehave_after = 10**9  # until the run drops the stream

    def _offer_desktop(self):
        host, relay = self.host, self.relay
        self.broker.tenant("acme", CREDENTIAL)
        handoff = {**host.handoff("relay", relay=relay), "relay_endpoint": f"127.0.0.1:{self.relay_link.port}"}

        def granted(session):
            self.grants.append(time.monotonic())
            host.prepare(handoff, session, relay)

        self.broker.desktops[DESKTOP] = Desktop(DESKTOP, handoff=handoff, on_grant=granted)

    @property
    def sessions(self):
        return self.host.sessions

    def current(self):
        """The newest session that has said hello, or None."""
        sessions = [session for session in self.host.sessions if session.hello is not None]
        return sessions[-1] if sessions else None
