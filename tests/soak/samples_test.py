from .samples import Sample, judge, read_handles


def samples(values, measure="memory_kib"):
    rows = []
    for at, value in enumerate(values):
        figures = {"memory_kib": 100_000, "threads": 40, "handles": 300, measure: value}
        rows.append(Sample(at_s=float(at * 10), **figures))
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
        for measure in ("memory_kib", "threads", "handles"):
            verdicts = {verdict.measure: verdict for verdict in judge(samples(values, measure), warm_up_s=20)}
            assert verdicts[measure].flat == flat, (name, measure, verdicts[measure])


def test_handles_missing_from_the_probe_are_left_out():
    rows = [Sample(at_s=float(at), memory_kib=1, threads=1, handles=None) for at in range(10)]
    assert [verdict.measure for verdict in judge(rows, warm_up_s=0)] == ["memory_kib", "threads"]
    assert read_handles("pid=40 handles=312 threads=25\r\n") == 312, "a Windows program's lines end in CR LF"
    assert read_handles("") is None
    named = (
        "pid=40 handles=312 threads=25\r\n  kinds: Key=3\r\n"
        "  Key 0x1c: \\REGISTRY\\Machine\r\n"
        "  Key 0x12c: \\REGISTRY\\Machine\\Software\\Classes\\MediaFoundation\\Transforms\\Categories\\d6c02d4b\r\n"
        "  Key 0x134: \\REGISTRY\\Machine\\Software\\Classes\\MediaFoundation\\Transforms\\Categories\\d6c02d4b\r\n"
    )
    assert read_handles(named) == 310, "the platform's leftover keys are not the viewer's"
    assert read_handles("pid=40 handles=312 threads=25\npid=41 handles=20 threads=2\n") is None
