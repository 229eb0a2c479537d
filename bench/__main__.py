"""./dev bench [ROW...]: measures the rows (all of them when none is named), prints a table, and writes
build/bench.json as a list of {name, value, target, met}."""

import json
import sys
from contextlib import closing

from harness import BUILD
from harness.display import Display
from harness.machine import Machine

from .rows import ROWS


def main(names):
    unknown = [name for name in names if name not in ROWS]
    if unknown:
        print(f"no row named {', '.join(unknown)}; the rows are {', '.join(ROWS)}", file=sys.stderr)
        return 2
    results = []
    with closing(Display()) as display, closing(Machine(display)) as machine:
        for name in names or ROWS:
            measure, compared = ROWS[name]
            result = measure(machine)
            results.append({"name": name, "value": round(result.value, 4), "target": result.target, "met": result.met})
            print(f"{name:<18} {result.value:>8.3f}   {compared} {result.target}   {_verdict(result.met)}")
            for more, (value, target, met) in result.more.items():
                results.append({"name": more, "value": round(value, 4), "target": target, "met": met})
                print(f"{more:<18} {value:>8.3f}   target {target}   {_verdict(met)}")
            for line in result.details:
                print(f"{'':<20}{line}")
            sys.stdout.flush()
    # Rows not measured this time keep their last figures.
    path = BUILD / "bench.json"
    measured = {result["name"] for result in results}
    kept = [row for row in json.loads(path.read_text()) if row["name"] not in measured] if path.exists() else []
    path.write_text(json.dumps(sorted(kept + results, key=_table_order), indent=2) + "\n")
    return 0 if all(result["met"] for result in results) else 1


def _verdict(met):
    return "met" if met else "MISSED"


def _table_order(row):
    """A row's place in ROWS; a further entry of a row (frame_latency_p99) follows it."""
    names = list(ROWS)
    name = row["name"]
    owners = [own for own in sorted(names, key=len, reverse=True) if name.startswith(own)]
    return (names.index(owners[0]), len(name)) if owners else (len(names), 0)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
