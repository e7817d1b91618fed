#!/usr/bin/env python3
"""Writes the small PDF files of tests/fixtures/xref/: one per form of
cross-reference data a reader must handle, and the damaged forms repair must
recover. Every offset is computed, so the intact files are exact.

  scripts/make-xref-fixtures.py tests/fixtures/xref

Each file has the same document: a catalog, a page tree with one page
(MediaBox [0 0 200 100]) whose content stream draws a rectangle, and an Info
dictionary whose Title names the file's form. See the README written beside
them for what each file shows.
"""
import os
import struct
import sys
import zlib

CONTENT = b"0 0 1 rg 10 10 180 80 re f\n"


def base_objects(title):
    """Object number -> body bytes (without 'n 0 obj' / 'endobj')."""
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        4: b"<< /Length %d >>\nstream\n" % len(CONTENT) + CONTENT + b"\nendstream",
        5: b"<< /Title (" + title.encode() + b") /Producer (folivo fixtures) >>",
    }


FILE_ID = b"<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>"


class Writer:
    def __init__(self, prefix=b""):
        self.out = bytearray(prefix)
        self.header = len(prefix)  # offsets in the file are relative to %PDF
        self.out += b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
        self.offsets = {}

    def pos(self):
        return len(self.out) - self.header

    def obj(self, num, body, gen=0):
        self.offsets[num] = (self.pos(), gen)
        self.out += b"%d %d obj\n" % (num, gen) + body + b"\nendobj\n"

    def table(self, entries, eol=b"\r\n", width=20):
        """entries: list of (first, [(offset, gen, 'n'|'f'), ...])."""
        start = self.pos()
        self.out += b"xref\n"
        for first, rows in entries:
            self.out += b"%d %d\n" % (first, len(rows))
            for offset, gen, kind in rows:
                row = b"%010d %05d %s" % (offset, gen, kind.encode())
                row += eol if width == 20 else b"\n"
                assert len(row) == width, row
                self.out += row
        return start

    def trailer(self, dictionary, startxref):
        self.out += b"trailer\n" + dictionary + b"\nstartxref\n%d\n%%%%EOF\n" % startxref

    def startxref(self, offset):
        self.out += b"startxref\n%d\n%%%%EOF\n" % offset

    def full_table(self, size):
        rows = [(0, 65535, "f")]
        for n in range(1, size):
            off, gen = self.offsets[n]
            rows.append((off, gen, "n"))
        return [(0, rows)]

    def data(self):
        return bytes(self.out)


def classic(title, eol=b"\r\n", width=20, prefix=b""):
    w = Writer(prefix)
    for n, body in base_objects(title).items():
        w.obj(n, body)
    start = w.table(w.full_table(6), eol, width)
    w.trailer(b"<< /Size 6 /Root 1 0 R /Info 5 0 R /ID [" + FILE_ID + b"] >>", start)
    return w


def xref_stream_body(rows, size, widths=(1, 2, 1), extra=b"", index=None, compress=True):
    """rows: list of (type, field2, field3) for consecutive numbers."""
    data = b""
    for t, f2, f3 in rows:
        data += t.to_bytes(widths[0], "big") + f2.to_bytes(widths[1], "big") + f3.to_bytes(widths[2], "big")
    filt = b""
    if compress:
        data = zlib.compress(data)
        filt = b" /Filter /FlateDecode"
    idx = b"" if index is None else b" /Index [" + b" ".join(b"%d" % i for i in index) + b"]"
    head = b"<< /Type /XRef /Size %d /W [%d %d %d]%s%s /Length %d%s >>" % (
        size, widths[0], widths[1], widths[2], idx, filt, len(data), extra)
    return head + b"\nstream\n" + data + b"\nendstream"


def object_stream_body(objects):
    """objects: list of (num, body). Returns the /Type /ObjStm object body."""
    bodies = b""
    pairs = []
    for num, body in objects:
        pairs.append(b"%d %d" % (num, len(bodies)))
        bodies += body + b"\n"
    header = b" ".join(pairs) + b"\n"
    data = zlib.compress(header + bodies)
    return (b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
            % (len(objects), len(header), len(data)) + data + b"\nendstream")


