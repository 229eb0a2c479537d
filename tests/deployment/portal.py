"""The test deployment's portal: HTTPS on loopback, a sign-in page, token exchange and rotation, desktops, tickets.

It serves its deployment's root at ``/ca.pem`` and speaks with a certificate that root signed, so a machine that
trusts the root reaches it like a real portal. Typical use::

    with Portal() as portal:
        machine.trust_system_root(portal.root_pem)     # WinHTTP's roots
        ... portal.origin ...                          # "https://localhost:<port>"
        portal.answer("/ca.pem", 404)                  # script an answer for one path
        portal.requests                                # what arrived, as Seen records

A person signs in on the page at ``/portal/app/sign-in``: its "Sign in" link leads, by a redirect, to the
client's loopback listener with a code, and its "Cancel" link with ``error=access_denied``. The code is worth a
token once, to the holder of the PKCE verifier. Refresh tokens rotate: each is good for one refresh, and using one
again ends the whole sign-in. Requests of a sign-in that registered a device key must carry its proof.
"""

import datetime
import hashlib
import ipaddress
import json
import secrets
import ssl
import tempfile
import threading
import time
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, unquote, urlsplit

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

from . import portal_proofs as proofs
from .tickets import Deployment

SIGN_IN = "/portal/app/sign-in"


@dataclass
class Seen:
    """One request as it arrived: the target exactly as sent, headers by lower-case name, and the form fields."""

    method: str
    target: str
    headers: dict
    form: dict
    body: bytes


@dataclass
class SignIn:
    """One person's sign-in from one client: its tokens, and the device key that proves its requests."""

    tenant: str
    subject: str
    device_key: object = None  # a cryptography public key, or None for a sign-in bound to nothing
    keep: bool = True  # what the client asked for: False when its key cannot outlive it
    access_token: str = ""
    refresh_token: str | None = None
    ended: bool = False
    refreshes: int = 0
    spent: set = field(default_factory=set)  # refresh tokens already used


@dataclass
class Desktop:
    host: str
    display_name: str
    backend: str = "tavrel"
    online: bool = True
    session: dict | None = None
    connects: list = field(default_factory=list)  # the client keys sent with each connect, None when none
    lead: object = None  # where a ticket sends the viewer: the client key -> descriptor fields; None: nowhere real


def server_certificate(root, names=("localhost",), addresses=("127.0.0.1",)):
    """A TLS server certificate for loopback, signed by the deployment's root: (certificate PEM, key PEM)."""
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc)
    alternatives = [x509.DNSName(name) for name in names] + [
        x509.IPAddress(ipaddress.ip_address(address)) for address in addresses
    ]
    certificate = (
        x509.CertificateBuilder()
        .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, names[0])]))
        .issuer_name(root.certificate.subject)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=30))
        .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
        .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
        .add_extension(x509.SubjectAlternativeName(alternatives), critical=False)
        .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(root.key.public_key()), critical=False)
        .sign(root.key, hashes.SHA256())
    )
    key_pem = key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()
    )
    return certificate.public_bytes(serialization.Encoding.PEM), key_pem


def _now_ms():
    return int(time.time() * 1000)


