"""Files from the desktop's host through the files lane into this computer's Downloads folder: nothing is saved
unasked, nothing existing is overwritten, a hostile name, a bad order of chunks or a disk without room leaves
nothing behind, and what arrives is marked as coming from another computer. Files and folders chosen in the upload
dialog go the other way."""

import json
import os
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest
from deployment import files_lane
from deployment import media_wire as wire
from deployment.media_session import INPUT
from harness import VIEWER, driver
from harness.machine import WINE
from harness.waiting import ask_until, wait_until
from harness.xdnd import drop_files
from test_menus import DARK, NativeMenu, grey, keep, text_columns

CREDENTIAL = "credential-1"
SESSION_TITLE = "^Tavrel - desk-1$"
PROMPT_TITLE = "^From the desktop$"
PICKER_TITLE = "^Upload to this desktop$"
CHOOSER_TITLE = "^Save it to$"
UPLOADS = 6
SCREENS = Path(__file__).resolve().parents[2] / "build" / "screens"


@pytest.fixture
def acme(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    media_host.script.frames = 100_000
    media_host.script.features = ["pen", "files"]
    media_host.script.folder = "ReadWrite"  # uploads too
    return broker


def downloads(machine):
    folder = machine.home / "Downloads"
    return folder.resolve() if folder.exists() else folder


def connect(machine, roots, broker):
    return machine.start(VIEWER, "connect", broker.address, "acme", CREDENTIAL, "desk-1", env=roots)


def files_lane_of(session):
    return wait_until(lambda: session.lane(files_lane.FILES), "the files lane")


def answered(lane, name):
    return [m for m in lane.messages if getattr(m, "name", None) == name]


def receiving(machine, roots, acme, media_host):
    """A session with its files lane open, the Downloads folder, and what the folder held before."""
    folder = downloads(machine)
    folder.mkdir(parents=True, exist_ok=True)
    before = sorted(folder.iterdir())
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    return folder, before, viewer, session, files_lane_of(session)


def press_button(machine, title, label):
    """Presses a dialog's push button, once it is there."""
    command = [WINE, driver("button_press"), title, label]
    wait_until(lambda: subprocess.run(command, env=machine.env, timeout=60).returncode == 0, f"the button {label!r}")


def open_upload_dialog(display):
    """Devices > Upload... by keys, asked again while no dialog shows: keys pressed while the window is still taking
    the keyboard can go astray on a loaded machine, and asking again only brings an open dialog forward."""
    for attempt in range(6):
        display.window(SESSION_TITLE).focus()
        if attempt:
            display.press("Escape")  # a menu the last try left open
        display.chord("alt", "d")
        display.press("Return")  # Upload..., the first line
        try:
            return wait_until(lambda: display.windows(PICKER_TITLE), "the upload dialog", timeout=8)[0]
        except TimeoutError:
            pass
    raise TimeoutError("the upload dialog never opened")


def answer_by_key(machine, display, key):
    """Answers the prompt by a key. The prompt takes no activation of its own accord for its first second (keys typed
    into the session must not answer it), so it is brought in front until Wine sends it the keyboard, and the key is
    pressed again while the prompt still shows. One look that finds no prompt is not taken for an answer: under load
    such a look has come back while the prompt still showed."""

    def gone():
        if display.windows(PROMPT_TITLE):
            return False
        time.sleep(1)
        return not display.windows(PROMPT_TITLE)

    display.window(PROMPT_TITLE)  # waits for it
    for _ in range(4):
        if gone():
            return
        display.window(PROMPT_TITLE).take_keys(machine)
        display.press(key)
        try:
            return wait_until(gone, "the prompt answered", timeout=10)
        except TimeoutError:
            pass
    raise TimeoutError(f"the prompt never took {key}")


def say_yes(machine, display):
    """Yes by its key: the default is Don't Save, so Return would decline."""
    answer_by_key(machine, display, "y")


def test_a_taken_name_arrives_as_report_2_after_yes(machine, display, roots, acme, media_host):
    folder = downloads(machine)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "report.pdf").write_bytes(b"this computer's own")
    data = os.urandom(200_000)
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    lane = files_lane_of(session)
    session.files_out.append({"name": "report.pdf", "data": data})
    say_yes(machine, display)
    completes = wait_until(lambda: answered(lane, "Complete"), "Complete")
    assert completes[0].value["final_name"] == "report (2).pdf"
    assert (folder / "report (2).pdf").read_bytes() == data
    assert (folder / "report.pdf").read_bytes() == b"this computer's own"
    viewer.wait_for("File saved")
    assert sorted(p.name for p in folder.iterdir() if not p.name.endswith("Zone.Identifier")) == [
        "report (2).pdf",
        "report.pdf",
    ]
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


