"""The QUIC layer under Wine against an independent server: certificates both ways, a stream, datagrams, a reset
stream and the peer's close code."""

import re

from deployment.quic_server import QuicServer
from harness import driver
from harness.waiting import wait_until


def test_a_stream_datagrams_a_reset_and_a_close_code(machine):
    with QuicServer() as server:
        probe = machine.run(driver("quic_probe"), "127.0.0.1", str(server.port), server.pin)
        assert probe.exit_code == 0, probe.output
        said = probe.stdout
        assert "connected alpn=tavrel-media/1" in said
        assert "echo=hello over a stream" in said
        assert "datagram=ping" in said
        assert "closed code=42 reason=asked to" in said

        ours = re.search(r"client-sha256=([0-9a-f]{64})", said).group(1)
        assert server.client_certificates == [ours], "the server saw the client certificate that the viewer made"
        wait_until(lambda: 7 in server.resets.values(), "the server to see the stream reset with code 7")


def test_a_server_without_the_pinned_certificate_is_refused(machine):
    with QuicServer() as server:
        probe = machine.run(driver("quic_probe"), "127.0.0.1", str(server.port), "00" * 32)
        assert probe.exit_code == 1, probe.output
        assert "the TLS handshake failed" in probe.stderr
        assert not server.client_certificates


def test_a_program_that_ends_while_the_link_line_is_worked_out_ends(machine):
    # The line is worked out on a thread that the process's end joins, and the end starts before that thread does.
    for _ in range(3):
        ended = machine.start(driver("link_line"))
        assert ended.finish(timeout=30) == 0, ended.output
