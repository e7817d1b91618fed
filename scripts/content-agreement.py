#!/usr/bin/python3
"""Compares what `folivo content` prints for pages of PDF files with the
content-stream instructions a second tokenizer finds (pikepdf's
parse_content_stream, Debian python3-pikepdf), after the same expansion:
paths as m/l/c/h and their painting operator (re, v, y, s, b, b*, F
expanded), ' and " as T*, Tw, Tc and Tj, text operators outside BT ... ET
inside the BT and ET folivo adds around them. Numbers agree within a relative
1e-9; strings, names, arrays and dictionaries exactly; an inline image by its
dictionary and the length of its data up to the white space before EI.

Differences that folivo explains are counted apart: a page whose content
folivo reports damaged (it drops the operators it refuses), numbers with
more than nine fraction digits (folivo reads nine), operators folivo leaves
out on purpose (a Q or ET with nothing open, gs and Do of missing
resources, Do of a PostScript XObject).

    content-agreement.py FOLIVO [--pages-per-file K] [--max-pages N]
                         [--list FILE] [--forms] [--verbose] [PDF ...]

With --forms, `folivo content --forms` is compared: the content of each
form XObject a Do plays follows the Do (its indentation dropped), and on the
second tokenizer's side the form's own instructions, expanded the same way,
follow it too (a form already open further up is not entered again).
Documents with optional content are passed over in this mode.

Without PDF arguments, every .pdf of ../shared/corpus is tried in a fixed
order. With --list, the files (and optionally pages, "path page") come from a
list; relative paths there are below ../shared/corpus. Exit 0 when every compared page agrees or differs only for an explained
reason; 1 otherwise; 2 when pikepdf is missing.
"""

import argparse
import math
import os
import re
import subprocess
import sys
from decimal import Decimal

try:
    import pikepdf
except ImportError:
    print("pikepdf is not installed (Debian python3-pikepdf)", file=sys.stderr)
    sys.exit(2)

WHITE = b"\x00\t\n\x0c\r "
DELIMITERS = b"()<>[]{}/%"
OPERATORS = set(
    "b B b* B* BDC BI BMC BT BX c cm CS cs d d0 d1 Do DP EI EMC ET EX f F f* G g gs h i ID j J "
    "K k l m M MP n q Q re RG rg ri s S SC sc SCN scn sh T* Tc Td TD Tf Tj TJ TL Tm Tr Ts Tw Tz "
    "v w W W* y ' \"".split()
)
INTENTS = {"Perceptual", "RelativeColorimetric", "Saturation", "AbsoluteColorimetric"}


# ---- Values, as both sides are compared.

def norm(value):
    """A pikepdf operand as a comparable value."""
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float, Decimal)):
        return float(value)
    if isinstance(value, pikepdf.Name):
        return ("name", name_bytes(value))
    if isinstance(value, pikepdf.String):
        return ("str", bytes(value))
    if isinstance(value, pikepdf.Array):
        return [norm(v) for v in value]
    if isinstance(value, pikepdf.Dictionary):
        return ("dict", sorted((name_bytes_of_key(k), norm(v)) for k, v in value.items()))
    if value is None:
        return None
    try:
        if value.is_indirect:
            return ("ref", value.objgen)
    except Exception:
        pass
    return ("other", repr(value))


def name_bytes(name):
    return unescape_name(str(name)[1:].encode("latin-1", "replace"))


def name_bytes_of_key(key):
    return unescape_name(key[1:].encode("latin-1", "replace"))


def unescape_name(raw):
    out = bytearray()
    i = 0
    while i < len(raw):
        c = raw[i]
        if c == ord("#") and re.match(rb"[0-9A-Fa-f]{2}", raw[i + 1 : i + 3]):
            out.append(int(raw[i + 1 : i + 3], 16))
            i += 3
        else:
            out.append(c)
            i += 1
    return bytes(out)