HOSTILE = {
    "a parent folder": ({"name": "..", "data": b"x"}, "That file's name can't be used."),
    "a path": ({"name": "..\\..\\evil.txt", "data": b"x"}, "That file's name can't be used."),
    "the partial suffix": ({"name": "x.tavrel-part", "data": b"x"}, "That file's name can't be used."),
    "chunks out of order": (
        {"name": "shuffled.bin", "data": b"abcd", "chunks": [(1, b"cd"), (0, b"ab")]},
        "The file arrived damaged.",
    ),
    "more than offered": ({"name": "big.bin", "data": b"abcd", "size": 2}, "The file was larger than it said."),
}


@pytest.mark.parametrize("case", HOSTILE)
def test_hostile_names_and_chunk_orders_leave_nothing_behind(machine, display, roots, acme, media_host, case):
    offer, text = HOSTILE[case]
    folder, before, viewer, session, lane = receiving(machine, roots, acme, media_host)
    session.files_out.append(offer)
    if "chunks" in offer or "size" in offer:
        say_yes(machine, display)
    refusals = wait_until(lambda: answered(lane, "Refuse"), "the refusal")
    reason = refusals[0].value["reason"]
    assert reason.value == text or (reason.name == "BadName" and "name" in text), reason
    viewer.wait_for("files: a transfer failed" if ("chunks" in offer or "size" in offer) else "files: refused an offer")
    assert sorted(folder.iterdir()) == before
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_a_declined_offer_saves_nothing(machine, display, roots, acme, media_host):
    folder, before, viewer, session, lane = receiving(machine, roots, acme, media_host)
    session.files_out.append({"name": "unwanted.exe", "data": b"MZ"})
    answer_by_key(machine, display, "Escape")  # Cancel, which stands for Don't Save
    refusals = wait_until(lambda: answered(lane, "Refuse"), "the refusal")
    assert refusals[0].value["reason"].name == "Declined"
    viewer.wait_for("It wasn't accepted.")
    assert sorted(folder.iterdir()) == before
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def keys_down(session):
    return [
        m.value["code"]
        for lane in session.lanes
        if lane.tag == INPUT
        for m in lane.messages
        if m.name == "Key" and m.value["down"]
    ]


# Y, Return and Space: the keys that would answer a box that took the keyboard, had it taken it.
TYPED = {"y": 0x15, "Return": 0x1C, "space": 0x39}


