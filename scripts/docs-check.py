#!/usr/bin/env python3
"""Keeps the documentation true to the program.

    docs-check.py FOLIVO [--root DIR] [--save-interface JSON]
    docs-check.py --interface JSON [--root DIR]

Fails (exit 1, one line a problem) when:
- a command of `FOLIVO help`, or an option of `FOLIVO help` or of a
  command's `--help`, has no entry in docs/commands.md, or commands.md
  lists a command or an option the program does not have;
- a Markdown link in README.md or a docs/ file points at a file that does
  not exist, or at a heading (#anchor) that a Markdown file does not have.

DIR is the project folder (default: the one this script lies in).
--save-interface writes the commands and options read from FOLIVO to a
file that --interface reads instead of running the program (the check's
own test runs it once for many copies of the docs). How an
entry of commands.md must look is written at its head: a section is a
heading `## folivo NAME` (the program's own options under `## folivo`),
an option a list item that begins with the option in backticks.
"""

import argparse
import functools
import json
import os
import re
import subprocess
import sys
import urllib.parse

HELP_FLAGS = {"-h", "--help"}
SECTION = re.compile(r"^##\s+`?folivo(?:\s+([A-Za-z0-9][\w-]*))?`?\s*$")
OPTION_ENTRY = re.compile(r"^\s*[-*]\s+`(-[^`]*)`")
OPTION_NAME = re.compile(r"(?:^|[\s,|\[])(--?[A-Za-z0-9][\w-]*)")
FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
INLINE_CODE = re.compile(r"(`+).*?\1")
LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def run_help(folivo, args):
    # The bound only stops a hang: a sanitizer build on a busy machine can
    # take a minute to start.
    result = subprocess.run([folivo, *args], capture_output=True, text=True, timeout=600)
    if result.returncode != 0:
        raise SystemExit(f"docs-check: '{' '.join(['folivo', *args])}' failed "
                         f"(exit {result.returncode}): {result.stderr.strip()}")
    return result.stdout


def section_lines(help_text, title):
    """The indented lines of a usage's section ("Options:", "Commands:")."""
    lines, inside = [], False
    for line in help_text.splitlines():
        if line.strip() == title:
            inside = True
        elif inside and line and not line.startswith(" "):
            break
        elif inside and line.strip():
            lines.append(line)
    return lines


def help_options(help_text):
    """The option names a usage lists: the first word of each option line."""
    names = set()
    for line in section_lines(help_text, "Options:"):
        if line.startswith("  -"):
            names.update(n for n in line.split()[0].split(",") if n.startswith("-"))
    return names


def program_interface(folivo):
    """{command: option names}; the program's own options under ''."""
    top = run_help(folivo, ["help"])
    commands = [line.split()[0] for line in section_lines(top, "Commands:")
                if line.startswith("  ") and not line.startswith("   ")]
    if not commands:
        raise SystemExit("docs-check: 'folivo help' lists no commands")
    # -h and --help are every command's: commands.md lists them once, under
    # the program's own options.
    interface = {"": help_options(top)}
    for command in commands:
        interface[command] = set() if command == "help" else help_options(
            run_help(folivo, [command, "--help"])) - HELP_FLAGS
    return interface


def documented_interface(commands_md):
    """{command: option names} as docs/commands.md lists them."""
    documented, current = {}, None
    for _, line in prose_lines(commands_md):
        if line.startswith("#"):
            heading = SECTION.match(line)
            if heading:
                current = heading.group(1) or ""
                documented.setdefault(current, set())
            elif line.startswith("## ") or line.startswith("# "):
                current = None
            continue
        entry = OPTION_ENTRY.match(line)
        if entry and current is not None:
            documented[current].update(OPTION_NAME.findall(entry.group(1)))
    for command, names in documented.items():
        if command:
            names -= HELP_FLAGS
    return documented


def interface_problems(program, documented, where):
    def name(command):
        return f"folivo {command}".strip()

    # Sections first: a section missing moves its options into the one above.
    problems = [f"{where}: '{name(command)}' has no section '## {name(command)}'"
                for command in program if command not in documented]
    for command in program:
        if command not in documented:
            continue
        for option in sorted(program[command] - documented[command]):
            problems.append(f"{where}: '{name(command)}' takes {option}, which its section "
                            f"does not list")
        for option in sorted(documented[command] - program[command]):
            problems.append(f"{where}: '{name(command)}' lists {option}, which the program "
                            f"does not take")
    for command in sorted(set(documented) - set(program)):
        problems.append(f"{where}: a section for '{name(command)}', which the program does "
                        f"not have")
    return problems


def markdown_files(root):
    files = [os.path.join(root, "README.md")]
    for folder, _, names in os.walk(os.path.join(root, "docs")):
        files.extend(os.path.join(folder, n) for n in sorted(names) if n.endswith(".md"))
    return [f for f in files if os.path.isfile(f)]


def prose_lines(path):
    """(number, line) of a Markdown file outside fenced code blocks."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
            elif not fenced:
                yield number, line


@functools.lru_cache(maxsize=None)
def anchors(path):
    """The anchors of a Markdown file's headings, as the forges make them:
    lower case, punctuation dropped, spaces as hyphens, repeats numbered.
    Read once a file, however many links point into it."""
    seen, found = {}, set()
    for _, line in prose_lines(path):
        heading = HEADING.match(line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def link_problems(root, path):
    problems = []
    for number, line in prose_lines(path):
        text = INLINE_CODE.sub("", line)
        for target in LINK.findall(text) + REFERENCE.findall(text):
            if SCHEME.match(target):
                continue
            file_part, _, fragment = target.partition("#")
            file_part = urllib.parse.unquote(file_part.split("?")[0])
            base = root if file_part.startswith("/") else os.path.dirname(path)
            linked = os.path.join(base, file_part.lstrip("/")) if file_part else path
            where = f"{os.path.relpath(path, root)}:{number}: the link to '{target}'"
            if not os.path.exists(linked):
                problems.append(f"{where} points at no file")
            elif fragment and linked.endswith(".md") and fragment not in anchors(linked):
                problems.append(f"{where} points at no heading of {os.path.relpath(linked, root)}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folivo", nargs="?", help="the folivo program")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), help="the project folder")
    parser.add_argument("--save-interface", metavar="JSON",
                        help="also write the commands and options FOLIVO has to this file")
    parser.add_argument("--interface", metavar="JSON",
                        help="read the commands and options from this file, not from FOLIVO")
    args = parser.parse_args()
    if bool(args.folivo) == bool(args.interface):
        parser.error("give FOLIVO or --interface JSON")
    if args.interface:
        with open(args.interface, encoding="utf-8") as f:
            program = {command: set(names) for command, names in json.load(f).items()}
    else:
        program = program_interface(args.folivo)
    if args.save_interface:
        with open(args.save_interface, "w", encoding="utf-8") as f:
            json.dump({command: sorted(names) for command, names in program.items()}, f)
    commands_md = os.path.join(args.root, "docs", "commands.md")
    problems = interface_problems(program, documented_interface(commands_md),
                                  "docs/commands.md")
    for path in markdown_files(args.root):
        problems.extend(link_problems(args.root, path))
    for problem in problems:
        print(problem)
    if problems:
        print(f"docs-check: {len(problems)} problem(s); the head of docs/commands.md says how "
              f"an entry looks", file=sys.stderr)
        return 1
    print("docs-check: docs/commands.md lists every command and option; every link finds "
          "its file and heading")
    return 0


if __name__ == "__main__":
    sys.exit(main())
