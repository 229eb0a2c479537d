"""The media stream's messages in the compact binary layout, read and written by the deployment's own code.

Every type is declared once, as a field list, and reading and writing both follow from it. Numbers are
little-endian; a text, a byte string or a sequence is a u64 count and its contents; an optional value is one byte
(0 absent, 1 present) and the value; an enumeration is a u32 variant index and that variant's fields. On a stream
each message is a frame: a big-endian u32 body length, then the body. Records read back as dicts, variants as
``Variant(name, value)``. Typical use::

    body = encode(HOST_TO_CLIENT, Variant("End"))
    message = decode(CLIENT_TO_HOST, body)         # Variant("Hello", {"version": 5, ...})
    stream_bytes = media_frame(body)
"""

import ipaddress
import struct
from typing import NamedTuple

MEDIA_FRAME_MOST = 67_108_864


class WireError(ValueError):
    """Bytes that do not read as the expected type."""


class Variant(NamedTuple):
    """One value of an enumeration: the variant's name and its fields (a dict, one value, or None)."""

    name: str
    value: object = None


class Reader:
    """A cursor over one message body."""

    def __init__(self, data):
        self._data = memoryview(data)
        self._at = 0

    def take(self, count):
        if count > len(self._data) - self._at:
            raise WireError("unexpected end of file")
        part = self._data[self._at : self._at + count]
        self._at += count
        return bytes(part)

    @property
    def remaining(self):
        return len(self._data) - self._at


class _Number:
    def __init__(self, code):
        self._struct = struct.Struct("<" + code)

    def write(self, out, value):
        out += self._struct.pack(value)

    def read(self, reader):
        return self._struct.unpack(reader.take(self._struct.size))[0]


U8, U16, U32, U64 = _Number("B"), _Number("H"), _Number("I"), _Number("Q")
I8, I32, F32 = _Number("b"), _Number("i"), _Number("f")


class _Bool:
    def write(self, out, value):
        out.append(1 if value else 0)

    def read(self, reader):
        byte = reader.take(1)[0]
        if byte > 1:
            raise WireError(f"invalid u8 while decoding bool, expected 0 or 1, found {byte}")
        return byte == 1


class _Bytes:
    def write(self, out, value):
        U64.write(out, len(value))
        out += value

    def read(self, reader):
        return reader.take(U64.read(reader))


class _Text:
    def write(self, out, value):
        _Bytes().write(out, value.encode())

    def read(self, reader):
        count = U64.read(reader)
        if count > reader.remaining:
            raise WireError("a text longer than the input")
        try:
            return reader.take(count).decode()
        except UnicodeDecodeError as error:
            raise WireError(f"string is not valid utf8: {error}") from None


BOOL, BYTES, TEXT = _Bool(), _Bytes(), _Text()


class Opt:
    def __init__(self, inner):
        self._inner = inner

    def write(self, out, value):
        out.append(0 if value is None else 1)
        if value is not None:
            self._inner.write(out, value)

    def read(self, reader):
        marker = reader.take(1)[0]
        if marker > 1:
            raise WireError(f"tag for enum is not valid, found {marker}")
        return self._inner.read(reader) if marker else None


class Seq:
    def __init__(self, inner):
        self._inner = inner

    def write(self, out, values):
        U64.write(out, len(values))
        for value in values:
            self._inner.write(out, value)

    def read(self, reader):
        return [self._inner.read(reader) for _ in range(U64.read(reader))]


class Tuple:
    def __init__(self, *parts):
        self._parts = parts

    def write(self, out, values):
        for part, value in zip(self._parts, values, strict=True):
            part.write(out, value)

    def read(self, reader):
        return tuple(part.read(reader) for part in self._parts)


class Record:
    """Fields in declared order; a value is a dict of them."""

    def __init__(self, *fields):
        self.fields = fields  # (name, type) pairs

    def write(self, out, value):
        for name, kind in self.fields:
            kind.write(out, value[name])

    def read(self, reader):
        return {name: kind.read(reader) for name, kind in self.fields}


class Enum:
    """Variants in declared order: (name, type or None). The index on the wire is the position."""

    def __init__(self, *variants):
        self._variants = variants
        self._index = {name: index for index, (name, _) in enumerate(variants)}

    def write(self, out, value):
        if isinstance(value, str):
            value = Variant(value)
        index = self._index[value.name]
        U32.write(out, index)
        kind = self._variants[index][1]
        if kind is not None:
            kind.write(out, value.value)

    def read(self, reader):
        index = U32.read(reader)
        if index >= len(self._variants):
            raise WireError(f"invalid value: {index}, expected variant index 0 <= i < {len(self._variants)}")
        name, kind = self._variants[index]
        return Variant(name, None if kind is None else kind.read(reader))


