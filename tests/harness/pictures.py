"""What a test reads from a window's pixels."""

import time

import numpy

from .waiting import wait_until


def colourful(window):
    """Whether the window shows a host's picture: its middle holds more than a status panel's few colours."""
    shot = numpy.asarray(window.screenshot().convert("RGB"))
    height, width = shot.shape[:2]
    middle = shot[height // 4 : 3 * height // 4, width // 4 : 3 * width // 4].reshape(-1, 3)
    return len(numpy.unique(middle, axis=0)) > 64


def still_screenshot(window, path):
    """Saves the window once it has stopped changing: a card is sized from the frame before, so the first frame
    after a change may still show the old size."""
    path.parent.mkdir(parents=True, exist_ok=True)
    seen = []

    def still():
        seen.append(window.screenshot())
        time.sleep(0.2)
        return len(seen) > 1 and seen[-1].tobytes() == seen[-2].tobytes()

    wait_until(still, f"the window to stand still for {path.name}")
    seen[-1].save(path)
