#!/usr/bin/python3
"""Form scripts through `folivo form --set` against `mutool run`.

Usage: form-scripts-peer.py FOLIVO [--keep FILE WHAT REASON]...
                            (--file PDF [--set NAME=VALUE]...)...

Each PDF's fields are filled in the order given, with the document's
scripts on in both programs: by one `folivo form PDF -o OUT --set ...` run,
and by `mutool run` (focus, the typed text, blur for each, then every page
brought up to date, which runs mutool's calculations, and the file saved).
A value folivo refuses (exit 5, "the field's scripts refused the value") is
left out and the run repeated; mutool must have refused it too (the field
keeps its old value there).
The two saved files are then compared:
- every field's value, as `qpdf --json --json-key=acroform` reads it;
- the text each widget shows, as `pdftotext -layout` reads it inside the
  widget's rectangle (runs of spaces made one): the appearances both
  programs wrote.
--keep FILE WHAT REASON keeps a known difference of the file's base name:
WHAT is a field's full name (its value, or its refusal), or "text:NAME" (the
text the field's widgets show).

With FORM_SCRIPTS_PEER_KEEP=DIR, each PDF and the two filled files are
copied into DIR (PDF, PDF.ours.pdf, PDF.mutool.pdf).

Prints a line per difference ("DIFF" or "KEPT", with the reason) and
"N agree, M differ, K kept"; exits 1 when M is not 0.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pikepdf

MUTOOL_FILL = r"""
var doc = new PDFDocument(scriptArgs[0]);
doc.enableJS();
var sets = JSON.parse(scriptArgs[2]);
var widgets = [];
for (var p = 0; p < doc.countPages(); ++p) {
  var page = doc.loadPage(p).getWidgets();
  for (var i = 0; i < page.length; ++i) widgets.push(page[i]);
}
for (var k = 0; k < sets.length; ++k) {
  for (var i = 0; i < widgets.length; ++i) {
    if (widgets[i].getLabel() !== sets[k][0]) continue;
    widgets[i].eventFocus();
    widgets[i].setTextValue(sets[k][1]);
    widgets[i].eventBlur();
    break;
  }
}
for (var p = 0; p < doc.countPages(); ++p) doc.loadPage(p).update();
doc.save(scriptArgs[1], "");
"""



def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=300)


def field_values(pdf):
    """[(object, full name, value)] as qpdf reads the form."""
    r = run(["qpdf", "--json", "--json-key=acroform", pdf])
    if r.returncode not in (0, 3):
        raise RuntimeError("qpdf cannot read %s: %s" % (pdf, r.stderr.strip()))
    form = json.loads(r.stdout)["acroform"]
    values = []
    for f in form.get("fields", []):
        value = f.get("value")
        if isinstance(value, str) and value.startswith("u:"):
            value = value[2:]
        values.append((f.get("object"), f.get("fullname"), value))
    return values


def widgets(pdf):
    """[(object, full name, page index, rect, page box)] of every widget."""
    out = []
    with pikepdf.open(pdf) as doc:
        for index, page in enumerate(doc.pages):
            # The page box pdftotext measures from: its top-left corner is 0, 0.
            box = [float(v) for v in (page.obj.get("/CropBox") or page.mediabox)]
            for annot in page.obj.get("/Annots", []):
                if annot.get("/Subtype") != "/Widget" or "/Rect" not in annot:
                    continue
                parts, node, seen = [], annot, set()
                while node is not None and node.objgen not in seen:
                    seen.add(node.objgen)
                    if "/T" in node:
                        parts.insert(0, str(node.T))
                    node = node.get("/Parent")
                out.append(("%d %d R" % annot.objgen, ".".join(parts), index, [float(v) for v in annot.Rect], box))
    return out


def shown_text(pdf, widget):
    """The text `pdftotext -layout` reads inside a widget, spaces folded."""
    _, _, index, rect, box = widget
    # A point inside the widget's edges: neighbours that touch it stay out.
    x0, y0 = min(rect[0], rect[2]) + 1, min(rect[1], rect[3]) + 1
    x1, y1 = max(rect[0], rect[2]) - 1, max(rect[1], rect[3]) - 1
    r = run(["pdftotext", "-layout", "-f", str(index + 1), "-l", str(index + 1), "-r", "72",
             "-x", str(int(x0 - min(box[0], box[2]))), "-y", str(int(max(box[1], box[3]) - y1)),
             "-W", str(int(x1 - x0 + 1)), "-H", str(int(y1 - y0 + 1)), pdf, "-"])
    if r.returncode != 0:
        raise RuntimeError("pdftotext cannot read %s: %s" % (pdf, r.stderr.strip()))
    return re.sub(r"\s+", " ", r.stdout).strip()


def fill_ours(folivo, pdf, sets, out):
    """Runs folivo until it takes every value left; answers the refused names."""
    refused = []
    while True:
        args = [folivo, "form", pdf, "-o", out]
        for name, value in sets:
            if name not in refused:
                args += ["--set", "%s=%s" % (name, value)]
        if len(args) == 5:
            raise RuntimeError("folivo refused every value of %s" % pdf)
        r = run(args)
        if r.returncode == 0:
            return refused
        m = re.search(re.escape("folivo: %s: " % pdf) + r"(.*): the field's scripts refused the value", r.stderr)
        if r.returncode != 5 or not m or m.group(1) in refused:
            raise RuntimeError("folivo form failed on %s (%d): %s" % (pdf, r.returncode, r.stderr.strip()))
        refused.append(m.group(1))


def fill_theirs(pdf, sets, out, script):
    r = run(["mutool", "run", script, pdf, out, json.dumps(sets)])
    if r.returncode != 0 or not os.path.exists(out):
        raise RuntimeError("mutool run failed on %s: %s" % (pdf, r.stderr.strip()))


def parse(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    folivo, cases, keep = argv[1], [], {}
    args = iter(argv[2:])
    for arg in args:
        if arg == "--keep":
            file, what, reason = next(args), next(args), next(args)
            keep[(file, what)] = reason
        elif arg == "--file":
            cases.append((next(args), []))
        elif arg == "--set" and cases:
            name, _, value = next(args).partition("=")
            cases[-1][1].append([name, value])
        else:
            sys.exit("form-scripts-peer.py: unexpected argument " + arg)
    return folivo, cases, keep


def main(argv):
    folivo, cases, keep = parse(argv)
    agree = differ = kept = 0

    def report(file, what, same, detail):
        nonlocal agree, differ, kept
        if same:
            agree += 1
        elif (file, what) in keep:
            kept += 1
            print("KEPT %s %s: %s (%s)" % (file, what, detail, keep[(file, what)]))
        else:
            differ += 1
            print("DIFF %s %s: %s" % (file, what, detail))

    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "fill.js")
        with open(script, "w") as f:
            f.write(MUTOOL_FILL)
        for pdf, sets in cases:
            file = os.path.basename(pdf)
            ours, theirs = os.path.join(tmp, "ours.pdf"), os.path.join(tmp, "theirs.pdf")
            for path in (ours, theirs):
                if os.path.exists(path):
                    os.remove(path)
            try:
                refused = fill_ours(folivo, pdf, sets, ours)
                fill_theirs(pdf, sets, theirs, script)
                before = {(o, n): v for o, n, v in field_values(pdf)}
                ours_values, theirs_values = field_values(ours), field_values(theirs)
                shown = widgets(pdf)
            except (RuntimeError, subprocess.TimeoutExpired, ValueError, KeyError, pikepdf.PdfError) as error:
                report(file, "run", False, str(error))
                continue
            if os.environ.get("FORM_SCRIPTS_PEER_KEEP"):
                # For a look at the two files: FILE.ours.pdf and FILE.mutool.pdf there.
                keep_dir = os.environ["FORM_SCRIPTS_PEER_KEEP"]
                shutil.copy(pdf, os.path.join(keep_dir, file))
                shutil.copy(ours, os.path.join(keep_dir, file + ".ours.pdf"))
                shutil.copy(theirs, os.path.join(keep_dir, file + ".mutool.pdf"))
            theirs_by_key = {(o, n): v for o, n, v in theirs_values}
            for name in refused:
                typed = dict(sets).get(name)
                took = [v for (o, n), v in theirs_by_key.items() if n == name and v == typed != before.get((o, n))]
                report(file, name, not took, "folivo refused %r, mutool took it" % typed)
            if [(o, n) for o, n, _ in ours_values] != [(o, n) for o, n, _ in theirs_values]:
                report(file, "fields", False, "the two files list other fields")
                continue
            for o, n, v in ours_values:
                their = theirs_by_key[(o, n)]
                report(file, n, v == their, "%r, mutool %r (object %s)" % (v, their, o))
            for widget in shown:
                try:
                    ours_text, theirs_text = shown_text(ours, widget), shown_text(theirs, widget)
                except (RuntimeError, subprocess.TimeoutExpired) as error:
                    report(file, "text:" + widget[1], False, str(error))
                    continue
                report(file, "text:" + widget[1], ours_text == theirs_text,
                       "%r, mutool %r (widget %s)" % (ours_text, theirs_text, widget[0]))
    print("%d agree, %d differ, %d kept" % (agree, differ, kept))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
