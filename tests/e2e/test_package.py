"""The release package as a person gets it: unpacked into a fresh Windows machine, with nothing else of ours beside
it, the desktop program signs in to the test portal, lists its desktop and opens it in the packaged viewer."""

import zipfile

from harness import BUILD
from harness.desktop_window import TITLE, add_login_by_clicks, row_button
from harness.accessibility import find
from harness.machine import windows_path
from harness.pictures import colourful
from harness.waiting import wait_until

PROGRAMS = {"tavrel.exe", "tavrel-client.exe"}


def unpacked(machine):
    """The package's folder under Program Files, after checking what the zip holds."""
    (package,) = BUILD.glob("tavrel-*-windows-x64.zip")
    with zipfile.ZipFile(package) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
        (top,) = {name.split("/")[0] for name in names}
        files = {name.removeprefix(f"{top}/") for name in names}
        assert PROGRAMS <= files
        assert all(name in PROGRAMS or name.startswith("licences/") for name in files), files
        assert {
            "licences/gnutls.txt",
            "licences/ngtcp2.txt",
            "licences/fonts-inter.txt",
            "licences/fonts-dejavu-core.txt",
        } <= files
        archive.extractall(machine.drive_c / "Program Files")
    return machine.drive_c / "Program Files" / top


def test_the_unpacked_package_signs_in_and_opens_a_desktop(own_machine, display, deployment, portal, host, tmp_path):
    folder = unpacked(own_machine)
    probe = own_machine.run(folder / "tavrel-client.exe", "probe")
    assert probe.exit_code == 0, probe.output

    roots = tmp_path / "roots.pem"
    roots.write_text(deployment.root_pem)
    env = {"TAVREL_NO_REGISTER": "1", "TAVREL_TLS_ROOTS": windows_path(roots)}
    program = own_machine.start(folder / "tavrel.exe", env=env)
    shown = display.window(f"^{TITLE}$")
    find(own_machine, TITLE, "All organizations")
    add_login_by_clicks(own_machine, display, f"localhost:{portal.port}")

    display.click(*row_button(own_machine, "Test desktop", "Connect").centre)
    viewer = display.window("^Tavrel - Test desktop")
    host.wait_for_session()
    wait_until(lambda: colourful(viewer), "the host's picture in the packaged viewer")
    viewer.close()
    shown.close()
    assert program.finish(timeout=30) == 0, program.output
