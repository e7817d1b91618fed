#!/usr/bin/env python3
"""Draws the libraries' link graph as SVG from CMake's own graph.

    architecture-diagram.py DEPS.dot OUT.svg

DEPS.dot is what `cmake --graphviz=DEPS.dot` writes (the build runs it in a
folder of its own, see docs/CMakeLists.txt). The legend CMake adds is
dropped, each library is coloured by its layer, the links implied by others
are left out (graphviz's tred) and dot lays the graph out, lowest library at
the bottom.
"""

import re
import subprocess
import sys

NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"\s*,\s*shape\s*=\s*(\w+)')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')

# Layer groups by target name, lowest first, first match wins; the colours
# of the legend.
GROUPS = [
    ("platform", re.compile(r"^platform(?!_ui)"), "#dbe9f6"),
    ("engine", re.compile(r"^(engine_|codecs_)"), "#fbf1c7"),
    ("document API", re.compile(r"^docapi_"), "#dcefd8"),
    ("toolkit", re.compile(r"^platform_ui"), "#e4dcf4"),
    ("viewer", re.compile(r"^(viewer_|engineview)"), "#f6dbe4"),
    ("pods", re.compile(r"^pods_"), "#fbe3cc"),
    ("app", re.compile(r"^(app_|services_)"), "#e0e0e0"),
    ("tools", re.compile(r""), "#ffffff"),
]


def colour_of(name):
    for _, pattern, colour in GROUPS:
        if pattern.search(name):
            return colour
    return "#ffffff"


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def graph_of(cmake_dot):
    nodes, edges = {}, []
    for line in cmake_dot.splitlines():
        if "legend" in line.lower():
            continue
        if m := NODE.match(line):
            nodes[m.group(1)] = (m.group(2), m.group(3))
        elif m := EDGE.match(line):
            edges.append((m.group(1), m.group(2)))
    if not nodes:
        raise SystemExit("architecture-diagram: no targets in the graph")
    out = [
        "digraph folivo {",
        '  graph [rankdir=TB, ranksep=0.45, nodesep=0.25, fontname="DejaVu Sans", fontsize=11,'
        '   label="folivo\'s libraries and programs: an arrow is a link (links that follow from'
        ' others left out); generated from cmake --graphviz", labelloc=t];',
        '  node [shape=box, style="rounded,filled", fontname="DejaVu Sans", fontsize=11,'
        ' height=0.3];',
        '  edge [color="#555555", arrowsize=0.6];',
    ]
    for node, (name, shape) in sorted(nodes.items(), key=lambda item: item[1][0]):
        program = shape == "egg"
        out.append(
            f"  {node} [label={quote(name)}, fillcolor={quote(colour_of(name))}"
            + (', shape=ellipse, style="filled,bold"' if program else "")
            + "];")
    for source, target in edges:
        if source in nodes and target in nodes:
            out.append(f"  {source} -> {target};")
    # The legend: one box per layer group that the graph holds.
    present = {name for name, _ in nodes.values()}
    legend = [(label, colour) for label, pattern, colour in GROUPS
              if any(colour_of(name) == colour for name in present)]
    out.append('  subgraph cluster_legend { label="layers"; fontsize=10; color="#999999";')
    for i, (label, colour) in enumerate(legend):
        out.append(f"    legend{i} [label={quote(label)}, fillcolor={quote(colour)}];")
    # Invisible links stack the legend's boxes in the list's order.
    out.extend(f"    legend{i} -> legend{i + 1} [style=invis];" for i in range(len(legend) - 1))
    out.append("  }")
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: architecture-diagram.py DEPS.dot OUT.svg")
    with open(sys.argv[1], encoding="utf-8") as f:
        dot_text = graph_of(f.read())
    reduced = subprocess.run(["tred"], input=dot_text, capture_output=True, text=True,
                             check=True).stdout
    subprocess.run(["dot", "-Tsvg", "-o", sys.argv[2]], input=reduced, text=True, check=True)


if __name__ == "__main__":
    main()
