// A page's reading structures against the peers on real files: the origins
// of the text information's characters against mutool's (stext), the
// highlight of each word poppler finds (pdftotext -bbox) against poppler's
// box, also on copies turned by qpdf --rotate=90; the characters of the
// leaves enumerated in reading order against pdftotext -raw, their order
// against pdftotext's; the fonts and colours of authoring capture against
// pdffonts and mutool; on tagged pages the order against the structure
// tree's text (pdfinfo -struct-text). Rates are printed per file and
// checked against their floors. Skipped without the corpus or a peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/document/structure_element.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/store.h"
#include "engine/textextract/authoring_capture.h"
#include "engine/textextract/highlight.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/page_text.h"
#include "engine/textextract/structure_enumerator.h"
#include "engine/textextract/text_dl_consumer.h"
#include "engine/textextract/text_info.h"
#include "tests/support/testing.h"

namespace morvane::pdf::textextract {
namespace {

// Page space of the viewer: top-left origin, y down, the page's rotation
// applied, as both peers write their coordinates.
struct ViewSpace {
  Rectangle box;
  int rotation = 0;
  Point operator()(Point p) const {
    const double x0 = box.x, y0 = box.y, x1 = box.x + box.width, y1 = box.y + box.height;
    switch (rotation) {
      case 90: return {p.y - y0, p.x - x0};
      case 180: return {x1 - p.x, p.y - y0};
      case 270: return {y1 - p.y, x1 - p.x};
      default: return {p.x - x0, y1 - p.y};
    }
  }
};

std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::strlen(from), to);
  // Numeric references, as mutool writes every character beyond ASCII.
  for (std::size_t at = s.find("&#"); at != std::string::npos; at = s.find("&#", at + 1)) {
    const std::size_t end = s.find(';', at);
    if (end == std::string::npos) break;
    const bool hex = s[at + 2] == 'x';
    const unsigned long c = std::stoul(s.substr(at + (hex ? 3 : 2), end - at - (hex ? 3 : 2)), nullptr, hex ? 16 : 10);
    std::string utf8;
    morvane::pdf::textextract::AppendUtf8(utf8, static_cast<std::uint32_t>(c));
    s.replace(at, end + 1 - at, utf8);
  }
  return s;
}

// UTF-8 to code points (the peers' texts are well formed).
std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) v = v << 6 | (s[i + k] & 0x3F);
    out += v;
    i += n;
  }
  return out;
}

// White space, and the direction marks pdftotext writes around
// right-to-left text (they are not on the page).
bool Blank(char32_t c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == 0xA0 || c == 0x0C ||
         c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::u32string NonBlank(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s)
    if (!Blank(c)) out += c;
  return out;
}

// NFKC of the text, as pdftotext normalises its output (Arabic
// presentation forms to letters, ligatures to their letters); the text as
// it is without a Python to do it.
std::u32string Nfkc(const std::u32string& text) {
  static const std::optional<std::string> python = folivo::testing::PythonWith("unicodedata");
  if (!python) return text;
  std::string utf8;
  for (char32_t c : text) AppendUtf8(utf8, c);
  const folivo::testing::TemporaryFile file(".txt", utf8);
  const auto r = folivo::testing::RunCommand(
      *python + " -c 'import sys,unicodedata; sys.stdout.write(unicodedata.normalize(\"NFKC\", "
      "open(sys.argv[1], encoding=\"utf-8\").read()))' " +
      folivo::testing::ShellQuote(file.path().string()));
  return r.exit_code == 0 ? Decode(r.out) : text;
}

double LcsRatio(const std::u32string& a, const std::u32string& b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty() ? 1 : 0;
  std::vector<int> previous(b.size() + 1, 0), row(b.size() + 1, 0);
  for (char32_t x : a) {
    for (std::size_t j = 0; j < b.size(); ++j)
      row[j + 1] = x == b[j] ? previous[j] + 1 : std::max(previous[j + 1], row[j]);
    std::swap(previous, row);
  }
  return static_cast<double>(previous[b.size()]) / static_cast<double>(std::max(a.size(), b.size()));
}

// Every visible character with its position and its glyph's device
// origin and advance end.
class PositionedCharacters : public TextDLConsumer {
 public:
  using TextDLConsumer::TextDLConsumer;
  struct Character {
    ContentPoint position;
    char32_t code;
    Point origin, end;
  };
  std::vector<Character> characters;

