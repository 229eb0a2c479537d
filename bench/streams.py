"""The 1080p streams that the decode row plays: the test host's own picture and encoders, written as IVF once."""

import struct

from deployment.video_encoder import VideoEncoder
from deployment.video_source import DrawnPicture

WIDTH, HEIGHT = 1920, 1080
FRAMES = 120
FOURCC = {"Av1": b"AV01", "Vp8": b"VP80"}


def stream(folder, codec):
    """The path of the codec's stream, made the first time it is asked for."""
    path = folder / f"{codec.lower()}_1080p.ivf"
    if path.exists():
        return path
    folder.mkdir(parents=True, exist_ok=True)
    source, encoder = DrawnPicture(WIDTH, HEIGHT), VideoEncoder(codec, WIDTH, HEIGHT)
    out = bytearray(struct.pack("<4sHH4sHHIIII", b"DKIF", 0, 32, FOURCC[codec], WIDTH, HEIGHT, 30, 1, FRAMES, 0))
    for index in range(FRAMES):
        data, _ = encoder.encode(source.frame(index), pts_ms=index * 33, keyframe=index == 0)
        out += struct.pack("<IQ", len(data), index) + data
    partial = path.with_suffix(".part")
    partial.write_bytes(out)
    partial.rename(path)
    return path
