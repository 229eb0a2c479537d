"""The streams that the decode rows play: the test host's own picture and encoders, written as IVF once a size."""

import struct

from deployment.video_encoder import VideoEncoder
from deployment.video_source import DrawnPicture

SIZES = {"1080p": (1920, 1080, 120), "2160p": (3840, 2160, 60)}  # width, height, frames
FOURCC = {"Av1": b"AV01", "Vp8": b"VP80", "H264": b"H264"}


def stream(folder, codec, size="1080p"):
    """The path of the codec's stream at one of SIZES, made the first time it is asked for."""
    width, height, frames = SIZES[size]
    path = folder / f"{codec.lower()}_{size}.ivf"
    if path.exists():
        return path
    folder.mkdir(parents=True, exist_ok=True)
    source, encoder = DrawnPicture(width, height), VideoEncoder(codec, width, height)
    out = bytearray(struct.pack("<4sHH4sHHIIII", b"DKIF", 0, 32, FOURCC[codec], width, height, 30, 1, frames, 0))
    for index in range(frames):
        data, _ = encoder.encode(source.frame(index), pts_ms=index * 33, keyframe=index == 0)
        out += struct.pack("<IQ", len(data), index) + data
    partial = path.with_suffix(".part")
    partial.write_bytes(out)
    partial.rename(path)
    return path
