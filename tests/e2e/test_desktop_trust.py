"""The desktop program's trust switches against the test portal: what they print, exit with and leave in the list."""

import re
import time

import pytest
from deployment.portal import Portal, fingerprint
from harness import DESKTOP, VIEWER

USAGE = "usage: tavrel --trust <portal address>   or   tavrel --trust-file <root.pem>\n"
NOW_TRUSTS = "Tavrel now trusts it. New sessions will verify that deployment's relays against it.\n"
# The viewer verified the ticket; what follows needs the session window, which this build does not have yet.


@pytest.fixture
def portal(machine):
    """A portal whose HTTPS certificate this machine's system store accepts."""
    with Portal() as portal:
        machine.trust_system_root(portal.root_pem)
        yield portal


def trust_list(machine):
    path = machine.roaming / "trusted-roots.pem"
    return path.read_text(encoding="utf-8") if path.exists() else None


def pairs(sha256):
    return ":".join(sha256[index : index + 2] for index in range(0, 64, 2))


def test_a_portal_root_is_fetched_listed_and_removed(machine, portal):
    sha256 = fingerprint(portal.root_pem)

    added = machine.run(DESKTOP, "--trust", f"localhost:{portal.port}")
    assert added.exit_code == 0, added.output
    assert f"\nFrom https://localhost:{portal.port}/ca.pem:\n" in added.stdout
    assert "Tavrel test deployment" in added.stdout
    assert f"  SHA-256 {pairs(sha256)}\n" in added.stdout
    assert re.search(r"  valid until \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n", added.stdout)
    assert added.stdout.endswith(NOW_TRUSTS)
    assert [request.target for request in portal.requests] == ["/ca.pem"]
    text = trust_list(machine)
    assert f"# Portal: {portal.origin}\n" in text and f"# SHA-256: {pairs(sha256)}\n" in text
    assert portal.root_pem in text

    again = machine.run(DESKTOP, "--trust", portal.origin + "/some/page?x=1")
    assert again.exit_code == 0, again.output
    assert again.stdout.endswith("Tavrel already trusted it.\n")
    assert trust_list(machine) == text

    listed = machine.run(DESKTOP, "--trusted")
    assert listed.exit_code == 0, listed.output
    assert "Tavrel's trust list: C:\\users\\" in listed.stdout
    assert f"\nlocalhost\n  CN=Tavrel test deployment\n  SHA-256 {pairs(sha256)}\n  added " in listed.stdout

    # Capitals and colons name the same root as the bare digits.
    removed = machine.run(DESKTOP, "--untrust", pairs(sha256)[:23].upper())
    assert removed.exit_code == 0, removed.output
    assert removed.stdout.endswith("\nTavrel no longer trusts localhost (CN=Tavrel test deployment).\n")
    assert portal.root_pem not in trust_list(machine)

    gone = machine.run(DESKTOP, "--untrust", sha256)
    assert (gone.exit_code, gone.stderr) == (1, "Nothing in Tavrel's trust list has that fingerprint.\n")
    empty = machine.run(DESKTOP, "--trusted")
    assert (empty.exit_code, empty.stdout.splitlines()[-1]) == (
        0,
        "Nothing is trusted yet. Add a deployment with: tavrel --trust <portal address>",
    )


def test_a_root_added_from_the_portal_opens_its_tickets_in_the_viewer(machine, portal):
    ticket = portal.deployment.ticket(extras={"issuer": portal.origin})
    before = machine.run(VIEWER, "open", "-", stdin=ticket.standard_input())
    assert before.exit_code == 1 and before.stderr.startswith("Error: "), before.output

    assert machine.run(DESKTOP, "--trust", portal.origin).exit_code == 0
    viewer = machine.start(VIEWER, "open", "-", stdin=ticket.standard_input())
    machine.display.window("^Tavrel").close()
    assert (viewer.finish(), viewer.stderr) == (0, ""), viewer.output
    signed = (
        f"ticket: signed by the root Tavrel trusts for these portals portals=[{portal.origin}] issuer={portal.origin}"
    )
    assert signed in viewer.stdout


