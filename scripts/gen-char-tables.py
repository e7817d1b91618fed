#!/usr/bin/env python3
"""Writes engine/textextract/character_tables_data.cpp: the script ranges,
the Latin base-letter folding bytes, the case-folding rows, the
bidirectional classes and each character's compatibility composition
(NFKC), derived from the Unicode Character Database (Debian's
unicode-data, /usr/share/unicode) and, for the script numbers, ICU's script
codes (libicu-dev's uscript.h).

Run it again after a change of the rules below; the output is checked in so
that the build needs neither package (the tests compare the tables with the
same data files when they are present).

    scripts/gen-char-tables.py > engine/textextract/character_tables_data.cpp
"""
import re
import sys

UCD = "/usr/share/unicode/"
USCRIPT = "/usr/include/unicode/uscript.h"

# Latin folding covers these blocks.
LATIN_BLOCKS = [(0x00C0, 0x024F), (0x1E00, 0x1EFF)]
# The script table covers this far.
SCRIPT_END = 0x2FA1D

TWO_LETTERS = ["AE", "ss", "ae", "OE", "oe", "OI", "oi", "DZ", "Dz", "dz", "LJ", "Lj", "lj",
               "NJ", "Nj", "nj", "SS"]
TWO_LETTER_FOLDS = {
    0x00C6: "AE", 0x00E6: "ae", 0x00DF: "ss", 0x0152: "OE", 0x0153: "oe", 0x01A2: "OI",
    0x01A3: "oi", 0x01C4: "DZ", 0x01C5: "Dz", 0x01C6: "dz", 0x01C7: "LJ", 0x01C8: "Lj",
    0x01C9: "lj", 0x01CA: "NJ", 0x01CB: "Nj", 0x01CC: "nj", 0x01E2: "AE", 0x01E3: "ae",
    0x01F1: "DZ", 0x01F2: "Dz", 0x01F3: "dz", 0x01FC: "AE", 0x01FD: "ae", 0x1E9E: "SS",
}
# Letters without a canonical decomposition and their base letters.
NO_DECOMPOSITION = (
    "00D8 O 00F8 o 0110 D 0111 d 0126 H 0127 h 0131 i 013F L 0140 l 0141 L 0142 l 0149 n "
    "0166 T 0167 t 017F s 0180 b 0181 B 0182 B 0183 b 0186 O 0187 C 0188 c 0189 D 018A D "
    "018B D 018C d 018E E 0190 E 0191 F 0192 f 0193 G 0197 I 0198 K 0199 k 019A l 019C M "
    "019D N 019E n 019F O 01A4 P 01A5 p 01AB t 01AC T 01AD t 01AE T 01B2 V 01B3 Y 01B4 y "
    "01B5 Z 01B6 z 01DD e 01E4 G 01E5 g 01FE O 01FF o 0220 N 0221 d 0224 Z 0225 z 0234 l "
    "0235 n 0236 t 0237 j 023A A 023B C 023C c 023D L 023E T 023F s 0240 z 0243 B 0244 U "
    "0245 V 0246 E 0247 e 0248 J 0249 j 024A Q 024B q 024C R 024D r 024E Y 024F y 1E9A a "
    "1E9B s 1E9C s 1E9D s 1EFE Y 1EFF y").split()
NO_DECOMPOSITION = {int(NO_DECOMPOSITION[i], 16): NO_DECOMPOSITION[i + 1]
                    for i in range(0, len(NO_DECOMPOSITION), 2)}
UNCHANGED = set()
for item in ("00D0 00D7 00DE 00F0 00F7 00FE 0132-0133 0138 014A-014B 0184-0185 018D 018F "
             "0194-0196 019B 01A6-01AA 01B1 01B7-01C3 01EE-01EF 01F6-01F7 021C-021D 0222-0223 "
             "0238-0239 0241-0242 1E9F 1EFA-1EFD").split():
    a, _, b = item.partition("-")
    UNCHANGED.update(range(int(a, 16), int(b or a, 16) + 1))

