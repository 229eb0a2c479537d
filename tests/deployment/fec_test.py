"""The host's Reed-Solomon code: the matrix both ends hold, and parity that rebuilds what was lost."""

from . import fec


def test_the_parity_rows_for_four_and_two():
    matrix = fec.coding_matrix(4, 2)
    assert matrix[:4] == [[int(r == c) for c in range(4)] for r in range(4)]
    assert matrix[4:] == [[0x1B, 0x1C, 0x12, 0x14], [0x1C, 0x1B, 0x14, 0x12]]


def test_a_frame_is_cut_into_blocks_with_headers():
    shards = fec.frame_shards(7, bytes(range(250)) * 9, data_shards=4, parity_shards=2, shard_bytes=100)
    assert len(shards) == 6 * 6  # 2250 bytes in blocks of 400
    first = shards[0].bytes
    assert first[0] == fec.VIDEO_SHARD
    assert fec.HEADER.unpack(first[1:21]) == (7, 0, 6, 4, 2, 0, 400)
    last = shards[-1].bytes
    assert fec.HEADER.unpack(last[1:21]) == (7, 5, 6, 4, 2, 5, 250)
    assert len(last) == 21 + 63  # 250 bytes over 4 shards
