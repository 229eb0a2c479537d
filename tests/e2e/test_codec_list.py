"""The viewer's list of decodable codecs is built afresh for each connection attempt, opening a hardware decoder for
each codec only to learn whether it opens; what a round leaves behind is no more than the Direct3D 11 device that
such a decoder makes leaves on this system."""

import subprocess

from harness import driver
from harness.machine import WINE
from soak.samples import read_proc

ROUNDS = 60


def held_per_round(machine, mode):
    """KiB of memory that each round of `mode` leaves held, after one round to warm up."""
    rounds = subprocess.Popen(
        [WINE, driver("codec_rounds"), str(ROUNDS), mode],
        env=machine.env,
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
    )
    try:
        assert rounds.stdout.readline().strip() == b"warm"
        before = read_proc(rounds.pid)[0]
        rounds.stdin.write(b"go\n")
        rounds.stdin.flush()
        assert rounds.stdout.readline().strip() == b"done"
        after = read_proc(rounds.pid)[0]
        rounds.stdin.write(b"go\n")
        rounds.stdin.close()
        assert rounds.wait(60) == 0
    finally:
        if rounds.poll() is None:
            rounds.kill()
    return (after - before) / ROUNDS


def test_building_the_codec_list_holds_no_more_than_the_devices_it_makes(machine, display):
    listing, device = held_per_round(machine, "list"), held_per_round(machine, "device")
    assert listing <= 1.25 * max(device, 0) + 64, f"{listing:.0f} KiB a list against {device:.0f} KiB a device"
