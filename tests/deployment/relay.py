"""The test deployment's relay: QUIC on a loopback port with "tavrel-relay/1", and a STUN port beside it.

A client opens the control stream (its first bidirectional stream) and says Hello with a session, its media token
and its role, "Host" or "Client", in a control frame. The relay answers Ready, with the address it sees the client
at and its STUN port, or Rejected with a reason. Once a session's host and client are both admitted, the relay
splices them: every other stream that one opens is opened on the other and carried both ways, and every QUIC
datagram is forwarded as it is. After Ready the control stream itself is carried too, byte for byte, to the other
end's control stream: on the plain relay route it becomes the media stream. The frame "tavrel-relay-tunnel/1" as the
first thing after Ready asks for the end-to-end tunnel instead; the relay notes it, carries nothing of it, and goes on
forwarding datagrams, which then carry a QUIC connection of their own.

The STUN port answers a binding request whose USERNAME is "s1:" and an admitted session, keyed with that
session's media token, with the address the request came from. Typical use::

    with Relay(deployment.root) as relay:
        relay.admit("session-1", "media-token-1", client_certificate=identity_sha256)
        relay.stun_answer = "silent"           # or "other-port", "wrong-transaction", "wrong-key"
        ... the viewer connects to 127.0.0.1:relay.port ...
        assert relay.hellos[0].role == "Client"
"""

import asyncio
import json
import threading
from dataclasses import dataclass, field

from aioquic.buffer import size_uint_var
from aioquic.quic.events import (
    ConnectionTerminated,
    DatagramFrameReceived,
    StopSendingReceived,
    StreamDataReceived,
    StreamReset,
)
from aioquic.quic.packet_builder import PACKET_NUMBER_SEND_SIZE

from . import stun as stun_messages
from .deployment_quic import MAX_FRAME, ClientCertificateAsker, ServerThread, frame, server_configuration
from .tickets import make_relay_certificate

ALPN = ("tavrel-relay/1", "vesk-relay/1")
TUNNEL_REQUEST = b"tavrel-relay-tunnel/1"
CONTROL_STREAM = 0  # the client's first bidirectional stream
# What the deployment's own tunnel ends leave of a packet when they choose between a whole datagram and chunks: more
# than aioquic needs, so that what they send whole fits the relay's packets towards the viewer too.
DATAGRAM_PACKET_OVERHEAD = 64
AEAD_TAG = 16


def datagram_fits(quic, length):
    """Whether one of `quic`'s packets holds a datagram of `length` bytes: aioquic writes a short header (a flag byte,
    the peer's connection id, a two-byte packet number), the frame's type and length, then the AEAD tag."""
    header = 1 + len(quic._peer_cid.cid) + PACKET_NUMBER_SEND_SIZE
    framed = 1 + size_uint_var(length) + length
    return header + framed + AEAD_TAG <= quic._max_datagram_size


@dataclass
class Admission:
    """A session the relay lets in, and what it checks of the client."""

    session: str
    token: str
    client_certificate: str = None  # the SHA-256 that the client's certificate must have
    client_ip: str = None  # the address that the client must come from


@dataclass
class Hello:
    """One Hello as the relay saw it, whether admitted or not. The token is not kept."""

    session: str
    role: str
    address: tuple
    client_certificate: str  # the SHA-256 of the certificate the client presented, or None
    answer: dict = field(default_factory=dict)


