"""The desktop's sound as the deployment's host sends it: a sine tone, cut into 20-ms Opus packets at 48 kHz stereo
by PyAV's libopus encoder, numbered from 0. Typical use::

    tone = OpusTone(440)
    packet = tone.next_packet()   # the `AudioPacket` fields, ready for wire.encode
"""

import fractions

import av
import numpy

RATE = 48_000
CHANNELS = 2
FRAME = RATE // 50  # 20 ms


class OpusTone:
    def __init__(self, hz, amplitude=0.3):
        self.hz = hz
        self._amplitude = amplitude
        self._codec = av.CodecContext.create("libopus", "w")
        self._codec.sample_rate = RATE
        self._codec.layout = "stereo"
        self._codec.format = "s16"
        self._codec.bit_rate = 96_000
        self._codec.time_base = fractions.Fraction(1, RATE)
        self._position = 0
        self._seq = 0
        self._waiting = []

    def _encode_frame(self):
        times = (self._position + numpy.arange(FRAME)) / RATE
        wave = (self._amplitude * 32767 * numpy.sin(2 * numpy.pi * self.hz * times)).astype(numpy.int16)
        interleaved = numpy.repeat(wave, CHANNELS).reshape(1, -1)
        frame = av.AudioFrame.from_ndarray(interleaved, format="s16", layout="stereo")
        frame.sample_rate = RATE
        frame.pts = self._position
        self._position += FRAME
        self._waiting.extend(bytes(packet) for packet in self._codec.encode(frame))

    def next_packet(self):
        while not self._waiting:
            self._encode_frame()
        data = self._waiting.pop(0)
        packet = {
            "seq": self._seq,
            "pts_ms": self._seq * 20,
            "codec": "Opus",
            "sample_rate": RATE,
            "channels": CHANNELS,
            "data": data,
        }
        self._seq += 1
        return packet
