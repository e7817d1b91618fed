#!/usr/bin/env python3
"""A page's reading structures over the corpus against poppler and mutool,
with the figures of reading_corpus_test.

    scripts/reading-check.py TESTS [--corpus DIR] [--list FILE] [--jobs N] [--show N]
                                   [--details FILE] [--baseline FILE]

TESTS is the engine_textextract_tests program. Each file's first page is run
through its ReadingStructuresCorpus test on its own (FOLIVO_READING_FILES
names the file), under a CPU limit: the text information's character
origins against mutool's, the highlights of poppler's words (IoU >= 0.8),
the leaves enumerated in reading order against pdftotext -raw (characters)
and against pdftotext or the structure tree's text (order), the captured
fonts against pdffonts. Files that do not open print nothing; files the
engine throws on count as not read; a crash or a run out of CPU is listed.
Printed: per figure the mean over the pages where it counts, and the --show
worst pages; the origins and word highlights also over all characters and
words, with their misses by cause (a character mutool reads as another one at
the same origin; a word whose highlight differs from poppler's box only in
the line's extent across the text). --details writes every page's figures
(tab-separated: name, the four rates, -1 where one does not count,
characters, words, the eight miss counts, tagged, fonts, colours).
--baseline compares each page's four rates with a kept --details file
(scripts/reading-baseline.tsv) and lists the pages where one fell by more
than a point; then the exit status is 1. Exit 0 when some page was
checked, 1 otherwise.
"""
import argparse
import concurrent.futures
import os
import re
import resource
import subprocess
import sys

CPU = 60
N = r"\s*(-?[0-9.]+)%"
LINE = re.compile(r"^(\S.*?)\s+origins" + N + r" of (\d+)\s+words with IoU >= 0.8" + N
                  + r" of (\d+) matched \((\d+)\)\s+-raw characters" + N + r"\s+order( \(tagged\))?"
                  + N + r"\s+fonts (agree|differ)\s+colours (agree|differ)")
MISSES = re.compile(r"misses: origins (\d+) another character, (\d+) moved, (\d+) outside, "
                    r"(\d+) not there; words (\d+) line extent, (\d+) at an angle, (\d+) apart, "
                    r"(\d+) elsewhere")
FIGURES = ["origins", "word highlights", "raw characters", "order"]
COUNTS = ["other character", "moved", "outside", "not there", "line extent", "at an angle", "apart",
          "elsewhere"]


def check(tests, corpus, name):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (CPU, CPU))

    env = dict(os.environ, FOLIVO_READING_FILES=name)
    try:
        r = subprocess.run([tests, "--gtest_filter=ReadingStructuresCorpus.*"], cwd=corpus, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, preexec_fn=limit, timeout=CPU * 5)
    except (subprocess.TimeoutExpired, OSError):
        return name, None
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        if ": not read (" in line:
            return name, "not read"
        m = LINE.match(line)
        if m:
            g = m.groups()
            figures = {"origins": float(g[1]) if float(g[1]) >= 0 else -1,
                       "stacked": float(g[1]) == -1, "unread": float(g[1]) == -2,
                       "characters": int(g[2]),
                       "word highlights": float(g[3]) if int(g[4]) else -1,
                       "words": int(g[4]),
                       "raw characters": float(g[6]), "order": float(g[8]),
                       "tagged": g[7] is not None, "fonts": g[9] == "agree",
                       "colours": g[10] == "agree"}
            misses = MISSES.search(line)
            for k, v in zip(COUNTS, misses.groups() if misses else [0] * len(COUNTS)):
                figures[k] = int(v)
            return name, figures
    return name, None if r.returncode != 0 else {}