def with_xref_stream(title, compress=True, widths=(1, 2, 1)):
    w = Writer()
    for n, body in base_objects(title).items():
        w.obj(n, body)
    xref_num = 6
    xref_pos = w.pos()
    rows = [(0, 0, 255)] + [(1, w.offsets[n][0], 0) for n in range(1, 6)] + [(1, xref_pos, 0)]
    w.obj(xref_num, xref_stream_body(rows, 7, widths, b" /Root 1 0 R /Info 5 0 R /ID [" + FILE_ID + b"]",
                                     compress=compress))
    w.startxref(xref_pos)
    return w


def with_object_stream(title):
    objs = base_objects(title)
    w = Writer()
    # The content stream (4) cannot live in an object stream; the rest does.
    w.obj(4, objs[4])
    w.obj(6, object_stream_body([(1, objs[1]), (2, objs[2]), (3, objs[3]), (5, objs[5])]))
    xref_pos = w.pos()
    rows = [(0, 0, 255), (2, 6, 0), (2, 6, 1), (2, 6, 2), (1, w.offsets[4][0], 0), (2, 6, 3),
            (1, w.offsets[6][0], 0), (1, xref_pos, 0)]
    w.obj(7, xref_stream_body(rows, 8, extra=b" /Root 1 0 R /Info 5 0 R /ID [" + FILE_ID + b"]"))
    w.startxref(xref_pos)
    return w


def hybrid(title):
    """A classic table for readers that know only tables, and an XRefStm for
    the objects in an object stream. Info (5) lives only in the object stream."""
    objs = base_objects(title)
    w = Writer()
    for n in (1, 2, 3, 4):
        w.obj(n, objs[n])
    w.obj(6, object_stream_body([(5, objs[5])]))
    xrefstm_pos = w.pos()
    rows = [(2, 6, 0)]  # object 5 only
    w.obj(7, xref_stream_body(rows, 8, index=[5, 1], extra=b" /Root 1 0 R"))
    rows = [(0, 65535, "f")] + [(w.offsets[n][0], 0, "n") for n in (1, 2, 3, 4)]
    # 5 is free in the table: a table-only reader does not know it.
    rows += [(0, 0, "f"), (w.offsets[6][0], 0, "n"), (w.offsets[7][0], 0, "n")]
    start = w.table([(0, rows)])
    w.trailer(b"<< /Size 8 /Root 1 0 R /Info 5 0 R /XRefStm %d /ID [" % xrefstm_pos + FILE_ID + b"] >>", start)
    return w


