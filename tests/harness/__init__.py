"""What the tests run the Windows programs on: a display, a Wine prefix, and a view of each program's output."""

from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
VIEWER = BUILD / "windows/bin/tavrel-client.exe"
DESKTOP = BUILD / "windows/bin/tavrel.exe"


def driver(name, preset="windows"):
    """The path of a test program from tests/drivers."""
    return BUILD / preset / "drivers" / (name + ".exe" if preset == "windows" else name)
