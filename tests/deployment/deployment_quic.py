"""What the deployment's QUIC servers share: a server certificate under the deployment's root, an aioquic server on
its own thread and event loop, and the control frames of the broker's and the relay's protocols.

A control frame is a 4-byte big-endian length and that many bytes: one JSON value, compact. Typical use::

    with ServerThread(configuration, make_protocol) as thread:
        port = thread.port
        thread.call(lambda: ...)          # runs on the server's loop and returns its result
"""

import asyncio
import concurrent.futures
import hashlib
import json
import struct
import threading

from aioquic.asyncio import QuicConnectionProtocol
from aioquic.asyncio.server import QuicServer
from aioquic.quic.configuration import QuicConfiguration
from cryptography.hazmat.primitives import serialization

from .bare_fin import keep_bare_fin
from .repeated_reset import keep_first_reset

keep_bare_fin()
keep_first_reset()

MAX_FRAME = 1_048_576


def frame(value):
    """One control frame of a JSON value, or of bytes as they stand."""
    body = value if isinstance(value, bytes) else json.dumps(value, separators=(",", ":")).encode()
    return struct.pack("!I", len(body)) + body


class FrameTooLarge(Exception):
    pass


class Frames:
    """Collects a stream's bytes and hands out each complete frame's body."""

    def __init__(self, most=MAX_FRAME):
        self._buffer = b""
        self._most = most

    def feed(self, data):
        self._buffer += data
        bodies = []
        while len(self._buffer) >= 4:
            (length,) = struct.unpack("!I", self._buffer[:4])
            if length > self._most:
                raise FrameTooLarge(length)
            if len(self._buffer) < 4 + length:
                break
            bodies.append(self._buffer[4 : 4 + length])
            self._buffer = self._buffer[4 + length :]
        return bodies


def server_configuration(alpn, authority, *, ask_for_certificate=True, datagrams=True):
    """A server configuration that presents `authority` (a tickets.Authority) and offers the given protocols."""
    configuration = QuicConfiguration(
        is_client=False, alpn_protocols=list(alpn), max_datagram_frame_size=65536 if datagrams else None
    )
    configuration.certificate = authority.certificate
    configuration.certificate_chain = [link.certificate for link in getattr(authority, "chain", ())]
    configuration.private_key = authority.key
    configuration.idle_timeout = 30
    return configuration


class ClientCertificateAsker(QuicConnectionProtocol):
    """A server connection that asks the client for its certificate, which aioquic has no switch for."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        initialize = self._quic._initialize

        def initialize_asking_for_a_certificate(peer_cid):
            initialize(peer_cid)
            self._quic.tls._request_client_certificate = True

        self._quic._initialize = initialize_asking_for_a_certificate

    def client_certificate_sha256(self):
        """The SHA-256 of the client's certificate in lower-case hexadecimal, or None when it sent none."""
        peer = self._quic.tls._peer_certificate
        if peer is None:
            return None
        return hashlib.sha256(peer.public_bytes(serialization.Encoding.DER)).hexdigest()

    def peer_address(self):
        """The (host, port) that the client's packets come from: its current network path."""
        return tuple(self._quic._network_paths[0].addr[:2])


class ServerThread:
    """An event loop on a thread of its own, with an aioquic server on a free loopback port."""

    def __init__(self, configuration, make_protocol, *, host="127.0.0.1", probes=None):
        self._configuration = configuration
        self._probes = probes  # probes(data, source, transport): every datagram whose first byte is below 4
        self._make_protocol = make_protocol
        self._host = host
        self.loop = asyncio.new_event_loop()
        self.port = None
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._server = None

    def __enter__(self):
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("the QUIC server did not start")
        return self

    def __exit__(self, *exception):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self._thread.join(10)

    def call(self, function):
        """Runs `function` on the server's loop and returns what it returns."""
        future = concurrent.futures.Future()

        def run():
            try:
                future.set_result(function())
            except BaseException as error:  # handed to the caller's thread
                future.set_exception(error)

        self.loop.call_soon_threadsafe(run)
        return future.result(10)

    def start(self, coroutine):
        """Runs a coroutine on the server's loop (a UDP endpoint beside the server, say) and returns its result."""
        return asyncio.run_coroutine_threadsafe(coroutine, self.loop).result(10)

    def _run(self):
        asyncio.set_event_loop(self.loop)
        _, self._server = self.loop.run_until_complete(
            self.loop.create_datagram_endpoint(
                lambda: _ProbingServer(
                    configuration=self._configuration, create_protocol=self._make_protocol, probes=self._probes
                ),
                local_addr=(self._host, 0),
            )
        )
        self.port = self._server._transport.get_extra_info("sockname")[1]
        self._ready.set()
        self.loop.run_forever()
        self._server.close()


class _ProbingServer(QuicServer):
    """A QUIC server whose socket also carries STUN: datagrams whose first byte is below 4 go to `probes`."""

    def __init__(self, *args, probes, **kwargs):
        super().__init__(*args, **kwargs)
        self._probes = probes

    def datagram_received(self, data, addr):
        if self._probes is not None and data and data[0] < 4:
            self._probes(data, addr, self._transport)
        else:
            super().datagram_received(data, addr)
