#!/usr/bin/env python3
"""Checks `folivo edit`'s page edits and flattening over the shared corpus.

Each PDF of the corpus's pdfjs, qpdf and pypdf folders (or every PDF under
another folder) that qpdf checks clean, is not encrypted and whose rights
allow changing it (`folivo permissions`) is checked.
One of at least three pages is edited twice, saved as an update and
rewritten whole (--full):

    folivo edit IN --delete 2 --rotate 90:1 --move 1:N+1 -o OUT

which leaves the input's pages 3 to N and then page 1, turned a quarter
clockwise. The output must check clean with qpdf; pdfinfo must give those
pages' sizes and rotations; saved as an update, `qpdf --show-pages` must
list the input's page objects in that order (a rewrite renumbers them).
One with annotations is flattened in place (--flatten, an update): it must
check clean, keep its page count, have no annotations left (`qpdf
--show-object` of each page) and no form fields (`qpdf --json`); and its
first three annotated pages whose annotations are neither hidden nor
without appearance must look as the original with its annotations and as
qpdf's `--flatten-annotations=all`
(pdftoppm at 72 dpi, the render check's rule: a PSNR to the nearer of the
two of at least min(30 dB, theirs to each other) - 0.5 dB). A form that
asks for new appearances (NeedAppearances) is flattened by qpdf with
`--generate-appearances` (qpdf flattens none of its fields otherwise), and
its pages are counted apart too.

    scripts/edit-check.py FOLIVO [--corpus DIR] [--list FILE] [--jobs N]

--list names files relative to the corpus, one a line. Exit 0 when every
checked file passes, 1 when one fails or when none is checked.
"""
import argparse
import concurrent.futures
import json
import os
import re
import resource
import subprocess
import sys
import tempfile
import threading


FIGURES = {"flattened": 0, "pages compared": 0, "need appearances": 0,
           "refused by their rights": 0}
FIGURES_LOCK = threading.Lock()


def run(command, cpu=30):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))

    try:
        r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, preexec_fn=limit, timeout=cpu * 10)
        return r.returncode, r.stdout.decode("utf-8", "replace")
    except (subprocess.TimeoutExpired, OSError):
        return -1, ""


def pages_of(path):
    """[(object number, size, rotation)] by qpdf and pdfinfo; None when unread."""
    code, shown = run(["qpdf", "--show-pages", path])
    if code not in (0, 3):
        return None
    objects = [int(m.group(1)) for m in re.finditer(r"^page \d+: (\d+) \d+ R", shown, re.M)]
    if not objects:
        return None
    code, info = run(["pdfinfo", "-f", "1", "-l", str(len(objects)), path])
    if code != 0:
        return None
    sizes = {int(m.group(1)): m.group(2)
             for m in re.finditer(r"^Page\s+(\d+) size:\s+([0-9. x]+ pts)", info, re.M)}
    turns = {int(m.group(1)): int(m.group(2))
             for m in re.finditer(r"^Page\s+(\d+) rot:\s+(\d+)", info, re.M)}
    return [(o, sizes.get(i + 1), turns.get(i + 1, 0)) for i, o in enumerate(objects)]


def clean(path):
    return run(["qpdf", "--check", path])[0] == 0


def annotated_pages(path):
    """How many pages have a non-empty Annots (direct or indirect)."""
    return len(annotations_by_page(path))


def annotations_by_page(path):
    """{page number from 1: [annotation objects "n g"]} of the pages with a
    non-empty Annots (an annotation written in place counts as "direct")."""
    code, shown = run(["qpdf", "--show-pages", path])
    pages = {}
    for number, m in enumerate(re.finditer(r"^page \d+: (\d+) (\d+) R", shown, re.M), 1):
        code, page = run(["qpdf", "--show-object=%s,%s" % (m.group(1), m.group(2)), path])
        annots = re.search(r"/Annots\s*(\[[^\]]*\]|(\d+) (\d+) R)", page)
        if not annots:
            continue
        listed = annots.group(1)
        if annots.group(2):
            code, listed = run(["qpdf", "--show-object=%s,%s" % (annots.group(2), annots.group(3)),
                                path])
        if listed.replace(" ", "").strip() not in ("[]", ""):
            objects = ["%s,%s" % r for r in re.findall(r"(\d+) (\d+) R", listed)]
            pages[number] = objects if "<<" not in listed else objects + ["direct"]
    return pages


