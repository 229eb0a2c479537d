import random

from .samples import (
    Sample,
    judge,
    judge_left_out,
    leave_out_lock_events,
    lock_events,
    read_event_makings,
    read_events,
    read_handles,
    read_kinds,
    read_windows_threads,
    whose,
)


def samples(values, measure="memory_kib"):
    rows = []
    for at, value in enumerate(values):
        figures = {"memory_kib": 100_000, "threads": 40, "lasting_threads": 40, "handles": 300, measure: value}
        threads = figures.pop("lasting_threads")
        rows.append(Sample(at_s=float(at * 10), thread_starts_s=[-100.0] * threads, **figures))
    return rows


def test_memory_is_flat_within_two_percent_after_the_warm_up_and_the_counts_within_five():
    cases = {
        # values every 10 s, warm-up 20 s: the first two do not count; (memory flat, threads and handles flat)
        "steady": ([500, 900, 100, 101, 100, 99, 100, 102, 101, 100], (True, True)),
        "a spike in the middle": ([100, 100, 100, 100, 180, 100, 100, 100, 100, 100], (True, True)),
        "a growth of 1.5%": ([200, 200, 200, 200, 200, 200, 202, 202, 203, 203], (True, True)),
        "a growth of 3%": ([100, 100, 100, 100, 101, 101, 102, 102, 103, 103], (False, True)),
        "a steady leak": ([100, 100, 100, 102, 104, 106, 108, 110, 112, 114], (False, False)),
        "a late jump": ([100, 100, 100, 100, 100, 100, 100, 110, 110, 110], (False, False)),
    }
    for name, (values, (memory_flat, counts_flat)) in cases.items():
        for measure in ("memory_kib", "lasting_threads", "handles"):
            verdicts = {verdict.measure: verdict for verdict in judge(samples(values, measure), warm_up_s=20)}
            flat = memory_flat if measure == "memory_kib" else counts_flat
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


TRACE = (
    '0010:trace:loaddll:build_module Loaded L"Z:\\\\bin\\\\tavrel-client.exe" at 0000000140000000: native\n'
    '0010:trace:loaddll:build_module Loaded L"C:\\\\windows\\\\system32\\\\rpcrt4.dll" at 00006FFFFF800000: builtin\n'
    # a mutex's wait event, made by the program's threads library; its value is made again later by the program
    "100.000:0020:Call KERNEL32.CreateEventA(00000000,00000000,00000000,00000000) ret=140a15288\n"
    "100.001:0020:Ret  KERNEL32.CreateEventA() retval=00000100 ret=140a15288\n"
    # the same call from a platform library, and the program's own events
    "101.000:0024:Call KERNEL32.CreateEventA(00000000,00000000,00000000,00000000) ret=6fffff8451ad\n"
    "101.000:0024:Ret  KERNEL32.CreateEventA() retval=00000104 ret=6fffff8451ad\n"
    "102.000:0020:Call KERNEL32.CreateEventW(00000000,00000000,00000000,00000000) ret=14014d98e\n"
    "102.000:0020:Ret  KERNEL32.CreateEventW() retval=00000108 ret=14014d98e\n"
    "105.000:0020:Call KERNEL32.CreateEventW(00000000,00000000,00000000,00000000) ret=14014d98e\n"
    "105.000:0020:Ret  KERNEL32.CreateEventW() retval=00000100 ret=14014d98e\n"
)


def test_the_mutexes_wait_events_are_told_by_who_made_each_value_last():
    makings = read_event_makings(TRACE, "tavrel-client.exe")
    assert makings == [(100.001, 0x100, True), (101.0, 0x104, False), (102.0, 0x108, False), (105.0, 0x100, False)]
    said = {0x100: "(unnamed), auto-reset", 0x104: "(unnamed), auto-reset", 0x108: "(unnamed), auto-reset"}
    assert lock_events(said, makings, at=103) == 1
    assert lock_events(said, makings, at=106) == 0, "the value is the program's own event by then"
    assert lock_events({0x100: "(unnamed), manual-reset"}, makings, at=103) == 0, "made again in a way not traced"


WARM_UP_S = 720  # an hour's: a fifth of it


