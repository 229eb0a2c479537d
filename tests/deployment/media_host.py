"""The deployment's desktop host: the media service that a viewer's session reaches, on each of the three routes.

- direct: a QUIC server on a loopback port offering "tavrel-media/1", with a certificate for "localhost" under the
  deployment's root (``wrong_certificate=True`` presents one under another root, which neither the pin nor the
  root accepts);
- relay: the host joins the relay with the Host role, and the relay's control stream carries the media after Ready;
- tunnel: the host joins the relay and serves inside the end-to-end connection in the relay's datagrams.

Whatever the route, each session follows ``host.script`` (a HostScript) and leaves a SessionRecord in
``host.sessions``. Typical use::

    with MediaHost(deployment.root) as host:
        host.script.codec = "Vp8"
        broker.desktop_on_host("desk-1", host, "tunnel", relay=relay)
        ... the viewer connects through the broker ...
        session = host.wait_for_session()
        host.wait_until(lambda: session.closed)          # the viewer left; nothing more is sent
        pictures = dict(session.decoded(0))               # pts_ms -> RGB, decoded apart from the viewer
        source = session.picture(session.sent_on(0)[0])   # what the first packet was made from
"""

import asyncio
import json
import ssl
import threading
import time

from aioquic.asyncio import QuicConnectionProtocol, connect
from aioquic.quic.configuration import QuicConfiguration
from aioquic.quic.events import ConnectionTerminated, StreamDataReceived, StreamReset
from cryptography.x509.oid import ExtendedKeyUsageOID

from . import direct_path
from .deployment_quic import ClientCertificateAsker, ServerThread, frame, server_configuration
from .host_tunnel import TunnelHost
from .media_session import HostScript, MediaSession, SessionRecord
from .relay import ALPN as RELAY_ALPN
from .tickets import make_certificate, make_root

ALPN = ("tavrel-media/1",)
ROUTES = ("direct", "relay", "tunnel")
KEEPALIVE_S = 5  # well inside the relay's idle timeout


def host_certificate(root, name="Tavrel test host"):
    return make_certificate(name, root, purposes=(ExtendedKeyUsageOID.SERVER_AUTH,), dns_names=("localhost",))


