// Inferred structure of real untagged pages against a peer: every visible
// character must fall in a leaf, the text read in the structure's order
// must follow the peer's reading order (pdftotext) closely, by the
// longest-common-subsequence ratio of the two texts without white space,
// and for consecutive characters in our order, the decision "same block"
// or "new block" is compared with the blocks of pdftotext -bbox-layout
// and the blocks of mutool draw -F stext (each character placed in the
// peer's box that holds it), and where the two peers agree. In the same
// way, the decisions "same word" (our leaves' text cut at their lines,
// inferred spaces and the page's own spaces) against the words of
// pdftotext -bbox and of mutool's characters cut at spaces, and "same
// line" against the lines of pdftotext -bbox-layout and of mutool; and
// the characters both pdftotext -raw and mutool show, the share we show.
// Rates are printed per file and checked against the baseline kept
// beside this test: one more than a point lower fails. Skipped without
// the corpus or the peer. FOLIVO_INFERRED_FILES (files relative to the
// corpus or absolute, one a line) replaces the sample, for
// scripts/inferred-check.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/structure_element.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/store.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/string_summary.h"
#include "engine/textextract/text_dl_consumer.h"
#include "tests/support/testing.h"

namespace morvane::pdf::textextract {
namespace {

// Every visible character of a page with its position.
class CharacterRecorder : public TextDLConsumer {
 public:
  using TextDLConsumer::TextDLConsumer;
  std::vector<std::pair<ContentPoint, std::uint32_t>> characters;
  // Page-space points inside each character's glyph (half its advance in,
  // a third of the way up its line box).
  std::vector<Point> points;
  // Whether white space came in the content just before each character.
  std::vector<bool> spaceBefore;

 protected:
  bool BeginTextRun(bool, bool visible) override { return visible; }
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext&,
                   const text::CharCodeMap&, bool, bool invisible) override {
    return !invisible;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return true; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t c, bool) override {
    if (!IsVisibleCharacter(c)) {
      space_ = true;
      return;
    }
    const ContentPoint& p = current_position();
    characters.push_back({p, c});
    spaceBefore.push_back(space_);
    space_ = false;
    Point point{0, 0};
    if (const render::TextContext* run = current_run()) {
      try {
        point = run->GetGlyphOrigin(p.string, p.glyph, 1, 2);
        point.x += run->deviceLineTop.x / 3;
        point.y += run->deviceLineTop.y / 3;
      } catch (const std::exception&) {
      }
    }
    points.push_back(point);
  }

 private:
  bool space_ = false;
};

std::vector<std::uint32_t> DecodeUtf8WithoutSpaces(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::uint32_t c = b;
    int n = 1;
    if (b >= 0xF0)
      c = b & 7, n = 4;
    else if (b >= 0xE0)
      c = b & 15, n = 3;
    else if (b >= 0xC0)
      c = b & 31, n = 2;
    for (int k = 1; k < n && i + k < s.size(); ++k) c = c << 6 | (s[i + k] & 63);
    i += n;
    if (IsVisibleCharacter(c)) out.push_back(c);
  }
  return out;
}

// 2 LCS / (|a| + |b|).
double LcsRatio(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.empty() && b.empty()) return 1;
  std::vector<std::uint32_t> row(b.size() + 1, 0), previous(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j)
      row[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], row[j - 1]);
    std::swap(row, previous);
  }
  return 2.0 * previous[b.size()] / static_cast<double>(a.size() + b.size());
}

struct PageRates {
  double covered = 0;       // characters in a leaf
  double order = 0;         // LCS ratio against the peer
  double contentOrder = 0;  // the same for the characters in content order
  // Consecutive characters (in our order) in poppler's words: how often
  // our same-block or new-block decision is poppler's; -1 when none maps.
  double blocks = -1;
  // The same against mutool's stext blocks, and where the two peers agree.
  double mutoolBlocks = -1;
  double agreedBlocks = -1;
  // Same-word and same-line decisions where the two peers agree, and the
  // characters both peers show that we show (-1 where none count).
  double words = -1, lines = -1, characters = -1;
  double popplerWords = -1, mutoolWords = -1, popplerLines = -1, mutoolLines = -1;
  // Our characters in content order against pdftotext -raw (LCS ratio).
  double rawOrder = 0;
  bool reflowable = false;
  std::uint64_t paragraphs = 0;
};

