#!/usr/bin/python3
"""Test support only: the viewer's strings files against its key table.

  check_strings.py [PROJECT_FOLDER]

Reads the keys from viewer/core/localized_string.h (X(KEY) and PAIR(TAIL),
the latter IDS_UNDO_TAIL and IDS_REDO_TAIL) and every JSON table of
resources/PDFViewerResources.bundle/strings. The English table
(default.json) must hold a non-empty text for each key and no other key;
every other language only keys of the table, each text carrying the
English text's placeholders ("%@", "%1$@", "%u", "$URL$", ...) as many
times. Prints what is wrong and exits 1; prints the counts and exits 0.
"""

import json
import os
import re
import sys

PLACEHOLDER = re.compile(r"%(?:\d+\$)?[@ud]|\$[A-Z]+\$")


def table_keys(header):
    text = open(header, encoding="utf-8").read()
    body = text[text.index("#define FOLIVO_VIEWER_STRING_KEYS"):]
    body = body[:body.index("\n\n")]
    keys = []
    for kind, name in re.findall(r"\b(X|PAIR)\((\w+)\)", body):
        if kind == "X":
            keys.append(name)
        else:
            keys += ["IDS_UNDO_" + name, "IDS_REDO_" + name]
    return keys


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    keys = table_keys(os.path.join(root, "viewer/core/localized_string.h"))
    folder = os.path.join(root, "resources/PDFViewerResources.bundle/strings")
    problems = []
    if len(keys) != 304 or len(set(keys)) != 304:
        problems.append("the table has %d keys, %d distinct" % (len(keys), len(set(keys))))
    pairs = [k for k in keys if k.startswith("IDS_UNDO_") and "IDS_REDO_" + k[9:] in keys]
    lone = [k for k in keys if k.startswith(("IDS_UNDO_", "IDS_REDO_"))
            and ("IDS_REDO_" if k.startswith("IDS_UNDO_") else "IDS_UNDO_") + k[9:] not in keys]
    if len(pairs) != 71 or lone:
        problems.append("%d undo and redo pairs, without partner: %s" % (len(pairs), lone))
    tables = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                tables[name[:-5]] = json.load(f)
    english = tables.get("default")
    if english is None:
        problems.append("no default.json")
        english = {}
    missing = [k for k in keys if not isinstance(english.get(k), str) or not english.get(k)]
    extra = sorted(set(english) - set(keys))
    if missing:
        problems.append("default.json lacks %s" % missing)
    if extra:
        problems.append("default.json has keys outside the table: %s" % extra)
    for language, table in tables.items():
        if language == "default":
            continue
        for key, text in table.items():
            if key not in keys:
                problems.append("%s.json: %s is not a key of the table" % (language, key))
            elif not isinstance(text, str) or not text:
                problems.append("%s.json: %s has no text" % (language, key))
            elif placeholders(text) != placeholders(english.get(key, "")):
                problems.append("%s.json: %s has %s, the English %s" % (
                    language, key, placeholders(text), placeholders(english.get(key, ""))))
    if problems:
        print("\n".join(problems))
        return 1
    print("%d keys, %d undo and redo pairs, languages: %s" % (len(keys), len(pairs), ", ".join(sorted(tables))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
