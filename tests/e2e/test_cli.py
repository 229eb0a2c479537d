"""The viewer's command line from outside: the help text, refusals, the invocation log and where the log goes."""

import shutil

import pytest
from harness import VIEWER
from harness.machine import windows_path

HELP = """tavrel-client: the Tavrel session window.

Usage:
  tavrel-client                          a local demo picture, no server
  tavrel-client open <TICKET>            a session from a ticket: a .tavrel file,
                                         or a tavrel://connect/... link
  tavrel-client open -                   the same, the ticket (a link or a file's
                                         text) read from standard input, which is
                                         how the Tavrel app hands it over
  tavrel-client <TICKET>                 the same, which is how Windows' Open
                                         with and a file manager run it
  tavrel-client connect <BROKER> <TENANT> <CREDENTIAL> <DESKTOP>
                                         a session from a development broker
  tavrel-client capture <BROKER> <TENANT> <CREDENTIAL> <DESKTOP> <OUT.png>
                                         one frame from a development broker, saved
  tavrel-client probe [--json]           what this computer can decode and show:
                                         the checks a session uses to decide what
                                         to ask the host for
  tavrel-client --install-usb-support   let this computer attach its USB devices
                                         to a desktop: installs UsbDk on Windows
                                         (asks to elevate), or a udev rule on
                                         Linux (run with sudo). Off until asked
  tavrel-client --remove-usb-support    take that away again
  tavrel-client --help                   this text

Options, before the subcommand:
  --codec <h264|hevc|av1|vp8|mjpeg|rle>  offer the host this codec and no other
  --max-fps <30|60>                      the most frames a second to ask for
  --max-monitors <1-4>                   how many of the host's screens to open
  --mute-unfocused <true|false>          silence the session while its window
                                         is not in front (default true)
  --start-fullscreen <true|false>        open with every host screen fullscreen
                                         on its own display (default false)
  --present <vsync|immediate>            wait for the display's refresh, or draw
                                         at once and allow tearing
  --insecure-tls                         accept any certificate (a build with
                                         the insecure-tls feature only)

The Tavrel app (tavrel) opens tickets with this program; running it by hand is
for development and diagnosis.
"""

EXITING = "ERROR tavrel_client: tavrel-client is exiting on an error: "
OPEN_USAGE = (
    "usage: tavrel-client [--codec <h264|hevc|av1|vp8|mjpeg|rle>] open <path-to.tavrel-file | tavrel://connect/...>"
)
CONNECT_USAGE = (
    "usage: tavrel-client [--codec <h264|hevc|av1|vp8|mjpeg|rle>] [--max-fps <n>] [--max-monitors <n>] "
    "[--present vsync|immediate] [--mute-unfocused true|false] connect <broker_addr> <tenant> <credential> <desktop>"
)
CAPTURE_USAGE = "usage: tavrel-client capture <broker_addr> <tenant> <credential> <desktop> <out.png>"
CODECS = "(expected h264|hevc|av1|vp8|mjpeg|rle)"
NUMERIC = "expected an IP address and a port, such as 127.0.0.1:4433 or [::1]:4433 (names are not looked up)"


def log_folder(machine):
    return machine.local / "logs"


def log_files(machine):
    folder = log_folder(machine)
    return sorted(folder.glob("session-*.log")) if folder.exists() else []


def demo(machine, env=None):
    """Without arguments the viewer shows its demo window, which the person closes."""
    viewer = machine.start(VIEWER, env=env)
    machine.display.window("^Tavrel \\(demo\\)$").close()
    assert viewer.finish() == 0, viewer.output
    return viewer


def does_not_know(word):
    return f"tavrel-client does not know {word}.\n\n{HELP}"


@pytest.mark.parametrize(
    "arguments", [["--help"], ["-h"], ["help"], ["probe", "--help"], ["open", "ticket.tavrel", "-h"]], ids=" ".join
)
def test_help_is_written_as_it_stands_and_nothing_else_happens(machine, arguments):
    viewer = machine.run(VIEWER, *arguments)
    assert viewer.exit_code == 0
    assert viewer.stdout == HELP and len(HELP.encode()) == 2607
    assert viewer.stderr == ""
    assert not log_folder(machine).exists()


@pytest.mark.parametrize(
    "arguments",
    [["probe"], ["probe", "--json"], ["--install-usb-support"], ["--remove-usb-support"]],
    ids=" ".join,
)
def test_the_probe_and_the_usb_switches_leave_no_log_file(machine, arguments):
    viewer = machine.run(VIEWER, *arguments)
    assert viewer.exit_code in (0, 1)
    assert "tavrel_client:" not in viewer.output, "nothing is logged before logging is set up"
    assert not log_folder(machine).exists()


