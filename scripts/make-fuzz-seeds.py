#!/usr/bin/env python3
"""Writes the seeds of the whole-file and stream-chain fuzz harnesses.

tests/fixtures/fuzz/store_open/: the one-page cross-reference fixture
table-19.pdf encrypted by qpdf (Debian) at every revision, with and without
object streams and a user password, and a page tree of nested Pages nodes
with inherited attributes, a page written twice and a lying Count, written
here.

tests/fixtures/fuzz/stream_filters/: stream dictionaries and data in the
layout the harness reads (entries, "\\n--\\n", data, and optionally a second
stream's entries and data): every case of tests/fixtures/filters/cases.txt,
chains of several filters with per-filter parameters, parameters held in
another object, inline-image abbreviations, a JBIG2 page with its globals
stream (from the JBIG2 harness's seeds), a JPEG 2000 codestream of
tests/fixtures/jp2k and a JPEG made by cjpeg.

    scripts/make-fuzz-seeds.py       # rewrite both seed folders' generated files
"""
import base64
import os
import subprocess
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FUZZ = os.path.join(ROOT, "tests", "fixtures", "fuzz")
SEPARATOR = b"\n--\n"


def write(folder, name, data):
    os.makedirs(os.path.join(FUZZ, folder), exist_ok=True)
    with open(os.path.join(FUZZ, folder, name), "wb") as f:
        f.write(data)


def read(*path):
    with open(os.path.join(ROOT, *path), "rb") as f:
        return f.read()


# ---- store_open

ENCRYPTIONS = [
    ("r2", ["", "owner", "40"], []),
    ("r3", ["", "owner", "128", "--use-aes=n"], []),
    ("r4-aes", ["", "owner", "128", "--use-aes=y"], ["--object-streams=generate"]),
    ("r4-rc4-user", ["user", "owner", "128", "--use-aes=n", "--force-V4"], []),
    ("r5", ["", "owner", "256", "--force-R5"], []),
    ("r6", ["", "owner", "256"], ["--object-streams=generate"]),
    ("r6-user", ["user", "owner", "256"], []),
]


def encrypted_seeds():
    source = os.path.join(ROOT, "tests", "fixtures", "xref", "table-19.pdf")
    with tempfile.TemporaryDirectory() as tmp:
        for name, arguments, layout in ENCRYPTIONS:
            out = os.path.join(tmp, name + ".pdf")
            subprocess.run(["qpdf", "--static-id", "--static-aes-iv", *layout, "--allow-weak-crypto", "--encrypt",
                            *arguments, "--", source, out], check=True)
            with open(out, "rb") as f:
                write("store_open", "encrypted-%s.pdf" % name, f.read())


def pdf_file(objects, root=1):
    """A PDF file of the objects (number -> body) with a correct table."""
    out = b"%PDF-1.7\n"
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    size = max(objects) + 1
    table = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % size
    for n in range(1, size):
        out += (b"%010d 00000 n\r\n" % offsets[n]) if n in offsets else b"0000000000 00000 f\r\n"
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, table)
    return out


def page_tree_seed():
    content = b"0 0 1 rg 10 10 80 80 re f"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] /Count 6 /MediaBox [0 0 200 100]"
           b" /Rotate 90 >>",
        3: b"<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
        4: b"<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R 7 0 R] /Count 2"
           b" /Resources << >> >>",
        5: b"<< /Type /Page /Parent 3 0 R /Contents 10 0 R >>",
        6: b"<< /Type /Page /Parent 3 0 R /CropBox [0 0 50 50] >>",
        7: b"<< /Type /Page /Parent 4 0 R /Contents [10 0 R 10 0 R] >>",
        8: b"<< /Parent 4 0 R /MediaBox [0 0 300 150] >>",
        9: b"<< /Type /Page /Parent 2 0 R >>",
        10: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    }
    write("store_open", "page-tree.pdf", pdf_file(objects))


