"""tally STATUS REPORT...: sums JUnit reports into the closing line of ./dev test."""

import sys
from pathlib import Path
from xml.etree import ElementTree


def main(status, reports):
    cases = [case for report in reports if report.exists() for case in ElementTree.parse(report).iter("testcase")]
    failed = sum(case.find("failure") is not None or case.find("error") is not None for case in cases)
    skipped = sum(case.find("skipped") is not None for case in cases)
    passed = len(cases) - failed - skipped
    # A build error or a crash leaves no report of its own.
    failed = max(failed, status)
    if skipped:
        print(f"{skipped} skipped, where this machine lacks what they need")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]), [Path(name) for name in sys.argv[2:]]))