 protected:
  bool BeginTextRun(bool, bool visible) override { return visible; }
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext&,
                   const text::CharCodeMap&, bool, bool) override {
    return true;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return true; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t c, bool) override {
    render::TextContext& run = *current_run();
    const ContentPoint& p = current_position();
    const std::uint64_t g = run.stringStarts[p.string] + p.glyph;
    characters.push_back({p, c, run.GetGlyphPointDevice(g, 0, 1), run.GetGlyphPointDevice(g, 1, 1)});
  }
};

// The characters of every leaf, in the order the enumerator gives them.
class LeafText final : public MarkHandler {
 public:
  std::u32string text;
  bool BeginTextRun(const render::GState&, const ContentPoint&, const LeafContent&,
                    const NodeLayout&, const render::TextContext&, bool, bool visible) override {
    return visible;
  }
  void EndTextRun(const LeafContent&) override {}
  bool BeginString(const ContentPoint&, const LeafContent&, const NodeLayout&, const std::uint8_t*,
                   const std::uint8_t*, const text::CharCodeMap*, bool) override {
    return true;
  }
  void EndString(const ContentPoint&, const LeafContent&) override {}
  bool BeginGlyph(const ContentPoint&, const LeafContent&, const NodeLayout&, bool) override {
    return true;
  }
  void EndGlyph(const ContentPoint&, const LeafContent&) override {}
  void AddCharacter(const ContentPoint&, std::uint32_t c, bool) override { text += c; }
  void Path(const ContentPoint&, const LeafContent&, const NodeLayout&, PathIterator, PathIterator,
            bool, int, int) override {}
  void Image(const Matrix&, const Matrix&, const ContentPoint&, const LeafContent&,
             const NodeLayout&) override {}
  void InlineImage(const Matrix&, const Matrix&, const ContentPoint&, const LeafContent&,
                   const NodeLayout&) override {}
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const LeafContent&) override {}
};

class Capture final : public TextDLConsumer {
 public:
  using TextDLConsumer::TextDLConsumer;
  authoring::AuthoringContext context;
  authoring::AuthoringContext* GetAuthoringContext() override { return &context; }

 protected:
  bool BeginTextRun(bool, bool) override { return true; }
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext&,
                   const text::CharCodeMap&, bool, bool) override {
    return false;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return false; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t, bool) override {}
};

struct Rates {
  // mutool stacks the characters of some runs at one origin, or gives no
  // character at all: then its origins are not compared.
  bool stackedOrigins = false, noOrigins = false;
  int characters = 0, originsMatched = 0;
  // The characters not at mutool's origin of the same character: mutool
  // gives another character there; ours lies outside the page (mutool
  // keeps only what is on it); the same one within 50 units; nothing like
  // it near.
  int originsOtherCharacter = 0, originsOutside = 0, originsMoved = 0, originsNotThere = 0;
  int words = 0, wordsMatched = 0, wordsOverlapping = 0;
  // The words below the IoU: the same along the text, only the line's
  // extent across it differs; text at an angle (poppler's box is not the
  // bounding box of the turned glyphs); the word's characters lie apart in
  // reading order, so that the range between them covers other text or
  // none; placed elsewhere.
  int wordsLineExtent = 0, wordsAtAnAngle = 0, wordsApart = 0, wordsElsewhere = 0;
  double rawShare = 0, order = 0;
  bool tagged = false;
  bool fontsAgree = true, coloursAgree = true;
};

// The peer's output; with anyExit also when it failed (mutool fails a page
// whose content has an error after writing all it read).
std::string Peer(const std::string& command, bool anyExit = false) {
  const auto r = folivo::testing::RunCommandWithCpuLimit(command + " 2>/dev/null", 20);
  return r.exit_code == 0 || anyExit ? r.out : std::string();
}

