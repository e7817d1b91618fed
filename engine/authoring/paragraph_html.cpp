#include "engine/authoring/paragraph_html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/authoring/page_record.h"
#include "engine/authoring/paragraph_model.h"
#include "engine/document/document_caches.h"

namespace morvane::pdf::authoring {

std::string HtmlFontFamilyCache::FamilyFor(const PDFAuthoringFontRecord& record,
                                           const PlatformFontTable& fonts) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = families_.find(record.key);
    if (it != families_.end()) return it->second;
  }
  std::string family;
  if (!record.name.empty()) {
    try {
      family = ChooseHtmlFontFamily(record.name, fonts, record.widths, record.flags, record.weight,
                                    record.italicAngle);
    } catch (...) {
      // A failing choice leaves the entry empty: "Helvetica" from then on.
      family.clear();
    }
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  return families_.try_emplace(record.key, std::move(family)).first->second;
}

std::size_t HtmlFontFamilyCache::size() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return families_.size();
}

HtmlFontFamilyCache& GetHtmlFontFamilyCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<HtmlFontFamilyCache>(
      [] { return std::make_unique<mvk::appendage_detail::node<HtmlFontFamilyCache>>(); });
}

namespace {

// The length of the first row of a x b (a first).
double FirstRowLength(const Matrix& a, const Matrix& b) {
  const double x = a.a * b.a + a.b * b.c;
  const double y = a.a * b.b + a.b * b.d;
  return std::sqrt(x * x + y * y);
}

void AppendFixed(std::string& out, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  out += text;
}

void AppendGeneral(std::string& out, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  out += text;
}

struct LineState {
  double previousTop = -1.0;
  double previousRight = 0;
  double previousBottom = -1.0;
  double largestBottom = -1.0;
  double previousBaseline = 0;
  std::int32_t lineCount = 0;
  // The run written last on this line, and whether the text so far ends in
  // a space (a line's start counts as one).
  const TextRun* previousRun = nullptr;
  bool endsInSpace = true;
};

struct PieceMarks {
  bool wordSpacing = false;
  bool holdsStart = false;
  bool holdsEnd = false;
};

void AppendCharacter(std::string& out, char32_t c, bool wordSpacing, const std::string& family) {
  // A soft hyphen the page drew (a word broken at a line's end): the
  // editor's page would show none before its line break, and the print
  // would lose it.
  if (c == 0xAD) c = U'-';
  if (c > 127) {
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(c));
    out += ';';
    return;
  }
  switch (c) {
    case U'"':
      out += "&quot;";
      return;
    case U'&':
      out += "&amp;";
      return;
    case U'\'':
      out += "&#39;";
      return;
    case U'<':
      out += "&lt;";
      return;
    case U'>':
      out += "&gt;";
      return;
    case U' ':
      if (wordSpacing) {
        out += "<span>";
        if (family != "AvenirNext-Bold") out += "&#xfeff;";
        out += " &#xfeff;</span>";
        return;
      }
      break;
    default:
      break;
  }
  out += static_cast<char>(c);
}

bool StartsWithSpace(const std::u32string& text) {
  return !text.empty() && (text[0] == U' ' || text[0] == 0);
}

// A word gap the page shows by its margins but has no space for: a space
// of the run's font, so that the editor's text reads as words (a word
// selected, the cursor moved by words). The editing page takes the space's
// own width back from its margin, so the text stays over the printed text.
void WriteGapSpace(std::string& out, LineState& line) {
  out += "<span class=\"ws\"> </span>";
  line.endsInSpace = true;
}

void WritePieceText(std::string& out, const std::u32string& text, const PieceMarks& marks,
                    const ParagraphHtmlState& state, const std::string& family,
                    LineState& line) {
  const std::uint64_t startAt =
      state.selectionStart.character + (state.selectionStart.after ? 1 : 0);
  const auto endAt =
      static_cast<std::int64_t>(state.selectionEnd.character) - (state.selectionEnd.after ? 0 : 1);
  for (std::size_t k = 0; k < text.size(); ++k) {
    char32_t c = text[k];
    // UTF-16 halves that reached the text are joined; a lone half is no
    // character (its reference would be a parse error and draw U+FFFD).
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 &&
        text[k + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[k + 1] - 0xDC00);
      ++k;
    }
    // A NUL is what some fonts map their space glyph from: a space, as the
    // page's text reads it.
    if (c == 0) {
      if (line.endsInSpace) continue;
      c = U' ';
    }
    if (c == U'\n' || c == U'\r' || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) continue;
    // Private use, of the basic plane and of planes 15 and 16.
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) continue;
    if (c == U'\t' && k + 2 < text.size() && text[k + 1] == U'\r' && text[k + 2] == U' ') {
      // A tab, a carriage return and a space: the space stands for all
      // three, or the no-break space after them does.
      const bool noBreak = k + 3 < text.size() && text[k + 3] == 0xA0;
      k += noBreak ? 3 : 2;
      c = text[k];
    }
    const bool boundary = (marks.holdsStart && k == startAt) ||
                          (marks.holdsEnd && static_cast<std::int64_t>(k) == endAt);
    if (boundary) out += "<span class='PDFTextSelectionBoundaryChar'>";
    AppendCharacter(out, c, marks.wordSpacing, family);
    if (boundary) out += "</span>";
    line.endsInSpace = c == U' ';
  }
}