class MediaHost:
    """The host, on a thread of its own; a context manager that stops it and every route it joined."""

    def __init__(self, root, *, script=None, wrong_certificate=False):
        self.root = root
        self.script = script or HostScript()
        self.certificate = host_certificate(root)
        self.presented = host_certificate(make_root("Somebody else")) if wrong_certificate else self.certificate
        self.sessions = []
        self.expected = {}  # session id -> media token, once a grant names them; empty takes any Hello
        self._tunnels = []
        self._relay_links = []
        self._live = []  # every MediaSession, to stop their video at the end
        # The direct path: checks on the QUIC socket, and the addresses offered to relayed viewers ((ip, port)
        # each; a test puts a link's in front). None offers the socket itself.
        self.punch = direct_path.HostPunch(lambda: self.expected.values())
        self.offered = None
        self.attach_refusals = []  # why each refused attach was refused
        configuration = server_configuration(ALPN, self.presented)
        self._thread = ServerThread(
            configuration,
            lambda *args, **kwargs: _DirectConnection(*args, host=self, **kwargs),
            probes=self.punch.on_probe,
        )

    def __enter__(self):
        self._thread.__enter__()
        self.port = self._thread.port
        return self

    def __exit__(self, *exception):
        for session in self._live:
            session.stop()
        for tunnel in self._tunnels:
            tunnel.__exit__(*exception)
        # Every link still open closes at once; each closes within three of its probe timeouts.
        for link, _ in self._relay_links:
            self._thread.call(link.close)
        for link, running in self._relay_links:
            try:
                running.result(10)
            except TimeoutError:
                raise RuntimeError(f"the host's relay connection did not close: {self._thread.call(link.state)}")
        self._thread.__exit__(*exception)

    @property
    def open_relay_links(self):
        """How many of the host's relay connections are still open."""
        return sum(1 for _, running in self._relay_links if not running.done())

    @property
    def address(self):
        return f"127.0.0.1:{self.port}"

    @property
    def pin(self):
        """The SHA-256 of the host's right certificate, as a grant's host_cert_sha256 holds it."""
        return self.certificate.sha256

    # Grants.

    def handoff(self, route, *, relay=None, pin=True, media_token="media-token-1"):
        """The Native hand-over fields of a grant that leads to this host on `route`."""
        if route not in ROUTES:
            raise ValueError(f"a route is one of {', '.join(ROUTES)}, not {route}")
        fields = {"media_token": media_token, "via_relay": route != "direct"}
        fields["relay_endpoint"] = self.address if route == "direct" else relay.endpoint
        if route == "tunnel":
            fields["relay_tunnel"] = True
        if pin:
            fields["host_cert_sha256"] = self.pin
        return fields

    def prepare(self, handoff, session, relay=None):
        """Makes this host ready for a granted session: it expects its Hello and, when the hand-over leads through
        the relay, has joined the relay for it by the time this returns. The route is read from the hand-over as the
        viewer reads it: relay_tunnel without a pin is the plain relay route."""
        media_token = handoff["media_token"]
        self.expected[session] = media_token
        if not handoff.get("via_relay"):
            return
        relay.admit(session, media_token)
        if handoff.get("relay_tunnel") and handoff.get("host_cert_sha256"):
            self.join_tunnel(relay, session, media_token)
        else:
            self.join_relay(relay, session, media_token)

    def join_relay(self, relay, session, media_token):
        """Joins `relay` with the Host role; the viewer's media arrives on the relay's control stream."""
        link = _RelayLink(self, relay, session, media_token)
        self._relay_links.append((link, asyncio.run_coroutine_threadsafe(link.run(), self._thread.loop)))
        if not link.ready.wait(10):
            raise RuntimeError(f"the host did not join the relay: {link.failure!r}")

    def join_tunnel(self, relay, session, media_token):
        """Joins `relay` with the Host role and serves inside the end-to-end connection in its datagrams."""
        tunnel = TunnelHost(
            relay, session, media_token, self.root, certificate=self.presented, serve=self._tunnel_service
        )
        tunnel.__enter__()
        self._tunnels.append(tunnel)

    # What a test waits for.

    def wait_until(self, condition, timeout=30):
        """Waits until `condition()` holds, looking every 20 ms; AssertionError after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"the host waited {timeout} s in vain")
            time.sleep(0.02)

    def wait_for_session(self, timeout=30):
        """The latest session, once its Hello has arrived."""
        self.wait_until(lambda: self.sessions and self.sessions[-1].hello is not None, timeout)
        return self.sessions[-1]

    # The routes' connections call these, on their own loops.

    def open_session(self, route, conduit):
        record = SessionRecord(route)
        self.sessions.append(record)
        offered = [] if route == "direct" else (self.offered or [("127.0.0.1", self.port)])
        session = MediaSession(self.script, record, conduit, expected=self.expected, punch=self.punch, offered=offered)
        self._live.append(session)
        return session

    def attach(self, request, presented):
        """The running session that a direct connection names, when the host takes it there; else None and why."""
        session_id, token = request
        live = [s for s in self._live if s.record.hello and s.record.hello.get("session") == session_id]
        if not live or self.expected.get(session_id, token) != token or live[-1].record.hello["media_token"] != token:
            return None, "no such session"
        session = live[-1]
        if not direct_path.certificate_matches(session.record.hello, presented):
            return None, "the client certificate is not the one the greeting named"
        if not self.script.attach_answer:
            return None, "the script refuses"
        return session, None

    def _tunnel_service(self, connection, flush):
        return _EventService(lambda: self.open_session("tunnel", _Conduit(connection, flush)))


class _Conduit:
    """Sends on one aioquic connection and pushes what it sent out at once."""

    def __init__(self, quic, transmit):
        self._quic = quic
        self._transmit = transmit

    def send(self, stream_id, data, end=False):
        if self._quic._close_event is None:
            self._quic.send_stream_data(stream_id, data, end_stream=end)
            self._transmit()

    def reset(self, stream_id, code=0):
        self._quic.reset_stream(stream_id, code)
        self._transmit()

    def open_stream(self, data, *, unidirectional):
        """Opens a stream of the host's own towards the viewer and writes `data` on it; returns its id."""
        stream_id = self._quic.get_next_available_stream_id(is_unidirectional=unidirectional)
        self.send(stream_id, data)
        return stream_id

    def stream_progress(self, stream_id):
        """(whether the viewer's stream limit holds the stream back, how many of its bytes the viewer acknowledged)"""
        stream = self._quic._streams.get(stream_id)
        if stream is None:
            return False, 0
        return stream.is_blocked, stream.sender._buffer_start

    @property
    def takes_datagrams(self):
        return self._quic._remote_max_datagram_frame_size is not None

    def send_datagram(self, data):
        if self._quic._close_event is None:
            self._quic.send_datagram_frame(data)
            self._transmit()


class _EventService:
    """Hands a connection's events to one media session, opened when the first stream data arrives, so that a
    connection whose handshake failed leaves no session behind."""

    def __init__(self, open_session):
        self._open_session = open_session
        self._session = None

    def on_event(self, event):
        if isinstance(event, StreamDataReceived):
            if self._session is None:
                self._session = self._open_session()
            self._session.on_data(event.stream_id, event.data, event.end_stream)
        elif self._session is None:
            return
        elif isinstance(event, StreamReset):
            self._session.on_reset(event.stream_id)
        elif isinstance(event, ConnectionTerminated):
            self._session.on_closed()


