#!/usr/bin/env python3
"""Compares `folivo structure` with `pdfinfo -struct` and pikepdf.

For each tagged PDF (pdfinfo says "Tagged: yes"; with --untagged also each
one that says "Tagged: no" but whose tree `pdfinfo -struct` prints):

- tree: `folivo structure FILE` against `pdfinfo -struct FILE`, line by
  line: element types, nesting and order. From folivo's output the marked
  content lines (PAGE:MCID), object references (Annot, Form, OBJR) and each
  element's [number generation] are dropped; from pdfinfo's its object
  lines ("Object N G"), attribute lines, the (block)/(inline) marks, titles
  in quotes and <IDs>. A file that differs where pdfinfo says it left part
  of the tree out (an element of a type it does not know, one it could not
  parse) is counted apart, not as a difference.
- text: `folivo structure --text` against `pdfinfo -struct-text`, per
  element: the text of the element's own marked content, concatenated, NFKC
  normalised and with all white space removed.
- pages (with --pikepdf, when pikepdf imports): for each page, the (element,
  MCID) pairs `folivo structure --page N` shows must be exactly those of
  the page's ParentTree entry whose element names the MCID among its kids
  on that page, once each, in the depth-first K order pikepdf finds them.

    scripts/structure-check.py FOLIVO [--corpus DIR] [--list FILE] [--jobs N]
                                     [--pikepdf] [--show N] [--time] [--untagged]

--time also measures the CPU time (user + system) of `folivo structure FILE`
and of `pdfinfo -struct FILE` per file, and of `folivo structure --text` and
`pdfinfo -struct-text`, and prints for each pair the ratio of the totals
and the ten files with the worst ratio (use a release build of folivo).

--list names files relative to the corpus, one a line (a fixed sample);
without it every PDF under the corpus is tried. Each difference is listed
with its first differing line. Exit 0 when every checked file agrees on
every check, 1 when one differs or no file was checked.
"""
import argparse
import concurrent.futures
import os
import re
import resource
import subprocess
import sys
import unicodedata

CPU = 60


def run(command):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (CPU, CPU))

    try:
        r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, preexec_fn=limit, timeout=CPU * 5)
        return r.returncode, r.stdout.decode("utf-8", "replace")
    except (subprocess.TimeoutExpired, OSError):
        return -1, ""


def poppler_rejects(path):
    """Whether pdfinfo says it left part of the file's structure tree out
    (an element of a type it does not know, one it could not parse)."""
    try:
        r = subprocess.run(["pdfinfo", "-struct", path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=CPU * 5)
    except (subprocess.TimeoutExpired, OSError):
        return False
    return bool(REJECTED.search(r.stderr.decode("utf-8", "replace")))


REJECTED = re.compile(r"(StructElem object is wrong type|StructTreeRoot element could not be "
                      r"parsed|Structure element dictionary is not an indirect reference)")


def cpu_time(command):
    """CPU seconds of the command's process."""
    try:
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL)
    except OSError:
        return None
    _, _, usage = os.wait4(process.pid, 0)
    process.returncode = 0
    return usage.ru_utime + usage.ru_stime


CONTENT = re.compile(r"^\d+:\d+( |$)")
REFERENCE = {"Annot", "Form", "OBJR"}
ELEMENT_REF = re.compile(r" \[\d+ \d+\]( \(repeated\))?$")


def ours_tree(text):
    lines = []
    for line in text.splitlines():
        body = line.strip()
        if not body or CONTENT.match(body) or body in REFERENCE or body.startswith("(unreadable"):
            continue
        lines.append(ELEMENT_REF.sub("", line))
    return lines


def poppler_tree(text):
    lines = []
    for line in text.splitlines():
        body = line.strip()
        if not body or body.startswith("/") or body.startswith('"') or re.match(r"^Object \d+ \d+$", body):
            continue
        if body.startswith("Syntax "):
            continue
        indent = line[: len(line) - len(line.lstrip(" "))]
        name = body.split(" ")[0].rstrip(":")
        lines.append(indent + name)
    return lines


def squash(text):
    return "".join(unicodedata.normalize("NFKC", text).split())


def ours_texts(text):
    """[(element line, its own content's text)] in order."""
    out = []
    stack = []  # (depth, index into out)
    for line in text.splitlines():
        depth = (len(line) - len(line.lstrip(" "))) // 2
        body = line.strip()
        while stack and stack[-1][0] >= depth:
            stack.pop()
        m = re.match(r'^\d+:\d+ "(.*)"$', body)
        if m:
            if stack:
                out[stack[-1][1]][1] += m.group(1)
            continue
        if CONTENT.match(body) or body in REFERENCE or body.startswith("(unreadable"):
            continue
        out.append([ELEMENT_REF.sub("", line), ""])
        stack.append((depth, len(out) - 1))
    return [(e, squash(t)) for e, t in out]