std::string FamilyOfRun(const TextRun& run, const ParagraphHtmlState& state) {
  std::string family;
  if (state.fontRecords) {
    const auto it = state.fontRecords->find(run.fontKey);
    if (it != state.fontRecords->end() && state.families && state.fontTable)
      family = state.families->FamilyFor(it->second, *state.fontTable);
  }
  return family.empty() ? std::string("Helvetica") : family;
}

void WriteRunHtml(std::string& out, const TextRun& run, const RunPlacement& p, double lineHeight,
                  const ParagraphHtmlState& state, LineState& line) {
  if (run.pieces.size() == 1 && run.pieces[0].text == U"\u200B") return;
  const std::string family = FamilyOfRun(run, state);

  const double h = 0.5 * line.previousRight;
  const bool newLine = (p.left < h && p.top > line.previousTop && p.bottom > line.previousBottom) ||
                       (p.left >= h && p.top > line.largestBottom);
  double gap;
  if (newLine) {
    const std::int32_t old = line.lineCount++;
    if (old >= 1) {
      out += "<br class='as' style=\"top:";
      AppendFixed(out, line.previousBaseline - old * lineHeight);
      out += "px;\">";
    }
    gap = p.left;
    line.previousRun = nullptr;
    line.endsInSpace = true;
  } else {
    gap = p.left - line.previousRight;
  }
  const double top = p.baseline - line.lineCount * lineHeight;
  if (std::fabs(gap) >= 1 && (!newLine || (state.alignment & (2 | 4)) == 0)) {
    out += "<span class=\"hs\" style=\"top:";
    AppendFixed(out, top);
    out += "px; margin-left:";
    AppendFixed(out, gap);
    out += "px;\"></span>";
  }
  const auto spacing = [](double value) { return value < 0 ? std::ceil(value) : value; };
  const double letter = spacing(p.textScale * run.charSpacing);
  const double word = spacing(p.textScale * run.wordSpacing);

  out += "<span class=\"as atr\" style=\"top:";
  AppendFixed(out, top);
  out += "px;";
  if (letter != 0) {
    out += "letter-spacing:";
    AppendFixed(out, letter);
    out += "px;";
  }
  if (word != 0) {
    out += "word-spacing:";
    AppendFixed(out, word);
    out += "px;";
  }
  out += "font-family:";
  out += CssFontFamily(family);
  out += ";font-size:";
  AppendFixed(out, p.fontSizePx);
  out += "px;color:rgba(";
  for (int i = 0; i < 3; ++i) {
    out += std::to_string(run.fillColor[i]);
    out += ',';
  }
  out += "1.0);\">";

  const auto gapSpaceBefore = [&line](const TextPiece& piece) {
    return !line.endsInSpace && !StartsWithSpace(piece.text);
  };
  if (line.previousRun && !run.pieces.empty() && IsWordGapBetween(*line.previousRun, run) &&
      gapSpaceBefore(run.pieces[0]))
    WriteGapSpace(out, line);
  for (std::size_t i = 0; i < run.pieces.size(); ++i) {
    const TextPiece& piece = run.pieces[i];
    const double m = p.fontSizePx * -static_cast<double>(piece.adjustment);
    if (std::fabs(m) >= 1) {
      out += "<span class='ia' style=\"margin-left:";
      AppendFixed(out, m);
      out += "px;\">&#xfeff;</span>";
    }
    if (i > 0 && IsWordGapBefore(run, piece) && gapSpaceBefore(piece)) WriteGapSpace(out, line);
    PieceMarks marks;
    marks.wordSpacing = word != 0;
    marks.holdsStart = state.markSelection && run.entryNumber == state.selectionStart.entry &&
                       i == state.selectionStart.piece;
    marks.holdsEnd = state.markSelection && run.entryNumber == state.selectionEnd.entry &&
                     i == state.selectionEnd.piece;
    WritePieceText(out, piece.text, marks, state, family, line);
  }
  out += "</span>";

  line.previousTop = p.top;
  line.previousRight = p.right;
  line.previousBottom = p.bottom;
  line.previousBaseline = p.baseline;
  line.previousRun = &run;
  line.largestBottom = std::max({line.largestBottom, p.top, p.bottom});
}

