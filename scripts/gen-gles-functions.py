#!/usr/bin/python3
"""Writes platform/gles/gles_functions.h: every function the EGL and OpenGL ES
2.0 headers declare, as X-macro lists of (return type, name, parameters,
arguments), from the Khronos headers Debian installs.

Usage: gen-gles-functions.py [OUT.h]
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def prototypes(header, api, entry):
    found = []
    for line in open(header):
        if not line.startswith(api + " "):
            continue
        m = re.match(r"%s (.+?)\s*%s (\w+) \((.*)\);" % (api, entry), line.strip())
        if not m:
            sys.exit(f"gen-gles-functions: cannot read {line.strip()}")
        result, name, params = m.group(1).strip(), m.group(2), m.group(3).strip()
        if params in ("void", ""):
            params, args = "", ""
        else:
            args = ", ".join(re.search(r"(\w+)\s*(\[\s*\])?$", p.strip()).group(1)
                             for p in params.split(","))
        found.append((result, name, params, args))
    return found


def macro(name, functions):
    rows = [f"  F({r}, {n}, ({p}), ({a}))" for r, n, p, a in functions]
    return f"#define {name}(F) \\\n" + " \\\n".join(rows) + "\n"


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "platform/gles/gles_functions.h"
    egl = prototypes("/usr/include/EGL/egl.h", "EGLAPI", "EGLAPIENTRY")
    gles = prototypes("/usr/include/GLES2/gl2.h", "GL_APICALL", "GL_APIENTRY")
    out.write_text(
        "// Every function of EGL and of OpenGL ES 2.0 as their headers declare it:\n"
        "// F(return type, name, (parameters), (arguments)). Written by\n"
        "// scripts/gen-gles-functions.py from the installed headers.\n"
        "#pragma once\n\n// clang-format off\n" + macro("FOLIVO_EGL_FUNCTIONS", egl) + "\n" +
        macro("FOLIVO_GLES_FUNCTIONS", gles) + "// clang-format on\n")
    print(f"gen-gles-functions: {len(egl)} EGL and {len(gles)} OpenGL ES functions into {out}")


if __name__ == "__main__":
    main()
