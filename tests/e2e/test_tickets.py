"""Tickets from outside: as a file, as a link and on standard input; the refusals, each with its sentence; and a
host that this computer cannot trust, given up on at once with the advice."""

import re

import pytest
from deployment.media_host import MediaHost
from deployment.tickets import Deployment, identity_line, make_client_identity, make_root
from harness import VIEWER
from harness.machine import windows_path

# Verification passed; what follows needs the session, which this build does not have yet.
SIGNED_BY_LIST = "INFO tavrel_client: ticket: signed by the root Tavrel trusts for these portals portals="
SIGNED_OUTSIDE = "INFO tavrel_client: ticket: signed by a root outside Tavrel's trust list (TAVREL_TLS_ROOTS)"


def trust_list_entry(authority, source, subject="CN=Tavrel test deployment"):
    return f"# Source: {source}\n# Added: 2026-01-01T00:00:00Z\n# Subject: {subject}\n{authority.pem}\n"


def trust(machine, *entries):
    """The person's trust list, as the desktop program writes it."""
    machine.roaming.mkdir(parents=True, exist_ok=True)
    (machine.roaming / "trusted-roots.pem").write_text("".join(entries))


@pytest.fixture(scope="module")
def deployment():
    return Deployment()


@pytest.fixture
def trusted(machine, deployment):
    trust(machine, trust_list_entry(deployment.root, "https://portal.test/ca.pem"))
    return machine


def ticket_file(tmp_path, ticket, text=None):
    path = tmp_path / "desktop.tavrel"
    path.write_text(text if text is not None else ticket.file_text)
    return windows_path(path)


def opened(machine, *arguments, stdin=b"", env=None):
    """The viewer on an accepted ticket: its session window opens, and the person closes it."""
    viewer = machine.start(VIEWER, *arguments, stdin=stdin, env=env)
    machine.display.window("^Tavrel").close()
    viewer.finish()
    return viewer


def assert_accepted(viewer, ticket, already_expired="false"):
    assert viewer.exit_code == 0, viewer.output
    assert viewer.stderr == ""
    descriptor = ticket.descriptor
    assert re.search(
        f"INFO tavrel_client: parsed descriptor session={descriptor['session']} host={descriptor['host']} "
        f"via_relay=false relay_endpoint=None expires_at_unix_ms={descriptor['expires_at_unix_ms']} "
        f"now_unix_ms=[0-9]+ already_expired={already_expired}\n",
        viewer.stdout,
    )
    assert "run_session_from_ticket returned result=success\n" in viewer.stdout


IDENTITY = identity_line(*make_client_identity())
FORMS = {
    "file": lambda ticket, folder: (["open", ticket_file(folder, ticket)], b""),
    "bare file": lambda ticket, folder: ([ticket_file(folder, ticket)], b""),
    "link": lambda ticket, folder: (["open", ticket.link], b""),
    "bare link": lambda ticket, folder: ([ticket.link], b""),
    "standard input": lambda ticket, folder: (["open", "-"], ticket.standard_input()),
    "standard input with identity": lambda ticket, folder: (["open", "-"], ticket.standard_input(IDENTITY)),
    "envelope on standard input, lines apart": lambda ticket, folder: (
        ["open", "-"],
        f"tavrel-identity/1 00 11\r\n{ticket.file_text.strip()}\r\n   {IDENTITY}\r\n".encode(),
    ),
}


@pytest.mark.parametrize("form", FORMS)
def test_a_ticket_opens_in_every_form_it_travels_in(trusted, deployment, tmp_path, form):
    ticket = deployment.ticket(extras={"issuer": "portal-1", "clipboard": "HostToClient"})
    arguments, stdin = FORMS[form](ticket, tmp_path)
    viewer = opened(trusted, *arguments, stdin=stdin)
    assert_accepted(viewer, ticket)
    assert f"{SIGNED_BY_LIST}[https://portal.test] issuer=portal-1\n" in viewer.stdout
    assert (
        "INFO tavrel_client: tls: trusting a deployment root from Tavrel's trust list source=https://portal.test/ca.pem "
        f'portals=[https://portal.test] subject="CN=Tavrel test deployment" sha256={deployment.root.sha256}\n'
    ) in viewer.stdout
    bound = viewer.stdout.count("session: this client presents its own identity to the relay (a key-bound grant)")
    handed = stdin.decode() if isinstance(stdin, bytes) else stdin
    assert bound == (1 if IDENTITY.strip() in handed else 0)


