"""What an endurance run does to its session, on a thread of its own: the links' weather (steady loss and
reordering, a relay slow enough that the media moves to the direct path, that path going dead so that it falls
back, and blackouts of both) and the host ending or resetting its stream, paced so that the viewer reconnects a set
number of times over the run."""

import statistics
import threading
import time

from .scene import FPS

# One turn of the weather, in seconds from its start: (at, what).
WEATHER = (
    (0, "clear"),
    (20, "direct path dead"),
    (26, "clear"),
    (40, "blackout"),
    (43, "clear"),
)
WEATHER_TURN_S = 60
CLEAR = {
    "relay": {"drop": 0.02, "reorder": 0.02, "delay_ms": 60, "block": False},  # slow: the direct path wins
    "direct": {"drop": 0.01, "reorder": 0.01, "delay_ms": 0, "block": False},
}
SHORTEST_SESSION_S = 4
FIRST_GUESS_S = 3  # of how long a reconnect takes, until one has been seen
HANG_S = 90  # a stream dropped this long ago with no new session: the viewer hangs


class Storm:
    def __init__(self, scene, seconds, reconnects):
        self._scene = scene
        self._seconds = seconds
        self._target = reconnects
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self.hang = None  # why the run thinks the viewer hangs, once it does
        self.blackouts = 0
        self.dead_paths = 0
        self.reconnect_s = []  # from each dropped stream to the next session's greeting

    @property
    def reconnects(self):
        """New sessions after the first, whatever caused them."""
        return max(0, sum(1 for session in self._scene.sessions if session.hello is not None) - 1)

    def __enter__(self):
        self._weather("clear")
        self._thread.start()
        return self

    def __exit__(self, *exception):
        self._stop.set()
        self._thread.join(10)
        self._weather("clear")

    def _run(self):
        started = time.monotonic()
        seen = None
        drop_due = None  # when the current session's stream should go
        step = 0
        while not self._stop.wait(0.1):
            elapsed = time.monotonic() - started
            step = self._turn_weather(elapsed, step)
            current = self._scene.current()
            if current is not None and current is not seen:
                if drop_due is not None:
                    self.reconnect_s.append(max(0.0, time.monotonic() - drop_due))
                seen = current
                drop_due = self._pace(current, elapsed)
            elif drop_due is not None and time.monotonic() > drop_due + HANG_S and self.hang is None:
                self.hang = f"no new session {HANG_S} s after the host dropped the stream at {drop_due - started:.0f} s"

    def _turn_weather(self, elapsed, step):
        """Applies the weather's next change once its time has come; answers the step reached."""
        turn, at = divmod(elapsed, WEATHER_TURN_S)
        index = max(i for i, (start, _) in enumerate(WEATHER) if start <= at)
        reached = int(turn) * len(WEATHER) + index
        if reached != step:
            self._weather(WEATHER[index][1])
        return reached

    def _weather(self, what):
        links = {"relay": self._scene.relay_link, "direct": self._scene.direct_link}
        for name, link in links.items():
            link.set(**CLEAR[name])
        if what == "direct path dead":
            self.dead_paths += 1
            links["direct"].set(block=True)
        elif what == "blackout":
            self.blackouts += 1
            for link in links.values():
                link.set(block=True)

    def _pace(self, session, elapsed):
        """Sets when the new session's stream goes, alternately reset and ended, so that the reconnects left are
        spread over the time left; answers when that is due, or None once there are enough."""
        script = self._scene.host.script
        left = self._target - self.reconnects
        if left <= 0:
            script.misbehave_after = 10**9
            return None
        reconnecting = statistics.mean(self.reconnect_s) if self.reconnect_s else FIRST_GUESS_S
        length = max(SHORTEST_SESSION_S, (self._seconds - elapsed) / (left + 1) - reconnecting)
        script.reset = "finish" if self.reconnects % 2 else True
        script.misbehave_after = int(length * FPS)
        return time.monotonic() + length
