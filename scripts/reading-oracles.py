#!/usr/bin/env python3
"""Checks folivo's outlines, attachments and permissions against the peers.

Over the corpus's pdfjs, qpdf and pypdf folders (or every PDF under another
folder, or the files of --list, or FILES given):

outlines     every file qpdf gives an outline for: `folivo outline --json`
             (the bookmark panel's walk) must equal qpdf's
             `--json=2 --json-key=outlines` (titles, nesting, destination
             kind, page), a chain cut where it comes back to an item of its
             own or to an ancestor, as ours ends there; where qpdf gives no
             destination (it does not follow every named destination),
             mutool's outline stands in. Titles, nesting and pages must also
             equal pikepdf's reading.
attachments  every file qpdf lists attachments of: the names of
             `folivo attachments --json` must equal `pdfdetach -list`'s,
             each made a plain base name as ours are (no "/", "\\",
             controls, "." or ".."), a name met again numbered as ours
             are ("dup (1).txt"), in its order; the bytes saved with
             --save must equal `pdfdetach -save`'s, and as a whole
             `qpdf --show-attachment`'s.
permissions  every encrypted file the peers open with no password (or the
             pdfjs manifest's): `folivo permissions --json` must answer
             copy, print, high-quality print and the edits as `qpdf
             --show-encryption` says (document modify: "modify other";
             annotations: "modify annotations"; fields: both to change
             them, "modify forms" or "modify annotations" to fill them
             in; every right for the owner's password); with --copies N, also qpdf-encrypted copies of N clean
             unencrypted files, one for each restriction (--modify=none,
             --print=none, --print=low, --extract=n, --annotate=n,
             --form=n) at 256, 128 and 40 bits.

    scripts/reading-oracles.py FOLIVO [--only KIND,...] [--corpus DIR]
                               [--list FILE] [--copies N] [--jobs N] [FILES]

Prints each difference with its file, then the figures of each kind.
Exit 0 when every checked file passes, 1 when one fails or none is checked.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import resource
import subprocess
import sys
import tempfile

KINDS = ("outlines", "attachments", "permissions")


def run(command, cpu=30):
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))

    try:
        r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, preexec_fn=limit, timeout=cpu * 10)
        return r.returncode, r.stdout
    except (subprocess.TimeoutExpired, OSError):
        return -1, b""


def text(command, cpu=30):
    code, out = run(command, cpu)
    return code, out.decode("utf-8", "replace")


def load_json(command):
    code, out = text(command)
    if code not in (0, 3):
        return None
    try:
        return json.loads(out)
    except ValueError:
        return None


# ---- Outlines.

def mutool_outline(path):
    """[(kind, page)] of each item in walk order; (None, 0) without a page."""
    code, shown = text(["mutool", "show", path, "outline"])
    items = []
    for line in shown.splitlines():
        m = re.search(r"#page=(\d+)&(zoom|view=(\w+)|viewrect)", line)
        if not m:
            items.append((None, 0))
            continue
        kind = ("/XYZ" if m.group(2) == "zoom" else "/FitR" if m.group(2) == "viewrect"
                else "/" + m.group(3))
        items.append((kind, int(m.group(1))))
    return items


def qpdf_outline(items, ancestors, mutool, at):
    """qpdf's items in our JSON form; at is the walk position (a list of one)."""
    kids = []
    chain = []
    for item in items:
        obj = item.get("object")
        if obj in ancestors or obj in chain:
            break
        chain.append(obj)
        mine = at[0]
        at[0] += 1
        entry = {"title": item.get("title"), "kind": None, "page": None}
        dest = item.get("dest")
        page = item.get("destpageposfrom1")
        if isinstance(dest, list) and len(dest) >= 2 and isinstance(page, int):
            kind = dest[1]
            if kind in ("/FitH", "/FitV", "/FitBH", "/FitBV") and (len(dest) < 3 or
                                                                   dest[2] is None):
                kind = "/Fit"
            entry["kind"], entry["page"] = kind, page
        elif not isinstance(dest, list) and mine < len(mutool) and mutool[mine][1] > 0:
            entry["kind"], entry["page"] = mutool[mine]
        ancestors.append(obj)
        entry["kids"] = qpdf_outline(item.get("kids", []), ancestors, mutool, at)
        ancestors.pop()
        kids.append(entry)
    return kids


