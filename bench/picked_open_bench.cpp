// The cost of opening a file picked outside Documents: a 100 MB PDF opened
// where it lies (as a file of Documents opens) against the same file
// copied into its private slot first (as a picked file's load does), then
// opened from the copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/storage/kn_gio_file_locations.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace {

using namespace morvane::pdf::store;

constexpr std::size_t kBytes = 100u << 20;

// A one-page PDF of about 100 MB (one large image-like stream), made once.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-picked-bench-XXXXXX").string();
    const std::string made = mkdtemp(pattern.data()) ? pattern : "";
    testing::TestPdf pdf;
    testing::WriteDocument(pdf);
    pdf.Stream(4, "/Type /XObject /Subtype /Image /Width 5120 /Height 5120 /ColorSpace /DeviceGray /BitsPerComponent 32",
               std::string(kBytes, '\x5a'));
    pdf.FullTable(5, "/Root 1 0 R");
    std::ofstream(made + "/Big.pdf", std::ios::binary) << pdf.bytes();
    std::filesystem::create_directories(made + "/slot");
    return made;
  }();
  return folder;
}

void Open(const std::string& path) {
  Store store(mvk::make_shared_file_data_store(path.c_str()));
  benchmark::DoNotOptimize(store.GetObject({3, 0}).node());
}

void BM_OpenInPlace(benchmark::State& state) {
  mvk::library_scope library;
  mvk::transient_heap_scope heap;
  const std::string path = Folder() + "/Big.pdf";
  for (auto _ : state) Open(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_OpenInPlace)->Unit(benchmark::kMillisecond);

void BM_OpenPickedCopy(benchmark::State& state) {
  mvk::library_scope library;
  mvk::transient_heap_scope heap;
  const std::string path = Folder() + "/Big.pdf";
  const std::string copy = Folder() + "/slot/Big.pdf";
  app::KNGioFileLocations locations;
  for (auto _ : state) {
    if (!locations.copyIn("file://" + path, copy).ok()) state.SkipWithError("the copy failed");
    Open(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_OpenPickedCopy)->Unit(benchmark::kMillisecond);

}  // namespace
