import random

from .samples import Sample, judge, read_events, read_handles, read_kinds, read_windows_threads, whose


def samples(values, measure="memory_kib"):
    rows = []
    for at, value in enumerate(values):
        figures = {"memory_kib": 100_000, "threads": 40, "lasting_threads": 40, "handles": 300, measure: value}
        threads = figures.pop("lasting_threads")
        rows.append(Sample(at_s=float(at * 10), thread_starts_s=[-100.0] * threads, **figures))
    return rows


def test_growth_beyond_five_percent_after_the_warm_up_is_not_flat():
    cases = {
        # values every 10 s, warm-up 20 s: the first two do not count
        "steady": ([500, 900, 100, 101, 100, 99, 100, 102, 101, 100], True),
        "a spike in the middle": ([100, 100, 100, 100, 180, 100, 100, 100, 100, 100], True),
        "a steady leak": ([100, 100, 100, 102, 104, 106, 108, 110, 112, 114], False),
        "a late jump": ([100, 100, 100, 100, 100, 100, 100, 110, 110, 110], False),
    }
    for name, (values, flat) in cases.items():
        for measure in ("memory_kib", "lasting_threads", "handles"):
            verdicts = {verdict.measure: verdict for verdict in judge(samples(values, measure), warm_up_s=20)}
            assert verdicts[measure].flat == flat, (name, measure, verdicts[measure])


def test_handles_missing_from_the_probe_are_left_out():
    rows = [Sample(at_s=float(at), memory_kib=1, threads=1, handles=None, thread_starts_s=[0.0]) for at in range(10)]
    assert [verdict.measure for verdict in judge(rows, warm_up_s=0)] == ["memory_kib", "lasting_threads"]
    assert read_handles("pid=40 handles=312 threads=25\r\n") == 312, "a Windows program's lines end in CR LF"
    assert read_handles("") is None
    named = (
        "pid=40 handles=312 threads=25\r\n  kinds: Key=3\r\n"
        "  Key 0x1c: \\REGISTRY\\Machine\r\n"
        "  Key 0x12c: \\REGISTRY\\Machine\\Software\\Classes\\MediaFoundation\\Transforms\\Categories\\d6c02d4b\r\n"
        "  Key 0x134: \\REGISTRY\\Machine\\Software\\Classes\\MediaFoundation\\Transforms\\Categories\\d6c02d4b\r\n"
    )
    assert read_handles(named) == 310, "the platform's leftover keys are not the viewer's"
    assert read_kinds(named) == {"Key": 1}
    assert read_handles("pid=40 handles=312 threads=25\npid=41 handles=20 threads=2\n") is None


def test_threads_that_windows_lists_say_whose_they_are():
    said = (
        "pid=40 handles=312 threads=3\r\n"
        "  thread 232 began in tavrel-client.exe+0x13f0: \r\n"
        "  thread 304 began in ucrtbase.dll+0x21020: file-picker\r\n"
        "  thread 456 began in rpcrt4.dll+0x29dc0: wine_rpcrt4_server\r\n"
    )
    threads = read_windows_threads(said)
    assert threads == {
        232: ("", "tavrel-client.exe+0x13f0"),
        304: ("file-picker", "ucrtbase.dll+0x21020"),
        456: ("wine_rpcrt4_server", "rpcrt4.dll+0x29dc0"),
    }
    assert [whose(where, "tavrel-client.exe") for _, where in threads.values()] == [
        "ours",
        "ours",
        "the platform's (rpcrt4.dll)",
    ]


def a_run_of_threads(seconds=3600, every_s=60, leaks_per_session=0, leaks_per_save=0):
    """The viewer's threads through a run as the soak saw them: 13 that last the process and 3 more from the person's
    first upload, 50 s in; sessions of 8 to 16 s, each with three threads of its own, and 2 s between them; and,
    every 20 to 40 s, a saved file's save prompt for 2 s and its notice for 10 s. A leak leaves a thread of a session
    or a save behind for good."""
    pace = random.Random(7)
    lives = [(-100.0, None)] * 13 + [(50.0, None)] * 3
    at = 0.0
    while at < seconds:
        length = pace.uniform(8, 16)
        lives += [(at, at + length)] * 3 + [(at, None)] * leaks_per_session
        at += length + 2
    at = 0.0
    while at < seconds:
        lives += [(at, at + 2), (at + 2, at + 12)] + [(at + 2, None)] * leaks_per_save
        at += pace.uniform(20, 40)
    rows = []
    for at in range(0, seconds, every_s):
        alive = [start for start, end in lives if start <= at and (end is None or at < end)]
        rows.append(Sample(at_s=float(at), memory_kib=1, threads=len(alive), handles=1, thread_starts_s=alive))
    return rows


def test_threads_are_judged_by_those_that_last_so_that_a_leak_shows_and_passing_threads_do_not():
    an_hour, four_minutes = {"seconds": 3600, "every_s": 60}, {"seconds": 240, "every_s": 15}
    cases = {
        # (the run, its leak), its warm-up, flat
        "an hour of sessions and notices that come and go": ({**an_hour}, 720, True),
        "four minutes of them, the first upload just before the warm-up's end": ({**four_minutes}, 60, True),
        "a thread left by each reconnect": ({**an_hour, "leaks_per_session": 1}, 720, False),
        "a thread left by each saved file": ({**an_hour, "leaks_per_save": 1}, 720, False),
        "a thread left by each reconnect in four minutes": ({**four_minutes, "leaks_per_session": 1}, 60, False),
    }
    for name, (run, warm_up_s, flat) in cases.items():
        verdicts = judge(a_run_of_threads(**run), warm_up_s)
        verdict = next(verdict for verdict in verdicts if verdict.measure == "lasting_threads")
        assert verdict.flat == flat, (name, verdict)
    passing = {sample.threads for sample in a_run_of_threads() if sample.at_s >= 720}
    assert len(passing) > 1, "the count of every thread flips as the samples catch the passing ones"


def test_events_are_followed_by_their_value_whatever_their_state():
    said = (
        "pid=40 handles=312 threads=3\r\n  kinds: Event=3\r\n"
        "  Event 0x1c: (unnamed), auto-reset, unset\r\n"
        "  Event 0x2c: (unnamed), manual-reset, set\r\n"
        "  Event 0x34: \\Sessions\\1\\BaseNamedObjects\\__wine_x, manual-reset, unset\r\n"
        "  Event 0x3c: not duplicable\r\n"
    )
    assert read_events(said) == {
        0x1C: "(unnamed), auto-reset",
        0x2C: "(unnamed), manual-reset",
        0x34: "\\Sessions\\1\\BaseNamedObjects\\__wine_x, manual-reset",
        0x3C: "not duplicable",
    }
