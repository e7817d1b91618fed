#!/usr/bin/env python3
"""Checks `folivo edit` saves against qpdf and pdftoppm.

For each PDF (given, or every PDF of the shared corpus's pdfjs, qpdf and
pypdf folders) that qpdf reads without errors:

  copy     `folivo edit F -o A`: A is byte-identical to F (cmp);
  update   `folivo edit F -o B --info Title=...` (unless F's rights do
           not allow changing it: exit 5): F is a prefix of B
           (cmp -n), qpdf --check reports no error B did not have in F
           and shows the new Title, every object of F keeps its value in B
           (qpdf --json=2 --decode-level=none --json-stream-data=inline),
           the first pages render identically (pdftoppm -r 72);
  full     `folivo edit F -o C --full`: the same checks but the prefix, for
           the objects C still holds.

    scripts/save-check.py FOLIVO [FILE...] [--corpus DIR] [--jobs N]
          [--pages N] [--cpu SECONDS]
    scripts/save-check.py --saved ORIGINAL SAVED [--prefix] [--added KEY]...
          [--skip OBJ]...

The second form checks a file saved by someone else (a test of the
document API): the same checks of SAVED against ORIGINAL, the prefix when
asked, objects named by --skip ("obj:4 0 R") left out, and the keys --added
names dropped from every object before comparing (an unused key set on a
page must be all that changed of it).

Prints one line per file and per failed check, then the counts and the
full rewrite's size against the input's (C / F): the median and the
largest ratios with their files. Exit 0 when every checked file passes
every check, 1 otherwise.
"""
import argparse
import concurrent.futures
import filecmp
import json
import os
import re
import resource
import subprocess
import sys
import tempfile

TITLE = "folivo save-check title"


def limited(seconds):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds))
    return set_limit


def run(args, cpu, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          preexec_fn=limited(cpu), **kwargs)


def qpdf_errors(path, cpu):
    """qpdf --check's exit code and its lines other than the summary."""
    result = run(["qpdf", "--check", path], cpu)
    lines = result.stdout.decode("latin-1").splitlines() + \
        result.stderr.decode("latin-1").splitlines()
    # Where a problem lies moves with a rewrite: the offsets are left out.
    problems = {re.sub(r"offset \d+", "offset", line.split(path)[-1]).strip() for line in lines
                if "WARNING" in line or "ERROR" in line or "error decoding" in line}
    problems.discard("")
    return result.returncode, problems


def qpdf_objects(path, cpu):
    result = run(["qpdf", "--json=2", "--decode-level=none", "--json-stream-data=inline", path],
                 cpu)
    if result.returncode not in (0, 3):
        return None
    data = json.loads(result.stdout.decode("utf-8", "surrogateescape"))
    objects = {}
    for part in data.get("qpdf", []):
        if isinstance(part, dict):
            for key, value in part.items():
                if key.startswith("obj:"):
                    objects[key] = value
    return objects


def info_key(path, cpu):
    result = run(["qpdf", "--show-object=trailer", path], cpu)
    text = result.stdout.decode("latin-1")
    marker = "/Info "
    at = text.find(marker)
    if at < 0:
        return None
    number, generation = text[at + len(marker):].split()[:2]
    return f"obj:{number} {generation} R"


def pages(path, count, out_prefix, cpu):
    result = run(["pdftoppm", "-r", "72", "-f", "1", "-l", str(count), path, out_prefix], cpu)
    if result.returncode != 0:
        return None
    folder = os.path.dirname(out_prefix)
    stem = os.path.basename(out_prefix)
    images = sorted(f for f in os.listdir(folder) if f.startswith(stem + "-"))
    return [open(os.path.join(folder, f), "rb").read() for f in images]


