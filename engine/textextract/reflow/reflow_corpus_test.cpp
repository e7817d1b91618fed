// The reflow layout against outside text, on the first page of simple
// corpus documents (skipped without the corpus or pdftotext): the layout is
// read as its consumers read it (testing/reflow_walker.h), and
//   - every glyph of the page lies in exactly one region's runs, and the
//     glyphs in regions carry the characters of our text extraction;
//   - placed glyphs stay in the column [5, width - 5] (a glyph wider than
//     the column excepted), lines go downwards without overlapping, the
//     height is the depth of the lowest line, and with pages no line
//     shorter than a page crosses a page boundary;
//   - read line by line, the flowed glyphs follow the structure
//     enumerator's reading order of the structure the flow reads;
//   - read line by line, the placed characters are the text of
//     `pdftotext -raw` of the page, in its order (whitespace and hyphens
//     aside), for widths 200, 320 and 612, view rotations 0 and 1, with and
//     without pages of 400; as multisets, they are as close to it as
//     `mutool draw -F txt` is (asserted on the sample, printed otherwise).
// What the flow leaves out on purpose (the running heads and feet the
// pages around repeat, text marked as a pagination artifact: the glyphs
// the reading order reads and the flow's structure does not) is in no
// region and left out of the texts compared.
// The peers, and our text extraction, read the page without its
// annotations (a copy pikepdf writes): reflow flows the page's content only
// and draws no annotation over it.
// FOLIVO_REFLOW_FILES (names relative to the corpus, one a line) replaces
// the sample; FOLIVO_REFLOW_DUMP (a folder) receives each placed glyph of
// each layout as "x y extent code-point" lines, which
// scripts/reflow-pictures.py draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/content/page_display_list.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/page_text.h"
#include "engine/textextract/structure_enumerator.h"
#include "engine/textextract/text_dl_consumer.h"
#include "engine/textextract/reflow/reflow_layout.h"
#include "engine/textextract/reflow/testing/reflow_walker.h"
#include "engine/textextract/text_info.h"
#include "tests/support/testing.h"

namespace morvane::pdf::reflow {
namespace {

// What text comparison keeps of a character: no whitespace (the wide and
// ideographic spaces too), no hyphens (a joined word loses its hyphen).
bool Kept(char32_t c) {
  return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xA0 ||
           c == '-' || c == 0xAD || c == 0x2010 || c == 0x2011 || c < 0x20 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF);
}

// The Latin ligatures as their letters (what NFKC does with them).
std::u32string Folded(char32_t c) {
  static const char* const kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  if (c >= 0xFB00 && c <= 0xFB06) {
    const char* letters = kLigatures[c - 0xFB00];
    return std::u32string(letters, letters + std::char_traits<char>::length(letters));
  }
  return std::u32string(1, c);
}

std::u32string Utf8ToKept(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c = b;
    int n = 1;
    if (b >= 0xF0) c = b & 7, n = 4;
    else if (b >= 0xE0) c = b & 15, n = 3;
    else if (b >= 0xC0) c = b & 31, n = 2;
    for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 63);
    i += n;
    if (Kept(c)) out += Folded(c);
  }
  return out;
}

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) textextract::AppendUtf8(out, c);
  return out;
}

using GlyphKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

GlyphKey KeyOf(const textextract::ContentPoint& p) { return {p.entry, p.string, p.glyph}; }

