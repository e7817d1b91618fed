// Paragraph editing: HTML exports per second of the editable paragraphs of
// a few corpus pages (records cached, the family choice made once per
// font), and one paragraph edit in a document of 1,000 pages saved as an
// update: its time and how many bytes the update adds against the file
// (only the edited page's objects are written). Skips a file that is absent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/authoring/authoring_cache.h"
#include "engine/authoring/paragraph_html.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/testing/pdf_syntax.h"

namespace {

// Both benchmarks open a document through a recording client, look the page up in the engine's
// page map and hand its PageID to a renderer, which does the paragraph work. The first reads a PDF
// from disk, prepares everything before its loop and times just the exports. The second builds its
// PDFs in memory and repeats the whole path in each iteration: open, export, edit begin, edit end
// with the print's bytes, save. The counters are filled in after the loops, from totals or from
// the last run.
std::filesystem::path Corpus(const std::string& name) {
  // The corpus lies beside the source directory: with /work/folivo as FOLIVO_SOURCE_DIR, a name
  // resolves to /work/folivo/../shared/corpus/name.
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / name;
}

void ParagraphHtmlExports(benchmark::State& state, std::string name) {
  morvane::pdf::render::InstallDocumentFonts();
  const std::filesystem::path file = Corpus(name);
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  empdf::testing::RecordingClient client;
  empdf::testing::DocumentPointer document =
      empdf::testing::OpenDocument(client, empdf::testing::FileURL(file.string()));
  std::shared_ptr<mvk::pdf::document>* engine = document->getEngineDocument();
  // Both the pointer and the shared_ptr it points to can be null; this has to come before the page
  // map lookup, which dereferences both.
  if (!engine || !*engine) return state.SkipWithError("cannot open");
  auto* renderer = static_cast<empdf::PDFRenderer*>(document->createRenderer(nullptr));
  const morvane::pdf::document::PageID page =
      morvane::pdf::document::GetPageMap((*engine)->caches(), (*engine)->store())
          .GetPageIDForIndex(0);
  // Fetched once, ahead of the loop, so that building the table does not count as export time.
  const morvane::pdf::authoring::PlatformFontTable fonts =
      morvane::pdf::authoring::InstalledPlatformFonts();
  const std::vector<morvane::Rectangle> boxes = renderer->computeParagraphBboxCoords(page, 0);
  std::string html;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const morvane::Rectangle& box : boxes) {
      nq::RealRect frame, area;
      // A paragraph is picked by a point, here the middle of its box: x 100 and width 200 give
      // 200. The html string is reused from call to call.
      renderer->getParagraphHtml(page, fonts, 0, frame, area, html, false,
                                 box.x + box.width / 2, box.y + box.height / 2, 2, 0);
      bytes += html.size();
    }
  }
  // One iteration exports every box, so 200 iterations over 5 boxes count as 1,000 exports, which
  // kIsRate divides by the measured time.
  state.counters["exports/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * boxes.size()), benchmark::Counter::kIsRate);
  state.counters["paragraphs"] = static_cast<double>(boxes.size());
  // Keeps the summed sizes observable, so the compiler cannot drop them as unused.
  benchmark::DoNotOptimize(bytes);
  renderer->release();
}
BENCHMARK_CAPTURE(ParagraphHtmlExports, libreoffice,
                  "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf");
BENCHMARK_CAPTURE(ParagraphHtmlExports, pdflatex,
                  "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf");
BENCHMARK_CAPTURE(ParagraphHtmlExports, google_doc,
                  "pypdf/011-google-doc-document/google-doc-document.pdf");

// 1,000 pages of two lines each; page 500's paragraph replaced, then saved.
void OneEditInAThousandPages(benchmark::State& state) {
  morvane::pdf::render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                 {3, "<< /Type /Font /Subtype /Type1 "
                                                     "/BaseFont /Helvetica >>"}};
  std::string kids;
  for (int i = 0; i < 1000; ++i) {
    // Each page takes two object numbers, the page and then its content stream: i = 0 gives 10 and
    // 11, i = 999 gives 2008 and 2009. Starting at 10 keeps clear of objects 1 to 3.
    const int page = 10 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    objects[page] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents " +
        std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
    // The first baseline is at y 250; T* moves down by the leading of 12, putting the second at
    // 238.
    objects[page + 1] = morvane::pdf::store::testing::StreamObject(
        "", "BT /F1 10 Tf 12 TL 20 250 Td (Page " + std::to_string(i + 1) +
                ", its first line) Tj T* (and its second) Tj ET");
  }
  // Written after the loop because the Kids array needs all the page references; the map is
  // ordered by object number, so late insertion does not matter.
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 1000 >>";
  const std::string bytes = morvane::pdf::store::testing::BuildPdfFile(objects);
  // The replacement, a one-page PDF. Its F1 is Times-Roman while the edited page's F1 is
  // Helvetica, so the same resource name stands for two different fonts.
  const std::string printed = morvane::pdf::store::testing::BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, morvane::pdf::store::testing::StreamObject("", "BT /F1 10 Tf 20 250 Td (New) Tj ET")},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"},
  });
  const std::string out = (std::filesystem::temp_directory_path() / "folivo-paragraph-bench.pdf").string();
  std::size_t written = 0;
  // Every run opens the unedited bytes anew, so edits do not pile up; the opening and the save are
  // therefore part of the time.
  for (auto _ : state) {
    empdf::testing::RecordingClient client;
    client.bytes = bytes;
    // Declared before the document, which is given its address, so that it is destroyed after it.
    morvane::pdf::transactions::TransactionManager manager;
    empdf::testing::DocumentPointer document =
        empdf::testing::OpenDocument(client, "file:///thousand.pdf");
    document->setTransactionManager(&manager);
    std::shared_ptr<mvk::pdf::document>* engine = document->getEngineDocument();
    auto* renderer = static_cast<empdf::PDFRenderer*>(document->createRenderer(nullptr));
    // Indices start at 0, so 499 is page 500, object 10 + 2 * 499 = 1008.
    const morvane::pdf::document::PageID page =
        morvane::pdf::document::GetPageMap((*engine)->caches(), (*engine)->store())
            .GetPageIDForIndex(499);
    nq::RealRect frame, area;
    std::string html;
    // The point (25, 252) lies just right of and above the first line's start at (20, 250). The
    // two notify calls below take no point or box, so this is the one call that singles out the
    // paragraph.
    renderer->getParagraphHtml(page, {{"Helvetica", 0}}, 0, frame, area, html, false, 25, 252, 1,
                               0);
    renderer->notifyParagraphEditBegin(page);
    if (!renderer->notifyParagraphEditEnd(printed.data(), printed.size(), page))
      return state.SkipWithError("the edit did not commit");
    document->saveAsPDF(out.c_str());
    written = std::filesystem::file_size(out);
    renderer->release();
  }
  std::remove(out.c_str());
  state.counters["file bytes"] = static_cast<double>(bytes.size());
  // The saved file holds the original plus the update, so the difference is the update: 400,000
  // bytes saved as 402,000 give 2,000. The subtraction is unsigned and relies on the saved file
  // being no smaller.
  state.counters["update bytes"] = static_cast<double>(written - bytes.size());
}
BENCHMARK(OneEditInAThousandPages)->Unit(benchmark::kMillisecond);

}  // namespace
