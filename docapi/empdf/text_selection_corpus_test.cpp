// Word taps on corpus pages against `pdftotext -bbox`: tapping the centre
// of a word the peer shows gives that word (its punctuation aside) as the
// copied selection. A fixed sample of unrotated first pages; skipped
// without the corpus or pdftotext.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/empdf/text_search.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

// The word without the punctuation around it; empty unless what is left
// is letters only.
std::string Letters(const std::string& word) {
  std::size_t a = 0, b = word.size();
  while (a < b && std::ispunct(static_cast<unsigned char>(word[a]))) ++a;
  while (b > a && std::ispunct(static_cast<unsigned char>(word[b - 1]))) --b;
  const std::string core = word.substr(a, b - a);
  for (char c : core)
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
  return core;
}

TEST(TextSelectionCorpus, TappingAWordsCentreSelectsIt) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  const char* files[] = {
      "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
      "pypdf/011-google-doc-document/google-doc-document.pdf",
      "pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
      "pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf",
  };
  const std::regex wordLine(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  installTextSearchServices();
  std::size_t tried = 0, equal = 0;
  for (const char* name : files) {
    const std::filesystem::path path = corpus / name;
    if (!std::filesystem::exists(path)) continue;
    testing::RecordingClient client;
    auto document = testing::OpenBytes(client, folivo::testing::ReadFile(path));
    ASSERT_TRUE(document) << name;
    auto* pdf = static_cast<PDFDocument*>(document.get());
    auto& engine = **pdf->getEngineDocument();
    const nqdoc::PageID page = pdf->getPageIDForIndex(0);
    const auto dictionary = morvane::pdf::document::GetPageDictionary(engine.store(), page);
    if (morvane::pdf::document::GetPageRotation(dictionary) % 4 != 0) continue;
    const morvane::Rectangle crop = morvane::pdf::document::GetPageCropBox(dictionary);
    nqdoc::Renderer* renderer = document->createRenderer(nullptr);
    ASSERT_TRUE(renderer);
    const std::string bbox =
        folivo::testing::RunCommandWithCpuLimit(
            "pdftotext -f 1 -l 1 -bbox " + folivo::testing::ShellQuote(path.string()) +
                " - 2>/dev/null",
            20)
            .out;
    std::size_t words = 0;
    for (std::sregex_iterator m(bbox.begin(), bbox.end(), wordLine), end; m != end && words < 60;
         ++m) {
      const std::string expected = Letters((*m)[5]);
      if (expected.size() < 2) continue;
      ++words;
      ++tried;
      // The peer's boxes run down from the crop box's top.
      const double x = crop.x + (std::stod((*m)[1]) + std::stod((*m)[3])) / 2;
      const double y = crop.y + crop.height - (std::stod((*m)[2]) + std::stod((*m)[4])) / 2;
      nqdoc::Location *s = nullptr, *e = nullptr;
      if (renderer->getWordBoundary({x, y, page}, 6, &s, &e, 0, 1).ok) {
        const std::string got(pdf->getText(s, e).view());
        if (got == expected)
          ++equal;
        else
          std::printf("%s: tap on \"%s\" gave \"%s\"\n", name, expected.c_str(), got.c_str());
        s->release();
        e->release();
      }
    }
    renderer->release();
  }
  if (tried == 0) GTEST_SKIP() << "no sample file";
  std::printf("taps on a word's centre gave it for %zu of %zu words\n", equal, tried);
  EXPECT_GE(static_cast<double>(equal), 0.95 * static_cast<double>(tried));
}

}  // namespace
}  // namespace empdf
