"""The broker client under Wine against the deployment's broker: the grant and the release, each refusal with its
code, a reply out of place, broken frames, and the broker's certificate by chain and name."""

import pytest
from cryptography.x509.oid import ExtendedKeyUsageOID
from deployment.broker import Broker
from deployment.tickets import make_certificate, make_rsa_server_chain
from harness import driver

PROBE = driver("relay_probe")


@pytest.fixture
def acme(broker):
    broker.tenant("acme", "credential-1")
    broker.desktop("desk-1", media_token="media-secret", relay_endpoint="127.0.0.1:4433", via_relay=True)
    return broker


def ask(machine, roots, broker, credential="credential-1", desktop="desk-1"):
    return machine.run(PROBE, "broker", broker.address, "acme", credential, desktop, env=roots)


def test_a_grant_and_its_release(machine, roots, acme):
    probe = ask(machine, roots, acme)
    assert probe.exit_code == 0, probe.output
    assert "granted session=session-1 desktop=desk-1" in probe.stdout
    assert "released" in probe.stdout
    assert acme.released == ["session-1"]
    assert acme.requests[0] == {"Authenticate": {"protocol_version": 5, "tenant": "acme", "credential": "(hidden)"}}


@pytest.mark.parametrize(
    ("credential", "desktop", "said", "text"),
    [
        ("guess-7431", "desk-1", "refused code=AuthFailed during=Authenticate", "authentication failed: "),
        ("credential-1", "desk-9", "refused code=UnknownDesktop during=Session", "session refused (UnknownDesktop): "),
    ],
)
def test_each_refusal_keeps_its_code(machine, roots, acme, credential, desktop, said, text):
    probe = ask(machine, roots, acme, credential=credential, desktop=desktop)
    assert probe.exit_code == 1, probe.output
    assert said in probe.stdout
    assert text in probe.stderr
    assert "guess-7431" not in probe.output, "the credential is in no text"


def test_a_grant_in_answer_to_authenticate_is_shown_without_its_token(machine, roots, acme):
    acme.next_replies.append(
        {
            "SessionGranted": {
                "session": "s",
                "host": "h",
                "desktop": "d",
                "expires_at_unix_ms": 1,
                "handoff": {"Native": {"media_token": "media-secret", "via_relay": False}},
            }
        }
    )
    probe = ask(machine, roots, acme)
    assert probe.exit_code == 1, probe.output
    assert "unexpected reply to Authenticate: " in probe.stderr and "SessionGranted" in probe.stderr
    assert "media-secret" not in probe.output


@pytest.mark.parametrize(
    ("reply", "error"),
    [
        (b"\x7f\xff\xff\xff", "frame too large: 2147483647 bytes"),
        (b"\x00\x00\x00\x64{", "the stream ended 99 bytes short"),
        (b"\x00\x00\x00\x07{broken", "key must be a string"),
    ],
    ids=["oversized", "truncated", "malformed"],
)
def test_a_broken_frame_gives_its_error(machine, roots, acme, reply, error):
    acme.next_replies.append(reply)
    probe = ask(machine, roots, acme)
    assert probe.exit_code == 1, probe.output
    assert error in probe.stderr
    assert "authenticated" not in probe.stdout


def test_a_broker_whose_certificate_is_not_for_localhost_is_refused(machine, roots, deployment):
    with Broker(deployment.root, names=("broker.example",)) as broker:
        broker.tenant("acme", "credential-1")
        probe = ask(machine, roots, broker)
        assert probe.exit_code == 1, probe.output
        assert not broker.requests, "nothing was written to a broker that was not trusted"


def test_a_broker_with_an_rsa_chain_is_trusted_and_one_named_only_in_its_common_name_is_not(machine, roots, deployment):
    rsa_chain = make_rsa_server_chain(deployment.root, "Tavrel test broker", (ExtendedKeyUsageOID.SERVER_AUTH,))
    with Broker(deployment.root, certificate=rsa_chain) as broker:
        broker.tenant("acme", "credential-1")
        broker.desktop("desk-1", media_token="media-secret", relay_endpoint="127.0.0.1:4433", via_relay=True)
        probe = ask(machine, roots, broker)
        assert probe.exit_code == 0, probe.output
        assert "granted session=session-1 desktop=desk-1" in probe.stdout
    common_name_only = make_certificate("localhost", deployment.root, purposes=(ExtendedKeyUsageOID.SERVER_AUTH,))
    with Broker(deployment.root, certificate=common_name_only) as broker:
        broker.tenant("acme", "credential-1")
        probe = ask(machine, roots, broker)
        assert probe.exit_code == 1, probe.output
        assert 'the server\'s certificate was refused: NotValidForName "localhost"' in probe.stderr
        assert not broker.requests
