"""The desktop's host at the far end of the end-to-end tunnel: it joins a session at the deployment's relay with the
Host role and runs a QUIC server of its own inside the relay connection's datagrams, so that the relay forwards
packets that it cannot read.

Each relay datagram begins with a kind byte: 0x00 and one whole inner packet; 0x01, the packet's id (two bytes,
big-endian), the chunk's index and the chunk count (2 to 4), then the chunk's bytes; 0x02 alone, which says that
whole datagrams of 1,163 bytes or more arrive. By default the inner server takes each stream from the viewer, reads
it to its end and answers with the length and SHA-256 of what it read; ``serve`` puts another service in its place
(the media host's, say). Typical use::

    relay.admit("session-1", "media-token-1")
    with TunnelHost(relay, "session-1", "media-token-1", deployment.root) as host:
        ... the viewer dials the relay and the tunnel, pinning host.certificate.sha256 ...
        assert host.received == [(len(payload), hashlib.sha256(payload).hexdigest())]
"""

import asyncio
import hashlib
import json
import math
import ssl
import struct
import threading
import time

from aioquic.asyncio import connect
from aioquic.buffer import Buffer
from aioquic.quic.configuration import QuicConfiguration
from aioquic.quic.connection import QuicConnection
from aioquic.quic.events import ConnectionTerminated, DatagramFrameReceived, StreamDataReceived
from aioquic.quic.packet import pull_quic_header
from cryptography.x509.oid import ExtendedKeyUsageOID

from .deployment_quic import Frames, frame, server_configuration
from .relay import ALPN as RELAY_ALPN
from .relay import DATAGRAM_PACKET_OVERHEAD, TUNNEL_REQUEST
from .tickets import make_certificate

WHOLE, CHUNK, CONFIRMATION = 0x00, 0x01, 0x02
CHUNK_HEADER = 5
LARGE_WHOLE = 1_163
MOST_UNFINISHED = 64
INNER_ALPN = ("tavrel-media/1", "vesk-media/1")
VIEWER = ("192.0.2.1", 1)  # the inner connection's fixed ends; nothing routes them


def tunnel_datagrams(packet, packet_id, limit):
    """The relay datagrams of one inner packet: whole when it fits `limit`, else in 2 to 4 near-equal chunks."""
    if len(packet) + 1 <= limit:
        return [bytes([WHOLE]) + packet]
    count = math.ceil(len(packet) / (limit - CHUNK_HEADER))
    if count > 4:
        return []
    size = math.ceil(len(packet) / count)
    return [
        struct.pack("!BHBB", CHUNK, packet_id, index, count) + packet[index * size : (index + 1) * size]
        for index in range(count)
    ]


class Reassembly:
    """Chunks back into packets, holding at most 64 unfinished ones and giving up the oldest first."""

    def __init__(self):
        self._partial = {}  # id -> [count, slots], in the order the first chunks came

    def take(self, datagram):
        """("packet", bytes, large), ("confirmation",) or None."""
        if not datagram:
            return None
        if datagram[0] == WHOLE:
            return ("packet", datagram[1:], len(datagram) >= LARGE_WHOLE)
        if datagram[0] == CONFIRMATION:
            return ("confirmation",)
        if datagram[0] != CHUNK or len(datagram) <= CHUNK_HEADER:
            return None
        _, packet_id, index, count = struct.unpack("!BHBB", datagram[:CHUNK_HEADER])
        if count not in (2, 3, 4) or index >= count:
            return None
        entry = self._partial.get(packet_id)
        if entry is None:
            if len(self._partial) >= MOST_UNFINISHED:
                del self._partial[next(iter(self._partial))]
            entry = self._partial[packet_id] = [count, [None] * count]
        if entry[0] != count:
            entry[:] = [count, [None] * count]
        entry[1][index] = datagram[CHUNK_HEADER:]
        if any(slot is None for slot in entry[1]):
            return None
        del self._partial[packet_id]
        return ("packet", b"".join(entry[1]), False)


