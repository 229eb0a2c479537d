"""The presenter as a person sees it: pictures in a real window, read back from the screen.

The expected colours come from numpy, converting the same YUV samples that the window was given."""

import numpy as np
import pytest
from harness import driver
from harness.machine import windows_path
from harness.waiting import wait_until

TITLE = "^Tavrel presenter$"

# Kr and Kb of each matrix, and the colour description that names it.
MATRICES = {"bt601": (0.299, 0.114, "6,6,6"), "bt709": (0.2126, 0.0722, "1,1,1")}

# Three-quarter colour bars: white, yellow, cyan, green, magenta, red, blue, black.
BARS = np.array(
    [[191, 191, 191], [191, 191, 0], [0, 191, 191], [0, 191, 0], [191, 0, 191], [191, 0, 0], [0, 0, 191], [0, 0, 0]],
    dtype=np.float64,
)


def present(machine, display, tmp_path, window_size, *pictures, overlay=None):
    """Starts the window with pictures given as (format, width, height, colour, bytes)."""
    options = ["--overlay", "|".join(overlay)] if overlay else []
    arguments = []
    for index, (form, width, height, colour, data) in enumerate(pictures):
        path = tmp_path / f"picture{index}.raw"
        path.write_bytes(data)
        arguments.append(f"{form}:{width}x{height}:{colour}:{windows_path(path)}")
    program = machine.start(driver("present_window"), *options, *map(str, window_size), *arguments)
    window = display.window(TITLE)
    program.wait_for("window ")
    return program, window


def pixels(window, size):
    """The window's client area once it has the size asked for and shows something other than black."""

    def shot():
        image = np.asarray(window.screenshot().convert("RGB"), dtype=np.int32)
        return [image] if image.shape[:2] == (size[1], size[0]) and image.max() > 0 else None

    return wait_until(shot, "the window to show the picture")[0]


def scales(bits, full_range):
    """Y offset and range, chroma offset and range, in codes of this depth."""
    if bits == 8:
        return (0, 255, 128, 255) if full_range else (16, 219, 128, 224)
    return (0, 1023, 512, 1023) if full_range else (64, 876, 512, 896)


def to_yuv(rgb, kr, kb, bits, full_range):
    """Codes for gamma-encoded RGB in 0..255."""
    y_offset, y_range, c_offset, c_range = scales(bits, full_range)
    e = rgb / 255.0
    y = kr * e[..., 0] + (1 - kr - kb) * e[..., 1] + kb * e[..., 2]
    pb = (e[..., 2] - y) / (2 * (1 - kb))
    pr = (e[..., 0] - y) / (2 * (1 - kr))
    return tuple(
        np.round(v).astype(np.int64) for v in (y * y_range + y_offset, pb * c_range + c_offset, pr * c_range + c_offset)
    )


def to_rgb(y, cb, cr, kr, kb, bits, full_range):
    """The independent way back, in 0..255."""
    y_offset, y_range, c_offset, c_range = scales(bits, full_range)
    yy = (y - y_offset) / y_range
    pb = (cb - c_offset) / c_range
    pr = (cr - c_offset) / c_range
    kg = 1 - kr - kb
    r = yy + 2 * (1 - kr) * pr
    g = yy - 2 * kb * (1 - kb) / kg * pb - 2 * kr * (1 - kr) / kg * pr
    b = yy + 2 * (1 - kb) * pb
    return np.clip(np.stack([r, g, b], axis=-1), 0, 1) * 255


def two_planes(luma, cb, cr, bits):
    """Nv12 or P010 bytes: the Y plane, then interleaved Cb, Cr at half size; 10-bit codes sit in the high bits."""
    chroma = np.stack([cb, cr], axis=-1)
    if bits == 8:
        return luma.astype(np.uint8).tobytes() + chroma.astype(np.uint8).tobytes()
    return (luma << 6).astype("<u2").tobytes() + (chroma << 6).astype("<u2").tobytes()