# Actions of the case-folding rows besides deltas (keep in step with the
# header).
EVEN_ODD = 0x40000000
SPECIAL = 0x40000001


def read_unicode_data():
    decomposition = {}
    for line in open(UCD + "UnicodeData.txt"):
        f = line.split(";")
        d = f[5]
        if d and not d.startswith("<"):
            decomposition[int(f[0], 16)] = [int(x, 16) for x in d.split()]
    return decomposition


def base_letter(c, decomposition):
    while c in decomposition:
        c = decomposition[c][0]
    return c


def latin_bytes():
    decomposition = read_unicode_data()
    out = []
    for first, last in LATIN_BLOCKS:
        for c in range(first, last + 1):
            if c in TWO_LETTER_FOLDS:
                out.append(129 + TWO_LETTERS.index(TWO_LETTER_FOLDS[c]))
            elif c in NO_DECOMPOSITION:
                out.append(ord(NO_DECOMPOSITION[c]))
            elif c in UNCHANGED:
                out.append(128)
            else:
                b = base_letter(c, decomposition)
                if b == c or b >= 128:
                    sys.exit("no folding rule for U+%04X" % c)
                out.append(b)
    return out


def case_foldings():
    folds = {}
    for line in open(UCD + "CaseFolding.txt"):
        line = line.split("#")[0].strip()
        if not line:
            continue
        code, status, mapping = [x.strip() for x in line.split(";")[:3]]
        if status in ("C", "F"):
            folds[int(code, 16)] = [int(x, 16) for x in mapping.split()]
    return folds


def case_rows():
    folds = case_foldings()
    # Every code point CaseFolding.txt folds, in order.
    mapped = sorted(folds)
    mapped_set = set(mapped)

    def delta(c):
        m = folds[c]
        return m[0] - c if len(m) == 1 else None

    rows, specials = [], []
    i = 0
    while i < len(mapped):
        c = mapped[i]
        if delta(c) is None:
            rows.append((c, c, SPECIAL))
            specials.append((c, folds[c]))
            i += 1
            continue
        # Alternating upper and lower case pairs.
        n = 0
        while (c + 2 * n in mapped_set and delta(c + 2 * n) == 1 and
               c + 2 * n + 1 not in mapped_set):
            n += 1
        if n >= 2:
            last = c + 2 * (n - 1)
            rows.append((c, last, EVEN_ODD))
            while i < len(mapped) and mapped[i] <= last:
                i += 1
            continue
        d = delta(c)
        last = c
        while last + 1 in mapped_set and delta(last + 1) == d:
            last += 1
        rows.append((c, last, d))
        while i < len(mapped) and mapped[i] <= last:
            i += 1
    return rows, specials


def icu_codes():
    codes = {}
    for line in open(USCRIPT):
        m = re.match(r"\s*USCRIPT_\w+\s*=\s*(\d+),?\s*/\*\s*(\w{4})\s*\*/", line)
        if m:
            codes.setdefault(m.group(2), int(m.group(1)))
    aliases = {}
    for line in open(UCD + "PropertyValueAliases.txt"):
        f = [x.strip() for x in line.split("#")[0].split(";")]
        if len(f) >= 3 and f[0] == "sc":
            aliases[f[2]] = f[1]
    return codes, aliases


def property_values(name):
    """{code point: value} of a UCD file of "FIRST..LAST ; VALUE" lines."""
    value = {}
    for line in open(UCD + name):
        line = line.split("#")[0].strip()
        if not line:
            continue
        rng, v = [x.strip() for x in line.split(";")]
        a, _, b = rng.partition("..")
        for c in range(int(a, 16), int(b or a, 16) + 1):
            value[c] = v
    return value


