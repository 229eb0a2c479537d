"""The host's end of a lent USB device's lane: the viewer's announcement, the host's answer, and then USB/IP as a
Linux host's virtual host controller speaks it, driven by a test.

The lane opens with one framed message, the device's announcement; the host answers with one framed message
(taken, and a reason when not) and the rest of the lane is the USB/IP command phase, unframed: 48-byte headers in
network order, OUT data after a submit, IN data after a reply. A test sends submits and unlinks from its own thread
and waits for the replies, which the lane records in order.
"""

import struct
import threading
import time
from dataclasses import dataclass, field

from . import media_wire as wire

USB_IP = 11
CMD_SUBMIT, CMD_UNLINK, RET_SUBMIT, RET_UNLINK = 1, 2, 3, 4
DIR_OUT, DIR_IN = 0, 1
HEADER = 48

ATTACH_REQUEST = wire.Record(
    ("busnum", wire.U32),
    ("devnum", wire.U32),
    ("speed", wire.U32),
    ("id_vendor", wire.U16),
    ("id_product", wire.U16),
    ("bcd_device", wire.U16),
    ("device_class", wire.U8),
    ("device_subclass", wire.U8),
    ("device_protocol", wire.U8),
    ("configuration_value", wire.U8),
    ("num_configurations", wire.U8),
    ("num_interfaces", wire.U8),
    ("interfaces", wire.Seq(wire.Tuple(wire.U8, wire.U8, wire.U8))),
    ("product", wire.Opt(wire.TEXT)),
)
ATTACH_ANSWER = wire.Record(("attached", wire.BOOL), ("reason", wire.TEXT))


@dataclass
class Reply:
    command: int
    seqnum: int
    status: int
    data: bytes = b""


@dataclass
class UsbLane:
    """One lending as the host sees it. ``refuse`` (a reason) turns the device down; ``refuse_code`` resets the lane
    with that code once the device has been read, as a host whose policy refuses what the device says it is."""

    announcement: dict = None
    replies: list = field(default_factory=list)
    finished: bool = False  # the viewer ended its side
    reset_code: int = None
    sender: object = None  # send(bytes, end) on the lane, from any thread
    resetter: object = None
    _buffer: bytearray = field(default_factory=bytearray)
    _framed: bool = True
    _seqnum: int = 0
    _sent: dict = field(default_factory=dict)  # seqnum -> (direction, endpoint)
    _lock: object = field(default_factory=threading.Lock)

    def feed(self, data, end, answer):
        self._buffer += data
        if self._framed and len(self._buffer) >= 4:
            length = int.from_bytes(self._buffer[:4], "big")
            if len(self._buffer) >= 4 + length:
                self.announcement = wire.decode(ATTACH_REQUEST, bytes(self._buffer[4 : 4 + length]))
                del self._buffer[: 4 + length]
                self._framed = False
                answer(self)
        while not self._framed and len(self._buffer) >= HEADER:
            command, seqnum, _devid, _direction, _ep = struct.unpack(">5I", self._buffer[:20])
            status, actual = struct.unpack(">iI", self._buffer[20:28])
            with self._lock:
                request = self._sent.get(seqnum) if command == RET_SUBMIT else None
            data_length = actual if request and request[0] == DIR_IN else 0
            if len(self._buffer) < HEADER + data_length:
                break
            data = bytes(self._buffer[HEADER : HEADER + data_length])
            del self._buffer[: HEADER + data_length]
            with self._lock:
                self.replies.append(Reply(command, seqnum, status, data))
        self.finished = self.finished or end

    def _next(self):
        with self._lock:
            self._seqnum += 1
            return self._seqnum

    def submit(self, endpoint, direction, length=0, out=b"", setup=bytes(8)):
        """Sends CMD_SUBMIT; the sequence number. ``length`` is the IN length, or the OUT data's."""
        seqnum = self._next()
        with self._lock:
            self._sent[seqnum] = (direction, endpoint)
        length = len(out) if direction == DIR_OUT else length
        header = struct.pack(">5I", CMD_SUBMIT, seqnum, 0x10002, direction, endpoint)
        header += struct.pack(">5I", 0, length, 0, 0, 0) + setup
        self.sender(header + (out if direction == DIR_OUT else b""), False)
        return seqnum

    def get_descriptor(self, kind, length, index=0):
        """Sends GET_DESCRIPTOR on the control endpoint as a host controller does while it enumerates a device;
        the sequence number. The setup packet is USB's own: little-endian fields."""
        setup = struct.pack("<BBHHH", 0x80, 6, kind << 8 | index, 0, length)
        return self.submit(0, DIR_IN, length=length, setup=setup)

    def read_descriptor(self, kind, length, timeout=15):
        """GET_DESCRIPTOR and its reply's (status, data)."""
        seqnum = self.get_descriptor(kind, length)
        if not self.wait_for(lambda: self.replies_to(seqnum), timeout):
            raise AssertionError(f"no reply to GET_DESCRIPTOR {kind} of {length} bytes")
        reply = self.replies_to(seqnum)[0]
        return reply.status, reply.data

    def unlink(self, target):
        seqnum = self._next()
        header = struct.pack(">5I", CMD_UNLINK, seqnum, 0x10002, 0, 0) + struct.pack(">I", target) + bytes(24)
        self.sender(header, False)
        return seqnum

    def finish(self):
        """The host lets go of the device: its side of the lane ends."""
        self.sender(b"", True)

    def reset(self, code):
        self.resetter(code)

    def replies_to(self, seqnum):
        with self._lock:
            return [reply for reply in self.replies if reply.seqnum == seqnum]

    def wait_for(self, check, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if check():
                return True
            time.sleep(0.02)
        return False


def answer_frame(attached, reason=""):
    return wire.media_frame(wire.encode(ATTACH_ANSWER, {"attached": attached, "reason": reason}))
