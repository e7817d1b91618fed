#!/usr/bin/env python3
"""The times of a window test program's tests, for CTest to deal them out
to entries that end together (folivo_test_shards' TIMES, in
cmake/folivo.cmake).

  scripts/window-test-times.py OUT.tsv LOG...

Reads GoogleTest's own lines from the logs of one or more runs of the
program (its "[       OK ] Suite.Name (N ms)", "[  FAILED  ]" and
"[  SKIPPED ]" lines: a run without --gtest_brief prints them) and writes
OUT.tsv: a line "Suite.Name<TAB>seconds" a test, in name order, the
longest time any log gave it. A test the logs do not name keeps the time
OUT.tsv had for it when they name no test of its suite (logs of part of
the program); one of a suite they do name is gone, and goes. The logs to
give are the sanitizer build's, on a loaded machine: CI's budget is
measured on those.
"""

import re
import sys

LINE = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] ([^ ]+) \((\d+) ms\)")
HEADER = """# The window tests' times (seconds), measured under the sanitizers by
# scripts/window-test-times.py: CTest deals the tests out to the window
# entries by them (folivo_test_shards in cmake/folivo.cmake). A test not
# named here runs in the entry with the least time; run the script again
# after adding or changing long walks.
"""


def read_times(paths):
    times = {}
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as log:
            for line in log:
                match = LINE.match(line)
                if match:
                    name, seconds = match.group(2), int(match.group(3)) / 1000
                    times[name] = max(times.get(name, 0), seconds)
    return times


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, logs = sys.argv[1], sys.argv[2:]
    times = read_times(logs)
    if not times:
        print("window-test-times: no test's time in " + ", ".join(logs), file=sys.stderr)
        return 1
    kept = {}
    try:
        with open(out, encoding="utf-8") as old:
            for line in old:
                if line.startswith("#") or "\t" not in line:
                    continue
                name, seconds = line.rstrip("\n").split("\t", 1)
                kept[name] = float(seconds)
    except FileNotFoundError:
        pass
    # The logs name the program's tests now: one they lack is kept only
    # from a log of another part of the program (a name of the same suite
    # still measured says the suite is there).
    suites = {name.split(".", 1)[0] for name in times}
    for name, seconds in kept.items():
        if name not in times and name.split(".", 1)[0] not in suites:
            times[name] = seconds
    with open(out, "w", encoding="utf-8") as tsv:
        tsv.write(HEADER)
        for name in sorted(times):
            tsv.write("%s\t%.1f\n" % (name, times[name]))
    print("window-test-times: %d tests, %.0f s in all" % (len(times), sum(times.values())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
