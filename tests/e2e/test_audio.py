"""The viewer plays the host's sound: an Opus tone from the deployment's host comes out of the default output device
(a PulseAudio null sink of the test's own) at its pitch, also when the device runs at 44.1 kHz and the system converts
the 48 kHz stream, and without any output device the session says so and its video goes on."""

import re

import numpy
import pytest
from harness import VIEWER
from harness.pulse import PulseServer
from harness.waiting import wait_until

CREDENTIAL = "credential-1"
TONE_HZ = 440.0
UNAVAILABLE = "audio: playback unavailable, running video-only: "


@pytest.fixture
def sounding(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    media_host.script.monitors = [(320, 180)]
    media_host.script.frames = 100_000  # a session that lasts as long as the test
    media_host.script.fps = 20
    media_host.script.audio_hz = TONE_HZ
    return broker


def connect(machine, roots, broker, env):
    return machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env={**roots, **env})


def pitch(samples, rate):
    """The strongest frequency of the left channel, to a fraction of a hertz."""
    left = samples[0::2].astype(numpy.float64)
    spectrum = numpy.abs(numpy.fft.rfft(left * numpy.hanning(len(left))))
    peak = int(numpy.argmax(spectrum[1:-1])) + 1
    # The peak between its neighbours, on a parabola: the bins are 1 / seconds apart.
    below, at, above = numpy.log(spectrum[peak - 1 : peak + 2] + 1e-12)
    offset = 0.5 * (below - above) / (below - 2 * at + above)
    return (peak + offset) * rate / len(left)


@pytest.mark.parametrize("carried, device_hz", [("stream", 48_000), ("datagrams", 48_000), ("stream", 44_100)])
def test_an_opus_tone_plays_at_its_pitch(machine, roots, sounding, media_host, tmp_path, carried, device_hz):
    media_host.script.datagram_audio = carried == "datagrams"  # each datagram carries the previous packet again
    with PulseServer(tmp_path, rate=device_hz) as pulse:
        viewer = connect(machine, roots, sounding, pulse.env)
        session = media_host.wait_for_session()
        viewer.wait_for("audio: playback started on the default output device")
        wait_until(lambda: session.audio_sent > 50, "the host to send its sound")
        assert (session.datagrams_sent > 0) == (carried == "datagrams")
        recorded = pulse.record(seconds=3)
        viewer.process.kill()
        viewer.finish()
    assert UNAVAILABLE not in viewer.output
    # The per-second line carries the jitter buffer's state; a steady loopback tone conceals nothing.
    held = re.findall(r"audio_held_ms=(\d+) audio_concealed=(\d+) audio_late=\d+ audio_resyncs=\d+", viewer.output)
    assert held and all(concealed == "0" for _, concealed in held[1:]), held
    assert len(recorded) >= 2 * device_hz * 2, "three seconds of sound were recorded"
    sound = recorded[device_hz:]  # the first second may still hold the start's silence
    level = numpy.sqrt(numpy.mean(sound.astype(numpy.float64) ** 2))
    assert level > 1000, f"the sink played near silence (RMS {level:.0f})"
    heard = pitch(sound, device_hz)
    assert abs(heard - TONE_HZ) < 2.0, f"the sink played {heard:.1f} Hz"


def test_without_an_audio_device_the_video_goes_on(machine, display, roots, sounding, media_host, tmp_path):
    nowhere = {"PULSE_SERVER": f"unix:{tmp_path / 'no-such-server'}"}
    viewer = connect(machine, roots, sounding, nowhere)
    window = display.window("^Tavrel - desk-1")
    media_host.wait_for_session()
    viewer.wait_for(UNAVAILABLE)
    assert viewer.output.count(UNAVAILABLE) == 1, "said once, for the whole session"
    first = numpy.asarray(window.screenshot().convert("RGB"))
    wait_until(lambda: (numpy.asarray(window.screenshot().convert("RGB")) != first).any(), "the picture to move on")
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output
