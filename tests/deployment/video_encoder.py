"""Encoders for the host's video: H.264, HEVC 4:4:4, AV1, VP8 and MJPEG through PyAV, and the system's run-length
format.

Every encoder turns one RGB picture into one packet at once, with no frames held back, and makes a keyframe when
asked and otherwise only when it must (the first frame). H.264 comes out as an Annex B stream whose keyframes each
carry their parameter sets; an AV1 keyframe carries its sequence header. Typical use::

    encoder = VideoEncoder("H264", 640, 360)
    data, keyframe = encoder.encode(rgb, pts_ms=1, keyframe=True)
"""

from fractions import Fraction

import av

from .rle import rle_encode

# PyAV encoder, pixel format and options per codec. keyint and gop sizes are out of reach, so that a keyframe comes
# only when the host sends one: a test that withholds them gets nothing but inter frames.
_PYAV = {
    "H264": (
        "libx264",
        "yuv420p",
        {
            "preset": "ultrafast",
            "tune": "zerolatency",
            "x264-params": "repeat-headers=1:keyint=infinite:forced-idr=1:annexb=1",
        },
    ),
    "Av1": ("libaom-av1", "yuv420p", {"usage": "realtime", "cpu-used": "8", "lag-in-frames": "0"}),
    "Vp8": ("libvpx", "yuv420p", {"deadline": "realtime", "lag-in-frames": "0", "auto-alt-ref": "0", "cpu-used": "8"}),
    "Mjpeg": ("mjpeg", "yuvj420p", {}),
}
# HEVC is sent in 4:4:4, at 8 or 10 bits, unless a test asks for 4:2:0 (which Media Foundation decodes, through a
# stand-in transform under Wine): every keyframe is an IDR picture with its parameter sets, and the 10-bit stream is
# HDR10, with mastering data and light levels.
_X265 = (
    "log-level=none:annexb=1:repeat-headers=1:keyint=100000:min-keyint=1:scenecut=0:open-gop=0:bframes=0:"
    "rc-lookahead=0:frame-threads=1"
)
_HDR10 = (
    "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10=1:"
    "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400"
)
_HEVC = {
    (8, True): ("libx265", "yuv444p", {"forced-idr": "1", "x265-params": _X265}),
    (10, True): ("libx265", "yuv444p10le", {"forced-idr": "1", "x265-params": f"{_X265}:{_HDR10}"}),
    (8, False): ("libx265", "yuv420p", {"forced-idr": "1", "x265-params": _X265}),
    (10, False): ("libx265", "yuv420p10le", {"forced-idr": "1", "x265-params": f"{_X265}:{_HDR10}"}),
}
CODECS = (*_PYAV, "Hevc", "Rle")


class VideoEncoder:
    """One monitor's encoder. H.264 needs even sizes (4:2:0 in whole macroblock pairs); the others take any."""

    def __init__(self, codec, width, height, bit_depth=8, chroma_444=True):
        if codec not in CODECS:
            raise ValueError(f"this host encodes {', '.join(CODECS)}, not {codec}")
        if codec == "H264" and (width % 2 or height % 2):
            raise ValueError(f"H.264 from this host needs even sizes, not {width} x {height}")
        self.codec = codec
        self.width = width
        self.height = height
        self._context = None if codec == "Rle" else _open(codec, width, height, bit_depth, chroma_444)

    def encode(self, rgb, pts_ms, keyframe=False):
        """(data, is_keyframe) of one picture. A keyframe is made when asked, or when the encoder insists."""
        if self._context is None:
            return rle_encode(rgb), True
        frame = av.VideoFrame.from_ndarray(rgb, format="rgb24")
        frame.pts = pts_ms
        if keyframe:
            frame.pict_type = av.video.frame.PictureType.I
        packets = self._context.encode(frame)
        if not packets:
            raise RuntimeError(f"the {self.codec} encoder held a frame back")
        return b"".join(bytes(packet) for packet in packets), any(packet.is_keyframe for packet in packets)


def _open(codec, width, height, bit_depth, chroma_444):
    name, pixel_format, options = _HEVC[bit_depth, chroma_444] if codec == "Hevc" else _PYAV[codec]
    context = av.CodecContext.create(name, "w")
    context.width, context.height = width, height
    context.pix_fmt = pixel_format
    context.time_base = Fraction(1, 1000)
    context.framerate = 30
    context.gop_size = 1_000_000
    context.max_b_frames = 0
    context.options = dict(options)
    context.open()
    return context