def poppler_texts(text):
    out = []
    stack = []
    for line in text.splitlines():
        depth = (len(line) - len(line.lstrip(" "))) // 2
        body = line.strip()
        if not body or body.startswith("Syntax ") or body.startswith("/"):
            continue
        if re.match(r"^Object \d+ \d+$", body):
            continue
        while stack and stack[-1][0] >= depth:
            stack.pop()
        if body.startswith('"'):
            if stack:
                out[stack[-1][1]][1] += body[1:-1] if body.endswith('"') else body[1:]
            continue
        out.append([line[: len(line) - len(line.lstrip(" "))] + body.split(" ")[0].rstrip(":"), ""])
        stack.append((depth, len(out) - 1))
    return [(e, squash(t)) for e, t in out]


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "line %d: folivo %r, pdfinfo %r" % (i + 1, x, y)
    if len(a) != len(b):
        return "length: folivo %d lines, pdfinfo %d" % (len(a), len(b))
    return None


# ---- pikepdf: the (element, MCID) pairs of each page


def number_tree_find(node, key, seen):
    if node is None or id(node) in seen:
        return None
    seen.add(id(node))
    if "/Nums" in node:
        nums = node.Nums
        for i in range(0, len(nums) - 1, 2):
            if int(nums[i]) == key:
                return nums[i + 1]
    if "/Kids" in node:
        for kid in node.Kids:
            if "/Limits" in kid and not (int(kid.Limits[0]) <= key <= int(kid.Limits[1])):
                continue
            found = number_tree_find(kid, key, seen)
            if found is not None:
                return found
    return None


def pikepdf_pages(path):
    """{page number: [(element ref, MCID)] in depth-first K order}, or None."""
    import pikepdf

    with pikepdf.open(path) as pdf:
        root = pdf.Root.get("/StructTreeRoot")
        if root is None:
            return None
        pages = {p.objgen: i + 1 for i, p in enumerate(pdf.pages)}
        result = {}
        order = {}
        seen = set()
        # Depth first over K, in K order, each element once: a stack of
        # ("element", dictionary, inherited page) and ("mcid", owner, MCID,
        # page) steps.
        stack = [("element", root, None)]
        while stack:
            step = stack.pop()
            if step[0] == "mcid":
                order.setdefault(step[3], []).append((step[1], step[2]))
                continue
            node = step[1]
            if node.objgen != (0, 0):
                if node.objgen in seen:
                    continue
                seen.add(node.objgen)
            own = pages.get(node.Pg.objgen) if "/Pg" in node else None
            k = node.get("/K")
            kids = list(k) if isinstance(k, pikepdf.Array) else ([] if k is None else [k])
            steps = []
            for kid in kids:
                if isinstance(kid, int):
                    if own is not None:
                        steps.append(("mcid", node.objgen, int(kid), own))
                elif isinstance(kid, pikepdf.Dictionary):
                    t = kid.get("/Type")
                    if t == "/MCR":
                        pg = pages.get(kid.Pg.objgen) if "/Pg" in kid else own
                        if pg is not None and "/MCID" in kid:
                            steps.append(("mcid", node.objgen, int(kid.MCID), pg))
                    elif t != "/OBJR":
                        steps.append(("element", kid, None))
            stack.extend(reversed(steps))
        tree = root.get("/ParentTree")
        for i, page in enumerate(pdf.pages):
            number = i + 1
            expected = set()
            if "/StructParents" in page and tree is not None:
                entry = number_tree_find(tree, int(page.StructParents), set())
                if isinstance(entry, pikepdf.Array):
                    for mcid, element in enumerate(entry):
                        if isinstance(element, pikepdf.Dictionary):
                            expected.add((element.objgen, mcid))
            walked = [pair for pair in order.get(number, []) if pair in expected]
            result[number] = walked
        return result


def ours_pairs(text, page):
    pairs = []
    stack = []
    for line in text.splitlines():
        depth = (len(line) - len(line.lstrip(" "))) // 2
        body = line.strip()
        while stack and stack[-1][0] >= depth:
            stack.pop()
        m = re.match(r"^(\d+):(\d+)", body)
        if m:
            if int(m.group(1)) == page and stack and stack[-1][1]:
                pairs.append((stack[-1][1], int(m.group(2))))
            continue
        r = re.search(r" \[(\d+) (\d+)\]( \(repeated\))?$", body)
        stack.append((depth, (int(r.group(1)), int(r.group(2))) if r else None))
    return pairs


