// Word taps on corpus pages against `pdftotext -bbox`: tapping the centre
// of a word the peer shows gives that word (its punctuation aside) as the
// copied selection; a touch on a line's first word dragged to its last, by
// word, copies the line as the peer's `-bbox-layout` reads it. A fixed
// sample of first pages, a turned one among them (the peer's positions
// mapped to user space by crop box and /Rotate); skipped without the corpus
// or pdftotext.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/empdf/testing/shown_point.h"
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

const char* const kSelectionFiles[] = {
    "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
    "pypdf/011-google-doc-document/google-doc-document.pdf",
    "pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
    "pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf",
    "pdfjs/test/pdfs/hello_world_rotated.pdf",  // /Rotate 90
};

// Page 1 of a sample file as both tests read it: the document, the page's
// turn and crop box (to map the peer's positions to user space), a renderer
// of it, and what `pdftotext -f 1 -l 1 OPTION` prints of it.
struct FirstPage {
  FirstPage(const std::filesystem::path& path, const char* option) {
    document = testing::OpenBytes(client, folivo::testing::ReadFile(path));
    if (!document) return;
    pdf = static_cast<PDFDocument*>(document.get());
    auto& engine = **pdf->getEngineDocument();
    page = pdf->getPageIDForIndex(0);
    const auto dictionary = morvane::pdf::document::GetPageDictionary(engine.store(), page);
    turn = morvane::pdf::document::GetPageRotation(dictionary) % 4;
    crop = morvane::pdf::document::GetPageCropBox(dictionary);
    renderer = document->createRenderer(nullptr);
    peer = folivo::testing::RunCommandWithCpuLimit(std::string("pdftotext -f 1 -l 1 ") + option + " " +
                                                       folivo::testing::ShellQuote(path.string()) + " - 2>/dev/null",
                                                   20)
               .out;
  }
  ~FirstPage() {
    if (renderer) renderer->release();
  }
  FirstPage(const FirstPage&) = delete;
  FirstPage& operator=(const FirstPage&) = delete;

  testing::RecordingClient client;
  testing::DocumentPointer document;
  PDFDocument* pdf = nullptr;
  nqdoc::PageID page;
  std::int32_t turn = 0;
  morvane::Rectangle crop;
  nqdoc::Renderer* renderer = nullptr;
  std::string peer;
};

TEST(TextSelectionCorpus, TappingAWordsCentreSelectsIt) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  const auto& files = kSelectionFiles;
  const std::regex wordLine(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  installTextSearchServices();
  std::size_t tried = 0, equal = 0;
  for (const char* name : files) {
    const std::filesystem::path path = corpus / name;
    if (!std::filesystem::exists(path)) continue;
    FirstPage first(path, "-bbox");
    ASSERT_TRUE(first.document && first.renderer) << name;
    auto* pdf = first.pdf;
    nqdoc::Renderer* renderer = first.renderer;
    const nqdoc::PageID page = first.page;
    const std::int32_t turn = first.turn;
    const morvane::Rectangle crop = first.crop;
    const std::string& bbox = first.peer;
    std::size_t words = 0;
    for (std::sregex_iterator m(bbox.begin(), bbox.end(), wordLine), end; m != end && words < 60;
         ++m) {
      const std::string expected = Letters((*m)[5]);
      if (expected.size() < 2) continue;
      ++words;
      ++tried;
      const morvane::Point centre =
          testing::ShownToUser(crop, turn, (std::stod((*m)[1]) + std::stod((*m)[3])) / 2,
                               (std::stod((*m)[2]) + std::stod((*m)[4])) / 2);
      nqdoc::Location *s = nullptr, *e = nullptr;
      if (renderer->getWordBoundary({centre.x, centre.y, page}, 6, &s, &e, 0, 1).ok) {
        const std::string got(pdf->getText(s, e).view());
        if (got == expected)
          ++equal;
        else
          std::printf("%s: tap on \"%s\" gave \"%s\"\n", name, expected.c_str(), got.c_str());
        s->release();
        e->release();
      }
    }
  }
  if (tried == 0) GTEST_SKIP() << "no sample file";
  std::printf("taps on a word's centre gave it for %zu of %zu words\n", equal, tried);
  EXPECT_GE(static_cast<double>(equal), 0.95 * static_cast<double>(tried));
}

