// The paragraph HTML of real pages, read by html5lib: every editable
// paragraph of page 1 of a sample of the corpus parses without an error
// (in the editor page's head and body), and its text is the paragraph's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/authoring/authoring_cache.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/utf32_to_utf8.h"
#include "engine/render/document_fonts_installer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

// The characters the export writes, as UTF-8.
std::string ExportedText(const std::vector<morvane::pdf::authoring::TextRun>& runs,
                         const std::vector<std::uint64_t>& indices) {
  std::string out;
  for (const std::uint64_t i : indices) {
    for (const morvane::pdf::authoring::TextPiece& piece : runs[i].pieces) {
      const std::u32string& text = piece.text;
      for (std::size_t k = 0; k < text.size(); ++k) {
        char32_t c = text[k];
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 &&
            text[k + 1] <= 0xDFFF)
          c = 0x10000 + ((c - 0xD800) << 10) + (text[++k] - 0xDC00);
        if (c == 0 || c == U'\n' || c == U'\r' || c == U'\t' || c == 0x200B || c == 0xFEFF ||
            (c >= 0xE000 && c <= 0xF8FF) || c == U' ' || c == 0xA0 || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF) || c >= 0xF0000)
          continue;
        mvk::append_utf8(out, static_cast<std::uint32_t>(c));
      }
    }
  }
  return out;
}

const char kCheck[] = R"(
import html5lib, sys, unicodedata
bad = 0
n = 0
for stem in sys.argv[1:]:
    html = open(stem + ".html", encoding="utf-8").read()
    want = open(stem + ".txt", encoding="utf-8", errors="surrogatepass").read()
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        doc = parser.parse("<!DOCTYPE html><html><head><title></title></head><body>" + html)
    except Exception as e:
        print(stem, "parse error:", e); bad += 1; continue
    got = "".join(doc.find("body").itertext())
    got = "".join(c for c in got if not c.isspace() and c not in "\ufeff\u200b\u00a0")
    if got != want:
        print(stem, "text differs:", repr(got[:80]), repr(want[:80])); bad += 1
    n += 1
print("checked", n, "bad", bad)
)";

TEST(ParagraphHtmlCorpus, Html5libReadsEveryParagraphWithItsText) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PYTHON_OR_SKIP(python, "html5lib");
  morvane::pdf::render::InstallDocumentFonts();
  std::vector<std::filesystem::path> files;
  for (const char* name : {"002-trivial-libre-office-writer", "006-pdflatex-outline",
                           "011-google-doc-document", "022-pdfkit", "009-pdflatex-geotopo"})
    for (const auto& f : folivo::testing::CorpusPdfFiles(corpus / "pypdf" / name, 8u << 20))
      files.push_back(f);
  folivo::testing::TemporaryDirectory folder;
  std::vector<std::string> stems;
  for (const auto& file : files) {
    testing::RecordingClient client;
    testing::DocumentPointer document =
        testing::OpenDocument(client, testing::FileURL(file.string()));
    std::shared_ptr<mvk::pdf::document>* engine = document->getEngineDocument();
    if (!engine || !*engine) continue;
    auto* renderer = static_cast<PDFRenderer*>(document->createRenderer(nullptr));
    const morvane::pdf::document::PageID page =
        morvane::pdf::document::GetPageMap((*engine)->caches(), (*engine)->store())
            .GetPageIDForIndex(0);
    const auto record = morvane::pdf::authoring::GetPageRecord((*engine)->caches(), page);
    const morvane::pdf::authoring::PlatformFontTable fonts =
        morvane::pdf::authoring::InstalledPlatformFonts();
    int n = 0;
    for (const morvane::Rectangle& box : renderer->computeParagraphBboxCoords(page, 0)) {
      const double x = box.x + box.width / 2, y = box.y + box.height / 2;
      morvane::pdf::authoring::ParagraphHit hit;
      if (!record->GetParagraphAt(x, y, 0, hit)) continue;
      nq::RealRect frame, area;
      std::string html;
      if (!renderer->getParagraphHtml(page, fonts, 0, frame, area, html, false, x, y, 2, 0))
        continue;
      const std::string stem =
          (folder.path() / (file.stem().string() + "-" + std::to_string(n++))).string();
      for (const auto& [suffix, text] :
           {std::pair<std::string, std::string>{".html", html},
            {".txt", ExportedText(record->runsByLayer[hit.layer], hit.runIndices)}}) {
        FILE* out = std::fopen((stem + suffix).c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
      }
      stems.push_back(stem);
    }
    renderer->release();
  }
  ASSERT_GE(stems.size(), 10u);
  std::string command = python + " -c " + folivo::testing::ShellQuote(kCheck);
  for (const std::string& stem : stems) command += " " + folivo::testing::ShellQuote(stem);
  const folivo::testing::CommandResult result = folivo::testing::RunCommand(command + " 2>&1");
  std::printf("%s", result.out.c_str());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("checked " + std::to_string(stems.size()) + " bad 0"),
            std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace empdf
