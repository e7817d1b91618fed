// Listing a folder of 10,000 documents as the Documents list does: every
// visible entry, the files only, the PDFs only; and the folder tree of a
// Documents folder of 1,000 folders. The folders are made once in a
// private temporary folder and removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/files/file_open_utils.h"

namespace {

namespace fs = std::filesystem;

// Creates a flat folder of 10,000 files and a two-level folder tree, then times four FileOpenUtils
// queries on them. TheFolders holds both in one static object, so the first benchmark to run
// creates them and the later ones reuse them. Each benchmark fetches its path before the loop,
// which keeps the creation out of the timing.
struct Folders {
  std::string root, flat, tree;
  Folders() {
    std::string pattern = (fs::temp_directory_path() / "folivo-listing-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters inside pattern itself, so pattern then holds the real
    // name.
    root = mkdtemp(pattern.data()) ? pattern : "";
    flat = root + "/flat";
    tree = root + "/tree";
    fs::create_directories(flat);
    for (int i = 0; i < 10000; ++i) {
      // Multiples of 10 become hidden names, 1,000 in all. Of the other 9,000, the multiples of 3
      // are the 3,000 .docx files and the remaining 6,000 are .pdf.
      const std::string name = i % 10 == 0 ? ".hidden" + std::to_string(i) : "Document " + std::to_string(i) + (i % 3 ? ".pdf" : ".docx");
      std::ofstream(flat + "/" + name) << "x";
    }
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 10; ++j) fs::create_directories(tree + "/f" + std::to_string(i) + "/g" + std::to_string(j));
  }
  ~Folders() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

void BM_ListVisibleItems(benchmark::State& state) {
  const std::string& folder = TheFolders().flat;
  for (auto _ : state) benchmark::DoNotOptimize(app::FileOpenUtils::shared().itemsInPath(folder));
  // The rate counts the files in the folder, hidden ones included, not the entries returned.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListVisibleItems)->Unit(benchmark::kMillisecond);

void BM_ListFiles(benchmark::State& state) {
  const std::string& folder = TheFolders().flat;
  for (auto _ : state) benchmark::DoNotOptimize(app::FileOpenUtils::shared().filesInPath(folder));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListFiles)->Unit(benchmark::kMillisecond);

void BM_ListPdfs(benchmark::State& state) {
  const std::string& folder = TheFolders().flat;
  for (auto _ : state) benchmark::DoNotOptimize(app::FileOpenUtils::shared().pdfsInPath(folder));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListPdfs)->Unit(benchmark::kMillisecond);

void BM_FolderTree(benchmark::State& state) {
  const std::string& folder = TheFolders().tree;
  for (auto _ : state) benchmark::DoNotOptimize(app::FileOpenUtils::shared().subdirectoriesInPath(folder));
  // 100 outer folders, 1,000 inner ones and the tree's own root make 1101.
  state.SetItemsProcessed(state.iterations() * 1101);
}
BENCHMARK(BM_FolderTree)->Unit(benchmark::kMillisecond);

}  // namespace
