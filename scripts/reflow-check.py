#!/usr/bin/python3
"""Reflow layouts of the first page of every corpus file, read back as their
consumers read them, with the checks of reflow_corpus_test.

    scripts/reflow-check.py TESTS [--corpus DIR] [--list FILE] [--jobs N] [--show N]
                            [--folivo FOLIVO]

TESTS is the engine_textextract_reflow_tests program. Each file runs through
its ReflowCorpus test on its own (FOLIVO_REFLOW_FILES names the file), under
a CPU limit: twelve layouts (widths 200, 320, 612; view rotations 0, 1;
without and with pages of 400). Files that do not open or that pdftotext
cannot read print nothing and are not counted. Printed: how many runs
crashed or ran out of CPU, how many failed a geometric check (a glyph
outside the column, a line below the height or across a page boundary, a
visible glyph in no region), how many pages are too complex to flow, and over the checked pages
the share of layouts whose text equals `pdftotext -raw` read line by line,
whose region characters equal our text extraction, whose characters are as
close to pdftotext's as `mutool draw -F txt` is (when mutool is there), and
the glyphs read against the reading order; the --show worst pages of each
(and of the pages further from pdftotext than mutool is). The peers read
a page with annotations from a copy without them (the test's
testing/without_annotations.py, when pikepdf is installed).

--folivo also draws each first page with `folivo render --reflow 320` and
plainly (both at 36 dpi) and counts the flowed pages that are blank where
the plain page has ink (pages too complex to flow are shown fitted, so
there should be none); the exit code is 1 when there is one.
"""
import argparse
import concurrent.futures
import os
import re
import resource
import subprocess
import sys
import tempfile

CPU = 120
SUMMARY = re.compile(r"^(\S.*?)\s+text equal to pdftotext -raw in (\d+) of (\d+) layouts, (\d+) "
                     r"glyphs against reading order, the characters of our text extraction in "
                     r"(\d+)")
WITHOUT_ANNOTATIONS = "the peers read the page without its annotations"
PEERS = re.compile(r"^\s+mutool to pdftotext (\d+) characters apart, ours at most (\d+): as close "
                   r"in (\d+) of (\d+) layouts")


def check(tests, corpus, name):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (CPU, CPU))

    env = dict(os.environ, FOLIVO_REFLOW_FILES=name)
    try:
        r = subprocess.run([tests, "--gtest_filter=ReflowCorpus.*"], cwd=corpus, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, preexec_fn=limit, timeout=CPU * 5)
        out = r.stdout.decode("utf-8", "replace").splitlines()
    except (subprocess.TimeoutExpired, OSError):
        return name, "crashed"
    figures = None
    for line in out:
        if line.endswith(" too complex"):
            return name, "too complex"
        m = SUMMARY.match(line)
        if m:
            equal, layouts, backwards, characters = (int(v) for v in m.groups()[1:])
            figures = {"text": 100.0 * equal / layouts, "characters": 100.0 * characters / layouts,
                       "backwards": backwards, "geometry": r.returncode == 0}
        if line.strip() == WITHOUT_ANNOTATIONS and figures is not None:
            figures["annotations"] = True
        m = PEERS.match(line)
        if m and figures is not None:
            peers, _, close, layouts = (int(v) for v in m.groups())
            figures["peers agree"] = peers == 0
            figures["as close as mutool"] = 100.0 * close / layouts
    if figures is not None:
        return name, figures
    if r.returncode not in (0, 1):
        return name, "crashed"
    # The file does not open, or an engine exception ended the test.
    return name, {} if r.returncode == 0 else "not read"


