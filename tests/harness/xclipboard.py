"""The X display's clipboard, which Wine's clipboard follows both ways."""

import subprocess

from .waiting import wait_until


class XClipboard:
    """The display's clipboard, which Wine's clipboard follows both ways."""

    def __init__(self, display):
        self._env = display.env
        self._owners = []

    def put(self, text):
        # xclip serves the selection until another owner (Wine) takes it; it is ended with the test.
        owner = subprocess.Popen(
            ["xclip", "-selection", "clipboard", "-i", "-quiet"],
            env=self._env,
            stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        owner.stdin.write(text.encode())
        owner.stdin.close()
        self._owners.append(owner)
        # xclip takes the selection a moment after it has read the text: a program that asked before would find the
        # last, and an owner still starting could take it from the next one.
        wait_until(lambda: self.text() == text, "the text on the display's clipboard")

    def text(self):
        try:
            done = subprocess.run(
                ["xclip", "-selection", "clipboard", "-o"], env=self._env, capture_output=True, timeout=5
            )
        except subprocess.TimeoutExpired:
            return None
        return done.stdout.decode(errors="replace") if done.returncode == 0 else None

    def close(self):
        for owner in self._owners:
            if owner.poll() is None:
                owner.terminate()
            owner.wait()
