"""Writes the fuzz targets' seed inputs into tests/fuzz/corpus/<target>/seed-*.

The seeds are made by the test deployment's own writers, so that the fuzzers start from what a real peer sends.
Run it inside the toolchain (`./dev exec python3 tests/fuzz/make_seeds.py [TARGET...]`) after changing a layout;
findings in the corpus are kept as they are.
"""

import base64
import hashlib
import json
import pathlib
import struct
import sys

import fido2.features
import zstandard
from deployment import fec, files_lane, media_wire, stun, tickets, usbip_host
from deployment.media_wire import Variant
from fido2 import cbor
from fido2.server import Fido2Server
from fido2.webauthn import PublicKeyCredentialRpEntity, PublicKeyCredentialUserEntity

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


def lane_bytes(*steps):
    """What a lent device's lane carries from the desktop, as the host's own writer puts it."""
    sent = bytearray()
    lane = usbip_host.UsbLane(sender=lambda data, end: sent.extend(data))
    for step in steps:
        step(lane)
    return bytes(sent)


# A configuration of one interface with a bulk pair and an interrupt IN endpoint, and a second setting without them.
CONFIGURATION = (
    bytes([9, 2, 48, 0, 1, 1, 0, 0x80, 50])
    + bytes([9, 4, 0, 0, 3, 0xFF, 0, 0, 0])
    + bytes([7, 5, 0x81, 2, 0, 2, 0])
    + bytes([7, 5, 0x02, 2, 0, 2, 0])
    + bytes([7, 5, 0x83, 3, 8, 0, 4])
    + bytes([9, 4, 0, 1, 0, 0xFF, 0, 0, 0])
)
GET_DESCRIPTOR = bytes([0x80, 6, 0, 1, 0, 0, 18, 0])
SET_INTERFACE = bytes([0x01, 11, 1, 0, 0, 0, 0, 0])


def usbip_seeds():
    def commands(lane):
        lane.submit(0, usbip_host.DIR_IN, length=18, setup=GET_DESCRIPTOR)
        lane.submit(1, usbip_host.DIR_IN, length=512)
        lane.submit(2, usbip_host.DIR_OUT, out=b"out data")
        lane.unlink(2)
        lane.submit(3, usbip_host.DIR_IN, length=8)

    whole = lane_bytes(commands)
    yield pieces(CONFIGURATION, whole)
    # The same bytes as the stream may cut them: inside a header and inside a payload.
    yield pieces(CONFIGURATION, whole[:20], whole[20:100], whole[100:101], whole[101:])
    yield pieces(CONFIGURATION, lane_bytes(lambda lane: lane.submit(0, usbip_host.DIR_OUT, setup=SET_INTERFACE)))


RP = PublicKeyCredentialRpEntity(id="bank.example", name="Bank")
ORIGIN = "https://www.bank.example"


def call_options(options, origin=ORIGIN):
    options = dict(options)["publicKey"]
    override = {"origin": origin, "sameOriginWithAncestors": True}
    options["extensions"] = {**options.get("extensions", {}), "remoteDesktopClientOverride": override}
    return json.dumps(options)


def webauthn_calls():
    """A registration's and a sign-in's options as a relying party makes them, with the forwarding browser's note."""
    fido2.features.webauthn_json_mapping.enabled = True
    server = Fido2Server(RP)
    user = PublicKeyCredentialUserEntity(id=b"user-7", name="ana", display_name="Ana")
    create, _ = server.register_begin(user, resident_key_requirement="preferred", user_verification="required")
    get, _ = server.authenticate_begin()
    return call_options(create), call_options(get)


def webauthn_seeds():
    create, get = webauthn_calls()
    call = media_wire.WEBAUTHN_TO_CLIENT
    yield media_wire.encode(call, Variant("Request", {"id": 1, "kind": Variant("Create"), "json": create}))
    yield media_wire.encode(call, Variant("Request", {"id": 2, "kind": Variant("Get"), "json": get}))
    yield media_wire.encode(call, Variant("Cancel", 2))
    yield create.encode()
    yield get.encode()
    yield call_options({"publicKey": json.loads(get)}, origin="http://[::1]:8080").encode()


def auth_data(rp_id, flags, key=None):
    data = hashlib.sha256(rp_id.encode()).digest() + bytes([flags]) + struct.pack(">I", 7)
    if key is not None:
        credential = b"credential-id"
        data += bytes(range(16)) + struct.pack(">H", len(credential)) + credential + cbor.encode(key)
    return data