class _DirectConnection(ClientCertificateAsker):
    """One viewer's direct connection."""

    def __init__(self, *args, host, **kwargs):
        super().__init__(*args, **kwargs)
        self._host = host
        self._service = _EventService(self._open_session)
        self._attach = None  # (stream id, LaneRequest) while an attach request arrives
        self._attached = None  # the session this connection carries the media of
        self._conduit = None
        self._refused = False  # its attach was refused: nothing more is read from it

    def _open_session(self):
        session = self._host.open_session("direct", _Conduit(self._quic, self.transmit))
        session.record.client_certificate = self.client_certificate_sha256()
        return session

    def quic_event_received(self, event):
        if not self._direct_path_event(event):
            self._service.on_event(event)
        self.transmit()

    def _direct_path_event(self, event):
        """A connection that the viewer punched: its first stream is the attach lane, not a greeting."""
        if self._refused:
            return True
        if isinstance(event, ConnectionTerminated) and self._attached is not None:
            self._attached.detach(self._conduit)
            return True
        if not isinstance(event, StreamDataReceived):
            return self._attached is not None
        if self._attached is not None:
            if event.stream_id == self._attach[0]:
                self._attached.on_direct_media(event.data)
            else:
                self._attached.on_lane(self._conduit, event.stream_id, event.data, event.end_stream)
            return True
        if self._attach is None:
            if not (event.data and event.data[0] == direct_path.ATTACH and event.stream_id == 0):
                return False
            self._attach = (event.stream_id, direct_path.LaneRequest())
            data = event.data[1:]
        else:
            data = event.data
        request = self._attach[1].feed(data)
        if request is not None:
            self._answer_attach(request)
        return True

    def _answer_attach(self, request):
        session, why = self._host.attach(request, self.client_certificate_sha256())
        stream_id = self._attach[0]
        self._quic.send_stream_data(stream_id, direct_path.path_answer(session is not None))
        if session is None:
            self._refused = True
            self._host.attach_refusals.append(why)
            return
        session.record.attaches.append((True, None))
        self._conduit = _Conduit(self._quic, self.transmit)
        self._attached = session
        session.attach(self._conduit, stream_id)


class _RelayLink:
    """The host's connection to the relay for one session: Hello and Ready as control frames, then the media."""

    def __init__(self, host, relay, session, media_token):
        self._host = host
        self._relay = relay
        self._hello = {"Hello": {"session": session, "token": media_token, "role": "Host"}}
        self._stop = None
        self._connection = None
        self.ready = threading.Event()
        self.failure = None

    async def run(self):
        self._stop = asyncio.Event()
        configuration = QuicConfiguration(
            is_client=True, alpn_protocols=list(RELAY_ALPN), max_datagram_frame_size=65536
        )
        configuration.load_verify_locations(cadata=self._host.root.pem.encode())
        configuration.server_name = "localhost"
        configuration.verify_mode = ssl.CERT_REQUIRED
        try:
            async with connect(
                "127.0.0.1", self._relay.port, configuration=configuration, create_protocol=_RelayHostConnection
            ) as connection:
                self._connection = connection
                connection.start(self)
                connection.send_control(frame(self._hello))
                # Until the host stops or the relay ends the connection, as it does when the viewer leaves. Once the
                # media has moved to the direct path nothing else crosses it, so a ping keeps it from idling out.
                ends = [asyncio.ensure_future(self._stop.wait()), asyncio.ensure_future(connection.wait_closed())]
                while not (await asyncio.wait(ends, timeout=KEEPALIVE_S, return_when=asyncio.FIRST_COMPLETED))[0]:
                    connection.keep_alive()
                for end in ends:
                    end.cancel()
        except Exception as error:  # handed to join_relay's caller when it comes before Ready
            self.failure = error

    def state(self):
        """Where the connection stands, for a teardown that waited for it in vain."""
        if self._connection is None:
            return "not connected"
        quic = self._connection._quic
        left = [type(event).__name__ for event in quic._events]
        return (
            f"{quic._state.name}, closing at {quic._close_at}, now {asyncio.get_running_loop().time()}, events {left}"
        )

    def on_ready(self, answer):
        if "Ready" in answer:
            self.ready.set()
        else:
            self.failure = answer

    def open_session(self, conduit):
        return self._host.open_session("relay", conduit)

    def close(self):
        if self._stop is not None:
            self._stop.set()


class _RelayHostConnection(QuicConnectionProtocol):
    """The host's side of the relay connection: the control stream's first frame is the relay's answer, and
    every byte after it belongs to the media stream; the relay opens the viewer's lanes as streams of its own."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._service = None  # the handshake's own events come before start()

    def start(self, link):
        self._link = link
        self._answer = bytearray()
        self._answered = False
        self._service = _EventService(lambda: link.open_session(_Conduit(self._quic, self.transmit)))

    def send_control(self, data):
        self._quic.send_stream_data(0, data)
        self.transmit()

    def keep_alive(self):
        self._quic.send_ping(0)  # its answer is waited for by nobody
        self.transmit()

    def quic_event_received(self, event):
        if self._service is None:
            return
        if isinstance(event, StreamDataReceived) and event.stream_id == 0 and not self._answered:
            self._answer += event.data
            if len(self._answer) < 4 or len(self._answer) < 4 + int.from_bytes(self._answer[:4], "big"):
                return
            length = int.from_bytes(self._answer[:4], "big")
            self._answered = True
            self._link.on_ready(json.loads(bytes(self._answer[4 : 4 + length])))
            event = StreamDataReceived(data=bytes(self._answer[4 + length :]), end_stream=event.end_stream, stream_id=0)
        self._service.on_event(event)
        self.transmit()