// What the peers print for the page.
struct PeerOutput {
  std::string text, layout, bbox, raw, stext;
};

// The words of pdftotext -bbox-layout's first page, with their block.
struct PeerWord {
  double x0, y0, x1, y1;
  int block;
};

// With element "line" (or "word" where blocks are not given), the lines
// (words) with their own number instead.
std::vector<PeerWord> ParseBboxLayout(const std::string& xml, const char* element = nullptr) {
  std::vector<PeerWord> words;
  const std::string open = std::string("<") + (element ? element : "word") + " ";
  int block = -1;
  std::size_t at = 0;
  const auto attribute = [&](std::size_t from, const char* name) {
    const std::size_t k = xml.find(std::string(name) + "=\"", from);
    return k == std::string::npos ? 0.0 : std::atof(xml.c_str() + k + std::strlen(name) + 2);
  };
  while ((at = xml.find('<', at)) != std::string::npos) {
    if (xml.compare(at, 7, "</page>") == 0) break;
    if (xml.compare(at, 7, "<block ") == 0 || (element && xml.compare(at, open.size(), open) == 0))
      ++block;
    if (xml.compare(at, open.size(), open) == 0)
      words.push_back({attribute(at, "xMin"), attribute(at, "yMin"), attribute(at, "xMax"),
                       attribute(at, "yMax"), block});
    ++at;
  }
  return words;
}

// The blocks (or lines) of mutool's stext page, as boxes of one word each.
std::vector<PeerWord> ParseStext(const std::string& xml, const std::string& element = "block") {
  std::vector<PeerWord> blocks;
  const std::string open = "<" + element + " bbox=\"";
  std::size_t at = 0;
  while ((at = xml.find(open, at)) != std::string::npos) {
    PeerWord b{};
    if (std::sscanf(xml.c_str() + at + open.size(), "%lf %lf %lf %lf", &b.x0, &b.y0, &b.x1,
                    &b.y1) == 4) {
      b.block = static_cast<int>(blocks.size());
      blocks.push_back(b);
    }
    ++at;
  }
  return blocks;
}

// mutool's characters: their code points (page order), and its words,
// the characters of a line cut at white space, as boxes of their quads.
struct StextCharacters {
  std::vector<std::uint32_t> characters;
  std::vector<PeerWord> words;
};

// One character of an XML attribute value: an entity or UTF-8.
std::uint32_t XmlCharacter(const std::string& v) {
  if (v == "&amp;") return '&';
  if (v == "&lt;") return '<';
  if (v == "&gt;") return '>';
  if (v == "&quot;") return '"';
  if (v == "&apos;") return '\'';
  if (v.rfind("&#x", 0) == 0)
    return static_cast<std::uint32_t>(std::strtoul(v.c_str() + 3, nullptr, 16));
  if (v.rfind("&#", 0) == 0)
    return static_cast<std::uint32_t>(std::strtoul(v.c_str() + 2, nullptr, 10));
  const std::vector<std::uint32_t> decoded = DecodeUtf8WithoutSpaces(v);
  return decoded.empty() ? ' ' : decoded[0];
}

