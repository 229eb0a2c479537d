"""The release package as a person gets it: unpacked into a fresh Windows machine, with nothing else of ours beside
it, the desktop program signs in to the test portal, lists its desktop and opens it in the packaged viewer."""

import struct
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


def image_layout(program):
    """A Windows program's file alignment and its sections' names, read from its headers: a name of more than eight
    characters is "/" and its offset in the string table that follows the symbols."""
    (pe,) = struct.unpack_from("<I", program, 0x3C)
    assert program[pe : pe + 4] == b"PE\0\0"
    count, _, symbols, symbol_count, optional_size = struct.unpack_from("<HIIIH", program, pe + 6)
    (alignment,) = struct.unpack_from("<I", program, pe + 24 + 36)
    names = []
    for at in range(pe + 24 + optional_size, pe + 24 + optional_size + 40 * count, 40):
        name = program[at : at + 8].rstrip(b"\0")
        if name.startswith(b"/"):
            start = symbols + 18 * symbol_count + int(name[1:])
            name = program[start : program.index(b"\0", start)]
        names.append(name.decode())
    return alignment, names


def test_the_programs_sections_lie_in_whole_pages_and_carry_no_debug_sections():
    """Wine maps a program whose sections start at pages of its file in place, and reads any other whole into
    memory, debug sections and all: the viewer's were 28 MiB of its working set."""
    (package,) = BUILD.glob("tavrel-*-windows-x64.zip")
    with zipfile.ZipFile(package) as archive:
        packaged = {name.rsplit("/", 1)[-1]: archive.read(name) for name in archive.namelist()}
    for program in PROGRAMS:
        for where, image in (
            ("built", (BUILD / "windows/bin" / program).read_bytes()),
            ("packaged", packaged[program]),
        ):
            alignment, names = image_layout(image)
            assert alignment == 4096, f"{where} {program}: file alignment {alignment:#x}"
            assert not [name for name in names if name.startswith(".debug")], f"{where} {program}: {names}"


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
