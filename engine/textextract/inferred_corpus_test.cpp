// Inferred structure of real untagged pages against a peer: every visible
// character must fall in a leaf, and the text read in the structure's
// order must follow the peer's reading order (pdftotext) closely, by the
// longest-common-subsequence ratio of the two texts without white space.
// Rates are printed per file and checked against the baseline kept
// beside this test: one more than a point lower fails. Skipped without
// the corpus or the peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
    if (IsVisibleCharacter(c)) characters.push_back({current_position(), c});
  }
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
  bool reflowable = false;
  std::uint64_t paragraphs = 0;
};

// The leaf of each character (by its order number), read in leaf order.
PageRates Rate(mvk::pdf::document& doc, document::PageID page, const std::string& peerText) {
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
  struct Placed {
    std::int64_t order;
    std::size_t index;
    std::uint32_t c;
  };
  std::vector<Placed> placed;
  std::size_t covered = 0;
  for (std::size_t i = 0; i < recorder.characters.size(); ++i) {
    const auto& [position, c] = recorder.characters[i];
    std::int64_t order = -1;
    for (const StructureNode* leaf : leaves) {
      if (content::ContentPointInRange(position, *leaf->leafRange())) {
        order = leaf->order();
        break;
      }
    }
    covered += order >= 0;
    placed.push_back({order, i, c});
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
  rates.contentOrder = LcsRatio(plain, peer);
  if (structure->statistics) {
    rates.reflowable = structure->statistics->reflowable;
    rates.paragraphs = structure->statistics->paragraphCount;
  }
  return rates;
}

// The baseline: file, page, coverage and order rates in percent.
std::map<std::string, std::pair<double, double>> ReadBaseline() {
  std::map<std::string, std::pair<double, double>> out;
  std::ifstream in(folivo::testing::SourceDir() /
                   "engine/textextract/testing/inferred_baseline.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key;
    double covered = 0, order = 0;
    if (fields >> key >> covered >> order) out[key] = {covered, order};
  }
  return out;
}

TEST(InferredStructureCorpus, ReadingOrderAgainstPdftotext) {
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  if (!folivo::testing::HaveProgram("pdftotext")) GTEST_SKIP() << "no pdftotext";
  // Untagged LaTeX, office and Arabic files, the rotated one included.
  const char* files[] = {
      "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
      "pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
      "pypdf/011-google-doc-document/google-doc-document.pdf",
      "pypdf/015-arabic/habibi.pdf",
      "pypdf/015-arabic/habibi-rotated.pdf",
      "pypdf/022-pdfkit/pdfkit.pdf",
  };
  const auto baseline = ReadBaseline();
  render::InstallDocumentFonts();
  double coveredSum = 0, orderSum = 0;
  int pages = 0;
  for (const char* name : files) {
    const std::filesystem::path path = *corpus / name;
    if (!std::filesystem::exists(path)) continue;
    const std::string bytes = folivo::testing::ReadFile(path);
    auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
    auto doc = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(data));
    if (!doc->store().Open() || mvk::pdf::find_structure_tree_root(*doc)) continue;
    const document::PageID page =
        document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
    const auto peer = folivo::testing::RunCommandWithCpuLimit(
        "pdftotext -f 1 -l 1 -enc UTF-8 " + folivo::testing::ShellQuote(path.string()) + " -", 20);
    if (peer.exit_code != 0) continue;
    const PageRates r = Rate(*doc, page, peer.out);
    std::printf(
        "%-70s covered %6.2f%%  order %6.2f%% (content order %6.2f%%)  reflowable %d  "
        "paragraphs %llu\n",
        name, 100 * r.covered, 100 * r.order, 100 * r.contentOrder, r.reflowable,
        static_cast<unsigned long long>(r.paragraphs));
    coveredSum += r.covered;
    orderSum += r.order;
    ++pages;
    const auto known = baseline.find(name);
    if (known != baseline.end()) {
      EXPECT_GE(100 * r.covered, known->second.first - 1) << name;
      EXPECT_GE(100 * r.order, known->second.second - 1) << name;
    }
  }
  if (pages > 0)
    std::printf("overall: %d pages, covered %6.2f%%, order %6.2f%%\n", pages,
                100 * coveredSum / pages, 100 * orderSum / pages);
}

}  // namespace
}  // namespace morvane::pdf::textextract
