"""The development broker: QUIC on a loopback port with "vesk-control/1", one control stream per connection.

It speaks protocol version 5: Authenticate with a tenant and its credential, then RequestSession for a desktop,
which it answers with a grant whose native hand-over names the media path; Bye ends the session and the broker's
direction of the stream. Typical use::

    with Broker(deployment.root) as broker:
        broker.tenant("acme", "credential-1")
        broker.desktop("desk-1", media_token="m", relay_endpoint=relay.endpoint, via_relay=True)
        broker.desktop_on_host("desk-2", host, "tunnel", relay=relay)   # a media_host.MediaHost, made ready per grant
        broker.next_replies.append({"Desktops": []})   # answers the next request so, whatever it is
        broker.next_replies.append(b"\x00\x00\x00\x09{broken")  # bytes go out as they are, then the end
        ... the viewer connects to 127.0.0.1:broker.port ...
        assert broker.released == ["session-1"]
"""

import hmac
import itertools
import json
import time
from dataclasses import dataclass, field

from aioquic.quic.events import StreamDataReceived

from .deployment_quic import ClientCertificateAsker, Frames, FrameTooLarge, ServerThread, frame, server_configuration
from .portal import server_certificate
from .tickets import Authority

ALPN = ("vesk-control/1",)
PROTOCOL_VERSION = 5


@dataclass
class Desktop:
    id: str
    name: str = "Test desktop"
    host: str = "host-1"
    os: str = "Windows"
    online: bool = True
    codecs: list = field(default_factory=lambda: [{"codec": "H264", "tier": "Software"}])
    handoff: dict = field(default_factory=dict)  # the Native hand-over's fields
    on_grant: object = None  # called with each new session id before the grant goes out


class Broker:
    """The broker, on a free loopback port; a context manager that stops it. Its certificate is for "localhost"
    and 127.0.0.1 under `root`, unless `names` says otherwise or `certificate` (a tickets.Authority) replaces it."""

    def __init__(self, root, *, names=("localhost",), addresses=("127.0.0.1",), certificate=None):
        certificate_pem, key_pem = server_certificate(root, names, addresses)
        self.credentials = {}
        self.desktops = {}
        self.next_replies = []
        self.requests = []  # each message as read, the credential left out
        self.released = []
        self.grace_ms = 600_000
        self._sessions = (f"session-{n}" for n in itertools.count(1))
        authority = certificate or _authority(certificate_pem, key_pem)
        configuration = server_configuration(ALPN, authority, datagrams=False)
        self._thread = ServerThread(
            configuration, lambda *args, **kwargs: _BrokerConnection(*args, broker=self, **kwargs)
        )

    def __enter__(self):
        self._thread.__enter__()
        self.port = self._thread.port
        return self

    def __exit__(self, *exception):
        self._thread.__exit__(*exception)

    @property
    def address(self):
        return f"127.0.0.1:{self.port}"

    def tenant(self, tenant, credential):
        self.credentials[tenant] = credential

    def desktop(self, desktop_id, **handoff):
        """A desktop whose grant's Native hand-over has these fields (media_token at least)."""
        self.desktops[desktop_id] = Desktop(desktop_id, handoff={"via_relay": False, **handoff})

    def desktop_on_host(self, desktop_id, host, route="direct", *, relay=None, pin=True, media_token="media-token-1"):
        """A desktop whose grants lead to `host` (a media_host.MediaHost) on `route`: "direct" (the host's address),
        "relay" (the relay's endpoint with via_relay) or "tunnel" (relay_tunnel too). `pin` puts the host's
        certificate pin in the grant. Each grant first makes the host ready for its session, admitted at the relay
        and joined there on the relay routes."""
        handoff = {"via_relay": False, **host.handoff(route, relay=relay, pin=pin, media_token=media_token)}
        self.desktops[desktop_id] = Desktop(
            desktop_id,
            handoff=handoff,
            on_grant=lambda session: host.prepare(handoff, session, relay),
        )

    # What a connection calls, on the broker's loop.

    def answer(self, message, state):
        if self.next_replies:
            return self.next_replies.pop(0)
        if message == "ListDesktops":
            return self._needs_sign_in(state) or {"Desktops": [self._listed(d) for d in self.desktops.values()]}
        if isinstance(message, dict) and "Authenticate" in message:
            return self._authenticate(message["Authenticate"], state)
        if isinstance(message, dict) and "RequestSession" in message:
            return self._needs_sign_in(state) or self._grant(message["RequestSession"].get("desktop"), state)
        return _error("Internal", "unreadable request")

    def _authenticate(self, fields, state):
        if fields.get("protocol_version") != PROTOCOL_VERSION:
            return _error("VersionMismatch", f"this broker speaks version {PROTOCOL_VERSION}")
        expected = self.credentials.get(fields.get("tenant"))
        offered = str(fields.get("credential", ""))
        if expected is None or not hmac.compare_digest(expected.encode(), offered.encode()):
            return _error("AuthFailed", "the tenant or its credential is wrong")
        state["tenant"] = fields["tenant"]
        return {"Authenticated": {"client": f"client-of-{fields['tenant']}", "tenant": fields["tenant"]}}

    def _needs_sign_in(self, state):
        return None if "tenant" in state else _error("NotAuthenticated", "authenticate first")

    def _grant(self, desktop_id, state):
        desktop = self.desktops.get(desktop_id)
        if desktop is None:
            return _error("UnknownDesktop", f"no desktop {desktop_id}")
        if not desktop.online:
            return _error("DesktopOffline", f"{desktop_id} is offline")
        session = next(self._sessions)
        state.setdefault("sessions", []).append(session)
        if desktop.on_grant is not None:
            desktop.on_grant(session)
        grant = {
            "session": session,
            "host": desktop.host,
            "desktop": desktop.id,
            "expires_at_unix_ms": int(time.time() * 1000) + self.grace_ms,
            "handoff": {"Native": desktop.handoff},
        }
        return {"SessionGranted": grant}

    @staticmethod
    def _listed(desktop):
        return {
            "id": desktop.id,
            "name": desktop.name,
            "host": desktop.host,
            "os": desktop.os,
            "online": desktop.online,
            "codecs": desktop.codecs,
        }