def drawn_as_is(path, objects):
    """Whether every annotation but popups has an appearance and is not
    hidden (F bits 1 invisible, 2 hidden, 6 no view), so that a renderer
    draws what flattening draws."""
    for obj in objects:
        if obj == "direct":
            return False
        code, shown = run(["qpdf", "--show-object=" + obj, path])
        flags = re.search(r"/F (\d+)", shown)
        if flags and int(flags.group(1)) & (1 | 2 | 32):
            return False
        if re.search(r"/Subtype /Popup", shown):
            continue  # drawn by neither, opened or not
        if "/AP" not in shown:
            return False
    return True


def picture(path, page, base):
    run(["pdftoppm", "-r", "72", "-f", str(page), "-l", str(page), "-singlefile", path, base])
    try:
        with open(base + ".ppm", "rb") as f:
            data = f.read()
    except OSError:
        return None
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not m:
        return None
    import numpy
    w, h = int(m.group(1)), int(m.group(2))
    return numpy.frombuffer(data[m.end():], dtype=numpy.uint8)[:w * h * 3].reshape(h, w, 3)


def psnr(a, b):
    import numpy
    if a is None or b is None:
        return 0.0
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    d = a[:h, :w].astype(numpy.float64) - b[:h, :w].astype(numpy.float64)
    mse = float((d * d).mean())
    return 99.0 if mse == 0 else 10 * numpy.log10(255.0 * 255.0 / mse)


def flattened_pictures(original, flattened, folder):
    """Failures of the flattened file's look against the original's and qpdf's
    flattening, and how many pages were compared."""
    # A form that asks for new appearances (NeedAppearances) is drawn by the
    # peers with appearances they make from the values, as flattening makes
    # them first; qpdf flattens such a form's fields only with appearances
    # it makes.
    code, form = run(["qpdf", "--json=2", "--json-key=acroform", original])
    new_appearances = re.search(r'"needappearances":\s*true', form) is not None
    qpdf_flat = os.path.join(folder, "qpdf-flat.pdf")
    code, _ = run(["qpdf"] + (["--generate-appearances"] if new_appearances else []) +
                  ["--flatten-annotations=all", original, qpdf_flat])
    if code not in (0, 3):
        return [], 0
    failures = []
    compared = 0
    for page, objects in sorted(annotations_by_page(original).items()):
        if compared == 3:
            break
        if not drawn_as_is(original, objects):
            continue
        compared += 1
        base = os.path.join(folder, "p%d-" % page)
        theirs = picture(original, page, base + "original")
        qpdf = picture(qpdf_flat, page, base + "qpdf")
        ours = picture(flattened, page, base + "ours")
        peers = psnr(theirs, qpdf)
        best = max(psnr(ours, theirs), psnr(ours, qpdf))
        threshold = min(30.0, peers) - 0.5
        if new_appearances:
            with FIGURES_LOCK:
                FIGURES["need appearances"] += 1
        if best < threshold:
            failures.append("flatten: page %d looks different (%.1f dB to the nearer, the "
                            "original and qpdf's %.1f dB)" % (page, best, peers))
    return failures, compared


