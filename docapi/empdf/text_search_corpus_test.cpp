// Find-all on corpus pages against two peers: for words of each page's
// text, the number of whole-word, case-folded occurrences we find equals
// the number in `pdftotext` and `mutool draw -F txt` output where the two
// agree. A fixed sample; skipped without the corpus or the peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "docapi/empdf/text_search.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

bool WordByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '\'' ||
         (static_cast<unsigned char>(c) & 0x80);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whole-word occurrences of word (lower case ASCII) in text.
std::size_t CountWord(const std::string& text, const std::string& word) {
  const std::string lower = Lower(text);
  std::size_t n = 0;
  for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
    const bool before = at > 0 && WordByte(lower[at - 1]);
    const bool after = at + word.size() < lower.size() && WordByte(lower[at + word.size()]);
    if (!before && !after) ++n;
  }
  return n;
}

// Up to limit ASCII words of five letters or more, in order of first use.
std::vector<std::string> SampleWords(const std::string& text, std::size_t limit) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  std::string current;
  for (std::size_t i = 0; i <= text.size() && words.size() < limit; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (std::isalpha(static_cast<unsigned char>(c))) {
      current += c;
      continue;
    }
    const bool partOfWord = WordByte(c);
    if (!partOfWord && current.size() >= 5 && seen.insert(Lower(current)).second)
      words.push_back(Lower(current));
    if (!partOfWord) current.clear();
    else current = std::string(64, '#');  // joined to digits or marks: not sampled
  }
  return words;
}

TEST(TextSearchCorpus, WholeWordCountsAgreeWithPeers) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  morvane::pdf::render::InstallDocumentFonts();
  struct Sample {
    const char* file;
    std::vector<int> pages;  // from 1
  };
  const Sample samples[] = {
      {"pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf", {1, 5, 9}},
      {"pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", {1}},
      {"pypdf/011-google-doc-document/google-doc-document.pdf", {1}},
      {"pypdf/006-pdflatex-outline/pdflatex-outline.pdf", {1}},
  };
  std::size_t agreed = 0, equal = 0;
  for (const Sample& sample : samples) {
    const std::filesystem::path path = corpus / sample.file;
    if (!std::filesystem::exists(path)) continue;
    const std::string bytes = folivo::testing::ReadFile(path);
    auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
    mvk::pdf::document document(mvk::make_engine_unique<morvane::pdf::store::Store>(data));
    ASSERT_TRUE(document.store().Open()) << sample.file;
    const auto& pages = morvane::pdf::document::GetPageMap(document.caches(), document.store());
    for (const int page : sample.pages) {
      const std::string n = std::to_string(page);
      const std::string quoted = folivo::testing::ShellQuote(path.string());
      const std::string poppler =
          folivo::testing::RunCommandWithCpuLimit(
              "pdftotext -f " + n + " -l " + n + " " + quoted + " - 2>/dev/null", 20)
              .out;
      const std::string mupdf =
          folivo::testing::RunCommandWithCpuLimit(
              "mutool draw -q -F txt -o - " + quoted + " " + n + " 2>/dev/null", 20)
              .out;
      ContentRange range;
      range.start.page = range.end.page = pages.GetPageIDForIndex(page - 1);
      range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
      range.end.after = 1;
      for (const std::string& word : SampleWords(poppler, 12)) {
        const std::size_t expected = CountWord(poppler, word);
        if (CountWord(mupdf, word) != expected) continue;
        ++agreed;
        AllOccurrenceSearchClient client;
        const std::vector<std::uint32_t> units(word.begin(), word.end());
        AllOccurrenceSearcher searcher(client, document, range, units.data(),
                                       units.data() + units.size(), false, true, false);
        searcher.Run();
        std::size_t found = 0;
        for (const auto& [id, matches] : client.results) found += matches.size();
        if (found == expected)
          ++equal;
        else
          std::printf("%s page %d: \"%s\" %zu, peers %zu\n", sample.file, page, word.c_str(),
                      found, expected);
      }
    }
  }
  if (agreed == 0) GTEST_SKIP() << "no sample file";
  std::printf("whole-word counts equal to the peers' for %zu of %zu words\n", equal, agreed);
  EXPECT_GE(static_cast<double>(equal), 0.95 * static_cast<double>(agreed));
}

}  // namespace
}  // namespace empdf
