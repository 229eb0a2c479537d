"""A small viewer for the deployment's own tests: it reaches the media host on any route, greets it and reads what
comes back, with aioquic and this package's own reading of the messages. Typical use::

    async with view(host, "tunnel", relay=relay, session="session-1") as viewer:
        viewer.send(wire.Variant("Hello", hello()))
        await viewer.until(lambda: viewer.packets())
"""

import asyncio
import contextlib
import json
import ssl
import time

from aioquic.asyncio import QuicConnectionProtocol, connect
from aioquic.quic.configuration import QuicConfiguration
from aioquic.quic.connection import QuicConnection
from aioquic.quic.events import DatagramFrameReceived, StreamDataReceived, StreamReset

from . import media_wire as wire
from .deployment_quic import frame
from .host_tunnel import Reassembly, tunnel_datagrams
from .relay import ALPN as RELAY_ALPN
from .relay import DATAGRAM_PACKET_OVERHEAD, TUNNEL_REQUEST

MEDIA_ALPN = ("tavrel-media/1",)
TUNNEL_PEER = ("192.0.2.2", 1)


def hello(session="session-1", media_token="media-token-1", codecs=("H264",), **fields):
    """A Hello as a viewer fills it, with `fields` replaced."""
    values = {
        "version": 5,
        "build": "vesk/0.9.0/test-viewer",
        "session": session,
        "media_token": media_token,
        "initial_size": (1280, 720),
        "render_size": None,
        "max_fps": 30,
        "ten_bit": False,
        "max_monitors": 2,
        "reduce_colour": False,
        "codecs": [{"codec": codec, "tier": "Software"} for codec in codecs],
        "datagrams": True,
        "reserved_count": None,
        "reserved_flag": True,
        "candidates": [],
        "nat_type": None,
        "full_resolution": True,
        "hdr10": False,
        "chroma_444": False,
        "client": {
            "name": "Tavrel desktop client",
            "version": "0.9.0",
            "os": "Windows 11 (build 22631)",
            "kind": "desktop",
        },
        "client_cert_sha256": None,
    }
    values.update(fields)
    return values


class Viewer:
    """What arrived from the host (decoded messages, lane answers) and the means to send."""

    def __init__(self, quic, transmit):
        self._quic = quic
        self._transmit = transmit
        self._frames = wire.MediaFrames()
        self.messages = []
        self.broken = None
        self.reset = False
        self.lanes = {}  # stream id -> bytes the host sent on it
        self._arrived = asyncio.Event()

    def send(self, message):
        self._quic.send_stream_data(0, wire.media_frame(wire.encode(wire.CLIENT_TO_HOST, message)))
        self._transmit()

    def open_lane(self, tag, bodies=(), end=False):
        """Opens a lane with its tag and `bodies` as frames; returns its stream id."""
        stream_id = self._quic.get_next_available_stream_id()
        data = bytes([tag]) + b"".join(wire.media_frame(body) for body in bodies)
        self._quic.send_stream_data(stream_id, data, end_stream=end)
        self._transmit()
        return stream_id

    def packets(self, monitor_id=0):
        return [m.value for m in self.messages if m.name == "Packet" and m.value["monitor_id"] == monitor_id]

    async def until(self, condition, timeout=10):
        async with asyncio.timeout(timeout):
            while not condition():
                self._arrived.clear()
                await self._arrived.wait()

    def media_data(self, data):
        try:
            self.messages += [wire.decode(wire.HOST_TO_CLIENT, body) for body in self._frames.feed(data)]
        except wire.WireError as error:
            self.broken = str(error)
        self._arrived.set()

    def on_event(self, event):
        if isinstance(event, StreamDataReceived) and event.stream_id != 0:
            self.lanes[event.stream_id] = self.lanes.get(event.stream_id, b"") + event.data
        elif isinstance(event, StreamDataReceived):
            self.media_data(event.data)
        elif isinstance(event, StreamReset) and event.stream_id == 0:
            self.reset = True
        self._arrived.set()