def script_rows():
    codes, aliases = icu_codes()
    script = property_values("Scripts.txt")
    latin = codes[aliases["Latin"]]
    value = []
    for c in range(0, SCRIPT_END + 1):
        name = script.get(c, "Unknown")
        if name == "Common":
            # ASCII and the Latin-1 punctuation, digits and symbols read as
            # Latin text; other common characters belong to no script.
            value.append(latin if c <= 0xFF else -1)
        elif name == "Unknown":
            value.append(-1)
        else:
            value.append(codes[aliases[name]])
    rows = []
    c = 0
    while c <= SCRIPT_END:
        v = value[c]
        if v < 0:
            c += 1
            continue
        start = c
        while c <= SCRIPT_END and value[c] == v and c - start < 0xFFFF:
            c += 1
        rows.append((start, c - start, v))
    return rows


# The bidirectional classes in the order of the header's BidiClass; L, the
# class of every code point no row names, has no rows.
BIDI_CLASSES = ["L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "B", "S", "WS", "ON",
                "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"]
# The longest NFKC form of one character (U+FDFA); the header's room.
MAX_COMPATIBILITY_LENGTH = 18


def bidi_rows():
    value = property_values("extracted/DerivedBidiClass.txt")
    rows = []
    for c in sorted(value):
        if value[c] not in BIDI_CLASSES:
            sys.exit("U+%04X: a bidirectional class the header has not: %s" % (c, value[c]))
        if value[c] == "L":
            continue
        if rows and rows[-1][1] == c - 1 and rows[-1][2] == value[c]:
            rows[-1][1] = c
        else:
            rows.append([c, c, value[c]])
    return rows


HANGUL_S, HANGUL_L, HANGUL_V, HANGUL_T = 0xAC00, 0x1100, 0x1161, 0x11A7
HANGUL_V_COUNT, HANGUL_T_COUNT, HANGUL_COUNT = 21, 28, 11172


