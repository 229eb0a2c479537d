"""The host's encoders: each keyframe decodes on its own, as a viewer joining late needs, H.264 carries its parameter
sets with every keyframe, inter frames come only when keyframes are not asked for, and RLE is exact."""

import numpy
import pytest

from .reference_decoder import reference_decode
from .rle import rle_decode, rle_encode
from .video_encoder import VideoEncoder
from .video_source import DrawnPicture


def error(picture, source):
    return numpy.abs(picture.astype(int) - source.astype(int)).mean()


@pytest.mark.parametrize(
    "codec, width, height",
    [("H264", 320, 180), ("Hevc", 161, 97), ("Av1", 161, 97), ("Vp8", 161, 97), ("Mjpeg", 161, 97), ("Rle", 3, 1)],
)
def test_a_keyframe_asked_for_midway_decodes_on_its_own(codec, width, height):
    source = DrawnPicture(width, height)
    encoder = VideoEncoder(codec, width, height)
    sent = [encoder.encode(source.frame(index), 1 + index * 66, keyframe=index in (0, 3)) for index in range(5)]
    intra = codec in ("Mjpeg", "Rle")
    assert [keyframe for _, keyframe in sent] == [True] * 5 if intra else [True, False, False, True, False]
    (_, picture), *_ = reference_decode(codec, [sent[3][0]], width, height)
    assert error(picture, source.frame(3)) < 20  # a picture with its planes swapped is near 60
    assert error(picture, source.frame(2)) > error(picture, source.frame(3))
    if codec == "H264":
        # Annex B, and each keyframe starts with its sequence parameter set, of a profile that the viewer's
        # decoder takes: Baseline, Main or High, 4:2:0.
        keyframes = [data for data, keyframe in sent if keyframe]
        assert all(data.startswith(b"\x00\x00\x00\x01\x67") and data[5] in (66, 77, 100) for data in keyframes)


def test_rle_is_exact_in_runs_that_fit_a_byte():
    flat = numpy.full((2, 200, 3), 7, numpy.uint8)
    data = rle_encode(flat)
    assert data[0] == 0 and all(count <= 255 for count in data[1::2])
    assert numpy.array_equal(rle_decode(data, 200, 2), flat)
    picture = DrawnPicture(33, 17, monitor=1).frame(5)
    assert numpy.array_equal(rle_decode(rle_encode(picture), 33, 17), picture)
    with pytest.raises(ValueError):
        rle_decode(data, 200, 3)


def test_h264_refuses_odd_sizes_rather_than_sending_a_wrong_picture():
    with pytest.raises(ValueError, match="even sizes"):
        VideoEncoder("H264", 161, 97)