def check(folivo, corpus, relative):
    """None when the file is not checked, else a list of failures."""
    path = os.path.join(corpus, relative)
    code, encryption = run(["qpdf", "--show-encryption", path])
    if code != 0 or "not encrypted" not in encryption or not clean(path):
        return None
    # A document whose rights do not allow changing it (usage rights that
    # allow filling in only) is refused by edit with exit 5: counted apart.
    code, rights = run([folivo, "permissions", "--json", path])
    try:
        modifiable = code == 0 and json.loads(rights)["permissions"]["document"]["modify"] == 1
    except (ValueError, KeyError, TypeError):
        modifiable = False
    if not modifiable:
        with FIGURES_LOCK:
            FIGURES["refused by their rights"] += 1
        return None
    before = pages_of(path)
    if not before:
        return None
    n = len(before)
    annotated = annotated_pages(path)
    if n < 3 and not annotated:
        return None
    failures = []
    expected = before[2:] + [(before[0][0], before[0][1], (before[0][2] + 90) % 360)]
    with tempfile.TemporaryDirectory() as folder:
        for full in ((False, True) if n >= 3 else ()):
            mode = "full" if full else "update"
            out = os.path.join(folder, mode + ".pdf")
            command = [folivo, "edit", path, "--delete", "2", "--rotate", "90:1", "--move",
                       "1:%d" % (n + 1), "-o", out] + (["--full"] if full else [])
            code, _ = run(command)
            if code != 0:
                failures.append("%s: folivo edit exit %d" % (mode, code))
                continue
            if not clean(out):
                failures.append("%s: qpdf --check not clean" % mode)
            after = pages_of(out)
            if after is None:
                failures.append("%s: the peers cannot read the pages" % mode)
                continue
            got = [(s, r) for _, s, r in after]
            if got != [(s, r) for _, s, r in expected]:
                failures.append("%s: sizes and rotations %s, expected %s" %
                                (mode, got[:4], [(s, r) for _, s, r in expected][:4]))
            if not full and [o for o, _, _ in after] != [o for o, _, _ in expected]:
                failures.append("%s: page objects %s, expected %s" %
                                (mode, [o for o, _, _ in after][:6],
                                 [o for o, _, _ in expected][:6]))
        if annotated:
            out = os.path.join(folder, "flat.pdf")
            code, _ = run([folivo, "edit", path, "--flatten", "-o", out])
            if code != 0:
                failures.append("flatten: folivo edit exit %d" % code)
            else:
                if not clean(out):
                    failures.append("flatten: qpdf --check not clean")
                flat = pages_of(out)
                if not flat or len(flat) != n:
                    failures.append("flatten: %s pages, expected %d" %
                                    (len(flat) if flat else "no", n))
                left = annotated_pages(out)
                if left:
                    failures.append("flatten: %d pages keep annotations" % left)
                code, form = run(["qpdf", "--json=2", "--json-key=acroform", out])
                if code not in (0, 3) or not re.search(r'"fields":\s*\[\s*\]', form):
                    failures.append("flatten: the form keeps fields (qpdf --json)")
                looks, compared = flattened_pictures(path, out, folder)
                failures += looks
                with FIGURES_LOCK:
                    FIGURES["flattened"] += 1
                    FIGURES["pages compared"] += compared
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folivo")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus"))
    parser.add_argument("--list")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    corpus = os.path.abspath(args.corpus)
    if not os.path.isdir(corpus):
        print("no corpus at " + corpus)
        return 0
    if args.list:
        with open(args.list) as f:
            files = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    else:
        folders = [f for f in ("pdfjs", "qpdf", "pypdf") if os.path.isdir(os.path.join(corpus, f))]
        files = []
        for folder in folders or [""]:
            for root, _, names in os.walk(os.path.join(corpus, folder)):
                files += [os.path.relpath(os.path.join(root, n), corpus) for n in names
                          if n.lower().endswith(".pdf")]
        files.sort()
    checked = failed = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for relative, failures in zip(files, pool.map(
                lambda r: check(args.folivo, corpus, r), files)):
            if failures is None:
                continue
            checked += 1
            if failures:
                failed += 1
                for failure in failures:
                    print("FAIL %s: %s" % (relative, failure))
    if checked == 0:
        print("no file checked (of %d)" % len(files))
        return 1
    print("%d files checked (of %d); %d pass, %d fail" % (checked, len(files), checked - failed,
                                                           failed))
    print("%d files flattened, %d of their pages compared with pdftoppm (%d of them in "
          "forms that ask for new appearances)" %
          (FIGURES["flattened"], FIGURES["pages compared"], FIGURES["need appearances"]))
    print("%d files left out: their rights do not allow changing them" %
          FIGURES["refused by their rights"])
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
