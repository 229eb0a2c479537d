"""The relay client under Wine against the deployment's relay: Hello and Ready, each rejection by its reason, the
client certificate, the NAT check through the relay's STUN port, and a relay without the relay purpose refused
before the token goes out."""

import re

import pytest
from cryptography.x509.oid import ExtendedKeyUsageOID
from deployment.relay import Relay
from deployment.tickets import RELAY_PURPOSE, make_certificate, make_relay_certificate, make_rsa_server_chain
from harness import driver
from harness.machine import windows_path

PROBE = driver("relay_probe")


def reach(machine, roots, relay, *extra, session="s1", token="token-1"):
    return machine.run(PROBE, "relay", relay.endpoint, session, token, *extra, env=roots)


@pytest.mark.parametrize("preset", ["windows", "native"])
def test_hello_is_answered_ready_and_the_nat_check_finds_an_endpoint_independent_mapping(
    machine, deployment, tmp_path, relay, preset
):
    relay.admit("s1", "token-1")
    path = tmp_path / "roots.pem"
    path.write_text(deployment.root_pem)
    roots = {"TAVREL_TLS_ROOTS": windows_path(path) if preset == "windows" else str(path)}
    probe = machine.run(driver("relay_probe", preset), "relay", relay.endpoint, "s1", "token-1", "identity", env=roots)
    assert probe.exit_code == 0, probe.output
    port = relay.hellos[0].address[1]
    assert f"ready datagrams=true reflexive=127.0.0.1:{port}" in probe.stdout
    mapping = f"nat mapping=endpoint_independent via_main=127.0.0.1:{port} via_alt=127.0.0.1:{port}"
    assert mapping in probe.stdout, probe.output
    # One request, from the relay connection's own socket, and answered at once.
    assert relay.stun_requests == [(("127.0.0.1", port), "s1")]
    ours = re.search(r"client-sha256=([0-9a-f]{64})", probe.stdout).group(1)
    assert relay.hellos[0].client_certificate == ours
    assert relay.hellos[0].role == "Client"


def test_without_an_identity_no_client_certificate_is_offered(machine, roots, relay):
    relay.admit("s1", "token-1")
    probe = reach(machine, roots, relay)
    assert probe.exit_code == 0, probe.output
    assert relay.hellos[0].client_certificate is None


@pytest.mark.parametrize(
    ("admission", "token", "reason"),
    [
        ({}, "wrong-token", "bad token"),
        ({"client_ip": "192.0.2.1"}, "token-1", "source ip mismatch"),
        ({"client_certificate": "00" * 32}, "token-1", "client certificate required"),
    ],
)
def test_each_rejection_keeps_its_reason(machine, roots, relay, admission, token, reason):
    relay.admit("s1", "token-1", **admission)
    probe = reach(machine, roots, relay, token=token)
    assert probe.exit_code == 1, probe.output
    assert f"rejected reason={reason}" in probe.stdout
    assert f"relay rejected: {reason}" in probe.stderr
    assert not relay.stun_requests


def test_a_long_rejection_reason_is_cut_before_it_is_logged(machine, roots, relay):
    relay.admit("s1", "token-1")
    relay.refusal = "no " * 40_000
    probe = reach(machine, roots, relay)
    assert probe.exit_code == 1, probe.output[-2000:]
    assert f"relay rejected: {'no ' * 100} [cut: 120000 bytes in all]" in probe.stderr, probe.output[-2000:]
    assert len(probe.output) < 20_000, "the reason was written whole"


@pytest.mark.parametrize("answer", ["silent", "wrong-transaction", "wrong-key"])
def test_a_second_port_without_a_valid_answer_leaves_the_mapping_unknown(machine, roots, relay, answer):
    relay.admit("s1", "token-1")
    relay.stun_answer = answer
    probe = reach(machine, roots, relay)
    assert probe.exit_code == 0, probe.output
    assert "nat mapping=unknown" in probe.stdout and "via_alt=None" in probe.stdout
    assert len(relay.stun_requests) == 3, "sent at 0, 120 and 260 ms"


def test_a_second_port_that_sees_another_port_means_a_mapping_per_destination(machine, roots, relay):
    relay.admit("s1", "token-1")
    relay.stun_answer = "other-port"
    probe = reach(machine, roots, relay)
    assert probe.exit_code == 0, probe.output
    assert "nat mapping=port_dependent" in probe.stdout
    assert len(relay.stun_requests) == 1


def test_a_relay_without_its_second_port_or_reflexive_address_sends_no_stun(machine, roots, deployment):
    with Relay(deployment.root, stun=False) as relay:
        relay.admit("s1", "token-1")
        probe = reach(machine, roots, relay)
        assert probe.exit_code == 0, probe.output
        assert "nat mapping=unknown" in probe.stdout and "via_alt=None" in probe.stdout
        assert "this relay offers no second port" in probe.stdout
    with Relay(deployment.root, reflexive=False) as relay:
        relay.admit("s1", "token-1")
        probe = reach(machine, roots, relay)
        assert probe.exit_code == 0, probe.output
        assert "ready datagrams=true reflexive=None" in probe.stdout
        assert "nat none" in probe.stdout
        assert not relay.stun_requests


def test_a_relay_without_the_relay_purpose_never_receives_the_token(machine, roots, deployment):
    plain_server = make_relay_certificate(deployment.root, purposes=(ExtendedKeyUsageOID.SERVER_AUTH,))
    with Relay(deployment.root, certificate=plain_server) as relay:
        relay.admit("s1", "token-1")
        probe = reach(machine, roots, relay)
        assert probe.exit_code == 1, probe.output
        assert not relay.hellos, "no Hello, so no token, reached the relay"
        assert not relay.stun_requests


RELAY_PURPOSES = (ExtendedKeyUsageOID.SERVER_AUTH, RELAY_PURPOSE)


def test_a_relay_with_an_rsa_chain_is_reached(machine, roots, deployment):
    rsa_chain = make_rsa_server_chain(deployment.root, "Tavrel test relay", RELAY_PURPOSES)
    with Relay(deployment.root, certificate=rsa_chain) as relay:
        relay.admit("s1", "token-1")
        probe = reach(machine, roots, relay)
        assert probe.exit_code == 0, probe.output
        assert "ready datagrams=true" in probe.stdout


def test_a_relay_named_only_in_its_common_name_is_refused(machine, roots, deployment):
    common_name_only = make_certificate("localhost", deployment.root, purposes=RELAY_PURPOSES)
    with Relay(deployment.root, certificate=common_name_only) as relay:
        relay.admit("s1", "token-1")
        probe = reach(machine, roots, relay)
        assert probe.exit_code == 1, probe.output
        assert 'the server\'s certificate was refused: NotValidForName "localhost"' in probe.stderr
        assert not relay.hellos


def test_a_relay_endpoint_that_is_not_host_and_port_fails_before_dialling(machine, roots):
    probe = machine.run(PROBE, "relay", "2001:db8::1:4433", "s1", "t", env=roots)
    assert probe.exit_code == 1
    assert "relay endpoint 2001:db8::1:4433 is not a socket address" in probe.stderr
