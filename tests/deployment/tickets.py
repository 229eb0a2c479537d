"""Deployment roots, ticket-signing certificates and signed tickets, as a portal issues them.

A ticket is the connect descriptor's JSON (the payload), signed by the deployment's ticket-signing certificate
over the signing label and the payload, and wrapped in a JSON envelope::

    {"v": 1, "payload": b64url(payload), "alg": "ES256", "sig": b64url(DER signature), "chain": [b64(DER), ...]}

The envelope is a ``.tavrel`` file's content as it stands, and ``tavrel://connect/`` followed by its unpadded
base64url is the ticket link. Typical use::

    deployment = Deployment()
    machine.trust(deployment.root_pem)           # however the test installs a root
    ticket = deployment.ticket(expires_in=600)   # a Ticket; ticket.link, ticket.file_text
    forged = deployment.ticket(alter=True)       # the payload changed after signing

Every knob that spoils a ticket says in its docstring which refusal it provokes.
"""

import base64
import datetime
import json
import time

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

# The build's default values. A build made with other values needs these changed to match.
SIGNING_LABEL = b"tavrel-ticket/1\x00"
TICKET_PURPOSE = x509.ObjectIdentifier("2.25.8314600125407316001")
RELAY_PURPOSE = x509.ObjectIdentifier("2.25.8314600125407316002")

LINK_PREFIX = "tavrel://connect/"


def b64url(data):
    """Unpadded base64url, the form of link data, payloads and signatures."""
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def b64(data):
    """Standard padded base64, the form of the chain's certificates."""
    return base64.b64encode(data).decode("ascii")


def _now():
    return datetime.datetime.now(datetime.timezone.utc)


class Authority:
    """A certificate and its private key: a root, an intermediate or a signing certificate.

    ``chain`` are the intermediates (Authority objects) that a server presents after the certificate, nearest first.
    """

    def __init__(self, certificate, key, chain=()):
        self.certificate = certificate
        self.key = key
        self.chain = list(chain)

    @property
    def der(self):
        """The certificate as DER bytes."""
        return self.certificate.public_bytes(serialization.Encoding.DER)

    @property
    def pem(self):
        """The certificate as PEM text, as a trust list or a ``ca.pem`` holds it."""
        return self.certificate.public_bytes(serialization.Encoding.PEM).decode("ascii")

    @property
    def sha256(self):
        """The SHA-256 fingerprint of the DER, in lower-case hexadecimal."""
        return self.certificate.fingerprint(hashes.SHA256()).hex()


def make_certificate(
    name,
    issuer=None,
    *,
    ca=False,
    purposes=(),
    dns_names=(),
    curve=None,
    rsa_bits=None,
    not_before=None,
    not_after=None,
):
    """Makes an ECDSA (or, with ``rsa_bits``, an RSA) certificate and key.

    ``issuer`` is the Authority that signs it; without one the certificate signs itself (a root). ``ca`` makes a
    certificate that may sign others. ``purposes`` are the object identifiers of its extended key usage; an empty
    list leaves the extension out. ``curve`` is a cryptography curve, P-256 unless given. ``not_before`` and
    ``not_after`` are aware datetimes: by default valid from a day ago for a year.
    """
    if rsa_bits:
        key = rsa.generate_private_key(public_exponent=65537, key_size=rsa_bits)
    else:
        key = ec.generate_private_key(curve or ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    now = _now()
    builder = (
        x509.CertificateBuilder()
        .subject_name(subject)
        .issuer_name(issuer.certificate.subject if issuer else subject)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(not_before or now - datetime.timedelta(days=1))
        .not_valid_after(not_after or now + datetime.timedelta(days=365))
        .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
        .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
    )
    if ca:
        usage = dict.fromkeys(
            ["digital_signature", "content_commitment", "key_encipherment", "data_encipherment", "key_agreement"],
            False,
        )
        builder = builder.add_extension(
            x509.KeyUsage(**usage, key_cert_sign=True, crl_sign=True, encipher_only=False, decipher_only=False),
            critical=True,
        )
    if issuer:
        builder = builder.add_extension(
            x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer.key.public_key()), critical=False
        )
    if purposes:
        builder = builder.add_extension(x509.ExtendedKeyUsage(list(purposes)), critical=False)
    if dns_names:
        builder = builder.add_extension(
            x509.SubjectAlternativeName([x509.DNSName(name) for name in dns_names]), critical=False
        )
    signer = issuer.key if issuer else key
    p384 = isinstance(signer, ec.EllipticCurvePrivateKey) and isinstance(signer.curve, ec.SECP384R1)
    hash_of = hashes.SHA384() if p384 else hashes.SHA256()
    return Authority(builder.sign(signer, hash_of), key)


