#!/usr/bin/python3
"""Buttons and choices of corpus forms set and clicked with the form's
scripts on, through `folivo form` and through `mutool run`, and the
results compared.

Usage: button-mutool.py [--clicks-only] FOLIVO FORM.pdf ...

For each form, in this order: every check box and radio group switched on
(its first on-state, as `folivo form --json` lists it), every combo and
list box set to its second option, every text field to "Ab 12"; then
every push button clicked, in form order. `folivo form` gets these as
--set and --click options; mupdf's script gets the same as toggle (of the
widget with that on-state, when it is not on), setChoiceValue,
setTextValue and, for a click, eventDown then eventUp, with enableJS.
Then V of every field and AS of every widget are read from both outputs
with pikepdf and compared. Prints each difference, "N same M differ";
exit 1 on any difference.
"""
import json, os, subprocess, sys, tempfile
import pikepdf

args = sys.argv[1:]
folivo = args.pop(0)


def run(a, **kw):
    return subprocess.run(a, capture_output=True, text=True, timeout=300, **kw)


def full_name(d):
    parts, seen = [], set()
    while d is not None and d.objgen not in seen:
        seen.add(d.objgen)
        if "/T" in d:
            parts.append(str(d.T))
        d = d.get("/Parent")
    return ".".join(reversed(parts))


def inherited(d, key):
    seen = set()
    while d is not None and d.objgen not in seen:
        seen.add(d.objgen)
        if key in d:
            return d[key]
        d = d.get("/Parent")
    return None


def text(v):
    if v is None:
        return None
    if isinstance(v, pikepdf.Name):
        return str(v)
    if isinstance(v, pikepdf.Array):
        return [text(x) for x in v]
    if isinstance(v, pikepdf.Stream):
        return v.read_bytes().decode("latin-1")
    try:
        return str(v)
    except Exception:
        return repr(v)


def widgets(pdf):
    """Each widget annotation: (page, index among the page's widgets, name, dictionary)."""
    out = []
    for p, page in enumerate(pdf.pages):
        i = 0
        for a in page.get("/Annots", []):
            if not isinstance(a, pikepdf.Dictionary) or a.get("/Subtype") != "/Widget":
                continue
            out.append((p, i, full_name(a), a))
            i += 1
    return out


def on_state(a):
    ap = a.get("/AP")
    n = ap.get("/N") if isinstance(ap, pikepdf.Dictionary) else None
    if not isinstance(n, pikepdf.Dictionary):
        return None
    keys = [k[1:] for k in n.keys()]
    for k in keys:
        if k.startswith("Yes"):
            return k
    rest = [k for k in keys if k != "Off"]
    return rest[-1] if rest else None


def state(path):
    """Field values by name and widget states by (page, index)."""
    with pikepdf.open(path) as pdf:
        values, states = {}, {}
        for p, i, name, a in widgets(pdf):
            values.setdefault(name, text(inherited(a, "/V")))
            states[(p, i)] = text(a.get("/AS"))
        return values, states