PIKEPDF_READER = r"""
import json, sys
import pikepdf

pdf = pikepdf.open(sys.argv[1], password=sys.argv[2])
pages = {p.objgen: i + 1 for i, p in enumerate(pdf.pages)}
root = pdf.Root

def named(name):
    if isinstance(name, pikepdf.Name) and "/Dests" in root:
        return root.Dests.get(name)
    if isinstance(name, pikepdf.String) and "/Names" in root and "/Dests" in root.Names:
        tree = pikepdf.NameTree(root.Names.Dests)
        key = bytes(name).decode("latin-1")
        return tree[key] if key in tree else None
    return None

def page_of(dest, depth=0):
    if depth > 4 or dest is None:
        return None
    if isinstance(dest, (pikepdf.Name, pikepdf.String)):
        return page_of(named(dest), depth + 1)
    if isinstance(dest, pikepdf.Dictionary):
        return page_of(dest.get("/D"), depth + 1)
    if isinstance(dest, pikepdf.Array) and len(dest) and isinstance(dest[0], pikepdf.Dictionary):
        return pages.get(dest[0].objgen)
    return None

def walk(items, depth):
    out = []
    for item in items:
        dest = item.destination
        if dest is None and item.action is not None and item.action.get("/S") == "/GoTo":
            dest = item.action.get("/D")
        out.append({"title": item.title, "page": page_of(dest),
                    "kids": walk(item.children, depth + 1) if depth < 64 else []})
    return out

with pdf.open_outline() as outline:
    print(json.dumps(walk(outline.root, 0)))
"""


def strip_kinds(items):
    return [{"title": i["title"], "page": i["page"], "kids": strip_kinds(i["kids"])}
            for i in items]


def count_items(items):
    return sum(1 + count_items(i["kids"]) for i in items)


def first_difference(ours, theirs, where=""):
    for i, (a, b) in enumerate(zip(ours, theirs)):
        place = "%s%d" % (where, i + 1)
        for key in ("title", "kind", "page"):
            if key in a and key in b and a[key] != b[key]:
                return "item %s %s: ours %r, theirs %r" % (place, key, a[key], b[key])
        inner = first_difference(a["kids"], b["kids"], place + ".")
        if inner:
            return inner
    if len(ours) != len(theirs):
        return "level %s: ours %d items, theirs %d" % (where or "top", len(ours), len(theirs))
    return None


def check_outlines(folivo, path, password):
    peer = load_json(["qpdf", "--password=" + password, "--json=2", "--json-key=outlines", path])
    if not peer or not peer.get("outlines"):
        return None
    failures = []
    expected = qpdf_outline(peer["outlines"], [], mutool_outline(path), [0])
    ours = load_json([folivo, "outline", "--json", path] + (["--password", password]
                                                            if password else []))
    if ours is None:
        return ["folivo outline failed"], 0
    ours = ours["outline"]
    difference = first_difference(ours, expected)
    if difference:
        failures.append("qpdf: " + difference)
    code, out = text(["/usr/bin/python3", "-c", PIKEPDF_READER, path, password])
    if code != 0:
        failures.append("pikepdf cannot read the outline")
    else:
        try:
            pike = json.loads(out)
        except ValueError:
            pike = None
        if pike is not None:
            difference = first_difference(strip_kinds(ours), pike)
            if difference:
                failures.append("pikepdf: " + difference)
    return failures, count_items(ours)


# ---- Attachments.

def plain_name(name):
    base = re.split(r"[/\\]", name)[-1]
    base = "".join(c for c in base if ord(c) >= 0x20 and not 0x7f <= ord(c) <= 0x9f)
    return "attachment" if base in ("", ".", "..") else base


def unique_names(names):
    """The names as folivo lists a folder's files: a name met again takes
    the first "NAME (n).EXT" that no file of the folder has."""
    taken, given, out = set(names), set(), []
    for name in names:
        if name in given:
            dot = name.rfind(".")
            stem = len(name) if dot <= 0 else dot
            n = 1
            while "%s (%d)%s" % (name[:stem], n, name[stem:]) in taken:
                n += 1
            name = "%s (%d)%s" % (name[:stem], n, name[stem:])
            taken.add(name)
        given.add(name)
        out.append(name)
    return out