def plain(*names):
    """An enumeration whose variants carry nothing; its values are the variant names."""
    return _PlainEnum(*[(name, None) for name in names])


class _PlainEnum(Enum):
    def read(self, reader):
        return super().read(reader).name


class _SocketAddress:
    """Index 0: IPv4 octets and a u16 port; index 1: IPv6 octets and a u16 port. A value is (host text, port)."""

    def write(self, out, value):
        address = ipaddress.ip_address(value[0])
        U32.write(out, 0 if address.version == 4 else 1)
        out += address.packed
        U16.write(out, value[1])

    def read(self, reader):
        index = U32.read(reader)
        if index > 1:
            raise WireError(f"invalid value: {index}, expected an IPv4 or an IPv6 socket address")
        octets = reader.take(4 if index == 0 else 16)
        return (str(ipaddress.ip_address(octets)), U16.read(reader))


def encode(kind, value):
    """The body of one value of `kind`."""
    out = bytearray()
    kind.write(out, value)
    return bytes(out)


def decode(kind, body):
    """One value of `kind` from the front of `body`; bytes after it are ignored, as both ends do."""
    return kind.read(Reader(body))


def media_frame(body):
    """One frame of the media stream or a lane: the big-endian length, then the body."""
    return struct.pack("!I", len(body)) + body


class FrameTooLarge(WireError):
    pass


class MediaFrames:
    """Collects a stream's bytes and hands out each complete frame's body, refusing a length over `most`."""

    def __init__(self, most=MEDIA_FRAME_MOST):
        self._buffer = bytearray()
        self._most = most

    def feed(self, data):
        self._buffer += data
        bodies = []
        while len(self._buffer) >= 4:
            (length,) = struct.unpack("!I", self._buffer[:4])
            if length > self._most:
                raise FrameTooLarge(f"media frame too large: {length} bytes (max {self._most})")
            if len(self._buffer) < 4 + length:
                break
            bodies.append(bytes(self._buffer[4 : 4 + length]))
            del self._buffer[: 4 + length]
        return bodies


# The types, in the order and with the names that both ends hold.

VIDEO_CODECS = ("Av1", "Hevc", "H264", "Mjpeg", "Rle", "Qoi", "Vp8")
VideoCodec = plain(*VIDEO_CODECS)
CodecTier = plain("Hardware", "Software")
AudioCodec = plain("Opus", "Pcm")
ClipboardDirection = plain("None", "HostToClient", "ClientToHost", "Both")
FolderAccess = plain("None", "ReadOnly", "ReadWrite")
CandidateKind = plain("Host", "ServerReflexive", "PeerReflexive")
NatType = plain("EndpointIndependent", "PortDependent", "AddressChanges", "Unknown")
PayloadForm = plain("Raw", "Zstd")
PenPhase = plain("Hover", "Down", "Move", "Up", "Away")
MouseButton = Enum(("Left", None), ("Right", None), ("Middle", None), ("Other", U8))

SIZE = Tuple(U32, U32)
CodecSupport = Record(("codec", VideoCodec), ("tier", CodecTier))
Candidate = Record(("kind", CandidateKind), ("addr", _SocketAddress()))
ClientDescription = Record(("name", TEXT), ("version", TEXT), ("os", TEXT), ("kind", TEXT))
StageTimings = Record(("capture_us", U32), ("encode_us", U32), ("send_queue_us", U32))
MonitorInfo = Record(
    ("monitor_id", U16), ("width", U32), ("height", U32), ("origin_x", I32), ("origin_y", I32), ("refresh_hz", U32)
)
EncodedPacket = Record(
    ("pts_ms", U64),
    ("keyframe", BOOL),
    ("rung", U64),
    ("codec", VideoCodec),
    ("width", U32),
    ("height", U32),
    ("timings", StageTimings),
    ("data", BYTES),
    ("monitor_id", U16),
)
AudioPacket = Record(
    ("seq", U64), ("pts_ms", U64), ("codec", AudioCodec), ("sample_rate", U32), ("channels", U8), ("data", BYTES)
)
AudioDatagram = Record(("current", AudioPacket), ("previous", Opt(AudioPacket)))
BurstReport = Tuple(U32, U32, U32, U32)
ClipboardWire = Record(("form", PayloadForm), ("bytes", BYTES))