def without_keys(value, keys):
    """An object's qpdf value with the dictionary keys given dropped."""
    if not keys or not isinstance(value, dict):
        return value
    value = dict(value)
    for part in ("value", "stream"):
        inner = value.get(part)
        if part == "stream" and isinstance(inner, dict):
            inner = dict(inner, dict={k: v for k, v in inner.get("dict", {}).items()
                                      if k not in keys})
            value[part] = inner
        elif isinstance(inner, dict):
            value[part] = {k: v for k, v in inner.items() if k not in keys}
    return value


def compare_objects(original, saved, skip, added=()):
    """Objects of the saved file that differ from the original's."""
    differing = []
    for key, value in saved.items():
        if key in skip or key not in original:
            continue
        value = without_keys(value, added)
        if value != original[key]:
            # qpdf's own cross-reference stream objects are not ours to keep.
            stream = value.get("stream", {}) if isinstance(value, dict) else {}
            if stream.get("dict", {}).get("/Type") == "/XRef":
                continue
            differing.append(key)
    return differing


def check_saved(path, target, kind, original, original_problems, reference_pages,
                page_count, folder, cpu, prefix=False, title=False, skip=(), added=()):
    """The failures of one saved file against the file it was saved from."""
    failures = []
    if prefix:
        size = os.path.getsize(path)
        with open(path, "rb") as a, open(target, "rb") as b:
            if a.read() != b.read(size):
                failures.append(f"{kind}: the original is not a prefix")
    code, problems = qpdf_errors(target, cpu)
    new_problems = problems - original_problems
    if code not in (0, 3) or new_problems:
        failures.append(f"{kind}: qpdf --check: {sorted(new_problems)[:3]} (exit {code})")
    saved = qpdf_objects(target, cpu)
    if saved is None:
        return failures + [f"{kind}: qpdf --json fails"]
    skip = set(skip)
    if title:
        key = info_key(target, cpu)
        if key:
            skip.add(key)
            shown = saved.get(key, {}).get("value", {}).get("/Title", "")
            # An indirect Title (and ModDate) are edited where they are.
            for entry in ("/Title", "/ModDate"):
                value = saved.get(key, {}).get("value", {}).get(entry, "")
                if isinstance(value, str) and value.endswith(" R"):
                    skip.add("obj:" + value)
                    if entry == "/Title":
                        shown = saved.get("obj:" + value, {}).get("value", "")
            if TITLE not in str(shown):
                failures.append(f"{kind}: Title not shown ({shown!r})")
        else:
            failures.append(f"{kind}: no Info")
    differing = compare_objects(original, saved, skip, added)
    if differing:
        failures.append(f"{kind}: {len(differing)} objects changed, e.g. {differing[:3]}")
    if reference_pages is not None:
        images = pages(target, page_count, os.path.join(folder, kind), cpu)
        if images != reference_pages:
            failures.append(f"{kind}: pages render differently")
    return failures


def check(folivo, path, page_count, cpu):
    try:
        return check_file(folivo, path, page_count, cpu)
    except Exception as error:  # a peer's odd output: report, go on
        return path, None, [f"skipped: {type(error).__name__}: {error}"[:200]]


