// The documents search index: a rebuild over a Documents folder of 10,000
// files in 100 folders (walk, file informations, identifiers, one
// transaction a chunk), and the desktop's queries as a name is typed, one
// a keystroke, over that index. The folders live in a private temporary
// home, removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/files/file_model_start.h"
#include "app/files/kn_spotlight_search_manager.h"
#include "pods/building-blocks/test_folders.h"

namespace {

namespace fs = std::filesystem;

struct SearchFolders {
  std::unique_ptr<pods::testing::TestFolders> folders = std::make_unique<pods::testing::TestFolders>();
  std::shared_ptr<app::KNSpotlightSearchManager> manager;
  SearchFolders() {
    app::startFileModel();
    const std::string documents = folders->root() + "/home/Documents";
    for (int f = 0; f < 100; ++f) {
      const std::string folder = documents + "/Folder " + std::to_string(f);
      fs::create_directories(folder);
      for (int i = 0; i < 100; ++i)
        std::ofstream(folder + "/" + (i % 10 ? "Document " : "Quarterly report ") + std::to_string(f * 100 + i) +
                      ".pdf")
            << "%PDF-1.4\n";
    }
    manager = std::make_shared<app::KNSpotlightSearchManager>(
        std::make_shared<platform::search::SearchIndex>(folders->root() + "/search-index.sqlite"));
  }
};

SearchFolders& TheSearchFolders() {
  static SearchFolders folders;
  return folders;
}

void Rebuild(app::KNSpotlightSearchManager& manager) {
  manager.resetAndBuildSpotlightIndexWithCompletion(nullptr);
  manager.waitUntilIdle();
}

void BM_RebuildIndexOf10000Files(benchmark::State& state) {
  auto& manager = *TheSearchFolders().manager;
  for (auto _ : state) Rebuild(manager);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RebuildIndexOf10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueryPerKeystroke(benchmark::State& state) {
  auto& manager = *TheSearchFolders().manager;
  if (manager.spotlightIndex()->count() != 10000) Rebuild(manager);
  const std::string typed = "quarterly report 42";
  // The desktop hands over the typed text split into words.
  std::vector<std::vector<std::string>> keystrokes;
  for (std::size_t n = 1; n <= typed.size(); ++n) {
    std::vector<std::string> terms(1);
    for (const char c : typed.substr(0, n)) {
      if (c == ' ')
        terms.emplace_back();
      else
        terms.back().push_back(c);
    }
    keystrokes.push_back(terms);
  }
  for (auto _ : state)
    for (const auto& terms : keystrokes) benchmark::DoNotOptimize(manager.spotlightIndex()->search(terms, 1000));
  state.SetItemsProcessed(state.iterations() * typed.size());
}
BENCHMARK(BM_QueryPerKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