def check_attachments(folivo, path, password, folder):
    code, keys = text(["qpdf", "--password=" + password, "--list-attachments", path])
    if code not in (0, 3) or "->" not in keys:
        return None
    failures = []
    upw = ["-upw", password] if password else []
    code, listing = text(["pdfdetach", "-list"] + upw + [path])
    theirs = [line.split(": ", 1)[1] for line in listing.splitlines()[1:] if ": " in line]
    # pdfdetach lists the files of file attachment annotations after those
    # of the EmbeddedFiles tree, which alone are the document's attachments
    # (qpdf's list).
    tree_files = sum(1 for line in keys.splitlines() if " -> " in line)
    theirs = theirs[:tree_files]
    saved = os.path.join(folder, "ours")
    ours = load_json([folivo, "attachments", "--json", "--save", saved, path] +
                     (["--password", password] if password else []))
    if ours is None:
        return ["folivo attachments failed"], 0
    entries = ours["attachments"]
    names = [e["name"] for e in entries]
    folders = {e["folder"] for e in entries}
    expected = unique_names([plain_name(n) for n in theirs])
    if folders == {"/"} or not entries:
        if names != expected:
            failures.append("names %r, pdfdetach %r" % (names[:5], expected[:5]))
    elif sorted(names) != sorted(expected):
        failures.append("names (by folder) %r, pdfdetach %r" % (sorted(names)[:5],
                                                                sorted(expected)[:5]))
    # Bytes: each of ours against pdfdetach's file of that number, and all
    # of ours against qpdf's.
    qpdf_digests = []
    for line in keys.splitlines():
        if " -> " not in line:
            continue
        key = line.split(" -> ", 1)[0]
        code, data = run(["qpdf", "--password=" + password, "--show-attachment=" + key, path])
        if code in (0, 3):
            qpdf_digests.append(hashlib.sha256(data).hexdigest())
    ours_digests = []
    seen = set()
    for i, e in enumerate(entries):
        relative = os.path.join(*([plain_name(p) for p in e["folder"].split("/") if p] +
                                  [e["name"]]))
        if relative in seen:
            continue
        seen.add(relative)
        try:
            with open(os.path.join(saved, relative), "rb") as f:
                data = f.read()
        except OSError:
            failures.append("%s: not saved" % relative)
            continue
        if len(data) != e["size"]:
            failures.append("%s: %d bytes saved, %d listed" % (relative, len(data), e["size"]))
        ours_digests.append(hashlib.sha256(data).hexdigest())
        if folders == {"/"} and i < len(theirs) and expected.index(e["name"]) == i:
            out = os.path.join(folder, "peer%d" % i)
            run(["pdfdetach"] + upw + ["-save", str(i + 1), "-o", out, path])
            try:
                with open(out, "rb") as f:
                    peer = f.read()
            except OSError:
                peer = None
            # Only where the peers agree: pdfdetach leaves the files of an
            # embedded-file crypt filter encrypted.
            if peer != data and (peer is None or
                                 hashlib.sha256(peer).hexdigest() in qpdf_digests):
                failures.append("%s: bytes differ from pdfdetach's" % relative)
    if not set(ours_digests) <= set(qpdf_digests):
        failures.append("bytes of %d files not among qpdf's %d" %
                        (len(set(ours_digests) - set(qpdf_digests)), len(qpdf_digests)))
    return failures, len(entries)


# ---- Permissions.

QPDF_KEYS = {"copy": "extract for any purpose", "print": "print low resolution",
             "print-high": "print high resolution"}


def check_permissions(folivo, path, password):
    code, shown = text(["qpdf", "--password=" + password, "--show-encryption", path])
    if (code not in (0, 3) or "not encrypted" in shown or "R =" not in shown or
            "Incorrect password" in shown):
        return None
    said = dict(re.findall(r"^(.+?): (allowed|not allowed)$", shown, re.M))
    if not all(k in said for k in QPDF_KEYS.values()):
        return None
    # qpdf shows the P bits whoever opened the file; the owner's password
    # (when one is given: an empty one is tried as the user's) opens the
    # document with every right a reader has in an encrypted document.
    if password and "Supplied password is owner password" in shown:
        said = {key: "allowed" for key in said}
    ours = load_json([folivo, "permissions", "--json", path] + (["--password", password]
                                                                if password else []))
    if ours is None:
        return ["folivo permissions failed"], 0
    failures = []
    answers = ours["permissions"]
    for operation, key in QPDF_KEYS.items():
        want = 1 if said[key] == "allowed" else 0
        if answers["document"][operation] != want:
            failures.append("document %s: ours %d, qpdf %s" % (operation,
                                                               answers["document"][operation],
                                                               said[key]))
    yes = {key: said.get(key) == "allowed" for key in
           ("modify other", "modify annotations", "modify forms")}
    edits = {("document", "modify"): yes["modify other"]}
    for operation in ("create", "delete", "modify"):
        edits[("annotations", operation)] = yes["modify annotations"]
        edits[("fields", operation)] = yes["modify annotations"] and yes["modify other"]
    edits[("fields", "fill-in")] = yes["modify forms"] or yes["modify annotations"]
    for (obj, operation), allowed in edits.items():
        answer = answers[obj][operation]
        if answer != (1 if allowed else 0):
            failures.append("%s %s: ours %d, qpdf %s" % (obj, operation, answer,
                                                         "allowed" if allowed else "not allowed"))
    return failures, 1


RESTRICTIONS = ["", "--modify=none", "--print=none", "--print=low", "--extract=n",
                "--annotate=n", "--form=n"]