def has_ink(path):
    """Whether a PPM image has a pixel that is not white; None when unreadable."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    parts = data.split(maxsplit=4)
    if len(parts) < 5 or parts[0] != b"P6":
        return None
    return any(b < 250 for b in parts[4])


def blank_flowed(folivo, corpus, name, folder):
    """True when the flowed first page is blank and the plain one is not;
    None when either cannot be drawn."""
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (CPU, CPU))

    stem = os.path.join(folder, name.replace(os.sep, "_"))
    inks = []
    for extra, out in (([], stem + ".plain.ppm"), (["--reflow", "320"], stem + ".flowed.ppm")):
        try:
            r = subprocess.run([folivo, "render", os.path.join(corpus, name), "--dpi", "36", "-o",
                                out] + extra, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               preexec_fn=limit, timeout=CPU * 5)
        except (subprocess.TimeoutExpired, OSError):
            return None
        inks.append(has_ink(out) if r.returncode == 0 else None)
        try:
            os.remove(out)
        except OSError:
            pass
    if None in inks:
        return None
    return inks[0] and not inks[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tests")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                         "shared", "corpus"))
    parser.add_argument("--list")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--show", type=int, default=5)
    parser.add_argument("--folivo")
    args = parser.parse_args()
    corpus = os.path.abspath(args.corpus)
    tests = os.path.abspath(args.tests)
    if args.list:
        with open(args.list) as f:
            names = [line.strip() for line in f if line.strip()]
    else:
        names = sorted(os.path.relpath(os.path.join(d, n), corpus)
                       for d, _, files in os.walk(corpus) for n in files
                       if n.lower().endswith(".pdf"))
    results, crashed, unread, complex_pages = {}, [], [], 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, figures in pool.map(lambda n: check(tests, corpus, n), names):
            if figures == "crashed":
                crashed.append(name)
            elif figures == "not read":
                unread.append(name)
            elif figures == "too complex":
                complex_pages += 1
            elif figures:
                results[name] = figures
    geometry = [n for n, r in results.items() if not r["geometry"]]
    print("%d files, %d pages checked, %d too complex to flow, %d crashed or out of CPU, %d ended "
          "by an engine exception or did not open, %d failed a geometric check" %
          (len(names), len(results), complex_pages, len(crashed), len(unread), len(geometry)))
    for name in crashed:
        print("  crashed or out of CPU: %s" % name)
    for name in geometry[:args.show]:
        print("  geometry: %s" % name)
    for figure in ("text", "characters"):
        values = sorted((r[figure], n) for n, r in results.items())
        if values:
            print("%-10s equal in %6.2f%% of layouts (mean over %d pages)" %
                  (figure, sum(v for v, _ in values) / len(values), len(values)))
    compared = [r for r in results.values() if "peers agree" in r]
    if compared:
        agree = [r for r in compared if r["peers agree"]]
        print("as close to pdftotext as mutool in %6.2f%% of layouts (mean over %d pages; over "
              "the %d where the peers agree: %6.2f%%)" %
              (sum(r["as close as mutool"] for r in compared) / len(compared), len(compared),
               len(agree), sum(r["as close as mutool"] for r in agree) / max(len(agree), 1)))
        # The pages where ours are further from pdftotext than mutool is, in
        # some layouts: the fewest such layouts first.
        further = sorted((r["as close as mutool"], n) for n, r in results.items()
                         if r.get("as close as mutool", 100) < 100)
        print("further from pdftotext than mutool: %d pages (%d where the peers agree)" %
              (len(further), sum(1 for _, n in further if results[n]["peers agree"])))
        print("pages whose annotations the peers read without: %d (%d of them further)" %
              (sum(1 for r in results.values() if r.get("annotations")),
               sum(1 for _, n in further if results[n].get("annotations"))))
        for v, n in further[:args.show]:
            print("    %6.2f%%  %s%s" % (v, n, "" if results[n]["peers agree"] else
                                         " (peers differ)"))
    backwards = sorted(((r["backwards"], n) for n, r in results.items()), reverse=True)
    print("glyphs against reading order: %d in all" % sum(v for v, _ in backwards))
    for v, n in backwards[:args.show]:
        if v:
            print("    %6d  %s" % (v, n))
    blank = []
    if args.folivo:
        folivo = os.path.abspath(args.folivo)
        with tempfile.TemporaryDirectory() as folder, \
                concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            drawn = list(pool.map(lambda n: blank_flowed(folivo, corpus, n, folder), names))
        blank = [n for n, b in zip(names, drawn) if b]
        print("flowed first pages blank where the plain page has ink: %d of %d drawn" %
              (len(blank), sum(1 for b in drawn if b is not None)))
        for name in blank[:args.show]:
            print("    %s" % name)
    return 0 if results and not crashed and not blank else 1


if __name__ == "__main__":
    sys.exit(main())
