"""The system's run-length picture format: one byte naming the pixel layout, then (count, value) byte pairs that
expand to the picture's bytes. Here the layout is always BGRA, four bytes per pixel. Typical use::

    data = rle_encode(rgb)                    # rgb: height x width x 3 bytes
    assert rle_decode(data, width, height) == rgb   # as arrays
"""

import numpy

BGRA8 = 0
MOST_RUN = 255


def bgra_bytes(rgb):
    """The picture's BGRA bytes, opaque, row after row."""
    height, width, _ = rgb.shape
    bgra = numpy.empty((height, width, 4), numpy.uint8)
    bgra[..., 0], bgra[..., 1], bgra[..., 2], bgra[..., 3] = rgb[..., 2], rgb[..., 1], rgb[..., 0], 255
    return bgra.tobytes()


def rle_encode(rgb):
    """The payload of an RLE packet for an RGB picture."""
    raw = numpy.frombuffer(bgra_bytes(rgb), numpy.uint8)
    out = bytearray([BGRA8])
    if raw.size == 0:
        return bytes(out)
    # Where a new run starts: at every change of value, and every 255 bytes within one value.
    changes = numpy.flatnonzero(numpy.diff(raw)) + 1
    starts = numpy.concatenate(([0], changes))
    ends = numpy.concatenate((changes, [raw.size]))
    for start, end in zip(starts.tolist(), ends.tolist()):
        value = int(raw[start])
        while end - start > 0:
            count = min(MOST_RUN, end - start)
            out += bytes((count, value))
            start += count
    return bytes(out)


def rle_decode(data, width, height):
    """The RGB picture of a BGRA payload, or ValueError when it does not expand to exactly width x height."""
    if not data or data[0] != BGRA8 or len(data) % 2 == 0:
        raise ValueError("not a BGRA run-length payload")
    pairs = numpy.frombuffer(data, numpy.uint8, offset=1).reshape(-1, 2)
    expected = width * height * 4
    if int(pairs[:, 0].astype(numpy.int64).sum()) != expected:
        raise ValueError(f"the runs do not make {width} x {height} pixels")
    raw = numpy.repeat(pairs[:, 1], pairs[:, 0])
    bgra = raw.reshape(height, width, 4)
    return numpy.ascontiguousarray(bgra[..., [2, 1, 0]])
