import fcntl
import hashlib
import os
import shutil
import ssl
import struct
import subprocess
import tempfile
from pathlib import Path

from . import BUILD, driver
from .display import QUIET
from .program import Program
from .waiting import ask_until

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
NO_INSTALLERS = "mscoree,mshtml,winemenubuilder.exe="


def windows_path(path):
    """A path of this system as a program under Wine names it."""
    return "Z:" + str(path).replace("/", "\\")


class Machine:
    """A Windows computer with one account: a Wine prefix of its own, on a display."""

    def __init__(self, display):
        self.display = display
        self.programs = []
        self._replaced = {}
        self._folder = Path(tempfile.mkdtemp(prefix="machine-", dir=Path.home()))
        self.prefix = self._folder / "prefix"
        self.env = {
            "WINEDEBUG": "-all",
            **display.env,
            "WINEPREFIX": str(self.prefix),
            "WINEDLLOVERRIDES": NO_INSTALLERS,
            "XDG_RUNTIME_DIR": str(self._folder),
            "GST_REGISTRY": "/store/gstreamer-registry.bin",
            "MESA_SHADER_CACHE_DIR": "/store/mesa",
            "LP_NUM_THREADS": "2",
        }
        self._clone(self._template())
        # Started apart, so that Wine's services do not inherit a program's pipes and keep them open.
        subprocess.run([WINESERVER, "--persistent"], env=self.env, check=True, **QUIET)
        subprocess.run([WINE, "cmd", "/c", "exit"], env=self.env, check=True, **QUIET)

        self.drive_c = self.prefix / "drive_c"
        self.home = next(path for path in (self.drive_c / "users").iterdir() if path.name != "Public")
        self.roaming = self.home / "AppData/Roaming/tavrel"
        self.local = self.home / "AppData/Local/tavrel"

    def start(self, program, *arguments, env=None, stdin=b"", cwd=None):
        """Starts a Windows program, or a native one when its name does not end in .exe."""
        command = [WINE, program] if str(program).endswith(".exe") else [program]
        started = Program([*command, *arguments], {**self.env, **(env or {})}, stdin, cwd)
        self.programs.append(started)
        return started

    def run(self, program, *arguments, **options):
        started = self.start(program, *arguments, **options)
        started.finish()
        return started

    def foreground(self):
        """The title of the window Wine holds in front, which the keyboard goes to; None with none."""
        said = subprocess.run([WINE, driver("foreground_window")], env=self.env, capture_output=True, timeout=60)
        return said.stdout.decode().strip() if said.returncode == 0 else None

    def install(self, standin):
        """Puts a DLL from tests/standins into the system folder, until the next reset."""
        target = self.drive_c / "windows/system32" / standin
        self._replaced.setdefault(target, target.readlink() if target.is_symlink() else None)
        target.unlink(missing_ok=True)
        shutil.copy(BUILD / "windows/standins" / standin, target)
        self.env["WINEDLLOVERRIDES"] += f";{target.stem}=n"

    def trust_system_root(self, pem):
        """Adds a root certificate to the current user's Root store, which WinHTTP's checks then accept.

        The store is the registry key Windows keeps it in: one key per certificate, named by its SHA-1, whose
        value "Blob" holds the certificate as a serialised property (id 32, then its length, then the DER).
        Under Wine the machine's store does not reach WinHTTP, the user's does. It stays until the prefix ends.
        """
        der = ssl.PEM_cert_to_DER_cert(pem)
        thumbprint = hashlib.sha1(der).hexdigest().upper()
        blob = struct.pack("<III", 32, 1, len(der)) + der
        key = rf"HKCU\Software\Microsoft\SystemCertificates\Root\Certificates\{thumbprint}"
        command = [WINE, "reg", "add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", blob.hex(), "/f"]
        subprocess.run(command, env=self.env, check=True, **QUIET)

    def use_browser(self, program, *arguments):
        """Makes `program` the handler of https links, as a browser is: the shell starts it with its arguments and
        then the link. It stays until the prefix ends."""
        words = [windows_path(program), *arguments]
        command = " ".join(f'"{word}"' for word in words) + ' "%1"'
        key = r"HKCR\https\shell\open\command"
        subprocess.run([WINE, "reg", "add", key, "/ve", "/d", command, "/f"], env=self.env, check=True, **QUIET)

    def reset(self):
        """Ends the programs started here, and forgets Tavrel's files, what it received and the stand-ins. The
        registry stays."""
        for program in self.programs:
            program.kill()
        self.programs.clear()
        for folder in (self.roaming, self.local, self.home / "Downloads"):
            shutil.rmtree(folder, ignore_errors=True)
        for target, original in self._replaced.items():
            target.unlink()
            if original:
                target.symlink_to(original)
        self._replaced.clear()
        self.env["WINEDLLOVERRIDES"] = NO_INSTALLERS
        self._close_windows_left()

    def _close_windows_left(self):
        """A program can leave a window of another process behind, such as the file browser that it opened for the
        person; the next test on this display would find it over its own windows. Only on a display of the
        harness's own: a person's desktop keeps its windows."""
        if not self.display.own:
            return
        ask_until(
            lambda: [window.close() for window in self.display.managed()],
            lambda: not self.display.managed(),
            "the windows left on the display to close",
            timeout=30,
        )

    def close(self):
        self.reset()
        subprocess.run([WINESERVER, "-k"], env=self.env, **QUIET)
        subprocess.run([WINESERVER, "--wait"], env=self.env, **QUIET)
        shutil.rmtree(self._folder, ignore_errors=True)

    def _template(self):
        """A prefix takes seconds and 770 MB to make, so one is made for each Wine build and then only linked to."""
        template = Path(f"/store/wine-{int(os.stat(WINE).st_mtime)}")
        with open("/store/wine.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not (template / ".complete").exists():
                shutil.rmtree(template, ignore_errors=True)
                env = {**self.env, "WINEPREFIX": str(template)}
                subprocess.run([WINE, "wineboot", "--init"], env=env, check=True, **QUIET)
                # A crash ends the program, where it would wait behind a dialog.
                key = r"HKCU\Software\Wine\WineDbg"
                no_dialog = ["reg", "add", key, "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0"]
                subprocess.run([WINE, *no_dialog], env=env, check=True, **QUIET)
                subprocess.run([WINESERVER, "--wait"], env=env, check=True, **QUIET)
                (template / ".complete").touch()
        return template

    def _clone(self, template):
        def link_or_copy(source, target):
            (os.symlink if "/drive_c/" in source and not source.endswith(".ini") else shutil.copy2)(source, target)

        shutil.copytree(template, self.prefix, True, shutil.ignore_patterns("wineserver"), link_or_copy)