class Relay:
    """The relay, started on free loopback ports; a context manager that stops it.

    ``certificate`` replaces the relay's certificate (a tickets.Authority), to show a client one without the relay
    purpose. ``datagrams=False`` makes a relay that neither offers nor forwards datagrams; ``reflexive=False`` and
    ``stun=False`` leave the address and the STUN port out of Ready. ``keep_carried=True`` keeps every byte that the
    relay carries between the two ends in ``carried``, to show what the relay could read.
    """

    def __init__(self, root, *, certificate=None, datagrams=True, reflexive=True, stun=True, keep_carried=False):
        self.certificate = certificate or make_relay_certificate(root)
        self.datagrams = datagrams
        self.offer_reflexive = reflexive
        self.offer_stun = stun
        self.keep_carried = keep_carried
        self.stun_answer = "answer"
        self.refusal = None  # a reason that every Hello is refused with, before any other check
        self.admissions = {}
        self.hellos = []
        self.tunnels = set()
        self.stun_requests = []
        self.carried = bytearray()
        self.forwarded_datagrams = 0
        self.stun_port = None
        self._ends = {}  # session -> {role: connection}
        self._lock = threading.Lock()
        configuration = server_configuration(ALPN, self.certificate, datagrams=datagrams)
        self._thread = ServerThread(
            configuration, lambda *args, **kwargs: _RelayConnection(*args, relay=self, **kwargs)
        )

    def __enter__(self):
        self._thread.__enter__()
        self.port = self._thread.port
        transport, _ = self._thread.start(
            self._thread.loop.create_datagram_endpoint(lambda: _StunPort(self), local_addr=("127.0.0.1", 0))
        )
        self.stun_port = transport.get_extra_info("sockname")[1]
        return self

    def __exit__(self, *exception):
        self._thread.__exit__(*exception)

    @property
    def endpoint(self):
        """The "host:port" text that a ticket or grant names the relay by."""
        return f"127.0.0.1:{self.port}"

    def admit(self, session, token, *, client_certificate=None, client_ip=None):
        self.admissions[session] = Admission(session, token, client_certificate, client_ip)

    # What the connections call, on the relay's loop.

    def judge(self, hello, token, connection):
        """The Rejected reason for a Hello, or None when it is admitted."""
        if self.refusal is not None:
            return self.refusal
        admission = self.admissions.get(hello.session)
        if admission is None:
            return "unknown session"
        if token != admission.token:
            return "bad token"
        if hello.role not in ("Host", "Client"):
            return "unknown role"
        if hello.role == "Client":
            if admission.client_ip and hello.address[0] != admission.client_ip:
                return "source ip mismatch"
            if admission.client_certificate and hello.client_certificate is None:
                return "client certificate required"
            if admission.client_certificate and hello.client_certificate != admission.client_certificate:
                return "client certificate mismatch"
        ends = self._ends.setdefault(hello.session, {})
        if hello.role in ends:
            return "that role is already connected"
        ends[hello.role] = connection
        return None

    def partner(self, session, role):
        other = "Client" if role == "Host" else "Host"
        return self._ends.get(session, {}).get(other)

    def leave(self, session, role, connection):
        ends = self._ends.get(session, {})
        if ends.get(role) is connection:
            del ends[role]


def _address_text(address):
    host, port = address[:2]
    return f"[{host}]:{port}" if ":" in host else f"{host}:{port}"


