"""The deployment's media host, from a small viewer of this package: a grant on each route leads to a greeting and
pictures that decode, keyframes come when asked, lanes are served and recorded, and each misbehaviour shows."""

import asyncio
import time

import numpy
import pytest

from . import media_wire as wire
from .broker import ALPN as BROKER_ALPN
from .broker import Broker
from .deployment_client import dial
from .media_host import MediaHost
from .media_session import AUDIO_QUALITY, FEATURES, INPUT
from .media_viewer import hello, view
from .reference_decoder import reference_decode
from .relay import Relay
from .tickets import make_root


@pytest.fixture(scope="module")
def root():
    return make_root()


@pytest.fixture
def host(root):
    with MediaHost(root) as host:
        yield host


@pytest.fixture
def relay(root):
    with Relay(root) as relay:
        yield relay


async def granted(broker, root, desktop):
    async with dial(broker.port, BROKER_ALPN, root, datagrams=False) as client:
        await client.request({"Authenticate": {"protocol_version": 5, "tenant": "acme", "credential": "c"}})
        return (await client.request({"RequestSession": {"desktop": desktop}}))["SessionGranted"]


def first_picture_error(session, monitor_id=0):
    """The mean difference per sample between the source and an independent decode of the first packet."""
    sent = session.sent_on(monitor_id)[0]
    (_, picture), *_ = reference_decode(sent["codec"], [sent["data"]], sent["width"], sent["height"])
    return numpy.abs(picture.astype(int) - session.picture(sent).astype(int)).mean()


@pytest.mark.parametrize(
    "route, codec, pin",
    [
        ("direct", "H264", False),
        ("direct", "Mjpeg", True),
        ("relay", "Vp8", False),
        ("tunnel", "Av1", True),
        ("tunnel", "Rle", False),  # without a pin the viewer takes the plain relay, and so does the host
    ],
)
def test_a_grant_leads_to_the_host_whose_first_picture_decodes(root, host, relay, route, codec, pin):
    with Broker(root) as broker:
        broker.tenant("acme", "c")
        broker.desktop_on_host("desk-1", host, route, relay=relay, pin=pin)
        host.script.monitors = [(320, 180), (161, 97)] if codec != "H264" else [(320, 180)]
        taken = "relay" if route == "tunnel" and not pin else route

        async def run():
            grant = await granted(broker, root, "desk-1")
            native = grant["handoff"]["Native"]
            async with view(host, taken, relay=relay, session=grant["session"]) as viewer:
                viewer.send(
                    wire.Variant("Hello", hello(grant["session"], native["media_token"], codecs=(codec, "Rle")))
                )
                await viewer.until(lambda: viewer.packets(len(host.script.monitors) - 1))
                return native, viewer.messages

        native, messages = asyncio.run(run())

    assert native["relay_endpoint"] == (host.address if route == "direct" else relay.endpoint)
    assert native.get("host_cert_sha256") == (host.pin if pin else None)
    assert native["via_relay"] == (route != "direct") and native.get("relay_tunnel", False) == (route == "tunnel")
    accepted = messages[0]
    assert accepted.name == "Accepted" and not accepted.value["datagram_video"]
    assert [(m["width"], m["height"], m["origin_x"]) for m in accepted.value["monitors"]][:1] == [
        (*host.script.monitors[0], 0)
    ]
    first = messages[1].value
    assert (first["pts_ms"], first["keyframe"], first["codec"]) == (1, True, codec)
    session = host.sessions[-1]
    assert session.route == taken and session.hello["codecs"][0] == {"codec": codec, "tier": "Software"}
    assert session.hello == hello(session.hello["session"], "media-token-1", codecs=(codec, "Rle"))
    for monitor_id in range(len(host.script.monitors)):
        assert first_picture_error(session, monitor_id) < 20, monitor_id  # a swapped or stale picture is near 60


def test_a_keyframe_comes_when_asked_unless_the_host_withholds_them(host):
    async def run(withhold):
        host.script.withhold_keyframes = withhold
        async with view(host, "direct") as viewer:
            viewer.send(wire.Variant("Hello", hello(codecs=("Vp8",))))
            await viewer.until(lambda: len(viewer.packets()) >= 3)
            asked_at = len(viewer.packets())
            viewer.send(wire.Variant("RequestKeyframe"))
            await viewer.until(lambda: len(viewer.packets()) >= asked_at + 3)
            return [packet["keyframe"] for packet in viewer.packets()[asked_at:]]

    answered = asyncio.run(run(False))
    assert True in answered[:2]
    withheld = asyncio.run(run(True))
    assert not any(withheld)
    never = asyncio.run(run("all"))
    answering, withholding, withholding_all = host.sessions
    assert [len(s.keyframe_requests) for s in host.sessions] == [1, 1, 1]
    assert not any(never) and not any(packet["keyframe"] for packet in withholding_all.sent)
    assert withholding_all.sent[0]["pts_ms"] == 1 and not withholding_all.decoded(0)
    # What the host sent decodes from its first keyframe on, the inter frames too, each near its own source.
    host.wait_until(lambda: withholding.closed)  # nothing more is sent
    decoded = dict(withholding.decoded(0))
    assert [packet["pts_ms"] for packet in withholding.sent_on(0)] == list(decoded)
    for packet in withholding.sent_on(0):
        assert numpy.abs(decoded[packet["pts_ms"]].astype(int) - withholding.picture(packet).astype(int)).mean() < 20


