"""What a screen reader finds in a window: its controls through MSAA, read by tests/drivers/a11y_reader."""

import json
import subprocess
from dataclasses import dataclass

from . import driver
from .display import Rect
from .machine import WINE
from .waiting import wait_until


@dataclass
class Control:
    name: str
    role: str
    rect: Rect  # on the screen, in physical pixels
    value: str | None = None
    focused: bool = False
    checked: bool = False

    @property
    def centre(self):
        return self.rect.x + self.rect.width // 2, self.rect.y + self.rect.height // 2


def controls(machine, title):
    """The accessible children of the window's client area, in drawing order; empty if it cannot be read yet."""
    command = [WINE, driver("a11y_reader"), title]
    done = subprocess.run(command, env=machine.env, capture_output=True, timeout=60)
    if done.returncode != 0:
        return []
    return [
        Control(
            item["name"],
            item["role"],
            Rect(item["x"], item["y"], item["width"], item["height"]),
            item.get("value"),
            item["focused"],
            item["checked"],
        )
        for item in json.loads(done.stdout)
    ]


def find(machine, title, name, role=None):
    """Waits for a control of that name (and role) to be drawn, and returns it."""

    def found():
        return next((c for c in controls(machine, title) if c.name == name and role in (None, c.role)), None)

    return wait_until(found, f"a control named {name!r} in {title!r}")
