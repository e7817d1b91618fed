"""Test support: writes a portfolio whose embedded files test extraction:
two ordinary files, names that climb, are absolute, hold a NUL or are 300
bytes long, and a Flate bomb (64 MiB of zeros in about 64 KB).

Usage: make_portfolio.py OUT.pdf
"""
import random
import sys
import zlib

import pikepdf
from pikepdf import Name, Dictionary
out = sys.argv[1]
pdf = pikepdf.new()
pdf.add_blank_page()
random.seed(7)
files = [
    ("report.txt", b"quarterly figures\n" * 50),
    ("data.bin", bytes(random.getrandbits(8) for _ in range(100000))),
    ("../up.txt", b"climbs\n"),
    ("/etc/passwd-copy", b"absolute\n"),
    ("a\x00b.txt", b"nul\n"),
    ("n" * 300, b"long\n"),
]
for name, data in files:
    spec = pikepdf.AttachedFileSpec(pdf, data, filename=name)
    pdf.attachments[name] = spec
# A Flate bomb: 64 MiB of zeros in about 64 KB.
pdf.attachments["bomb.bin"] = pikepdf.AttachedFileSpec(pdf, b"x", filename="bomb.bin")
pdf.attachments["bomb.bin"].obj.EF.F.write(zlib.compress(b"\0" * (64 << 20), 9), filter=Name.FlateDecode)
pdf.Root.Collection = Dictionary(Type=Name.Collection)
pdf.save(out)