def test_keys_typed_in_the_session_as_an_offer_comes_answer_nothing(machine, display, roots, acme, media_host):
    folder, before, viewer, session, lane = receiving(machine, roots, acme, media_host)
    window = display.window(SESSION_TITLE)
    window.press("x", lambda: 0x2D in keys_down(session), "the session taking keys")
    session.files_out.append({"name": "timed.exe", "data": b"MZ"})
    display.window(PROMPT_TITLE)  # as soon as it shows
    for _ in range(3):
        for key in TYPED:
            display.press(key)
    # Brought to the front and answered with Return, the box takes its default, Don't Save; the keys typed before
    # came first, and had they reached the box, its answer would be the first on the lane.
    answer_by_key(machine, display, "Return")
    answers = wait_until(lambda: answered(lane, "Accept") + answered(lane, "Refuse"), "the answer")
    assert [m.name for m in answers] == ["Refuse"], answers
    assert answers[0].value["reason"].name == "Declined"
    assert sorted(folder.iterdir()) == before
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_an_offer_the_desktop_takes_back_closes_its_prompt(machine, display, roots, acme, media_host):
    folder, before, viewer, session, lane = receiving(machine, roots, acme, media_host)
    session.files_out.append({"name": "second thoughts.txt", "data": b"x"})
    display.window(PROMPT_TITLE)  # waits for it
    keep(display.screenshot(), "file-prompt.png")
    session.files_out.append({"cancel": 2})  # the host's first id
    wait_until(lambda: not display.windows(PROMPT_TITLE), "the prompt closed by itself", timeout=15)
    viewer.wait_for("files: a transfer failed")
    assert sorted(folder.iterdir()) == before
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_an_offer_taken_back_while_its_folder_chooser_shows_closes_the_chooser_and_saves_nothing(
    machine, display, roots, acme, media_host
):
    folder, before, viewer, session, lane = receiving(machine, roots, acme, media_host)
    session.files_out.append({"name": "second thoughts.txt", "data": b"x"})
    answer_by_key(machine, display, "n")  # No stands for Save As...
    display.window(CHOOSER_TITLE)  # waits for it
    session.files_out.append({"cancel": 2})  # the host's first id
    wait_until(lambda: not display.windows(CHOOSER_TITLE), "the chooser closed by itself", timeout=15)
    viewer.wait_for("files: a transfer failed")
    assert not answered(lane, "Accept")
    assert sorted(folder.iterdir()) == before
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_a_disk_without_room_for_the_offer_refuses_it_after_yes_and_keeps_nothing(
    machine, display, roots, acme, media_host
):
    folder, before, viewer, session, lane = receiving(machine, roots, acme, media_host)
    session.files_out.append({"name": "huge.bin", "size": 1 << 60, "data": b""})  # more than any disk here holds
    say_yes(machine, display)
    refusals = wait_until(lambda: answered(lane, "Refuse"), "the refusal")
    assert refusals[0].value["reason"].name == "NoRoom"
    viewer.wait_for("There isn't enough free space for that file.")
    assert sorted(folder.iterdir()) == before
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_a_connection_lost_mid_file_leaves_nothing(machine, display, roots, acme, media_host):
    folder, before, viewer, session, lane = receiving(machine, roots, acme, media_host)
    session.files_out.append(
        {"name": "half.bin", "data": bytes(100_000), "chunks": [(0, bytes(50_000))], "finish": False}
    )
    say_yes(machine, display)
    wait_until(lambda: answered(lane, "Accept"), "the viewer accepting")
    window = display.window(SESSION_TITLE)  # found while the session lives: its end shows in the title
    wait_until(lambda: any(p.name.endswith(".tavrel-part") for p in folder.iterdir()), "the partial file")
    partial = next(p for p in folder.iterdir() if p.name.endswith(".tavrel-part"))
    assert marked(partial), "the partial file is not marked while it arrives"
    session.outbox.append(wire.Variant("End"))
    viewer.wait_for("session: the media session ended")
    wait_until(lambda: sorted(folder.iterdir()) == before, "the partial file gone")
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def marked(path):
    """Whether a received file carries the mark of another computer (under Wine, a file of its own beside it)."""
    mark = path.with_name(path.name + ":Zone.Identifier")
    return mark.exists() and mark.read_bytes() == b"[ZoneTransfer]\r\nZoneId=3\r\n"