def totals(results):
    """The origin and word figures over all characters and words rather
    than per page, with the misses by cause."""
    rows = [r for r in results.values() if r["origins"] >= 0]
    characters = sum(r["characters"] for r in rows)
    matched = sum(round(r["origins"] * r["characters"] / 100) for r in rows)
    count = {k: sum(r[k] for r in rows) for k in COUNTS[:4]}
    stacked = [r for r in results.values() if r["stacked"]]
    unread = [r for r in results.values() if r["unread"] and r["characters"]]
    print("origins over characters: %d of %d (%.2f%%); of the characters mutool reads as the same "
          "on the page %.2f%%" % (matched, characters, 100.0 * matched / max(characters, 1),
                                  100.0 * matched / max(characters - count["other character"]
                                                        - count["outside"], 1)))
    print("  misses: %d another character at mutool's origin, %d moved (the same character within "
          "50), %d outside the page, %d not there" % tuple(count[k] for k in COUNTS[:4]))
    print("  left out: %d pages (%d characters) where mutool stacks a run's characters, %d pages "
          "(%d characters) where it gives none" % (len(stacked), sum(r["characters"] for r in stacked),
                                                   len(unread), sum(r["characters"] for r in unread)))
    words = sum(r["words"] for r in results.values() if r["word highlights"] >= 0)
    good = sum(round(r["word highlights"] * r["words"] / 100) for r in results.values()
               if r["word highlights"] >= 0)
    count = {k: sum(r[k] for r in results.values()) for k in COUNTS[4:]}
    print("word highlights over words: %d of %d (%.2f%%); %.2f%% counting those whose only "
          "difference is the line's extent" % (good, words, 100.0 * good / max(words, 1),
                                               100.0 * (good + count["line extent"]) / max(words, 1)))
    print("  misses: %d line extent (the same along the text), %d text at an angle, %d characters "
          "apart in reading order, %d elsewhere" % tuple(count[k] for k in COUNTS[4:]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tests")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                         "shared", "corpus"))
    parser.add_argument("--list")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--show", type=int, default=5)
    parser.add_argument("--details")
    parser.add_argument("--baseline")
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
    print("%d files, %d first pages checked (%d tagged), %d not read by the engine, %d crashed "
          "or ran out of CPU" % (len(names), len(results),
                                 sum(r["tagged"] for r in results.values()), unread, len(broken)))
    for name in broken:
        print("  crashed or out of CPU: %s" % name)
    print("fonts agree on %d pages, colours on %d" % (sum(r["fonts"] for r in results.values()),
                                                     sum(r["colours"] for r in results.values())))
    totals(results)
    for figure in FIGURES:
        counted = sorted((r[figure], n) for n, r in results.items()
                         if r[figure] >= 0 and (figure != "origins" or r["characters"]))
        if not counted:
            continue
        print("%-16s mean %6.2f%% over %d pages" %
              (figure, sum(v for v, _ in counted) / len(counted), len(counted)))
        for v, n in counted[:args.show]:
            if v < 100:
                print("    %6.2f%%  %s" % (v, n))
    if args.details:
        with open(args.details, "w") as f:
            for name, r in sorted(results.items()):
                f.write("\t".join([name] + ["%.2f" % r[k] for k in FIGURES] +
                                   [str(r["characters"]), str(r["words"])] +
                                   [str(r[k]) for k in COUNTS] +
                                   ["tagged" if r["tagged"] else "-",
                                    "fonts" if r["fonts"] else "fonts-differ",
                                    "colours" if r["colours"] else "colours-differ"]) + "\n")
    fell = 0
    if args.baseline:
        with open(args.baseline) as f:
            kept = {row[0]: row[1:5] for row in (line.rstrip("\n").split("\t") for line in f)}
        for name, r in sorted(results.items()):
            for figure, before in zip(FIGURES, kept.get(name, [])):
                if r[figure] >= 0 and float(before) >= 0 and r[figure] < float(before) - 1:
                    print("  fell: %s %s %.2f%% (was %s%%)" % (name, figure, r[figure], before))
                    fell += 1
        print("%d figures fell below the baseline" % fell)
    return 0 if results and not fell else 1


if __name__ == "__main__":
    sys.exit(main())
