"""Writes the fuzz targets' seed inputs into tests/fuzz/corpus/<target>/seed-*.

The seeds are made by the test deployment's own writers, so that the fuzzers start from what a real peer sends.
Run it inside the toolchain (`./dev exec python3 tests/fuzz/make_seeds.py`) after changing a layout; findings in
the corpus are kept as they are.
"""

import base64
import json
import pathlib
import struct

from deployment import fec, media_wire, stun, tickets
from deployment.media_wire import Variant

HERE = pathlib.Path(__file__).parent
CORPUS = HERE / "corpus"
FIXTURES = HERE.parent / "unit" / "playback" / "video" / "fixtures"
STUN_KEY = b"fuzzing key"


def pieces(*datagrams):
    """The fuzz targets' way of carrying many datagrams in one input."""
    return b"".join(struct.pack(">H", len(datagram)) + datagram for datagram in datagrams)


def packet(pts_ms, data, codec="Rle", width=4, height=2):
    return {
        "pts_ms": pts_ms,
        "keyframe": True,
        "rung": 3,
        "codec": Variant(codec),
        "width": width,
        "height": height,
        "timings": {"capture_us": 1, "encode_us": 2, "send_queue_us": 3},
        "data": data,
        "monitor_id": 0,
    }


def audio(seq):
    return {
        "seq": seq,
        "pts_ms": 20 * seq,
        "codec": Variant("Opus"),
        "sample_rate": 48000,
        "channels": 2,
        "data": b"\xfc\xff\xfe",
    }


def wire_seeds():
    host = media_wire.HOST_TO_CLIENT
    accepted = {
        "build": "host 1.0",
        "ten_bit": False,
        "hdr10": False,
        "chroma_444": False,
        "datagram_video": True,
        "datagram_audio": True,
        "clipboard": Variant("Both"),
        "folder": Variant("ReadOnly"),
        "monitors": [{"monitor_id": 0, "width": 1920, "height": 1080, "origin_x": 0, "origin_y": 0, "refresh_hz": 60}],
        "candidates": [],
    }
    cursor = {"serial": 7, "width": 2, "height": 1, "hotspot_x": 0, "hotspot_y": 0, "rgba": bytes(8)}
    yield media_wire.encode(host, Variant("Accepted", accepted))
    yield media_wire.encode(host, Variant("Packet", packet(10, b"\x00\x08\x01\x08\x02")))
    yield media_wire.encode(host, Variant("Audio", audio(5)))
    yield media_wire.encode(host, Variant("CursorShape", cursor))
    yield media_wire.encode(host, Variant("Clipboard", "copied text"))
    yield media_wire.encode(host, Variant("End"))
    yield media_wire.encode(media_wire.ClipboardWire, {"form": Variant("Raw"), "bytes": b"hello"})
    yield media_wire.encode(media_wire.AudioDatagram, {"current": audio(6), "previous": audio(5)})


def datagram_seeds():
    frames = [media_wire.encode(media_wire.EncodedPacket, packet(100 + i, bytes([0, 8, i, 8, i]))) for i in range(3)]
    whole = [
        shard.bytes
        for i, frame in enumerate(frames)
        for shard in fec.frame_shards(i, frame, data_shards=1, parity_shards=0, shard_bytes=64)
    ]
    yield pieces(*whole)
    big = media_wire.encode(media_wire.EncodedPacket, packet(200, bytes([0]) + bytes([8, 5]) * 300))
    coded = fec.frame_shards(7, big, data_shards=4, parity_shards=2, shard_bytes=96)
    # Two data shards lost: the parity rebuilds them.
    yield pieces(*[shard.bytes for shard in coded if shard.index not in (0, 2)])
    yield pieces(
        bytes([fec.AUDIO]) + media_wire.encode(media_wire.AudioDatagram, {"current": audio(2), "previous": None})
    )


def tunnel_seeds():
    whole = b"\x00" + b"a quic packet"
    first, second = b"\x01\x00\x07\x00\x02" + b"half one", b"\x01\x00\x07\x01\x02" + b"half two"
    yield pieces(whole, second, first, b"\x02")
    yield b"\x02\x00\x09" + bytes(range(40))
    yield struct.pack(">HH", 300, 9) + bytes(range(256)) * 8  # a packet that goes in chunks


