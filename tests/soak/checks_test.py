from types import SimpleNamespace

from .checks import check_arrivals, check_uploads


def test_arrivals_must_match_what_was_sent_and_leave_no_partial_file(tmp_path):
    sent = {"a.bin": b"alpha", "b.bin": b"beta", "c": b"gamma"}
    (tmp_path / "a.bin").write_bytes(b"alpha")
    (tmp_path / "b (2).bin").write_bytes(b"beta")
    (tmp_path / "c (3)").write_bytes(b"gamma")
    (tmp_path / "a.bin:Zone.Identifier").write_bytes(b"[ZoneTransfer]")
    (tmp_path / "somebody else's.txt").write_bytes(b"not the run's")
    assert check_arrivals(tmp_path, sent) == ([], 3)

    (tmp_path / "b.bin").write_bytes(b"bet")
    (tmp_path / "d.bin.tavrel-part").write_bytes(b"half")
    failures, whole = check_arrivals(tmp_path, sent)
    assert whole == 3 and len(failures) == 2
    assert "b.bin is not the file that was sent" in failures[0] and "partial" in failures[1]


def test_uploads_must_match_what_was_sent():
    sent = {"u.bin": b"upload"}
    sessions = [SimpleNamespace(uploads={"u.bin": b"upload"}), SimpleNamespace(uploads={"u.bin": b"uplo", "v": b""})]
    failures, whole = check_uploads(sessions, sent)
    assert whole == 1
    assert failures == [
        "the host's u.bin is not the file that was sent (4 bytes)",
        "the host received v, which was never sent",
    ]