def make_root(name="Tavrel test deployment"):
    """A deployment root: a self-signed CA, without an extended key usage."""
    return make_certificate(name, ca=True)


def make_ticket_signer(issuer, *, purposes=(TICKET_PURPOSE,), **options):
    """A ticket-signing certificate under ``issuer``, with the ticket-signing purpose in its extended key usage.

    ``purposes=()`` leaves the extension out and ``purposes=[ExtendedKeyUsageOID.SERVER_AUTH]`` lists another
    purpose only: either one makes tickets that are refused as not allowed to sign tickets. Other options are
    those of make_certificate, e.g. ``curve=ec.SECP384R1()`` for a key that cannot make an ES256 signature.
    """
    return make_certificate("Tavrel test ticket signer", issuer, purposes=purposes, **options)


def make_relay_certificate(issuer, dns_names=("localhost",), **options):
    """A relay's certificate: server authentication and the relay purpose, for the given names."""
    purposes = options.pop("purposes", (ExtendedKeyUsageOID.SERVER_AUTH, RELAY_PURPOSE))
    return make_certificate("Tavrel test relay", issuer, purposes=purposes, dns_names=dns_names, **options)


def make_rsa_server_chain(root, name, purposes, dns_names=("localhost",)):
    """A server certificate as public authorities sell them: RSA 2048 with SHA-256, under an RSA intermediate that
    ``root`` signed. The Authority's ``chain`` holds the intermediate."""
    intermediate = make_certificate("Tavrel test RSA intermediate", root, ca=True, rsa_bits=2048)
    server = make_certificate(name, intermediate, purposes=purposes, dns_names=dns_names, rsa_bits=2048)
    server.chain = [intermediate]
    return server


def descriptor(**fields):
    """A connect descriptor as a dict: a direct session to 127.0.0.1:4433 that runs out in ten minutes.

    Keyword arguments replace or add members; a value of ``...`` (Ellipsis) removes that member.
    """
    values = {
        "session": "session-1",
        "host": "127.0.0.1:4433",
        "desktop": "desktop-1",
        "media_token": "media-token-1",
        "relay_endpoint": None,
        "via_relay": False,
        "expires_at_unix_ms": int(time.time() * 1000) + 600_000,
        "host_cert_sha256": None,
        "p2p": False,
        "desktop_name": "Test desktop",
    }
    values.update(fields)
    return {name: value for name, value in values.items() if value is not ...}


def sign(signer, payload, *, label=SIGNING_LABEL):
    """The DER-encoded ECDSA signature with SHA-256 over the label and the payload bytes."""
    return signer.key.sign(label + payload, ec.ECDSA(hashes.SHA256()))


def envelope(payload, signer, chain=(), *, version=1, alg="ES256", signature=None):
    """The envelope as a dict: ``payload`` (bytes) signed by ``signer``, then ``chain`` (Authorities) after it.

    ``signature`` replaces the signature that ``signer`` would make.
    """
    return {
        "v": version,
        "payload": b64url(payload),
        "alg": alg,
        "sig": b64url(signature if signature is not None else sign(signer, payload)),
        "chain": [b64(authority.der) for authority in (signer, *chain)],
    }


def file_text(value):
    """A ``.tavrel`` file's content: the envelope's JSON (or any other JSON value), with a line break after it."""
    return json.dumps(value, separators=(",", ":")) + "\n"


def link(text, scheme="tavrel"):
    """The ticket link of an envelope's JSON text (or of any text): the scheme, "://connect/" and its base64url."""
    return f"{scheme}://connect/{b64url(text.strip().encode())}"