// The glyphs of the page in the structure enumerator's reading order.
class OrderRecorder final : public textextract::MarkHandler {
 public:
  std::map<GlyphKey, std::size_t> order;
  bool BeginTextRun(const render::GState&, const textextract::ContentPoint&,
                    const textextract::LeafContent&, const textextract::NodeLayout&,
                    const render::TextContext&, bool, bool) override {
    return true;
  }
  void EndTextRun(const textextract::LeafContent&) override {}
  bool BeginString(const textextract::ContentPoint&, const textextract::LeafContent&,
                   const textextract::NodeLayout&, const std::uint8_t*, const std::uint8_t*,
                   const text::CharCodeMap*, bool) override {
    return true;
  }
  void EndString(const textextract::ContentPoint&, const textextract::LeafContent&) override {}
  bool BeginGlyph(const textextract::ContentPoint& p, const textextract::LeafContent&,
                  const textextract::NodeLayout&, bool) override {
    order.emplace(KeyOf(p), order.size());
    return false;
  }
  void EndGlyph(const textextract::ContentPoint&, const textextract::LeafContent&) override {}
  void AddCharacter(const textextract::ContentPoint&, std::uint32_t, bool) override {}
  void Path(const textextract::ContentPoint&, const textextract::LeafContent&,
            const textextract::NodeLayout&, PathIterator, PathIterator, bool, int, int) override {}
  void Image(const Matrix&, const Matrix&, const textextract::ContentPoint&,
             const textextract::LeafContent&, const textextract::NodeLayout&) override {}
  void InlineImage(const Matrix&, const Matrix&, const textextract::ContentPoint&,
                   const textextract::LeafContent&, const textextract::NodeLayout&) override {}
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const textextract::LeafContent&) override {}
};

// flow: the structure the flow reads, else the reading order's.
std::map<GlyphKey, std::size_t> ReadingOrder(mvk::pdf::document& doc, document::PageID page, bool flow) {
  const std::shared_ptr<textextract::PageStructure> structure =
      (flow ? textextract::GetFlowStructureCache(doc.caches()) : textextract::GetUntaggedStructureCache(doc.caches()))
          .GetPageStructure(doc, page);
  const std::shared_ptr<document::PageDisplayList> list = document::GetRepresentation(
      document::GetPageDisplayListCache(doc.caches()), document::GetPageDictionary(doc.store(), page));
  textextract::TextConsumerSetup setup(&doc.caches());
  OrderRecorder recorder;
  {
    textextract::StructureEnumerator enumerator(setup, list, page, recorder, *structure);
    textextract::EnumerateLeaves(recorder, enumerator, structure->ActiveRoot());
  }
  return recorder.order;
}

struct Line {
  double baseline;  // of its highest glyph
  double top;       // the extent it was opened with
  std::vector<const testing::WalkedGlyph*> glyphs;
};

// The placed glyphs cut into lines, top to bottom, each left to right: a
// glyph within 0.6 of its line's extent below the line's highest glyph
// belongs to it (raised and lowered glyphs stay on their line).
std::vector<Line> PlacedLines(const std::vector<testing::WalkedGlyph>& glyphs) {
  std::vector<const testing::WalkedGlyph*> placed;
  for (const testing::WalkedGlyph& g : glyphs)
    if (g.inRegion && !g.parked() && !g.characters.empty()) placed.push_back(&g);
  std::stable_sort(placed.begin(), placed.end(),
                   [](const testing::WalkedGlyph* a, const testing::WalkedGlyph* b) {
                     return a->placed.y > b->placed.y;
                   });
  std::vector<Line> out;
  for (const testing::WalkedGlyph* g : placed) {
    if (out.empty() || g->placed.y < out.back().baseline - 0.6 * out.back().top) {
      out.emplace_back();
      out.back().baseline = g->placed.y;
      out.back().top = std::max(g->extent, 1.0);
    }
    out.back().glyphs.push_back(g);
  }
  for (Line& line : out)
    std::stable_sort(line.glyphs.begin(), line.glyphs.end(),
                     [](const testing::WalkedGlyph* a, const testing::WalkedGlyph* b) {
                       return a->placed.x < b->placed.x;
                     });
  return out;
}

struct Checked {
  bool textEqual = false;
  // The characters of the glyphs in regions (placed, parked or hidden)
  // are those of the page's text extraction.
  bool charactersEqual = false;
  // Flowed glyphs read line by line that come before one read earlier in
  // the enumerator's order.
  std::size_t backwards = 0;
  std::size_t theirs = 0, ours = 0;
  // Characters in one of ours and pdftotext's and not the other, counted
  // as multisets.
  std::size_t distance = 0;
};