def tokenize(line):
    """folivo's printed syntax: numbers, /names, <hex>, [ ] << >>, keywords."""
    tokens = []
    i = 0
    data = line.encode("latin-1")
    while i < len(data):
        c = data[i : i + 1]
        if c in (b" ", b"\t"):
            i += 1
        elif data.startswith(b"<<", i) or data.startswith(b">>", i):
            tokens.append(data[i : i + 2].decode())
            i += 2
        elif c in (b"[", b"]"):
            tokens.append(c.decode())
            i += 1
        elif c == b"<":
            j = data.index(b">", i)
            tokens.append(("str", bytes.fromhex(data[i + 1 : j].decode())))
            i = j + 1
        elif c == b"/":
            j = i + 1
            while j < len(data) and data[j] not in WHITE and data[j] not in DELIMITERS:
                j += 1
            tokens.append(("name", unescape_name(data[i + 1 : j])))
            i = j
        else:
            j = i
            while j < len(data) and data[j] not in WHITE and data[j] not in b"[]<>/":
                j += 1
            word = data[i:j].decode("latin-1")
            try:
                tokens.append(float(word))
            except ValueError:
                tokens.append(("word", word))
            i = j
    return tokens


def build(tokens):
    """Nested values from tokens; keywords stay words."""
    stack = [[]]
    kinds = []
    for token in tokens:
        if token in ("[", "<<"):
            stack.append([])
            kinds.append(token)
        elif token in ("]", ">>"):
            items = stack.pop()
            kind = kinds.pop()
            if kind == "[":
                stack[-1].append(items)
            else:
                pairs = [(items[k][1], items[k + 1]) for k in range(0, len(items) - 1, 2)]
                stack[-1].append(("dict", sorted(pairs)))
        elif token == ("word", "true"):
            stack[-1].append(True)
        elif token == ("word", "false"):
            stack[-1].append(False)
        elif token == ("word", "null"):
            stack[-1].append(None)
        elif token == ("word", "R") and len(stack[-1]) >= 2:
            generation = stack[-1].pop()
            number = stack[-1].pop()
            stack[-1].append(("ref", (int(number), int(generation))))
        else:
            stack[-1].append(token)
    return stack[0]


def folivo_instructions(text):
    instructions = []
    for line in text.splitlines():
        m = re.match(r"^BI (.*) ID \[(\d+) bytes\] EI$", line)
        if m:
            items = build(tokenize(m.group(1)))
            pairs = [(items[k][1], items[k + 1]) for k in range(0, len(items) - 1, 2)]
            instructions.append(("BI", [("dict", sorted(pairs)), float(m.group(2))]))
            continue
        values = build(tokenize(line))
        if not values or not isinstance(values[-1], tuple) or values[-1][0] != "word":
            instructions.append(("?", values))
            continue
        instructions.append((values[-1][1], values[:-1]))
    return instructions


# ---- The second tokenizer's instructions, expanded as folivo prints them.

PAINTING = {"S": "S", "s": "S", "f": "f", "F": "f", "f*": "f*", "B": "B", "B*": "B*", "b": "B",
            "b*": "B*", "n": "n"}
# Text operators: outside BT ... ET folivo opens a text object for them.
TEXT_OPERATORS = {"Td", "TD", "Tm", "T*", "Tj", "TJ", "'", '"'}
# Operators before which folivo closes a text object it opened itself.
ENDS_IMPLICIT_TEXT = {"q", "Q", "BT", "m", "l", "c", "v", "y", "h", "re", "W", "W*",
                      "Do"} | set(PAINTING)