Rates RatePage(mvk::pdf::document& doc, const std::filesystem::path& path, bool geometryOnly) {
  Rates rates;
  const std::string quoted = folivo::testing::ShellQuote(path.string());
  const document::PageID page = document::GetPageMap(doc.caches(), doc.store()).GetPageIDForIndex(0);
  const store::Dictionary dictionary = document::GetPageDictionary(doc.store(), page);
  const ViewSpace view{document::GetPageCropBox(dictionary), document::GetPageRotation(dictionary) * 90 % 360};
  const auto list = document::GetRepresentation(document::GetPageDisplayListCache(doc.caches()), dictionary);

  // Origins of the text information against mutool's.
  const std::string stext = Peer("mutool draw -F stext -o - " + quoted + " 1", true);
  // mutool's page space is in the page's user units.
  const double userUnit = dictionary.GetNumber("UserUnit", 1);
  std::multimap<char32_t, Point> theirs;
  std::set<std::string> theirColours;
  const std::regex character(R"re(<char quad="[^"]*" x="([-0-9.e]+)" y="([-0-9.e]+)" color="(#[0-9a-f]+)" c="([^"]*)"/>)re");
  for (auto it = std::sregex_iterator(stext.begin(), stext.end(), character); it != std::sregex_iterator(); ++it) {
    const std::u32string c = Decode(Unescape((*it)[4]));
    if (c.size() != 1 || Blank(c[0])) continue;
    theirs.emplace(c[0], Point{std::stod((*it)[1]), std::stod((*it)[2])});
    theirColours.insert((*it)[3]);
  }
  std::map<std::pair<double, double>, int> atOrigin;
  for (const auto& [c, p] : theirs)
    if (++atOrigin[{p.x, p.y}] > 3) rates.stackedOrigins = true;
  rates.noOrigins = theirs.empty();
  const std::shared_ptr<const TextInfo> info = GetTextInfoCache(doc.caches()).GetTextInfo(doc.caches(), page);
  const bool debug = std::getenv("FOLIVO_READING_DEBUG") != nullptr;
  for (const TextInfoRun& run : info->runs) {
    if (!run.visible) continue;
    for (std::size_t k = 0; k < run.charCodes.size(); ++k) {
      if (Blank(run.charCodes[k]) || run.charGlyphs[k] < 0) continue;
      ++rates.characters;
      const Point v = view(run.glyphPoints[2 * run.charGlyphs[k]]);
      const Point o{v.x * userUnit, v.y * userUnit};
      const auto distance = [&](const auto& e) { return std::hypot(e.second.x - o.x, e.second.y - o.y); };
      const auto [first, last] = theirs.equal_range(run.charCodes[k]);
      double same = 1e300;
      for (auto e = first; e != last; ++e) same = std::min(same, distance(*e));
      if (same <= 0.5) {
        ++rates.originsMatched;
        continue;
      }
      // Not at mutool's origin of the same character: mutool may give
      // another character there (the two read the font's codes
      // differently), or nothing (it does not show the glyph).
      const auto other = std::find_if(theirs.begin(), theirs.end(), [&](const auto& e) { return distance(e) <= 0.5; });
      const bool another = other != theirs.end();
      const bool outside = !(v.x >= 0 && v.y >= 0 && v.x <= (view.rotation % 180 ? view.box.height : view.box.width) &&
                             v.y <= (view.rotation % 180 ? view.box.width : view.box.height));
      const char* cause = another ? "another character" : outside ? "outside" : same <= 50 ? "moved" : "not there";
      ++(another ? rates.originsOtherCharacter
                 : outside ? rates.originsOutside : same <= 50 ? rates.originsMoved : rates.originsNotThere);
      if (debug)
        std::printf("  origin U+%04X ours %g %g: %s U+%04X (nearest same %g)\n", static_cast<unsigned>(run.charCodes[k]),
                    o.x, o.y, cause, another ? static_cast<unsigned>(other->first) : 0u, same);
    }
  }

  // Highlights of poppler's words.
  TextConsumerSetup setup(&doc.caches());
  PositionedCharacters ours(setup, &list->content_record(), page);
  EnumerateDisplayList(ours, *list);
  const std::string bbox = Peer("pdftotext -bbox -f 1 -l 1 -enc UTF-8 " + quoted + " -");
  const std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it) {
    const double x0 = std::stod((*it)[1]), y0 = std::stod((*it)[2]), x1 = std::stod((*it)[3]), y1 = std::stod((*it)[4]);
    const std::u32string text = NonBlank(Decode(Unescape((*it)[5])));
    if (text.empty()) continue;
    ++rates.words;
    // Our characters whose glyph's middle lies in the word's box.
    std::vector<const PositionedCharacters::Character*> inside;
    for (const auto& c : ours.characters) {
      if (Blank(c.code)) continue;
      const Point m = view({(c.origin.x + c.end.x) / 2, (c.origin.y + c.end.y) / 2});
      if (m.x >= x0 - 0.5 && m.x <= x1 + 0.5 && m.y >= y0 - 1 && m.y <= y1 + 1) inside.push_back(&c);
    }
    std::u32string found;
    for (const auto* c : inside) found += c->code;
    if (inside.empty() || found != text) continue;
    ++rates.wordsMatched;
    ContentPoint end = inside.back()->position;
    end.after = 1;
    const auto path = ComputeHighlight(doc, page, {inside.front()->position, end}, nullptr, true, false);
    double hx0 = 1e300, hy0 = 1e300, hx1 = -1e300, hy1 = -1e300;
    for (std::size_t i = path->quadsBegin; i < path->quadsEnd; ++i) {
      if (path->points[i].kind == PathPoint::kClose) continue;
      const Point p = view({path->points[i].x, path->points[i].y});
      hx0 = std::min(hx0, p.x), hy0 = std::min(hy0, p.y), hx1 = std::max(hx1, p.x), hy1 = std::max(hy1, p.y);
    }
    const double ix = std::max(0.0, std::min(x1, hx1) - std::max(x0, hx0));
    const double iy = std::max(0.0, std::min(y1, hy1) - std::max(y0, hy0));
    const double intersection = ix * iy;
    const double united = (x1 - x0) * (y1 - y0) + (hx1 - hx0) * (hy1 - hy0) - intersection;
    if (united > 0 && intersection / united >= 0.8) {
      ++rates.wordsOverlapping;
      continue;
    }
    // Along the text the two boxes agree, across it only the line's
    // extent differs: ours is the font layer's fixed extent (0.85 em up,
    // 0.3 down), poppler's the font's ascent and descent.
    const Point a = view(inside.front()->origin), b = view(inside.back()->end);
    const bool horizontal = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    const auto overlap = [](double p0, double p1, double q0, double q1) {
      const double u = std::max(p1, q1) - std::min(p0, q0);
      return u > 1e-3 ? std::max(0.0, std::min(p1, q1) - std::max(p0, q0)) / u : 1.0;  // both zero-width
    };
    // One extent inside the other also counts (poppler's is sometimes a
    // sliver from a font's broken ascent and descent).
    const auto contains = [](double p0, double p1, double q0, double q1) {
      return (p0 >= q0 - 0.5 && p1 <= q1 + 0.5) || (q0 >= p0 - 0.5 && q1 <= p1 + 0.5);
    };
    const double along = horizontal ? overlap(x0, x1, hx0, hx1) : overlap(y0, y1, hy0, hy1);
    const bool across = horizontal ? overlap(y0, y1, hy0, hy1) >= 0.5 || contains(y0, y1, hy0, hy1)
                                   : overlap(x0, x1, hx0, hx1) >= 0.5 || contains(x0, x1, hx0, hx1);
    // Text at an angle, or slanted by its matrix: our quads follow it,
    // poppler's box stands upright. The first quad's corners: start and
    // end below the baseline, end and start above it.
    bool angled = false;
    if (path->quadsEnd >= path->quadsBegin + 4) {
      const PathPoint* q = &path->points[path->quadsBegin];
      const Point base{q[1].x - q[0].x, q[1].y - q[0].y}, up{q[3].x - q[0].x, q[3].y - q[0].y};
      const double lb = std::hypot(base.x, base.y), lu = std::hypot(up.x, up.y);
      angled = std::min(std::abs(base.x), std::abs(base.y)) > 0.02 * lb ||
               std::abs(base.x * up.x + base.y * up.y) > 0.05 * lb * lu;
    }
    const double ourLength = horizontal ? hx1 - hx0 : hy1 - hy0, popplers = horizontal ? x1 - x0 : y1 - y0;
    const bool apart = !(hx1 >= hx0) || ourLength > 1.5 * popplers + 5;
    const char* cause = along >= 0.9 && across ? "line extent" : apart ? "apart" : angled ? "at an angle" : "elsewhere";
    ++(along >= 0.9 && across ? rates.wordsLineExtent
                              : apart ? rates.wordsApart : angled ? rates.wordsAtAnAngle : rates.wordsElsewhere);
    if (debug)
      std::printf("  word %s: %s poppler %g %g %g %g ours %g %g %g %g\n", std::string((*it)[5]).c_str(), cause,
                  x0, y0, x1, y1, hx0, hy0, hx1, hy1);
  }
  if (geometryOnly) return rates;

  // The leaves in reading order against pdftotext.
  const std::shared_ptr<PageStructure> structure = GetPageStructure(doc, page);
  LeafText leaves;
  {
    StructureEnumerator enumerator(setup, list, page, leaves, *structure);
    EnumerateLeaves(leaves, enumerator, structure->ActiveRoot());
  }
  const std::u32string read = NonBlank(Nfkc(leaves.text));
  if (debug) {
    std::string utf8;
    for (char32_t c : leaves.text) AppendUtf8(utf8, c);
    std::printf("  leaves: %s\n", utf8.c_str());
  }
  const std::u32string raw =
      NonBlank(Nfkc(Decode(Peer("pdftotext -raw -f 1 -l 1 -enc UTF-8 " + quoted + " -"))));
  std::multiset<char32_t> mine(read.begin(), read.end());
  int shared = 0;
  for (char32_t c : raw) {
    const auto at = mine.find(c);
    if (at != mine.end()) {
      mine.erase(at);
      ++shared;
    }
  }
  rates.rawShare = raw.empty() ? 1 : static_cast<double>(shared) / static_cast<double>(raw.size());
  // Reading order: of a tagged page the structure tree's text as pdfinfo
  // gives it (its quoted strings), of any other pdftotext's.
  std::string reference;
  if (mvk::pdf::find_structure_tree_root(doc)) {
    rates.tagged = true;
    std::istringstream tree(Peer("pdfinfo -struct-text -f 1 -l 1 " + quoted));
    for (std::string line; std::getline(tree, line);) {
      const std::size_t open = line.find('"'), close = line.rfind('"');
      if (open != std::string::npos && close > open) reference += line.substr(open + 1, close - open - 1);
    }
  } else {
    reference = Peer("pdftotext -f 1 -l 1 -enc UTF-8 " + quoted + " -");
  }
  rates.order = LcsRatio(read, NonBlank(Nfkc(Decode(reference))));

  // Authoring capture: font names and colours.
  Capture capture(setup, &list->content_record(), page);
  EnumerateDisplayList(capture, *list);
  std::set<std::string> theirFonts;
  std::istringstream fonts(Peer("pdffonts -f 1 -l 1 " + quoted));
  std::string line;
  for (int n = 0; std::getline(fonts, line); ++n) {
    if (n < 2 || line.empty()) continue;
    std::string name = line.substr(0, line.find(' '));
    if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
    theirFonts.insert(name);
  }
  std::set<std::string> ourColours;
  for (const authoring::TextRun& run : capture.context.runsByLayer[0]) {
    if (!run.hasVisibleText) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", run.fillColor[0], run.fillColor[1], run.fillColor[2]);
    ourColours.insert(hex);
    const auto font = capture.context.fontRecords.find(run.fontKey);
    if (font != capture.context.fontRecords.end() && !font->second.name.empty() &&
        !theirFonts.contains(font->second.name)) {
      std::printf("  font %s not in pdffonts\n", font->second.name.c_str());
      rates.fontsAgree = false;
    }
  }
  rates.coloursAgree = theirColours.empty() || ourColours == theirColours;
  return rates;
}