StextCharacters ParseStextCharacters(const std::string& xml) {
  StextCharacters out;
  bool open = false;
  PeerWord word{};
  const auto close = [&] {
    if (open) out.words.push_back(word);
    open = false;
  };
  std::size_t at = 0;
  while ((at = xml.find('<', at)) != std::string::npos) {
    if (xml.compare(at, 6, "<line ") == 0 || xml.compare(at, 7, "</line") == 0) close();
    if (xml.compare(at, 6, "<char ") == 0) {
      const std::size_t q = xml.find("quad=\"", at), c = xml.find(" c=\"", at),
                        end = xml.find('>', at);
      double v[8];
      if (q < end && c < end &&
          std::sscanf(xml.c_str() + q + 6, "%lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                      &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
        const std::size_t valueEnd = xml.find('"', c + 4);
        const std::uint32_t ch = XmlCharacter(xml.substr(c + 4, valueEnd - c - 4));
        if (!IsVisibleCharacter(ch)) {
          close();
        } else {
          out.characters.push_back(ch);
          const double x0 = std::min({v[0], v[2], v[4], v[6]}),
                       x1 = std::max({v[0], v[2], v[4], v[6]});
          const double y0 = std::min({v[1], v[3], v[5], v[7]}),
                       y1 = std::max({v[1], v[3], v[5], v[7]});
          if (!open)
            word = {x0, y0, x1, y1, static_cast<int>(out.words.size())};
          else
            word = {std::min(word.x0, x0), std::min(word.y0, y0), std::max(word.x1, x1),
                    std::max(word.y1, y1), word.block};
          open = true;
        }
      }
    }
    ++at;
  }
  close();
  return out;
}

// Of the characters both peers show (as multisets), the share we show.
double SharedCharacters(const std::vector<std::uint32_t>& ours, const std::vector<std::uint32_t>& a,
                        const std::vector<std::uint32_t>& b) {
  std::map<std::uint32_t, std::array<std::size_t, 3>> counts;
  for (std::uint32_t c : ours) ++counts[c][0];
  for (std::uint32_t c : a) ++counts[c][1];
  for (std::uint32_t c : b) ++counts[c][2];
  std::size_t shared = 0, shown = 0;
  for (const auto& [c, n] : counts) {
    const std::size_t both = std::min(n[1], n[2]);
    shared += both;
    shown += std::min(both, n[0]);
  }
  return shared == 0 ? -1 : static_cast<double>(shown) / static_cast<double>(shared);
}

PageRates Rate(mvk::pdf::document& doc, document::PageID page, const PeerOutput& peers) {
  const std::string& peerText = peers.text;
  const std::string& peerBoxes = peers.layout;
  const std::string& mutoolBoxes = peers.stext;
  const std::shared_ptr<PageStructure> structure = GetPageStructure(doc, page);
  auto list =
      document::MakePageDisplayList(document::GetPageDictionary(doc.store(), page), &doc.caches());
  TextConsumerSetup setup(&doc.caches());
  CharacterRecorder recorder(setup, &list->content_record(), page);
  EnumerateDisplayList(recorder, *list);
  std::vector<const StructureNode*> leaves;
  std::vector<const StructureNode*> pending{structure->ActiveRoot()};
  while (!pending.empty()) {
    const StructureNode* n = pending.back();
    pending.pop_back();
    if (n->leafRange()) leaves.push_back(n);
    for (const StructureNode* child : n->children()) pending.push_back(child);
  }
  // The block (root child) of each leaf.
  std::map<const StructureNode*, int> blockOf;
  int blockNumber = 0;
  for (const auto& [key, block] : structure->ActiveRoot()->childMap) {
    std::vector<const StructureNode*> below{block};
    while (!below.empty()) {
      const StructureNode* n = below.back();
      below.pop_back();
      blockOf[n] = blockNumber;
      for (const StructureNode* child : n->children()) below.push_back(child);
    }
    ++blockNumber;
  }
  struct Placed {
    std::int64_t order;
    std::size_t index;
    std::uint32_t c;
    int block = -1;
    const StructureNode* leaf = nullptr;
    // The line within the leaf; -1 where its lines are not known.
    int line = -1;
  };
  std::vector<Placed> placed;
  std::size_t covered = 0;
  for (std::size_t i = 0; i < recorder.characters.size(); ++i) {
    const auto& [position, c] = recorder.characters[i];
    std::int64_t order = -1;
    int block = -1, line = -1;
    const StructureNode* holder = nullptr;
    for (const StructureNode* leaf : leaves) {
      if (content::ContentPointInRange(position, *leaf->leafRange())) {
        order = leaf->order();
        block = blockOf.count(leaf) ? blockOf[leaf] : -1;
        holder = leaf;
        for (std::size_t k = 0; k < leaf->ranges.size(); ++k)
          if (content::ContentPointInRange(position, leaf->ranges[k])) {
            line = static_cast<int>(k);
            break;
          }
        break;
      }
    }
    covered += order >= 0;
    placed.push_back({order, i, c, block, holder, line});
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.order < b.order; });
  std::vector<std::uint32_t> ours, plain;
  for (const Placed& p : placed) ours.push_back(p.c);
  for (const auto& [position, c] : recorder.characters) plain.push_back(c);
  if (plain.size() > 3000) plain.resize(3000);
  const std::vector<std::uint32_t> theirs = DecodeUtf8WithoutSpaces(peerText);
  // A bound on the quadratic comparison.
  constexpr std::size_t kMost = 3000;
  if (ours.size() > kMost) ours.resize(kMost);
  std::vector<std::uint32_t> peer(theirs.begin(), theirs.begin() + std::min(theirs.size(), kMost));
  PageRates rates;
  rates.covered =
      recorder.characters.empty() ? 1 : static_cast<double>(covered) / recorder.characters.size();
  rates.order = LcsRatio(ours, peer);
  // The peers' boxes, in their top-down coordinates of the crop box.
  const std::vector<PeerWord> words = ParseBboxLayout(peerBoxes);
  const std::vector<PeerWord> mutool = ParseStext(mutoolBoxes);
  const Rectangle crop = recorder.crop_box();
  const auto peerBlock = [&](const std::vector<PeerWord>& boxes, std::size_t index) {
    const Point p = recorder.points[index];
    const double x = p.x - crop.x, y = crop.y + crop.height - p.y;
    for (const PeerWord& w : boxes)
      if (x >= w.x0 && x <= w.x1 && y >= w.y0 && y <= w.y1) return w.block;
    return -1;
  };
  // Blocks, words and lines: for consecutive characters in our order, our
  // decision against each peer's and where the two peers agree.
  struct Tally {
    std::size_t pairs[3] = {}, agreed[3] = {};
    void Add(bool ours, int pa, int pb, int ma, int mb) {
      const bool p = pa >= 0 && pb >= 0, m = ma >= 0 && mb >= 0;
      if (p) ++pairs[0], agreed[0] += ours == (pa == pb);
      if (m) ++pairs[1], agreed[1] += ours == (ma == mb);
      if (p && m && (pa == pb) == (ma == mb)) ++pairs[2], agreed[2] += ours == (pa == pb);
    }
    void Out(double& poppler, double& mutool, double& both) const {
      double* out[3] = {&poppler, &mutool, &both};
      for (int i = 0; i < 3; ++i)
        if (pairs[i] > 0) *out[i] = static_cast<double>(agreed[i]) / static_cast<double>(pairs[i]);
    }
  } blockTally, wordTally, lineTally;
  const StextCharacters stext = ParseStextCharacters(peers.stext);
  const std::vector<PeerWord> popplerWords = ParseBboxLayout(peers.bbox, "word");
  const std::vector<PeerWord> popplerLines = ParseBboxLayout(peers.layout, "line");
  const std::vector<PeerWord> mutoolLines = ParseStext(peers.stext, "line");
  const content::ContentPointLessThan_DocumentOrder less;
  const auto sameLine = [](const Placed& a, const Placed& b) {
    return a.leaf && a.leaf == b.leaf && a.line >= 0 && a.line == b.line;
  };
  const auto sameWord = [&](const Placed& a, const Placed& b) {
    if (!sameLine(a, b) || b.index != a.index + 1 || recorder.spaceBefore[b.index]) return false;
    const ContentPoint& from = recorder.characters[a.index].first;
    const ContentPoint& to = recorder.characters[b.index].first;
    for (const ContentPoint& space : a.leaf->breaks)
      if (!less(space, from) && less(space, to)) return false;
    return true;
  };
  for (std::size_t k = 1; k < placed.size(); ++k) {
    const Placed& a = placed[k - 1];
    const Placed& b = placed[k];
    if (!a.leaf || !b.leaf) continue;
    if (a.block >= 0 && b.block >= 0)
      blockTally.Add(a.block == b.block, peerBlock(words, a.index), peerBlock(words, b.index),
                     peerBlock(mutool, a.index), peerBlock(mutool, b.index));
    wordTally.Add(sameWord(a, b), peerBlock(popplerWords, a.index),
                  peerBlock(popplerWords, b.index), peerBlock(stext.words, a.index),
                  peerBlock(stext.words, b.index));
    lineTally.Add(sameLine(a, b), peerBlock(popplerLines, a.index),
                  peerBlock(popplerLines, b.index), peerBlock(mutoolLines, a.index),
                  peerBlock(mutoolLines, b.index));
  }
  blockTally.Out(rates.blocks, rates.mutoolBlocks, rates.agreedBlocks);
  wordTally.Out(rates.popplerWords, rates.mutoolWords, rates.words);
  lineTally.Out(rates.popplerLines, rates.mutoolLines, rates.lines);
  std::vector<std::uint32_t> all;
  for (const auto& [position, c] : recorder.characters) all.push_back(c);
  const std::vector<std::uint32_t> raw = DecodeUtf8WithoutSpaces(peers.raw);
  rates.characters = SharedCharacters(all, raw, stext.characters);
  rates.rawOrder = LcsRatio(
      plain, std::vector<std::uint32_t>(raw.begin(), raw.begin() + std::min(raw.size(), kMost)));
  rates.contentOrder = LcsRatio(plain, peer);
  if (structure->statistics) {
    rates.reflowable = structure->statistics->reflowable;
    rates.paragraphs = structure->statistics->paragraphCount;
  }
  return rates;
}

