#!/usr/bin/env python3
"""Shows that scripts/docs-check.py fails when the docs leave something out.

    docs-check-test.py FOLIVO

Copies README.md and docs/ into a temporary folder, checks that the copy
passes, then that each of these changes to the copy makes the check fail
naming what is wrong: a command's heading line taken out of commands.md,
one option line taken out, an option the program does not take added, and
a link to a missing file, or to a missing heading, added to README.md.
Exit 0 when all hold.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK = os.path.join(ROOT, "scripts", "docs-check.py")
SECTION = re.compile(r"^## `?folivo ([\w-]+)`?\s*$")
OPTION = re.compile(r"^- `(--[\w-]+)")


def run_check(root, *program):
    result = subprocess.run([sys.executable, CHECK, *program, "--root", root],
                            capture_output=True, text=True, timeout=300)
    return result.returncode, result.stdout + result.stderr


def copy_docs(target):
    shutil.copy(os.path.join(ROOT, "README.md"), target)
    shutil.copytree(os.path.join(ROOT, "docs"), os.path.join(target, "docs"),
                    ignore=lambda folder, names: [n for n in names if not n.endswith(".md")
                                                  and not os.path.isdir(os.path.join(folder, n))])


def first_command_and_option(lines):
    """The index of the first command's heading (not help) and of its first option line."""
    heading = None
    for i, line in enumerate(lines):
        m = SECTION.match(line)
        if m and m.group(1) != "help" and heading is None:
            heading = (i, m.group(1))
        elif heading is not None and OPTION.match(line):
            return heading, (i, OPTION.match(line).group(1))
        elif heading is not None and line.startswith("## "):
            heading = None
    raise SystemExit("docs-check-test: commands.md has no command with an option entry")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: docs-check-test.py FOLIVO")
    folivo = sys.argv[1]
    with open(os.path.join(ROOT, "docs", "commands.md"), encoding="utf-8") as f:
        lines = f.readlines()
    (heading_at, command), (option_at, option) = first_command_and_option(lines)
    # Each case: what it changes, the edit of (commands.md lines, README text),
    # and a text the failure must name.
    cases = [
        ("the heading of 'folivo " + command + "' removed",
         lambda c, r: (c[:heading_at] + c[heading_at + 1:], r), "folivo " + command),
        ("the entry of " + option + " of 'folivo " + command + "' removed",
         lambda c, r: (c[:option_at] + c[option_at + 1:], r), option),
        ("an option the program lacks listed",
         lambda c, r: (c[:option_at] + ["- `--no-such-option`: nothing.\n"] + c[option_at:], r),
         "--no-such-option"),
        ("a link to a missing file in README.md",
         lambda c, r: (c, r + "\nSee [nowhere](docs/no-such-page.md).\n"), "no-such-page.md"),
        ("a link to a missing heading in README.md",
         lambda c, r: (c, r + "\nSee [nowhere](docs/commands.md#no-such-heading).\n"),
         "no-such-heading"),
    ]
    failures = []
    with tempfile.TemporaryDirectory(prefix="docs-check-test.") as scratch:
        copy_docs(scratch)
        # The program is asked once; the changed copies are checked against
        # what it answered.
        interface = os.path.join(scratch, "interface.json")
        code, output = run_check(scratch, folivo, "--save-interface", interface)
        if code != 0:
            raise SystemExit(f"docs-check-test: the unchanged docs fail the check:\n{output}")
        commands_md = os.path.join(scratch, "docs", "commands.md")
        readme = os.path.join(scratch, "README.md")
        with open(readme, encoding="utf-8") as f:
            readme_text = f.read()
        for what, edit, named in cases:
            changed_lines, changed_readme = edit(list(lines), readme_text)
            with open(commands_md, "w", encoding="utf-8") as f:
                f.writelines(changed_lines)
            with open(readme, "w", encoding="utf-8") as f:
                f.write(changed_readme)
            code, output = run_check(scratch, "--interface", interface)
            if code != 1 or named not in output:
                failures.append(f"{what}: exit {code}, expected 1 naming '{named}':\n{output}")
            else:
                print(f"ok: {what}: {output.splitlines()[0]}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
