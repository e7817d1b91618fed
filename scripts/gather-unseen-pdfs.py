#!/usr/bin/python3
"""Gathers real-world PDFs from outside the shared corpus, for measuring
render-check and text-check on files the engine was not tuned on.

Usage: gather-unseen-pdfs.py OUT [--packages P ...]

Downloads Debian documentation packages (apt-get download; run apt-get update
once first), unpacks them in a temporary folder and copies their PDFs
(gzipped ones unpacked) into OUT as PACKAGE__NAME.pdf. The set mixes
producers: pdfTeX, XeTeX, LuaTeX, dvipdfmx, Ghostscript from dvips, Acrobat
Distiller, LibreOffice, cairo, gropdf, iText. pdfTeX makes about half of the
files, so only every second of those (in path order) is kept; files over
25 MB are left out. The same packages give the same files. Then:

    scripts/render-check.py build/release/tools/folivo --corpus OUT
    scripts/text-check.py build/release/tools/folivo --corpus OUT

Keep OUT outside the repository.
"""
import argparse
import gzip
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PACKAGES = [
    "texlive-latex-recommended-doc", "texlive-fonts-recommended-doc", "texlive-humanities-doc",
    "texlive-metapost-doc", "asymptote-doc", "gnuplot-doc", "octave-doc", "r-doc-pdf", "groff",
    "developers-reference", "freedombox-doc-en", "expeyes-doc-en", "fonts-sil-charis",
    "fonts-sil-andika", "fonts-sil-scheherazade", "fonts-sil-abyssinica", "fonts-sil-padauk",
    "fonts-sil-annapurna", "fonts-sil-lateef", "fonts-linuxlibertine",
]
MAX_BYTES = 25_000_000
PDFTEX = re.compile(rb"^(MiKTeX )?pdf(e)?TeX", re.IGNORECASE)


def producer(pdf):
    said = subprocess.run(["pdfinfo", str(pdf)], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout
    for line in said.splitlines():
        if line.startswith(b"Producer:"):
            return line[len(b"Producer:"):].strip()
    return b""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--packages", nargs="+", default=PACKAGES)
    args = parser.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        subprocess.run(["apt-get", "download", *args.packages], cwd=work, check=True)
        found = []
        for deb in sorted(work.glob("*.deb")):
            package = deb.name.split("_")[0]
            tree = work / "x" / package
            tree.mkdir(parents=True)
            subprocess.run(["dpkg", "-x", str(deb), str(tree)], check=True)
            for packed in sorted(tree.rglob("*.pdf.gz")):
                with gzip.open(packed) as source, open(packed.with_suffix(""), "wb") as target:
                    shutil.copyfileobj(source, target)
            found += [(package, pdf) for pdf in sorted(tree.rglob("*.pdf"))
                      if pdf.is_file() and pdf.stat().st_size <= MAX_BYTES]
        pdftex = [entry for entry in found if PDFTEX.match(producer(entry[1]))]
        others = [entry for entry in found if entry not in pdftex]
        taken = sorted(others + pdftex[::2], key=lambda entry: str(entry[1]))
        names = set()
        for package, pdf in taken:
            short = package.replace("texlive-", "tl-").replace("-doc", "").replace("fonts-", "")
            name = f"{short}__{pdf.name}"
            while name in names:
                name = name[:-len(".pdf")] + "_2.pdf"
            names.add(name)
            shutil.copyfile(pdf, out / name)
    print(f"{len(taken)} PDFs in {out} ({len(found)} found, {len(pdftex)} from pdfTeX)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