# ---- stream_filters

def stream_seed(name, entries, data, other=None):
    seed = entries + SEPARATOR + data
    if other is not None:
        seed += SEPARATOR + other[0] + SEPARATOR + other[1]
    write("stream_filters", name, seed)


def parameters(words):
    entries = []
    for word in words:
        key, value = word.split("=")
        entries.append(b"/%s %s" % (key.encode(), value.encode()))
    return b"<< " + b" ".join(entries) + b" >>"


def run_length(data):
    out = b""
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out += bytes([len(chunk) - 1]) + chunk
    return out + b"\x80"


def filter_cases():
    with open(os.path.join(ROOT, "tests", "fixtures", "filters", "cases.txt")) as f:
        rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
    for name, source, filter_name, *words in rows:
        data = read("tests", "fixtures", "filters", source + ".in")
        entries = b"/Filter /" + filter_name.encode()
        if words:
            entries += b" /DecodeParms " + parameters(words)
        stream_seed(name, entries, data)


def chains():
    text = b"BT /F1 12 Tf 72 712 Td (Hello, world) Tj ET\n" * 8
    rows = bytes(range(16)) * 6
    png = b"".join(b"\x02" + rows[i:i + 12] for i in range(0, len(rows), 12))
    stream_seed("chain_hex_flate_png",
                b"/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12"
                b" /Columns 4 /Colors 3 >>]",
                zlib.compress(png).hex().encode() + b">")
    stream_seed("chain_a85_rl", b"/Filter [/ASCII85Decode /RunLengthDecode]",
                base64.a85encode(run_length(text)) + b"~>")
    stream_seed("flate_params_by_reference",
                b"/Filter /FlateDecode /DecodeParms 2 0 R", zlib.compress(text),
                (b"/Predictor 1", b""))
    stream_seed("abbreviations", b"/F [/AHx /Fl] /DP [null << /Predictor 2 /BPC 8 /Colors 1"
                b" /Columns 12 >>]", b"", (b"/F [/AHx /Fl] /DP [null << /Predictor 2 /BPC 8"
                                            b" /Colors 1 /Columns 12 >>]",
                                            zlib.compress(rows).hex().encode() + b">"))
    stream_seed("lzw_early_change", b"/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
                read("tests", "fixtures", "filters", "lzw_grey.in"))
    stream_seed("run_length", b"/Filter /RunLengthDecode", run_length(text))


def images():
    for name in ("halftone_striped", "symbols_text", "mmr_generic"):
        seed = read("tests", "fixtures", "fuzz", "jbig2_decode_page", name)
        globals_length = seed[0] << 8 | seed[1]
        globals_data, page = seed[2:2 + globals_length], seed[2 + globals_length:]
        if globals_data:
            stream_seed("jbig2_" + name,
                        b"/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 2 0 R >>", page,
                        (b"", globals_data))
        else:
            stream_seed("jbig2_" + name, b"/Filter /JBIG2Decode", page)
    stream_seed("jpx_rgb", b"/Filter /JPXDecode", read("tests", "fixtures", "jp2k", "rgb.j2k"))
    stream_seed("jpx_hex_rgba", b"/Filter [/AHx /JPXDecode]", b"", (
        b"/Filter [/AHx /JPXDecode]",
        read("tests", "fixtures", "jp2k", "rgba.j2k").hex().encode() + b">"))
    jpeg = subprocess.run(["cjpeg", os.path.join(ROOT, "tests", "fixtures", "jp2k", "g.pgm")],
                          check=True, capture_output=True).stdout
    stream_seed("dct_grey", b"/Filter /DCTDecode", jpeg)
    stream_seed("dct_abbreviated", b"", b"", (b"/F /DCT", jpeg))


def main():
    encrypted_seeds()
    page_tree_seed()
    filter_cases()
    chains()
    images()


if __name__ == "__main__":
    main()
