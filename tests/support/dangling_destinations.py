#!/usr/bin/env python3
"""Prints, a line each, the destinations of a PDF file that name a page
object outside its page tree: outline items, named destinations and links.
Prints nothing for a file whose destinations all lead to its pages."""
import sys

import pikepdf


def page_of(pdf, dest, names, depth=0):
    """The page object a destination names, else None."""
    if depth > 4 or dest is None:
        return None
    if isinstance(dest, pikepdf.Dictionary) and "/D" in dest:
        return page_of(pdf, dest.D, names, depth + 1)
    if isinstance(dest, (pikepdf.Name, pikepdf.String)):
        return page_of(pdf, names.get(str(dest)), names, depth + 1)
    if isinstance(dest, pikepdf.Array) and len(dest) > 0:
        first = dest[0]
        if isinstance(first, pikepdf.Dictionary) and first.is_indirect:
            return first
    return None


def destination(holder):
    if "/Dest" in holder:
        return holder.Dest
    action = holder.get("/A")
    if isinstance(action, pikepdf.Dictionary) and action.get("/S") == "/GoTo":
        return action.get("/D")
    return None


def main(path):
    pdf = pikepdf.open(path)
    pages = {page.objgen for page in pdf.pages}
    names = {}
    root = pdf.Root
    if isinstance(root.get("/Dests"), pikepdf.Dictionary):
        for key, value in root.Dests.items():
            names[key[1:] if key.startswith("/") else key] = value
    if "/Names" in root and "/Dests" in root.Names:
        for key, value in pikepdf.NameTree(root.Names.Dests).items():
            names[key] = value
    out = []

    def check(what, dest):
        page = page_of(pdf, dest, names)
        if page is not None and page.objgen not in pages:
            out.append(f"{what} -> {page.objgen}")

    for key in names:
        check(f"name {key!r}", names[key])
    seen = set()
    stack = []
    outlines = root.get("/Outlines")
    if isinstance(outlines, pikepdf.Dictionary) and "/First" in outlines:
        stack.append(outlines.First)
    while stack and len(seen) < 100000:
        item = stack.pop()
        if not isinstance(item, pikepdf.Dictionary) or item.objgen in seen:
            continue
        seen.add(item.objgen)
        check(f"outline {str(item.get('/Title', ''))!r}", destination(item))
        for key in ("/First", "/Next"):
            if key in item:
                stack.append(item[key])
    for number, page in enumerate(pdf.pages):
        for annot in page.obj.get("/Annots", []):
            if isinstance(annot, pikepdf.Dictionary) and annot.get("/Subtype") == "/Link":
                check(f"link on page {number + 1}", destination(annot))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
