"""`tavrel-client capture` against the deployment's broker, relay and host: each codec and each route gives the
picture that an independent decode of the same stream gives, and every way a session can fail ends with its own
text, exit code 1, in bounded memory and with no secret in any output. The same path also runs natively under the
address and thread sanitizers."""

import datetime
import io
import re
import time

import av
import numpy
import pytest
from deployment.media_host import MediaHost
from harness import VIEWER, driver
from harness.machine import windows_path
from PIL import Image

CREDENTIAL = "credential-1"
TOKEN = "media-token-1"


@pytest.fixture
def acme(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    return broker


def capture(machine, roots, broker, out, *, credential=CREDENTIAL, env=None, program=VIEWER):
    """The viewer's capture command, or the native driver of the same path."""
    path = windows_path(out) if program == VIEWER else str(out)
    arguments = ["capture"] if program == VIEWER else []
    return machine.run(
        program, *arguments, broker.address, "acme", credential, "desk-1", path, env={**roots, **(env or {})}
    )


def picture(path):
    return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.int16)


def assert_matches(saved, expected, *, exact=False):
    """The viewer's picture against the reference decoder's: the same pixels for RLE, and for the lossy codecs the
    same decoded samples, converted by the same matrix, up to rounding."""
    assert saved.shape == expected.shape, f"{saved.shape} against {expected.shape}"
    difference = numpy.abs(saved - expected.astype(numpy.int16))
    if exact:
        assert difference.max() == 0, f"{numpy.count_nonzero(difference)} channel values differ"
    else:
        assert difference.mean() < 0.5 and difference.max() <= 2, (difference.mean(), difference.max())


# The viewer turns YUV pictures into RGB with the BT.709 limited-range matrix whatever the stream says. A JPEG
# picture comes out of its decoder as RGB, with the decoder's own chroma upsampling, so it is held against Pillow's
# decode rather than ffmpeg's; RLE is RGB already.
_YUV_DECODERS = {"H264": "h264", "Av1": "libdav1d", "Vp8": "vp8"}


def _plane(frame, index, width, height):
    plane = frame.planes[index]
    return numpy.frombuffer(plane, numpy.uint8).reshape(-1, plane.line_size)[:height, :width].astype(numpy.float64)


