// A page's screen-reader records and elements: on bug1978317 (a root of
// 32,768 link elements on one page, MarkInfo added in memory as the file
// does not say it is tagged) and on the first page of the tagged tax form
// prefilled_f1040, the walk of the page's structure into records, each
// record made an element with its label and traits (the element's frame
// needs a view and is left out). The document is opened again each round,
// as the store's loading of the tree is most of the cost; CPU seconds of
// `folivo structure FILE --page 1` on the same files stand beside it (the
// command's whole process). Skips when the corpus is absent.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/cpu_seconds.h"
#include "engine/document/document.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "viewer/core/kn_page_accessible_content.h"
#include "viewer/ui/pkn_accessible_page_element.h"

namespace {

std::filesystem::path CorpusFile(const char* name) {
  const std::filesystem::path corpus = std::getenv("FOLIVO_CORPUS")
                                           ? std::filesystem::path(std::getenv("FOLIVO_CORPUS"))
                                           : std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus";
  return corpus / "pdfjs" / "test" / "pdfs" / name;
}

void PageElements(benchmark::State& state, const char* name) {
  const std::filesystem::path file = CorpusFile(name);
  if (!std::filesystem::exists(file)) return state.SkipWithError("corpus file not present");
  mvk::transient_heap_scope scope;
  morvane::pdf::render::InstallDocumentFonts();
  std::size_t records = 0;
  unsigned headings = 0;
  for (auto _ : state) {
    mvk::pdf::document document(mvk::make_engine_unique<morvane::pdf::store::Store>(
        mvk::make_shared_file_data_store(file.string().c_str())));
    if (!document.store().Open()) return state.SkipWithError("does not open");
    document.store().GetRoot().GetOrCreateDictionary("MarkInfo").SetBoolean("Marked", true);
    bool tagged = false;
    const auto found = folivo::tryPageAccessibleStructure(document, 0, tagged);
    const mvk::aaa::make_accessible context(document);
    headings = 0;
    for (const auto& record : found) {
      folivo::PKNAccessiblePageElement element(nullptr, record);
      element.setMakeAccessible(&context);
      element.updateAccessibilityTraits();
      headings += (element.accessibility_traits() & platform::ui::View::kAccessibilityTraitHeader) != 0;
      benchmark::DoNotOptimize(element.accessibility_label());
    }
    records = found.size();
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["headings"] = headings;
}

void StructureCommand(benchmark::State& state, const char* name) {
  const std::filesystem::path file = CorpusFile(name);
  if (!std::filesystem::exists(file)) return state.SkipWithError("corpus file not present");
  const std::string path = file.string();
  for (auto _ : state) {
    const double seconds = folivo::bench::ChildCpuSeconds({FOLIVO_BINARY, "structure", path.c_str(), "--page", "1"});
    if (seconds < 0) return state.SkipWithError("folivo structure failed");
    state.SetIterationTime(seconds);
  }
}

BENCHMARK_CAPTURE(PageElements, kids32768, "bug1978317.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PageElements, f1040, "prefilled_f1040.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StructureCommand, kids32768, "bug1978317.pdf")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StructureCommand, f1040, "prefilled_f1040.pdf")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