same = differ = 0
for path in args:
    r = run([folivo, "form", path, "--json"])
    if r.returncode:
        print("SKIP", path, r.returncode)
        continue
    fields = json.loads(r.stdout)["fields"]
    with pikepdf.open(path) as pdf:
        ws = widgets(pdf)
        kinds = {}
        excluding = set()
        for p, i, name, a in ws:
            kinds.setdefault(name, []).append((p, i, on_state(a)))
            act = inherited(a, "/A")
            if isinstance(act, pikepdf.Dictionary) and act.get("/S") == "/ResetForm" and int(act.get("/Flags", 0)) & 1:
                excluding.add(name)
    sets, ops, clicks, click_ops = [], [], [], []
    for f in fields:
        name, kind = f["name"], f["kind"]
        if "readonly" in f["flags"] or name not in kinds:
            continue
        p, i, _ = kinds[name][0]
        if kind in ("checkbox", "radiobutton") and f.get("onStates"):
            v = f["onStates"][0]
            target = next((w for w in kinds[name] if w[2] == v), kinds[name][0])
            sets.append(name + "=" + v)
            ops.append({"op": "toggle", "page": target[0], "index": target[1], "state": v})
        elif kind in ("combobox", "listbox") and len(f.get("options", [])) >= 2:
            o = f["options"][1]
            v = o["export"] if o["export"] is not None else o["display"]
            if "|" in v:
                continue
            sets.append(name + "=" + v)
            ops.append({"op": "choice", "page": p, "index": i, "value": v})
        elif kind == "text" and "password" not in f["flags"]:
            sets.append(name + "=Ab 12")
            ops.append({"op": "text", "page": p, "index": i, "value": "Ab 12"})
        elif kind == "button":
            if name in excluding:
                # mupdf resets the listed fields even when the flag says
                # they are the ones to keep: no comparison there.
                print("LEFT OUT", os.path.basename(path), name, "(a reset that excludes its fields)")
                continue
            clicks.append(name)
            click_ops.append({"op": "click", "page": p, "index": i})
    with tempfile.TemporaryDirectory() as d:
        ours, theirs = os.path.join(d, "ours.pdf"), os.path.join(d, "theirs.pdf")
        def command():
            a = [folivo, "form", path, "-o", ours]
            for s in sets:
                a += ["--set", s]
            for c in clicks:
                a += ["--click", c]
            return run(a)
        r = command()
        for _ in range(40):
            # Values the form's scripts refuse (or hidden fields): left out
            # of both, once each.
            if r.returncode not in (1, 5) or "refused" not in r.stderr and "cannot be edited" not in r.stderr:
                break
            name = r.stderr.split(": ")[2]
            gone = [i for i, x in enumerate(sets) if x.startswith(name + "=")]
            if not gone:
                break
            del sets[gone[0]]
            del ops[gone[0]]
            r = command()
        if r.returncode:
            print("FAIL", os.path.basename(path), "exit", r.returncode, r.stderr[:300])
            differ += 1
            continue
        script = os.path.join(d, "fill.js")
        with open(script, "w") as js:
            js.write("var doc = new PDFDocument(scriptArgs[0]);\ndoc.enableJS();\n"
                     "var ops = " + json.dumps(ops + click_ops) + ";\n"
                     "var pages = [];\n"
                     "function widget(o) {\n"
                     "  if (!pages[o.page]) pages[o.page] = doc.loadPage(o.page).getWidgets();\n"
                     "  return pages[o.page][o.index];\n"
                     "}\n"
                     "for (var k = 0; k < ops.length; ++k) {\n"
                     "  var o = ops[k], w = widget(o);\n"
                     "  if (o.op == 'toggle') { if (w.getValue() != o.state) w.toggle(); }\n"
                     "  else if (o.op == 'choice') w.setChoiceValue(o.value);\n"
                     "  else if (o.op == 'text') w.setTextValue(o.value);\n"
                     "  else if (o.op == 'click') { w.eventDown(); w.eventUp(); }\n"
                     "  w.update();\n"
                     "}\n"
                     "doc.save(scriptArgs[1]);\n")
        r = run(["mutool", "run", script, path, theirs])
        if r.returncode or not os.path.exists(theirs):
            print("FAIL mutool", os.path.basename(path), r.stderr[:300])
            differ += 1
            continue
        (ov, os_), (tv, ts) = state(ours), state(theirs)
        for name in sorted(set(ov) | set(tv)):
            if ov.get(name) == tv.get(name):
                same += 1
            else:
                differ += 1
                print("DIFF", os.path.basename(path), "V", name, "ours", ov.get(name), "mutool", tv.get(name))
        for key in sorted(set(os_) | set(ts)):
            if os_.get(key) == ts.get(key):
                same += 1
            else:
                differ += 1
                print("DIFF", os.path.basename(path), "AS", key, "ours", os_.get(key), "mutool", ts.get(key))
    print(os.path.basename(path), len(sets), "set", len(clicks), "clicked")
print(same, "same", differ, "differ")
sys.exit(1 if differ else 0)
