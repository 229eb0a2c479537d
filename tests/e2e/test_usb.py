"""USB sharing from outside: the viewer runs UsbDk's installer only when it is the package this build names, found
beside the program on a local drive."""

import shutil

import pytest
from harness import VIEWER

PACKAGE = "usb-support/UsbDk_1.0.22_x64.msi"


@pytest.fixture
def program(tmp_path):
    """A copy of the viewer in a folder of its own, where a test lays the package out as it likes."""
    folder = tmp_path / "Tavrel"
    folder.mkdir()
    shutil.copy(VIEWER, folder / VIEWER.name)
    return folder


@pytest.mark.parametrize("switch", ["--install-usb-support", "--remove-usb-support"])
def test_a_missing_package_is_not_run(machine, program, switch):
    viewer = machine.run(program / VIEWER.name, switch)
    assert viewer.exit_code == 1
    assert viewer.stderr.startswith("Error: ")
    assert viewer.stderr.rstrip().endswith("UsbDk_1.0.22_x64.msi is missing: install Tavrel with its installer")
    assert viewer.stdout == ""


@pytest.mark.parametrize("switch", ["--install-usb-support", "--remove-usb-support"])
def test_an_altered_package_is_not_run(machine, program, switch):
    package = program / PACKAGE
    package.parent.mkdir()
    package.write_bytes(b"\xd0\xcf\x11\xe0 not the package this build names")
    viewer = machine.run(program / VIEWER.name, switch)
    assert viewer.exit_code == 1
    assert viewer.stderr.rstrip().endswith(
        "UsbDk_1.0.22_x64.msi is not the UsbDk installer Tavrel shipped; not running it"
    )
    assert viewer.stdout == ""
