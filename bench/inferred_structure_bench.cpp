// Inferred structure of untagged corpus pages (the first page of each of
// a few LaTeX, office and Arabic files; the display list parsed once,
// outside the loop), in characters per second, and the two hostile pages
// of the fuzz seeds: 100,000 separate rectangles and one string drawn
// 100,000 times, whose build must stay near-linear. Skips a file that is
// absent.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/textextract/page_structure.h"

namespace {

using namespace morvane::pdf;

struct UntaggedFile {
  std::unique_ptr<mvk::pdf::document> document;
  document::PageID page;
  std::shared_ptr<document::PageDisplayList> list;
  std::uint64_t glyphs = 0;
};

std::unique_ptr<UntaggedFile> OpenUntagged(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return nullptr;
  render::InstallDocumentFonts();
  auto f = std::make_unique<UntaggedFile>();
  f->document = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(file.string().c_str())));
  mvk::pdf::document& doc = *f->document;
  if (!doc.store().Open()) return nullptr;
  f->page = document::GetPageMap(doc.caches(), doc.store()).GetPageIDForIndex(0);
  f->list = document::GetRepresentation(document::GetPageDisplayListCache(doc.caches()),
                                        doc.store().GetPageDictionary(0));
  // Parse the content once, and count what is measured.
  const auto structure = textextract::BuildPageStructure(doc, f->page, *f->list, false, true);
  if (structure->statistics) f->glyphs = structure->statistics->glyphCount;
  return f;
}

void InferredPageStructure(benchmark::State& state, std::filesystem::path file) {
  mvk::transient_heap_scope scope;
  const std::unique_ptr<UntaggedFile> f = OpenUntagged(file);
  if (!f) return state.SkipWithError("file not present");
  for (auto _ : state) {
    auto structure = textextract::BuildPageStructure(*f->document, f->page, *f->list, false, false);
    benchmark::DoNotOptimize(structure.get());
  }
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(f->glyphs) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

std::filesystem::path Corpus(const char* name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "pypdf" / name;
}
std::filesystem::path Seed(const char* name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / "tests" / "fixtures" / "fuzz" /
         "inferred_structure" / name;
}

BENCHMARK_CAPTURE(InferredPageStructure, libreoffice,
                  Corpus("002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InferredPageStructure, pdflatex,
                  Corpus("009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InferredPageStructure, google_doc,
                  Corpus("011-google-doc-document/google-doc-document.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InferredPageStructure, arabic, Corpus("015-arabic/habibi.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InferredPageStructure, rectangles_100000, Seed("rectangles.pdf"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InferredPageStructure, repeated_string_100000, Seed("repeated.pdf"))
    ->Unit(benchmark::kMillisecond);

}  // namespace
