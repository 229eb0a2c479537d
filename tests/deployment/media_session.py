"""One viewer's session with the deployment's host, whatever carries it: the greeting, the video, the lanes, and
what the test asked the host to get wrong.

The session reads the viewer's messages on the media stream (always stream 0 of the connection it is handed) and
each lane's tag and messages, records all of it, and writes the host's side: `Accepted` (or `Error`), then video
`Packet`s at the script's frame rate. It knows nothing of QUIC; a conduit does the sending. Typical use, from a
connection's event handler::

    session = MediaSession(script, record, conduit)   # conduit.send(stream_id, data, end), conduit.reset(stream_id)
    session.on_data(stream_id, data, end)
    session.on_reset(stream_id)
    session.on_closed()
"""

import asyncio
import time
from dataclasses import dataclass, field

from . import clipboard_lanes, direct_path, fec, files_lane, usbip_host
from . import media_wire as wire
from .audio_tone import OpusTone
from .reference_decoder import reference_decode
from .video_encoder import CODECS, VideoEncoder
from .video_source import DrawnPicture, Marks

MEDIA_STREAM = 0
LANE_MOST = 2_097_152
INPUT, FEATURES, AUDIO_QUALITY, CLIPBOARD, TYPING, SECURITY_KEYS = 2, 8, 12, 1, 7, 10
GARBAGE = ("bad-variant", "truncated", "oversized")


@dataclass
class HostScript:
    """What the host does in every session that starts after a change. The misbehaviours:

    - ``error_first``: answer Hello with ``Error`` and this text, and nothing else;
    - ``withhold_keyframes``: True: the first frame is a keyframe and every later one an inter frame, whatever is
      asked; "all": the encoder's first keyframe is made and never sent, so that no picture can ever be decoded
      (intra-only codecs have nothing to withhold); "first": that first keyframe is kept back, and later ones are
      sent when asked;
    - ``no_video``: answer Hello and then send nothing;
    - ``garbage``: after ``misbehave_after`` frames of each monitor, one frame of garbage: "bad-variant" (message
      index 11), "truncated" (a `Packet` cut short in its frame) or "oversized" (a length of 64 MiB + 1);
    - ``reset``: after ``misbehave_after`` frames, reset the media stream (where the media goes now: after a move, the
      direct path's lane as well); "finish": end it cleanly instead, as a host whose streaming stopped does;
    - ``end``: after ``misbehave_after`` frames, send ``End``.

    With ``datagram_video`` on a connection that takes datagrams, each frame goes as FEC shards: ``fec`` is (data
    shards, parity shards, bytes a shard), and ``shards(frame_index, packet, shards)``, when set, answers which of
    the frame's `fec.ShardDatagram`s to send, in what order and how often (so a test can drop, repeat and reorder
    them). ``keyframes_after_s`` keeps asked-for keyframes back until that long after the video began. Frame ids count the frames sent this way from 1. Otherwise video goes on the stream. An RLE frame costs
    8 bytes a pixel, so keep RLE pictures small.
    """

    codec: str = None  # None: the first of the viewer's codecs that this host encodes
    bit_depth: int = 8  # of HEVC
    hevc_444: bool = True  # False: HEVC in 4:2:0, which Media Foundation decodes
    monitors: list = field(default_factory=lambda: [(320, 180)])  # sizes; as many are shown as Hello's max_monitors
    every_monitor: bool = False  # True: advertise and stream every monitor, whatever Hello's max_monitors asks
    resize: tuple = None  # (frame index, (width, height)): the first monitor's new size from that frame on
    fps: int = 10
    frames: int = 150  # the most frames of each monitor in one session
    monitors_apart_s: float = 0  # within each round of frames, the wait before each further monitor's frame
    build: str = "vesk/0.9.0/deployment-host"
    clipboard: str = "Both"
    attach_answer: bool = True  # False: refuse every direct connection's attach
    redial_answer: bool = True
    folder: str = "None"
    datagram_video: bool = False
    datagram_audio: bool = False
    fec: tuple = (4, 2, 1000)
    shards: object = None
    keyframes_after_s: float = 0
    features: list = field(default_factory=lambda: ["pen"])  # None: a host that never answers the feature lane
    error_first: str = None
    withhold_keyframes: object = False  # False, True or "all"
    no_video: bool = False
    garbage: str = None
    reset: object = False  # False, True or "finish"
    end: bool = False
    misbehave_after: int = 0
    accepted: dict = field(default_factory=dict)  # fields of Accepted to answer in place of the host's own
    audio_hz: float = None  # a sine tone of this pitch as the desktop's sound, in `Audio` messages every 20 ms
    after_accepted: list = field(default_factory=list)  # messages (wire.Variant) or raw bytes, sent after Accepted
    usb_refuse: str = None  # a reason: every lent device is turned down with it
    # None: every typing request is typed whole; "silent": none is answered; else (typed, reason) of a refusal
    typing: object = None