def incremental(title, stream_update=False):
    """The original file, then an update that replaces Info and the MediaBox."""
    w = with_xref_stream("original") if stream_update else classic("original")
    first_xref = int(w.data().rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    w.obj(5, b"<< /Title (" + title.encode() + b") /Producer (folivo fixtures) >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 150] /Contents 4 0 R >>")
    if stream_update:
        xref_pos = w.pos()
        rows = [(1, w.offsets[3][0], 0), (1, w.offsets[5][0], 0), (1, xref_pos, 0)]
        w.obj(8, xref_stream_body(rows, 9, index=[3, 1, 5, 1, 8, 1],
                                  extra=b" /Root 1 0 R /Info 5 0 R /Prev %d /ID [" % first_xref + FILE_ID + b"]"))
        w.startxref(xref_pos)
    else:
        start = w.table([(3, [(w.offsets[3][0], 0, "n")]), (5, [(w.offsets[5][0], 0, "n")])])
        w.trailer(b"<< /Size 6 /Root 1 0 R /Info 5 0 R /Prev %d /ID [" % first_xref + FILE_ID + b"] >>", start)
    return w


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {}

    files["table-20-crlf.pdf"] = classic("table-20-crlf").data()
    files["table-20-space-lf.pdf"] = classic("table-20-space-lf", eol=b" \n").data()
    files["table-19.pdf"] = classic("table-19", width=19).data()
    files["header-offset.pdf"] = classic("header-offset", prefix=b"GARBAGE BEFORE THE HEADER\n").data()
    files["xref-stream.pdf"] = with_xref_stream("xref-stream").data()
    files["xref-stream-uncompressed.pdf"] = with_xref_stream("xref-stream-uncompressed", compress=False).data()
    files["xref-stream-wide.pdf"] = with_xref_stream("xref-stream-wide", widths=(2, 8, 2)).data()
    files["object-stream.pdf"] = with_object_stream("object-stream").data()
    files["hybrid.pdf"] = hybrid("hybrid").data()
    files["incremental.pdf"] = incremental("incremental").data()
    files["incremental-stream.pdf"] = incremental("incremental-stream", stream_update=True).data()

    # Damaged forms: each must open through repair (or the chain's tolerance).
    good = classic("damaged").data()
    files["damaged-truncated.pdf"] = good[: good.index(b"xref\n") + 40]
    sx = good.rindex(b"startxref\n") + len(b"startxref\n")
    end = good.index(b"\n", sx)
    files["damaged-wrong-startxref.pdf"] = good[:sx] + b"%d" % (int(good[sx:end]) - 7) + good[end:]
    x0 = good.index(b"xref\n")
    t0 = good.index(b"trailer")
    files["damaged-zeroed-table.pdf"] = good[:x0] + b"\0" * (t0 - x0) + good[t0:]
    files["damaged-no-eof.pdf"] = good[: good.rindex(b"%%EOF") - 1]  # ends in the offset's digits
    files["damaged-garbage-tail.pdf"] = good + b"\x00garbage after the end\n" * 40
    files["damaged-trailer-no-size.pdf"] = good.replace(b"/Size 6 ", b"")
    loop = classic("damaged-prev-loop")
    data = loop.data()
    start = int(data.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    files["damaged-prev-loop.pdf"] = data.replace(b"/Size 6 ", b"/Size 6 /Prev %d " % start)

    # Cross-reference streams whose numbers lie.
    ws = with_xref_stream("damaged-xref-width").data()
    files["damaged-xref-width.pdf"] = ws.replace(b"/W [1 2 1]", b"/W [1 9 1]")
    files["damaged-xref-index.pdf"] = ws.replace(b"/Size 7 /W", b"/Size 7 /Index [0 50] /W")
    files["damaged-xref-size-zero.pdf"] = ws.replace(b"/Size 7 ", b"/Size 0 ")

    readme = ["# Cross-reference fixtures", "",
              "Written by scripts/make-xref-fixtures.py; do not edit by hand.", "",
              "Every file holds one page (MediaBox [0 0 200 100], or [0 0 300 150] after an",
              "update) and an Info Title naming the file.", "",
              "| file | shows |", "|---|---|"]
    notes = {
        "table-20-crlf.pdf": "classic table, 20-byte entries ending CR LF",
        "table-20-space-lf.pdf": "classic table, 20-byte entries ending space LF",
        "table-19.pdf": "classic table, 19-byte entries ending LF alone",
        "header-offset.pdf": "26 bytes before %PDF: every offset is relative to the header",
        "xref-stream.pdf": "cross-reference stream, Flate, W [1 2 1]",
        "xref-stream-uncompressed.pdf": "cross-reference stream without a filter",
        "xref-stream-wide.pdf": "cross-reference stream, W [2 8 2]",
        "object-stream.pdf": "catalog, pages, page and Info in one object stream",
        "hybrid.pdf": "table plus XRefStm; Info (5) is only in the object stream",
        "incremental.pdf": "classic update with Prev: Title 'incremental', MediaBox [0 0 300 150]",
        "incremental-stream.pdf": "stream update with Prev and Index [3 1 5 1 8 1]",
        "damaged-truncated.pdf": "cut inside the table: no trailer, no startxref",
        "damaged-wrong-startxref.pdf": "startxref points 7 bytes before the table",
        "damaged-zeroed-table.pdf": "the table's bytes overwritten with NULs",
        "damaged-no-eof.pdf": "ends in the startxref offset's last digit: no end of line, no %%EOF",
        "damaged-garbage-tail.pdf": "garbage after %%EOF",
        "damaged-trailer-no-size.pdf": "trailer without Size",
        "damaged-prev-loop.pdf": "the section's Prev points at itself",
        "damaged-xref-width.pdf": "cross-reference stream with a 9-byte field width",
        "damaged-xref-index.pdf": "Index claims 50 entries, the data holds 7",
        "damaged-xref-size-zero.pdf": "cross-reference stream with Size 0",
    }
    for name in sorted(files):
        with open(os.path.join(out, name), "wb") as f:
            f.write(files[name])
        readme.append(f"| `{name}` | {notes[name]} |")
    with open(os.path.join(out, "README.md"), "w") as f:
        f.write("\n".join(readme) + "\n")


if __name__ == "__main__":
    main()
