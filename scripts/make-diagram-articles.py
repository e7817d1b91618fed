#!/usr/bin/python3
"""Writes tests/fixtures/reflow/diagram-article-{pic,office}.pdf: an article's
page of two justified columns, in the left one a diagram of three labelled
boxes joined by arrows between two paragraphs, and its caption. Every word
is distinct ("w<paragraph>n<index>") so that a reader of the flowed page can
tell whether each came through, and in what order.

- pic: troff with pic, through PostScript (groff, ps2pdf): dotted and dashed
  boxes and dotted arrows, each dot a stroke of its own, each label drawn
  after its box.
- office: a flat OpenDocument text converted by the office suite's headless
  converter (soffice): custom shapes with a gradient fill (exported as thin
  strips under a clip) and a shadow (an image), joined by connectors with
  arrowheads, the labels drawn between the shapes.
"""
import os
import subprocess
import sys
import tempfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "reflow")


def words(p, n=70):
    return " ".join(f"w{p}n{i}" for i in range(n))


def pic(tmp):
    lines = [".ps 10", ".vs 12", ".po 1i", ".ll 3i", ".pl 11i", ".sp 1i", ".mk a", ".ad b", ".hy 0"]
    para = lambda i: [".sp 0.5", ".ti 0.3i", words(i)]
    for i in range(3):
        lines += para(i)
    lines += [".sp 0.5", ".PS 2.8",
              'B1: box dotted "Input"; arrow dotted; B2: box dashed "Parse"; arrow dotted; '
              'B3: box dotted "Output"', ".PE", ".ce 1",
              "\\fIFigure 2. The three stages of the reader.\\fP"]
    for i in range(3, 5):
        lines += para(i)
    lines += [".br", ".sp |\\nau", ".po 4.3i"]
    for i in range(5, 9):
        lines += para(i)
    src = os.path.join(tmp, "article.tr")
    with open(src, "w") as f:
        f.write("\n".join(lines) + "\n")
    ps = subprocess.run(["groff", "-p", "-Tps", src], check=True, capture_output=True).stdout
    with open(os.path.join(tmp, "article.ps"), "wb") as f:
        f.write(ps)
    subprocess.run(["ps2pdf", os.path.join(tmp, "article.ps"),
                    os.path.join(OUT, "diagram-article-pic.pdf")], check=True)


OFFICE_STYLES = """<office:styles>
<draw:gradient draw:name="Shade" draw:style="linear" draw:start-color="#ffffff"
 draw:end-color="#7aa6d6" draw:angle="0deg" draw:border="0%"/>
<draw:marker draw:name="Arrow" svg:viewBox="0 0 20 30" svg:d="M10 0l-10 30h20z"/>
<style:style style:name="Body" style:family="paragraph"><style:paragraph-properties
 fo:text-align="justify" fo:margin-bottom="0.2cm" fo:text-indent="0.5cm"/><style:text-properties
 fo:font-size="10pt" fo:font-family="'Liberation Serif'"/></style:style>
<style:style style:name="Caption" style:family="paragraph"><style:paragraph-properties
 fo:margin-bottom="0.3cm"/><style:text-properties fo:font-size="9pt" fo:font-style="italic"
 fo:font-family="'Liberation Sans'"/></style:style>
<style:style style:name="Fig" style:family="paragraph"><style:paragraph-properties
 fo:margin-top="0.2cm" style:line-height-at-least="1.6cm"/></style:style>
<style:style style:name="Label" style:family="paragraph"><style:paragraph-properties
 fo:text-align="center"/><style:text-properties fo:font-size="8pt"
 fo:font-family="'Liberation Sans'"/></style:style>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="PL"><style:page-layout-properties fo:page-width="21.59cm"
 fo:page-height="27.94cm" fo:margin="2cm"><style:columns fo:column-count="2"
 fo:column-gap="0.8cm"/></style:page-layout-properties></style:page-layout>
<style:style style:name="Box" style:family="graphic"><style:graphic-properties draw:fill="gradient"
 draw:fill-gradient-name="Shade" draw:gradient-step-count="64" draw:shadow="visible"
 draw:shadow-offset-x="0.1cm" draw:shadow-offset-y="0.1cm" draw:shadow-color="#808080"
 svg:stroke-color="#000000" svg:stroke-width="0.03cm" draw:stroke="solid" style:wrap="none"
 style:horizontal-rel="paragraph" style:vertical-rel="paragraph"/></style:style>
<style:style style:name="Conn" style:family="graphic"><style:graphic-properties draw:stroke="solid"
 svg:stroke-color="#000000" svg:stroke-width="0.03cm" draw:marker-end="Arrow"
 draw:marker-end-width="0.25cm" style:wrap="none" style:horizontal-rel="paragraph"
 style:vertical-rel="paragraph"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="PL"/>
</office:master-styles>"""


def office(tmp):
    xs, names = [0.1, 2.6, 5.1], ["Input", "Parse", "Output"]
    shapes = ""
    for i, (x, name) in enumerate(zip(xs, names)):
        shapes += (f'<draw:custom-shape draw:style-name="Box" text:anchor-type="paragraph" '
                   f'draw:id="b{i}" svg:x="{x}cm" svg:y="0.2cm" svg:width="1.8cm" svg:height="1cm">'
                   f'<text:p text:style-name="Label">{name}</text:p><draw:enhanced-geometry '
                   'svg:viewBox="0 0 21600 21600" draw:type="rectangle" draw:enhanced-path='
                   '"M 0 0 L 21600 0 21600 21600 0 21600 0 0 Z N"/></draw:custom-shape>')
    for i in range(2):
        shapes += (f'<draw:connector draw:style-name="Conn" text:anchor-type="paragraph" '
                   f'draw:type="standard" draw:start-shape="b{i}" draw:start-glue-point="1" '
                   f'draw:end-shape="b{i + 1}" draw:end-glue-point="3" svg:x1="{xs[i] + 1.8}cm" '
                   f'svg:y1="0.7cm" svg:x2="{xs[i + 1]}cm" svg:y2="0.7cm">'
                   '<text:p/></draw:connector>')
    body = "".join(f'<text:p text:style-name="Body">{words(i)}</text:p>' for i in range(3))
    body += f'<text:p text:style-name="Fig">{shapes}</text:p>'
    body += '<text:p text:style-name="Caption">Figure 2. The three stages of the reader.</text:p>'
    body += "".join(f'<text:p text:style-name="Body">{words(i)}</text:p>' for i in range(3, 9))
    ns = " ".join(f'xmlns:{k}="urn:oasis:names:tc:opendocument:xmlns:{v}"' for k, v in [
        ("office", "office:1.0"), ("style", "style:1.0"), ("text", "text:1.0"),
        ("draw", "drawing:1.0"), ("fo", "xsl-fo-compatible:1.0"), ("svg", "svg-compatible:1.0")])
    doc = (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {ns} office:version="1.3" '
           'office:mimetype="application/vnd.oasis.opendocument.text">'
           f'{OFFICE_STYLES}<office:body><office:text>{body}</office:text></office:body>'
           '</office:document>\n')
    src = os.path.join(tmp, "diagram-article-office.fodt")
    with open(src, "w") as f:
        f.write(doc)
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", OUT, src],
                   check=True, capture_output=True)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for which in sys.argv[1:] or ["pic", "office"]:
            {"pic": pic, "office": office}[which](tmp)
