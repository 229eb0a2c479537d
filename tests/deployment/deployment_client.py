"""An aioquic client for the deployment's own tests: it trusts the deployment's root and can present a client
certificate, like the viewer. Typical use::

    async with dial(relay.port, ALPN, root) as client:
        reply = await client.request({"Hello": {...}})
"""

import asyncio
import contextlib
import json
import ssl

from aioquic.asyncio import QuicConnectionProtocol, connect
from aioquic.quic.configuration import QuicConfiguration
from aioquic.quic.events import DatagramFrameReceived, StreamDataReceived
from cryptography import x509
from cryptography.hazmat.primitives import serialization

from .deployment_quic import Frames, frame


class Client(QuicConnectionProtocol):
    """Collects what arrives: each stream's bytes, whether it ended, and the datagrams."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.streams = {}
        self.ended = set()
        self.datagrams = asyncio.Queue()
        self._arrived = asyncio.Event()

    def quic_event_received(self, event):
        if isinstance(event, StreamDataReceived):
            self.streams[event.stream_id] = self.streams.get(event.stream_id, b"") + event.data
            if event.end_stream:
                self.ended.add(event.stream_id)
        elif isinstance(event, DatagramFrameReceived):
            self.datagrams.put_nowait(event.data)
        self._arrived.set()

    async def until(self, condition, timeout=5):
        """Waits for what has arrived to satisfy `condition`."""
        async with asyncio.timeout(timeout):
            while not condition():
                self._arrived.clear()
                await self._arrived.wait()

    def send(self, stream_id, data, end=False):
        self._quic.send_stream_data(stream_id, data, end_stream=end)
        self.transmit()

    async def request(self, message, stream_id=0):
        """Sends one control frame and waits for the one that answers it, read as JSON."""
        before = len(Frames().feed(self.streams.get(stream_id, b"")))
        self.send(stream_id, frame(message))
        await self.until(lambda: len(Frames().feed(self.streams.get(stream_id, b""))) > before)
        return json.loads(Frames().feed(self.streams[stream_id])[before])


@contextlib.asynccontextmanager
async def dial(port, alpn, root, *, identity=None, datagrams=True, packet_size=1200):
    """A connection to 127.0.0.1:`port` for the server name "localhost"; `identity` is (certificate DER, key DER).
    `packet_size` is the longest UDP payload that the client sends."""
    configuration = QuicConfiguration(
        is_client=True,
        alpn_protocols=list(alpn),
        server_name="localhost",
        max_datagram_frame_size=65536 if datagrams else None,
        max_datagram_size=packet_size,
    )
    configuration.load_verify_locations(cadata=root.pem.encode())
    configuration.verify_mode = ssl.CERT_REQUIRED
    if identity is not None:
        configuration.certificate = x509.load_der_x509_certificate(identity[0])
        configuration.private_key = serialization.load_der_private_key(identity[1], None)
    async with connect("127.0.0.1", port, configuration=configuration, create_protocol=Client) as client:
        yield client
