// Listing a Documents folder of 10,000 files into local file informations,
// as the Documents list's provider does (attributes read, thumbnails not:
// icons are made on first use). The folder is made once in a private
// temporary folder and removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/files/pkn_local_folder_content_provider.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  std::string root;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "folivo-local-listing-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : "";
    for (int i = 0; i < 10000; ++i)
      std::ofstream(root + "/Document " + std::to_string(i) + (i % 3 ? ".pdf" : ".docx")) << "x";
    for (int i = 0; i < 20; ++i) fs::create_directories(root + "/Folder " + std::to_string(i));
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void BM_ListDocumentsIntoFileInformations(benchmark::State& state) {
  static Folder folder;
  std::size_t entries = 0;
  for (auto _ : state) {
    const auto list = app::PKNLocalFolderContentProvider::listFolderDelivering(folder.root);
    entries = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_ListDocumentsIntoFileInformations)->Unit(benchmark::kMillisecond);

}  // namespace