def test_a_folder_with_an_empty_file_and_an_empty_folder_arrives_whole_and_marked_in_the_chosen_folder(
    machine, display, roots, acme, media_host
):
    folder = machine.drive_c / "Received"
    shutil.rmtree(folder, ignore_errors=True)  # a run before this one on the same machine
    folder.mkdir()
    machine.roaming.mkdir(parents=True, exist_ok=True)
    (machine.roaming / "client.json").write_text(json.dumps({"download_folder": "C:\\Received"}), encoding="utf-8")
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    lane = files_lane_of(session)
    photo = os.urandom(150_000)
    session.files_out.append(
        {
            "folder": "album",
            "files": [([], "empty.txt", b""), (["trip", "day 1"], "photo.jpg", photo)],
            "dirs": [["nothing here"]],
        }
    )
    say_yes(machine, display)
    wait_until(lambda: [m for m in answered(lane, "Complete") if m.value["final_name"] == "album"], "the folder")
    placed = folder / "album"
    assert sorted(p.name for p in placed.iterdir() if not p.name.endswith("Zone.Identifier")) == [
        "empty.txt",
        "nothing here",
        "trip",
    ]
    assert (placed / "empty.txt").read_bytes() == b""
    assert (placed / "trip" / "day 1" / "photo.jpg").read_bytes() == photo
    assert list((placed / "nothing here").iterdir()) == []
    assert not [p for p in folder.rglob("*") if p.name.endswith(".tavrel-part")]
    assert not (downloads(machine) / "album").exists()
    wait_until(lambda: marked(placed / "trip" / "day 1" / "photo.jpg") and marked(placed / "empty.txt"), "the marks")
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_each_offer_is_saved_in_the_folder_its_prompt_named_when_the_settings_change_between_them(
    machine, display, roots, acme, media_host
):
    folders = {"C:\\First": machine.drive_c / "First", "C:\\Second": machine.drive_c / "Second"}
    for folder in folders.values():
        shutil.rmtree(folder, ignore_errors=True)  # a run before this one on the same machine
        folder.mkdir()
    machine.roaming.mkdir(parents=True, exist_ok=True)
    settings = machine.roaming / "client.json"
    settings.write_text(json.dumps({"download_folder": "C:\\First"}), encoding="utf-8")
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    lane = files_lane_of(session)
    for name, setting in (("one.txt", "C:\\First"), ("two.txt", "C:\\Second")):
        settings.write_text(json.dumps({"download_folder": setting}), encoding="utf-8")
        session.files_out.append({"name": name, "data": name.encode()})
        say_yes(machine, display)
        wait_until(lambda name=name: [m for m in answered(lane, "Complete") if m.value["final_name"] == name], name)
        assert (folders[setting] / name).read_bytes() == name.encode()
    assert sorted(p.name for p in folders["C:\\First"].iterdir() if not p.name.endswith("Zone.Identifier")) == [
        "one.txt"
    ]
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_an_upload_from_the_devices_menu_arrives_identical_and_the_transfer_bar_is_asked_for(
    machine, display, roots, acme, media_host
):
    chosen = machine.drive_c / "to send"
    chosen.mkdir(exist_ok=True)
    data = os.urandom(700_000)  # three chunks, compressed or not
    (chosen / "notes.bin").write_bytes(data)
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    lane = files_lane_of(session)
    window = display.window(SESSION_TITLE)
    picker = open_upload_dialog(display)
    picker.focus()
    display.type("C:\\to send\\notes.bin")
    display.press("Return")
    wait_until(lambda: session.uploads, "the upload at the host")
    assert session.uploads == {"notes.bin": data}
    viewer.wait_for("files: sent")
    window.focus()
    display.chord("alt", "d")
    display.press("Down")
    display.press("Down")
    display.press("Return")  # Transfer Bar, below Upload... and Show Last Download
    wait_until(lambda: answered(lane, "TransferBar"), "the desktop asked to show its transfer bar")
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_a_folder_with_an_empty_file_and_an_empty_folder_goes_to_the_desktop_whole(
    machine, display, roots, acme, media_host
):
    album = machine.drive_c / "to send" / "album"
    (album / "trip" / "day 1").mkdir(parents=True, exist_ok=True)
    (album / "nothing here").mkdir(exist_ok=True)
    (album / "empty.txt").write_bytes(b"")
    photo = os.urandom(600_000)  # three chunks
    (album / "trip" / "day 1" / "photo.jpg").write_bytes(photo)
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    files_lane_of(session)
    open_upload_dialog(display).focus()
    display.type("C:\\to send\\album")
    display.press("Return")  # into the folder
    press_button(machine, "Upload to this desktop", "Upload This Folder")
    viewer.wait_for("files: sent")
    assert session.uploads == {
        "album/empty.txt": b"",
        "album/nothing here/": None,
        "album/trip/day 1/photo.jpg": photo,
    }
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def thread_handles(machine):
    """How many handles to threads the viewer holds, live or ended, as the handle probe names them."""
    probe = [WINE, driver("process_counts"), VIEWER.name, "Thread"]
    done = subprocess.run(probe, env=machine.env, capture_output=True, timeout=60)
    said = done.stdout.decode(errors="replace")
    assert "kinds:" in said, said + done.stderr.decode(errors="replace")
    return len(re.findall(r"^  \S+ \S+: thread \d+\r?$", said, re.MULTILINE))


def test_uploads_one_after_another_leave_no_thread_handles_behind(machine, display, roots, acme, media_host):
    chosen = machine.drive_c / "to send"
    chosen.mkdir(exist_ok=True)
    viewer = connect(machine, roots, acme)
    session = media_host.wait_for_session()
    window = display.window(SESSION_TITLE)

    def upload(name):
        (chosen / name).write_bytes(os.urandom(1000))
        open_upload_dialog(display).focus()
        display.type(f"C:\\to send\\{name}")
        display.press("Return")
        wait_until(lambda: name in session.uploads, "the upload at the host")

    upload("first.bin")
    before = thread_handles(machine)
    for count in range(UPLOADS):
        upload(f"again-{count}.bin")
    after = thread_handles(machine)
    assert after - before <= 1, f"{UPLOADS} uploads left {after - before} thread handles behind"
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def handle_kinds(machine, program):
    """A program's handles by kind as the handle probe counts them, with its COM endpoints (pipes, which the
    probe counts among the files) apart as "lrpc"."""
    probe = [WINE, driver("process_counts"), program, "File"]
    done = subprocess.run(probe, env=machine.env, capture_output=True, timeout=60)
    said = done.stdout.decode(errors="replace")
    kinds = re.search(r"^  kinds:(.*)$", said, re.MULTILINE)
    assert kinds, said + done.stderr.decode(errors="replace")
    counts = {name: int(count) for name, count in re.findall(r"(\S+)=(\d+)", kinds.group(1))}
    counts["lrpc"] = len(re.findall(r"\\lrpc\\pipe\\OLE_", said))
    return counts


