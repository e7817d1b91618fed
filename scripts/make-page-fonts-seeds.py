#!/usr/bin/env python3
"""Writes the seeds of the page-fonts fuzz harness into tests/fixtures/fuzz/page_fonts/:
small PDF files whose pages use every kind of font the font layer builds,
the embedded programs taken from the font harnesses' own seeds.

Usage: make-page-fonts-seeds.py (from anywhere; writes below the project)
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
SEEDS = os.path.join(ROOT, 'tests', 'fixtures', 'fuzz')


def pdf(objects):
    """A file of the objects (bytes), object 1 the catalog, with a table."""
    out = bytearray(b'%PDF-1.7\n')
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % i + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for offset in offsets:
        out += b'%010d 00000 n \n' % offset
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    return bytes(out)


def stream(data, entries=b''):
    return b'<< /Length %d ' % len(data) + entries + b' >>\nstream\n' + data + b'\nendstream'


def page_with_font(font_objects, content=b'BT /F 12 Tf 10 10 Td (ABC) Tj ET'):
    """Catalog, pages, page (font 5 0 R as /F), content, then the font's objects."""
    return pdf([b'<< /Type /Catalog /Pages 2 0 R >>',
                b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
                b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R '
                b'/Resources << /Font << /F 5 0 R >> >> >>',
                stream(content)] + font_objects)


def read(*path):
    with open(os.path.join(SEEDS, *path), 'rb') as f:
        return f.read()


def main():
    out = os.path.join(SEEDS, 'page_fonts')
    os.makedirs(out, exist_ok=True)
    descriptor = b'<< /Type /FontDescriptor /Flags 32 /FontBBox [0 -200 1000 900] /Ascent 800 /Descent -200 %s >>'
    seeds = {
        'standard.pdf': page_with_font([b'<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold '
                                        b'/Encoding << /Differences [65 /afii10017 /Euro] >> >>']),
        'type1.pdf': page_with_font([
            b'<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Seed /FontDescriptor 6 0 R >>',
            descriptor % b'/FontFile 7 0 R', stream(read('type1', 'seed.pfa'))]),
        'cff.pdf': page_with_font([
            b'<< /Type /Font /Subtype /Type1 /BaseFont /S /FirstChar 65 /LastChar 67 /Widths [600 600 600] '
            b'/FontDescriptor 6 0 R >>',
            descriptor % b'/FontFile3 7 0 R', stream(read('cff', 'nimbus-sans-subset.cff'), b'/Subtype /Type1C')]),
        'truetype.pdf': page_with_font([
            b'<< /Type /Font /Subtype /TrueType /BaseFont /T /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>',
            descriptor % b'/FontFile2 7 0 R', stream(read('truetype', 'dejavu-sans-subset.ttf'))]),
        'cid-cff.pdf': page_with_font([
            b'<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [8 0 R] >>',
            descriptor % b'/FontFile3 7 0 R', stream(read('cff', 'cid-keyed.cff'), b'/Subtype /CIDFontType0C'),
            b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /C /FontDescriptor 6 0 R '
            b'/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> '
            b'/DW 500 /W [1 [600 700] 10 4294967295 300] /W2 [1 1 -1000 250 880] /DW2 [880 -1000] >>'],
            content=b'BT /F 12 Tf (\x00\x01\x00\x02\x00) Tj ET'),
        'cid-truetype.pdf': page_with_font([
            b'<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-V /DescendantFonts [8 0 R] >>',
            descriptor % b'/FontFile2 7 0 R', stream(read('truetype', 'dejavu-serif-italic-subset.ttf')),
            b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C /FontDescriptor 6 0 R /CIDToGIDMap 9 0 R '
            b'/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>',
            stream(b'\x00\x00\x00\x03\x00\x07')]),
        'cjk.pdf': page_with_font([
            b'<< /Type /Font /Subtype /Type0 /BaseFont /M /Encoding /90ms-RKSJ-V /DescendantFonts [6 0 R] >>',
            b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /M /FontDescriptor << /Flags 6 /FontBBox [0 0 1 1] '
            b'/Ascent 1 /Descent 0 >> /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>']),
        'type3.pdf': page_with_font([
            b'<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 750 750] '
            b'/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [65 /a /b] >> '
            b'/FirstChar 65 /LastChar 66 /Widths [800 800] /Resources << /Font << /F 5 0 R >> >> >>',
            stream(b'800 0 0 0 750 750 d1 0 0 750 750 re f'),
            stream(b'800 0 d0 BT /F 1 Tf (A) Tj ET')]),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
