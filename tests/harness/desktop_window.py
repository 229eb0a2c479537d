"""The desktop program's window as a person uses it: its controls found through the accessible list and clicked."""

from .accessibility import controls, find
from .waiting import ask_until, wait_until

TITLE = "Tavrel"


def click(machine, display, name, role=None):
    display.click(*find(machine, TITLE, name, role).centre)


def add_login_by_clicks(machine, display, portal_address):
    """Adds a login for the portal at `portal_address` the way a person does; the browser then signs in. A click on
    the button that a busy machine lost is made again, where the button is then: a dialog that opens at all opens
    well within the wait."""

    clicked, seen = [], []

    def button_now():
        # The log-in prompt's, while there are no logins; the sidebar's once there are.
        return next(
            (
                c
                for c in controls(machine, TITLE)
                if c.role == "push button" and c.name in ("Add a login", "+  Add a login")
            ),
            None,
        )

    def ask():
        button = wait_until(button_now, "an Add a login button")
        clicked.append(button.rect)
        display.click(*button.centre)

    def dialog():
        seen[:] = controls(machine, TITLE)
        return any(c.name == "Add a login" and c.role == "dialog" for c in seen)

    try:
        ask_until(ask, dialog, "the Add a login dialog", every=15)
    except TimeoutError as error:
        shown = ", ".join(f"{c.name!r} {c.role}" for c in seen)
        raise TimeoutError(f"{error}; clicked the button at {clicked}, and the window then showed {shown}") from None
    click(machine, display, "Portal address")
    display.type(portal_address)
    click(machine, display, "Log in", "push button")


def row_of(machine, name):
    """The accessible row of the desktop called `name`, or None while it is not drawn."""
    return next((c for c in controls(machine, TITLE) if c.name.startswith(f"{name}, ")), None)


def row_state(machine, name):
    row = row_of(machine, name)
    return row and row.name.removeprefix(f"{name}, ")


def row_parts(machine, name):
    """The controls drawn on the row of the desktop called `name`, or None while the row is not drawn."""
    shown = controls(machine, TITLE)
    row = next((c for c in shown if c.name.startswith(f"{name}, ")), None)
    if row is None:
        return None
    top, bottom = row.rect.y, row.rect.y + row.rect.height
    return [c for c in shown if c is not row and top <= c.centre[1] <= bottom]


def row_button(machine, name, label):
    """The button `label` on the row of the desktop called `name`, once the row is drawn with it."""

    def found():
        parts = row_parts(machine, name) or []
        return next((c for c in parts if c.name == label and c.role == "push button"), None)

    return wait_until(found, f"{label!r} on the row of {name!r}")
