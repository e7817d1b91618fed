#!/usr/bin/python3
"""Writes resources/GettingStarted.pdf, the document the app shows first.

One page on where files are and what the tools do, in DejaVu Sans
(an embedded TrueType subset from Debian's fonts-dejavu-core), set by the
same writer as scripts/make-sample.py. Deterministic: the same bytes on
every run with the same font.

    scripts/make-getting-started.py [OUTPUT]

Needs python3-fonttools (Debian's /usr/bin/python3 has it).
"""
import importlib.util
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
_spec = importlib.util.spec_from_file_location("make_sample", ROOT / "scripts" / "make-sample.py")
sample = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sample)

TITLE = "Getting started"
LINES = [
    (24, TITLE),
    (14, ""),
    (14, "Your files"),
    (11, "Documents open from your own Documents folder. Recent files"),
    (11, "are listed under Home; open any PDF from there or from the"),
    (11, "file manager. This document is read-only: saving it offers a"),
    (11, "copy in Documents."),
    (14, ""),
    (14, "The tools"),
    (11, "Open the tool switcher at the left edge to choose a tool:"),
    (11, "Home lists your files; the viewer shows the open document;"),
    (11, "Comment adds notes, highlights and drawings; Organize Pages"),
    (11, "turns, removes and reorders pages."),
]


def build():
    objects = sample.Objects()
    catalog = objects.reserve()
    pages = objects.reserve()
    font = sample.truetype_font(objects, "".join(text for _, text in LINES))
    ops = ["BT /T1 24 Tf 72 720 Td"]
    for size, text in LINES:
        ops.append(f"/T1 {size} Tf 0 -{round(size * 1.6)} Td ({sample.escape(text)}) Tj")
    ops.append("ET")
    content = objects.stream("", "\n".join(ops).encode())
    page = objects.add(f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] "
                       f"/Resources << /Font << /T1 {font} 0 R >> >> /Contents {content} 0 R >>")
    objects.put(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    objects.put(catalog, f"<< /Type /Catalog /Pages {pages} 0 R >>")
    info = objects.add(f"<< /Title ({TITLE}) /Producer (scripts/make-getting-started.py) >>")

    return objects.file(catalog, info)


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "resources" / "GettingStarted.pdf"
    target.write_bytes(build())


if __name__ == "__main__":
    main()
