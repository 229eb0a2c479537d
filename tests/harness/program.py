import re
import subprocess
import threading

from .waiting import PATIENCE, wait_until


class Program:
    """A running process whose output is collected as it comes."""

    def __init__(self, command, env, stdin=b"", cwd=None):
        self.command = [str(word) for word in command]
        pipe = subprocess.PIPE
        self.process = subprocess.Popen(self.command, env=env, cwd=cwd, stdin=pipe, stdout=pipe, stderr=pipe)
        self._stdout, self._stderr = bytearray(), bytearray()
        self._readers = [
            self._in_background(self._collect, self.process.stdout, self._stdout),
            self._in_background(self._collect, self.process.stderr, self._stderr),
        ]
        self._in_background(self._feed, stdin.encode() if isinstance(stdin, str) else stdin)

    @property
    def stdout(self):
        return self._stdout.decode(errors="replace")

    @property
    def stderr(self):
        return self._stderr.decode(errors="replace")

    @property
    def output(self):
        return self.stdout + self.stderr

    @property
    def running(self):
        return self.process.poll() is None

    @property
    def exit_code(self):
        return self.process.returncode

    def wait_for(self, text, count=1, timeout=PATIENCE):
        """Waits until the output holds `text`, or a compiled pattern, `count` times; returns that match."""
        pattern = text if isinstance(text, re.Pattern) else re.compile(re.escape(text))

        def found():
            ended = not any(reader.is_alive() for reader in self._readers)
            matches = list(pattern.finditer(self.output))
            assert len(matches) >= count or not ended, f"the program ended without saying {text!r}"
            return len(matches) >= count and matches[count - 1]

        return wait_until(found, f"the program to say {text!r}", timeout)

    def finish(self, timeout=PATIENCE):
        """Waits for the end, and returns the exit code."""
        self.process.wait(timeout)
        for reader in self._readers:
            reader.join(2)  # a child of the program may still hold the pipe
        return self.exit_code

    def kill(self):
        self.process.kill()
        self.process.wait()

    @staticmethod
    def _in_background(work, *arguments):
        thread = threading.Thread(target=work, args=arguments, daemon=True)
        thread.start()
        return thread

    @staticmethod
    def _collect(pipe, into):
        with pipe:
            while chunk := pipe.read1():
                into += chunk

    def _feed(self, data):
        try:
            with self.process.stdin as pipe:
                pipe.write(data)
        except BrokenPipeError:
            pass