def test_a_root_file_is_added_by_its_path(machine, portal, tmp_path):
    root = tmp_path / "root.pem"
    root.write_text("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" + portal.root_pem)
    added = machine.run(DESKTOP, "--trust-file", str(root))
    assert added.exit_code == 0, added.output
    assert f"\nFrom {root}:\n" in added.stdout and added.stdout.endswith(NOW_TRUSTS)
    assert "# Portal:" not in trust_list(machine)


def test_refusals_and_usage(machine, portal):
    fetch = f"https://localhost:{portal.port}/ca.pem"
    portal.answer("/ca.pem", 404, "no")
    cases = [
        (["--trust"], 2, USAGE),
        (["--trust-file"], 2, USAGE),
        (["--untrust"], 2, "usage: tavrel --untrust <fingerprint, or at least its first 8 hex characters>\n"),
        (["--untrust", "abcdef1"], 1, "give at least 8 hex characters of the fingerprint\n"),
        (["--trust", f"http://localhost:{portal.port}"], 1, "Tavrel fetches a deployment's root over HTTPS only"),
        (["--trust", f"https://me@localhost:{portal.port}"], 1, "Leave any user name or password out of the address."),
        (["--trust", portal.origin], 1, f"{fetch} answered 404 Not Found. Is this the portal's address?\n"),
    ]
    for arguments, code, text in cases:
        done = machine.run(DESKTOP, *arguments)
        assert done.exit_code == code, (arguments, done.output)
        assert text in done.stderr, (arguments, done.output)
    assert trust_list(machine) is None


@pytest.mark.parametrize(
    "status, body, headers, says",
    [
        (
            301,
            "",
            {"Location": "https://elsewhere.example/ca.pem"},
            "answered with a redirect (301 Moved Permanently). Tavrel does "
            "not follow it, because the address you typed is the one being trusted.\n",
        ),
        (200, b"\xff\xfe not text", {}, "is not a certificate file.\n"),
        (200, "x" * 65_537, {}, "is too large to be a certificate.\n"),
        (200, "just some words\n", {}, "There is no certificate in it.\n"),
    ],
    ids=["redirect", "not-text", "too-large", "no-certificate"],
)
def test_a_portal_that_answers_oddly_adds_nothing(machine, portal, status, body, headers, says):
    portal.answer("/ca.pem", status, body, headers)
    done = machine.run(DESKTOP, "--trust", portal.origin)
    assert done.exit_code == 1, done.output
    assert says in done.stderr
    assert len(portal.seen("/ca.pem")) == 1, "a redirect was followed"
    assert trust_list(machine) is None


@pytest.mark.parametrize(
    "stall, says",
    [
        # every one of WinHTTP's waits has its byte long before it would give up
        (lambda portal: portal.answer_head_slowly("/ca.pem", 0.25), "Could not fetch {}: "),
        (lambda portal: portal.answer_slowly("/ca.pem", 200, b" ", 0.25), "Could not read {}: "),
    ],
    ids=["head", "body"],
)
def test_a_root_fetch_is_held_to_ten_seconds(machine, portal, stall, says):
    stall(portal)
    started = time.monotonic()
    fetch = machine.start(DESKTOP, "--trust", portal.origin)
    fetch.wait_for(says.format(f"https://localhost:{portal.port}/ca.pem"))
    said = time.monotonic() - started
    assert fetch.finish() == 1, fetch.output
    ended = time.monotonic() - started
    assert "the time limit passed" in fetch.stderr, fetch.output
    assert 10 <= said < 12, said
    # What the exchange leaves behind under a WinHTTP that reads on after its request was closed has a moment to end.
    assert ended - said < 4.5, (said, ended)
    assert trust_list(machine) is None


def test_a_portal_the_system_does_not_trust_is_not_fetched(machine):
    with Portal() as stranger:
        done = machine.run(DESKTOP, "--trust", stranger.origin)
        assert done.exit_code == 1, done.output
        assert f"Could not fetch https://localhost:{stranger.port}/ca.pem: " in done.stderr
        assert not stranger.seen("/ca.pem")
    down = machine.run(DESKTOP, "--trust", stranger.origin)
    assert down.exit_code == 1 and "Could not fetch " in down.stderr, down.output
    assert trust_list(machine) is None
