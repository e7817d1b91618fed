// Speed of content streams: parsing a page's content into a display list
// together with its first play (MB of decoded content a second), and
// replaying a list already parsed, for the largest page contents of the
// shared corpus. The content is decoded into memory first, so that the
// figures are the parser's and the player's, not Flate's. Skips what is not
// there when the corpus is absent.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/content_dl.h"
#include "engine/content/content_record.h"
#include "engine/content/null_consumer.h"
#include "engine/content/testing/recording_consumer.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/store.h"

namespace {

using namespace morvane::pdf;

struct Page {
  const char* file;  // below the corpus folder
  int number;
};

// The largest page contents of the corpus (decoded sizes 3.3 MB, 2.8 MB,
// 0.5 MB): vector drawings, a map, a LaTeX page of figures.
constexpr Page kPages[] = {
    {"pdfjs/test/pdfs/bug1978317.pdf", 1},
    {"pdfjs/test/pdfs/issue12810.pdf", 1},
    {"pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", 31},
};

// The page's decoded content and its resources' store, kept open.
struct LoadedPage {
  std::unique_ptr<store::Store> store;
  store::Dictionary page;
  std::string content;
};

std::optional<LoadedPage> Load(const Page& which) {
  const std::filesystem::path path =
      std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / which.file;
  if (!std::filesystem::exists(path)) return std::nullopt;
  LoadedPage loaded;
  loaded.store =
      std::make_unique<store::Store>(mvk::make_shared_file_data_store(path.string().c_str()));
  const document::PageMap map(*loaded.store);
  loaded.page = document::GetPageDictionary(*loaded.store, map.GetPageIDForIndex(which.number - 1));
  const document::PageContentRecord record(loaded.page);
  mvk::owned_data_block_stream data = record.OpenContentStream();
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block())
    loaded.content.append(reinterpret_cast<const char*>(block.data), block.length);
  return loaded;
}

std::unique_ptr<content::ContentDL> MakeList(const LoadedPage& page) {
  const document::PageContentRecord record(page.page);
  return content::testing::MakeList(page.content, record.GetResources(), page.page);
}

void PlayQuietly(content::ContentDL& list, content::DLConsumer& consumer) {
  try {
    list.Play(consumer);
  } catch (const std::exception&) {
    // A damaged page still plays what it has.
  }
}

void BM_ParseAndFirstPlay(benchmark::State& state) {
  mvk::library_scope library;
  const std::optional<LoadedPage> page = Load(kPages[state.range(0)]);
  if (!page) {
    state.SkipWithError("shared corpus not present");
    return;
  }
  for (auto _ : state) {
    auto list = MakeList(*page);
    content::NullConsumer consumer;
    PlayQuietly(*list, consumer);
    benchmark::DoNotOptimize(consumer.GetEntryIndex());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page->content.size()));
  state.SetLabel(kPages[state.range(0)].file);
}
BENCHMARK(BM_ParseAndFirstPlay)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Replay(benchmark::State& state) {
  mvk::library_scope library;
  const std::optional<LoadedPage> page = Load(kPages[state.range(0)]);
  if (!page) {
    state.SkipWithError("shared corpus not present");
    return;
  }
  auto list = MakeList(*page);
  content::NullConsumer first;
  PlayQuietly(*list, first);
  std::uint64_t entries = 0;
  for (auto _ : state) {
    content::NullConsumer consumer;
    PlayQuietly(*list, consumer);
    entries += consumer.GetEntryIndex();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page->content.size()));
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
  state.SetLabel(kPages[state.range(0)].file);
}
BENCHMARK(BM_Replay)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
