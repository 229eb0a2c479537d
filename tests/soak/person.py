"""A person at the viewer's session window through a run: keys, the pointer, the clipboard both ways, files from the
desktop saved and files uploaded to it, one thing at a time as hands do it. Each action waits a while for its
effect, at the host or on this computer; one that a reconnect or the link cuts short is counted as such, and the run
goes on. What a transfer completed is kept, for the run to compare with what was sent."""

import os
import random
import time
from collections import Counter

from deployment import clipboard_lanes, files_lane
from deployment.media_session import INPUT
from harness.waiting import wait_until

SESSION_TITLE = "^Tavrel - desk-1$"
PROMPT_TITLE = "^From the desktop$"
PICKER_TITLE = "^Upload to this desktop$"
A = 0x1E
PATIENCE_S = 20
READ_S = 1.5  # to read the save prompt before answering it
ANSWER_S = 1.5  # for a key to answer it, before the key goes again


class Person:
    def __init__(self, scene, display, xclipboard, outbox):
        self._scene = scene
        self._display = display
        self._xclipboard = xclipboard
        self._outbox = outbox  # this computer's folder of files to upload, as (Linux path, Windows path)
        self._random = random.Random(7)
        self._count = 0
        self.outcomes = Counter()  # (action, "done" or "cut short")
        self.offered = {}  # name -> bytes of each file the host offered
        self.uploaded = {}  # name -> bytes of each file chosen for upload
        self.events = []  # (monotonic time, what), as each action begins and ends, for the run's timeline
        # When each action had been done once: the first upload dialog and save prompt start what then lasts for the
        # process (the dialogs' apartment thread, the platform's own threads for its shell and COM, its RPC server
        # among them). One that a reconnect cut short may not have got so far: a first upload tried in a blackout
        # never opened its dialog, and the RPC server's thread then came with the next one, after the warm-up.
        self.first_round_done = None

    def work_until(self, deadline, still_running):
        actions = (self.keys, self.pointer, self.clipboard_out, self.clipboard_in, self.download, self.upload)
        while time.monotonic() < deadline and still_running():
            done = {action for action, outcome in self.outcomes if outcome == "done"}
            if self.first_round_done is None and done == {action.__name__ for action in actions}:
                self.first_round_done = time.monotonic()
            for action in actions:
                if time.monotonic() >= deadline or not still_running():
                    return
                self._count += 1
                session = self._scene.current()
                if session is None:
                    time.sleep(1)
                    continue
                self.events.append((time.monotonic(), f"{action.__name__} begins"))
                try:
                    action(session)
                    outcome = "done"
                except TimeoutError:
                    outcome = "cut short"
                    self._clear_dialogs()
                self.outcomes[(action.__name__, outcome)] += 1
                self.events.append((time.monotonic(), f"{action.__name__} {outcome}"))

    def _window(self):
        window = self._display.window(SESSION_TITLE)
        window.focus()
        return window

    def _clear_dialogs(self):
        """Whatever menu or dialog an action left open goes; a file prompt that Escape answers declines."""
        for _ in range(2):
            self._display.press("Escape")

    def keys(self, session):
        self._window()
        before = _key_downs(session)
        for _ in range(5):
            self._display.press("a")
        wait_until(lambda: _key_downs(session) >= before + 5, "five presses at the host", PATIENCE_S)

    def pointer(self, session):
        window = self._window()
        at = window.rect
        before = _messages(session, "Pointer")
        for _ in range(10):
            x, y = self._random.randrange(at.width), self._random.randrange(60, at.height)
            self._display.xdotool("mousemove", at.x + x, at.y + y)
            time.sleep(0.03)
        wait_until(lambda: _messages(session, "Pointer") > before, "the pointer at the host", PATIENCE_S)

    def clipboard_out(self, session):
        self._window()
        text = f"from this computer {self._count}"
        self._xclipboard.put(text)
        wait_until(lambda: text in session.clipboard_texts, "this computer's text at the host", PATIENCE_S)

    def clipboard_in(self, session):
        self._window()
        text = f"from the desktop {self._count}"
        session.clipboard_out.append(clipboard_lanes.update_body(text))
        wait_until(lambda: self._xclipboard.text() == text, "the host's text on this computer", PATIENCE_S)

    def download(self, session):
        name = f"download-{self._count}.bin"
        data = os.urandom(self._random.randrange(50_000, 700_000))
        self.offered[name] = data
        session.files_out.append({"name": name, "data": data})
        _lane(session, files_lane.FILES)
        wait_until(lambda: self._display.windows(PROMPT_TITLE), "the prompt to save", PATIENCE_S)
        self._save()
        self._transfer(session, lambda: name in completed_names(session), "the file saved")

    def _save(self):
        """Yes, by its key: Don't Save is the prompt's default, so Return declines. The prompt takes neither the
        keyboard nor activation in its first second, so the person reads it first, and an activation that waits to
        be granted would wait out the session; the key goes again, a moment apart, while the prompt still shows."""
        time.sleep(READ_S)
        deadline = time.monotonic() + PATIENCE_S
        while prompts := self._display.windows(PROMPT_TITLE):
            if time.monotonic() > deadline:
                raise TimeoutError("the prompt never took its Yes")
            self._display.xdotool("windowactivate", prompts[0].id)
            self._display.press("y")
            try:
                wait_until(lambda: not self._display.windows(PROMPT_TITLE), "the prompt answered", ANSWER_S)
            except TimeoutError:
                pass

    def upload(self, session):
        name = f"upload-{self._count}.bin"
        data = os.urandom(self._random.randrange(50_000, 700_000))
        folder, windows_folder = self._outbox
        (folder / name).write_bytes(data)
        self.uploaded[name] = data
        self._window()
        self._display.chord("alt", "d")
        self._display.press("Return")  # Upload..., the Devices menu's first line
        picker = wait_until(lambda: self._display.windows(PICKER_TITLE), "the upload dialog", PATIENCE_S)[0]
        picker.focus()
        self._display.type(f"{windows_folder}\\{name}")
        self._display.press("Return")
        self._transfer(session, lambda: name in session.uploads, "the upload at the host")

    def _transfer(self, session, done, what):
        """Waits for a transfer in `session` to end whole; a reconnect cuts it short at once, as this build resumes
        nothing."""
        wait_until(lambda: done() or self._scene.current() is not session, what, PATIENCE_S * 3)
        if not done():
            raise TimeoutError(f"a reconnect came before {what}")


def _lane(session, tag):
    return wait_until(lambda: session.lane(tag), "the lane", PATIENCE_S)


def _input(session):
    return [m for lane in session.lanes if lane.tag == INPUT for m in lane.messages if hasattr(m, "name")]


def _key_downs(session):
    return sum(1 for m in _input(session) if m.name == "Key" and m.value == {"code": A, "down": True})


def _messages(session, name):
    return sum(1 for m in _input(session) if m.name == name)


def completed_names(session):
    """The final names of the files that the viewer said it saved whole in one session."""
    lanes = [lane for lane in session.lanes if lane.tag == files_lane.FILES]
    return [m.value["final_name"] for lane in lanes for m in lane.messages if getattr(m, "name", None) == "Complete"]
