"""The end-to-end tunnel under Wine: the viewer's inner connection to the host rides in the relay connection's
datagrams, over a link that loses and reorders them, and the relay carries the bytes without reading them."""

import hashlib
import random
import re

from cryptography.x509.oid import ExtendedKeyUsageOID
from deployment.host_tunnel import TunnelHost
from deployment.tickets import make_certificate
from harness import driver

SESSION, TOKEN = "session-tunnel", "media-token-tunnel"
# The relay, the lossy link and the host are Python in this process, and at a whole core they set the upload's pace:
# on a slow machine twenty megabytes take longer than the usual wait. Past the driver's own limit of two minutes, so
# that a run that is too slow says so itself.
UPLOAD_PATIENCE = 150


def viewer(machine, relay_link, relay, host_pin, payload_file):
    started = machine.start(
        driver("tunnel_viewer"),
        "127.0.0.1",
        str(relay_link.port),
        relay.certificate.sha256,
        SESSION,
        TOKEN,
        host_pin,
        str(payload_file),
    )
    started.finish(timeout=UPLOAD_PATIENCE)
    return started


def test_twenty_megabytes_cross_a_lossy_reordering_link_unchanged_and_unread(
    machine, deployment, relay, relay_link, tmp_path
):
    payload = random.Random(7).randbytes(20_000_000)
    payload_file = tmp_path / "payload"
    payload_file.write_bytes(payload)
    relay.admit(SESSION, TOKEN)
    relay_link.set(drop=0.02, reorder=0.02)
    with TunnelHost(relay, SESSION, TOKEN, deployment.root) as host:
        run = viewer(machine, relay_link, relay, host.certificate.sha256, payload_file)
        assert run.exit_code == 0, run.output
        digest = hashlib.sha256(payload).hexdigest()
        assert f"host received {len(payload)} {digest}" in run.stdout
        assert host.received == [(len(payload), digest)]
        # The relay's packets cannot hold a whole inner packet, so the viewer's went in chunks.
        counters = re.search(r"tunnel whole=(\d+) chunked=(\d+) dropped=(\d+) received=(\d+)", run.stdout)
        assert counters and int(counters.group(2)) > 10_000, run.stdout
    assert SESSION in relay.tunnels
    assert relay.forwarded_datagrams > 10_000
    carried = bytes(relay.carried)
    for start in (0, 1_000_000, 12_345_678, len(payload) - 64):
        assert payload[start : start + 64] not in carried, "the relay saw the payload in the clear"


def test_a_host_that_the_pin_does_not_name_is_refused(machine, deployment, relay, relay_link, tmp_path):
    payload_file = tmp_path / "payload"
    payload_file.write_bytes(b"never sent")
    relay.admit(SESSION, TOKEN)
    impostor = make_certificate(
        "Tavrel test impostor", deployment.root, purposes=(ExtendedKeyUsageOID.SERVER_AUTH,), dns_names=("localhost",)
    )
    with TunnelHost(relay, SESSION, TOKEN, deployment.root, certificate=impostor) as host:
        run = viewer(machine, relay_link, relay, "ab" * 32, payload_file)
        assert run.exit_code == 1, run.output
        assert (
            "the desktop at the other end of the relay is not the one this ticket names, so nothing was sent to it ("
            in run.stderr
        )
        assert not host.received
