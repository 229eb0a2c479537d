"""Runs a command with a display and a Wine prefix ready. A program whose name ends in .exe runs under Wine."""

import subprocess
import sys
from contextlib import closing

from .display import Display
from .machine import WINE, Machine


def main(command):
    if command[0].endswith(".exe"):
        command = [WINE, *command]
    with closing(Display()) as display, closing(Machine(display)) as machine:
        return subprocess.run(command, env=machine.env).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["bash"]))
