import numpy

from .video_source import DrawnPicture, Marks


def test_the_picture_shows_the_viewers_pointer_and_keys():
    source = DrawnPicture(320, 180)
    marked = source.frame(3, Marks(pointer=(65535, 0), keys=2))
    assert (marked[0, 319] == (255, 240, 0)).all(), "the cross at the top right corner"
    assert (marked[174, :12] == (0, 230, 230)).all() and not (marked[174, 12] == (0, 230, 230)).all()
    assert numpy.array_equal(source.frame(3), source.frame(3, None)), "no marks, the picture as before"