def test_a_wide_picture_is_letterboxed_between_black_bars(machine, display, tmp_path):
    bgra = np.zeros((1080, 1920, 4), dtype=np.uint8)
    bgra[...] = (50, 100, 200, 255)
    program, window = present(machine, display, tmp_path, (1280, 1024), ("Bgra8", 1920, 1080, "none", bgra.tobytes()))
    program.wait_for("presented 1")
    assert "window 1280x1024" in program.stdout
    image = pixels(window, (1280, 1024))
    rows = np.abs(image - (200, 100, 50)).max(axis=(1, 2)) <= 2
    assert np.flatnonzero(rows).tolist() == list(range(152, 872))
    assert image[:152].max() == 0 and image[872:].max() == 0


@pytest.mark.parametrize("bits", [8, 10])
@pytest.mark.parametrize("full_range", [False, True], ids=["limited", "full"])
@pytest.mark.parametrize("matrix", MATRICES)
def test_colour_bars_match_an_independent_conversion(machine, display, tmp_path, matrix, full_range, bits):
    kr, kb, codes = MATRICES[matrix]
    width, height = 1280, 720
    y, cb, cr = to_yuv(BARS, kr, kb, bits, full_range)
    columns = np.arange(width) * len(BARS) // width
    luma = np.tile(y[columns], (height, 1))
    half = columns[::2]
    chroma_b, chroma_r = (np.tile(c[half], (height // 2, 1)) for c in (cb, cr))
    form = "Nv12" if bits == 8 else "P010"
    colour = f"{codes},{int(full_range)}"
    data = two_planes(luma, chroma_b, chroma_r, bits)
    program, window = present(machine, display, tmp_path, (width, height), (form, width, height, colour, data))
    program.wait_for("presented 1")
    image = pixels(window, (width, height))

    expected = to_rgb(y, cb, cr, kr, kb, bits, full_range)
    bar = width // len(BARS)
    for index, want in enumerate(expected):
        # The middle of each bar, away from the chroma's blending at the edges.
        seen = image[height // 4 : 3 * height // 4, index * bar + bar // 4 : index * bar + 3 * bar // 4]
        assert np.abs(seen - want).max() <= 2, (index, seen[0, 0].tolist(), want.tolist())


def test_a_picture_shorter_than_its_size_is_refused_or_padded(machine, display, tmp_path):
    width, height = 640, 480
    luma = np.full((height, width), 126, dtype=np.uint8)
    red = np.zeros((height // 2, width // 2, 2), dtype=np.uint8)
    red[...] = (90, 240)  # Cb, Cr of a strong red
    whole = luma.tobytes() + red.tobytes()
    program, window = present(
        machine,
        display,
        tmp_path,
        (width, height),
        ("Nv12", width, height, "none", whole[: width * height // 2]),  # half its luma
        ("Nv12", width, height, "none", luma.tobytes()),  # luma alone
        ("Nv12", width, height, "none", whole[: width * height + red.size // 2]),  # the top half of its chroma
    )
    program.wait_for("presented 3")
    assert (
        "refused 1: a 640x480 Nv12 picture holds 153600 bytes, fewer than the 307200 of its luma plane"
        in program.stdout
    )
    assert "presented 2" in program.stdout
    image = pixels(window, (width, height))
    top, bottom = image[60:180, 100:540], image[300:420, 100:540]
    assert top[..., 0].min() > top[..., 1].max() + 100  # red where the chroma came
    grey = bottom.reshape(-1, 3)
    assert (grey.max(axis=1) - grey.min(axis=1)).max() <= 2  # no colour where it did not
    assert program.running


def test_the_status_lines_lie_over_the_picture_at_the_top_left(machine, display, tmp_path):
    width, height = 640, 480
    bgra = np.full((height, width, 4), 128, dtype=np.uint8)
    lines = ["fps 60", "rtt 12 ms"]
    program, window = present(
        machine, display, tmp_path, (width, height), ("Bgra8", width, height, "none", bgra.tobytes()), overlay=lines
    )
    program.wait_for("presented 1")
    image = pixels(window, (width, height))
    panel = image[:40, :60]
    assert panel.max() >= 250, "white text"
    assert panel.min() < 100, "a translucent dark panel under it"
    assert np.abs(image[200:, 200:] - 128).max() <= 2, "the picture elsewhere"
