"""Every congestion controller that TAVREL_CC names carries an upload over a link that loses and reorders packets,
and the connection's window moves the way that controller moves it."""

import functools
import hashlib
import re

import pytest

from deployment.link import Link
from deployment.quic_server import QuicServer
from harness import driver

CONTROLLERS = ("bbr", "bbr-bounded", "forwarder", "cubic", "newreno", "copa")
UPLOAD = 2 * 1024 * 1024
CHUNK = 16 * 1024
MASK = (1 << 64) - 1
HANDSHAKE_DATAGRAMS = 20


@functools.cache
def expected_digest():
    """The driver's payload, made again here: each chunk is a xorshift stream seeded by its index."""
    digest = hashlib.sha256()
    for index in range(UPLOAD // CHUNK):
        state = ((index + 1) * 0x9E3779B97F4A7C15) & MASK
        chunk = bytearray(CHUNK)
        for at in range(CHUNK):
            state ^= (state << 13) & MASK
            state ^= state >> 7
            state ^= (state << 17) & MASK
            chunk[at] = state & 0xFF
        digest.update(chunk)
    return digest.hexdigest()


@pytest.fixture
def lossy_server():
    """A link of each test's own, so that a repeated run does not start from the losses the run before left."""
    with QuicServer() as server, Link(("127.0.0.1", server.port), seed=11) as link:
        link.set(drop=0.02, reorder=0.02)
        yield server, link


def upload(machine, lossy_server, controller):
    server, link = lossy_server
    # The handshake crosses untouched: a handshake packet lost would start a controller from a loss, and the first
    # window is what the test reads of where each one starts.
    link.set(spare=HANDSHAKE_DATAGRAMS)
    run = machine.run(
        driver("quic_upload"), "127.0.0.1", str(link.port), server.pin, str(UPLOAD), env={"TAVREL_CC": controller}
    )
    assert run.exit_code == 0, run.output
    samples = [tuple(map(int, found)) for found in re.findall(r"window=(\d+) lost=(\d+) sent=(\d+)", run.stdout)]
    uploaded = re.search(r"uploaded=(\d+) sha256=([0-9a-f]{64})", run.stdout)
    assert uploaded, run.output
    assert int(uploaded.group(1)) == UPLOAD and uploaded.group(2) == expected_digest(), controller
    return samples


def test_each_controller_carries_an_upload_over_a_lossy_link(machine, lossy_server):
    traces = {controller: upload(machine, lossy_server, controller) for controller in CONTROLLERS}
    windows = {controller: [window for window, _, _ in samples] for controller, samples in traces.items()}
    for controller, samples in traces.items():
        assert samples[-1][1] > 0, f"{controller} saw no loss, so the link tested nothing"
        assert len(set(windows[controller])) > 1, f"{controller} never moved its window"

    # The first window says who is in charge: media's 240,000 bytes wherever the library's BBR runs underneath,
    # Copa's 80 packets, the library's own ten packets for CUBIC and NewReno.
    for controller in ("bbr", "bbr-bounded", "forwarder"):
        assert windows[controller][0] >= 240_000, controller
    assert 80 * 1200 <= windows["copa"][0] <= 80 * 1500
    for controller in ("cubic", "newreno"):
        assert windows[controller][0] <= 10 * 1500, controller

    # The loss-based controllers give way when packets are lost.
    for controller in ("cubic", "newreno"):
        assert shrank_after_loss(traces[controller]), controller


def shrank_after_loss(samples):
    """Whether a sample that counts more lost packets than an earlier one has a smaller window than it."""
    highest = {}
    for window, lost, _ in samples:
        if any(lost > seen_lost and window < seen_window for seen_lost, seen_window in highest.items()):
            return True
        highest[lost] = max(window, highest.get(lost, 0))
    return False
