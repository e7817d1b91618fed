#!/usr/bin/env python3
"""Inferred structure of the first page of every untagged corpus file against
pdftotext and mutool, with the figures of inferred_corpus_test.

    scripts/inferred-check.py TESTS [--corpus DIR] [--list FILE] [--jobs N] [--show N]

TESTS is the engine_textextract_tests program (a release build is faster).
Each file is run through its InferredStructureCorpus test on its own
(FOLIVO_INFERRED_FILES names the file), under a CPU limit; tagged files,
files that do not open and files pdftotext cannot read print nothing and
are not counted; files the engine throws on are counted as not read; a
failing run (a crash, a sample rate below its baseline) is listed. Printed: per figure the mean over the pages where it
counts (the rates of same-block, same-word and same-line decisions where
pdftotext and mutool agree, characters both peers show that we show,
characters in a leaf, reading order against pdftotext), over all pages and
over the reflowable ones, and the --show worst reflowable pages for each. Exit 0 when some page was checked, 1 otherwise.
"""
import argparse
import concurrent.futures
import os
import re
import resource
import subprocess
import sys

CPU = 60
NUMBER = r"\s*(-?[0-9.]+)%"
FIRST = re.compile(r"^(\S.*?)\s+covered " + NUMBER + r"\s+order " + NUMBER + r" \(content order "
                   + NUMBER + r"\)\s+blocks: poppler " + NUMBER + " mutool " + NUMBER
                   + " where they agree " + NUMBER + r"\s+reflowable (\d)")
SECOND = re.compile(r"^\s+words: poppler " + NUMBER + " mutool " + NUMBER + " agreed " + NUMBER
                    + r"\s+lines: poppler " + NUMBER + " mutool " + NUMBER + " agreed " + NUMBER
                    + r"\s+characters both peers show " + NUMBER + r"\s+order vs -raw " + NUMBER)
FIGURES = ["covered", "order", "blocks", "words", "lines", "characters", "raw order"]


def check(tests, corpus, name):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (CPU, CPU))

    env = dict(os.environ, FOLIVO_INFERRED_FILES=name)
    try:
        r = subprocess.run([tests, "--gtest_filter=InferredStructureCorpus.*"], cwd=corpus, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, preexec_fn=limit, timeout=CPU * 5)
        out = r.stdout.decode("utf-8", "replace").splitlines()
    except (subprocess.TimeoutExpired, OSError):
        return name, None
    for i, line in enumerate(out):
        if ": not read (" in line:
            return name, "not read"
        first = FIRST.match(line)
        if first and i + 1 < len(out):
            second = SECOND.match(out[i + 1])
            if second:
                f = [float(v) for v in first.groups()[1:7]]
                g = [float(v) for v in second.groups()]
                return name, {"covered": f[0], "order": f[1], "blocks": f[5], "words": g[2],
                              "lines": g[5], "characters": g[6], "raw order": g[7],
                              "reflowable": first.group(8) == "1"}
    # Failed (an exception, a baseline rate), crashed or out of CPU.
    return name, None if r.returncode != 0 else {}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tests")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                         "shared", "corpus"))
    parser.add_argument("--list")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--show", type=int, default=5)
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
    results, broken, unread = {}, [], 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, figures in pool.map(lambda n: check(tests, corpus, n), names):
            if figures == "not read":
                unread += 1
            elif figures is None:
                broken.append(name)
            elif figures:
                results[name] = figures
    print("%d files, %d untagged pages checked, %d not read by the engine (damaged), %d failed, "
          "crashed or ran out of CPU" % (len(names), len(results), unread, len(broken)))
    for name in broken:
        print("  failed, crashed or out of CPU: %s" % name)
    # A page that does not look like flowing text is one figure leaf: no
    # lines or words of ours, so its word and line figures say nothing.
    print("%d pages reflowable" % sum(r["reflowable"] for r in results.values()))
    for figure in FIGURES:
        counted = sorted((r[figure], n) for n, r in results.items() if r[figure] >= 0)
        if not counted:
            continue
        mean = sum(v for v, _ in counted) / len(counted)
        flowing = [r[figure] for r in results.values() if r[figure] >= 0 and r["reflowable"]]
        print("%-11s mean %6.2f%% over %d pages, %6.2f%% over the %d reflowable" %
              (figure, mean, len(counted), sum(flowing) / max(len(flowing), 1), len(flowing)))
        worst = [(v, n) for v, n in counted if results[n]["reflowable"]][:args.show]
        for v, n in worst:
            if v < 100:
                print("    %6.2f%%  %s" % (v, n))
    return 0 if results else 1


if __name__ == "__main__":
    sys.exit(main())