REFUSALS = [
    (["--max-fps"], {}, "--max-fps  is not a number"),
    (["--max-fps", "0"], {}, "--max-fps 0 is out of range (1..=240)"),
    (["--max-fps", "241"], {}, "--max-fps 241 is out of range (1..=240)"),
    (["--max-fps", " 60"], {}, "--max-fps  60 is not a number"),
    (["--max-fps", "4294967296"], {}, "--max-fps 4294967296 is not a number"),
    (["--max-monitors", "65536"], {}, "--max-monitors 65536 is not a number"),
    (["open", "--max-monitors", "5", "x"], {}, "--max-monitors 5 is out of range (1..=4)"),
    (["--codec", "qoi"], {}, f"--codec qoi not recognized {CODECS}"),
    (["--codec", "--max-fps", "60"], {}, f"--codec --max-fps not recognized {CODECS}"),
    (["--max-fps", "--codec", "rle"], {}, "--max-fps  is not a number"),
    (["--mute-unfocused", "maybe"], {}, "--mute-unfocused maybe not recognized (expected true|false)"),
    (["--start-fullscreen", "sometimes"], {}, "--start-fullscreen sometimes not recognized (expected true|false)"),
    (["--present", "fast"], {}, "--present fast not recognized (expected vsync|immediate)"),
    ([], {"TAVREL_CLIENT_MAX_FPS": "500"}, "--max-fps 500 is out of range (1..=240)"),
    ([], {"TAVREL_CLIENT_MAX_FPS": " sixty "}, "TAVREL_CLIENT_MAX_FPS=sixty is not a number"),
    ([], {"TAVREL_CLIENT_MAX_MONITORS": "9"}, "--max-monitors 9 is out of range (1..=4)"),
    (
        ["--present", "vsync"],
        {"TAVREL_CLIENT_PRESENT": " fast "},
        "TAVREL_CLIENT_PRESENT=fast (expected vsync|immediate)",
    ),
    ([], {"TAVREL_CLIENT_10BIT": " sure "}, "TAVREL_CLIENT_10BIT= sure  (expected true|false)"),
    ([], {"VESK_CLIENT_AUDIO_MONO": "maybe"}, "TAVREL_CLIENT_AUDIO_MONO=maybe (expected true|false)"),
    (
        [],
        {"TAVREL_CLIENT_AUDIO_QUALITY": "Ultra"},
        "TAVREL_CLIENT_AUDIO_QUALITY=Ultra (expected low|standard|high|max)",
    ),
    (["open"], {}, OPEN_USAGE),
    (["connect", "127.0.0.1:4433", "acme", "desk"], {}, CONNECT_USAGE),
    (["capture", "127.0.0.1:4433", "acme", "key", "desk"], {}, CAPTURE_USAGE),
    (
        ["connect", "broker.example:4433", "t", "c", "d"],
        {},
        f"bad broker address broker.example:4433: invalid IP address: {NUMERIC}",
    ),
    (["capture", "127.0.0.1", "t", "c", "d", "o.png"], {}, f"bad broker address 127.0.0.1: {NUMERIC}"),
    (["--codec", "rle", "probe"], {}, does_not_know("probe")),
    (["--codec", "rle", "--codec", "vp8", "open", "x"], {}, does_not_know("--codec")),
    (["C:\\windows"], {}, does_not_know("C:\\windows")),
]


@pytest.mark.parametrize("arguments, env, message", REFUSALS, ids=[" ".join(row[0]) + str(row[1]) for row in REFUSALS])
def test_refusals_say_why_and_exit_1(machine, arguments, env, message):
    viewer = machine.run(VIEWER, *arguments, env=env)
    assert viewer.exit_code == 1
    assert viewer.stderr == f"Error: {message}\n"
    assert exit_line(message) in viewer.stdout


def exit_line(message):
    """The start of the viewer's last line for an error: its text as the log writes a value, in quotes when it holds
    an equals sign or a quote, so that no text in it passes for a field of the line."""
    first = message.splitlines()[0]
    if "=" not in message and '"' not in message:
        return EXITING + first
    return EXITING + '"' + first.replace("\\", "\\\\").replace('"', '\\"')