class _RelayConnection(ClientCertificateAsker):
    """One end's connection to the relay."""

    def __init__(self, *args, relay, **kwargs):
        super().__init__(*args, **kwargs)
        self._relay = relay
        self._control = bytearray()  # control bytes not yet judged: before Hello, or a tunnel request in the making
        self._carrying_control = False
        self._session = None
        self._role = None
        self._spliced = {}  # our stream id -> the partner's
        self._carried_to_end = set()  # streams whose end was passed on
        self._reset_out = set()  # our streams that a passed-on reset or the peer's stop ended: the rest is dropped
        self._waiting = []  # what came before the partner did

    def quic_event_received(self, event):
        if isinstance(event, StreamDataReceived) and event.stream_id == CONTROL_STREAM:
            self._on_control(event)
        elif isinstance(event, StreamDataReceived):
            self._carry(event)
        elif isinstance(event, DatagramFrameReceived):
            self._forward_datagram(event.data)
        elif isinstance(event, StreamReset):
            self._carry(event)
        elif isinstance(event, StopSendingReceived):
            # aioquic has already answered with a reset of our half; what the partner still sends on it is dropped.
            self._reset_out.add(event.stream_id)
        elif isinstance(event, ConnectionTerminated) and self._session is not None:
            self._relay.leave(self._session, self._role, self)
            partner = self._partner()
            if partner is not None:
                partner.close(error_code=0, reason_phrase="the other end left")
        self.transmit()

    def _partner(self):
        return self._relay.partner(self._session, self._role) if self._session else None

    def _on_control(self, event):
        if self._carrying_control:
            self._carry(event)
            return
        self._control += event.data
        if self._session is None:
            body = _take_frame(self._control)
            if body is _TOO_LARGE:
                self.close(error_code=1, reason_phrase="control frame too large")
                return
            if body is None:
                return
            self._on_hello(body)
            if self._session is None:
                return
        self._judge_after_ready(event.end_stream)

    def _judge_after_ready(self, end_stream):
        """A tunnel request is noted and dropped; anything else turns the control stream into a carried one."""
        request = frame(TUNNEL_REQUEST)
        while self._control.startswith(request):
            self._relay.tunnels.add(self._session)
            del self._control[: len(request)]
        if not self._control and not end_stream:
            return
        if request.startswith(bytes(self._control)) and not end_stream:
            return  # perhaps the start of a tunnel request
        self._carrying_control = True
        rest, self._control = bytes(self._control), bytearray()
        self._carry(StreamDataReceived(data=rest, end_stream=end_stream, stream_id=CONTROL_STREAM))

    def _on_hello(self, body):
        try:
            fields = json.loads(body)["Hello"]
            session, token, role = fields["session"], fields["token"], fields["role"]
        except (ValueError, KeyError, TypeError):
            self._answer({"Rejected": {"reason": "expected a Hello"}}, end=True)
            return
        hello = Hello(str(session), str(role), self.peer_address(), self.client_certificate_sha256())
        self._relay.hellos.append(hello)
        reason = self._relay.judge(hello, token, self)
        if reason is not None:
            hello.answer = {"Rejected": {"reason": reason}}
            self._answer(hello.answer, end=True)
            return
        self._session, self._role = hello.session, hello.role
        ready = {"datagrams": self._relay.datagrams}
        if self._relay.offer_reflexive:
            ready["reflexive"] = _address_text(hello.address)
        if self._relay.offer_stun:
            ready["stun_port"] = self._relay.stun_port
        hello.answer = {"Ready": ready}
        self._answer(hello.answer)
        partner = self._partner()
        if partner is not None:
            partner.flush_waiting()
            self.flush_waiting()

    def _answer(self, reply, *, end=False):
        self._quic.send_stream_data(CONTROL_STREAM, frame(reply), end_stream=end)

    def _carry(self, event):
        partner = self._partner()
        if partner is None:
            self._waiting.append(event)
            return
        other = self._spliced.get(event.stream_id)
        if other is None and event.stream_id == CONTROL_STREAM:
            other = CONTROL_STREAM  # the two control streams are spliced to each other
        if other is None:
            other = partner._quic.get_next_available_stream_id(is_unidirectional=bool(event.stream_id & 2))
            self._spliced[event.stream_id] = other
            partner._spliced[other] = event.stream_id
        if isinstance(event, StreamReset):
            if other not in partner._reset_out:
                partner._reset_out.add(other)
                partner._quic.reset_stream(other, event.error_code)
        elif other in partner._reset_out:
            pass  # the stream's other direction may still carry a little; this one was cut
        elif (
            event.stream_id not in self._carried_to_end
        ):  # aioquic repeats a stream's end when its last frame comes twice
            if event.end_stream:
                self._carried_to_end.add(event.stream_id)
            if self._relay.keep_carried:
                self._relay.carried += event.data
            partner._quic.send_stream_data(other, event.data, end_stream=event.end_stream)
        partner.transmit()

    def _forward_datagram(self, data):
        partner = self._partner()
        if partner is None or not self._relay.datagrams:
            return
        # aioquic keeps a datagram that its packets cannot hold at the head of its queue for ever, and every later
        # one waits behind it; a relay drops it instead, as a UDP path would. Only that one: a datagram the packet
        # can hold is always forwarded, however little room it leaves.
        if not datagram_fits(partner._quic, len(data)):
            return
        if self._relay.keep_carried:
            self._relay.carried += data
        self._relay.forwarded_datagrams += 1
        partner._quic.send_datagram_frame(data)
        partner.transmit()

    def flush_waiting(self):
        waiting, self._waiting = self._waiting, []
        for event in waiting:
            self._carry(event)


_TOO_LARGE = object()


def _take_frame(buffer):
    """The body of the first whole control frame in `buffer`, taken out of it; None while it is incomplete."""
    if len(buffer) < 4:
        return None
    length = int.from_bytes(buffer[:4], "big")
    if length > MAX_FRAME:
        return _TOO_LARGE
    if len(buffer) < 4 + length:
        return None
    body = bytes(buffer[4 : 4 + length])
    del buffer[: 4 + length]
    return body


class _StunPort(asyncio.DatagramProtocol):
    """The relay's second port: it tells a client where its binding request came from."""

    def __init__(self, relay):
        self._relay = relay
        self._transport = None

    def connection_made(self, transport):
        self._transport = transport

    def datagram_received(self, data, source):
        for admission in list(self._relay.admissions.values()):
            key = admission.token.encode()
            try:
                request = stun_messages.decode(data, key)
            except stun_messages.StunRefused:
                continue
            if request.kind != stun_messages.REQUEST or request.username != b"s1:" + admission.session.encode():
                continue
            self._relay.stun_requests.append((source[:2], admission.session))
            self._answer(request, source, key)
            return

    def _answer(self, request, source, key):
        mode = self._relay.stun_answer
        if mode == "silent":
            return
        host, port = source[:2]
        transaction = request.transaction
        if mode == "other-port":
            port = port % 65535 + 1
        elif mode == "wrong-transaction":
            transaction = bytes(12)
        elif mode == "wrong-key":
            key = b"not the token"
        answer = stun_messages.encode(stun_messages.SUCCESS, transaction, key, mapped=(host, port))
        self._transport.sendto(answer, source)
