// The Dropbox source's two costs that grow with the user's data: a folder
// of 10,000 entries, sent in five pages, read and made into file
// informations (what opening a large Dropbox folder costs after the
// network), and the cache trim's walk over 2,000 slots (what every trip to
// the background costs with a full cache). The profile is a private
// temporary folder; nothing goes over the network.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "platform/dispatch/dispatch_queue.h"
#include "services/dropbox/dropbox_wire.h"

namespace {

namespace fs = std::filesystem;

struct DropboxProfile {
  DropboxProfile() {
    std::string pattern = (fs::temp_directory_path() / "folivo-dropbox-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      setenv(name, (root / name).c_str(), 1);
    app::KNDropboxUtils::Options options;
    options.client = std::make_shared<folivo::DropboxClient>(folivo::DropboxClient::Options{});
    options.main = options.worker = &queue;
    options.open_url = [](const std::string&) { return false; };
    app::KNDropboxUtils::setShared(app::KNDropboxUtils::make(options));
  }
  ~DropboxProfile() {
    app::KNDropboxUtils::setShared(nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  platform::dispatch::DispatchQueue queue{"dropbox bench"};
};

std::vector<std::string> Pages(int entries, int pages) {
  std::vector<std::string> out;
  const int per_page = entries / pages;
  for (int p = 0; p < pages; ++p) {
    nlohmann::json page = {{"cursor", "c" + std::to_string(p)}, {"has_more", p + 1 < pages}};
    page["entries"] = nlohmann::json::array();
    for (int i = 0; i < per_page; ++i) {
      const std::string name = "Document " + std::to_string(p * per_page + i) + ".pdf";
      page["entries"].push_back({{".tag", "file"}, {"name", name}, {"path_lower", "/work/" + name},
                                 {"path_display", "/Work/" + name}, {"id", "id:" + std::to_string(i)},
                                 {"client_modified", "2026-01-02T03:04:05Z"}, {"rev", "015f2a"}, {"size", 123456},
                                 {"sharing_info", {{"read_only", false}}}});
    }
    out.push_back(page.dump());
  }
  return out;
}

void BM_ListingOfTenThousandEntriesInFivePagesToFileInfos(benchmark::State& state) {
  DropboxProfile profile;
  const std::vector<std::string> pages = Pages(10000, 5);
  for (auto _ : state) {
    std::vector<std::shared_ptr<app::PKNDropboxFileInfo>> rows;
    rows.reserve(10000);
    for (const std::string& text : pages) {
      const std::optional<folivo::DropboxListPage> page = folivo::DropboxParseListPage(text);
      if (!page) continue;
      for (const auto& metadata : page->entries) rows.push_back(app::PKNDropboxFileInfo::make("dbid:AAA", metadata));
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListingOfTenThousandEntriesInFivePagesToFileInfos)->Unit(benchmark::kMillisecond);

void BM_TrimOverTwoThousandSlots(benchmark::State& state) {
  DropboxProfile profile;
  const std::string root = app::KNDropboxUtils::fileCacheFolder();
  for (int i = 0; i < 2000; ++i) {
    char slot[40];
    std::snprintf(slot, sizeof slot, "%08d-0000-4000-8000-000000000000", i);
    const fs::path file = fs::path(root) / "dbid:AAA" / slot / "f.pdf";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << std::string(1024, 'x');  // 2 MiB in all: nothing to remove, the walk is the cost
  }
  for (auto _ : state) benchmark::DoNotOptimize(app::PKNDropboxFileInfo::trimFileCache(root, false));
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_TrimOverTwoThousandSlots)->Unit(benchmark::kMillisecond);

}  // namespace