def bt709_limited(frame):
    """A decoded 4:2:0 picture in RGB by the BT.709 limited-range matrix, each chroma sample covering its 2 by 2
    pixels; written out here so that the conversion of odd sizes owes nothing to a library."""
    width, height = frame.width, frame.height
    y = _plane(frame, 0, width, height) / 255 - 0.0625
    chroma = [_plane(frame, index, (width + 1) // 2, (height + 1) // 2) / 255 - 0.5 for index in (1, 2)]
    cb, cr = (plane.repeat(2, axis=0).repeat(2, axis=1)[:height, :width] for plane in chroma)
    luma = 1.164383 * y
    rgb = numpy.stack([luma + 1.792741 * cr, luma - 0.213249 * cb - 0.532909 * cr, luma + 2.112402 * cb], axis=2)
    return numpy.clip(numpy.rint(rgb * 255), 0, 255).astype(numpy.uint8)


def first_reference(session, monitor=0):
    """The first picture that an independent decode of what the host sent for `monitor` gives."""
    sent = session.sent_on(monitor)
    assert sent, "the host sent nothing"
    codec = sent[0]["codec"]
    if codec == "Mjpeg":
        return numpy.asarray(Image.open(io.BytesIO(sent[0]["data"])).convert("RGB"))
    if codec not in _YUV_DECODERS:
        decoded = session.decoded(monitor)
        assert decoded, "the host sent nothing that decodes"
        return decoded[0][1]
    context = av.CodecContext.create(_YUV_DECODERS[codec], "r")
    for frame in [frame for packet in sent for frame in context.decode(av.Packet(packet["data"]))][:1]:
        return bt709_limited(frame)
    for frame in context.decode(None):
        return bt709_limited(frame)
    raise AssertionError("the host sent nothing that decodes")


def assert_secrets_hidden(program):
    for secret in (CREDENTIAL, TOKEN):
        assert secret not in program.output, f"{secret} is in the output"


def assert_captured(run, out, monitors=1):
    assert run.exit_code == 0, run.output
    assert "frames captured; closing" in run.stderr
    assert f"captured {monitors} monitor(s)" in run.stderr
    assert out.exists()


@pytest.mark.parametrize("codec", ["H264", "Av1", "Vp8", "Mjpeg", "Rle"])
def test_each_codec_gives_the_reference_picture(machine, roots, acme, media_host, tmp_path, codec):
    media_host.script.codec = codec
    if codec == "Rle":
        media_host.script.monitors = [(64, 36)]
    out = tmp_path / "shot.png"
    run = capture(machine, roots, acme, out, env={"TAVREL_CLIENT_CODEC": codec})
    assert_captured(run, out)
    assert "media direct for session session-1" in run.stderr
    session = media_host.sessions[-1]
    assert_matches(picture(out), first_reference(session), exact=codec == "Rle")
    assert_secrets_hidden(run)


def test_the_capture_session_shares_this_computers_clipboard(machine, roots, acme, media_host, tmp_path, xclipboard):
    xclipboard.put("on the capturing computer")
    out = tmp_path / "shot.png"
    run = capture(machine, roots, acme, out)
    assert_captured(run, out)
    assert media_host.sessions[-1].clipboard_texts == ["on the capturing computer"]


@pytest.mark.parametrize("route", ["direct", "relay", "tunnel"])
def test_each_route_gives_the_reference_picture(machine, roots, acme, media_host, relay, tmp_path, route):
    media_host.script.codec = "Vp8"
    acme.desktop_on_host("desk-1", media_host, route, relay=relay)
    out = tmp_path / "shot.png"
    run = capture(machine, roots, acme, out)
    assert_captured(run, out)
    assert f"media {'direct' if route == 'direct' else 'via relay'} for session session-1" in run.stderr
    session = media_host.sessions[-1]
    assert session.route == route
    assert_matches(picture(out), first_reference(session))
    if route == "tunnel":
        assert "the session runs end to end inside the relay's connection" in run.stdout
    assert_secrets_hidden(run)


def test_two_monitors_give_two_files_and_an_odd_size_is_right(machine, roots, acme, media_host, tmp_path):
    media_host.script.codec = "Vp8"  # the host's H.264 encoder takes even sizes only
    media_host.script.monitors = [(321, 181), (160, 90)]
    out = tmp_path / "shot.png"
    run = machine.run(
        VIEWER,
        "--max-monitors",
        "2",
        "capture",
        acme.address,
        "acme",
        CREDENTIAL,
        "desk-1",
        windows_path(out),
        env=roots,
    )
    assert_captured(run, out, monitors=2)
    second = tmp_path / "shot.m1.png"
    assert f"saved monitor 0 to {windows_path(out)}" in run.stderr
    assert f"saved monitor 1 to {windows_path(second)}" in run.stderr
    session = media_host.sessions[-1]
    assert picture(out).shape == (181, 321, 3)
    assert_matches(picture(out), first_reference(session, 0))
    assert_matches(picture(second), first_reference(session, 1))


def peak_resident_mb(program):
    """The most memory the program held while it ran, sampled every 20 ms."""
    peak = 0
    status = f"/proc/{program.process.pid}/status"
    while program.running:
        try:
            with open(status) as lines:
                for line in lines:
                    if line.startswith("VmRSS:"):
                        peak = max(peak, int(line.split()[1]) // 1024)
        except OSError:
            break
        time.sleep(0.02)
    program.finish()
    return peak


def capture_failure(machine, roots, broker, tmp_path, **options):
    out = tmp_path / "shot.png"
    program = machine.start(
        VIEWER,
        "capture",
        broker.address,
        "acme",
        options.pop("credential", CREDENTIAL),
        "desk-1",
        windows_path(out),
        env=roots,
    )
    peak = peak_resident_mb(program)
    assert program.exit_code == 1, program.output
    assert not out.exists()
    assert peak < 600, f"{peak} MB"
    assert_secrets_hidden(program)
    return program


def test_a_wrong_credential_is_refused_before_any_media(machine, roots, acme, tmp_path):
    program = capture_failure(machine, roots, acme, tmp_path, credential="guess-7431")
    assert "Error: broker connect/auth failed: authentication failed: " in program.stderr
    assert "guess-7431" not in program.output
    assert "media " not in program.stderr
    assert not acme.released


def test_a_refused_session_ends_with_the_brokers_reason(machine, roots, acme, tmp_path):
    acme.desktops.pop("desk-1")
    program = capture_failure(machine, roots, acme, tmp_path)
    assert "Error: session request failed: session refused (UnknownDesktop): " in program.stderr


@pytest.mark.parametrize("route", ["direct", "tunnel"])
def test_a_host_that_is_not_the_pinned_one_is_never_greeted(machine, roots, deployment, acme, relay, tmp_path, route):
    with MediaHost(deployment.root, wrong_certificate=True) as impostor:
        acme.desktop_on_host("desk-1", impostor, route, relay=relay)
        program = capture_failure(machine, roots, acme, tmp_path)
        assert not impostor.sessions
    assert "media client error: " in program.stderr
    if route == "tunnel":
        assert "the desktop at the other end of the relay is not the one this ticket names" in program.stderr
    assert "Error: connected but captured no frame - did the host stream?" in program.stderr
    assert acme.released == ["session-1"]


@pytest.mark.parametrize(
    ("handoff", "said"),
    [
        (lambda relay: {}, "media client error: grant carries no media endpoint"),
        (lambda relay: {"relay_endpoint": "localhost:4433"}, "media client error: bad media endpoint: localhost:4433 "),
        (
            lambda relay: {"relay_endpoint": relay.endpoint, "via_relay": True},
            "media client error: relay connect failed: relay rejected: ",
        ),
    ],
    ids=["no endpoint", "a name", "unknown at the relay"],
)
def test_a_grant_that_leads_nowhere_ends_with_its_reason(machine, roots, acme, relay, tmp_path, handoff, said):
    acme.desktop("desk-1", media_token=TOKEN, **handoff(relay))
    program = capture_failure(machine, roots, acme, tmp_path)
    assert said in program.stderr


def test_a_host_that_sends_no_video_is_given_up_after_the_window(machine, roots, acme, media_host, tmp_path):
    media_host.script.no_video = True
    program = capture_failure(machine, roots, acme, tmp_path)
    assert "media client window elapsed without a frame" in program.stderr
    assert "Error: connected but captured no frame - did the host stream?" in program.stderr
    assert acme.released == ["session-1"]


@pytest.mark.parametrize("garbage", ["bad-variant", "truncated", "oversized"])
def test_a_host_that_sends_garbage_ends_the_session(machine, roots, acme, media_host, tmp_path, garbage):
    media_host.script.garbage = garbage
    program = capture_failure(machine, roots, acme, tmp_path)
    assert re.search(r"media client (error: |ended: packets_ok=0)", program.stderr), program.stderr
    assert "Error: connected but captured no frame - did the host stream?" in program.stderr
    assert media_host.sessions[-1].leaving, "the viewer left without saying so"


def test_a_host_that_withholds_keyframes_is_asked_once_a_second(machine, roots, acme, media_host, tmp_path):
    media_host.script.codec = "Vp8"
    media_host.script.withhold_keyframes = "all"
    program = capture_failure(machine, roots, acme, tmp_path)
    asked = media_host.sessions[-1].keyframe_requests
    assert 12 <= len(asked) <= 22, len(asked)
    # The gaps are the viewer's own, from the times it logged each request as it asked: the host's times of arrival
    # carry the machine's delays as well, and under load two requests a second apart arrived 0.85 s apart.
    logged = re.findall(r"^(\S+)Z +INFO \S+ keyframe: asked the host for one", program.output, re.MULTILINE)
    assert len(asked) <= len(logged) <= len(asked) + 1, logged  # the last may go as the viewer gives up
    stamps = [datetime.datetime.fromisoformat(stamp) for stamp in logged]
    gaps = [(later - earlier).total_seconds() for earlier, later in zip(stamps, stamps[1:])]
    assert min(gaps) > 0.95, gaps


@pytest.mark.parametrize("preset", ["native", "threads"])
@pytest.mark.parametrize("route", ["direct", "tunnel"])
def test_the_session_code_runs_clean_under_the_sanitizers(
    machine, deployment, acme, media_host, relay, tmp_path, preset, route
):
    media_host.script.codec = "Vp8"
    acme.desktop_on_host("desk-1", media_host, route, relay=relay)
    roots = tmp_path / "roots.pem"
    roots.write_text(deployment.root_pem)
    out = tmp_path / "shot.png"
    run = capture(
        machine,
        {"TAVREL_TLS_ROOTS": str(roots), "TSAN_OPTIONS": "halt_on_error=1", "ASAN_OPTIONS": "detect_leaks=1"},
        acme,
        out,
        program=driver("session_capture", preset),
    )
    assert run.exit_code == 0, run.output
    assert "frames captured; closing" in run.stderr
    assert "Sanitizer" not in run.output
    assert_matches(picture(out), first_reference(media_host.sessions[-1]))
    assert_secrets_hidden(run)