class _Connection(QuicConnectionProtocol):
    """A viewer's QUIC connection; on the relay it first reads the relay's answer off the control stream."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.viewer = Viewer(self._quic, self.transmit)
        self.relay_answer = None
        self.inner = None  # the tunnel's driver, when there is one
        self._control = b""
        self._through_relay = False
        self._answered = asyncio.Event()

    def quic_event_received(self, event):
        if isinstance(event, DatagramFrameReceived) and self.inner is not None:
            self.inner.outer_datagram(event.data)
        elif (
            isinstance(event, StreamDataReceived)
            and event.stream_id == 0
            and self._through_relay
            and not self._answered.is_set()
        ):
            self._control += event.data
            if len(self._control) >= 4 and len(self._control) >= 4 + int.from_bytes(self._control[:4], "big"):
                length = int.from_bytes(self._control[:4], "big")
                self.relay_answer = json.loads(self._control[4 : 4 + length])
                self._answered.set()
                self.viewer.media_data(self._control[4 + length :])
        else:
            self.viewer.on_event(event)

    async def join_relay(self, session, media_token):
        self._through_relay = True
        self._quic.send_stream_data(0, frame({"Hello": {"session": session, "token": media_token, "role": "Client"}}))
        self.transmit()
        await asyncio.wait_for(self._answered.wait(), 10)
        if "Ready" not in self.relay_answer:
            raise AssertionError(f"the relay refused: {self.relay_answer}")


class _Tunnel:
    """The inner connection to the host, carried in the relay connection's datagrams."""

    def __init__(self, outer, root):
        self._outer = outer
        configuration = QuicConfiguration(is_client=True, alpn_protocols=list(MEDIA_ALPN), server_name="localhost")
        configuration.load_verify_locations(cadata=root.pem.encode())
        configuration.verify_mode = ssl.CERT_REQUIRED
        self.quic = QuicConnection(configuration=configuration)
        self.viewer = Viewer(self.quic, self.flush)
        self._reassembly = Reassembly()
        self._timer = None
        self._next_id = 0

    def start(self):
        self.quic.connect(TUNNEL_PEER, now=time.time())
        self.flush()

    def outer_datagram(self, datagram):
        taken = self._reassembly.take(datagram)
        if taken is None or taken[0] != "packet":
            return
        self.quic.receive_datagram(taken[1], TUNNEL_PEER, now=time.time())
        self._events()
        self.flush()

    def _events(self):
        while (event := self.quic.next_event()) is not None:
            self.viewer.on_event(event)

    def flush(self):
        limit = self._outer._quic._max_datagram_size - DATAGRAM_PACKET_OVERHEAD
        for packet, _ in self.quic.datagrams_to_send(now=time.time()):
            for datagram in tunnel_datagrams(packet, self._next_id & 0xFFFF, limit):
                self._outer._quic.send_datagram_frame(datagram)
            self._next_id += 1
        self._outer.transmit()
        if self._timer is not None:
            self._timer.cancel()
        when = self.quic.get_timer()
        if when is not None:
            loop = asyncio.get_running_loop()
            self._timer = loop.call_at(loop.time() + max(0.0, when - time.time()), self._on_timer)

    def _on_timer(self):
        self._timer = None
        self.quic.handle_timer(now=time.time())
        self._events()
        self.flush()


def _configuration(alpn, root):
    configuration = QuicConfiguration(
        is_client=True, alpn_protocols=list(alpn), server_name="localhost", max_datagram_frame_size=65536
    )
    configuration.load_verify_locations(cadata=root.pem.encode())
    configuration.verify_mode = ssl.CERT_REQUIRED
    return configuration


@contextlib.asynccontextmanager
async def view(host, route, *, relay=None, session="session-1", media_token="media-token-1"):
    """A viewer connected to `host` on `route` ("direct", "relay" or "tunnel"); the relay routes need the host to
    have joined `relay` for `session` first. The host is checked by name against its root."""
    port, alpn = (host.port, MEDIA_ALPN) if route == "direct" else (relay.port, RELAY_ALPN)
    async with connect(
        "127.0.0.1", port, configuration=_configuration(alpn, host.root), create_protocol=_Connection
    ) as connection:
        if route != "direct":
            await connection.join_relay(session, media_token)
        if route == "tunnel":
            connection._quic.send_stream_data(0, frame(TUNNEL_REQUEST))
            connection.inner = _Tunnel(connection, host.root)
            connection.inner.start()
            yield connection.inner.viewer
        else:
            yield connection.viewer