def test_the_older_scheme_opens_too(trusted, deployment):
    ticket = deployment.ticket(scheme="vesk")
    assert_accepted(opened(trusted, ticket.link), ticket)


def test_four_minutes_late_is_still_accepted(trusted, deployment):
    ticket = deployment.ticket(expires_in=-240)
    assert_accepted(opened(trusted, "open", ticket.link), ticket, already_expired="true")


EXPIRED = re.compile(
    r"That ticket expired (9|10) minute\(s\) ago by this computer's clock\. Connect again from the portal; if a fresh "
    r"ticket says the same, check this computer's date and time\."
)
CHANGED = (
    "That ticket's signature does not match its contents: it was changed after the portal signed it. Do not open it."
)
REFUSALS = {
    "damaged": (
        {"damage": True},
        "That ticket link is damaged, often from being cut short when copied. Connect again from the portal.",
    ),
    "altered": ({"alter": True}, CHANGED),
    "wrongly signed": ({"wrong_key": True}, CHANGED),
    "newer": (
        {"version": 2},
        "That ticket is in a newer format (version 2) than this copy of Tavrel understands. Update Tavrel.",
    ),
    "foreign": (
        {"foreign": Deployment("Somebody else's deployment")},
        "That ticket was not signed by a deployment this machine trusts (UnknownIssuer). If it came from your portal, "
        "add that deployment in Tavrel (Settings, Deployments).",
    ),
    "expired": ({"expires_in": -600}, EXPIRED),
    "unsigned": (
        {"unsigned": True},
        "That ticket is not signed, so it cannot be trusted. Connect again from the portal; if this keeps happening, "
        "the portal predates signed tickets and needs updating.",
    ),
    "another algorithm": (
        {"alg": "ES384"},
        "That ticket is signed with an algorithm (ES384) this copy of Tavrel does not accept. Update Tavrel.",
    ),
}


@pytest.mark.parametrize("form", ["link", "standard input"])
@pytest.mark.parametrize("kind", REFUSALS)
def test_a_spoilt_ticket_is_refused_with_its_sentence(trusted, deployment, tmp_path, kind, form):
    knobs, sentence = REFUSALS[kind]
    arguments, stdin = FORMS[form](deployment.ticket(**knobs), tmp_path)
    viewer = trusted.run(VIEWER, *arguments, stdin=stdin)
    assert viewer.exit_code == 1
    report = viewer.stderr.removeprefix("Error: ").removesuffix("\n")
    assert sentence.fullmatch(report) if isinstance(sentence, re.Pattern) else report == sentence
    assert f"ERROR tavrel_client: tavrel-client is exiting on an error: {report}\n" in viewer.stdout
    assert "parsed descriptor" not in viewer.stdout


def test_a_signer_that_may_not_sign_tickets_is_refused(machine):
    deployment = Deployment(signer_options={"purposes": ()})
    trust(machine, trust_list_entry(deployment.root, "https://portal.test/ca.pem"))
    viewer = machine.run(VIEWER, "open", deployment.ticket().link)
    assert viewer.stderr == (
        "Error: That ticket was signed by a certificate that is not allowed to sign tickets, so it did not come from a "
        "portal. Do not open it.\n"
    )


NOT_A_TICKET = "Error: That is not a Tavrel ticket.\n"


def test_what_is_no_ticket_is_refused_before_any_check(trusted, deployment, tmp_path):
    ticket = deployment.ticket()
    cases = [
        (["open", ticket_file(tmp_path, ticket, ticket.link)], b"", NOT_A_TICKET),
        (["open", "-"], (IDENTITY + "\n").encode(), NOT_A_TICKET),
        (["open", "-"], b" \r\n\t\n", "Error: no ticket arrived on standard input: `open -` reads one from there\n"),
        (["open", "-"], b"\xff\xfe", "Error: reading the ticket from standard input\n\nCaused by:\n    "),
        (["open", "-"], b" " * 1_048_577, "Error: what arrived on standard input is too large to be a ticket\n"),
        (["open", "missing.tavrel"], b"", "Error: read missing.tavrel\n\nCaused by:\n    "),
    ]
    for arguments, stdin, report in cases:
        viewer = trusted.run(VIEWER, *arguments, stdin=stdin)
        assert viewer.exit_code == 1
        assert viewer.stderr.startswith(report), (arguments, viewer.stderr)