def a_run_of_events(leaks_per_session=0, mutexes_that_last=(5, 3), mutex_left_every=0, keys_per_grant=1):
    """The viewer's events through an hour as the soak saw them: 20 that last the process; sessions of 8 to 12 s
    with 2 s between them, 300 reconnects, each with three events of its own and, one in three, a contended mutex's;
    and the long-lived mutexes, each getting its wait event the first time two threads meet on it, as the recorded
    hour had them: five in the warm-up and three at any time after. A leak leaves one of a session's own events
    behind for good, or, every `mutex_left_every` sessions, a contended mutex with its event. Each grant of a
    session leaves the platform's registry keys, and so does the grant that each minute's blackout stops before its
    session opens. Answers the samples, the events' makings, the monotonic time of the samples' zero and the run's
    work (the times of its reconnects and its grants)."""
    seconds, every_s = 3600, 60
    pace = random.Random(11)
    in_warm_up, after = mutexes_that_last
    lives = [(-100.0, None, False)] * 20  # (made, closed, a mutex's)
    lives += [(pace.uniform(0, WARM_UP_S), None, True) for _ in range(in_warm_up)]
    lives += [(pace.uniform(WARM_UP_S, seconds), None, True) for _ in range(after)]
    sessions_at = []
    at = 0.0
    while at < seconds:
        length = pace.uniform(8, 12)
        lives += [(at, at + length, False)] * 3 + [(at, None, False)] * leaks_per_session
        if pace.random() < 1 / 3:
            lives.append((at + 1, at + length, True))
        if mutex_left_every and len(sessions_at) % mutex_left_every == mutex_left_every - 1:
            lives.append((at + 1, None, True))
        sessions_at.append(at)
        at += length + 2
    started = 1000.0
    makings = sorted((started + made, value, lock) for value, (made, _, lock) in enumerate(lives))
    grants = sorted(sessions_at + [minute + 40.0 for minute in range(0, seconds, 60)])
    rows = []
    for at in range(0, seconds, every_s):
        events = {
            value: "(unnamed), auto-reset"
            for value, (made, closed, _) in enumerate(lives)
            if made <= at and (closed is None or at < closed)
        }
        keys = keys_per_grant * sum(1 for granted in grants if granted <= at)
        row = Sample(float(at), 1, 1, 80 + len(events), kinds={"Event": len(events)}, events=events)
        row.platform_keys = keys
        rows.append(row)
    return rows, makings, started, {"reconnects": sessions_at[1:], "grants": grants}


def growth_of(measure, rows, work):
    return next(growth for growth in judge_left_out(rows, WARM_UP_S, work) if growth.measure == measure)


def test_the_mutexes_wait_events_are_left_out_and_a_leak_of_events_still_shows():
    cases = {
        # the run's leaks and mutexes; (handles flat, the mutexes' events within their bound)
        "the recorded hour, its long-lived mutexes' events coming as each is first contended": ({}, (True, True)),
        "eight long-lived mutexes, each first met on after the warm-up": ({"mutexes_that_last": (0, 8)}, (True, True)),
        "an event left by each reconnect": ({"leaks_per_session": 1}, (False, True)),
        "an event left by each reconnect, no mutex contended late": (
            {"leaks_per_session": 1, "mutexes_that_last": (0, 0)},
            (False, True),
        ),
        "a mutex left by each reconnect": ({"mutex_left_every": 1}, (True, False)),
        "a mutex left by every tenth reconnect": ({"mutex_left_every": 10}, (True, False)),
    }
    for name, (run, (handles_flat, locks_flat)) in cases.items():
        rows, makings, started, work = a_run_of_events(**run)
        leave_out_lock_events(rows, makings, started)
        verdict = next(verdict for verdict in judge(rows, WARM_UP_S) if verdict.measure == "handles")
        assert verdict.flat == handles_flat, (name, verdict)
        assert all(row.kinds["Event"] == row.handles - 80 for row in rows)
        growth = growth_of("lock_events", rows, work)
        assert growth.flat == locks_flat, (name, growth)
    rows, _, _, _ = a_run_of_events(mutexes_that_last=(0, 8))
    verdict = next(verdict for verdict in judge(rows, WARM_UP_S) if verdict.measure == "handles")
    assert not verdict.flat, "counted, the mutexes' events read as growth"


def test_the_platforms_leftover_keys_may_grow_with_the_grants_that_leave_them_and_no_faster():
    cases = {"one each grant, as Wine keeps them": (1, True), "two each grant": (2, False)}
    for name, (keys_per_grant, flat) in cases.items():
        rows, _, _, work = a_run_of_events(keys_per_grant=keys_per_grant)
        growth = growth_of("platform_keys", rows, work)
        assert growth.flat == flat, (name, growth)
    rows, _, _, work = a_run_of_events()
    growth = growth_of("platform_keys", rows, {**work, "grants": work["reconnects"]})
    assert not growth.flat, "the grants that a blackout stopped left keys too"
