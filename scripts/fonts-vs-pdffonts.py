#!/usr/bin/env python3
"""Compares `folivo fonts --json` with pdffonts over PDF files.

Usage: fonts-vs-pdffonts.py FOLIVO [--list FILE | PDF...]

With --list, FILE names one PDF a line (paths below ../shared/corpus);
lines starting with # are comments. Without PDFs and --list, every
file of ../shared/corpus/peer-pages.tsv that the three peers open is taken.
For each file the fonts of both tools are matched in order and compared on
name, type, encoding, emb, sub, uni and object; each difference is printed,
then the totals. Exits 1 when any file differs, 0 otherwise. Files pdffonts cannot
read (an error or a time-out) are counted apart, never as differences.
"""
import json
import os
import subprocess
import sys

TIMEOUT = 120
# pdffonts' type words, longest first so that "Type 1C (OT)" is not read as
# "Type 1".
TYPES = sorted(['unknown', 'Type 1', 'Type 1C', 'Type 1C (OT)', 'Type 3', 'TrueType',
                'TrueType (OT)', 'CID Type 0', 'CID Type 0C', 'CID Type 0C (OT)', 'CID TrueType',
                'CID TrueType (OT)'], key=len, reverse=True)


def pdffonts(path):
    """The rows pdffonts prints, as dicts; None when it fails."""
    try:
        r = subprocess.run(['pdffonts', path], capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None
    if r.returncode != 0:
        return None
    lines = []
    for raw in r.stdout.splitlines()[2:]:
        # Names are printed as their bytes: UTF-8 when they are, else Latin-1.
        try:
            lines.append(raw.decode('utf-8'))
        except UnicodeDecodeError:
            lines.append(raw.decode('latin-1'))
    rows = []
    for line in lines:
        # name (36 wide, longer names push the rest), type, encoding, then
        # emb, sub, uni and the object's number and generation.
        tokens = line.split()
        if len(tokens) < 7:
            continue
        # A font written inside its resources has no object: "[none]".
        tail = tokens[-4:] if tokens[-1] == '[none]' else tokens[-5:]
        emb, sub, uni = tail[:3]
        obj = None if tokens[-1] == '[none]' else [int(tail[3]), int(tail[4])]
        head = line[:line.rstrip().rfind(' '.join(tail))]
        found = None
        for kind in TYPES:
            at = head.find(' ' + kind + ' ', min(len(head), 35))
            if at >= 0 and (found is None or at < found[0]):
                found = (at, kind)
        if found is None:
            continue
        # The encoding: one word after the type (a CMap name has no space).
        encoding = head[found[0] + 1 + len(found[1]):].split()
        rows.append({'name': head[:found[0]].rstrip(), 'type': found[1],
                     'encoding': encoding[0] if encoding else '', 'emb': emb == 'yes',
                     'sub': sub == 'yes', 'uni': uni == 'yes', 'object': obj})
    return rows


def folivo_fonts(folivo, path):
    try:
        r = subprocess.run([folivo, 'fonts', '--json', path], capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, 'timed out'
    if r.returncode != 0:
        return None, 'exit %d: %s' % (r.returncode, r.stderr.decode('utf-8', 'replace').strip())
    return json.loads(r.stdout.decode('utf-8')), None


def compare(ours, theirs):
    """Differences between the two lists of rows, in words: fonts with an
    object matched by it, fonts without one in order."""
    differences = []
    keys = ('name', 'type', 'encoding', 'emb', 'sub', 'uni', 'object')

    def label(row):
        return 'object %d %d' % tuple(row['object']) if row['object'] else 'direct font %s' % row['name']

    def split(rows):
        by_object = {tuple(r['object']): r for r in rows if r['object'] is not None}
        return by_object, [r for r in rows if r['object'] is None]
    theirs_by_object, theirs_direct = split(theirs)
    ours_by_object, ours_direct = split(ours)
    pairs = []
    for key, row in theirs_by_object.items():
        if key in ours_by_object:
            pairs.append((ours_by_object[key], row))
        else:
            differences.append('%s (%s): not listed by folivo' % (label(row), row['name']))
    for key, row in ours_by_object.items():
        if key not in theirs_by_object:
            differences.append('%s (%s): not listed by pdffonts' % (label(row), row['name']))
    if len(ours_direct) != len(theirs_direct):
        differences.append('%d direct fonts, pdffonts %d' % (len(ours_direct), len(theirs_direct)))
    pairs += list(zip(ours_direct, theirs_direct))
    for mine, row in pairs:
        for k in keys:
            if mine[k] != row[k]:
                differences.append('%s: %s %r, pdffonts %r' % (label(row), k, mine[k], row[k]))
    return differences


def corpus_files(root):
    files = []
    with open(os.path.join(root, 'peer-pages.tsv')) as f:
        next(f)
        for line in f:
            fields = line.rstrip('\n').split('\t')
            if len(fields) == 4 and all(v != '-' for v in fields[1:]):
                files.append(os.path.join(root, fields[0]))
    return files


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    folivo = argv[1]
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'shared', 'corpus')
    if len(argv) >= 4 and argv[2] == '--list':
        with open(argv[3]) as f:
            files = [os.path.join(corpus, l.strip()) for l in f
                     if l.strip() and not l.startswith('#')]
    elif len(argv) > 2:
        files = argv[2:]
    else:
        files = corpus_files(corpus)
    compared = differing = peer_failures = fonts = 0
    for path in files:
        theirs = pdffonts(path)
        if theirs is None:
            peer_failures += 1
            continue
        ours, failure = folivo_fonts(folivo, path)
        compared += 1
        fonts += len(theirs)
        differences = ['folivo fonts: ' + failure] if failure else compare(ours, theirs)
        if differences:
            differing += 1
            for d in differences:
                print('%s: %s' % (os.path.relpath(path), d))
    print('compared %d files (%d fonts by pdffonts); %d differ; pdffonts failed on %d'
          % (compared, fonts, differing, peer_failures))
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
