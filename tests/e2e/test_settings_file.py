"""client.json shared by many processes: no change is lost, and an interrupted write leaves a whole file."""

import json
import os
import time

import pytest
from harness import driver
from harness.waiting import wait_until

WRITERS = 20
UPDATES = 10
PAYLOAD = 32 * 1024 * 1024


def settings_of(machine):
    return json.loads((machine.roaming / "client.json").read_text(encoding="utf-8"))


def leftovers(machine, suffix):
    return sorted(path.name for path in machine.roaming.iterdir() if path.name.endswith(suffix))


def test_twenty_processes_updating_at_once_lose_no_change(machine):
    writers = [machine.start(driver("settings_writer"), f"w{index:02}", str(UPDATES)) for index in range(WRITERS)]
    for writer in writers:
        assert writer.finish() == 0, writer.output
        assert f"updated {UPDATES}" in writer.stdout

    connections = settings_of(machine)["connections"]
    assert sorted(connections) == [f"w{index:02}" for index in range(WRITERS)]
    assert {name: entry["last_used_unix_ms"] for name, entry in connections.items()} == {
        name: UPDATES for name in connections
    }
    assert leftovers(machine, ".lock") == [] and leftovers(machine, ".tmp") == []


def age_lock(machine):
    """Makes a lock that a killed writer left look abandoned, so that the next writer takes it over at once."""
    lock = machine.roaming / "client.json.lock"
    if lock.exists():
        old = time.time() - 11
        os.utime(lock, (old, old))


def test_a_writer_killed_mid_write_leaves_a_whole_file(machine):
    # The kill must land while a write's temporary file is there. A loaded machine can end the write between the
    # look and the kill; then it is all tried again.
    for _ in range(5):
        writer = machine.start(driver("settings_writer"), "big", "100", str(PAYLOAD))
        writer.wait_for("updated 1")
        # The next write has begun once its temporary file is there.
        wait_until(lambda: leftovers(machine, ".tmp"), "the second write to begin")
        writer.kill()
        if leftovers(machine, ".tmp"):
            break
        age_lock(machine)
    else:
        pytest.fail("each writer was killed only after its write")

    settings = settings_of(machine)
    big = settings["connections"]["big"]
    assert big["name"] == "x" * PAYLOAD
    assert big["last_used_unix_ms"] >= 1
    assert leftovers(machine, ".lock") == ["client.json.lock"]

    # The killed writer's lock is taken over once it looks abandoned.
    age_lock(machine)
    after = machine.run(driver("settings_writer"), "big", "1")
    assert after.exit_code == 0, after.output
    assert "stealing an abandoned settings lock; a client was probably killed" in after.stdout
    assert settings_of(machine)["connections"]["big"]["last_used_unix_ms"] == big["last_used_unix_ms"] + 1