def expand(instructions):
    """The instructions as folivo's display list plays them: a path is one
    entry at its painting operator (its points, then W or W* when it clips,
    then the operator), so what comes between a path's construction and its
    painting plays first; points before a path begins, or a path painted
    from the page level, are dropped as the writer drops them. Text
    operators outside BT ... ET get the BT folivo opens for them, and the ET
    it closes that text object with (before the next operator of
    ENDS_IMPLICIT_TEXT, at an ET, at the end)."""
    out = []
    current = start = (0.0, 0.0)
    depth = 0
    in_text = False
    implicit_text = False
    path = []         # the points of the path being built
    state = "page"    # "page", "path" (after m or re), "clip" (after W or W*)
    clip = None
    for instruction in instructions:
        op = str(instruction.operator)
        operands = list(instruction.operands)
        if op == "INLINE IMAGE":
            image = operands[0]
            items = list(image._image_object)
            pairs = sorted(
                (name_bytes(items[k]), norm(items[k + 1])) for k in range(0, len(items) - 1, 2)
            )
            raw = bytes(image._data._inline_image_raw_bytes())
            out.append(("BI", [("dict", pairs), float(len(raw.rstrip(WHITE)))]))
            continue
        values = [norm(o) for o in operands]
        nums = [v for v in values if isinstance(v, float)]
        if op not in OPERATORS or op in ("d0", "d1"):
            continue
        if implicit_text and op in ENDS_IMPLICIT_TEXT:
            out.append(("ET", []))
            in_text = implicit_text = False
        elif op in TEXT_OPERATORS and not in_text and state == "page":
            out.append(("BT", []))
            in_text = implicit_text = True
        if op in ("m", "re") and state != "path":
            path = []
        if op == "re" and len(nums) >= 4:
            x, y, w, h = nums[-4:]
            path += [("m", [x, y]), ("l", [x + w, y]), ("l", [x + w, y + h]), ("l", [x, y + h]),
                     ("h", [])]
            current = start = (x, y)
            state = "path"
        elif op == "v" and len(nums) >= 4:
            path.append(("c", [current[0], current[1]] + nums[-4:]))
            current = tuple(nums[-2:])
        elif op == "y" and len(nums) >= 4:
            path.append(("c", nums[-4:] + nums[-2:]))
            current = tuple(nums[-2:])
        elif op in ("m", "l", "c") and len(nums) >= 2:
            count = {"m": 2, "l": 2, "c": 6}[op]
            path.append((op, nums[-count:]))
            current = tuple(nums[-2:])
            if op == "m":
                start = current
                state = "path"
        elif op == "h":
            path.append(("h", []))
            current = start
        elif op in ("W", "W*"):
            state = "clip"
            clip = op
        elif op in PAINTING:
            if op in ("s", "b", "b*"):
                path.append(("h", []))
                current = start
            if state == "page":
                path = []
            out += path
            if clip:
                out.append((clip, []))
            out.append((PAINTING[op], []))
            path, clip, state = [], None, "page"
        elif op == "'":
            out += [("T*", []), ("Tj", values[-1:])]
        elif op == '"':
            out += [("Tw", values[-3:-2]), ("Tc", values[-2:-1]), ("T*", []),
                    ("Tj", values[-1:])]
        elif op in ("SCN", "scn") and not (values and isinstance(values[-1], tuple)
                                             and values[-1][0] == "name"):
            out.append((op[:-1], values))
        elif op == "ri":
            name = values[-1][1].decode("latin-1") if values else ""
            out.append(("ri", [("name", (name if name in INTENTS else
                                         "RelativeColorimetric").encode())]))
        elif op == "q":
            depth += 1
            out.append((op, values))
        elif op == "Q":
            if depth > 0:
                depth -= 1
                out.append((op, values))
        elif op == "BT":
            in_text = True
            out.append((op, values))
        elif op == "ET":
            if in_text:
                in_text = implicit_text = False
                out.append((op, values))
        else:
            out.append((op, values))
    if implicit_text:
        out.append(("ET", []))
    return out


# ---- Comparison.

OPERAND_COUNTS = {
    "cm": 6, "w": 1, "J": 1, "j": 1, "M": 1, "i": 1, "m": 2, "l": 2, "c": 6, "Td": 2, "TD": 2,
    "Tm": 6, "Tc": 1, "Tw": 1, "TL": 1, "Tr": 1, "Ts": 1, "Tz": 1, "g": 1, "G": 1, "rg": 3,
    "RG": 3, "k": 4, "K": 4, "Tf": 2, "Tj": 1, "TJ": 1, "gs": 1, "Do": 1, "sh": 1, "CS": 1,
    "cs": 1, "ri": 1, "d": 2, "BMC": 1, "MP": 1, "BDC": 2, "DP": 2,
}


def last_operands(op, values):
    """The operands an operator takes: those before them are ignored."""
    n = OPERAND_COUNTS.get(op)
    return values if n is None else values[-n:]