class TunnelHost:
    """The host, on an event loop of its own thread; a context manager that stops it.

    ``certificate`` is what the inner server presents (by default a fresh one under ``root``): a test that gives
    another shows the viewer refusing a host that its pin does not name. ``received`` lists (length, SHA-256) of
    every stream the inner server read to its end. ``serve(connection, flush)``, when given, makes the object that
    takes the inner connection's events (its ``on_event``); it calls ``flush()`` after sending outside an event.
    """

    def __init__(self, relay, session, token, root, *, certificate=None, serve=None):
        self._relay = relay
        self._session = session
        self._token = token
        self._root = root
        self.certificate = certificate or make_certificate(
            "Tavrel test host", root, purposes=(ExtendedKeyUsageOID.SERVER_AUTH,), dns_names=("localhost",)
        )
        self.received = []
        self.serve = serve or (lambda connection, flush: _DigestEcho(self, connection))
        self.ready = threading.Event()
        self._loop = asyncio.new_event_loop()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._stop = None
        self._failure = None

    def __enter__(self):
        self._thread.start()
        if not self.ready.wait(10):
            raise RuntimeError(f"the tunnel host did not join the relay: {self._failure!r}")
        return self

    def __exit__(self, *exception):
        self._loop.call_soon_threadsafe(self._stop.set)
        self._thread.join(10)

    def _run(self):
        asyncio.set_event_loop(self._loop)
        try:
            self._loop.run_until_complete(self._serve())
        except Exception as error:  # reported by __enter__ when it comes before the host is ready
            self._failure = error

    async def _serve(self):
        self._stop = asyncio.Event()
        configuration = QuicConfiguration(
            is_client=True, alpn_protocols=list(RELAY_ALPN), max_datagram_frame_size=65536
        )
        configuration.load_verify_locations(cadata=self._root.pem.encode())
        configuration.server_name = "localhost"
        configuration.verify_mode = ssl.CERT_REQUIRED
        async with connect("127.0.0.1", self._relay.port, configuration=configuration) as outer:
            inner = _InnerServer(self, outer)
            carry_on = outer.quic_event_received

            def on_event(event):
                carry_on(event)
                inner.outer_event(event)

            outer.quic_event_received = on_event
            control = outer._quic.get_next_available_stream_id()
            hello = {"Hello": {"session": self._session, "token": self._token, "role": "Host"}}
            outer._quic.send_stream_data(control, frame(hello) + frame(TUNNEL_REQUEST))
            outer.transmit()
            await inner.admitted.wait()
            self.ready.set()
            await self._stop.wait()


class _InnerServer:
    """The inner QUIC server, driven by hand over the outer connection's datagrams."""

    def __init__(self, host, outer):
        self._host = host
        self._outer = outer
        self._control = Frames()
        self._reassembly = Reassembly()
        self._quic = None
        self._service = None
        self._next_id = 0
        self._confirmed = False
        self._timer = None
        self.admitted = asyncio.Event()

    def outer_event(self, event):
        if isinstance(event, StreamDataReceived) and event.stream_id == 0:
            for body in self._control.feed(event.data):
                if "Ready" in json.loads(body):
                    self.admitted.set()
        elif isinstance(event, DatagramFrameReceived):
            self._on_datagram(event.data)
        elif isinstance(event, ConnectionTerminated) and self._quic is not None:
            self._quic.close(error_code=0, reason_phrase="relay connection ended")
            self._flush()

    def _on_datagram(self, datagram):
        taken = self._reassembly.take(datagram)
        if taken is None:
            return
        if taken[0] == "confirmation":
            return
        _, packet, large = taken
        if large and not self._confirmed:
            self._outer._quic.send_datagram_frame(bytes([CONFIRMATION]))
            self._confirmed = True
        if self._quic is None:
            self._quic = self._accept(packet)
            if self._quic is None:
                return
            self._service = self._host.serve(self._quic, self._flush)
        self._quic.receive_datagram(packet, VIEWER, now=time.time())
        self._handle_events()
        self._flush()

    def _accept(self, packet):
        try:
            header = pull_quic_header(Buffer(data=packet), host_cid_length=8)
        except ValueError:
            return None
        configuration = server_configuration(INNER_ALPN, self._host.certificate, ask_for_certificate=False)
        return QuicConnection(configuration=configuration, original_destination_connection_id=header.destination_cid)

    def _handle_events(self):
        while (event := self._quic.next_event()) is not None:
            self._service.on_event(event)

    def _flush(self):
        limit = self._datagram_limit()
        for packet, _ in self._quic.datagrams_to_send(now=time.time()):
            for datagram in tunnel_datagrams(packet, self._next_id & 0xFFFF, limit):
                self._outer._quic.send_datagram_frame(datagram)
            self._next_id += 1
        self._outer.transmit()
        self._arm_timer()

    # What one outer packet can hold of a datagram frame: aioquic sends packets of its own set size, and a frame
    # needs a few bytes of its own and of the packet's header and tag.
    def _datagram_limit(self):
        return self._outer._quic._max_datagram_size - DATAGRAM_PACKET_OVERHEAD

    def _arm_timer(self):
        if self._timer is not None:
            self._timer.cancel()
            self._timer = None
        when = self._quic.get_timer()
        if when is not None:
            self._timer = asyncio.get_running_loop().call_at(
                asyncio.get_running_loop().time() + max(0.0, when - time.time()), self._on_timer
            )

    def _on_timer(self):
        self._timer = None
        self._quic.handle_timer(now=time.time())
        self._handle_events()
        self._flush()


class _DigestEcho:
    """The tunnel's own service: each stream read to its end is answered with its length and SHA-256."""

    def __init__(self, host, connection):
        self._host = host
        self._quic = connection
        self._streams = {}  # stream id -> hash and length so far
        self._answered = set()

    def on_event(self, event):
        if not isinstance(event, StreamDataReceived) or event.stream_id in self._answered:
            return  # aioquic may report a stream's end more than once when its last frame came twice
        digest, length = self._streams.setdefault(event.stream_id, [hashlib.sha256(), 0])
        digest.update(event.data)
        self._streams[event.stream_id][1] = length + len(event.data)
        if event.end_stream:
            received = (self._streams[event.stream_id][1], digest.hexdigest())
            self._host.received.append(received)
            self._answered.add(event.stream_id)
            self._quic.send_stream_data(event.stream_id, f"{received[0]} {received[1]}".encode(), end_stream=True)
