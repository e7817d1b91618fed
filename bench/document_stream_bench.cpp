// Reading a large file through the PDF document's path (a file stream, the
// stream receiver and its data store) against the engine's own file-backed
// data store: the open of a file of many objects and every object read
// once, per iteration a fresh store over the file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "docapi/empdf/testing/recording_client.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace {

using namespace morvane::pdf::store;

constexpr int kObjects = 40000;

// A file of link annotations (about 5 MB), written once.
const std::string& LargeFile() {
  static const std::string path = [] {
    testing::TestPdf pdf;
    testing::WriteDocument(pdf);
    for (int n = 5; n < kObjects; ++n)
      pdf.Object(n, "<< /Type /Annot /Subtype /Link /Rect [10 20 " + std::to_string(n % 600) +
                        " 40] /Border [0 0 0] /A << /S /URI /URI (http://example.com/" +
                        std::to_string(n) + ") >> >>");
    pdf.FullTable(kObjects, "/Root 1 0 R");
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("folivo-document-bench-" + std::to_string(getpid()) + ".pdf"))
                                 .string();
    std::ofstream(name, std::ios::binary) << pdf.bytes();
    return name;
  }();
  return path;
}

void ReadEveryObject(Store& store) {
  for (int n = 1; n < kObjects; ++n) benchmark::DoNotOptimize(store.GetObject({n, 0}).node());
}

void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(LargeFile())));
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_FileDataStore(benchmark::State& state) {
  mvk::library_scope library;
  mvk::transient_heap_scope heap;
  const std::string& file = LargeFile();
  for (auto _ : state) {
    Store store(mvk::make_shared_file_data_store(file.c_str()));
    ReadEveryObject(store);
  }
  Finish(state);
}
BENCHMARK(BM_FileDataStore)->Unit(benchmark::kMillisecond);

void BM_DocumentStream(benchmark::State& state) {
  mvk::library_scope library;
  mvk::transient_heap_scope heap;
  const std::string url = empdf::testing::FileURL(LargeFile());
  for (auto _ : state) {
    empdf::testing::RecordingClient client;
    empdf::testing::DocumentPointer document = empdf::testing::OpenDocument(client, url);
    ReadEveryObject(*static_cast<empdf::PDFDocument&>(*document).store());
  }
  Finish(state);
}
BENCHMARK(BM_DocumentStream)->Unit(benchmark::kMillisecond);

}  // namespace