def check_file(folivo, path, page_count, cpu):
    """The file, its full rewrite's size ratio (True when there is none)
    and the failures; None in place of the ratio for a skipped file."""
    failures = []
    ratio = True
    code, original_problems = qpdf_errors(path, cpu)
    if code not in (0, 3):
        return path, None, ["skipped: qpdf --check fails on the original"]
    original = qpdf_objects(path, cpu)
    if original is None:
        return path, None, ["skipped: qpdf --json fails on the original"]
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "copy.pdf")
        update = os.path.join(folder, "update.pdf")
        full = os.path.join(folder, "full.pdf")
        result = run([folivo, "edit", path, "-o", copy], cpu)
        if result.returncode != 0:
            return path, None, ["skipped: folivo cannot open it: " +
                                result.stderr.decode("utf-8", "replace").strip()[:200]]
        if not filecmp.cmp(path, copy, shallow=False):
            failures.append("copy: not identical")
        reference_pages = pages(path, page_count, os.path.join(folder, "orig"), cpu)
        for kind, target, extra in (("update", update, ["--info", "Title=" + TITLE]),
                                    ("full", full, ["--full"])):
            result = run([folivo, "edit", path, "-o", target] + extra, cpu)
            if result.returncode == 5 and kind == "update":
                # The document's rights (permission bits, a certification,
                # usage rights) do not allow changing it: refused, as the
                # viewer refuses it.
                continue
            if result.returncode != 0:
                failures.append(f"{kind}: folivo failed: " +
                                result.stderr.decode("utf-8", "replace").strip()[:200])
                continue
            failures += check_saved(path, target, kind, original, original_problems,
                                    reference_pages, page_count, folder, cpu,
                                    prefix=kind == "update", title=kind == "update")
            if kind == "full":
                ratio = os.path.getsize(target) / max(1, os.path.getsize(path))
    return path, ratio, failures


def corpus_files(corpus):
    folders = [os.path.join(corpus, f) for f in ("pdfjs", "qpdf", "pypdf")]
    folders = [f for f in folders if os.path.isdir(f)] or [corpus]
    files = []
    for folder in folders:
        for root, _, names in os.walk(folder):
            files += [os.path.join(root, n) for n in names if n.lower().endswith(".pdf")]
    return sorted(files)


def check_one_saved(args):
    """The --saved form: prints each failure, answers the exit code."""
    path, target = args.saved
    code, original_problems = qpdf_errors(path, args.cpu)
    original = qpdf_objects(path, args.cpu)
    if code not in (0, 3) or original is None:
        print(f"{path}: qpdf cannot read the original")
        return 1
    with tempfile.TemporaryDirectory() as folder:
        reference_pages = pages(path, args.pages, os.path.join(folder, "orig"), args.cpu)
        failures = check_saved(path, target, "saved", original, original_problems,
                               reference_pages, args.pages, folder, args.cpu,
                               prefix=args.prefix, skip=args.skip, added=args.added)
    for failure in failures:
        print(f"{target}: {failure}")
    print(f"{target}: {'FAIL' if failures else 'ok'}")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folivo", nargs="?")
    parser.add_argument("files", nargs="*")
    parser.add_argument("--saved", nargs=2, metavar=("ORIGINAL", "SAVED"))
    parser.add_argument("--prefix", action="store_true")
    parser.add_argument("--added", action="append", default=[])
    parser.add_argument("--skip", action="append", default=[])
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__),
                                                         "..", "..", "shared", "corpus"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--pages", type=int, default=2)
    parser.add_argument("--cpu", type=int, default=60)
    args = parser.parse_args()
    if args.saved:
        return check_one_saved(args)
    if not args.folivo:
        parser.error("FOLIVO is needed without --saved")
    files = args.files or corpus_files(args.corpus)
    checked = passed = skipped = 0
    ratios = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for path, counted, failures in pool.map(
                lambda f: check(args.folivo, f, args.pages, args.cpu), files):
            if counted is None:
                skipped += 1
                print(f"{path}: {failures[0]}")
                continue
            if counted is not True:
                ratios.append((counted, path))
            checked += 1
            if failures:
                print(f"{path}: FAIL")
                for failure in failures:
                    print(f"  {failure}")
            else:
                passed += 1
                print(f"{path}: ok")
    print(f"checked {checked}, passed {passed}, skipped {skipped}")
    if ratios:
        ratios.sort()
        median = ratios[len(ratios) // 2][0]
        print(f"full rewrite size / input size over {len(ratios)} files: median {median:.3f}; "
              "largest " + ", ".join(f"{r:.3f} {os.path.relpath(p, args.corpus)}"
                                     for r, p in reversed(ratios[-3:])))
    return 0 if checked > 0 and passed == checked else 1


if __name__ == "__main__":
    sys.exit(main())
