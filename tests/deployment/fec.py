"""The host's forward error correction for video datagrams, written here apart from the viewer's.

A frame's encoded `Packet` is cut into blocks of at most ``data_shards`` x ``shard_bytes`` bytes; each block's payload
is padded over its data shards and coded with a systematic Reed-Solomon erasure code over GF(2^8) (polynomial
x^8 + x^4 + x^3 + x^2 + 1): the Vandermonde matrix of row r, column c = r^c, times the inverse of its top square.
Every shard goes in a datagram of its own: kind byte 1, the 20-byte big-endian header, the shard. Typical use::

    for datagram in frame_datagrams(frame_id, packet_bytes, data_shards=4, parity_shards=2, shard_bytes=1000):
        connection.send_datagram_frame(datagram)
"""

import struct
from dataclasses import dataclass

VIDEO_SHARD = 1
AUDIO = 2
HEADER = struct.Struct(">QBBHHHI")


def _tables():
    exp, log = [0] * 512, [0] * 256
    value = 1
    for power in range(255):
        exp[power] = value
        log[value] = power
        value <<= 1
        if value & 0x100:
            value ^= 0x11D
    for power in range(255, 512):
        exp[power] = exp[power - 255]
    return exp, log


_EXP, _LOG = _tables()


def mul(a, b):
    return 0 if a == 0 or b == 0 else _EXP[_LOG[a] + _LOG[b]]


def inverse(a):
    return _EXP[255 - _LOG[a]]


def _invert(matrix):
    """Gauss-Jordan over the field; the matrix is square and invertible."""
    n = len(matrix)
    rows = [list(row) + [int(i == j) for j in range(n)] for i, row in enumerate(matrix)]
    for column in range(n):
        pivot = next(r for r in range(column, n) if rows[r][column])
        rows[column], rows[pivot] = rows[pivot], rows[column]
        scale = inverse(rows[column][column])
        rows[column] = [mul(scale, value) for value in rows[column]]
        for r in range(n):
            factor = rows[r][column]
            if r != column and factor:
                rows[r] = [value ^ mul(factor, pivot_value) for value, pivot_value in zip(rows[r], rows[column])]
    return [row[n:] for row in rows]


def coding_matrix(data_shards, parity_shards):
    """All rows: the identity, then the parity rows."""
    total = data_shards + parity_shards
    vandermonde = [[_power(r, c) for c in range(data_shards)] for r in range(total)]
    top = _invert(vandermonde[:data_shards])
    return [[_dot(row, [top[i][c] for i in range(data_shards)]) for c in range(data_shards)] for row in vandermonde]


def _power(base, exponent):
    value = 1
    for _ in range(exponent):
        value = mul(value, base)
    return value


def _dot(left, right):
    total = 0
    for a, b in zip(left, right):
        total ^= mul(a, b)
    return total


def _scaled(coefficient, shard):
    """coefficient x shard, byte by byte, through a translation table."""
    return shard.translate(bytes(mul(coefficient, x) for x in range(256)))


def parity(data, parity_shards):
    """The parity shards of equal-length data shards."""
    matrix = coding_matrix(len(data), parity_shards)
    length = len(data[0])
    out = []
    for row in matrix[len(data) :]:
        total = 0
        for coefficient, shard in zip(row, data):
            total ^= int.from_bytes(_scaled(coefficient, shard), "big")
        out.append(total.to_bytes(length, "big"))
    return out


@dataclass
class ShardDatagram:
    frame_id: int
    block: int
    index: int
    data_shards: int
    bytes: bytes  # the whole datagram


def frame_shards(frame_id, payload, *, data_shards, parity_shards, shard_bytes):
    """Every shard datagram of one frame, block by block, data shards first."""
    block_payload = data_shards * shard_bytes
    pieces = [payload[at : at + block_payload] for at in range(0, len(payload), block_payload)] or [b""]
    if len(pieces) > 255:
        raise ValueError(f"a frame of {len(payload)} bytes needs {len(pieces)} blocks; 255 is the most")
    shards = []
    for block, piece in enumerate(pieces):
        length = max(1, -(-len(piece) // data_shards))
        padded = piece.ljust(length * data_shards, b"\0")
        data = [padded[i * length : (i + 1) * length] for i in range(data_shards)]
        coded = data + (parity(data, parity_shards) if parity_shards else [])
        for index, shard in enumerate(coded):
            header = HEADER.pack(frame_id, block, len(pieces), data_shards, parity_shards, index, len(piece))
            shards.append(ShardDatagram(frame_id, block, index, data_shards, bytes([VIDEO_SHARD]) + header + shard))
    return shards