class Portal:
    """A portal on an OS-chosen loopback port. Its state may be read and scripted from the test's thread."""

    def __init__(
        self,
        deployment=None,
        *,
        tenant="test-org",
        subject="person@example.com",
        host_address=None,
        access_lifetime_s=3600,
        sign_in_lifetime_s=None,
        rotate_on_renew=False,
    ):
        self.deployment = deployment or Deployment()
        self.tenant = tenant
        self.subject = subject
        self.host_address = host_address or "127.0.0.1:4433"  # where the tickets send the viewer
        self.access_lifetime_s = access_lifetime_s
        self.sign_in_lifetime_s = sign_in_lifetime_s
        self.rotate_on_renew = rotate_on_renew  # a renewal also turns a kept sign-in's refresh token over
        self.desktops = [Desktop("desktop-1", "Test desktop"), Desktop("dcv-1", "Other engine", backend="dcv")]
        self.ca_pem = self.deployment.root_pem  # what /ca.pem serves
        self.requests = []
        self.login_hints = []  # the login_hint of each sign-in page, decoded as a browser's form would
        self.sign_ins = []
        self.streams = []  # a Streamed for each answer_slowly answer
        self.connects_open = threading.Event()  # cleared, a connect waits for the test to set it again
        self.connects_open.set()
        self._scripted = {}
        self._grants = {}  # pending sign-in pages and issued codes
        self._lock = threading.Lock()
        self._server = self._serve()
        self._port = self._server.server_address[1]

    def desktop_on_host(self, name, host, route="relay", *, relay=None):
        """Makes the desktop `name` lead to `host` (a media_host.MediaHost) on `route`, as the broker's grants do:
        each connect prepares the host for a session of its own, and a relayed one is admitted only for the client
        key that the connect sent."""
        desktop = next(d for d in self.desktops if d.host == name)

        def lead(client_key):
            session = f"{name}-session-{len(desktop.connects) - 1}"  # the connect is recorded first
            handoff = host.handoff(route, relay=relay)
            host.prepare(handoff, session, relay)
            if handoff["via_relay"]:
                relay.admit(session, handoff["media_token"], client_certificate=client_key)
            return {"session": session, "host": name, **handoff}  # the host is named by its id, as listed

        desktop.lead = lead

    # What a test reads.

    @property
    def root_pem(self):
        return self.deployment.root_pem

    @property
    def port(self):
        return self._port

    @property
    def origin(self):
        return f"https://localhost:{self.port}"

    def answer(self, path, status, body=b"", headers=None):
        """From now on, answers requests for `path` (without the query) with this, whatever they carry."""
        body = body.encode() if isinstance(body, str) else body
        self._scripted[path] = (status, body, headers or {})

    def answer_slowly(self, path, size, piece=b" ", every_s=0.0):
        """From now on, answers `path` with 200 and a body of `size` bytes, sent `piece` by `piece` with a pause of
        `every_s` between them; `streams` then says, for each such answer, when it began, when the client stopped
        taking it and how many bytes it took."""
        self._scripted[path] = _Stream(size, piece, every_s)

    def answer_head_slowly(self, path, every_s):
        """From now on, answers `path` with 200 and a short body, but sends the status line and the headers one byte
        at a time with a pause of `every_s` after each, so that every wait of the client's has its byte long before
        it would give up; `streams` records these answers too, `sent` counting the head's bytes."""
        self._scripted[path] = _Stream(2, b"{}", 0.0, head_every_s=every_s)

    def answer_as_usual(self, path):
        """Ends what `answer` scripted for `path`."""
        self._scripted.pop(path, None)

    def seen(self, path):
        return [request for request in self.requests if urlsplit(request.target).path == path]

    def close(self):
        """Stops answering: a client then finds nothing listening on the port. Closing again does nothing."""
        if self._server is None:
            return
        self._server.shutdown()
        self._server.server_close()
        self._server = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # The server.

    def _serve(self):
        certificate, key = server_certificate(self.deployment.root)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "cert.pem").write_bytes(certificate)
            (Path(folder) / "key.pem").write_bytes(key)
            context.load_cert_chain(Path(folder) / "cert.pem", Path(folder) / "key.pem")
        portal = self

        class Handler(_Exchange):
            def handle_one_request(self):
                self.portal = portal
                super().handle_one_request()

        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        return server

    # The portal's answers: each takes the request and gives (status, JSON value or bytes, headers).

    def _route(self, request):
        path = urlsplit(request.target).path
        if path in self._scripted:
            return self._scripted[path]
        routes = {
            ("GET", "/ca.pem"): lambda: (200, self.ca_pem.encode(), {"Content-Type": "application/x-pem-file"}),
            ("GET", SIGN_IN): lambda: self._sign_in_page(request),
            ("GET", SIGN_IN + "/approve"): lambda: self._leave_page(request, approved=True),
            ("GET", SIGN_IN + "/cancel"): lambda: self._leave_page(request, approved=False),
            ("POST", "/portal/app/token"): lambda: self._token(request),
            ("POST", "/portal/app/refresh"): lambda: self._refresh(request),
            ("POST", "/portal/app/renew"): lambda: self._proved(request, self._renew),
            ("POST", "/portal/app/sign-out"): lambda: self._proved(request, self._sign_out),
            ("GET", "/portal/hosts"): lambda: self._proved(request, self._hosts),
        }
        if (request.method, path) in routes:
            return routes[(request.method, path)]()
        if request.method == "POST" and path.startswith("/portal/connect/"):
            return self._proved(request, lambda sign_in: self._connect(request, sign_in))
        return _refusal(404, "not_found", "No such page.")

    def _sign_in_page(self, request):
        query = parse_qs(urlsplit(request.target).query)
        values = {name: query.get(name, [""])[0] for name in ("port", "code_challenge", "state", "login_hint")}
        if query.get("code_challenge_method") != ["S256"] or not values["port"].isdigit() or not values["state"]:
            return 400, b"<p>This sign-in address is not one the portal made.</p>", {"Content-Type": "text/html"}
        self.login_hints.append(values["login_hint"])
        page = secrets.token_hex(8)
        with self._lock:
            self._grants[page] = {**values, "code": None}
        code = proofs.confirmation_code(values["code_challenge"])
        html = (
            f"<!doctype html><title>Sign in</title><p>Confirm that Tavrel shows <b id=confirm>{code}</b>.</p>"
            f'<a id=approve href="{SIGN_IN}/approve?page={page}">Sign in</a> '
            f'<a id=cancel href="{SIGN_IN}/cancel?page={page}">Cancel</a>'
        )
        return 200, html.encode(), {"Content-Type": "text/html; charset=utf-8"}

    def _leave_page(self, request, approved):
        page = parse_qs(urlsplit(request.target).query).get("page", [""])[0]
        with self._lock:
            grant = self._grants.get(page)
            if grant is None or grant["code"] is not None:
                return 400, b"<p>This page has been used.</p>", {"Content-Type": "text/html"}
            grant["code"] = secrets.token_hex(16) if approved else ""
        back = f"http://127.0.0.1:{grant['port']}/callback?state={grant['state']}"
        back += f"&code={grant['code']}" if approved else "&error=access_denied"
        return 302, b"", {"Location": back}

    def _token(self, request):
        form = request.form
        with self._lock:
            grant = next((g for g in self._grants.values() if g["code"] and g["code"] == form.get("code")), None)
            if grant:
                grant["code"] = ""  # a code is good once
        if grant is None:
            return _refusal(400, "invalid_grant", "That sign-in code is not valid.")
        if not proofs.pkce_matches(form.get("code_verifier", ""), grant["code_challenge"]):
            return _refusal(400, "invalid_grant", "The code verifier does not match.")
        if form.get("port") != grant["port"]:
            return _refusal(400, "invalid_grant", "The code was issued for another listener.")
        key = None
        if "device_key" in form:
            key = proofs.read_public_key(form["device_key"])
            if key is None or form.get("proves_requests") != "1":
                return _refusal(400, "invalid_request", "The device key is not a P-256 public key.")
        keep = form.get("keep") != "0"
        sign_in = SignIn(self.tenant, self.subject, key, keep=keep)
        self.sign_ins.append(sign_in)
        return self._issue(sign_in, keep=keep)

    def _issue(self, sign_in, keep=True, rotate=True):
        sign_in.access_token = "at-" + secrets.token_urlsafe(24)
        if rotate:
            sign_in.refresh_token = "rt-" + secrets.token_urlsafe(24) if keep and sign_in.device_key else None
        answer = {
            "access_token": sign_in.access_token,
            "tenant": sign_in.tenant,
            "subject": sign_in.subject,
            "expires_in": self.access_lifetime_s,
            "expires_at_unix_ms": _now_ms() + self.access_lifetime_s * 1000,
            "refresh_token": sign_in.refresh_token if rotate else None,
            "keep_sign_in": keep,
        }
        if self.sign_in_lifetime_s is not None:
            answer["sign_in_ends_in"] = self.sign_in_lifetime_s
        return 200, answer, {}

    def _refresh(self, request):
        form = request.form
        token = form.get("refresh_token", "")
        sign_in = next((s for s in self.sign_ins if token and token in s.spent), None)
        if sign_in:  # a refresh token used twice: someone else has it, so the sign-in ends
            sign_in.ended = True
            return _refusal(400, "invalid_grant", "That refresh token was used already.")
        sign_in = next((s for s in self.sign_ins if not s.ended and s.refresh_token == token and token), None)
        if sign_in is None:
            return _refusal(400, "invalid_grant", "That refresh token is not valid.")
        if not proofs.refresh_proof_holds(sign_in.device_key, form.get("proof"), form.get("proof_time"), token):
            return _refusal(400, "invalid_proof", "The refresh proof does not hold.")
        sign_in.spent.add(token)
        sign_in.refreshes += 1
        return self._issue(sign_in)

    def _proved(self, request, then):
        """A call of a signed-in session: a live bearer token, and the device key's proof when it has one."""
        bearer = request.headers.get("authorization", "")
        token = bearer.removeprefix("Bearer ") if bearer.startswith("Bearer ") else None
        sign_in = next((s for s in self.sign_ins if token and s.access_token == token and not s.ended), None)
        if sign_in is None:
            return _refusal(401, "invalid_token", "Your sign-in has ended.")
        if sign_in.device_key is not None and not proofs.request_proof_holds(
            sign_in.device_key, request.headers.get("tavrel-proof"), request.method, request.target, token
        ):
            return _refusal(401, "invalid_proof", "The request's proof does not hold.")
        return then(sign_in)

    def _renew(self, sign_in):
        if self.rotate_on_renew and sign_in.refresh_token:
            sign_in.spent.add(sign_in.refresh_token)
            return self._issue(sign_in, keep=sign_in.keep)
        return self._issue(sign_in, rotate=False)

    def _sign_out(self, sign_in):
        sign_in.ended = True
        return 200, {}, {}

    def _hosts(self, _sign_in):
        hosts = []
        for desktop in self.desktops:
            entry = {
                "host": desktop.host,
                "display_name": desktop.display_name,
                "backend": desktop.backend,
                "online": desktop.online,
            }
            if desktop.session is not None:
                entry["session"] = desktop.session
            hosts.append(entry)
        return 200, {"hosts": hosts}, {}

    def _connect(self, request, _sign_in):
        parts = urlsplit(request.target)
        wanted = unquote(parts.path.removeprefix("/portal/connect/"))
        desktop = next((d for d in self.desktops if d.host == wanted), None)
        if desktop is None:
            return _refusal(404, "not_found", "No such desktop.")
        client_key = parse_qs(parts.query).get("client_key", [None])[0]
        self.connects_open.wait(60)
        desktop.connects.append(client_key)
        if desktop.backend == "dcv":
            return 200, {"dcv_uri": f"dcv://localhost:8443/?session={desktop.host}"}, {}
        fields = {"desktop": desktop.host, "desktop_name": desktop.display_name, "host": self.host_address}
        if client_key:
            fields["client_cert_sha256"] = client_key
        if desktop.lead:
            fields.update(desktop.lead(client_key))
        ticket = self.deployment.ticket(fields, extras={"issuer": self.origin})
        return 200, {"vesk_uri": ticket.link}, {}


