// The pages of the curated real-world documents (corpus/pypdf), drawn
// through the render consumer at 72 dpi against mutool and pdftoppm
// (scripts/render-peers.py decides). Every page of a file that opens is
// drawn without failing; every page without annotations (which the
// consumer does not draw) must pass the rule, or be explained by what the
// renderer does not draw yet (a paint it passed over as unimplemented:
// images) or by its /Rotate, which this drawing does not apply. Each page is cut out of its
// file with qpdf first, so every renderer draws the same one-page file.
// The CI run takes page 1 of every file and every 20th page of the long
// ones; FOLIVO_TEXT_CORPUS_FULL=1 takes every page (the figures of the
// closing note), FOLIVO_TEXT_CORPUS_DIR keeps the pages for a look.
// Skipped without the corpus, qpdf, a peer or Python.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/document/document.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/testing/peer_pages.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace text_corpus_test {


struct Document {
  explicit Document(const std::filesystem::path& file)
      : doc(mvk::make_engine_unique<store::Store>(
            mvk::make_shared_file_data_store(file.string().c_str()))) {}
  mvk::pdf::document doc;
};

bool HasAnnotations(const store::Dictionary& page) {
  const std::optional<store::Array> annots = page.GetOptionalArray("Annots");
  return annots && annots->size() > 0;
}

TEST(TextCorpus, PypdfPagesAgreeWithMutoolAndPdftoppm) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!folivo::testing::HaveProgram("mutool") || !folivo::testing::HaveProgram("pdftoppm") ||
      !folivo::testing::HaveProgram("qpdf"))
    GTEST_SKIP() << "mutool, pdftoppm or qpdf not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("math");
  if (!python) GTEST_SKIP() << "no Python";
  InstallDocumentFonts();
  folivo::testing::TemporaryDirectory temporary;
  const std::filesystem::path folder = testing::PeerFolder(temporary, "FOLIVO_TEXT_CORPUS_DIR");
  const bool full = std::getenv("FOLIVO_TEXT_CORPUS_FULL") != nullptr;
  // Why pages cannot agree yet, by name (file stem and page).
  std::map<std::string, std::string> explained;
  std::set<std::string> annotated;
  int drawn = 0;
  for (const std::filesystem::path& file :
       folivo::testing::CorpusPdfFiles(corpus / "pypdf", 20 << 20)) {
    std::int32_t pages = 0;
    try {
      Document whole(file);
      if (!whole.doc.store().Open()) continue;
      pages = whole.doc.store().GetPageCount();
    } catch (const mvk::corrupt_data&) {
      continue;  // does not open
    }
    for (std::int32_t page = 1; page <= pages; ++page) {
      if (!full && page != 1 && page % 20 != 0) continue;
      const std::string name = file.stem().string() + "-p" + std::to_string(page);
      SCOPED_TRACE(name);
      const std::filesystem::path pdf = folder / (name + ".pdf");
      const auto cut = folivo::testing::RunCommand(
          "qpdf --empty --pages " + folivo::testing::ShellQuote(file.string()) + " " +
          std::to_string(page) + " -- " + folivo::testing::ShellQuote(pdf.string()));
      // qpdf warns (exit 3) about damage it repaired.
      if (cut.exit_code != 0 && cut.exit_code != 3) continue;
      Document one(pdf);
      ASSERT_TRUE(one.doc.store().Open());
      const store::Dictionary dictionary = one.doc.store().GetPageDictionary(0);
      if (HasAnnotations(dictionary)) annotated.insert(name);
      if (dictionary.GetInteger("Rotate", 0) % 360 != 0)
        explained[name] = "page rotation";
      const testing::PageRaster raster = testing::DrawPage(dictionary, one.doc.caches(), 72);
      // What the renderer does not draw yet is passed over as unimplemented.
      const std::string failure = testing::FailureKind(raster);
      EXPECT_TRUE(failure == "none" || failure == "unimplemented") << failure;
      if (failure == "unimplemented") explained[name] = "a paint not drawn yet (images)";
      testing::WritePeerPage(folder, name, 72, raster);
      ++drawn;
    }
  }
  ASSERT_GT(drawn, 0);
  const auto run = testing::CompareWithPeers(*python, folder);
  std::istringstream lines(run.out);
  std::string line;
  int passed = 0, compared = 0;
  while (std::getline(lines, line)) {
    const std::string name = line.substr(0, line.find(' '));
    if (name.empty() || line.find(" dpi ") == std::string::npos) continue;
    const bool ok = line.substr(line.size() - 2) == "ok";
    ++compared;
    passed += ok;
    if (ok || annotated.count(name)) continue;
    const auto why = explained.find(name);
    if (why != explained.end()) {
      std::cout << name << ": needs " << why->second << "\n";
      continue;
    }
    ADD_FAILURE() << line;
  }
  std::cout << passed << " of " << compared << " pages agree (" << annotated.size()
            << " have annotations)\n";
}

}  // namespace text_corpus_test
}  // namespace morvane::pdf::render