def _error(code, message):
    return {"Error": {"code": code, "message": message}}


def _authority(certificate_pem, key_pem):
    from cryptography import x509
    from cryptography.hazmat.primitives import serialization

    return Authority(x509.load_pem_x509_certificate(certificate_pem), serialization.load_pem_private_key(key_pem, None))


class _BrokerConnection(ClientCertificateAsker):
    """One viewer's connection: requests on its first stream, answered in order."""

    def __init__(self, *args, broker, **kwargs):
        super().__init__(*args, **kwargs)
        self._broker = broker
        self._frames = Frames()
        self._state = {}

    def quic_event_received(self, event):
        if isinstance(event, StreamDataReceived):
            self._on_data(event)
        self.transmit()

    def _on_data(self, event):
        try:
            bodies = self._frames.feed(event.data)
        except FrameTooLarge:
            self.close(error_code=1, reason_phrase="control frame too large")
            return
        for body in bodies:
            try:
                message = json.loads(body)
            except ValueError:
                message = None
            self._broker.requests.append(_without_credential(message))
            if message == "Bye":
                self._broker.released.extend(self._state.get("sessions", []))
                self._quic.send_stream_data(event.stream_id, b"", end_stream=True)
                return
            reply = self._broker.answer(message, self._state)
            if isinstance(reply, bytes):  # raw bytes, to show a client a broken frame: its direction then ends
                self._quic.send_stream_data(event.stream_id, reply, end_stream=True)
                return
            self._quic.send_stream_data(event.stream_id, frame(reply))


def _without_credential(message):
    if isinstance(message, dict) and isinstance(message.get("Authenticate"), dict):
        return {"Authenticate": {**message["Authenticate"], "credential": "(hidden)"}}
    return message