def close(a, b):
    return a == b or abs(a - b) <= 1e-9 * max(abs(a), abs(b))


def nine_digits(a, b):
    """a is b read with at most nine fraction digits."""
    return abs(math.trunc(b * 1e9) / 1e9 - a) <= 1e-9 * max(1.0, abs(b)) or abs(a - b) < 1.1e-9


def same(a, b, loose):
    if isinstance(a, float) and isinstance(b, float):
        return close(a, b) or (loose and nine_digits(a, b))
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y, loose) for x, y in zip(a, b))
    if isinstance(a, tuple) and isinstance(b, tuple) and a and b and a[0] == b[0] == "dict":
        return len(a[1]) == len(b[1]) and all(
            ka == kb and same(va, vb, loose) for (ka, va), (kb, vb) in zip(a[1], b[1]))
    return a == b


def compare(ours, theirs):
    """None when equal; else (reason, detail)."""
    for loose in (False, True):
        mismatch = None
        for k in range(max(len(ours), len(theirs))):
            a = ours[k] if k < len(ours) else None
            b = theirs[k] if k < len(theirs) else None
            if a is None or b is None or a[0] != b[0] or not same(
                    a[1], last_operands(b[0], b[1]), loose):
                mismatch = (k, a, b)
                break
        if mismatch is None:
            return None if not loose else ("nine fraction digits", "")
    k, a, b = mismatch
    return ("differs", "instruction %d: folivo %r, pikepdf %r" % (k, a, b))


def expand_forms(instructions, resources, inherited, open_forms, depth):
    """The instructions with the expanded content of each form a Do names
    after the Do, forms inside forms too; resources are the content's,
    inherited the page's (a form without Resources uses the page's)."""
    out = []
    for op, values in instructions:
        out.append((op, values))
        if op != "Do" or not values or depth >= 63 or resources is None:
            continue
        try:
            name = values[-1][1].decode("latin-1")
            form = resources.get("/XObject", {}).get("/" + name)
            if form is None or form.get("/Subtype") != "/Form" or form.objgen in open_forms:
                continue
            inner = expand(pikepdf.parse_content_stream(form))
        except Exception:
            continue
        own = form.get("/Resources")
        out.extend(expand_forms(inner, own if own is not None else inherited, inherited,
                                open_forms | {form.objgen}, depth + 1))
    return out


CORPUS = os.path.normpath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "corpus"))


# Differences examined one by one, with what explains them.
KNOWN = {
    "pdfjs/test/pdfs/issue11124.pdf page 1":
        "inline image data holding the bytes EI: folivo reads the rows the dictionary asks for, "
        "the peer stops at the first EI",
    "pdfjs/test/pdfs/issue9252.pdf page 1":
        "'.' alone is the number 0 to folivo (three operands for rg), nothing to the peer",
    "qpdf/qpdf/qtest/qpdf/name-pound-images.pdf page 1":
        "'#' and one hexadecimal digit in a name: folivo takes the digit's value, the peer a NUL "
        "and the digit",
    "qpdf/qpdf/qtest/qpdf/split-content-stream.pdf page 1":
        "a string split between two content streams: folivo joins them with a space, the peer "
        "with a line feed",
    "qpdf/qpdf/qtest/qpdf/split-tokens.pdf page 1":
        "a string split between two content streams: folivo joins them with a space, the peer "
        "with a line feed",
    "qpdf/qpdf/qtest/qpdf/split-tokens-split-1-2.pdf page 1":
        "a string split between two content streams: folivo joins them with a space, the peer "
        "with a line feed",
    "qpdf/qpdf/qtest/qpdf/bad26.pdf page 1":
        "damaged file: the peer finds no Contents on the object it takes for the page",
}


def length_shorter_than_data(page):
    """Whether a content stream of the page has a Length below the data the
    peer found for it (folivo reads Length bytes)."""
    contents = page.obj.get("/Contents")
    if contents is None:
        return False
    streams = list(contents) if isinstance(contents, pikepdf.Array) else [contents]
    for stream in streams:
        try:
            length = int(stream.get("/Length"))
            if length < len(stream.read_raw_bytes().rstrip(WHITE)):
                return True
        except Exception:
            pass
    return False