def lasting_handle_kinds(machine, program, reads=3):
    """The handles by kind that stay over a few reads: a busy session holds some events only for a moment."""
    seen = []
    for read in range(reads):
        if read:
            time.sleep(0.3)
        seen.append(handle_kinds(machine, program))
    return {kind: min(counts.get(kind, 0) for counts in seen) for kind in set().union(*seen)}


def grown(before, after):
    return {
        kind: after.get(kind, 0) - before.get(kind, 0) for kind in after if after.get(kind, 0) != before.get(kind, 0)
    }


def bare_dialog_rounds(machine, rounds, mode):
    """What `rounds` of the system's own dialog, opened and cancelled with nothing of ours around it, leave behind."""
    bare = subprocess.Popen(
        [WINE, driver("dialog_rounds"), str(rounds), mode],
        env=machine.env,
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
    )
    try:
        assert bare.stdout.readline().strip() == b"warm"
        before = handle_kinds(machine, "dialog_rounds.exe")
        bare.stdin.write(b"go\n")
        bare.stdin.flush()
        assert bare.stdout.readline().strip() == b"done"
        after = handle_kinds(machine, "dialog_rounds.exe")
        bare.stdin.write(b"go\n")
        bare.stdin.close()
        assert bare.wait(60) == 0
    finally:
        if bare.poll() is None:
            bare.kill()
    return grown(before, after)


def test_cancelled_upload_dialogs_leave_no_more_than_one_lasting_apartment_does(
    machine, display, roots, acme, media_host
):
    viewer = connect(machine, roots, acme)
    media_host.wait_for_session()
    window = display.window(SESSION_TITLE)

    def cancel_upload_dialog():
        open_upload_dialog(display).focus()
        display.press("Escape")
        wait_until(lambda: not display.windows(PICKER_TITLE), "the dialog gone")

    def rounds():
        before = lasting_handle_kinds(machine, VIEWER.name)
        for _ in range(UPLOADS):
            cancel_upload_dialog()
        return grown(before, lasting_handle_kinds(machine, VIEWER.name))

    cancel_upload_dialog()
    first, second = rounds(), rounds()
    lasting = bare_dialog_rounds(machine, UPLOADS, "one")
    # A dialog's leftovers grow a kind by one a dialog, in both sets of rounds; the session's own work may open a
    # handle or two meanwhile, and a busy machine can widen a pool of waiting threads once, in one set only.
    left = {
        kind: (count, second.get(kind, 0))
        for kind, count in first.items()
        if min(count, second.get(kind, 0)) >= lasting.get(kind, 0) + UPLOADS // 2
    }
    assert not left, (
        f"{UPLOADS} cancelled dialogs left {first}, then {second} in the viewer, {lasting} on one lasting apartment, "
        f"and {bare_dialog_rounds(machine, UPLOADS, 'fresh')} on an apartment of their own each"
    )
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def test_upload_asked_for_again_while_its_dialog_is_open_opens_no_second_one(machine, display, roots, acme, media_host):
    viewer = connect(machine, roots, acme)
    media_host.wait_for_session()
    window = display.window(SESSION_TITLE)

    def ask_for_upload():
        window.take_keys(machine)
        display.chord("alt", "d")
        display.press("Return")  # Upload..., the first line

    # The dialog holds the keyboard before the session window takes it back, so that its activation cannot come late
    # and take the keys meant for the menu.
    open_upload_dialog(display).take_keys(machine)
    ask_for_upload()
    viewer.wait_for("files: the upload dialog is open already")
    assert len(display.windows(PICKER_TITLE)) == 1
    display.window(PICKER_TITLE).take_keys(machine)
    display.press("Escape")
    wait_until(lambda: not display.windows(PICKER_TITLE), "the dialog gone")
    open_upload_dialog(display).focus()  # and the next one opens
    display.press("Escape")
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