def test_lanes_are_served_and_recorded(host):
    host.script.features = ["pen", "files"]
    pointer = wire.Variant("Pointer", {"x": 100, "y": 65535, "monitor": 0})
    key = wire.Variant("Key", {"code": 0xE01D, "down": True})

    async def run():
        async with view(host, "direct") as viewer:
            viewer.send(wire.Variant("Hello", hello(codecs=("Rle",))))
            features = viewer.open_lane(FEATURES, end=True)
            viewer.open_lane(INPUT, [wire.encode(wire.INPUT_EVENT, event) for event in (pointer, key)])
            viewer.open_lane(AUDIO_QUALITY, [(64).to_bytes(4, "little") + bytes([2])])
            await viewer.until(lambda: len(viewer.lanes.get(features, b"")) > 4)
            viewer.send(wire.Variant("Leaving"))
            await asyncio.to_thread(host.wait_until, lambda: host.sessions[-1].leaving, 5)
            return wire.decode(wire.FEATURE_ANSWER, viewer.lanes[features][4:])

    assert asyncio.run(run()) == ["pen", "files"]
    session = host.sessions[-1]
    assert session.lane(INPUT).messages == [pointer, key]
    assert session.lane(AUDIO_QUALITY).messages == [{"max_kbps": 64, "channels": 2}]
    assert session.lane(FEATURES).finished


@pytest.mark.parametrize(
    "script, shows",
    [
        ({"error_first": "busy"}, lambda viewer: viewer.messages == [wire.Variant("Error", "busy")]),
        (
            {"end": True, "misbehave_after": 1},
            lambda viewer: [m.name for m in viewer.messages] == ["Accepted", "Packet", "End"],
        ),
        ({"reset": True}, lambda viewer: viewer.reset),
        (
            {
                "accepted": {"folder": "ReadWrite"},
                "after_accepted": [wire.Variant("CursorEmbedded", True)],
                "no_video": True,
            },
            lambda viewer: [m.name for m in viewer.messages] == ["Accepted", "CursorEmbedded"]
            and viewer.messages[0].value["folder"] == "ReadWrite",
        ),
        ({"garbage": "bad-variant"}, lambda viewer: "variant index 0 <= i < 11" in (viewer.broken or "")),
        ({"garbage": "truncated"}, lambda viewer: "unexpected end" in (viewer.broken or "")),
        (
            {"garbage": "oversized"},
            lambda viewer: viewer.broken == "media frame too large: 67108865 bytes (max 67108864)",
        ),
    ],
)
def test_what_the_host_is_scripted_to_send_reaches_the_viewer(host, script, shows):
    for name, value in script.items():
        setattr(host.script, name, value)

    async def run():
        async with view(host, "direct") as viewer:
            viewer.send(wire.Variant("Hello", hello(codecs=("Rle",))))
            await viewer.until(lambda: shows(viewer))

    asyncio.run(run())


def test_a_host_without_video_still_answers_and_refuses_a_session_it_does_not_know(host):
    host.script.no_video = True
    host.expected["session-1"] = "media-token-1"

    async def run(token, count):
        async with view(host, "direct") as viewer:
            viewer.send(wire.Variant("Hello", hello(media_token=token)))
            viewer.send(wire.Variant("Echo", {"token": 7}))
            await viewer.until(lambda: len(viewer.messages) >= count)
            return viewer.messages

    accepted, reply = asyncio.run(run("media-token-1", 2))
    assert (accepted.name, reply) == ("Accepted", wire.Variant("EchoReply", {"token": 7}))
    assert asyncio.run(run("stolen", 1)) == [wire.Variant("Error", "this host has no such session")]
    assert not host.sessions[0].sent and host.sessions[1].refused == "this host has no such session"


def test_a_viewer_that_leaves_the_relay_ends_the_hosts_sound_and_its_relay_connection(host, relay):
    host.script.audio_hz = 440.0
    host.prepare({"media_token": "media-token-1", "via_relay": True}, "session-1", relay)

    async def run():
        async with view(host, "relay", relay=relay) as viewer:
            viewer.send(wire.Variant("Hello", hello(codecs=("Rle",))))
            await viewer.until(lambda: host.sessions and host.sessions[-1].audio_sent > 5)

    asyncio.run(run())
    session = host.sessions[-1]
    host.wait_until(lambda: session.closed and host.open_relay_links == 0, timeout=10)
    sent = session.audio_sent
    time.sleep(0.2)  # ten packets' time
    assert session.audio_sent == sent, "the host went on sounding for a viewer that had left"