@dataclass
class LaneRecord:
    """One lane as the host saw it: its tag, its messages (decoded where the host knows the lane), its answer."""

    tag: int
    messages: list = field(default_factory=list)
    answer: object = None
    finished: bool = False
    sender: object = None  # set by the host: send(body) frames a message on the lane, from any thread
    usb: object = None  # a lent device's lane: usbip_host.UsbLane

    def send(self, body):
        """Sends one message body on the lane, framed, from a test's thread."""
        self.sender(body)


@dataclass
class SessionRecord:
    """Everything one session showed the host. ``sent`` holds every video packet in sending order, each a dict of
    the `EncodedPacket` fields with ``frame`` (its frame number) added, whose source picture ``picture(packet)``
    draws again; ``keyframe_requests`` holds the monotonic time of each `RequestKeyframe`."""

    route: str
    client_certificate: str = None  # on the direct route, the SHA-256 of the viewer's certificate, if it sent one
    hello: dict = None
    messages: list = field(default_factory=list)  # every message after Hello, as wire.Variant
    lanes: list = field(default_factory=list)
    sent: list = field(default_factory=list)
    keyframe_requests: list = field(default_factory=list)
    audio_sent: int = 0  # `Audio` messages
    frame_times: list = field(default_factory=list)  # the monotonic time at which each round of frames went out
    outbox: list = field(default_factory=list)  # messages a test queues; the host sends them with its next frames
    # (count, bytes) a test queues: with its next frame the host opens that many unidirectional and as many
    # bidirectional streams of its own towards the viewer, and writes that many zero bytes on each
    peer_streams_out: list = field(default_factory=list)
    # Of those streams, updated with every frame: how many the viewer's stream limit holds back, and how many of
    # their bytes the viewer acknowledged, which it then holds until something reads them
    peer_streams_held_back: int = 0
    peer_stream_bytes_taken: int = 0
    still: bool = False  # a test sets it to hold the picture: while set, no frame goes, nor what goes with frames
    clipboard_out: list = field(default_factory=list)  # update bodies a test queues for the clipboard lane
    files_out: list = field(default_factory=list)  # offers a test queues for the files lane (see files_lane.py)
    uploads: dict = field(default_factory=dict)  # name -> bytes of each file the viewer sent whole
    datagrams_sent: int = 0
    refused: str = None  # what this host answered with Error, if it did
    broken: str = None  # why the host stopped reading the viewer, if it did
    closed: bool = False
    attaches: list = field(default_factory=list)  # (agreed, why) of every direct connection's attach
    moves: int = 0  # times the media moved onto a direct connection
    fallbacks: int = 0  # times it came back to the relay

    @property
    def leaving(self):
        return any(message.name == "Leaving" for message in self.messages)

    @property
    def link_reports(self):
        return [message.value for message in self.messages if message.name == "LinkReport"]

    @property
    def echoes(self):
        return [message.value["token"] for message in self.messages if message.name == "Echo"]

    def sent_on(self, monitor_id):
        return [packet for packet in self.sent if packet["monitor_id"] == monitor_id]

    @staticmethod
    def picture(packet):
        """The RGB picture that `packet` was encoded from."""
        source = DrawnPicture(packet["width"], packet["height"], packet["monitor_id"])
        return source.frame(packet["frame"], packet.get("marks"))

    def decoded(self, monitor_id=0):
        """[(pts_ms, rgb)] of an independent decode of everything sent for one monitor, in sending order."""
        sent = self.sent_on(monitor_id)
        if not sent:
            return []
        first = sent[0]
        pictures = reference_decode(first["codec"], [p["data"] for p in sent], first["width"], first["height"])
        return [(sent[index]["pts_ms"], picture) for index, picture in pictures]

    def lane(self, tag):
        return next((lane for lane in self.lanes if lane.tag == tag), None)

    @property
    def clipboard_texts(self):
        """The texts the viewer sent on its clipboard lanes, in order."""
        lanes = [lane for lane in self.lanes if lane.tag == CLIPBOARD]
        return [clipboard_lanes.update_text(m) for lane in lanes for m in lane.messages if isinstance(m, dict)]

    @property
    def typed(self):
        """The texts the viewer asked the host to type."""
        return [m for lane in self.lanes if lane.tag == TYPING for m in lane.messages if isinstance(m, str)]


