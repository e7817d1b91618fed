// A file list of 10,000 entries: sorted in the locale's order (folders
// first), split into letter sections, and filtered as each key of a search
// is typed (case and accents ignored).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/browser/testing/list_file_info.h"

namespace {

// Times sorting, sectioning and searching of 10,000 generated list entries under one shared en_US
// collation. Entries makes the names from a fixed seed before the timed loops start, so the three
// benchmarks of a run see the same input. Sorting and sectioning go through IndexedList, a list
// controller that asks for an index, while the search tests each entry's text directly.
const app::KNFileListCollation& English() {
  static const app::KNFileListCollation collation("en_US");
  return collation;
}

class IndexedList final : public app::PKNFileListViewController {
 public:
  // The collation is passed by address and must not be a temporary; the static in English() lasts
  // until exit.
  IndexedList() : PKNFileListViewController(app::PKNFolder::folderWithPath("/nowhere"), std::nullopt, &English()) {}
  bool wantsIndex() const override { return true; }
};

std::vector<app::PKNFileInfoPtr> Entries(std::size_t count) {
  static const char* words[] = {"report", "Invoice", "école", "Übersicht", "scan", "Contract", "notes", "Budget",
                                "résumé", "Zeitplan", "photo", "Agenda", "draft", "Quote", "letter", "manual"};
  std::mt19937 random(7);
  std::vector<app::PKNFileInfoPtr> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::string(words[random() % 16]) + " " + words[random() % 16] + " " + std::to_string(random() % 10000);
    // Every tenth entry is a folder without an extension: 1,000 folders and 9,000 PDF names out of
    // 10,000.
    if (i % 10 == 0) out.push_back(app::testing::ListFileInfo::Folder(name));
    else out.push_back(app::testing::ListFileInfo::File(name + ".pdf"));
  }
  return out;
}

void BM_SortTenThousand(benchmark::State& state) {
  auto list = std::make_shared<IndexedList>();
  const auto entries = Entries(10000);
  // The input is const and the result dropped, so each pass starts from the same unsorted order.
  for (auto _ : state) benchmark::DoNotOptimize(list->sortedFileList(entries));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SortTenThousand)->Unit(benchmark::kMillisecond);

void BM_IndexTenThousand(benchmark::State& state) {
  auto list = std::make_shared<IndexedList>();
  const auto entries = Entries(10000);
  for (auto _ : state) benchmark::DoNotOptimize(list->indexedFileListFromFlatList(entries));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_IndexTenThousand)->Unit(benchmark::kMillisecond);

// One keystroke: every entry's searchable text against the text typed so
// far ("e", "ec", "eco", "ecol", "ecole" in turn).
void BM_FilterPerKeystroke(benchmark::State& state) {
  const auto entries = Entries(10000);
  const std::string typed = "ecole";
  std::size_t key = 0, found = 0;
  for (auto _ : state) {
    // The typed length cycles from 1 to 5: key 0 gives "e", key 4 gives "ecole" and key 5 starts
    // again at "e". Building the search is part of each keystroke's cost.
    const app::KNFileListSearch search(English(), typed.substr(0, key % typed.size() + 1));
    found = 0;
    for (const auto& entry : entries) found += search.matches(entry->searchableText());
    benchmark::DoNotOptimize(found);
    ++key;
  }
  // Items are entries tested, so the rate is per entry and not per keystroke.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FilterPerKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
