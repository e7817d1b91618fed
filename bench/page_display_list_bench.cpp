// Pages with form XObjects through the page display-list cache and the
// graphics-state consumer: the first play (the cache misses, the page's
// list is built and its content parsed while it plays) and a replay (the
// cache hands out the parsed list; each form's content is parsed again, as
// forms are per invocation). Skips what is not there when the corpus is
// absent.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/colour/color_space_construction.h"
#include "engine/content/gstate_consumer.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/store.h"

namespace {

using namespace morvane::pdf;

struct FormPage {
  const char* file;  // below the corpus folder
  int number;
};

// Pages that draw through forms: a LaTeX page of figures, a page of
// nested forms, a page of many small forms.
constexpr FormPage kFormPages[] = {
    {"pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 1},
    {"qpdf/qpdf/qtest/qpdf/nested-form-xobjects-inline-images.pdf", 1},
    {"pdfjs/test/pdfs/bug1019475_1.pdf", 1},
};

struct OpenFormPage {
  std::unique_ptr<store::Store> store;
  std::optional<document::DocumentCaches> caches;
  store::Dictionary page;
};

std::unique_ptr<OpenFormPage> OpenPage(const FormPage& which) {
  const std::filesystem::path path =
      std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / which.file;
  if (!std::filesystem::exists(path)) return nullptr;
  auto open = std::make_unique<OpenFormPage>();
  open->store =
      std::make_unique<store::Store>(mvk::make_shared_file_data_store(path.string().c_str()));
  open->caches.emplace(*open->store);
  const document::PageMap map(*open->store);
  open->page = document::GetPageDictionary(*open->store, map.GetPageIDForIndex(which.number - 1));
  return open;
}

void PlayThroughTheCache(OpenFormPage& open) {
  mvk::transient_heap_scope scope;
  auto& cache = document::GetPageDisplayListCache(*open.caches);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(cache, open.page);
  render::GStateConsumerContextImpl<render::GState> context(
      pdfcolor::GetColorSpaceCache(*open.caches));
  render::GStateConsumer consumer(&*open.caches, context, &list->content_record());
  try {
    consumer.PlayDisplayList(*list);
  } catch (const std::exception&) {
  }
  benchmark::DoNotOptimize(consumer.form_invocations);
}

void BM_FormPageFirstPlay(benchmark::State& state) {
  std::unique_ptr<OpenFormPage> open = OpenPage(kFormPages[state.range(0)]);
  if (!open) {
    state.SkipWithError("corpus file not present");
    return;
  }
  for (auto _ : state) {
    // Fresh caches: the page's list is built and parsed again.
    state.PauseTiming();
    open->caches.emplace(*open->store);
    state.ResumeTiming();
    PlayThroughTheCache(*open);
  }
  state.SetLabel(kFormPages[state.range(0)].file);
}
BENCHMARK(BM_FormPageFirstPlay)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FormPageReplay(benchmark::State& state) {
  std::unique_ptr<OpenFormPage> open = OpenPage(kFormPages[state.range(0)]);
  if (!open) {
    state.SkipWithError("corpus file not present");
    return;
  }
  PlayThroughTheCache(*open);
  for (auto _ : state) PlayThroughTheCache(*open);
  state.SetLabel(kFormPages[state.range(0)].file);
}
BENCHMARK(BM_FormPageReplay)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