class MediaSession:
    """One session, on the loop of the connection that carries it."""

    def __init__(self, script, record, conduit, *, expected=None, punch=None, offered=()):
        self._script = script
        self.record = record
        self._conduit = conduit
        self._media = (conduit, MEDIA_STREAM)  # where the media goes: the relay's stream, or an attached lane
        self._punch = punch  # the host's STUN checks, on a host that offers a direct path
        self._offered = list(offered)  # the host's direct-path candidates, (ip, port) each
        self._expected = {} if expected is None else expected  # session id -> media token; empty takes any
        self._frames = wire.MediaFrames()
        self._lanes = {}  # stream id -> _Lane
        self._streaming = None
        self._sounding = None
        self._checking = None  # the host's own checks towards the viewer's candidates
        self._keyframe_wanted = set()
        self._reading = True
        self._frame_ids = 0
        self._video_began = None
        self._previous_audio = None
        self._dropped = False  # the media stream was reset or ended: nothing more goes on it
        self._peer_streams = []  # the ids of the streams this host opened towards the viewer

    # Events from the connection.

    def on_data(self, stream_id, data, end):
        if stream_id == MEDIA_STREAM:
            self._on_media(data)
        else:
            self.on_lane(self._conduit, stream_id, data, end)

    def on_lane(self, conduit, stream_id, data, end):
        """A lane's bytes, on the connection that `conduit` sends on."""
        key = (id(conduit), stream_id)
        if key not in self._lanes:
            self._lanes[key] = _Lane(stream_id, self.record, conduit, self._script, self)
        self._lanes[key].feed(data, end)

    # The direct path.

    def attach(self, conduit, stream_id):
        """The media goes on the attached lane of a direct connection from now on."""
        self._media = (conduit, stream_id)
        self._direct_frames = wire.MediaFrames()
        self.record.moves += 1

    def on_direct_media(self, data):
        """The viewer's messages on the attached lane, read as those of the media stream."""
        try:
            for body in self._direct_frames.feed(data):
                self._on_message(wire.decode(wire.CLIENT_TO_HOST, body))
        except wire.WireError as error:
            self.record.broken = str(error)

    def detach(self, conduit):
        """The direct connection has gone: the media goes back to the relay's stream."""
        if self._media[0] is conduit:
            self._media = (self._conduit, MEDIA_STREAM)
            self.record.fallbacks += 1

    def on_redial(self, lane_conduit, stream_id, request):
        agreed = self._script.redial_answer and self._known(*request)
        lane_conduit.send(stream_id, direct_path.path_answer(agreed))
        if agreed:
            self._punch_viewer()

    def _known(self, session, token):
        hello = self.record.hello or {}
        return hello.get("session") == session and hello.get("media_token") == token

    def _punch_viewer(self):
        candidates = direct_path.viewer_candidates(self.record.hello)
        if self._punch is not None and candidates:
            checks = self._punch.check(candidates, self.record.hello["media_token"])
            self._checking = asyncio.get_running_loop().create_task(checks)

    def on_reset(self, stream_id):
        if stream_id == MEDIA_STREAM:
            self.record.broken = "the viewer reset the media stream"
            self._reading = False

    def on_closed(self):
        """The connection has gone: the video, the sound and the host's checks stop, or every session of a long run
        would go on encoding for nobody."""
        self.record.closed = True
        for task in (self._streaming, self._sounding, self._checking):
            if task is not None:
                task.cancel()

    def stop(self):
        """Ends the video, the sound and the checks from another thread than the session's, as the host shuts down,
        and waits."""
        tasks = (self._streaming, self._sounding, self._checking)
        live = [task for task in tasks if task is not None and not task.done()]
        if live and live[0].get_loop().is_running():
            asyncio.run_coroutine_threadsafe(self._halt(live), live[0].get_loop()).result(5)

    @staticmethod
    async def _halt(tasks):
        for task in tasks:
            task.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)

    # The media stream.

    def _on_media(self, data):
        if not self._reading:
            return
        try:
            bodies = self._frames.feed(data)
            messages = [wire.decode(wire.CLIENT_TO_HOST, body) for body in bodies]
        except wire.WireError as error:
            self.record.broken = str(error)
            self._reading = False
            return
        for message in messages:
            if not self._reading:
                return
            if self.record.hello is None:
                self._on_hello(message)
            else:
                self._on_message(message)

    def _on_hello(self, message):
        if message.name != "Hello":
            self._refuse(f"expected Hello, not {message.name}")
            return
        self.record.hello = hello = message.value
        refusal = self._script.error_first or self._judge(hello)
        if refusal:
            self._refuse(refusal)
            return
        codec = self._codec(hello)
        monitors = self._script.monitors
        if not self._script.every_monitor:
            monitors = monitors[: max(1, hello["max_monitors"])]
        self._send(wire.Variant("Accepted", {**self._accepted(monitors), **self._script.accepted}))
        for extra in self._script.after_accepted:
            if isinstance(extra, bytes):
                self._conduit.send(MEDIA_STREAM, extra)
            else:
                self._send(extra)
        self._punch_viewer()
        if not self._script.no_video:
            self._streaming = asyncio.get_running_loop().create_task(self._stream(codec, monitors))
        if self._script.audio_hz:
            self._sounding = asyncio.get_running_loop().create_task(self._sound(self._script.audio_hz))

    def _judge(self, hello):
        if hello["version"] != 5:
            return f"this host speaks version 5, not {hello['version']}"
        if self._expected and self._expected.get(hello["session"]) != hello["media_token"]:
            return "this host has no such session"
        return None

    def _refuse(self, text):
        self.record.refused = text
        self._send(wire.Variant("Error", text))
        self._reading = False

    def _codec(self, hello):
        if self._script.codec is not None:
            return self._script.codec
        offered = [support["codec"] for support in hello["codecs"]]
        return next((codec for codec in offered if codec in CODECS), "Rle")

    def _accepted(self, sizes):
        script = self._script
        monitors, origin_x = [], 0
        for monitor_id, (width, height) in enumerate(sizes):
            monitors.append(
                {
                    "monitor_id": monitor_id,
                    "width": width,
                    "height": height,
                    "origin_x": origin_x,
                    "origin_y": 0,
                    "refresh_hz": 60,
                }
            )
            origin_x += width
        return {
            "build": script.build,
            "ten_bit": False,
            "hdr10": False,
            "chroma_444": False,
            "datagram_video": script.datagram_video,
            "datagram_audio": script.datagram_audio,
            "clipboard": script.clipboard,
            "folder": script.folder,
            "monitors": monitors,
            "candidates": [{"kind": "Host", "addr": address} for address in self._offered],
        }

    def _on_message(self, message):
        self.record.messages.append(message)
        if message.name == "RequestKeyframe":
            self.record.keyframe_requests.append(time.monotonic())
            self._keyframe_wanted.update(range(len(self._script.monitors)))
        elif message.name == "Echo":
            self._send(wire.Variant("EchoReply", message.value))

    def _send(self, message):
        if self._dropped:
            return
        conduit, stream_id = self._media
        conduit.send(stream_id, wire.media_frame(wire.encode(wire.HOST_TO_CLIENT, message)))

    # The sound, paced by the loop's clock so that it neither runs ahead of real time nor drifts behind it.

    async def _sound(self, hz):
        try:
            tone = OpusTone(hz)
            loop = asyncio.get_running_loop()
            started = loop.time()
            while True:
                packet = tone.next_packet()
                self.record.audio_sent += 1
                self.send_audio(packet)
                await asyncio.sleep(max(0.0, started + (packet["seq"] + 1) * 0.02 - loop.time()))
        except asyncio.CancelledError:
            raise
        except Exception as error:  # kept for the test to see: a task's failure is otherwise lost
            self.record.broken = f"the host could not send its sound: {error}"

    # The video.

    async def _stream(self, codec, monitors):
        try:
            await self._stream_frames(codec, monitors)
        except Exception as error:  # kept for the test to see: a task's failure is otherwise lost
            self.record.broken = f"the host could not stream {codec}: {error}"

    async def _stream_frames(self, codec, monitors):
        script = self._script
        sources = [DrawnPicture(width, height, monitor) for monitor, (width, height) in enumerate(monitors)]
        encoders = [
            VideoEncoder(codec, source.width, source.height, script.bit_depth, script.hevc_444) for source in sources
        ]
        misbehaving = script.garbage or script.reset or script.end
        self._video_began = next_round = time.monotonic()
        for index in range(script.frames):
            if misbehaving and index == script.misbehave_after:
                self._misbehave(codec)
                return
            while self.record.still:
                await asyncio.sleep(1 / script.fps)
            pts_ms = 1 + index * 1000 // script.fps
            while self.record.outbox:
                self._send(self.record.outbox.pop(0))
            self._open_peer_streams()
            self._send_clipboard()
            self._send_files()
            if index == 0 and script.withhold_keyframes in ("all", "first"):
                for source, encoder in zip(sources, encoders):
                    encoder.encode(source.frame(0), 0, keyframe=True)  # made, and kept back
            if script.resize and index == script.resize[0]:
                # A new size is a new stream, which starts at a keyframe.
                width, height = script.resize[1]
                sources[0], encoders[0] = DrawnPicture(width, height, 0), VideoEncoder(
                    codec, width, height, script.bit_depth, script.hevc_444
                )
                self._keyframe_wanted.add(0)
            for source, encoder in zip(sources, encoders):
                if source.monitor and script.monitors_apart_s:
                    await asyncio.sleep(script.monitors_apart_s)
                self._send_frame(source, encoder, index, pts_ms)
            self.record.frame_times.append(time.monotonic())
            # Rounds keep to their schedule, as a host's capture clock does. One that ran late starts it again a
            # whole interval on, as if the late picture were on time, rather than hurrying the next ones out in a
            # burst and leaving the connection's own tasks no turn while a slow codec encodes.
            next_round += 1 / script.fps
            now = time.monotonic()
            if next_round <= now:
                next_round = now + 1 / script.fps
            await asyncio.sleep(next_round - now)

    def _open_peer_streams(self):
        while self.record.peer_streams_out:
            count, size = self.record.peer_streams_out.pop(0)
            for unidirectional in (True, False):
                for _ in range(count):
                    self._peer_streams.append(self._conduit.open_stream(bytes(size), unidirectional=unidirectional))
        progress = [self._conduit.stream_progress(stream_id) for stream_id in self._peer_streams]
        self.record.peer_streams_held_back = sum(1 for blocked, _ in progress if blocked)
        self.record.peer_stream_bytes_taken = sum(taken for _, taken in progress)

    def _send_clipboard(self):
        # The newest lane: after a move to the direct path the viewer's clipboard lane is the one on that path.
        lane = next((lane for lane in reversed(self._lanes.values()) if lane.tag == CLIPBOARD), None)
        while lane and self.record.clipboard_out:
            lane.send(wire.media_frame(self.record.clipboard_out.pop(0)))

    def _send_files(self):
        lane = next((lane for lane in self._lanes.values() if lane.tag == files_lane.FILES), None)
        while lane and self.record.files_out:
            lane.files.offer(self.record.files_out.pop(0))

    def _send_frame(self, source, encoder, index, pts_ms):
        asked = source.monitor in self._keyframe_wanted and self._script.withhold_keyframes in (False, "first")
        if time.monotonic() - self._video_began < self._script.keyframes_after_s:
            asked = False  # and it stays wanted
        else:
            self._keyframe_wanted.discard(source.monitor)
        marks = self._marks(source.monitor)
        picture = source.frame(index, marks)
        started = time.perf_counter()
        first = index == 0 and self._script.withhold_keyframes not in ("all", "first")
        data, keyframe = encoder.encode(picture, pts_ms, keyframe=first or asked)
        packet = {
            "pts_ms": pts_ms,
            "keyframe": keyframe,
            "rung": 0,
            "codec": encoder.codec,
            "width": source.width,
            "height": source.height,
            "timings": {"capture_us": 0, "encode_us": int((time.perf_counter() - started) * 1e6), "send_queue_us": 0},
            "data": data,
            "monitor_id": source.monitor,
        }
        if self._script.datagram_video and self._media[0].takes_datagrams:
            self._send_as_datagrams(index, packet)
        else:
            self._send(wire.Variant("Packet", packet))
        self.record.sent.append({**packet, "frame": index, "marks": marks, "frame_id": self._frame_ids})

    def _send_as_datagrams(self, index, packet):
        self._frame_ids += 1
        data_shards, parity_shards, shard_bytes = self._script.fec
        shards = fec.frame_shards(
            self._frame_ids,
            wire.encode(wire.EncodedPacket, packet),
            data_shards=data_shards,
            parity_shards=parity_shards,
            shard_bytes=shard_bytes,
        )
        if self._script.shards is not None:
            shards = self._script.shards(index, packet, shards)
        for shard in shards:
            self._media[0].send_datagram(shard.bytes)
            self.record.datagrams_sent += 1

    def send_audio(self, packet):
        """One `AudioPacket` (a dict of its fields): as an `Audio` message, or with ``datagram_audio`` as a datagram
        that carries the previous packet again beside it."""
        if not (self._script.datagram_audio and self._conduit.takes_datagrams):
            self._send(wire.Variant("Audio", packet))
            return
        body = wire.encode(wire.AudioDatagram, {"current": packet, "previous": self._previous_audio})
        self._previous_audio = packet
        self._conduit.send_datagram(bytes([fec.AUDIO]) + body)
        self.record.datagrams_sent += 1

    def _marks(self, monitor):
        """What the viewer's input lanes have said so far, as the picture shows it."""
        pointer, keys = None, 0
        for lane in self.record.lanes:
            if lane.tag != INPUT:
                continue
            for message in lane.messages:
                if not isinstance(message, wire.Variant):
                    continue
                if message.name == "Pointer" and message.value["monitor"] == monitor:
                    pointer = (message.value["x"], message.value["y"])
                elif message.name == "Key" and message.value["down"]:
                    keys += 1
        return Marks(pointer, keys) if pointer or keys else None

    def _misbehave(self, codec):
        script = self._script
        if script.end:
            self._send(wire.Variant("End"))
        elif script.reset:
            self._dropped = True
            for conduit, stream_id in dict.fromkeys([(self._conduit, MEDIA_STREAM), self._media]):
                if script.reset == "finish":
                    conduit.send(stream_id, b"", end=True)
                else:
                    conduit.reset(stream_id)
        else:
            self._conduit.send(MEDIA_STREAM, garbage(script.garbage, codec))


