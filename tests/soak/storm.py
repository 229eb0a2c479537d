"""What an endurance run does to its session, on a thread of its own: the links' weather (steady loss and
reordering, a relay slow enough that the media moves to the direct path, that path going dead so that it falls
back, and blackouts of both) and the host ending or resetting its stream, paced so that the viewer reconnects a set
number of times over the run. The host's script waits for its cue: a session's stream goes after the frame that
``misbehave_after`` names, which stays out of reach until the run sets it."""

import statistics
import threading
import time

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
# The reconnects are spread over the run less this much: a session that a blackout near the end leaves stalled while
# its connection backs off must still have time to reach the frame after which its stream goes.
END_MARGIN_S = 30
FIRST_GUESS_S = 3  # of how long a reconnect takes, until one has been seen
NEVER = 10**9  # a frame that no session reaches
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
        self.events = []  # (monotonic time, what) of each weather change, dropped stream and new session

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
        seen, drop_due, dropped_at = None, None, None
        step = 0
        while not self._stop.wait(0.1):
            now = time.monotonic()
            step = self._turn_weather(now - started, step)
            current = self._scene.current()
            if current is not None and current is not seen:
                if dropped_at is not None:
                    self.reconnect_s.append(now - dropped_at)
                seen, dropped_at = current, None
                self.events.append((now, "a new session"))
                self._scene.host.script.misbehave_after = NEVER
                drop_due = self._pace(now - started)
            elif drop_due is not None and now >= drop_due:
                self._drop(current)
                drop_due, dropped_at = None, now
            elif dropped_at is not None and now > dropped_at + HANG_S and self.hang is None:
                self.hang = (
                    f"no new session {HANG_S} s after the host dropped the stream at {dropped_at - started:.0f} s"
                )

    def _turn_weather(self, elapsed, step):
        """Applies the weather's next change once its time has come; answers the step reached."""
        turn, at = divmod(elapsed, WEATHER_TURN_S)
        index = max(i for i, (start, _) in enumerate(WEATHER) if start <= at)
        reached = int(turn) * len(WEATHER) + index
        if reached != step:
            self._weather(WEATHER[index][1])
        return reached

    def _weather(self, what):
        self.events.append((time.monotonic(), f"weather: {what}"))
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

    def _pace(self, elapsed):
        """When the new session's stream should go, so that the reconnects left are spread over the time left; None
        once there are enough."""
        left = self._target - self.reconnects
        if left <= 0:
            return None
        reconnecting = statistics.mean(self.reconnect_s) if self.reconnect_s else FIRST_GUESS_S
        length = max(SHORTEST_SESSION_S, (self._seconds - END_MARGIN_S - elapsed) / (left + 1) - reconnecting)
        return time.monotonic() + length

    def _drop(self, session):
        """The host resets the session's stream, or every other time ends it, after the frame it is sending."""
        script = self._scene.host.script
        script.reset = "finish" if self.reconnects % 2 else True
        self.events.append(
            (time.monotonic(), "the host ends the stream" if self.reconnects % 2 else "the host resets the stream")
        )
        script.misbehave_after = len(session.sent_on(0)) + 1
