import io
import os
import re
import subprocess
from dataclasses import dataclass

from PIL import Image

from .waiting import ask_until, wait_until

QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


@dataclass
class Rect:
    x: int
    y: int
    width: int
    height: int


class Display:
    """An X display with a window manager, and a person's eyes and hands on it."""

    def __init__(self, size=(1920, 1200), existing=None):
        self._processes = []
        self.own = not existing  # a display of its own, whose windows are all the harness's
        self.name = existing or self._start_server(size)
        self.env = {**os.environ, "DISPLAY": self.name}
        if not existing:
            self._processes.append(subprocess.Popen(["openbox"], env=self.env, **QUIET))
            wait_until(lambda: b"window id" in self.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), "openbox")

    def _start_server(self, size):
        screen = ["-screen", "0", f"{size[0]}x{size[1]}x24"]
        command = ["Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", *screen]
        server = subprocess.Popen(command, **{**QUIET, "stdout": subprocess.PIPE})
        self._processes.append(server)
        return f":{int(server.stdout.readline())}"

    def close(self):
        for process in reversed(self._processes):
            process.terminate()
            process.communicate()

    def tool(self, *command):
        return subprocess.run([str(word) for word in command], env=self.env, capture_output=True).stdout

    def xdotool(self, *arguments):
        return self.tool("xdotool", *arguments).decode().strip()

    def windows(self, title):
        """The visible windows whose title matches a regular expression."""
        return [Window(self, int(id)) for id in self.xdotool("search", "--onlyvisible", "--name", title).split()]

    def window(self, title):
        return wait_until(lambda: self.windows(title), f"a window titled {title!r}")[0]

    def managed(self):
        """Every window the window manager holds, with a name or without, shown or not."""
        listed = self.tool("xprop", "-root", "_NET_CLIENT_LIST").decode()
        return [Window(self, int(id, 16)) for id in re.findall(r"0x[0-9a-f]+", listed)]

    def active(self):
        """The window in front, that has the keyboard, as the window manager says."""
        return Window(self, int(self.xdotool("getactivewindow") or 0))

    def screenshot(self):
        return Image.open(io.BytesIO(self.tool("import", "-silent", "-window", "root", "-depth", "8", "ppm:-")))

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)

    def press(self, *keys):
        self.xdotool("key", *keys)

    def chord(self, modifier, key):
        """The modifier held while the key goes down and up, as fingers do it. xdotool's "ctrl+b" sends its four
        events at once, and under Wine a window missed every such chord after the first; pressed apart, each arrives."""
        self.xdotool("keydown", modifier)
        self.xdotool("key", key)
        self.xdotool("keyup", modifier)

    def type(self, text):
        self.xdotool("type", "--", text)


@dataclass
class Window:
    display: Display
    id: int

    @property
    def title(self):
        return self.display.xdotool("getwindowname", self.id)

    @property
    def map_state(self):
        lines = self.display.tool("xwininfo", "-id", self.id).decode().splitlines()
        return next((line.split(":", 1)[1].strip() for line in lines if "Map State" in line), "gone")

    @property
    def wm_state(self):
        """What the window manager says of it: its states (hidden, above, fullscreen) and its desktop."""
        said = self.display.tool("xprop", "-id", self.id, "_NET_WM_STATE", "_NET_WM_DESKTOP").decode()
        return " ".join(line.split(" = ", 1)[-1] for line in said.splitlines())

    @property
    def rect(self):
        """On the screen, inside the window manager's frame. A native menu bar lies within it."""
        lines = self.display.tool("xwininfo", "-id", self.id).decode().splitlines()
        facts = dict(line.strip().split(":", 1) for line in lines if ":" in line)
        names = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
        return Rect(*(int(facts[name]) for name in names))

    def screenshot(self):
        at = self.rect
        return self.display.screenshot().crop((at.x, at.y, at.x + at.width, at.y + at.height))

    def focus(self):
        self.display.xdotool("windowactivate", "--sync", self.id)

    def take_keys(self, machine):
        """Brings the window in front until Wine sends it the keyboard. Under load a window of the same program that
        was activated just before can take its activation late, after the window manager has moved on: X then gives
        this window the focus while Wine still routes every key to the other one, until the window is activated
        again."""
        title = self.title
        ask_until(self.focus, lambda: machine.foreground() == title, f"the keyboard on {title!r}", every=3)

    def resize(self, width, height):
        ask_until(
            lambda: self.display.xdotool("windowsize", self.id, width, height),
            lambda: (self.rect.width, self.rect.height) == (width, height),
            "the window's new size",
        )

    def press(self, key, until, what):
        """Presses `key` with this window in front until `until()` holds."""
        ask_until(lambda: (self.focus(), self.display.press(key)), until, what)

    def point_at(self, x, y):
        at = self.rect
        self.display.xdotool("mousemove", at.x + x, at.y + y)

    def click(self, x, y, button=1):
        at = self.rect
        self.display.click(at.x + x, at.y + y, button)

    def close(self):
        """As the close button does."""
        self.display.tool("wmctrl", "-i", "-c", self.id)
