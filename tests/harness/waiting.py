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
