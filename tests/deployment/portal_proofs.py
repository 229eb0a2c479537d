"""What the portal checks of a client: PKCE, and the proofs that a sign-in's device key signs.

A device key is a P-256 key. The client sends its public key once, with the code exchange, as the unpadded
base64url of the 65-byte uncompressed point; each later request carries a proof: the unpadded base64url of r and
s (32 bytes each) of an ECDSA signature with SHA-256 over one of these texts, lines joined by a line feed::

    request:  REQUEST_LABEL, method, request target (path and query as sent), time in ms, sha256hex(access token)
    refresh:  REFRESH_LABEL, sha256hex(refresh token), time in ms

A request's proof travels in the header ``Tavrel-Proof: <time>.<signature>``; a refresh's in the form fields
``proof`` and ``proof_time``.
"""

import base64
import hashlib
import time

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature

# The build's default values. A build made with other values needs these changed to match.
REQUEST_LABEL = "tavrel-request-sig/1"
REFRESH_LABEL = "tavrel-refresh-sig/1"
CONFIRMATION_LABEL = b"tavrel-portal-sign-in-confirm/1\x00"

# How far a proof's time may lie from the portal's clock.
PROOF_WINDOW_MS = 5 * 60 * 1000


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def sha256_hex(text):
    return hashlib.sha256(text.encode()).hexdigest()


def pkce_matches(verifier, challenge):
    """RFC 7636's S256: the challenge is the unpadded base64url of the verifier's SHA-256."""
    return b64url(hashlib.sha256(verifier.encode("ascii")).digest()) == challenge


def confirmation_code(challenge):
    """The six digits shown beside a sign-in: two groups of three."""
    digest = hashlib.sha256(CONFIRMATION_LABEL + challenge.encode()).digest()
    number = int.from_bytes(digest[:4], "big") % 1_000_000
    return f"{number // 1000:03} {number % 1000:03}"


def read_public_key(text):
    """The device key from its wire form, or None when it is not a P-256 point."""
    try:
        point = b64url_decode(text)
        if len(point) != 65 or point[0] != 4:
            return None
        return ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), point)
    except ValueError:
        return None


def signature_holds(public_key, text, signature):
    try:
        raw = b64url_decode(signature)
    except ValueError:
        return False
    if len(raw) != 64:
        return False
    der = encode_dss_signature(int.from_bytes(raw[:32], "big"), int.from_bytes(raw[32:], "big"))
    try:
        public_key.verify(der, text.encode(), ec.ECDSA(hashes.SHA256()))
        return True
    except InvalidSignature:
        return False


def _fresh(time_text):
    if not time_text.isdigit():
        return False
    return abs(int(time_text) - int(time.time() * 1000)) <= PROOF_WINDOW_MS


def request_proof_holds(public_key, header, method, target, access_token):
    """Whether a ``Tavrel-Proof`` header proves this request: a recent time and a signature by the device key."""
    when, dot, signature = (header or "").partition(".")
    if not dot or not _fresh(when):
        return False
    text = "\n".join([REQUEST_LABEL, method, target, when, sha256_hex(access_token)])
    return signature_holds(public_key, text, signature)


def refresh_proof_holds(public_key, proof, proof_time, refresh_token):
    if not _fresh(proof_time or ""):
        return False
    text = "\n".join([REFRESH_LABEL, sha256_hex(refresh_token), proof_time])
    return signature_holds(public_key, text, proof or "")
