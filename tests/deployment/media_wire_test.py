"""The host's own reading and writing of the media messages, against the layout's worked examples."""

import pytest

from . import media_wire as wire
from .media_viewer import hello


@pytest.mark.parametrize(
    "kind, value, expected",
    [
        (wire.CLIENT_TO_HOST, wire.Variant("RequestKeyframe"), "05000000"),
        (wire.CLIENT_TO_HOST, wire.Variant("Echo", {"token": 1}), "0a000000" + "0100000000000000"),
        (wire.CLIENT_TO_HOST, wire.Variant("MaxFrameRate", None), "0900000000"),
        (wire.CLIENT_TO_HOST, wire.Variant("MaxFrameRate", 30), "09000000011e000000"),
        (wire.TEXT, "abc", "0300000000000000616263"),
        (wire.Candidate, {"kind": "Host", "addr": ("127.0.0.1", 0x1234)}, "00000000" + "00000000" + "7f0000013412"),
        (
            wire.INPUT_EVENT,
            wire.Variant("Button", {"button": wire.Variant("Other", 1), "down": True}),
            "02000000030000000101",
        ),
    ],
)
def test_writes_the_layouts_worked_examples_and_reads_them_back(kind, value, expected):
    assert wire.encode(kind, value).hex() == expected
    assert wire.decode(kind, bytes.fromhex(expected) + b"trailing bytes are ignored") == value


def test_sizes_of_the_viewers_messages():
    empty = hello("", "", codecs=(), build="", initial_size=None, max_fps=None, client=None)
    assert len(wire.encode(wire.CLIENT_TO_HOST, wire.Variant("Hello", empty))) == 62
    report = {"loss": 0.5, "goodput_kbps": 1, "received_kbps": 2, "rtt_ms": 3, "arrival_skew_ms": None}
    report |= {"datagram_bursts": None, "audio_loss_pct": 4, "decoder_stalls": 5, "bytes": 6, "interval_ms": 7}
    assert len(wire.encode(wire.CLIENT_TO_HOST, wire.Variant("LinkReport", report))) == 39
    report |= {"arrival_skew_ms": -1, "datagram_bursts": (1, 2, 3, 4)}
    assert len(wire.encode(wire.CLIENT_TO_HOST, wire.Variant("LinkReport", report))) == 59
    ipv6 = {"kind": "PeerReflexive", "addr": ("::1", 9)}
    assert wire.decode(wire.Candidate, wire.encode(wire.Candidate, ipv6)) == ipv6


@pytest.mark.parametrize(
    "kind, body, text",
    [
        (wire.HOST_TO_CLIENT, "0b000000", "variant index 0 <= i < 11"),
        (wire.HOST_TO_CLIENT, "06000000" + "0000000000", "unexpected end of file"),
        (wire.HOST_TO_CLIENT, "0900000002", "invalid u8 while decoding bool, expected 0 or 1, found 2"),
        (wire.Opt(wire.U32), "02", "tag for enum is not valid, found 2"),
        (wire.TEXT, "ffffffff00000000" + "61", "a text longer than the input"),
        (wire.TEXT, "0100000000000000" + "ff", "string is not valid utf8"),
        (wire.BYTES, "0000000001000000" + "00" * 10, "unexpected end of file"),
    ],
)
def test_refuses_what_does_not_read(kind, body, text):
    with pytest.raises(wire.WireError, match=text):
        wire.decode(kind, bytes.fromhex(body))


def test_frames_are_refused_by_their_length_alone():
    frames = wire.MediaFrames()
    assert frames.feed(wire.media_frame(b"\x05\x00\x00\x00")[:5]) == []
    assert frames.feed(b"\x00\x00\x00") == [b"\x05\x00\x00\x00"]
    with pytest.raises(wire.FrameTooLarge, match=r"67108865 bytes \(max 67108864\)"):
        wire.MediaFrames().feed((67_108_865).to_bytes(4, "big"))
