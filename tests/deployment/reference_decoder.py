"""An independent decode of what the host sent: PyAV's decoders for H.264, AV1, VP8 and MJPEG, and the run-length
reader of this package, so that a test can hold the viewer's picture against it. Typical use::

    pictures = reference_decode("H264", [packet["data"] for packet in sent])   # [(index, rgb), ...]
"""

import av

from .rle import rle_decode

_DECODERS = {"H264": "h264", "Hevc": "hevc", "Av1": "libdav1d", "Vp8": "vp8", "Mjpeg": "mjpeg"}


def reference_decode(codec, payloads, width=None, height=None):
    """The pictures that `payloads` (one stream of one monitor, in sending order) decode to, each with the index of
    the payload that produced it. A payload that gives no picture (an inter frame before any keyframe) is skipped.
    RLE needs the packets' width and height."""
    if codec == "Rle":
        return [(index, rle_decode(data, width, height)) for index, data in enumerate(payloads)]
    context = av.CodecContext.create(_DECODERS[codec], "r")
    pictures = []
    for index, data in enumerate(payloads):
        packet = av.Packet(data)
        packet.pts = index
        try:
            frames = context.decode(packet)
        except av.error.InvalidDataError:
            continue
        pictures += [
            (frame.pts if frame.pts is not None else index, frame.to_ndarray(format="rgb24")) for frame in frames
        ]
    pictures += [(frame.pts, frame.to_ndarray(format="rgb24")) for frame in context.decode(None)]
    return pictures