// The characters in a and not in b, and in b and not in a, with their
// counts (order aside).
std::size_t MultisetDistance(std::u32string a, std::u32string b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::u32string apart;
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(apart));
  return apart.size();
}

// The text without the characters of the other, each once (the first left
// of where it would be found whole, else one by one).
std::u32string Without(std::u32string text, const std::u32string& left) {
  if (left.empty()) return text;
  if (const std::size_t at = text.find(left); at != std::u32string::npos) return text.erase(at, left.size());
  for (const char32_t c : left)
    if (const std::size_t at = text.find(c); at != std::u32string::npos) text.erase(at, 1);
  return text;
}

// leftOut: the glyphs the flow leaves out on purpose.
Checked CheckLayout(const ReflowLayout& layout, const std::vector<testing::WalkedGlyph>& glyphs,
                    std::u32string theirs, std::u32string extracted,
                    const std::map<GlyphKey, std::size_t>& order, const std::set<GlyphKey>& leftOut,
                    const std::string& what) {
  const double width = layout.key.width;
  std::u32string leftOutText;
  for (const testing::WalkedGlyph& g : glyphs)
    if (leftOut.contains(KeyOf(g.position)))
      for (char32_t c : g.characters)
        if (Kept(c)) leftOutText += Folded(c);
  theirs = Without(std::move(theirs), leftOutText);
  extracted = Without(std::move(extracted), leftOutText);
  // Every glyph in one region's runs at most: the runs of the regions
  // together count no more glyphs than the page has.
  std::size_t counted = 0;
  for (const ReflowRegion* region : layout.regions)
    for (const ReflowRun& run : region->runs) counted += run.glyphCount;
  std::size_t inRegions = 0;
  for (const testing::WalkedGlyph& g : glyphs) inRegions += g.inRegion;
  EXPECT_LE(counted, glyphs.size()) << what;
  std::size_t visibleOutside = 0;
  for (const testing::WalkedGlyph& g : glyphs)
    if (!g.inRegion && g.visible && !g.characters.empty() && Kept(g.characters[0]) &&
        !leftOut.contains(KeyOf(g.position))) {
      if (visibleOutside++ == 0)
        std::printf("  %s: U+%04X at %g,%g in no region\n", what.c_str(),
                    static_cast<unsigned>(g.characters[0]), g.page.x, g.page.y);
    }
  EXPECT_EQ(visibleOutside, 0u) << what;

  const std::vector<Line> lines = PlacedLines(glyphs);
  double lowest = 0;
  std::size_t figureOutside = 0;
  for (const Line& line : lines) {
    for (const testing::WalkedGlyph* g : line.glyphs) {
      // A figure's content keeps its own geometry inside the figure's box,
      // which the structure may draw tighter than the content.
      if (g->inFigure) {
        figureOutside += g->placed.x < 5 - 0.01 || g->placed.x > width - 5 + 0.01;
        continue;
      }
      // A glyph starts inside the column (one wider than it may reach out).
      EXPECT_GE(g->placed.x, 5 - 0.01) << what;
      EXPECT_LE(g->placed.x, width - 5 + 0.01) << what;
      EXPECT_LT(g->placed.y, 0) << what;
      lowest = std::min(lowest, g->placed.y);
    }
  }
  EXPECT_LE(-lowest, layout.height + 0.01) << what;
  if (figureOutside)
    std::printf("  %s: %zu glyphs of figures outside the column\n", what.c_str(), figureOutside);
  // Pages: no baseline lies within a line's ascent below a boundary when
  // paginated from the top (the line would cross it).
  if (layout.key.pageHeight > 0) {
    for (const Line& line : lines) {
      // The flowed glyphs' baseline: a figure's content (which keeps its
      // own geometry, and may reach out of the figure's box) can share a
      // line of the reading with them.
      const testing::WalkedGlyph* highest = nullptr;
      for (const testing::WalkedGlyph* g : line.glyphs)
        if (!g->inFigure && (!highest || g->placed.y > highest->placed.y)) highest = g;
      if (!highest) continue;
      const double depth = -highest->placed.y + layout.key.firstPageOffset;
      const double into = std::fmod(depth, layout.key.pageHeight);
      const double extent = highest->extent;
      if (extent < layout.key.pageHeight / 2) {
        EXPECT_FALSE(into > 0.01 && into < extent * 0.5 - 0.01) << what << " line at " << depth;
      }
    }
  }

  Checked checked;
  {
    std::u32string all, page = extracted;
    // (Text outside the page's visible area is not extracted.)
    for (const testing::WalkedGlyph& g : glyphs)
      if (g.inRegion && g.visible)
        for (char32_t c : g.characters)
          if (Kept(c)) all += Folded(c);
    std::sort(all.begin(), all.end());
    std::sort(page.begin(), page.end());
    checked.charactersEqual = all == page;
    if (!checked.charactersEqual) {
      std::u32string missing, extra;
      std::set_difference(page.begin(), page.end(), all.begin(), all.end(),
                          std::back_inserter(missing));
      std::set_difference(all.begin(), all.end(), page.begin(), page.end(),
                          std::back_inserter(extra));
      std::printf("  %s: characters of the text extraction not in regions \"%s\", in regions "
                  "only \"%s\"\n",
                  what.c_str(), Utf8(missing.substr(0, 40)).c_str(),
                  Utf8(extra.substr(0, 40)).c_str());
    }
  }
  std::size_t reached = 0;
  for (const Line& line : lines) {
    for (const testing::WalkedGlyph* g : line.glyphs) {
      if (g->inFigure) continue;
      const auto at = order.find(KeyOf(g->position));
      if (at == order.end()) continue;
      if (at->second < reached) ++checked.backwards;
      reached = std::max(reached, at->second);
    }
  }
  std::u32string ours;
  for (const Line& line : lines)
    for (const testing::WalkedGlyph* g : line.glyphs)
      for (char32_t c : g->characters)
        if (Kept(c)) ours += Folded(c);
  checked.textEqual = ours == theirs;
  checked.distance = MultisetDistance(ours, theirs);
  if (checked.distance != 0) {
    std::u32string a = ours, b = theirs, oursOnly, theirsOnly;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(oursOnly));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(theirsOnly));
    std::printf("  %s: characters only ours \"%s\", only pdftotext's \"%s\"\n", what.c_str(),
                Utf8(oursOnly.substr(0, 40)).c_str(), Utf8(theirsOnly.substr(0, 40)).c_str());
  }
  checked.theirs = theirs.size();
  checked.ours = ours.size();
  if (!checked.textEqual) {
    std::size_t same = 0;
    while (same < ours.size() && same < theirs.size() && ours[same] == theirs[same]) ++same;
    std::printf("  %s: differs at %zu of %zu/%zu: ours \"%s\" theirs \"%s\"\n", what.c_str(),
                same, ours.size(), theirs.size(), Utf8(ours.substr(same, 30)).c_str(),
                Utf8(theirs.substr(same, 30)).c_str());
  }
  return checked;
}

