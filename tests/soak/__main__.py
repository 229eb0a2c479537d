"""./dev soak [MINUTES]: the endurance run, ten minutes unless told otherwise. The shipped viewer under Wine and the
session code under the thread sanitizer run side by side, each against a deployment of its own, with 50 reconnects
over ten minutes (as many in proportion to a shorter run). Prints what each saw and a verdict; exits 1 on any
failure."""

import sys
import traceback
from concurrent.futures import ThreadPoolExecutor

from . import native_run, viewer_run
from .report import Report

RECONNECTS_PER_MINUTE = 5


def main(arguments):
    try:
        minutes = float(arguments[0]) if arguments else 10.0
    except ValueError:
        minutes = 0
    if len(arguments) > 1 or minutes <= 0:
        print("usage: ./dev soak [MINUTES]", file=sys.stderr)
        return 2
    seconds = minutes * 60
    reconnects = max(3, round(RECONNECTS_PER_MINUTE * minutes))
    print(f"soaking for {minutes:g} minutes with {reconnects} reconnects each", flush=True)
    with ThreadPoolExecutor(2) as runs:
        futures = {run: runs.submit(run.run, seconds, reconnects) for run in (viewer_run, native_run)}
        reports = [_outcome(run, future) for run, future in futures.items()]
    for report in reports:
        print(f"\n{report.name}: {'FAILED' if report.failures else 'passed'}")
        for line in report.lines:
            print("  " + line)
        for failure in report.failures:
            print("  failure: " + failure)
    failed = any(report.failures for report in reports)
    print(f"\nverdict: {'FAILED' if failed else 'passed'}")
    return 1 if failed else 0


def _outcome(run, future):
    """The run's report, or one that says how the run itself broke."""
    try:
        return future.result()
    except Exception as error:
        # The whole chain: an error in a run's clean-up comes last, after the one that began it.
        broken = Report(run.__name__, lines="".join(traceback.format_exception(error)).splitlines())
        broken.failures.append(f"the run broke: {error!r}")
        return broken


sys.exit(main(sys.argv[1:]))
