"""Test support: writes a portfolio with folders for the portfolio screen.

The root holds the folders "docs" and "pictures" and five files: a page of
PDF, a text, and names that climb ("../x"), are absolute ("/etc/x") or are
300 bytes long; "docs" holds a report and the folder "2024", which holds
one file and a name with a NUL. With --default the collection opens its
first entry by itself (a hidden list view).

Usage: make_portfolio_folders.py OUT.pdf [--default]
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

out = sys.argv[1]
pdf = pikepdf.new()
pdf.add_blank_page()


def page_pdf():
    inner = pikepdf.new()
    inner.add_blank_page(page_size=(200, 200))
    content = pikepdf.Stream(inner, b"BT /F1 24 Tf 20 100 Td (attached) Tj ET")
    page = inner.pages[0]
    page.obj.Contents = inner.make_indirect(content)
    page.obj.Resources = Dictionary(Font=Dictionary(F1=Dictionary(Type=Name.Font, Subtype=Name.Type1,
                                                                  BaseFont=Name.Helvetica)))
    import io
    buffer = io.BytesIO()
    inner.save(buffer)
    return buffer.getvalue()


# (folder ID, name, bytes), in the name tree's key order.
files = [
    (0, "a-page.pdf", page_pdf()),
    (0, "b-notes.txt", b"notes of the root\n" * 40),
    (0, "../x", b"climbs\n"),
    (0, "/etc/x", b"absolute\n"),
    (0, "n" * 300, b"long\n"),
    (1, "report.txt", b"the report\n" * 100),
    (3, "q1.txt", b"first quarter\n"),
    (3, "q\x00.txt", b"nul\n"),
]
for index, (folder, name, data) in enumerate(files):
    key = "<%d>%02d" % (folder, index)
    pdf.attachments[key] = pikepdf.AttachedFileSpec(pdf, data, filename=name)

root = pdf.make_indirect(Dictionary(Type=Name.Folder, ID=0, Name=String("")))
docs = pdf.make_indirect(Dictionary(Type=Name.Folder, ID=1, Name=String("docs"), Parent=root))
pictures = pdf.make_indirect(Dictionary(Type=Name.Folder, ID=2, Name=String("pictures"), Parent=root))
year = pdf.make_indirect(Dictionary(Type=Name.Folder, ID=3, Name=String("2024"), Parent=docs))
root.Child = docs
docs.Next = pictures
docs.Child = year
collection = Dictionary(Type=Name.Collection, Folders=root, View=Name.D)
if "--default" in sys.argv[2:]:
    collection.View = Name.H
    collection.D = String("<0>00")
pdf.Root.Collection = collection
pdf.save(out)
