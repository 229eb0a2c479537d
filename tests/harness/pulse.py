"""A PulseAudio server of the test's own, whose only output is a null sink: what a program plays there is recorded
from the sink's monitor. Programs reach it through the environment in ``pulse.env``. Typical use::

    with PulseServer(tmp_path) as pulse:
        viewer = machine.start(VIEWER, ..., env=pulse.env)
        samples = pulse.record(seconds=2)        # int16, interleaved stereo at the sink's rate
"""

import os
import subprocess
import time

import numpy

from .waiting import wait_until

SINK = "tavrel_test"
RATE = 48_000
CHANNELS = 2


class PulseServer:
    def __init__(self, folder, rate=RATE):
        self.rate = rate  # the sink's, which is also what the default device says it plays
        self._folder = folder / "pulse"
        self._folder.mkdir(parents=True, exist_ok=True)
        self.socket = self._folder / "native"
        self.env = {"PULSE_SERVER": f"unix:{self.socket}"}
        self._own_env = {
            **os.environ,
            "HOME": str(self._folder),
            "XDG_RUNTIME_DIR": str(self._folder),
            "XDG_CONFIG_HOME": str(self._folder),
            **self.env,
        }
        self._server = None

    def __enter__(self):
        script = self._folder / "default.pa"
        script.write_text(
            f"load-module module-native-protocol-unix socket={self.socket} auth-anonymous=1\n"
            f"load-module module-null-sink sink_name={SINK} rate={self.rate} channels={CHANNELS}\n"
            f"set-default-sink {SINK}\n"
        )
        self._server = subprocess.Popen(
            [
                "pulseaudio",
                "--daemonize=no",
                "--exit-idle-time=-1",
                "--disable-shm=yes",
                "-n",
                "-F",
                str(script),
                "--use-pid-file=no",
                "--system=no",
                "--log-target=stderr",
            ],
            env=self._own_env,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
        )
        wait_until(lambda: self._answers() or self._server.poll() is not None, "PulseAudio to listen", timeout=20)
        if self._server.poll() is not None:
            raise RuntimeError(f"PulseAudio did not start: {self._server.stderr.read().decode(errors='replace')}")
        return self

    def __exit__(self, *exception):
        self._server.terminate()
        try:
            self._server.wait(10)
        except subprocess.TimeoutExpired:
            self._server.kill()
            self._server.wait()

    def _answers(self):
        return subprocess.run(["pactl", "info"], env=self._own_env, capture_output=True).returncode == 0

    def record(self, seconds):
        """`seconds` of what the sink plays, from now: int16 samples, interleaved stereo at the sink's rate."""
        recorder = subprocess.Popen(
            [
                "parec",
                "-d",
                f"{SINK}.monitor",
                "--format=s16le",
                f"--rate={self.rate}",
                f"--channels={CHANNELS}",
                "--raw",
            ],
            env=self._own_env,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        wanted = int(seconds * self.rate) * CHANNELS * 2
        data = bytearray()
        deadline = time.monotonic() + seconds + 20
        while len(data) < wanted and time.monotonic() < deadline:
            chunk = recorder.stdout.read1(65536)
            if not chunk:
                break
            data += chunk
        recorder.terminate()
        recorder.wait(10)
        return numpy.frombuffer(bytes(data[: wanted - wanted % 4]), dtype=numpy.int16)
