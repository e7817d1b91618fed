#!/usr/bin/env python3
"""Test support: the widgets of a PDF's pages as pikepdf reads them, one
JSON object per line, pages in order and each page's /Annots in order:
object number, page (from 1), the inherited FT name and Ff, the widget's
own F, Rect, MK /R, its own T and its parent's T,, BS /W (a number or null), Border's third element (a
number or null) and the length of MK /BC (-1 when it is no array)."""
import json
import sys

import pikepdf


def number(value):
    """An integer or real as a float (pikepdf gives int and Decimal)."""
    if value is None or isinstance(value, (bool, pikepdf.Name, pikepdf.String)):
        return None
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def text(value):
    return str(value) if isinstance(value, pikepdf.String) else None


def inherited(widget, key):
    node, seen = widget, 0
    while node is not None and seen < 64:
        if key in node:
            return node[key]
        node = node.get("/Parent")
        seen += 1
    return None


def main(path):
    with pikepdf.open(path) as pdf:
        for index, page in enumerate(pdf.pages):
            annots = page.obj.get("/Annots")
            if not isinstance(annots, pikepdf.Array):
                continue
            for annot in annots:
                if not isinstance(annot, pikepdf.Dictionary) or annot.get("/Subtype") != "/Widget":
                    continue
                if not annot.is_indirect:
                    continue
                ft = inherited(annot, "/FT")
                parent = annot.get("/Parent")
                ff = inherited(annot, "/Ff")
                rect = annot.get("/Rect")
                mk = annot.get("/MK")
                bs = annot.get("/BS")
                border = annot.get("/Border")
                bc = mk.get("/BC") if isinstance(mk, pikepdf.Dictionary) else None
                rotation = mk.get("/R") if isinstance(mk, pikepdf.Dictionary) else None
                width = bs.get("/W") if isinstance(bs, pikepdf.Dictionary) else None
                print(json.dumps({
                    "obj": annot.objgen[0],
                    "page": index + 1,
                    "ft": str(ft)[1:] if isinstance(ft, pikepdf.Name) else None,
                    "ff": int(ff) if isinstance(ff, int) and not isinstance(ff, bool) else 0,
                    "f": int(annot.get("/F")) if isinstance(annot.get("/F"), int) else 0,
                    "rect": [number(v) for v in rect] if isinstance(rect, pikepdf.Array) and len(rect) == 4 else None,
                    "mkr": int(rotation) if isinstance(rotation, int) and not isinstance(rotation, bool) else 0,
                    "bsw": number(width),
                    "border2": number(border[2]) if isinstance(border, pikepdf.Array) and len(border) > 2 else None,
                    "bclen": len(bc) if isinstance(bc, pikepdf.Array) else -1,
                    "t": text(annot.get("/T")),
                    "pt": text(parent.get("/T")) if isinstance(parent, pikepdf.Dictionary) else None,
                }))


if __name__ == "__main__":
    main(sys.argv[1])
