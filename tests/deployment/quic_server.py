"""A QUIC server on a loopback port that a test scripts from outside the product: aioquic, on a thread of its own.

It offers "tavrel-media/1", asks for a client certificate and notes its SHA-256, echoes every stream that the
client finishes and every datagram, notes the code of every stream the client resets, and closes the connection
with code N and the reason "asked to" when a stream says ``close N``, and answers a stream that begins
``digest\n`` with the length and SHA-256 of the rest, so that an upload need not come back. Typical use::

    with QuicServer() as server:
        run_the_client("127.0.0.1", server.port, server.pin)
        assert server.client_certificates == [expected_sha256]
"""

import datetime
import hashlib
import ssl

from aioquic.asyncio import QuicConnectionProtocol
from aioquic.quic.configuration import QuicConfiguration
from aioquic.quic.events import DatagramFrameReceived, HandshakeCompleted, StreamDataReceived, StreamReset
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

from .deployment_quic import ServerThread

ALPN = "tavrel-media/1"


def self_signed(name="localhost"):
    """A fresh P-256 key and a certificate for `name` that it signs itself."""
    key = ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (
        x509.CertificateBuilder()
        .subject_name(subject)
        .issuer_name(subject)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(hours=1))
        .not_valid_after(now + datetime.timedelta(days=1))
        .add_extension(x509.SubjectAlternativeName([x509.DNSName(name)]), critical=False)
        .sign(key, hashes.SHA256())
    )
    return certificate, key


class _Session(QuicConnectionProtocol):
    """One client's connection, reporting to the server that accepted it."""

    def __init__(self, *args, server, **kwargs):
        super().__init__(*args, **kwargs)
        self._server = server
        self._streams = {}
        self._answered = set()
        initialize = self._quic._initialize

        # aioquic has no switch for asking a client for its certificate; its TLS layer does, once it exists.
        def initialize_asking_for_a_certificate(peer_cid):
            initialize(peer_cid)
            self._quic.tls._request_client_certificate = True

        self._quic._initialize = initialize_asking_for_a_certificate

    def quic_event_received(self, event):
        if isinstance(event, HandshakeCompleted):
            peer = self._quic.tls._peer_certificate
            if peer is not None:
                der = peer.public_bytes(serialization.Encoding.DER)
                self._server.client_certificates.append(hashlib.sha256(der).hexdigest())
        elif isinstance(event, StreamDataReceived):
            self._on_stream_data(event)
        elif isinstance(event, DatagramFrameReceived):
            self._quic.send_datagram_frame(event.data)
        elif isinstance(event, StreamReset):
            self._server.resets[event.stream_id] = event.error_code
        self.transmit()

    def _on_stream_data(self, event):
        if event.stream_id in self._answered:
            return  # aioquic may report a stream's end more than once
        data = self._streams.setdefault(event.stream_id, bytearray())
        data += event.data
        if not event.end_stream:
            return
        data = bytes(self._streams.pop(event.stream_id))
        self._answered.add(event.stream_id)
        if data.startswith(b"close "):
            self._quic.close(error_code=int(data[6:]), reason_phrase="asked to")
        elif data.startswith(b"digest\n"):
            upload = data[len(b"digest\n") :]
            answer = f"{len(upload)} sha256={hashlib.sha256(upload).hexdigest()}"
            self._quic.send_stream_data(event.stream_id, answer.encode(), end_stream=True)
        else:
            self._quic.send_stream_data(event.stream_id, data, end_stream=True)


class QuicServer:
    """The server, started on a free loopback port; a context manager that stops it."""

    def __init__(self):
        self.certificate, self.key = self_signed()
        der = self.certificate.public_bytes(serialization.Encoding.DER)
        self.pin = hashlib.sha256(der).hexdigest()
        self.client_certificates = []
        self.resets = {}
        self.port = None
        configuration = QuicConfiguration(is_client=False, alpn_protocols=[ALPN], max_datagram_frame_size=65536)
        configuration.certificate = self.certificate
        configuration.private_key = self.key
        configuration.verify_mode = ssl.CERT_NONE  # the client's certificate is pinned by the test, not checked

        def session(*args, **kwargs):
            return _Session(*args, server=self, **kwargs)

        self._thread = ServerThread(configuration, session)

    def __enter__(self):
        self._thread.__enter__()
        self.port = self._thread.port
        return self

    def __exit__(self, *exception):
        self._thread.__exit__(*exception)