def test_insecure_tls_is_always_refused_with_its_reasons(machine):
    viewer = machine.run(VIEWER, "connect", "127.0.0.1:4433", "acme", "key", "desk", "--insecure-tls")
    assert viewer.exit_code == 1
    assert viewer.stderr.startswith("Error: --insecure-tls needs a build")
    assert viewer.stderr.count("\n\n") == 2, "three paragraphs"


def test_options_are_logged_and_taken_out_before_the_invocation_event(machine):
    env = {"TAVREL_CLIENT_PRESENT": "immediate", "TAVREL_CLIENT_MUTE_UNFOCUSED": "unreadable"}
    arguments = ["--present", "vsync", "--max-fps", "+60", "--mute-unfocused", "false", "--codec", "RLE"]
    viewer = machine.start(VIEWER, *arguments, env=env)
    machine.display.window("^Tavrel \\(demo\\)$").close()
    assert viewer.finish() == 0, viewer.output
    for line in [
        "codec forced by --codec; advertising only this one codec=Rle",
        "frame rate capped by --max-fps max_fps=60",
        "audio: unfocused-mute set by flag mute_unfocused=false",
        "present mode set by --present mode=Vsync",
    ]:
        assert f"INFO tavrel_client: {line}\n" in viewer.stdout
    assert f"tavrel-client invoked args=[{windows_path(VIEWER)}]\n" in viewer.stdout


SECRET = "s3cret-credential"
HIDDEN = [
    (
        ["connect", "127.0.0.1:4433", "acme", SECRET, "desk"],
        "connect, 127.0.0.1:4433, acme, <a credential, not logged>, desk",
    ),
    (["conect", "127.0.0.1:4433", "acme", SECRET, "desk"], "conect" + ", <an argument, not logged>" * 4),
    (
        ["connect", "--max-fsp", "60", "127.0.0.1:4433", "acme", SECRET, "desk"],
        "connect" + ", <an argument, not logged>" * 6,
    ),
    (
        ["capture", f"https://{SECRET}@broker/", "t", "c", "d", "o.png"],
        "capture, <a link, not logged>, t, <a credential, not logged>, d, o.png",
    ),
    (["open", f"tavrel:/connect/{SECRET}"], "open, <a link, not logged>"),
    ([f"Vesk:connect/{SECRET}"], "<a link, not logged>"),
    (["open", f"TAVREL://connect/{SECRET}"], "open, <a link, not logged>"),
]


@pytest.mark.parametrize("arguments, shown", HIDDEN, ids=[row[1].split(",")[0] for row in HIDDEN])
def test_the_invocation_log_hides_credentials_and_links(machine, arguments, shown):
    viewer = machine.start(VIEWER, *arguments)
    if shown.startswith("connect, 127.0.0.1"):  # a session window, which the person closes
        machine.display.window("^Tavrel - desk$").close()
        assert viewer.finish() == 0, viewer.output
    else:
        assert viewer.finish() == 1, viewer.output
    assert f"tavrel-client invoked args=[{windows_path(VIEWER)}, {shown}]\n" in viewer.stdout
    [log] = log_files(machine)
    assert SECRET not in viewer.output + log.read_text(encoding="utf-8")


def test_a_misspelt_link_is_not_shown_in_the_error_either(machine):
    viewer = machine.run(VIEWER, f"tavrel:connect/{SECRET}")
    assert viewer.stderr == "Error: " + does_not_know("<a link, not logged>") + "\n"
    viewer = machine.run(VIEWER, "open", f"tavrel:/connect/{SECRET}")
    assert viewer.stderr.startswith("Error: That ticket link is damaged")


@pytest.mark.parametrize("setting", ["off", " No ", "0"])
def test_a_log_folder_turned_off_leaves_the_console_only(machine, setting):
    viewer = demo(machine, env={"TAVREL_CLIENT_LOG_DIR": setting})
    assert (
        "INFO tavrel_client: client: no log file of its own (TAVREL_CLIENT_LOG_DIR is off; a launcher that captures "
        "output sets this)\n" in viewer.stdout
    )
    assert "tavrel-client invoked" in viewer.stdout
    assert not log_folder(machine).exists()


def test_the_log_file_is_in_the_local_application_data_folder_and_holds_the_console_lines(machine):
    viewer = demo(machine)
    [log] = log_files(machine)
    windows_log = "C:\\users\\" + machine.home.name + "\\AppData\\Local\\tavrel\\logs\\" + log.name
    assert f"client: this session's log is also being written to a file path={windows_log}\n" in viewer.stdout
    assert log.read_text(encoding="utf-8") == viewer.stdout
    assert viewer.stdout.count("\n") >= 5


