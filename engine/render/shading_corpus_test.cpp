// Corpus pages with shadings, patterns, Separation or DeviceN, drawn
// through the render consumer over white against mutool and pdftoppm at 72
// and 150 dpi by scripts/render-peers.py. Each page is first cut out of its
// file with qpdf, so that every renderer draws the same one-page file.
// Pages that need what the renderer cannot draw yet are drawn and
// reported but not required to agree (none since text is drawn). The CI run takes the pages
// that need nothing more at 72 dpi; FOLIVO_SHADING_CORPUS_FULL=1 takes
// every page at 72 and 150 dpi. Also the hostile files of the corpus:
// drawing them ends. Skipped without the corpus, qpdf, a peer or Python.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "engine/document/document.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/testing/peer_pages.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace shading_corpus_test {

// What a page needs that the renderer cannot draw yet.
enum Needs { kNothingMore, kText };

struct CorpusPage {
  const char* name;
  const char* file;  // below the corpus folder
  int page;          // 1-based
  Needs needs;
};

const CorpusPage kPages[] = {
    {"function-based", "pdfjs/test/pdfs/function_based_shading.pdf", 1, kNothingMore},
    {"function-based-cmyk-1", "pdfjs/test/pdfs/function_based_shading_cmyk.pdf", 1, kNothingMore},
    {"function-based-cmyk-2", "pdfjs/test/pdfs/function_based_shading_cmyk.pdf", 2, kNothingMore},
    {"radial-1", "pdfjs/test/pdfs/radial_gradients.pdf", 1, kNothingMore},
    {"radial-2", "pdfjs/test/pdfs/radial_gradients.pdf", 2, kNothingMore},
    {"radial-3", "pdfjs/test/pdfs/radial_gradients.pdf", 3, kNothingMore},
    {"radial-4", "pdfjs/test/pdfs/radial_gradients.pdf", 4, kNothingMore},
    {"radial-5", "pdfjs/test/pdfs/radial_gradients.pdf", 5, kNothingMore},
    {"issue7847-radial", "pdfjs/test/pdfs/issue7847_radial.pdf", 1, kNothingMore},
    {"shading-extend", "pdfjs/test/pdfs/shading_extend.pdf", 1, kNothingMore},
    {"gradientfill", "pdfjs/test/pdfs/gradientfill.pdf", 1, kNothingMore},
    {"triangle-mesh", "pdfjs/test/pdfs/issue2948.pdf", 1, kNothingMore},
    {"geotopo-95-triangles", "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 95, kNothingMore},
    {"coons-allflags", "pdfjs/test/pdfs/coons-allflags-withfunction.pdf", 1, kNothingMore},
    {"tiling-pattern-box", "pdfjs/test/pdfs/tiling-pattern-box.pdf", 1, kNothingMore},
    {"showtext-shading", "pdfjs/test/pdfs/ShowText-ShadingPattern.pdf", 1, kNothingMore},
    {"geotopo-13", "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 13, kNothingMore},
    {"geotopo-23", "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 23, kNothingMore},
    {"geotopo-56-tensor", "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 56, kNothingMore},
};

testing::PageRaster DrawFirstPage(const std::filesystem::path& file, double dpi) {
  InstallDocumentFonts();
  mvk::pdf::document doc(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(file.string().c_str())));
  if (!doc.store().Open()) throw std::runtime_error("does not open");
  return testing::DrawPage(doc.store().GetPageDictionary(0), doc.caches(), dpi);
}

TEST(ShadingCorpus, PagesAgreeWithMutoolAndPdftoppm) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!folivo::testing::HaveProgram("mutool") || !folivo::testing::HaveProgram("pdftoppm") ||
      !folivo::testing::HaveProgram("qpdf"))
    GTEST_SKIP() << "mutool, pdftoppm or qpdf not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("math");
  if (!python) GTEST_SKIP() << "no Python";
  folivo::testing::TemporaryDirectory temporary;
  // FOLIVO_SHADING_CORPUS_DIR keeps the pages and our pixels for a look.
  const std::filesystem::path folder = testing::PeerFolder(temporary, "FOLIVO_SHADING_CORPUS_DIR");
  std::set<std::string> reported_only;
  const bool full = std::getenv("FOLIVO_SHADING_CORPUS_FULL") != nullptr;
  for (const CorpusPage& page : kPages) {
    if (!full && page.needs != kNothingMore) continue;
    const std::filesystem::path source = corpus / page.file;
    if (!std::filesystem::exists(source)) continue;
    const std::filesystem::path pdf = folder / (std::string(page.name) + ".pdf");
    const auto cut = folivo::testing::RunCommand(
        "qpdf --empty --pages " + folivo::testing::ShellQuote(source.string()) + " " +
        std::to_string(page.page) + " -- " + folivo::testing::ShellQuote(pdf.string()));
    ASSERT_EQ(cut.exit_code, 0) << page.name;
    if (page.needs != kNothingMore) reported_only.insert(page.name);
    for (int dpi : {72, 150})
      if (full || dpi == 72)
        testing::WritePeerPage(folder, page.name, dpi, DrawFirstPage(pdf, dpi));
  }
  const auto run = testing::CompareWithPeers(*python, folder);
  // Every line of a page that needs nothing more must pass.
  std::istringstream lines(run.out);
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name.empty() || reported_only.count(name)) continue;
    ++checked;
    EXPECT_EQ(line.substr(line.size() - 2), "ok") << line;
  }
  EXPECT_GT(checked, 0);
}

TEST(ShadingCorpus, HostileFilesEnd) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* file : {"pdfjs/test/pdfs/operator_list_cycle.pdf",
                           "pdfjs/test/pdfs/ContentStreamCycleType3insideType3.pdf"}) {
    const std::filesystem::path path = corpus / file;
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(file);
    // Drawn, or refused as corrupt: either way it ends.
    try {
      const testing::PageRaster page = DrawFirstPage(path, 72);
      EXPECT_GT(page.width, 0);
    } catch (const mvk::corrupt_data&) {
    }
  }
}

}  // namespace shading_corpus_test
}  // namespace morvane::pdf::render
