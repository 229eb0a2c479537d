"""Security keys: the desktop's browsers reach this computer's authenticator (the webauthn.dll stand-in) through the
viewer. python-fido2 is the relying party that makes the options and verifies the answers; the calls that the
viewer must refuse never reach the authenticator, whose log names every call it got."""

import json
import time

import fido2.features
import pytest
from deployment import media_wire as wire
from deployment.media_session import SECURITY_KEYS
from fido2.server import Fido2Server
from fido2.webauthn import PublicKeyCredentialRpEntity, PublicKeyCredentialUserEntity
from harness import VIEWER
from harness.machine import windows_path
from harness.waiting import wait_until

fido2.features.webauthn_json_mapping.enabled = True  # options and answers as browsers write them

CREDENTIAL = "credential-1"
SESSION_TITLE = "^Tavrel - desk-1$"
ORIGIN = "https://www.bank.example"
RP = PublicKeyCredentialRpEntity(id="bank.example", name="Bank")
UNFOCUSED = "no Tavrel session window was in front"


@pytest.fixture
def calls_log(tmp_path):
    return tmp_path / "webauthn-calls.txt"


@pytest.fixture
def desk(broker, media_host, machine, deployment, tmp_path, calls_log):
    broker.tenant("acme", CREDENTIAL)
    media_host.script.features = ["pen", "webauthn"]
    media_host.script.frames = 100_000
    machine.install("webauthn.dll")
    roots = tmp_path / "roots.pem"
    roots.write_text(deployment.root_pem)
    return {
        "TAVREL_TLS_ROOTS": windows_path(roots),
        "TAVREL_LOG": "info,vesk_client=debug",
        "TAVREL_WEBAUTHN_LOG": windows_path(calls_log),
    }


class Desktop:
    """The desktop's side of the security-key lane, as its browser forwards calls."""

    def __init__(self, session):
        self.session = session
        wait_until(lambda: session.lane(SECURITY_KEYS) is not None, "the security-key lane")
        self.lane = session.lane(SECURITY_KEYS)

    def send(self, variant):
        self.lane.send(wire.encode(wire.WEBAUTHN_TO_CLIENT, variant))

    def call(self, call_id, kind, options, origin=ORIGIN, same_origin=True):
        options = dict(options)
        override = {"origin": origin, "sameOriginWithAncestors": same_origin}
        options["extensions"] = {**options.get("extensions", {}), "remoteDesktopClientOverride": override}
        self.send(wire.Variant("Request", {"id": call_id, "kind": kind, "json": json.dumps(options)}))

    def answer(self, call_id):
        for message in self.lane.messages:
            if message.name in ("Credential", "Refused") and message.value["id"] == call_id:
                return message
        return None

    def final(self, call_id):
        wait_until(lambda: self.answer(call_id) is not None, f"the answer to call {call_id}")
        return self.answer(call_id)

    def asked(self, call_id):
        return any(m.name == "Asking" and m.value == call_id for m in self.lane.messages)


def public_key_options(options):
    return dict(options)["publicKey"]


def call_in_front(desktop, window, kind, options, held=False):
    """The first of calls 1, 2, ... that is not refused for an unfocused window, and its answer: Wine hears that the
    window came forward a moment after the window manager brought it. A `held` call, which the authenticator keeps
    waiting, counts once it reaches the authenticator, and has no answer yet."""
    for call_id in range(1, 11):
        desktop.call(call_id, kind, options)
        if held:
            wait_until(lambda: desktop.asked(call_id) or desktop.answer(call_id), f"call {call_id} to be taken")
        answer = desktop.answer(call_id) if held else desktop.final(call_id)
        if answer is None or answer.name != "Refused" or answer.value["message"] != UNFOCUSED:
            return call_id, answer
        window.focus()
        time.sleep(0.5)
    raise AssertionError("every call was refused for an unfocused window")


def start(machine, desk, broker, display, env=None):
    viewer = machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env={**desk, **(env or {})})
    window = display.window(SESSION_TITLE)
    window.focus()
    return viewer, window