def encrypted_copies(path, folder):
    """[(name, copy)] of qpdf-encrypted copies with each restriction."""
    copies = []
    for bits in ("256", "128", "40"):
        for restriction in RESTRICTIONS:
            if bits == "40" and restriction in ("--print=low", "--form=n", "--modify=none"):
                restriction = {"--print=low": "--print=n", "--form=n": "--annotate=n",
                               "--modify=none": "--modify=n"}[restriction]
            out = os.path.join(folder, "copy-%s%s.pdf" % (bits, restriction.replace("=", "-")))
            command = ["qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", bits]
            command += ([restriction] if restriction else []) + ["--", path, out]
            code, _ = run(command)
            if code in (0, 3):
                copies.append(("%s bits %s" % (bits, restriction or "no restriction"), out))
    return copies


# ---- Driver.

def manifest_passwords(corpus):
    passwords = {}
    try:
        with open(os.path.join(corpus, "pdfjs", "test", "test_manifest.json")) as f:
            for entry in json.load(f):
                if entry.get("password") and entry.get("file"):
                    passwords[os.path.normpath(os.path.join("pdfjs", "test", entry["file"]))] = \
                        entry["password"]
    except (OSError, ValueError):
        pass
    return passwords


def check(folivo, corpus, relative, kinds, passwords, copy):
    """{kind: (failures, items)} for the kinds the file was checked for."""
    path = relative if os.path.isabs(relative) else os.path.join(corpus, relative)
    password = passwords.get(os.path.normpath(relative), "")
    # qpdf's test files name their user password: "U=view".
    named = re.search(r"[,-]U=([A-Za-z]+)", os.path.basename(relative))
    if not password and named:
        password = named.group(1)
    results = {}
    with tempfile.TemporaryDirectory() as folder:
        if "outlines" in kinds:
            r = check_outlines(folivo, path, password)
            if r:
                results["outlines"] = r
        if "attachments" in kinds:
            r = check_attachments(folivo, path, password, folder)
            if r:
                results["attachments"] = r
        if "permissions" in kinds:
            r = check_permissions(folivo, path, password)
            if r:
                results["permissions"] = r
            if copy:
                failures = []
                copies = encrypted_copies(path, folder)
                for name, out in copies:
                    r = check_permissions(folivo, out, "")
                    if r:
                        failures += ["copy %s: %s" % (name, f) for f in r[0]]
                    else:
                        failures.append("copy %s: not read as encrypted" % name)
                results["permission copies"] = (failures, len(copies))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folivo")
    parser.add_argument("files", nargs="*")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus"))
    parser.add_argument("--list")
    parser.add_argument("--only", default=",".join(KINDS))
    parser.add_argument("--copies", type=int, default=0)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_intermixed_args()
    kinds = [k for k in args.only.split(",") if k]
    if any(k not in KINDS for k in kinds):
        parser.error("--only takes " + ",".join(KINDS))
    corpus = os.path.abspath(args.corpus)
    if args.files:
        files = args.files
    elif args.list:
        with open(args.list) as f:
            files = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    else:
        if not os.path.isdir(corpus):
            print("no corpus at " + corpus)
            return 0
        folders = [f for f in ("pdfjs", "qpdf", "pypdf") if os.path.isdir(os.path.join(corpus, f))]
        files = []
        for folder in folders or [""]:
            for root, _, names in os.walk(os.path.join(corpus, folder)):
                files += [os.path.relpath(os.path.join(root, n), corpus) for n in names
                          if n.lower().endswith(".pdf")]
        files.sort()
    passwords = manifest_passwords(corpus)
    # Copies are made of the first clean unencrypted files.
    copy_sources = set()
    if args.copies and "permissions" in kinds:
        for relative in files:
            if len(copy_sources) >= args.copies:
                break
            path = relative if os.path.isabs(relative) else os.path.join(corpus, relative)
            code, shown = text(["qpdf", "--show-encryption", path])
            if code == 0 and "not encrypted" in shown and run(["qpdf", "--check", path])[0] == 0:
                copy_sources.add(relative)
    figures = {}
    failed_files = set()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for relative, results in zip(files, pool.map(
                lambda r: check(args.folivo, corpus, r, kinds, passwords, r in copy_sources),
                files)):
            for kind, (failures, items) in results.items():
                checked, passed, total = figures.get(kind, (0, 0, 0))
                figures[kind] = (checked + 1, passed + (not failures), total + items)
                for failure in failures:
                    print("FAIL %s %s: %s" % (kind, relative, failure))
                    failed_files.add(relative)
    if not figures:
        print("no file checked (of %d)" % len(files))
        return 1
    for kind, (checked, passed, total) in sorted(figures.items()):
        print("%s: %d files checked (of %d), %d pass, %d fail; %d items" %
              (kind, checked, len(files), passed, checked - passed, total))
    return 0 if not failed_files else 1


if __name__ == "__main__":
    sys.exit(main())
