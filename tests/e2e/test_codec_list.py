"""The viewer's list of decodable codecs is built afresh for each connection attempt, opening a hardware decoder for
each codec only to learn whether it opens. Wine keeps most of a Direct3D 11 device's memory after its release (about
800 KiB a device here), so the decoders share one device and a round of the list holds next to nothing."""

import subprocess

from harness import driver
from harness.machine import WINE
from soak.samples import read_proc

ROUNDS = 60


def test_building_the_codec_list_again_holds_no_memory(machine, display):
    rounds = subprocess.Popen(
        [WINE, driver("codec_rounds"), str(ROUNDS)],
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
    held = (after - before) / ROUNDS
    assert held <= 64, f"{held:.0f} KiB held a list"