// The baseline: file, then coverage, order and block rates in percent
// (the block rate where the peers agree; -1 where no character maps),
// then the word, line and character rates where the peers agree.
struct Baseline {
  double covered = 0, order = 0, blocks = -1, words = -1, lines = -1, characters = -1;
};

std::map<std::string, Baseline> ReadBaseline() {
  std::map<std::string, Baseline> out;
  std::ifstream in(folivo::testing::SourceDir() /
                   "engine/textextract/testing/inferred_baseline.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key;
    Baseline b;
    if (fields >> key >> b.covered >> b.order) {
      if (!(fields >> b.blocks)) b.blocks = -1;
      if (!(fields >> b.words >> b.lines >> b.characters)) b.words = b.lines = b.characters = -1;
      out[key] = b;
    }
  }
  return out;
}

TEST(InferredStructureCorpus, ReadingOrderAgainstPdftotext) {
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  if (!folivo::testing::HaveProgram("pdftotext")) GTEST_SKIP() << "no pdftotext";
  // Untagged LaTeX, office and Arabic files, the rotated one included.
  std::vector<std::string> files = {
      "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
      "pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
      "pypdf/011-google-doc-document/google-doc-document.pdf",
      "pypdf/015-arabic/habibi.pdf",
      "pypdf/015-arabic/habibi-rotated.pdf",
      "pypdf/022-pdfkit/pdfkit.pdf",
  };
  if (const char* list = std::getenv("FOLIVO_INFERRED_FILES")) {
    files.clear();
    std::istringstream names(list);
    for (std::string name; std::getline(names, name);)
      if (!name.empty()) files.push_back(name);
  }
  const auto baseline = ReadBaseline();
  render::InstallDocumentFonts();
  double coveredSum = 0, orderSum = 0;
  int pages = 0;
  for (const std::string& file : files) {
    const char* name = file.c_str();
    try {
      const std::filesystem::path path = *corpus / name;
      if (!std::filesystem::exists(path)) continue;
      const std::string bytes = folivo::testing::ReadFile(path);
      auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
      auto doc = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(data));
      if (!doc->store().Open() || mvk::pdf::find_structure_tree_root(*doc)) continue;
      const document::PageID page =
          document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
      const auto peer = folivo::testing::RunCommandWithCpuLimit(
          "pdftotext -f 1 -l 1 -enc UTF-8 " + folivo::testing::ShellQuote(path.string()) + " -",
          20);
      if (peer.exit_code != 0) continue;
      const auto run = [&](const char* options) {
        const auto r = folivo::testing::RunCommandWithCpuLimit(
            std::string("pdftotext ") + options + " -f 1 -l 1 -enc UTF-8 " +
                folivo::testing::ShellQuote(path.string()) + " -",
            20);
        return r.exit_code == 0 ? r.out : std::string();
      };
      const auto stext =
          folivo::testing::HaveProgram("mutool")
              ? folivo::testing::RunCommandWithCpuLimit(
                    "mutool draw -F stext -o - " + folivo::testing::ShellQuote(path.string()) +
                        " 1 2>/dev/null",
                    20)
              : folivo::testing::CommandResult{};
      const PageRates r = Rate(*doc, page,
                               {peer.out, run("-bbox-layout"), run("-bbox"), run("-raw"),
                                stext.exit_code == 0 ? stext.out : ""});
      std::printf(
          "%-70s covered %6.2f%%  order %6.2f%% (content order %6.2f%%)  blocks: poppler %6.2f%% "
          "mutool %6.2f%% where they agree %6.2f%%  reflowable %d  paragraphs %llu\n",
          name, 100 * r.covered, 100 * r.order, 100 * r.contentOrder, 100 * r.blocks,
          100 * r.mutoolBlocks, 100 * r.agreedBlocks, r.reflowable,
          static_cast<unsigned long long>(r.paragraphs));
      std::printf(
          "%-70s words: poppler %6.2f%% mutool %6.2f%% agreed %6.2f%%  lines: poppler %6.2f%% "
          "mutool %6.2f%% agreed %6.2f%%  characters both peers show %6.2f%%  order vs -raw "
          "%6.2f%%\n",
          "", 100 * r.popplerWords, 100 * r.mutoolWords, 100 * r.words, 100 * r.popplerLines,
          100 * r.mutoolLines, 100 * r.lines, 100 * r.characters, 100 * r.rawOrder);
      coveredSum += r.covered;
      orderSum += r.order;
      ++pages;
      const auto known = baseline.find(name);
      if (known != baseline.end()) {
        EXPECT_GE(100 * r.covered, known->second.covered - 1) << name;
        EXPECT_GE(100 * r.order, known->second.order - 1) << name;
        if (known->second.blocks >= 0) {
          EXPECT_GE(100 * r.agreedBlocks, known->second.blocks - 1) << name;
        }
        const std::pair<double, double> more[] = {{r.words, known->second.words},
                                                  {r.lines, known->second.lines},
                                                  {r.characters, known->second.characters}};
        for (const auto& [rate, floor] : more) {
          if (floor >= 0) {
            EXPECT_GE(100 * rate, floor - 1) << name;
          }
        }
      }
    } catch (const std::exception& e) {
      // A damaged file of the whole corpus is reported, not counted; the
      // sample must be read.
      std::printf("%s: not read (%s)\n", name, e.what());
      EXPECT_EQ(baseline.count(name), 0u) << name << ": " << e.what();
    }
  }
  if (pages > 0)
    std::printf("overall: %d pages, covered %6.2f%%, order %6.2f%%\n", pages,
                100 * coveredSum / pages, 100 * orderSum / pages);
}

}  // namespace
}  // namespace morvane::pdf::textextract
