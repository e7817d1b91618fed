#!/usr/bin/env python3
"""Compares `folivo text --page 1` with two peers over the shared corpus.

For each PDF, page 1's text comes from folivo, `pdftotext -raw` and
`mutool draw -F txt`. Each text is reduced to the multiset of its non-space
characters after NFKC normalisation (order ignored; control characters,
which no reader sees, left out); the distance of two
texts is the share of characters that differ:

    sum over characters |count_a - count_b| / (len(a) + len(b))

A file counts when both peers give text. It passes when folivo's distance to
the nearer peer is at most the peers' distance to each other (plus TOLERANCE,
a few characters in a thousand). The gate: at least 95 % of the counted
files pass. Peer texts are cached (--cache); every program runs under a CPU
limit (--cpu seconds).

    scripts/text-check.py FOLIVO [--corpus DIR] [--list FILE] [--jobs N]
                          [--reading-order]

--reading-order checks `folivo text --page 1 --reading-order` (the text in
the page structure's reading order, as copied) against `pdftotext -raw`
alone: a file passes when that distance is at most the peers' distance to
each other (plus TOLERANCE). Copying reads the page's content, not its
annotations' appearances (form field values, stamps), which pdftotext
prints too: files whose page 1 has annotations (`qpdf --show-object`) are
not counted.

--list names files relative to the corpus, one a line (a fixed sample);
without it every PDF of the shared corpus's pdfjs, qpdf and pypdf folders is
checked, or every PDF under a corpus without them. Exit 0 when the gate
holds, 1 when it does not or when no file counts.
"""
import argparse
import collections
import concurrent.futures
import hashlib
import os
import resource
import subprocess
import sys
import tempfile
import unicodedata

TOLERANCE = 0.005
GATE = 0.95


def run(command, cpu):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))

    try:
        r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, preexec_fn=limit, timeout=cpu * 10)
        return r.returncode, r.stdout.decode("utf-8", "replace")
    except (subprocess.TimeoutExpired, OSError):
        return -1, ""


def peer_text(name, path, cache, cpu):
    key = hashlib.sha1((name + "\0" + os.path.abspath(path)).encode()).hexdigest()
    cached = os.path.join(cache, key + ".txt") if cache else None
    if cached and os.path.exists(cached):
        with open(cached, encoding="utf-8") as f:
            return f.read()
    if name == "pdftotext":
        code, text = run(["pdftotext", "-raw", "-q", "-f", "1", "-l", "1", path, "-"], cpu)
    else:
        code, text = run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", path, "1"], cpu)
    if code != 0:
        text = ""
    if cached:
        with open(cached, "w", encoding="utf-8") as f:
            f.write(text)
    return text


def has_annotations(path, cache, cpu):
    key = hashlib.sha1(("annots\0" + os.path.abspath(path)).encode()).hexdigest()
    cached = os.path.join(cache, key + ".annots") if cache else None
    if cached and os.path.exists(cached):
        with open(cached) as f:
            return f.read() == "1"
    code, pages = run(["qpdf", "--show-pages", path], cpu)
    answer = True
    first = pages.split("\n", 1)[0].split()
    if code in (0, 3) and len(first) == 5 and first[0] == "page":
        code, page = run(["qpdf", "--show-object=%s,%s" % (first[2], first[3]), path], cpu)
        squeezed = page.replace(" ", "")
        answer = code not in (0, 3) or ("/Annots" in page and "/Annots[]" not in squeezed)
    if cached:
        with open(cached, "w") as f:
            f.write("1" if answer else "0")
    return answer


def characters(text):
    # Control characters are no text a reader sees (copy leaves them out;
    # pdftotext prints them as the font's codes gave them).
    return collections.Counter(c for c in unicodedata.normalize("NFKC", text)
                               if not c.isspace() and unicodedata.category(c) != "Cc")


def distance(a, b):
    total = sum(a.values()) + sum(b.values())
    if total == 0:
        return 0.0
    return sum(abs(a[c] - b[c]) for c in set(a) | set(b)) / total


def check(folivo, corpus, relative, cache, cpu, reading_order=False):
    path = os.path.join(corpus, relative)
    p = characters(peer_text("pdftotext", path, cache, cpu))
    m = characters(peer_text("mutool", path, cache, cpu))
    if not p or not m:
        return relative, None
    if reading_order and has_annotations(path, cache, cpu):
        return relative, None
    code, text = run([folivo, "text", "--page", "1", path] +
                     (["--reading-order"] if reading_order else []), cpu)
    ours = characters(text) if code == 0 else collections.Counter()
    peers = distance(p, m)
    nearer = distance(ours, p) if reading_order else min(distance(ours, p), distance(ours, m))
    return relative, (nearer, peers, code)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folivo")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus"))
    parser.add_argument("--list")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--cpu", type=int, default=20)
    parser.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "folivo-text-check"))
    parser.add_argument("--reading-order", action="store_true")
    args = parser.parse_args()
    corpus = os.path.abspath(args.corpus)
    if not os.path.isdir(corpus):
        print("no corpus at " + corpus)
        return 0
    if args.list:
        with open(args.list) as f:
            files = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    else:
        # The shared corpus's real-world folders (its codec conformance sets
        # have little text); any other folder of PDFs is checked whole.
        folders = [f for f in ("pdfjs", "qpdf", "pypdf") if os.path.isdir(os.path.join(corpus, f))]
        files = []
        for folder in folders or [""]:
            for root, _, names in os.walk(os.path.join(corpus, folder)):
                files += [os.path.relpath(os.path.join(root, n), corpus) for n in names
                          if n.lower().endswith(".pdf")]
        files.sort()
    if args.cache:
        os.makedirs(args.cache, exist_ok=True)
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for relative, result in pool.map(
                lambda r: check(args.folivo, corpus, r, args.cache, args.cpu, args.reading_order),
                files):
            if result is not None:
                results.append((relative, result))
    passed = [r for r in results if r[1][0] <= r[1][1] + TOLERANCE]
    failed = sorted((r for r in results if r[1][0] > r[1][1] + TOLERANCE),
                    key=lambda r: r[1][1] - r[1][0])
    for relative, (nearer, peers, code) in failed:
        print("FAIL %-70s folivo %.3f peers %.3f%s" %
              (relative, nearer, peers, "" if code == 0 else " (exit %d)" % code))
    if not results:
        # A check over nothing shows nothing: not a pass.
        print("no file with text from both peers (of %d checked)" % len(files))
        return 1
    share = len(passed) / len(results)
    print("%d files with text from both peers; %d pass, %d fail (%.1f %%; gate %d %%)" %
          (len(results), len(passed), len(failed), 100 * share, 100 * GATE))
    return 0 if share >= GATE else 1


if __name__ == "__main__":
    sys.exit(main())