TEST(ReadingStructuresCorpus, AgainstPopplerAndMutool) {
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  for (const char* program : {"pdftotext", "mutool", "pdffonts", "qpdf"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << "no " << program;
  std::vector<std::string> files = {
      "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
      "pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
      "pypdf/011-google-doc-document/google-doc-document.pdf",
      "pypdf/015-arabic/habibi.pdf",
      "pypdf/015-arabic/habibi-rotated.pdf",
      "pypdf/022-pdfkit/pdfkit.pdf",
      // Tagged: the order is the structure tree's.
      "pdfjs/test/pdfs/two_paragraphs.pdf",
      "pdfjs/test/pdfs/find_all.pdf",
  };
  // FOLIVO_READING_FILES (names relative to the corpus or absolute, one a
  // line) replaces the sample, for scripts/reading-check.py: no turned
  // copies, no floors, a file the engine throws on printed as not read.
  const char* list = std::getenv("FOLIVO_READING_FILES");
  if (list) {
    files.clear();
    std::istringstream names(list);
    for (std::string line; std::getline(names, line);)
      if (!line.empty()) files.push_back(line);
  }
  const bool sample = !list;
  // The sample's floors are about these files: a corpus without one of
  // them is not one the floors were set on.
  if (sample)
    for (const std::string& name : files)
      if (!std::filesystem::exists(*corpus / name))
        GTEST_SKIP() << "the corpus lacks " << name << ": the sample's floors cannot be checked";
  render::InstallDocumentFonts();
  int characters = 0, origins = 0, words = 0, overlapping = 0;
  // Misses of no known cause (origins moved or missing, words placed
  // elsewhere) over the sample.
  int unexplained = 0;
  const folivo::testing::TemporaryFile turned(".pdf", "");
  for (const std::string& file_name : files) {
    const char* name = file_name.c_str();
    const std::filesystem::path path = *corpus / name;
    if (!std::filesystem::exists(path)) continue;
    for (const bool rotate : {false, true}) {
      if (rotate && !sample) break;
      std::filesystem::path file = path;
      if (rotate) {
        // qpdf exits 3 for warnings it repaired.
        const auto r = folivo::testing::RunCommand(
            "qpdf --rotate=90:1 " + folivo::testing::ShellQuote(path.string()) + " " +
            folivo::testing::ShellQuote(turned.path().string()) + " 2>/dev/null");
        if (r.exit_code != 0 && r.exit_code != 3) continue;
        file = turned.path();
      }
      Rates r;
      try {
        const std::string bytes = folivo::testing::ReadFile(file);
        auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
        mvk::pdf::document doc(mvk::make_engine_unique<store::Store>(data));
        // Encrypted files open with the empty user password, as the peers
        // open them.
        if (!doc.store().Open() || !doc.store().AuthenticateSecurityHandler("Standard", "") ||
            document::GetPageMap(doc.caches(), doc.store()).GetPageCount() < 1)
          continue;
        r = RatePage(doc, file, rotate);
      } catch (const std::exception& e) {
        std::printf("%s: not read (%s)\n", name, e.what());
        if (sample) ADD_FAILURE() << name;
        continue;
      }
      const auto share = [](int part, int whole) { return whole ? 100.0 * part / whole : 100.0; };
      std::printf("%-72s%s origins %6.2f%% of %d  words with IoU >= 0.8 %6.2f%% of %d matched (%d)",
                  name, rotate ? " turned" : "",
                  r.stackedOrigins ? -1.0 : r.noOrigins ? -2.0 : share(r.originsMatched, r.characters),
                  r.characters, share(r.wordsOverlapping, r.wordsMatched), r.wordsMatched, r.words);
      if (!rotate)
        std::printf("  -raw characters %6.2f%%  order%s %6.2f%%  fonts %s  colours %s",
                    100 * r.rawShare, r.tagged ? " (tagged)" : "", 100 * r.order, r.fontsAgree ? "agree" : "differ",
                    r.coloursAgree ? "agree" : "differ");
      std::printf("  misses: origins %d another character, %d moved, %d outside, %d not there; "
                  "words %d line extent, %d at an angle, %d apart, %d elsewhere\n",
                  r.originsOtherCharacter, r.originsMoved, r.originsOutside, r.originsNotThere, r.wordsLineExtent,
                  r.wordsAtAnAngle, r.wordsApart, r.wordsElsewhere);
      if (!r.stackedOrigins && !r.noOrigins) {
        characters += r.characters;
        origins += r.originsMatched;
      }
      words += r.wordsMatched;
      overlapping += r.wordsOverlapping;
      if (!r.stackedOrigins && !r.noOrigins) unexplained += r.originsMoved + r.originsNotThere;
      unexplained += r.wordsElsewhere + r.wordsApart;
      if (!rotate && sample) {
        EXPECT_TRUE(r.fontsAgree) << name;
        EXPECT_GE(r.rawShare, 0.95) << name;
      }
    }
  }
  if (!sample) return;
  ASSERT_GT(characters, 0) << "no character of the sample was read";
  EXPECT_GE(origins, 0.99 * characters);
  EXPECT_EQ(unexplained, 0);
  // LaTeX's Type 1 fonts: our line extent is the font box's, poppler's the
  // descriptor's ascent and descent, which IoU alone tells apart (0.77).
  EXPECT_GE(overlapping, 0.90 * words);
}

}  // namespace
}  // namespace morvane::pdf::textextract