def cbor_seeds():
    p256 = {1: 2, 3: -7, -1: 1, -2: bytes(range(32)), -3: bytes(range(32, 64))}
    ed25519 = {1: 1, 3: -8, -1: 6, -2: bytes(range(32))}
    registered = auth_data("example.com", 0x45, p256)
    yield cbor.encode({"fmt": "packed", "attStmt": {"alg": -7, "sig": b"signature"}, "authData": registered})
    yield cbor.encode({"fmt": "none", "attStmt": {}, "authData": auth_data("example.com", 0x41, ed25519)})
    yield auth_data("example.com", 0x05)
    # fido2 writes no null, undefined or floats: they close the list, by hand.
    listed = cbor.encode([0, -1, 2**40, True, "text", b"bytes", [[], {}], {"a": [1, 2, {3: 4}]}])
    yield bytes([listed[0] + 3]) + listed[1:] + b"\xf6\xf7\xf9\x3c\x00"


def file_pieces(policy, *steps):
    """A policy byte, then each frame body or person's step behind its length."""
    return bytes([policy]) + pieces(*steps)


ACCEPT, ACCEPT_ELSEWHERE, DECLINE, CANCEL = b"\xff\x01", b"\xff\x03", b"\xff\x00", b"\xfe"


def chunk(transfer_id, seq, data, compress=False):
    form = Variant("Zstd") if compress else Variant("Raw")
    data = zstandard.ZstdCompressor().compress(data) if compress else data
    return files_lane.body("Chunk", {"transfer_id": transfer_id, "seq": seq, "form": form, "bytes": data})


def offer(transfer_id, name, size, place=None):
    return files_lane.body("Offer", {"transfer_id": transfer_id, "name": name, "size": size, "place": place})


def files_seeds():
    body = files_lane.body
    yield file_pieces(
        2, offer(2, "report.pdf", 6), ACCEPT, chunk(2, 0, b"the"), chunk(2, 1, b"irs", True), body("Finish", 2)
    )
    yield file_pieces(
        2,
        body("FolderOffer", {"folder_id": 4, "name": "photos", "files": 2, "size": 5}),
        ACCEPT_ELSEWHERE,
        offer(6, "a.jpg", 2, {"folder_id": 4, "path": ["2026", "june"]}),
        chunk(6, 0, b"ab"),
        body("Finish", 6),
        body("FolderDir", {"folder_id": 4, "path": ["empty"]}),
        offer(8, "b.jpg", 3, {"folder_id": 4, "path": []}),
        chunk(8, 0, b"cde"),
        body("Finish", 8),
        body("FolderDone", 4),
    )
    # Without asking, under a byte limit: a file cut off midway, a cancel, and answers to offers never made.
    yield file_pieces(
        2 | 4 | 8,
        offer(10, "big.bin", 100_000),
        chunk(10, 0, bytes(65_000)),
        chunk(10, 1, bytes(1_000)),
        offer(12, "x.txt", 1),
        CANCEL,
        chunk(12, 0, b"x"),
        body("Cancel", 12),
        body("Accept", {"transfer_id": 1, "final_name": "y", "offset": 0}),
        body("Refuse", {"id": 3, "reason": Variant("TooLarge", {"limit_bytes": 5})}),
        body("TransferBar", True),
    )
    yield file_pieces(2, offer(14, "CON.txt", 0), DECLINE, offer(16, "..", 1), offer(3, "mine", 1))


def received_name_seeds():
    yield "report.pdf".encode()
    yield "  CON .tar.gz. ".encode()
    yield ("x" * 300 + ".txt").encode()
    yield ("\u00e9t\u00e9 \U0001f600" * 40 + ".jpeg").encode()
    yield pieces(b"2026", b"june", b"a:b?c")


def control_seeds():
    """The relay's and the broker's answers as the test deployment words them, and the short lanes' answers."""
    yield json.dumps({"Ready": {"datagrams": True, "reflexive": "[2001:db8::5]:40000", "stun_port": 3479}}).encode()
    yield json.dumps({"Rejected": {"reason": "no such session"}}).encode()
    yield json.dumps({"Authenticated": {"client": "client-of-acme", "tenant": "acme"}}).encode()
    desktop = {"id": "desk-1", "name": "Desk", "host": "host-1", "os": "Windows", "online": True}
    desktop["codecs"] = [{"codec": "H264", "tier": "Software"}]
    yield json.dumps({"Desktops": [desktop]}).encode()
    handoff = {"media_token": "t", "relay_endpoint": "192.0.2.9:443", "via_relay": True, "relay_tunnel": True}
    grant = {"session": "s-1", "host": "host-1", "desktop": "desk-1", "expires_at_unix_ms": 1_900_000_000_000}
    yield json.dumps({"SessionGranted": {**grant, "handoff": {"Native": handoff}}}).encode()
    yield json.dumps({"Error": {"code": "DesktopOffline", "message": "desk-1 is offline"}}).encode()
    yield media_wire.encode(usbip_host.ATTACH_ANSWER, {"attached": False, "reason": "not allowed here"})
    yield struct.pack("<II", 1, 3) + struct.pack("<Q", 4) + b"busy"  # typed three, then a reason