bool IsCssIdentifier(std::string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  std::size_t i = 0;
  if (name[0] == '-') {
    ++i;
    if (i == name.size() || name[i] == '-') return false;
  }
  if (!letter(name[i])) return false;
  for (++i; i < name.size(); ++i) {
    const char c = name[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

}  // namespace

std::string CssFontFamily(std::string_view family) {
  if (IsCssIdentifier(family)) return std::string(family);
  // A quoted CSS string inside an HTML attribute written with double
  // quotes: single quotes around it, its quotes and backslashes escaped,
  // and what HTML would read as markup written as references.
  std::string out = "'";
  for (const char c : family) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\'' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%x ", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::vector<RunPlacement> PlaceRuns(const ParagraphHtmlState& state, double& lineHeight) {
  std::vector<RunPlacement> placements;
  lineHeight = 0;
  if (!state.runs) return placements;
  const Rectangle& box = state.layoutBox;
  const double s = state.scale;
  const double T = box.y + box.height;
  double previousBaseline = 0;
  for (const std::uint64_t index : state.runIndices) {
    if (index >= state.runs->size()) continue;
    const TextRun& r = (*state.runs)[index];
    RunPlacement p;
    p.textScale = s * FirstRowLength(r.textMatrix, r.transformMatrix);
    p.fontSizePx = s * FirstRowLength(r.textStateMatrix, r.transformMatrix);
    p.top = s * (T - (r.bounds.y + r.bounds.height));
    p.bottom = s * (T - r.bounds.y);
    double A = 0, D = 0;
    if (state.fontRecords) {
      const auto it = state.fontRecords->find(r.fontKey);
      if (it != state.fontRecords->end()) {
        A = std::fabs(it->second.ascent);
        D = std::fabs(it->second.descent);
      }
    }
    if (A == 0 && D == 0) {
      A = 940;
      D = 288;
    }
    p.baseline = p.top + (p.bottom - p.top) * A / (A + D);
    p.left = s * (r.startX - box.x);
    p.right = s * (r.endX - box.x);
    if (previousBaseline > 0)
      lineHeight = std::max(lineHeight, std::fabs(p.baseline - previousBaseline));
    lineHeight = std::max(lineHeight, p.bottom - p.top);
    previousBaseline = p.baseline;
    placements.push_back(p);
  }
  // Up to the next whole pixel; a difference of baselines a whole number
  // apart in exact arithmetic stays that number.
  lineHeight = std::ceil(lineHeight - 1e-9);
  return placements;
}

void ExportParagraphHtml(std::string& out, const ParagraphHtmlState& state) {
  out.clear();
  double lineHeight = 0;
  const std::vector<RunPlacement> placements = PlaceRuns(state, lineHeight);
  out += "<div id=\"container_wrapper\"><div id=\"container\" containerLineHeight=\"";
  AppendGeneral(out, lineHeight);
  out += "\" style=\"font-size:";
  AppendGeneral(out, lineHeight);
  out += "px; line-height:1;\">";
  out += "<div id=\"dummySpan\" style=\"background:red;\">";
  out +=
      "<div id=\"dummy_baseline_marker\" "
      "style=\"background:green;width:0px;height:0px;display:inline-block;\"></div>";
  out += "</div>";
  out +=
      "<div id=\"container_span\" autocomplete=\"off\" autocorrect=\"off\"  "
      "paragraphAlignment=\"";
  const std::int32_t a = state.alignment;
  out += (a & 1) ? "left" : (a & 2) ? "right" : (a & 4) ? "center" : "left";
  out += "\" contenteditable=\"true\">";
  LineState line;
  std::size_t placed = 0;
  for (const std::uint64_t index : state.runIndices) {
    if (!state.runs || index >= state.runs->size()) continue;
    WriteRunHtml(out, (*state.runs)[index], placements[placed++], lineHeight, state, line);
  }
  out += "</div></div></div></body></html>";
}

void RecordRunsUnderEdit(PDFAuthoringPageRecord& record, std::uint64_t layer,
                         const std::vector<std::uint64_t>& runIndices) {
  record.runsUnderEdit.clear();
  if (layer >= record.runsByLayer.size()) return;
  const std::vector<TextRun>& runs = record.runsByLayer[layer];
  for (const std::uint64_t index : runIndices) {
    if (index < runs.size()) record.runsUnderEdit.push_back(runs[index].entryNumber);
  }
}

}  // namespace morvane::pdf::authoring
