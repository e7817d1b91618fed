#!/usr/bin/python3
"""Buttons and choices of corpus forms filled through `folivo form --set`
and read back by the peers.

Usage: button-oracles.py FOLIVO FORM.pdf ...

For each form, with --no-scripts: every check box and radio group switched
on (its first on-state as `folivo form --json` lists it), every combo and
list box set to its second option (export value, else text), every text
field to "Ab 12" (fields the command refuses, hidden ones, left out). Then
`qpdf --check` of OUT is clean where it is clean for FILE; qpdf reads V of
each button as the state and AS of the field's widgets Off but the chosen
ones, V of each choice as set; pdftoppm and mutool draw OUT without a
message where they draw FILE without one. Prints "N pass M fail"; exit 1
on any failure.
"""
import json, os, subprocess, sys, tempfile
folivo = sys.argv[1]
def run(a): return subprocess.run(a, capture_output=True, text=True)
ok = bad = 0
for path in sys.argv[2:]:
    r = run([folivo, "form", path, "--json"])
    if r.returncode: print("SKIP", path, r.returncode); continue
    fields = json.loads(r.stdout)["fields"]
    sets, want = [], {}
    for f in fields:
        if "readonly" in f["flags"] or f["name"] in want: continue
        if f["kind"] in ("checkbox", "radiobutton") and f.get("onStates"):
            sets.append(f["name"] + "=" + f["onStates"][0]); want[f["name"]] = ("btn", f["onStates"][0])
        elif f["kind"] in ("combobox", "listbox") and len(f.get("options", [])) >= 2:
            o = f["options"][1]; v = o["export"] if o["export"] is not None else o["display"]
            if "|" in v: continue
            sets.append(f["name"] + "=" + v); want[f["name"]] = ("ch", v)
        elif f["kind"] == "text" and "password" not in f["flags"]:
            sets.append(f["name"] + "=Ab 12"); want[f["name"]] = ("tx", None)
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "o.pdf")
        args = [folivo, "form", path, "-o", out, "--no-scripts"]
        for s in sets: args += ["--set", s]
        r = run(args)
        for _ in range(40):
            # Fields the command refuses (hidden ones): left out, once each.
            if r.returncode != 5 or ": " not in r.stderr: break
            name = r.stderr.split(": ")[2]
            sets = [x for x in sets if not x.startswith(name + "=")]; want.pop(name, None)
            args = [folivo, "form", path, "-o", out, "--no-scripts"]
            for x in sets: args += ["--set", x]
            r = run(args)
        if r.returncode:
            print("FAIL", path, "exit", r.returncode, r.stderr[:200]); bad += 1; continue
        c = run(["qpdf", "--check", out])
        c0 = run(["qpdf", "--check", path])
        if c.returncode != 0 and c0.returncode == 0: print("FAIL qpdf", path, c.stdout[-200:]); bad += 1
        q = json.loads(run(["qpdf", "--json=2", "--json-key=acroform", out]).stdout)["acroform"]["fields"]
        for f in q:
            n = f["fullname"]
            if n not in want: continue
            kind, v = want[n]
            if kind == "btn":
                val = f["value"]; st = f["annotation"].get("appearancestate")
                on = [x for x in q if x["fullname"] == n and x["annotation"].get("appearancestate") not in (None, "", "/Off")]
                good = val == "/" + v and len(on) >= 1 and all(x["annotation"]["appearancestate"] == "/" + v for x in on)
            elif kind == "ch":
                val = f["value"]; val = val[2:] if isinstance(val, str) and val.startswith("u:") else val
                if isinstance(val, list): val = [x[2:] if x.startswith("u:") else x for x in val]; val = val[0] if len(val) == 1 else val
                good = val == v
            else:
                continue
            if good: ok += 1
            else: bad += 1; print("FAIL", os.path.basename(path), n, kind, v, f["value"], f["annotation"].get("appearancestate"))
        for peer in (["pdftoppm", "-r", "30", "-png"], ["mutool", "draw", "-r", "30", "-o", os.path.join(d, "m%d.png")]):
            prefix = [os.path.join(d, "p")] if peer[0] == "pdftoppm" else []
            before = run(peer + [path] + prefix).stderr.strip()
            after = run(peer + [out] + prefix).stderr.strip()
            if after and not before:
                bad += 1
                print("FAIL", peer[0], os.path.basename(path), after[:150])
    print(os.path.basename(path), len(sets), "set")
print(ok, "pass", bad, "fail")
sys.exit(1 if bad else 0)