def compatibility_forms():
    """{c: NFKC(c)} for every character that NFKC changes."""
    decomposition, combining = {}, {}
    for line in open(UCD + "UnicodeData.txt"):
        f = line.split(";")
        c = int(f[0], 16)
        combining[c] = int(f[3])
        if f[5]:
            parts = f[5].split()
            canonical = not parts[0].startswith("<")
            decomposition[c] = (canonical, [int(x, 16) for x in parts[0 if canonical else 1:]])
    excluded = set()
    for line in open(UCD + "DerivedNormalizationProps.txt"):
        f = [x.strip() for x in line.split("#")[0].split(";")]
        if len(f) >= 2 and f[1] == "Full_Composition_Exclusion":
            a, _, b = f[0].partition("..")
            excluded.update(range(int(a, 16), int(b or a, 16) + 1))
    composites = {}
    for c, (canonical, parts) in decomposition.items():
        if canonical and len(parts) == 2 and c not in excluded:
            composites[tuple(parts)] = c

    def decompose(c):
        if HANGUL_S <= c < HANGUL_S + HANGUL_COUNT:
            i = c - HANGUL_S
            out = [HANGUL_L + i // (HANGUL_V_COUNT * HANGUL_T_COUNT),
                   HANGUL_V + (i % (HANGUL_V_COUNT * HANGUL_T_COUNT)) // HANGUL_T_COUNT]
            if i % HANGUL_T_COUNT:
                out.append(HANGUL_T + i % HANGUL_T_COUNT)
            return out
        if c not in decomposition:
            return [c]
        return [d for part in decomposition[c][1] for d in decompose(part)]

    def compose(chars):
        # Canonical order, then canonical composition.
        chars = list(chars)
        i = 0
        while i < len(chars):
            j = i
            while j < len(chars) and combining.get(chars[j], 0):
                j += 1
            chars[i:j] = sorted(chars[i:j], key=lambda x: combining.get(x, 0))
            i = j + 1
        out = []
        starter = None
        last_class = -1
        for c in chars:
            cc = combining.get(c, 0)
            if starter is not None:
                s = out[starter]
                pair = None
                if HANGUL_L <= s < HANGUL_L + 19 and HANGUL_V <= c < HANGUL_V + HANGUL_V_COUNT:
                    pair = HANGUL_S + ((s - HANGUL_L) * HANGUL_V_COUNT + c - HANGUL_V) * HANGUL_T_COUNT
                elif (HANGUL_S <= s < HANGUL_S + HANGUL_COUNT and (s - HANGUL_S) % HANGUL_T_COUNT == 0
                      and HANGUL_T < c < HANGUL_T + HANGUL_T_COUNT):
                    pair = s + c - HANGUL_T
                elif (last_class < cc or (last_class == -1 and cc == 0 and
                                          starter == len(out) - 1)) and (s, c) in composites:
                    pair = composites[(s, c)]
                if pair is not None and (last_class < cc or starter == len(out) - 1):
                    out[starter] = pair
                    continue
            if cc == 0:
                starter = len(out)
                last_class = -1
            else:
                last_class = cc
            out.append(c)
        return out

    forms = {}
    for c in range(0x110000):
        if c not in decomposition:
            continue
        form = compose(decompose(c))
        if form != [c]:
            if len(form) > MAX_COMPATIBILITY_LENGTH:
                sys.exit("U+%04X: NFKC longer than the header's room" % c)
            forms[c] = form
    return forms


def main():
    rows, specials = case_rows()
    latin = latin_bytes()
    scripts = script_rows()
    w = sys.stdout.write
    w("// Generated by scripts/gen-char-tables.py from the Unicode Character\n"
      "// Database (CaseFolding.txt, UnicodeData.txt, Scripts.txt) and ICU's\n"
      "// script numbers. Do not edit: change the script and run it again.\n"
      "#include \"engine/textextract/character_tables.h\"\n\n"
      "namespace morvane::pdf::textextract {\n\n")
    w("const std::uint8_t kLatinFoldingBytes[%d] = {\n" % len(latin))
    for i in range(0, len(latin), 16):
        w("    " + ", ".join(str(x) for x in latin[i:i + 16]) + ",\n")
    w("};\n\n")
    w("const ScriptRange kScriptRanges[%d] = {\n" % len(scripts))
    for first, length, code in scripts:
        w("    {0x%04X, %d, %d},\n" % (first, length, code))
    w("};\n\n")
    w("const CaseFoldingRow kCaseFoldingRows[%d] = {\n" % len(rows))
    for first, last, action in rows:
        a = {EVEN_ODD: "kCaseFoldEvenOdd", SPECIAL: "kCaseFoldSpecial"}.get(action, str(action))
        w("    {0x%04X, 0x%04X, %s},\n" % (first, last, a))
    w("};\n\n")
    w("const SpecialCaseFolding kSpecialCaseFoldings[%d] = {\n" % len(specials))
    for c, m in specials:
        w("    {0x%04X, {%s}},\n" % (c, ", ".join("0x%04X" % x for x in m)))
    w("};\n\n")
    bidi = bidi_rows()
    w("const BidiRange kBidiRanges[%d] = {\n" % len(bidi))
    for first, last, name in bidi:
        w("    {0x%04X, 0x%04X, BidiClass::k%s},\n" % (first, last, name))
    w("};\n\n")
    forms = compatibility_forms()
    pool = []
    w("const CompatibilityForm kCompatibilityForms[%d] = {\n" % len(forms))
    for c in sorted(forms):
        w("    {0x%04X, %d, %d},\n" % (c, len(pool), len(forms[c])))
        pool += forms[c]
    w("};\n\n")
    w("const std::uint32_t kCompatibilityCharacters[%d] = {\n" % len(pool))
    for i in range(0, len(pool), 10):
        w("    " + ", ".join("0x%04X" % x for x in pool[i:i + 10]) + ",\n")
    w("};\n\n}  // namespace morvane::pdf::textextract\n")


main()