def stun_seeds():
    transaction = bytes(range(12))
    yield stun.encode(stun.REQUEST, transaction, STUN_KEY)
    yield stun.encode(stun.REQUEST, transaction, STUN_KEY, username=b"viewer:host", marker=True)
    yield stun.encode(stun.SUCCESS, transaction, STUN_KEY, mapped=("192.0.2.7", 40000))
    yield stun.encode(stun.SUCCESS, transaction, STUN_KEY, mapped=("2001:db8::5", 443))


def ticket_seeds():
    root = tickets.make_root()
    signer = tickets.make_ticket_signer(root)
    payload = json.dumps(tickets.descriptor(expires_at_unix_ms=1_900_000_000_000, relay_endpoint="relay:443")).encode()
    text = tickets.file_text(tickets.envelope(payload, signer))
    yield text.encode()
    yield tickets.link(text).encode()
    yield payload
    yield json.dumps([1, "cA", "ES256", "cw", ["Yw=="]]).encode()


def trust_list_seeds():
    der = b"a root certificate's DER, which nobody here parses: 0123456789"
    block = "-----BEGIN CERTIFICATE-----\n" + base64.b64encode(der).decode() + "\n-----END CERTIFICATE-----\n"
    yield (
        "# Tavrel's trusted deployment roots\n\n# Source: https://Portal.example:443/ca.pem\n# Added: 2026-12-08\n"
        "# Subject: CN=Test\n# Portal: https://other.example:8443/\n" + block
    ).encode()
    yield ("# Source: x\n-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" + block).encode()


def json_seeds():
    yield b'{"flag":true,"signed_number":-5,"small":7,"text":"a\\u00e9\\ud83d\\ude00","list":["x"],"table":{"k":1}}'
    yield b'[false,0,1,"",null,{}]'
    yield b'{"unknown":[[[{"deep":[1,2,{"a":null}]}]]],"text":"\\"\\\\\\/\\b\\f\\n\\r\\t"}'


def rle_seeds():
    yield bytes([2, 2, 0, 16, 7])  # a 2x2 BGRA picture of one colour
    yield bytes([4, 2, 1, 8, 16, 4, 128])  # 4x2 NV12, luma only


def url_seeds():
    yield b"https://user:pw@Portal.Example:443/a/./b/../c?x=1#top"
    yield b"http://[::1]:8080/callback?code=abc&state=xyz"
    yield b"portal.example.com:8443"
    yield b"dcv://host.example:8443/session?id=5"


def loopback_seeds():
    yield b"GET /callback?code=c0de&state=k3Jd9aQ0zXw HTTP/1.1\r\nHost: 127.0.0.1:50000\r\n\r\n"
    yield b"GET /callback?error=access_denied&state=k3Jd9aQ0zXw HTTP/1.1\r\n\r\n"
    yield b"tavrel://signed-in?code=abc&state=k3Jd9aQ0zXw"


def video_seeds(names, most=4096):
    for name in names:
        yield (FIXTURES / name).read_bytes()[:most]


SEEDS = {
    "annex_b": lambda: video_seeds(["h264.264", "hdr10.265", "hdr10_sei.265", "yuv444.265", "hdr10_meta.ivf"]),
    "datagrams": datagram_seeds,
    "hevc": lambda: video_seeds(["hevc444_8.265", "hevc444_10.265", "hdr10.265"], most=1 << 16),
    "json": json_seeds,
    "loopback_request": loopback_seeds,
    "rle": rle_seeds,
    "stun": stun_seeds,
    "ticket": ticket_seeds,
    "trust_list": trust_list_seeds,
    "tunnel": tunnel_seeds,
    "url": url_seeds,
    "wire": wire_seeds,
}


def main():
    for target, make in SEEDS.items():
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.glob("seed-*"):
            old.unlink()
        for number, seed in enumerate(make()):
            (folder / f"seed-{number}").write_bytes(seed)


if __name__ == "__main__":
    main()