def check(folivo, path, use_pikepdf, times=None, untagged=False):
    code, info = run(["pdfinfo", path])
    if code != 0:
        return None
    if not re.search(r"^Tagged:\s+yes", info, re.M):
        if not untagged or not run(["pdfinfo", "-struct", path])[1].strip():
            return None
        UNTAGGED.add(path)
    problems = []
    if times is not None:
        times[path] = (cpu_time([folivo, "structure", path]), cpu_time(["pdfinfo", "-struct", path]),
                       cpu_time([folivo, "structure", "--text", path]),
                       cpu_time(["pdfinfo", "-struct-text", path]))
    code, ours = run([folivo, "structure", path])
    _, theirs = run(["pdfinfo", "-struct", path])
    if code != 0:
        problems.append("tree: folivo exit %d" % code)
    else:
        d = first_difference(ours_tree(ours), poppler_tree(theirs))
        if d:
            problems.append("tree: " + d)
    code, ours_text = run([folivo, "structure", "--text", path])
    _, theirs_text = run(["pdfinfo", "-struct-text", path])
    if code == 0:
        d = first_difference(ours_texts(ours_text), poppler_texts(theirs_text))
        if d:
            problems.append("text: " + d)
    if use_pikepdf:
        try:
            expected = pikepdf_pages(path)
        except Exception as e:  # pikepdf cannot read the file: nothing to compare
            expected = None
            problems.append("pages: pikepdf: %s" % type(e).__name__)
        for page, pairs in sorted((expected or {}).items()):
            code, view = run([folivo, "structure", "--page", str(page), path])
            got = ours_pairs(view, page) if code == 0 else None
            if got is None:
                problems.append("pages: page %d: folivo exit %d" % (page, code))
            elif got != pairs:
                problems.append("pages: page %d: folivo %d pairs %s, pikepdf %d %s" % (
                    page, len(got), got[:3], len(pairs), pairs[:3]))
            if len(problems) > 4:
                break
    return problems


UNTAGGED = set()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folivo")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                         "shared", "corpus"))
    parser.add_argument("--list")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--pikepdf", action="store_true")
    parser.add_argument("--show", type=int, default=100)
    parser.add_argument("--time", action="store_true")
    parser.add_argument("--untagged", action="store_true")
    args = parser.parse_args()
    if args.list:
        with open(args.list) as f:
            files = [os.path.join(args.corpus, l.strip()) for l in f
                     if l.strip() and not l.startswith("#")]
    else:
        files = sorted(os.path.join(d, n) for d, _, names in os.walk(args.corpus)
                       for n in names if n.lower().endswith(".pdf"))
    use_pikepdf = args.pikepdf
    if use_pikepdf:
        try:
            import pikepdf  # noqa: F401
        except ImportError:
            print("pikepdf is not installed: page checks skipped")
            use_pikepdf = False
    checked = agreed = 0
    differing, rejected = [], []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        times = {} if args.time else None
        for path, problems in zip(files, pool.map(lambda p: check(args.folivo, p, use_pikepdf, times, args.untagged),
                                                  files)):
            if problems is None:
                continue
            checked += 1
            if problems and poppler_rejects(path):
                rejected.append(os.path.relpath(path, args.corpus))
            elif problems:
                differing.append((os.path.relpath(path, args.corpus), problems))
            else:
                agreed += 1
    for name, problems in differing[: args.show]:
        print(name)
        for p in problems:
            print("  " + p)
    for name in rejected[: args.show]:
        print("%s: pdfinfo leaves part of the tree out" % name)
    print("%d tagged files checked; %d agree; %d differ; %d differ where pdfinfo leaves part of "
          "the tree out" % (checked, agreed, len(differing), len(rejected)))
    if args.untagged:
        print("%d of them not marked as tagged" % len(UNTAGGED))
    for first, what in ((0, "-struct"), (2, "-struct-text")) if times else ():
        pairs = {p: t[first:first + 2] for p, t in times.items()
                 if t[first] is not None and t[first + 1]}
        ours = sum(t[0] for t in pairs.values())
        theirs = sum(t[1] for t in pairs.values())
        print("CPU time: folivo %.2f s, pdfinfo %s %.2f s, ratio %.2f over %d files" % (
            ours, what, theirs, ours / theirs if theirs else 0, len(pairs)))
        worst = sorted(pairs.items(), key=lambda kv: kv[1][0] / max(kv[1][1], 1e-3), reverse=True)
        for path, (a, b) in worst[:10]:
            print("  %6.2f  folivo %.3f s  pdfinfo %.3f s  %s" % (
                a / max(b, 1e-3), a, b, os.path.relpath(path, args.corpus)))
    return 0 if checked and not differing else 1


if __name__ == "__main__":
    sys.exit(main())