def shortcut(display, key):
    """Ctrl+Alt and a key, each pressed apart as fingers do it."""
    display.xdotool("keydown", "ctrl")
    display.xdotool("keydown", "alt")
    display.xdotool("key", key)
    display.xdotool("keyup", "alt")
    display.xdotool("keyup", "ctrl")


def test_the_file_shortcuts_do_what_the_devices_menu_says_they_do(machine, display, roots, acme, media_host):
    folder, _, viewer, session, lane = receiving(machine, roots, acme, media_host)
    window = display.window(SESSION_TITLE)

    # The Devices menu as Windows draws it: the first three lines carry their shortcut in a column of its own, after
    # a tab, and the shortcuts read alike but for their last letter ("Ctrl+Alt+U", "J" and "B"); Map Drive..., the
    # last line, has none.
    menu = NativeMenu(display, window)
    lines, right = menu.open("Devices", rows_needed=5)
    shot = grey(display)
    SCREENS.mkdir(parents=True, exist_ok=True)
    display.screenshot().save(SCREENS / "files-devices-menu.png")
    label, key = text_columns(shot, lines[0][1] - 6, lines[0][1] + 7, lines[0][0] - 26, right, gap=14)
    start, end = key[1], key[2]

    def inked_columns(y, first, last):
        return tuple((shot[y - 6 : y + 7, first:last] < DARK).any(axis=0))

    common = [inked_columns(y, start, end - 8) for _, y in lines[:3]]
    assert all(any(columns) for columns in common) and common[1:] == common[:2], common
    assert not any(inked_columns(lines[-1][1], start, right)), "a shortcut on Map Drive..."
    display.press("Escape")
    display.press("Escape")

    def pressed(key):
        return lambda: (window.focus(), shortcut(display, key))

    ask_until(pressed("u"), lambda: display.windows(PICKER_TITLE), "the upload dialog from Ctrl+Alt+U", every=8)
    display.windows(PICKER_TITLE)[0].focus()
    display.press("Escape")
    wait_until(lambda: not display.windows(PICKER_TITLE), "the upload dialog gone")

    ask_until(pressed("b"), lambda: answered(lane, "TransferBar"), "the transfer bar from Ctrl+Alt+B", every=5)

    session.files_out.append({"name": "arrived.txt", "data": b"from the desktop"})
    say_yes(machine, display)
    wait_until(lambda: (folder / "arrived.txt").exists(), "the file in Downloads")
    ask_until(pressed("j"), lambda: display.windows("Downloads"), "the Downloads folder from Ctrl+Alt+J", every=8)
    assert "files: could not open the file browser" not in viewer.output
    # No press of the three keys reached the desktop; their releases do, as every release does.
    keys = [m.value for lane in session.lanes if lane.tag == INPUT for m in lane.messages if m.name == "Key"]
    assert not [key for key in keys if key["down"] and key["code"] in (0x16, 0x30, 0x24)], keys
    window.close()
    assert viewer.finish(timeout=30) == 0, viewer.output


@pytest.mark.parametrize("title", [SESSION_TITLE, "^Tavrel - desk-1 - Monitor 2"])
def test_a_file_dropped_on_any_monitors_window_goes_to_the_desktop(machine, display, roots, acme, media_host, title):
    media_host.script.monitors = [(320, 180), (240, 180)]
    dropped = machine.drive_c / "dropped.bin"
    data = os.urandom(300_000)
    dropped.write_bytes(data)
    viewer = machine.start(
        VIEWER, "connect", acme.address, "acme", CREDENTIAL, "desk-1", env={**roots, "TAVREL_CLIENT_MAX_MONITORS": "2"}
    )
    session = media_host.wait_for_session()
    files_lane_of(session)
    window = display.window(title)
    viewer.wait_for("session: showing an additional host monitor in its own window")
    at = window.rect
    ask_until(
        lambda: drop_files(display.name, window.id, at.x + at.width // 2, at.y + at.height // 2, [dropped]),
        lambda: session.uploads,
        "the dropped file at the host",
        every=10,
    )
    assert session.uploads == {"dropped.bin": data}
    display.window(SESSION_TITLE).close()
    assert viewer.finish(timeout=30) == 0, viewer.output