void Dump(const std::filesystem::path& folder, const std::string& name,
          const ReflowLayout& layout, const std::vector<testing::WalkedGlyph>& glyphs) {
  std::ofstream out(folder / name);
  out << "width " << layout.key.width << " height " << layout.height << " pageHeight "
      << layout.key.pageHeight << "\n";
  for (const testing::WalkedGlyph& g : glyphs) {
    if (!g.inRegion || g.parked() || g.characters.empty()) continue;
    out << g.placed.x << " " << g.placed.y << " " << g.extent << " " << static_cast<std::uint32_t>(g.characters[0]) << "\n";
  }
}

// A copy of a document for the peers, removed when it goes.
struct PeerCopy {
  std::filesystem::path path;
  explicit PeerCopy(std::filesystem::path p) : path(std::move(p)) {}
  PeerCopy(PeerCopy&& other) noexcept : path(std::move(other.path)) { other.path.clear(); }
  PeerCopy(const PeerCopy&) = delete;
  PeerCopy& operator=(const PeerCopy&) = delete;
  PeerCopy& operator=(PeerCopy&&) = delete;
  ~PeerCopy() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
  }
};

// The document without its first page's annotations (and form), written
// by testing/without_annotations.py; none when the page has none or the
// file cannot be rewritten.
std::optional<PeerCopy> WithoutAnnotations(const std::string& python,
                                           const std::filesystem::path& path) {
  static int made = 0;
  PeerCopy copy(std::filesystem::temp_directory_path() /
                ("folivo-reflow-peers-" + std::to_string(::getpid()) + "-" +
                 std::to_string(made++) + ".pdf"));
  const std::filesystem::path script =
      folivo::testing::SourceDir() / "engine/textextract/reflow/testing/without_annotations.py";
  const auto result = folivo::testing::RunCommand(
      python + " " + folivo::testing::ShellQuote(script.string()) + " " +
      folivo::testing::ShellQuote(path.string()) + " " +
      folivo::testing::ShellQuote(copy.path.string()) + " 2>/dev/null");
  if (result.exit_code != 0) return std::nullopt;
  return copy;
}