// The text with its runs of white space made single spaces, trimmed.
std::string Spaced(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

TEST(TextSelectionCorpus, ASelectedLineCopies) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  const std::regex lineElement(
      "<line xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([\\s\\S]*?)</line>");
  const std::regex wordElement(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  installTextSearchServices();
  std::size_t tried = 0, equal = 0, spaced = 0;
  for (const char* name : kSelectionFiles) {
    const std::filesystem::path path = corpus / name;
    if (!std::filesystem::exists(path)) continue;
    FirstPage first(path, "-bbox-layout");
    ASSERT_TRUE(first.document && first.renderer) << name;
    auto* pdf = first.pdf;
    nqdoc::Renderer* renderer = first.renderer;
    const nqdoc::PageID page = first.page;
    const std::int32_t turn = first.turn;
    const morvane::Rectangle crop = first.crop;
    const std::string& layout = first.peer;
    std::size_t lines = 0;
    for (std::sregex_iterator l(layout.begin(), layout.end(), lineElement), end;
         l != end && lines < 20; ++l) {
      const std::string body = (*l)[5];
      // The line runs across the page as shown or down it.
      const bool across = std::stod((*l)[3]) - std::stod((*l)[1]) >=
                          std::stod((*l)[4]) - std::stod((*l)[2]);
      // Points in the word a fifth of its length from its start and from its
      // end: where a drag from the line's start to its end would touch.
      struct Word {
        morvane::Point start, end;
        std::string text;
      };
      std::vector<Word> words;
      bool plain = true;
      for (std::sregex_iterator w(body.begin(), body.end(), wordElement); w != end; ++w) {
        const std::string text = (*w)[5];
        // Markup escapes and non-ASCII (ligatures the peer spells out) aside.
        for (char c : text)
          if (c == '&' || (static_cast<unsigned char>(c) & 0x80)) plain = false;
        const double x0 = std::stod((*w)[1]), y0 = std::stod((*w)[2]);
        const double x1 = std::stod((*w)[3]), y1 = std::stod((*w)[4]);
        const double dx = across ? (x1 - x0) / 5 : 0, dy = across ? 0 : (y1 - y0) / 5;
        const double cx = across ? x0 : (x0 + x1) / 2, cy = across ? (y0 + y1) / 2 : y0;
        const double ex = across ? x1 : cx, ey = across ? cy : y1;
        words.push_back({testing::ShownToUser(crop, turn, cx + dx, cy + dy),
                         testing::ShownToUser(crop, turn, ex - dx, ey - dy), text});
      }
      if (!plain || words.size() < 3) continue;
      ++lines;
      ++tried;
      std::string expected;
      for (const Word& w : words) expected += (expected.empty() ? "" : " ") + w.text;
      // A touch on the first word, dragged to the last, by word.
      nqdoc::Location *s = nullptr, *e = nullptr;
      std::string got;
      const morvane::Point from = words.front().start, to = words.back().end;
      if (renderer->getWordBoundary({from.x, from.y, page}, 6, &s, &e, 0, 1).ok) {
        std::int64_t index = renderer->updateTextSelection(s, e, 0, 0, 0, 2, nullptr, nullptr);
        nqdoc::Location *ds = nullptr, *de = nullptr;
        if (renderer->getWordBoundary({to.x, to.y, page}, 6, &ds, &de, 1, 1).ok) {
          const std::int64_t moved =
              renderer->updateTextSelection(nullptr, de, 0, 1, 0, 2, nullptr, nullptr);
          if (moved >= 0) index = moved;
          ds->release();
          de->release();
        }
        nqdoc::Location *a = nullptr, *b = nullptr;
        if (index >= 0 && renderer->getHighlight(1, index, &a, &b)) {
          got = Spaced(std::string(pdf->getText(a, b).view()));
          a->release();
          b->release();
        }
        s->release();
        e->release();
      }
      // A selection by word ends at the words: the punctuation at the
      // line's ends (a line-end hyphen too, which copy drops) is left out.
      // The peer splits words at changes of size (a footnote mark after a
      // word) that copy joins as drawn: the characters must agree, the
      // spaces nearly always.
      const auto core = [](const std::string& text) {
        std::size_t a = 0, b = text.size();
        while (a < b && std::ispunct(static_cast<unsigned char>(text[a]))) ++a;
        while (b > a && std::ispunct(static_cast<unsigned char>(text[b - 1]))) --b;
        return text.substr(a, b - a);
      };
      const auto unspaced = [](std::string text) {
        std::erase(text, ' ');
        return text;
      };
      const std::string want = core(expected), have = core(got);
      if (have == want) ++spaced;
      if (unspaced(have) == unspaced(want)) ++equal;
      if (have != want)
        std::printf("%s: line \"%s\" copied as \"%s\"\n", name, expected.c_str(), got.c_str());
    }
  }
  if (tried == 0) GTEST_SKIP() << "no sample file";
  std::printf("a selected line copied the peer's characters for %zu of %zu lines, its spaces too "
              "for %zu\n",
              equal, tried, spaced);
  EXPECT_GE(static_cast<double>(equal), 0.95 * static_cast<double>(tried));
  EXPECT_GE(static_cast<double>(spaced), 0.9 * static_cast<double>(tried));
}

}  // namespace
}  // namespace empdf