class Ticket:
    """One issued ticket, in each of the forms it travels in."""

    def __init__(self, descriptor, file_text, link):
        self.descriptor = descriptor  # the dict that was signed (before any alteration)
        self.file_text = file_text  # the content of a .tavrel file
        self.link = link  # the tavrel://connect/ link

    def standard_input(self, identity_line=None):
        """What the desktop program writes on the viewer's standard input: the link and perhaps an identity line."""
        return (self.link + "\n" + (identity_line + "\n" if identity_line else "")).encode()


def identity_line(certificate_der, private_key_der):
    """The client identity line: "tavrel-identity/1", then the certificate and PKCS#8 key DER in hexadecimal."""
    return f"tavrel-identity/1 {certificate_der.hex()} {private_key_der.hex()}"


def make_client_identity():
    """A fresh P-256 key and self-signed certificate, as (certificate DER, PKCS#8 key DER)."""
    authority = make_certificate("Tavrel test client")
    key = authority.key.private_bytes(
        serialization.Encoding.DER, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()
    )
    return authority.der, key


class Deployment:
    """A deployment's root, an intermediate and a ticket-signing certificate, and the tickets they sign.

    ``intermediate=False`` lets the root sign the ticket signer directly. Other options go to
    make_ticket_signer, so ``Deployment(signer_options={"purposes": ()})`` signs with a certificate that may not.
    """

    def __init__(self, name="Tavrel test deployment", *, intermediate=True, signer_options=None):
        self.root = make_root(name)
        # Every certificate below the root lists the ticket-signing purpose: the intermediate too.
        self.intermediate = (
            make_certificate(name + " intermediate", self.root, ca=True, purposes=(TICKET_PURPOSE,))
            if intermediate
            else None
        )
        self.signer = make_ticket_signer(self.intermediate or self.root, **(signer_options or {}))

    @property
    def root_pem(self):
        """The root as PEM text, to be trusted by the machine under test."""
        return self.root.pem

    def ticket(
        self,
        descriptor_fields=None,
        *,
        expires_in=600,
        extras=None,
        version=1,
        alg="ES256",
        alter=False,
        wrong_key=False,
        foreign=None,
        damage=False,
        unsigned=False,
        scheme="tavrel",
    ):
        """Issues a ticket. Without knobs it is one that the viewer accepts.

        - ``descriptor_fields``: members of the descriptor, as for descriptor().
        - ``expires_in``: seconds from now until it runs out; negative for an expired ticket ("expired N
          minute(s) ago", N whole minutes by a clock read in whole seconds, so -600 may show 9 or 10); up to five
          minutes late is still accepted.
        - ``extras``: further payload members, such as {"clipboard": "Both", "issuer": "portal"}.
        - ``version``: the envelope's ``v``; 2 or more gives "newer format (version N)".
        - ``alg``: the envelope's ``alg``; anything but "ES256" gives the algorithm refusal.
        - ``alter``: change the payload after signing ("changed after the portal signed it").
        - ``wrong_key``: sign with a key that is not the signing certificate's (the same refusal).
        - ``foreign``: another Deployment that signs instead ("not signed by a deployment this machine trusts").
        - ``damage``: cut the link short, so that its base64url has a lone character over ("damaged").
        - ``unsigned``: the bare descriptor, as an old portal sent it ("not signed").
        - ``scheme``: the link's scheme, "tavrel" or the older "vesk".
        """
        fields = {"expires_at_unix_ms": int(time.time() * 1000) + int(expires_in * 1000), **(descriptor_fields or {})}
        value = descriptor(**fields)
        if unsigned:
            text = file_text(value)
            return Ticket(value, text, link(text, scheme))
        issuer = foreign or self
        payload = json.dumps({**value, **(extras or {})}, separators=(",", ":")).encode()
        signature = sign(make_certificate("somebody else"), payload) if wrong_key else None
        chain = [issuer.intermediate] if issuer.intermediate else []
        sealed = envelope(payload, issuer.signer, chain, version=version, alg=alg, signature=signature)
        if alter:
            sealed["payload"] = b64url(payload.replace(b"session-1", b"session-2", 1) + b" ")
        text = file_text(sealed)
        made = link(text, scheme)
        if damage:
            made = made[: len(made) - (len(made) - len(LINK_PREFIX)) % 4 - 3]
        return Ticket(value, text, made)
