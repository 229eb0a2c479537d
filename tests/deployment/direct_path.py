"""The host's side of the direct path: STUN checks on the host's own QUIC socket, keyed with the session's media
token, and the lanes that move a session's media between the relay and a direct connection.

The host answers every check that is authentic under the token of a session it expects, with the address the check
came from, and sends checks of its own to the viewer's candidates when the viewer greets it and when it agrees to a
redial. A direct connection then names its session on the attach lane (tag 5): the host agrees only when the session
id and media token are those of a session it expects and the connection's client certificate is the one that the
viewer's greeting named. The redial lane (tag 6) asks the host to punch again. Typical use::

    punch = HostPunch(tokens=lambda: host.expected.values())
    ServerThread(configuration, make_protocol, probes=punch.on_probe)
"""

import asyncio

from . import media_wire as wire
from . import stun

ATTACH, REDIAL = 5, 6
YES, NO = 0, 1
ANSWER_FRAME = 4  # a u32


def path_request(body):
    """(session id, media token) of an attach or redial request."""
    reader = wire.Reader(body)
    return wire.TEXT.read(reader), wire.TEXT.read(reader)


def path_answer(agreed):
    return wire.media_frame(wire.encode(wire.U32, YES if agreed else NO))


class HostPunch:
    """The host's STUN traffic on its QUIC socket. Records what it saw for the tests."""

    def __init__(self, tokens):
        self._tokens = tokens  # the media tokens of the sessions this host expects
        self.answered = []  # (source, token) of every check answered
        self.refused = 0  # datagrams that no expected token authenticates
        self.answers = []  # sources of answers to our own checks
        self._transport = None

    def on_probe(self, data, source, transport):
        self._transport = transport
        for token in list(self._tokens()):
            try:
                message = stun.decode(data, token.encode())
            except stun.StunRefused:
                continue
            if message.kind == stun.REQUEST:
                self.answered.append((source, token))
                reply = stun.encode(stun.SUCCESS, message.transaction, token.encode(), mapped=source[:2])
                transport.sendto(reply, source)
            else:
                self.answers.append(source)
            return
        self.refused += 1

    async def check(self, candidates, token, *, rounds=10, every_s=0.1):
        """Checks towards the viewer's candidates ((ip, port) each), from the QUIC socket, for about a second."""
        for _ in range(rounds):
            if self._transport is not None:
                for address in candidates:
                    request = stun.encode(stun.REQUEST, stun.transaction_id(), token.encode())
                    self._transport.sendto(request, address)
            await asyncio.sleep(every_s)


def viewer_candidates(hello):
    return [candidate["addr"] for candidate in hello.get("candidates", [])]


class LaneRequest:
    """The one request frame of an attach or redial lane, as it arrives in pieces after the tag."""

    def __init__(self):
        self._frames = wire.MediaFrames(64 * 1024)

    def feed(self, data):
        """(session id, media token) once the frame is whole, else None."""
        bodies = self._frames.feed(data)
        return path_request(bodies[0]) if bodies else None


def certificate_matches(hello, presented):
    """Whether a direct connection's client certificate is the one the greeting named."""
    named = hello.get("client_cert_sha256")
    return named is not None and presented is not None and named == presented
