"""The desktop program's logins against the test portal, driven as the window drives them: signing in through the
scripted browser, keeping the sign-in in Credential Manager, the keeper's renewals, going on with a kept sign-in at
the next start, logging out and removing a login, and a portal that is down, answers nonsense, trickles or floods."""

import time

import pytest
from deployment.portal import Portal
from harness import driver
from harness.waiting import wait_until

FLOW = driver("account_flow")
SIGNED_IN = "signed in tenant=test-org subject=person@example.com"


@pytest.fixture
def machine(new_machine):
    """A machine of its own: Credential Manager lives in the registry, which outlasts a shared machine's reset."""
    new_machine.install("ncrypt.dll")  # a key storage with ECDSA, so that a sign-in can be kept
    return new_machine


@pytest.fixture
def browser(machine, tmp_path):
    script = tmp_path / "browser.txt"
    script.write_text("click=Sign in\n")
    machine.use_browser(driver("browser_script"), str(script))
    return script


def portal_for(machine, **options):
    portal = Portal(**options)
    machine.trust_system_root(portal.root_pem)
    return portal


@pytest.fixture
def portal(machine):
    with portal_for(machine) as portal:
        yield portal


def browser_titles(script):
    log = script.with_name(script.name + ".log")
    return [line for line in log.read_text().splitlines() if line.startswith("title ")] if log.exists() else []


def flow(machine, portal, *commands, secrets_of=None):
    """Runs the account driver to its end; nothing that the portal issued may show in what it printed or logged."""
    done = machine.run(FLOW, portal.origin, *commands)
    for sign_in in (secrets_of or portal).sign_ins:
        for secret in (sign_in.access_token, sign_in.refresh_token, *sign_in.spent):
            assert not secret or secret not in done.output, "a token of the portal's shows in the output"
    return done


def lines(done):
    return done.stdout.splitlines()


@pytest.mark.parametrize(
    "keep, kept, ended_at_close",
    [("keep", "yes", False), ("once", "no", True)],
)
def test_a_sign_in_lists_desktops_and_is_kept_only_when_asked(machine, portal, browser, keep, kept, ended_at_close):
    done = flow(machine, portal, f"sign-in={keep}", "wait=signed-in", "wait=desktops", "kept")
    assert done.exit_code == 0, done.output
    assert f"{SIGNED_IN} kept={kept}" in lines(done)
    assert "desktops 2: desktop-1,dcv-1" in lines(done)
    assert f"kept {1 if kept == 'yes' else 0}" in lines(done)
    (sign_in,) = portal.sign_ins
    assert sign_in.keep == (keep == "keep")
    # Closing ends a sign-in that is not kept, and leaves a kept one for the next start.
    assert sign_in.ended == ended_at_close
    assert bool(portal.seen("/portal/app/sign-out")) == ended_at_close
    assert browser_titles(browser)[-1] == "title Tavrel is signed in"


def test_a_return_with_another_state_is_not_taken(machine, portal, browser):
    browser.write_text("click=Sign in\nwrong_state=1\n")
    done = flow(machine, portal, "sign-in=keep", "wait=signed-in")
    assert done.exit_code == 0, done.output
    assert browser_titles(browser) == ["title Not found", "title Tavrel is signed in"]
    assert len(portal.sign_ins) == 1 and len(portal.seen("/portal/app/token")) == 1


def test_a_kept_sign_in_goes_on_at_each_start_without_the_browser(machine, portal, browser):
    assert flow(machine, portal, "sign-in=keep", "wait=signed-in").exit_code == 0
    # Each start turns the refresh token over; were the spent one stored, the next start would end the sign-in.
    for starts in (1, 2):
        done = flow(machine, portal, "wait=signed-in", "wait=desktops", "connect=desktop-1", "kept")
        assert done.exit_code == 0, done.output
        assert lines(done)[0] == "started logins=1"
        assert "connected desktop=desktop-1 link=ticket" in lines(done)
        assert f"{SIGNED_IN} kept=yes" in lines(done) and lines(done)[-1] == "kept 1"
        (sign_in,) = portal.sign_ins
        assert (sign_in.refreshes, sign_in.ended) == (starts, False)
    assert len(portal.login_hints) == 1, "the browser was asked again"


def test_the_keeper_renews_and_keeps_the_turned_over_refresh_token(machine, browser):
    # Renewal comes half-way through the token's life, and not before it is 30 s old.
    with portal_for(machine, access_lifetime_s=40, rotate_on_renew=True) as portal:
        done = flow(machine, portal, "sign-in=keep", "wait=signed-in", "wait=renewed")
        assert done.exit_code == 0, done.output
        assert "renewed kept=yes" in lines(done)
        assert len(portal.seen("/portal/app/renew")) == 1
        (sign_in,) = portal.sign_ins
        assert len(sign_in.spent) == 1
        # The next start goes on with the refresh token that the renewal gave.
        done = flow(machine, portal, "wait=signed-in")
        assert done.exit_code == 0, done.output
        assert f"{SIGNED_IN} kept=yes" in lines(done)
        assert (sign_in.refreshes, sign_in.ended) == (1, False)