@dataclass
class _Stream:
    size: int
    piece: bytes
    every_s: float
    head_every_s: float = 0.0


@dataclass
class Streamed:
    began: float  # time.monotonic()
    ended: float = 0.0
    sent: int = 0


def _refusal(status, error, description):
    return status, {"error": error, "error_description": description}, {}


class _Exchange(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    portal = None

    def log_message(self, *_):
        pass

    def do_GET(self):
        self._exchange()

    def do_POST(self):
        self._exchange()

    def _exchange(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        form = {}
        if self.headers.get("Content-Type", "").startswith("application/x-www-form-urlencoded"):
            form = {name: values[0] for name, values in parse_qs(body.decode(), keep_blank_values=True).items()}
        headers = {name.lower(): value for name, value in self.headers.items()}
        request = Seen(self.command, self.path, headers, form, body)
        self.portal.requests.append(request)
        answered = self.portal._route(request)
        if isinstance(answered, _Stream):
            return self._stream(answered)
        status, answer, extra = answered
        data = answer if isinstance(answer, bytes) else json.dumps(answer).encode()
        self.send_response(status)
        if not isinstance(answer, bytes):
            self.send_header("Content-Type", "application/json")
        for name, value in extra.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _stream(self, stream):
        streamed = Streamed(time.monotonic())
        self.portal.streams.append(streamed)
        try:
            if stream.head_every_s:
                head = (
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                    f"X-Slowly: {'.' * 64}\r\nContent-Length: {stream.size}\r\n\r\n"
                ).encode()
                for byte in head:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    streamed.sent += 1
                    time.sleep(stream.head_every_s)
                streamed.sent = 0
            else:
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(stream.size))
                self.end_headers()
            while streamed.sent < stream.size:
                piece = stream.piece[: stream.size - streamed.sent]
                self.wfile.write(piece)
                self.wfile.flush()
                streamed.sent += len(piece)
                time.sleep(stream.every_s)
        except OSError:
            pass  # the client stopped taking it
        finally:
            streamed.ended = time.monotonic()
            self.close_connection = True


def fingerprint(pem):
    """The SHA-256 of a PEM certificate's DER, in lower-case hexadecimal."""
    der = x509.load_pem_x509_certificate(pem.encode()).public_bytes(serialization.Encoding.DER)
    return hashlib.sha256(der).hexdigest()