Hello = Record(
    ("version", U16),
    ("build", TEXT),
    ("session", TEXT),
    ("media_token", TEXT),
    ("initial_size", Opt(SIZE)),
    ("render_size", Opt(SIZE)),
    ("max_fps", Opt(U32)),
    ("ten_bit", BOOL),
    ("max_monitors", U16),
    ("reduce_colour", BOOL),
    ("codecs", Seq(CodecSupport)),
    ("datagrams", BOOL),
    ("reserved_count", Opt(U32)),
    ("reserved_flag", BOOL),
    ("candidates", Seq(Candidate)),
    ("nat_type", Opt(NatType)),
    ("full_resolution", BOOL),
    ("hdr10", BOOL),
    ("chroma_444", BOOL),
    ("client", Opt(ClientDescription)),
    ("client_cert_sha256", Opt(TEXT)),
)
LinkReport = Record(
    ("loss", F32),
    ("goodput_kbps", U32),
    ("received_kbps", U32),
    ("rtt_ms", U32),
    ("arrival_skew_ms", Opt(I32)),
    ("datagram_bursts", Opt(BurstReport)),
    ("audio_loss_pct", U8),
    ("decoder_stalls", U32),
    ("bytes", U64),
    ("interval_ms", U32),
)
INPUT_EVENT = Enum(
    ("Pointer", Record(("x", U16), ("y", U16), ("monitor", U16))),
    ("PointerDelta", Record(("dx", I32), ("dy", I32))),
    ("Button", Record(("button", MouseButton), ("down", BOOL))),
    ("Wheel", Record(("dx", I32), ("dy", I32))),
    ("Key", Record(("code", U32), ("down", BOOL))),
    ("Text", Tuple(U16, BYTES)),
    ("CtrlAltDel", None),
    (
        "Pen",
        Record(
            ("x", U16),
            ("y", U16),
            ("monitor", U16),
            ("phase", PenPhase),
            ("pressure", Opt(U16)),
            ("tilt", Opt(Tuple(I8, I8))),
            ("rotation", Opt(U16)),
            ("buttons", U8),
        ),
    ),
)
CLIENT_TO_HOST = Enum(
    ("Hello", Hello),
    ("LinkReport", LinkReport),
    ("ClientAudio", AudioPacket),
    ("Input", INPUT_EVENT),
    ("Leaving", None),
    ("RequestKeyframe", None),
    ("ClientClipboard", TEXT),
    ("Resize", Record(("width", U32), ("height", U32), ("monitor", U16))),
    ("AudioOn", BOOL),
    ("MaxFrameRate", Opt(U32)),
    (
        "Echo",
        Record(
            ("token", U64),
        ),
    ),
    ("WordSequence", Tuple(U64, Seq(U16))),
    ("FullResolution", BOOL),
)
Accepted = Record(
    ("build", TEXT),
    ("ten_bit", BOOL),
    ("hdr10", BOOL),
    ("chroma_444", BOOL),
    ("datagram_video", BOOL),
    ("datagram_audio", BOOL),
    ("clipboard", ClipboardDirection),
    ("folder", FolderAccess),
    ("monitors", Seq(MonitorInfo)),
    ("candidates", Seq(Candidate)),
)
HOST_TO_CLIENT = Enum(
    ("Accepted", Accepted),
    ("Clipboard", TEXT),
    ("Packet", EncodedPacket),
    ("Audio", AudioPacket),
    ("Error", TEXT),
    ("End", None),
    (
        "EchoReply",
        Record(
            ("token", U64),
        ),
    ),
    (
        "CursorShape",
        Record(
            ("serial", U64), ("width", U16), ("height", U16), ("hotspot_x", U16), ("hotspot_y", U16), ("rgba", BYTES)
        ),
    ),
    ("CursorState", Record(("serial", U64), ("x", U16), ("y", U16), ("visible", BOOL))),
    ("CursorEmbedded", BOOL),
    ("HostDisplayChanged", Record(("monitor_id", U16), ("width", U32), ("height", U32))),
)
FEATURE_ANSWER = Seq(TEXT)

# The security-key lane: the desktop's browsers' calls, and the viewer's answers.
WEBAUTHN_TO_CLIENT = Enum(
    ("Request", Record(("id", U32), ("kind", plain("Create", "Get")), ("json", TEXT))),
    ("Cancel", U32),
)
WEBAUTHN_TO_HOST = Enum(
    ("Asking", U32),
    ("Credential", Record(("id", U32), ("json", BYTES))),
    ("Refused", Record(("id", U32), ("name", TEXT), ("message", TEXT))),
)
