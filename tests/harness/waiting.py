import time

# Generous, because it only costs time when a test fails, and a loaded machine is slow.
PATIENCE = 45


def wait_until(condition, what=None, timeout=PATIENCE):
    """Polls until `condition` gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while not (result := condition()):
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what or 'a condition'}")
        time.sleep(0.02)
    return result


def ask_until(ask, condition, what=None, every=5, timeout=PATIENCE):
    """Asks, then polls until `condition` gives something true, asking again each `every` seconds it does not. For
    what Wine can lose on a loaded machine: a key pressed while a window is taking the keyboard, a window manager's
    move or resize it hears of late and undoes. A toggle can be asked this way because an ask that arrives at all
    arrives well within `every` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        ask()
        try:
            return wait_until(condition, what, timeout=min(every, max(deadline - time.monotonic(), 0)))
        except TimeoutError:
            if time.monotonic() > deadline:
                raise TimeoutError(f"asked for {timeout} s and never saw {what or 'a condition'}") from None
