// Tagged structure of large trees: a tax form of 1,284 structure elements
// and a page whose root has 32,768 link elements, each with MarkInfo
// added (neither file says it is tagged). Measured: the tagged text
// structure of the page (the display list is parsed once, outside the
// loop) and the page's view of the structure tree (its element-kid map).
// CPU time against `pdfinfo -struct` over the tagged corpus is
// scripts/structure-check.py --time. Skips when the corpus is absent.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/page_structure.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/textextract/page_structure.h"

namespace {

using namespace morvane::pdf;

struct TaggedFile {
  std::unique_ptr<mvk::pdf::document> document;
  document::PageID page;
  std::shared_ptr<document::PageDisplayList> list;
};

// The shared corpus: FOLIVO_CORPUS when set (a work tree elsewhere), else
// beside the source tree.
std::filesystem::path CorpusDir() {
  if (const char* corpus = std::getenv("FOLIVO_CORPUS")) return corpus;
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// The file's first page, tagged in memory; empty when the corpus lacks it.
std::unique_ptr<TaggedFile> OpenTagged(const char* name) {
  const std::filesystem::path file = CorpusDir() / "pdfjs" / "test" / "pdfs" / name;
  if (!std::filesystem::exists(file)) return nullptr;
  render::InstallDocumentFonts();
  auto tagged = std::make_unique<TaggedFile>();
  tagged->document = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(file.string().c_str())));
  mvk::pdf::document& doc = *tagged->document;
  if (!doc.store().Open()) return nullptr;
  doc.store().GetRoot().GetOrCreateDictionary("MarkInfo").SetBoolean("Marked", true);
  tagged->page = document::GetPageMap(doc.caches(), doc.store()).GetPageIDForIndex(0);
  tagged->list = document::GetRepresentation(document::GetPageDisplayListCache(doc.caches()),
                                             doc.store().GetPageDictionary(0));
  // Parse the content once.
  (void)textextract::BuildPageStructure(doc, tagged->page, *tagged->list, true);
  return tagged;
}

void TaggedPageStructure(benchmark::State& state, const char* name) {
  mvk::transient_heap_scope scope;
  const std::unique_ptr<TaggedFile> tagged = OpenTagged(name);
  if (!tagged) return state.SkipWithError("corpus file not present");
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto structure =
        textextract::BuildPageStructure(*tagged->document, tagged->page, *tagged->list, true);
    nodes = structure->node_count();
    benchmark::DoNotOptimize(structure);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}

void PageView(benchmark::State& state, const char* name) {
  mvk::transient_heap_scope scope;
  const std::unique_ptr<TaggedFile> tagged = OpenTagged(name);
  if (!tagged) return state.SkipWithError("corpus file not present");
  std::size_t entries = 0;
  for (auto _ : state) {
    const mvk::pdf::page_structure view(*tagged->document, 0);
    entries = view.kid_map().size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["elements"] = static_cast<double>(entries);
}

BENCHMARK_CAPTURE(TaggedPageStructure, f1040, "prefilled_f1040.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TaggedPageStructure, kids32768, "bug1978317.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PageView, f1040, "prefilled_f1040.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PageView, kids32768, "bug1978317.pdf")->Unit(benchmark::kMillisecond);

}  // namespace
