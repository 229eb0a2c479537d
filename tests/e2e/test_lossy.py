"""Video as datagrams, through the capture command and the deployment's host: shards that the host withholds
within the parity, repeats and reorders inside a frame change nothing in the picture; a frame lost whole is skipped,
a keyframe is asked for and the picture comes back. Echoes and link reports reach the host and tell it the delay
and loss that the link added."""

import av
import numpy
import test_capture
from deployment.link import Link
from test_capture import CREDENTIAL, TOKEN, assert_captured, assert_matches, bt709_limited, capture, first_reference
from test_capture import picture

acme = test_capture.acme  # the capture tests' fixture

DEBUG = {"TAVREL_LOG": "info,vesk_media::pipeline=debug,vesk::link=debug"}


def datagram_video(host, shards=None, fec=(4, 2, 300)):
    host.script.codec = "Vp8"
    host.script.datagram_video = True
    host.script.fec = fec
    host.script.shards = shards


def lossy_within_parity(index, packet, shards):
    """Every block loses two of its six shards (both data shards in the middle: the parity must rebuild them), one
    shard comes twice, and the frame's shards arrive back to front."""
    kept = [shard for shard in shards if shard.index not in (1, 2)]
    return list(reversed(kept + kept[:1]))


BURST = 6  # the leading pictures the capture also saves: the keyframe and the inter frames after it


def references(session, count):
    """The first pictures that an independent decode of what the host sent gives. The host's encoder runs in real
    time, so two runs need not send the same inter frames: each run is held against its own."""
    context = av.CodecContext.create("vp8", "r")
    pictures = []
    for packet in session.sent_on(0):
        pictures += [bt709_limited(frame) for frame in context.decode(av.Packet(packet["data"]))]
        if len(pictures) >= count:
            break
    return pictures[:count]


def test_loss_within_the_parity_repeats_and_reordering_change_no_picture(machine, roots, acme, media_host, tmp_path):
    shots = {}
    for name, shards in (("lossless", None), ("lossy", lossy_within_parity)):
        datagram_video(media_host, shards)
        out = tmp_path / f"{name}.png"
        run = capture(machine, roots, acme, out, env={**DEBUG, "TAVREL_CAPTURE_FRAMES": str(BURST)})
        assert_captured(run, out)
        session = media_host.sessions[-1]
        first = session.sent_on(0)[0]
        assert first["keyframe"] and len(first["data"]) > 3 * 4 * 300, "the keyframe should span several blocks"
        assert session.datagrams_sent > 0
        assert "reassembled frame did not decode" not in run.stdout
        assert "skipping the gap" not in run.stdout
        assert_matches(picture(out), first_reference(session))
        burst = [picture(tmp_path / f"{name}.f{number:02}.png") for number in range(1, BURST + 1)]
        for number, (shot, expected) in enumerate(zip(burst, references(session, BURST), strict=True), 1):
            try:
                assert_matches(shot, expected)
            except AssertionError as failure:
                raise AssertionError(f"{name} picture {number}: {failure}")
        assert not all(numpy.array_equal(shot, burst[0]) for shot in burst), "the host's picture moves"
        shots[name] = picture(out)
    assert numpy.array_equal(shots["lossy"], shots["lossless"])


def keyframe_picture(packet):
    """The picture that an independent decode of one keyframe gives."""
    context = av.CodecContext.create("vp8", "r")
    frames = list(context.decode(av.Packet(packet["data"]))) + list(context.decode(None))
    return bt709_limited(frames[0])


def test_a_frame_lost_whole_is_skipped_and_a_keyframe_brings_the_picture_back(
    machine, roots, acme, media_host, tmp_path
):
    lost = []

    def first_keyframe_lost(index, packet, shards):
        if packet["keyframe"] and not lost:
            lost.append(index)
            return []
        return shards

    datagram_video(media_host, first_keyframe_lost)
    # The first frame is an inter frame whose keyframe never went: the viewer asks at once, and the keyframe that
    # answers is the frame lost whole.
    media_host.script.withhold_keyframes = "first"
    out = tmp_path / "shot.png"
    run = capture(machine, roots, acme, out, env=DEBUG)
    assert_captured(run, out)
    assert lost, "the host never sent a keyframe"
    session = media_host.sessions[-1]
    assert "datagram frame never completed; skipping the gap" in run.stdout
    assert len(session.keyframe_requests) >= 2
    shown = next(packet for packet in session.sent_on(0) if packet["keyframe"] and packet["frame"] != lost[0])
    assert_matches(picture(out), keyframe_picture(shown))


def test_echoes_and_link_reports_tell_the_host_the_links_delay_and_loss(machine, roots, acme, media_host, tmp_path):
    datagram_video(media_host, fec=(4, 4, 200))  # enough parity that a tenth lost seldom costs a frame
    media_host.script.fps = 20
    media_host.script.frames = 600
    media_host.script.keyframes_after_s = 3  # a session of three seconds or so
    media_host.script.withhold_keyframes = "first"
    with Link(("127.0.0.1", media_host.port), seed=5) as link:
        link.set(delay_ms=40)
        acme.desktop(
            "desk-1", media_token=TOKEN, relay_endpoint=f"127.0.0.1:{link.port}", host_cert_sha256=media_host.pin
        )
        started = []

        def drop_once_streaming(index, packet, shards):
            if not started:
                started.append(index)
                link.set(drop=0.1, towards="viewer")  # after the handshake, so that it does not stall
            return shards

        media_host.script.shards = drop_once_streaming
        out = tmp_path / "shot.png"
        run = capture(machine, roots, acme, out, env=DEBUG)
    assert_captured(run, out)
    session = media_host.sessions[-1]
    assert session.echoes[:3] == [1, 2, 3]
    reports = session.link_reports
    assert len(reports) >= 8, len(reports)
    # The link adds 40 ms each way.
    settled = reports[len(reports) // 2 :]
    assert all(80 <= report["rtt_ms"] < 400 for report in settled), [report["rtt_ms"] for report in settled]
    # A tenth of the packets towards the viewer are dropped: the shards that never came say so. A packet may carry
    # several shards, so they go in bunches and the share wanders more than a tenth of single shards would. A busy
    # machine sends fewer frames in the three seconds, so the count only has to be enough to judge the share by.
    missing = sum(report["datagram_bursts"][1] for report in reports)
    expected = sum(report["datagram_bursts"][2] for report in reports)
    assert expected > 250 and 0.05 < missing / expected < 0.25, (missing, expected)
    assert all(report["interval_ms"] <= 400 for report in reports[1:])
    assert "client: link report" in run.stdout
    assert CREDENTIAL not in run.output