TEST(ReflowCorpus, LayoutsReadAsThePagesText) {
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  if (!folivo::testing::HaveProgram("pdftotext")) GTEST_SKIP() << "no pdftotext";
  // Single-column text pages; then a page with a table, whose text is
  // only compared and printed; then a page whose free-text annotation the
  // peers would read with its own text.
  std::vector<std::string> files = {
      "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
      "pypdf/022-pdfkit/pdfkit.pdf",
      "pdfjs/test/pdfs/two_paragraphs.pdf",
      "pypdf/011-google-doc-document/google-doc-document.pdf",
      "pdfjs/test/pdfs/annotation-freetext.pdf",
  };
  const std::size_t withAnnotations = 4;
  const std::size_t singleColumn = 3;
  const char* list = std::getenv("FOLIVO_REFLOW_FILES");
  if (list) {
    files.clear();
    std::istringstream names(list);
    for (std::string line; std::getline(names, line);)
      if (!line.empty()) files.push_back(line);
  }
  const char* dump = std::getenv("FOLIVO_REFLOW_DUMP");
  const bool haveMutool = folivo::testing::HaveProgram("mutool");
  const std::optional<std::string> python = folivo::testing::PythonWith("pikepdf");
  render::InstallDocumentFonts();
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string& name = files[f];
    const std::filesystem::path path = *corpus / name;
    if (!std::filesystem::exists(path)) continue;
    // Reflow flows the page's own content and draws no annotation or form
    // field over the flowed page, while the peers print the text of
    // annotation and widget appearances with the page's: they read a copy
    // without page 1's annotations (the page itself when it has none, or
    // when pikepdf is not there).
    const std::optional<PeerCopy> copy = python ? WithoutAnnotations(*python, path) : std::nullopt;
    if (!list && python) {
      EXPECT_EQ(copy.has_value(), f == withAnnotations) << name;
    }
    const std::string peerSource = folivo::testing::ShellQuote((copy ? copy->path : path).string());
    const auto raw = folivo::testing::RunCommand("pdftotext -raw -enc UTF-8 -f 1 -l 1 " +
                                                 peerSource + " - 2>/dev/null");
    if (raw.exit_code != 0) continue;
    const std::u32string theirs = Utf8ToKept(raw.out);
    // The peers' own distance: ours is to be as close to pdftotext as
    // mutool is (where they agree, exactly its characters).
    std::optional<std::size_t> peers;
    if (haveMutool) {
      const auto drawn = folivo::testing::RunCommand(
          "mutool draw -q -F txt -o - " + peerSource + " 1 2>/dev/null");
      if (drawn.exit_code == 0) peers = MultisetDistance(Utf8ToKept(drawn.out), theirs);
    }
    ContextLock lock;
    const std::string bytes = folivo::testing::ReadFile(path);
    auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
    mvk::pdf::document doc(mvk::make_engine_unique<store::Store>(data));
    ASSERT_TRUE(doc.store().Open()) << name;
    const document::PageID page =
        document::GetPageMap(doc.caches(), doc.store()).GetPageIDForIndex(0);
    const std::shared_ptr<const textextract::TextInfo> info =
        textextract::GetTextInfoCache(doc.caches()).GetTextInfo(doc.caches(), page);
    const std::map<GlyphKey, std::size_t> order = ReadingOrder(doc, page, true);
    std::set<GlyphKey> leftOut;
    for (const auto& [key, at] : ReadingOrder(doc, page, false))
      if (!order.contains(key)) leftOut.insert(key);
    const Rectangle pageBox =
        document::GetPageCropBox(document::GetPageDictionary(doc.store(), page));
    // Our text extraction reads annotation appearances after the page's
    // content, as the peers do: it too reads the copy without them.
    std::u32string extracted;
    if (copy) {
      const std::string copied = folivo::testing::ReadFile(copy->path);
      mvk::pdf::document other(mvk::make_engine_unique<store::Store>(
          std::make_shared<mvk::owned_memory_data_store>(copied.data(), copied.size())));
      ASSERT_TRUE(other.store().Open()) << name;
      extracted = Utf8ToKept(textextract::ExtractPageText(
          other.caches(), document::GetPageMap(other.caches(), other.store()).GetPageIDForIndex(0)));
    } else {
      extracted = Utf8ToKept(textextract::ExtractPageText(doc.caches(), page));
    }
    int equal = 0, layouts = 0, charactersEqual = 0, asCloseAsPeers = 0;
    std::size_t farthest = 0;
    bool tooComplex = false;
    std::size_t backwards = 0;
    for (const double width : {200.0, 320.0, 612.0}) {
      for (const std::int32_t view : {0, 1}) {
        for (const double pageHeight : {0.0, 400.0}) {
          const ReflowLayoutKey key{page, width, view, 0, pageHeight, 0};
          const std::unique_ptr<ReflowLayout> layout = BuildReflowLayout(doc, key);
          // A page the inferred structure gives up on is shown unflowed.
          if (layout->tooComplex) {
            EXPECT_TRUE(list) << name;
            tooComplex = true;
            continue;
          }
          const std::vector<testing::WalkedGlyph> glyphs =
              testing::WalkLayout(*layout, *info, pageBox);
          const std::string what = std::filesystem::path(name).filename().string() + " w" +
                                   std::to_string(static_cast<int>(width)) + " v" +
                                   std::to_string(view) + " p" +
                                   std::to_string(static_cast<int>(pageHeight));
          const Checked c = CheckLayout(*layout, glyphs, theirs, extracted, order, leftOut, what);
          backwards += c.backwards;
          charactersEqual += c.charactersEqual;
          ++layouts;
          equal += c.textEqual;
          farthest = std::max(farthest, c.distance);
          if (peers && c.distance <= *peers) ++asCloseAsPeers;
          if (dump) Dump(dump, what + ".txt", *layout, glyphs);
        }
      }
    }
    if (tooComplex) {
      std::printf("%-72s too complex\n", name.c_str());
      continue;
    }
    std::printf("%-72s text equal to pdftotext -raw in %d of %d layouts, %zu glyphs against "
                "reading order, the characters of our text extraction in %d\n",
                name.c_str(), equal, layouts, backwards, charactersEqual);
    if (copy)
      std::printf("%-72s the peers read the page without its annotations\n", "");
    if (peers)
      std::printf("%-72s mutool to pdftotext %zu characters apart, ours at most %zu: as close "
                  "in %d of %d layouts\n",
                  "", *peers, farthest, asCloseAsPeers, layouts);
    // (The Google Docs page's flags are private-use code points in the text
    // information the walker reads, regional indicators in the text.)
    if (!list && f < singleColumn) {
      EXPECT_EQ(charactersEqual, layouts) << name;
      EXPECT_EQ(equal, layouts) << name;
      EXPECT_EQ(backwards, 0u) << name;
    }
    // As close to pdftotext as mutool is: where the peers agree, exactly
    // its characters.
    if (!list && peers) {
      EXPECT_EQ(asCloseAsPeers, layouts) << name;
    }
  }
}

}  // namespace
}  // namespace morvane::pdf::reflow