def test_registration_and_sign_in_verify_at_the_relying_party(machine, display, desk, broker, media_host, calls_log):
    viewer, window = start(machine, desk, broker, display)
    desktop = Desktop(media_host.wait_for_session())
    server = Fido2Server(RP)

    user = PublicKeyCredentialUserEntity(id=b"user-7", name="ana", display_name="Ana")
    options, state = server.register_begin(user)
    call_id, answer = call_in_front(desktop, window, "Create", public_key_options(options))
    assert answer.name == "Credential", answer
    assert desktop.asked(call_id)
    registration = json.loads(answer.value["json"])
    assert registration["response"]["transports"] == ["usb"]
    credential = server.register_complete(state, registration).credential_data
    viewer.wait_for("webauthn: the desktop asks; telling the person")

    options, state = server.authenticate_begin([credential])
    desktop.call(50, "Get", public_key_options(options))
    answer = desktop.final(50)
    assert answer.name == "Credential", answer
    server.authenticate_complete(state, [credential], json.loads(answer.value["json"]))
    assert [line.split()[0] for line in calls_log.read_text().splitlines()] == ["make_credential", "get_assertion"]

    # Nobody at the session window: refused before the authenticator, and the person is told.
    display.xdotool("windowminimize", window.id)
    sent = iter(range(100, 300))

    def refused_for_focus():
        call_id = next(sent)
        desktop.call(call_id, "Get", public_key_options(server.authenticate_begin([credential])[0]))
        answer = desktop.final(call_id)
        return answer.name == "Refused" and answer.value["message"] == UNFOCUSED

    wait_until(refused_for_focus, "a call refused for the unfocused window")
    admitted = sum(1 for m in desktop.lane.messages if m.name == "Credential")
    assert len(calls_log.read_text().splitlines()) == admitted


REFUSED = [
    ("http://www.bank.example", None, "SecurityError", "WebAuthn needs an https page"),
    ("https://www.bank.example/", None, "SecurityError", "the page's origin is not scheme and host"),
    ("https://[bank.example]www.bank.example", None, "SecurityError", "the page's origin is not scheme and host"),
    ("https://www.bank.example:x", None, "SecurityError", "the page's origin has a port that is not a number"),
    ("bank.example", None, "SecurityError", "the page's origin has no scheme"),
    (ORIGIN, "ank.example", "SecurityError", "the RP id ank.example is not www.bank.example or a domain above it"),
    (ORIGIN, "example", "SecurityError", "the RP id example is a single label"),
    (ORIGIN, "other.example", "SecurityError", "the RP id other.example is not www.bank.example or a domain above it"),
    ("https://[::1]", "localhost", "SecurityError", "the RP id localhost is not the page's address ::1"),
    ("https://accounts.evil.co.uk", "co.uk", "SecurityError", "the RP id co.uk is a public suffix"),
]


def test_bad_pages_an_unfocused_window_and_crowds_are_refused_before_the_authenticator(
    machine, display, desk, broker, media_host, calls_log
):
    _, window = start(machine, desk, broker, display, env={"TAVREL_WEBAUTHN_BLOCK": "1"})
    desktop = Desktop(media_host.wait_for_session())
    server = Fido2Server(RP)
    options, _ = server.authenticate_begin()
    sign_in = public_key_options(options)

    for call_id, (origin, rp_id, name, message) in enumerate(REFUSED, start=100):
        desktop.call(call_id, "Get", {**sign_in, "rpId": rp_id} if rp_id else sign_in, origin=origin)
        answer = desktop.final(call_id)  # one at a time: more than four at once is a crowd
        assert (answer.name, answer.value["name"], answer.value["message"]) == ("Refused", name, message), origin
        assert not desktop.asked(call_id)

    # While the authenticator waits for the person, five more at once: four wait, the fifth is refused.
    running, answer = call_in_front(desktop, window, "Get", sign_in, held=True)
    assert answer is None and desktop.asked(running), answer
    waiting = range(running + 1, running + 5)
    for call_id in (*waiting, running + 5):
        desktop.call(call_id, "Get", sign_in)
    refused = desktop.final(running + 5)
    assert (refused.value["name"], refused.value["message"]) == ("NotAllowedError", "too many calls at once")

    # A cancel of the running call reaches Windows; the waiting ones end without being asked. The viewer passes a
    # cancel on once, and here one passed on before the authenticator holds the call finds nothing to end, so the
    # cancel goes once it holds it: under load it has come between the viewer's "Asking" and the call.
    wait_until(lambda: "get_assertion" in calls_log.read_text(), "the running call at Windows")
    for call_id in (running, *waiting):
        desktop.send(wire.Variant("Cancel", call_id))
    assert desktop.final(running).value["name"] == "AbortError"
    for call_id in waiting:
        answer = desktop.final(call_id)
        assert (answer.value["name"], answer.value["message"]) == ("AbortError", "the call was cancelled")
        assert not desktop.asked(call_id)
    assert [line.split()[0] for line in calls_log.read_text().splitlines()] == ["get_assertion", "cancel"]


def test_an_old_windows_is_refused_without_a_call(machine, display, desk, broker, media_host, calls_log):
    _, window = start(machine, desk, broker, display, env={"TAVREL_WEBAUTHN_API": "2"})
    desktop = Desktop(media_host.wait_for_session())
    options, _ = Fido2Server(RP).authenticate_begin()
    _, answer = call_in_front(desktop, window, "Get", public_key_options(options))
    assert (answer.value["name"], answer.value["message"]) == (
        "NotSupportedError",
        "this version of Windows (WebAuthn API 2) is too old",
    )
    assert not calls_log.exists()
