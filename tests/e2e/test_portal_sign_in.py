"""Signing in through the browser against the test portal: the shell opens the sign-in page in a scripted browser,
which follows the page's link and the portal's redirect back to the program's loopback listener."""

import pytest
from deployment.portal import Portal
from harness import driver
from harness.waiting import wait_until

SIGN_IN = driver("portal_sign_in")


@pytest.fixture
def portal(machine):
    with Portal() as portal:
        machine.trust_system_root(portal.root_pem)
        yield portal


@pytest.fixture
def browser(machine, tmp_path):
    """The browser's script: the test writes what it should do; its log says what it did."""
    script = tmp_path / "browser.txt"
    script.write_text("click=Sign in\n")
    machine.use_browser(driver("browser_script"), str(script))
    return script


def steps(script):
    log = script.with_name(script.name + ".log")
    return log.read_text().splitlines() if log.exists() else []


def assert_no_secret(portal, output):
    for sign_in in portal.sign_ins:
        for secret in (sign_in.access_token, sign_in.refresh_token, *sign_in.spent):
            assert not secret or secret not in output


@pytest.mark.parametrize(
    "standin, keep, store, kept",
    [
        (False, "keep", "mem", "no"),  # no ECDSA in this key storage: the key lives in memory
        (True, "keep", "soft", "yes"),
        (True, "once", "mem", "no"),
    ],
)
def test_a_sign_in_is_proved_and_kept_as_its_key_allows(machine, portal, browser, standin, keep, store, kept):
    if standin:
        machine.install("ncrypt.dll")
    done = machine.run(SIGN_IN, portal.origin, keep, "me+work@example.com")
    assert done.exit_code == 0, done.output
    assert done.stdout == f"signed in tenant=test-org subject=person@example.com key={store} kept={kept} desktops=2\n"
    assert portal.login_hints == ["me+work@example.com"]
    (sign_in,) = portal.sign_ins
    assert sign_in.device_key is not None and sign_in.keep == (kept == "yes")
    assert (sign_in.refresh_token is not None) == (kept == "yes")
    assert sign_in.ended, "the session was not signed out"
    # The desktops were asked for with the key's proof, which the portal checked.
    assert [request.headers.get("tavrel-proof") is not None for request in portal.seen("/portal/hosts")] == [True]
    assert steps(browser)[-2:] == ["title Tavrel is signed in", "done"]
    assert "sign-in: signed in" in done.stderr
    assert_no_secret(portal, done.output)


def test_a_return_with_another_state_is_not_taken(machine, portal, browser):
    browser.write_text("click=Sign in\nwrong_state=1\n")
    done = machine.run(SIGN_IN, portal.origin, "once")
    assert done.exit_code == 0, done.output
    titles = [line for line in steps(browser) if line.startswith("title ")]
    assert titles == ["title Not found", "title Tavrel is signed in"]
    assert len(portal.sign_ins) == 1


def test_cancel_in_the_browser_signs_nothing_in(machine, portal, browser):
    browser.write_text("click=Cancel\n")
    done = machine.run(SIGN_IN, portal.origin, "keep")
    assert (done.exit_code, done.stdout) == (1, ""), done.output
    assert done.stderr.endswith("You pressed Cancel in the browser, so Tavrel is not signed in.\n")
    assert steps(browser)[-2:] == ["title Tavrel was not signed in", "done"]
    assert not portal.seen("/portal/app/token")


def test_a_refused_code_ends_the_sign_in_with_the_portal_s_words(machine, portal, browser):
    portal.answer("/portal/app/token", 400, '{"error":"invalid_grant","error_description":"That code is spent."}')
    done = machine.run(SIGN_IN, portal.origin, "keep")
    assert done.exit_code == 1, done.output
    assert "That code is spent." in done.stderr
    wait_until(lambda: "done" in steps(browser), "the browser to finish")
