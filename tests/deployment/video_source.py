"""The picture that the deployment's host shows: drawn by the host itself, so that a test knows every pixel.

Each monitor's picture has colour ramps, a checkerboard whose squares are the monitor's own size, a white frame one
pixel inside the edge and a square that moves with the frame number: a decoder that swaps planes, mixes up the
chroma, drops a row or shows a stale frame gives a picture that plainly differs. What the viewer sends shows in the
picture too: a cross where its pointer is, and a bar along the bottom that grows with each key pressed. Typical use::

    source = DrawnPicture(width=641, height=361, monitor=1)
    rgb = source.frame(0)          # numpy array of height x width x 3 bytes
    rgb = source.frame(5, Marks(pointer=(32768, 32768), keys=3))
"""

import functools
from dataclasses import dataclass

import numpy


@dataclass(frozen=True)
class Marks:
    """What the viewer has sent so far: its pointer on this monitor (0..65535 each way) and the keys it pressed."""

    pointer: tuple = None
    keys: int = 0


POINTER_COLOUR = (255, 240, 0)
KEYS_COLOUR = (0, 230, 230)


@functools.cache
def _still_part(width, height, monitor):
    """The picture without its moving square and marks, drawn once a size: the host needs it as a session starts,
    before its first picture. Read-only, since every session shares it."""
    rows = numpy.arange(height, dtype=numpy.int32)[:, None]
    columns = numpy.arange(width, dtype=numpy.int32)[None, :]
    base = numpy.empty((height, width, 3), numpy.uint8)
    base[..., 0] = (columns * 255 // max(width - 1, 1)).astype(numpy.uint8)
    base[..., 1] = (rows * 255 // max(height - 1, 1)).astype(numpy.uint8)
    square = 8 + 4 * monitor  # the second monitor's squares are larger, so that the two never look alike
    base[..., 2] = numpy.where((rows // square + columns // square) % 2 == 0, 40, 215).astype(numpy.uint8)
    edge = (rows == 1) | (rows == height - 2) | (columns == 1) | (columns == width - 2)
    base[edge] = 255
    base.flags.writeable = False
    return base


class DrawnPicture:
    """Frames of one monitor's picture, any size from 1 x 1."""

    def __init__(self, width, height, monitor=0):
        if width < 1 or height < 1:
            raise ValueError(f"a picture of {width} x {height} pixels has nothing to show")
        self.width = width
        self.height = height
        self.monitor = monitor
        self._base = _still_part(width, height, monitor)

    def frame(self, index, marks=None):
        """The picture of frame `index`: the still part with the moving square, and the viewer's marks, drawn on it."""
        picture = self._base.copy()
        side = max(1, min(self.width, self.height) // 4)
        travel_x, travel_y = max(1, self.width - side), max(1, self.height - side)
        x, y = (index * 7) % travel_x, (index * 3) % travel_y
        picture[y : y + side, x : x + side] = (230, 30, 160) if self.monitor == 0 else (20, 200, 60)
        if marks:
            self._draw_marks(picture, marks)
        return picture

    def _draw_marks(self, picture, marks):
        if marks.keys:
            picture[max(0, self.height - 8) : max(0, self.height - 4), : min(self.width, 6 * marks.keys)] = KEYS_COLOUR
        if marks.pointer:
            x = marks.pointer[0] * (self.width - 1) // 65535
            y = marks.pointer[1] * (self.height - 1) // 65535
            picture[y, max(0, x - 6) : x + 7] = POINTER_COLOUR
            picture[max(0, y - 6) : y + 7, x] = POINTER_COLOUR