def corpus_files():
    root = CORPUS
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith(".pdf"):
                files.append(os.path.join(folder, name))
    return sorted(files)


def compare_file(args, path, pdf, page_count, only_page, counts, reports, limit):
    """Compares the file's pages; answers how many were compared."""
    compared = 0
    pages = [only_page] if only_page else range(1, min(page_count, args.pages_per_file) + 1)
    for number in pages:
        if limit and compared >= limit:
            break
        try:
            page = pdf.pages[number - 1]
            theirs = expand(pikepdf.parse_content_stream(page))
            if args.forms:
                resources = page.obj.get("/Resources")
                theirs = expand_forms(theirs, resources, resources, set(), 0)
        except Exception:
            continue  # the second tokenizer cannot read it: nothing to compare
        try:
            command = [args.folivo, "content", path, "--page", str(number)]
            if args.forms:
                command.append("--forms")
            run = subprocess.run(command, capture_output=True, timeout=600)
        except subprocess.TimeoutExpired:
            compared += 1
            counts["differs"] += 1
            reports.append("%s: DIFFERS: folivo took more than ten minutes" % path)
            continue
        compared += 1
        text = run.stdout.decode("latin-1")
        if args.forms:
            text = "\n".join(line.lstrip(" ") for line in text.splitlines())
        ours = folivo_instructions(text)
        outcome = compare(ours, theirs)
        where = "%s page %d" % (os.path.relpath(path, CORPUS), number)
        if outcome is None:
            counts["equal"] += 1
            continue
        reason, detail = outcome
        damage = run.stderr.decode("latin-1").strip().rsplit(": ", 1)[-1]
        explanation = None
        if reason == "nine fraction digits":
            explanation = "numbers with more than nine fraction digits (folivo reads nine)"
        elif run.returncode == 2:
            explanation = "folivo reports \"%s\" and drops what it refuses" % damage
        elif run.returncode == 1:
            explanation = "folivo finds no such page in the damaged page tree"
        elif where in KNOWN:
            explanation = KNOWN[where]
        elif len(ours) < len(theirs) and compare(ours, theirs[:len(ours)]) is None and \
                length_shorter_than_data(pdf.pages[number - 1]):
            explanation = "a content stream's Length is shorter than its data: folivo reads Length bytes"
        if explanation:
            counts["explained"] += 1
            reports.append("%s: explained: %s" % (where, explanation))
        else:
            counts["differs"] += 1
            reports.append("%s: DIFFERS: %s" % (where, detail))
    return compared


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folivo")
    parser.add_argument("--pages-per-file", type=int, default=3)
    parser.add_argument("--max-pages", type=int, default=0)
    parser.add_argument("--list")
    parser.add_argument("--forms", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("pdfs", nargs="*")
    args = parser.parse_args()

    jobs = []  # (path, page or None)
    if args.list:
        with open(args.list) as listing:
            for line in listing:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                parts = line.rsplit(" ", 1)
                page = None
                if len(parts) == 2 and parts[1].isdigit():
                    line, page = parts[0], int(parts[1])
                jobs.append((os.path.join(CORPUS, line), page))
    else:
        jobs = [(path, None) for path in (args.pdfs or corpus_files())]

    counts = {"equal": 0, "explained": 0, "differs": 0}
    reports = []
    compared = 0
    for path, only_page in jobs:
        if args.max_pages and compared >= args.max_pages:
            break
        try:
            pdf = pikepdf.open(path)
            page_count = len(pdf.pages)
            if args.forms and "/OCProperties" in pdf.Root:
                pdf.close()
                continue
        except Exception:
            continue
        with pdf:
            compared += compare_file(args, path, pdf, page_count, only_page, counts, reports,
                                     args.max_pages - compared if args.max_pages else 0)
    for line in reports:
        print(line)
    print("pages compared: %d, equal: %d, explained differences: %d, unexplained: %d" %
          (compared, counts["equal"], counts["explained"], counts["differs"]))
    return 1 if counts["differs"] else 0


if __name__ == "__main__":
    sys.exit(main())