def test_a_log_folder_named_by_the_setting_is_used_and_one_that_cannot_be_made_is_reported(machine, tmp_path):
    viewer = demo(machine, env={"TAVREL_CLIENT_LOG_DIR": windows_path(tmp_path / "logs")})
    [log] = (tmp_path / "logs").glob("session-*.log")
    assert log.read_text(encoding="utf-8") == viewer.stdout

    blocked = tmp_path / "a-file"
    blocked.write_text("")
    viewer = demo(machine, env={"TAVREL_CLIENT_LOG_DIR": windows_path(blocked / "logs")})
    assert (
        "WARN tavrel_client: client: could not open a log file, so this session logs to the console only: "
        f"{windows_path(blocked / 'logs')}: " in viewer.stdout
    )
    assert "tavrel-client invoked" in viewer.stdout and not log_folder(machine).exists()


@pytest.mark.parametrize(
    "setting, shown",
    [('"to_desktop"', "ClientToHost choice=to_desktop"), ('"sideways"', "None choice=off"), (None, None)],
)
def test_the_persons_clipboard_setting_limits_every_session(machine, setting, shown):
    machine.roaming.mkdir(parents=True)
    (machine.roaming / "client.json").write_text("{}" if setting is None else f'{{"clipboard": {setting}}}')
    viewer = demo(machine)
    limit = "INFO tavrel_client: clipboard: this person's setting limits every session to "
    if shown:
        assert f"{limit}{shown}\n" in viewer.stdout
    else:
        assert limit not in viewer.stdout


# What the settings file and the old data folder draw is logged while the log folder, itself a setting, is found:
# it must still reach the console and the session's log file.


def test_a_settings_file_others_could_write_is_refused_in_the_session_log(machine):
    machine_data = machine.drive_c / "Program Files/Tavrel/data"
    old_data = machine.drive_c / "ProgramData/vesk"
    # Made here, or the test stops: what it removes afterwards is only what it made.
    machine_data.parent.mkdir()
    old_data.mkdir()
    try:
        machine_data.mkdir()
        # Under Wine the file's owner is this account, which is no administrator.
        (machine_data / "settings.toml").write_text("dscp = 46\n")
        (old_data / "agent-credential.json").write_text("{}")
        viewer = demo(machine)
    finally:
        shutil.rmtree(machine_data.parent, ignore_errors=True)
        shutil.rmtree(old_data, ignore_errors=True)

    [log] = log_files(machine)
    text = log.read_text(encoding="utf-8")
    assert text == viewer.stdout
    assert (
        "ERROR tavrel::env: settings: the settings file could have been written by somebody other than an "
        "administrator; nothing in it applies path=C:\\Program Files\\Tavrel\\data\\settings.toml why=it is owned by "
        in text
    )
    assert (
        "WARN tavrel::env: state: this machine's credential is in the old data folder, which is no longer read (any "
        "user can write in ProgramData). Run the Tavrel installer again: it moves the folder here if an administrator "
        "owns it old=C:\\ProgramData\\vesk current=C:\\Program Files\\Tavrel\\data\n" in text
    )
    assert "comes from the settings file" not in text


def test_a_settings_file_that_names_the_log_folder_says_so_in_that_folder(machine, tmp_path):
    settings = tmp_path / "settings.toml"
    folder = windows_path(tmp_path / "logs")
    settings.write_text(f"client_log_dir = '{folder}'\n\"a-b\" = 1\n")
    viewer = demo(machine, env={"TAVREL_SETTINGS_FILE": windows_path(settings)})

    [log] = (tmp_path / "logs").glob("session-*.log")
    text = log.read_text(encoding="utf-8")
    assert text == viewer.stdout
    path = f" path={windows_path(settings)}"
    for line in [
        "WARN tavrel::env: settings: a line in the settings file was not used: a-b: a key is letters, digits and _ "
        f"only{path}\n",
        f"INFO tavrel::env: settings: read the machine settings file (the environment wins over it){path} "
        "settings=[TAVREL_CLIENT_LOG_DIR]\n",
        f"INFO tavrel::env: settings: TAVREL_CLIENT_LOG_DIR comes from the settings file setting=TAVREL_CLIENT_LOG_DIR"
        f"{path}\n",
    ]:
        assert line in text
    assert text.index("settings: read the machine settings file") < text.index("tavrel-client invoked")
    assert not log_folder(machine).exists()