def test_a_megabyte_of_standard_input_is_still_read(trusted, deployment):
    ticket = deployment.ticket()
    text = ticket.standard_input()
    assert_accepted(opened(trusted, "open", "-", stdin=text + b" " * (1_048_576 - len(text))), ticket)


def test_without_any_trusted_root_no_ticket_can_be_checked(machine, deployment):
    viewer = machine.run(VIEWER, "open", deployment.ticket().link)
    assert viewer.exit_code == 1
    assert (
        "INFO tavrel_client: tls: Tavrel's trust list is empty, so only TAVREL_TLS_ROOTS can verify a relay; add the "
        "deployment in Tavrel, Settings, Deployments "
        f"path=C:\\users\\{machine.home.name}\\AppData\\Roaming\\tavrel\\trusted-roots.pem\n"
    ) in viewer.stdout
    assert viewer.stderr.startswith("Error: This machine trusts no deployment, so the ticket cannot be checked: ")


def test_a_root_named_by_the_environment_verifies_but_is_outside_the_trust_list(machine, deployment, tmp_path):
    roots = tmp_path / "roots.pem"
    roots.write_text(deployment.root_pem)
    ticket = deployment.ticket()
    viewer = opened(machine, "open", ticket.link, env={"TAVREL_TLS_ROOTS": windows_path(roots)})
    assert_accepted(viewer, ticket)
    assert f"{SIGNED_OUTSIDE} issuer=None\n" in viewer.stdout


def test_every_trust_list_entry_holding_the_signing_root_names_its_portals(machine, deployment):
    other = Deployment("Another deployment")
    trust(
        machine,
        trust_list_entry(deployment.root, "https://b.test/ca.pem"),
        trust_list_entry(other.root, "https://c.test/ca.pem"),
        trust_list_entry(deployment.root, "https://a.test/ca.pem") + "# Portal: https://b.test\n",
        "# Source: https://d.test/ca.pem\n-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n"
        "-----END CERTIFICATE-----\n",
    )
    ticket = deployment.ticket()
    viewer = opened(machine, ticket.link)
    assert_accepted(viewer, ticket)
    assert viewer.stdout.count("tls: trusting a deployment root from Tavrel's trust list") == 4
    assert "WARN tavrel_client: tls: some roots in Tavrel's trust list could not be used accepted=3 listed=4\n" in (
        viewer.stdout
    )
    assert f"{SIGNED_BY_LIST}[https://a.test, https://b.test] issuer=None\n" in viewer.stdout


def test_outside_text_in_a_ticket_cannot_forge_a_log_line(trusted, deployment):
    forged = "2026-01-01T00:00:00.000000Z  INFO tavrel_client: session granted; opening media host=evil"
    viewer = trusted.run(VIEWER, "open", deployment.ticket(alg=f"ES256\n{forged}").link)
    assert viewer.exit_code == 1
    assert "signed with an algorithm (ES256\\n2026-01-01T00:00:00.000000Z  INFO" in viewer.stderr
    assert not any(line.startswith(forged) for line in viewer.output.splitlines())


def test_a_host_under_an_authority_this_computer_does_not_trust_ends_the_session_at_once(trusted, deployment):
    with MediaHost(make_root("Somebody else's deployment")) as host:
        ticket = deployment.ticket({"host": host.address, "relay_endpoint": host.address})
        viewer = trusted.start(VIEWER, ticket.link)
        viewer.wait_for(
            "session ended: the TLS handshake failed: the server's certificate was refused: UnknownIssuer. This "
            "computer does not trust the authority that signed that certificate. Add the deployment in Tavrel "
            "(Settings, Deployments) or run `tavrel --trust https://<portal>`, or `tavrel --trust-file <ca.pem>` for "
            "a root you have as a file, then connect again.",
            timeout=60,
        )
        trusted.display.window("^Tavrel").close()
        viewer.finish()
        assert "media session failed" not in viewer.output, "given up without a retry"
        assert not host.sessions