def answer(status, body):
    return struct.pack(">H", status) + json.dumps(body).encode()


def portal_answer_seeds():
    """The portal's answers as the test deployment's portal words them, behind their status."""
    token = {"access_token": "at-1", "tenant": "acme", "subject": "ana", "expires_in": 900}
    yield answer(200, {**token, "expires_at_unix_ms": 1_900_000_900_000, "refresh_token": "rt-1", "keep_sign_in": True})
    yield answer(200, {**token, "refresh_token": None, "sign_in_ends_in": 3600})
    session = {"yours": True, "how": "browser", "connecting": False}
    desktop = {"host": "h-1", "display_name": "Desk", "backend": "tavrel", "online": True, "session": session}
    yield answer(200, {"hosts": [desktop, {**desktop, "host": "h-2", "former_id": "old", "backend": "dcv"}]})
    yield answer(200, {"vesk_uri": "tavrel://connect/abc"})
    yield answer(401, {"error": "invalid_proof", "error_description": "the proof was not signed by the key"})
    yield answer(409, {"error": "network_changed"})
    kept = {"v": 1, "portal": "https://portal.example", "tenant": "acme", "subject": "ana"}
    yield answer(200, {**kept, "sign_in_ends_at_unix_ms": 1, "refresh_token": "rt", "device_key": "k"})


def settings_seeds():
    placement = {
        "display": 0,
        "displays": [[0, 0, 1920, 1080, 1000]],
        "windows": {"0": {"x": 1, "y": 2, "width": 3, "height": 4}},
    }
    destination = {"max_fps": 60, "hdr": True, "codec": "av1", "placements": [placement], "last_used_unix_ms": 5}
    connection = {"id": "c1", "name": "Desk", "broker": "broker:443", "tenant": "acme", "desktop": "desk-1"}
    settings = {
        "max_fps": 30,
        "mute_unfocused": False,
        "keep_sign_in": True,
        "org_order": ["b", "a"],
        "download_folder": "D:\\Incoming",
        "clipboard": "to_desktop",
        "destinations": {"d1": destination},
        "connections": {"c1": connection},
    }
    yield json.dumps(settings, indent=2).encode()
    yield b"[60, true]"
    yield b'dscp = 46\ngso = true\nrate = 1.5\n"a-b" = 1\ntavrel_cc = "bbr"\n[table]\nx = [1, 2]\n'


def cursor_seeds():
    arrow = bytes([255, 255, 255, 255, 0, 0, 0, 128]) * 12  # 4x6, white and half-clear black
    yield struct.pack(">4H", 4, 6, 1, 0) + arrow
    yield struct.pack(">4H", 300, 1, 299, 0) + bytes(range(256)) * 4 + bytes(176)


def video_seeds(names, most=4096):
    for name in names:
        yield (FIXTURES / name).read_bytes()[:most]


SEEDS = {
    "annex_b": lambda: video_seeds(["h264.264", "hdr10.265", "hdr10_sei.265", "yuv444.265", "hdr10_meta.ivf"]),
    "cbor": cbor_seeds,
    "control": control_seeds,
    "cursor": cursor_seeds,
    "datagrams": datagram_seeds,
    "files": files_seeds,
    "hevc": lambda: video_seeds(["hevc444_8.265", "hevc444_10.265", "hdr10.265"], most=1 << 16),
    "json": json_seeds,
    "loopback_request": loopback_seeds,
    "portal_answer": portal_answer_seeds,
    "received_name": received_name_seeds,
    "rle": rle_seeds,
    "settings": settings_seeds,
    "stun": stun_seeds,
    "ticket": ticket_seeds,
    "trust_list": trust_list_seeds,
    "tunnel": tunnel_seeds,
    "url": url_seeds,
    "usbip": usbip_seeds,
    "webauthn": webauthn_seeds,
    "wire": wire_seeds,
}


def main(targets):
    for target, make in SEEDS.items():
        if targets and target not in targets:
            continue
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.glob("seed-*"):
            old.unlink()
        for number, seed in enumerate(make()):
            (folder / f"seed-{number}").write_bytes(seed)


if __name__ == "__main__":
    main(sys.argv[1:])