def garbage(kind, codec="Rle"):
    """The bytes of one broken frame of the media stream."""
    if kind == "bad-variant":
        return wire.media_frame(wire.encode(wire.U32, 11) + bytes(16))
    if kind == "truncated":
        packet = {
            "pts_ms": 1,
            "keyframe": True,
            "rung": 0,
            "codec": codec,
            "width": 2,
            "height": 2,
            "timings": {"capture_us": 0, "encode_us": 0, "send_queue_us": 0},
            "data": bytes(64),
            "monitor_id": 0,
        }
        body = wire.encode(wire.HOST_TO_CLIENT, wire.Variant("Packet", packet))
        return wire.media_frame(body[: len(body) // 2])
    if kind == "oversized":
        return (wire.MEDIA_FRAME_MOST + 1).to_bytes(4, "big") + bytes(64)
    raise ValueError(f"garbage is one of {', '.join(GARBAGE)}, not {kind}")


class _Lane:
    """One lane: its tag byte, then frames that the host reads as the tag says."""

    def __init__(self, stream_id, record, conduit, script, owner=None):
        self._stream_id = stream_id
        self._session = record
        self._conduit = conduit
        self._script = script
        self._owner = owner  # the MediaSession, which answers a redial
        self._frames = wire.MediaFrames(LANE_MOST)
        self._record = None
        self.files = files_lane.HostFiles(
            lambda body: conduit.send(stream_id, wire.media_frame(body), end=False), record.uploads
        )

    def send(self, data):
        self._conduit.send(self._stream_id, data, end=False)

    def feed(self, data, end):
        if self._record is None and data:
            self._record = LaneRecord(data[0])
            self._session.lanes.append(self._record)
            data = data[1:]
            self._opened()
        if self._record is None:
            return
        if self._record.usb:
            self._record.usb.feed(data, end, self._answer_usb)
            self._record.finished = self._record.finished or end
            return
        try:
            for body in self._frames.feed(data):
                self._record.messages.append(self._read(body))
                if self._record.tag == TYPING:
                    self._answer_typing(self._record.messages[-1])
                if self._record.tag == direct_path.REDIAL and len(self._record.messages) == 1 and self._owner:
                    self._owner.on_redial(self._conduit, self._stream_id, self._record.messages[0])
        except wire.WireError as error:
            self._record.messages.append(("unreadable", str(error)))
        self._record.finished = self._record.finished or end

    @property
    def tag(self):
        return self._record.tag if self._record else None

    @property
    def stream_id(self):
        return self._stream_id

    def _opened(self):
        loop = asyncio.get_running_loop()
        self._record.sender = lambda body: loop.call_soon_threadsafe(
            self._conduit.send, self._stream_id, wire.media_frame(body)
        )
        if self._record.tag == usbip_host.USB_IP:
            usb = self._record.usb = usbip_host.UsbLane()
            usb.sender = lambda data, end: loop.call_soon_threadsafe(self._conduit.send, self._stream_id, data, end)
            usb.resetter = lambda code: loop.call_soon_threadsafe(self._conduit.reset, self._stream_id, code)
        if self._record.tag == FEATURES and self._script.features is not None:
            self._record.answer = list(self._script.features)
            body = wire.encode(wire.FEATURE_ANSWER, self._record.answer)
            self._conduit.send(self._stream_id, wire.media_frame(body), end=True)

    def _answer_typing(self, text):
        # Answered once the text is on record, so that a test that sees the viewer take the answer finds it there.
        if self._script.typing != "silent":
            reply = clipboard_lanes.typing_reply(self._script, text)
            self._conduit.send(self._stream_id, wire.media_frame(reply), end=True)

    def _answer_usb(self, usb):
        refused = self._script.usb_refuse
        self._conduit.send(self._stream_id, usbip_host.answer_frame(refused is None, refused or ""))

    def _read(self, body):
        tag = self._record.tag
        if tag == INPUT:
            return wire.decode(wire.INPUT_EVENT, body)
        if tag == AUDIO_QUALITY:
            return wire.decode(wire.Record(("max_kbps", wire.U32), ("channels", wire.U8)), body)
        if tag == CLIPBOARD:
            return wire.decode(wire.ClipboardWire, body)
        if tag == SECURITY_KEYS:
            return wire.decode(wire.WEBAUTHN_TO_HOST, body)
        if tag == files_lane.FILES:
            message = wire.decode(files_lane.FILE_MESSAGE, body)
            self.files.on_message(message)
            return message
        if tag == TYPING:
            return wire.decode(wire.TEXT, body)
        if tag == direct_path.REDIAL:
            return direct_path.path_request(body)
        return body