def test_logging_out_signs_out_at_the_portal_and_keeps_nothing(machine, portal, browser):
    done = flow(machine, portal, "sign-in=keep", "wait=signed-in", "log-out", "wait=ended", "kept", "restart")
    assert done.exit_code == 0, done.output
    assert lines(done)[-5:] == [
        f"status Tavrel is signed out of {portal.origin}. Your browser is still signed in there; sign out on the "
        "portal to end that too.",
        "signed out",
        "session ended",
        "kept 0",
        "started logins=0",
    ]
    (sign_in,) = portal.sign_ins
    assert sign_in.ended and len(portal.seen("/portal/app/sign-out")) == 1


@pytest.mark.parametrize("signed_in", [True, False])
def test_removing_a_login_forgets_what_was_kept_of_it(machine, browser, signed_in):
    with portal_for(machine) as portal:
        assert flow(machine, portal, "sign-in=keep", "wait=signed-in").exit_code == 0
        if signed_in:
            done = flow(machine, portal, "wait=signed-in", "remove", "wait=ended", "kept", "restart")
            assert portal.sign_ins[0].ended
        else:
            portal.close()  # the kept sign-in cannot go on: the login stays, signed out
            done = flow(machine, portal, "wait=error", "remove", "kept", "restart")
    assert done.exit_code == 0, done.output
    assert "removed logins=0" in lines(done)
    assert lines(done)[-2:] == ["kept 0", "started logins=0"]


def test_a_portal_that_is_down_leaves_the_kept_sign_in_for_later(machine, browser):
    portal = portal_for(machine)
    with portal:
        assert flow(machine, portal, "sign-in=keep", "wait=signed-in").exit_code == 0
    done = flow(machine, portal, "wait=error", "kept")
    assert done.exit_code == 0, done.output
    host = portal.origin.removeprefix("https://")
    (error,) = [line for line in lines(done) if line.startswith("error ")]
    assert error.startswith(f"error Tavrel could not reach {host} to go on with your sign-in. It will try again. (")
    assert lines(done)[-1] == "kept 1"
    assert not any(line.startswith("signed in") for line in lines(done))


NONSENSE = "The portal's answer could not be read: expected value at line 1 column 1"


def test_a_sign_in_answered_with_nonsense_is_not_taken(machine, portal, browser):
    portal.answer("/portal/app/token", 200, "<html>not what was asked</html>", {"Content-Type": "text/html"})
    done = flow(machine, portal, "sign-in=keep", "wait=error", "kept")
    assert done.exit_code == 0, done.output
    assert lines(done)[-2:] == [f"error {NONSENSE}", "kept 0"]
    assert not any(line.startswith("signed in") for line in lines(done))


def test_a_kept_sign_in_answered_with_nonsense_stays_for_a_later_try(machine, portal, browser):
    assert flow(machine, portal, "sign-in=keep", "wait=signed-in").exit_code == 0
    portal.answer("/portal/app/refresh", 200, "<html>not what was asked</html>", {"Content-Type": "text/html"})
    done = flow(machine, portal, "wait=error", "kept")
    assert done.exit_code == 0, done.output
    host = portal.origin.removeprefix("https://")
    assert lines(done)[-2:] == [
        f"error Tavrel could not reach {host} to go on with your sign-in. It will try again. ({NONSENSE})",
        "kept 1",
    ]
    # Once the portal answers again, the same kept sign-in goes on.
    portal.answer_as_usual("/portal/app/refresh")
    done = flow(machine, portal, "wait=signed-in")
    assert done.exit_code == 0, done.output
    assert portal.sign_ins[0].refreshes == 1


@pytest.mark.parametrize(
    "size, piece, every_s, why",
    [
        # a byte every half second: each read has its answer long before any wait would give up
        (200, b" ", 0.5, "the time limit passed"),
        (100 * 2**20, b" " * 2**16, 0.0, "it is longer than 4194304 bytes"),
    ],
    ids=["trickling", "100 MB"],
)
def test_a_portal_answer_is_held_to_one_limit_and_one_size(machine, portal, browser, size, piece, every_s, why):
    portal.answer_slowly("/portal/hosts", size, piece, every_s)
    done = flow(machine, portal, "sign-in=once", "wait=error")
    assert done.exit_code == 0, done.output
    assert lines(done)[-1].startswith("error The portal's answer could not be read: ") and why in lines(done)[-1]
    (streamed,) = portal.streams
    wait_until(lambda: streamed.ended, "the portal to see the client stop")
    assert streamed.ended - streamed.began < 22, "the exchange outlasted its 20 s"
    assert streamed.sent < 32 * 2**20, "the client read on past its cap"


def test_a_portal_that_trickles_its_headers_is_cut_at_the_limit(machine, portal, browser):
    """Each of WinHTTP's waits for the head has its byte in a quarter of a second; the head would take half a minute."""
    portal.answer_head_slowly("/portal/hosts", 0.25)
    done = flow(machine, portal, "sign-in=once", "wait=error")
    given_up = time.monotonic()
    assert done.exit_code == 0, done.output
    last = lines(done)[-1]
    assert last.startswith("error Could not reach ") and "the time limit passed" in last, last
    (streamed,) = portal.streams
    # The portal goes on trickling into what the client no longer reads, so the client's end is the driver's.
    assert given_up - streamed.began < 23, "the exchange outlasted its 20 s"
