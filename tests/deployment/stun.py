"""STUN binding requests and answers as the relay's second port and the punch speak them (RFC 8489 layout).

Written from the RFC alone, to check the product's reading and writing from outside: every message carries
MESSAGE-INTEGRITY-SHA256 under a shared key and ends with FINGERPRINT. Typical use::

    request = decode(datagram, key)              # a Message, or raises StunRefused with the reason
    answer = encode(SUCCESS, request.transaction, key, mapped=("192.0.2.1", 4000))
"""

import hashlib
import hmac
import ipaddress
import os
import struct
import zlib
from dataclasses import dataclass

COOKIE = 0x2112A442
REQUEST = 0x0001
SUCCESS = 0x0101

XOR_MAPPED_ADDRESS = 0x0020
USERNAME = 0x0006
MARKER = 0xC0B1
INTEGRITY_SHA256 = 0x001C
FINGERPRINT = 0x8028
FINGERPRINT_XOR = 0x5354554E


class StunRefused(Exception):
    """The datagram is not an authentic message of ours; the text says why."""


@dataclass
class Message:
    kind: int  # REQUEST or SUCCESS
    transaction: bytes
    mapped: tuple = None  # (ip text, port) of a success answer
    username: bytes = None


def transaction_id():
    return os.urandom(12)


def _attribute(kind, value):
    return struct.pack("!HH", kind, len(value)) + value + b"\0" * (-len(value) % 4)


def _with_length(message, length):
    return message[:2] + struct.pack("!H", length) + message[4:]


def _mask(transaction):
    return struct.pack("!I", COOKIE) + transaction


def _xor_address(ip_text, port, transaction):
    ip = ipaddress.ip_address(ip_text)
    family = 1 if ip.version == 4 else 2
    masked = bytes(a ^ b for a, b in zip(ip.packed, _mask(transaction)))
    return struct.pack("!BBH", 0, family, port ^ (COOKIE >> 16)) + masked


def _read_xor_address(value, transaction):
    if len(value) < 4 or (value[1], len(value)) not in ((1, 8), (2, 20)):
        raise StunRefused("malformed XOR-MAPPED-ADDRESS")
    port = struct.unpack("!H", value[2:4])[0] ^ (COOKIE >> 16)
    packed = bytes(a ^ b for a, b in zip(value[4:], _mask(transaction)))
    return str(ipaddress.ip_address(packed)), port


def encode(kind, transaction, key, *, mapped=None, username=None, marker=False):
    """The bytes of one message as the product writes it; `mapped` is the (ip, port) of a success answer."""
    parts = []
    if kind == SUCCESS:
        parts.append((XOR_MAPPED_ADDRESS, _xor_address(*mapped, transaction)))
    if username is not None:
        parts.append((USERNAME, username))
    if marker:
        parts.append((MARKER, b""))
    return assemble(kind, transaction, parts + [(INTEGRITY_SHA256, key), (FINGERPRINT, None)])


def assemble(kind, transaction, parts):
    """A message of `parts` in the order given, to garble at will: (type, value) pairs, where the value of
    INTEGRITY_SHA256 is the key it is computed with and that of FINGERPRINT is None, each then computed for its
    own place."""
    length = sum(
        4 + len(value) + (-len(value) % 4) for kind_, value in parts if kind_ not in (INTEGRITY_SHA256, FINGERPRINT)
    )
    length += sum(36 for kind_, _ in parts if kind_ == INTEGRITY_SHA256) + sum(
        8 for kind_, _ in parts if kind_ == FINGERPRINT
    )
    message = struct.pack("!HHI", kind, length, COOKIE) + transaction
    for attribute, value in parts:
        if attribute == INTEGRITY_SHA256:
            covered = _with_length(message, len(message) + 36 - 20)
            value = hmac.new(value, covered, hashlib.sha256).digest()
        elif attribute == FINGERPRINT and value is None:
            covered = _with_length(message, len(message) + 8 - 20)
            value = struct.pack("!I", zlib.crc32(covered) ^ FINGERPRINT_XOR)
        message += _attribute(attribute, value)
    return message


def decode(datagram, key):
    """The Message, or StunRefused."""
    if len(datagram) < 20 or datagram[0] >= 4:
        raise StunRefused("not STUN")
    kind, length, cookie = struct.unpack("!HHI", datagram[:8])
    if cookie != COOKIE or length % 4 or length + 20 != len(datagram):
        raise StunRefused("bad header")
    message = Message(kind, bytes(datagram[8:20]))
    authentic = fingerprinted = False
    at = 20
    while at + 4 <= len(datagram):
        attribute, size = struct.unpack("!HH", datagram[at : at + 4])
        end = at + 4 + size
        value = datagram[at + 4 : end]
        if end > len(datagram):
            raise StunRefused("attribute past the end")
        if authentic and attribute != FINGERPRINT:
            raise StunRefused("attribute after the integrity")
        covered = _with_length(datagram[:at], end - 20)
        if attribute == INTEGRITY_SHA256:
            if not hmac.compare_digest(value, hmac.new(key, covered, hashlib.sha256).digest()):
                raise StunRefused("bad integrity")
            authentic = True
        elif attribute == FINGERPRINT:
            if size != 4 or struct.unpack("!I", value)[0] != zlib.crc32(covered) ^ FINGERPRINT_XOR:
                raise StunRefused("bad fingerprint")
            fingerprinted = True
        elif attribute == XOR_MAPPED_ADDRESS:
            message.mapped = _read_xor_address(value, message.transaction)
        elif attribute == USERNAME:
            message.username = bytes(value)
        at = end + (-size % 4)
    if not authentic or not fingerprinted:
        raise StunRefused("integrity or fingerprint missing")
    if kind not in (REQUEST, SUCCESS) or (kind == SUCCESS and message.mapped is None):
        raise StunRefused(f"not a binding request or answer: {kind:#06x}")
    return message
