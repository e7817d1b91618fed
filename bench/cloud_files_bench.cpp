// The cloud file list's two costs: a folder listing of 10,000 members made
// into metadata records and written as the folder's property list (what a
// changed listing costs), and one add to a cache of 5,000 entries that
// purges the oldest to stay within the limit and stores the list (what
// every download and listing costs once the cache is full). The profile
// (settings, cloud root) is a private temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/files/property_list.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/keyed_archive.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_services.h"

namespace {

namespace fs = std::filesystem;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

struct Profile {
  Profile() {
    std::string pattern = (fs::temp_directory_path() / "folivo-cloud-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      setenv(name, (root / name).c_str(), 1);
  }
  ~Profile() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

Profile& SharedProfile() {
  static Profile profile;
  return profile;
}

std::string ListingJSON(int members) {
  Array list;
  for (int i = 0; i < members; ++i)
    list.push_back(Value(Dictionary{{"id", "asset-" + std::to_string(i)},
                                    {"name", "Document " + std::to_string(i) + ".pdf"},
                                    {"parent_id", "root-id"},
                                    {"content_type", "application/pdf"},
                                    {"size", 123456 + i},
                                    {"modified", "2026-01-02T03:04:05"},
                                    {"last_pagenum", i % 40},
                                    {"source", "native"}}));
  return platform::settings::ToJson(Value(Dictionary{{"id", "root-id"}, {"members", Value(list)}}));
}

void BM_ListingToRecordsAndPropertyList(benchmark::State& state) {
  SharedProfile();
  const std::string json = ListingJSON(10000);
  const std::string plist = (SharedProfile().root / "LanthorMetadata.plist").string();
  for (auto _ : state) {
    const auto listing = platform::settings::ParseJson(json);
    std::vector<folivo::SVLanthorFileMetadata> records;
    for (const Value& member : **(**listing->dictionary()).at("members").array())
      records.push_back(folivo::SVLanthorFileMetadata::initWithAttributes(**member.dictionary(), 0));
    benchmark::DoNotOptimize(records.data());
    if (!platform::files::WritePropertyListAtomically(plist, *listing)) state.SkipWithError("libplist missing");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ListingToRecordsAndPropertyList)->Unit(benchmark::kMillisecond);

void BM_AddWithPurgeOver5000Entries(benchmark::State& state) {
  SharedProfile();
  // 5,000 copies of 20,971 bytes (sparse files), just under the
  // limit, stored as the list once; every add then purges the oldest.
  auto copy = [](int i) {
    const std::string id = "asset-" + std::to_string(i);
    const std::string path = folivo::SVServices::lanthorFilePathForAssetID(id, "a.pdf", true);
    std::ofstream(path).close();
    fs::resize_file(path, 20971);
    return std::make_shared<folivo::SVLanthorCacheEntry>("a.pdf", id, platform::settings::Date{1}, false, false,
                                                          false, false, true, std::nullopt);
  };
  std::vector<std::shared_ptr<const pods::BBCoding>> entries;
  int next = 0;
  for (; next < 5000; ++next) entries.insert(entries.begin(), copy(next));
  const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObjects(entries);
  platform::settings::UserDefaults::Standard().SetObject(folivo::SVLanthorCacheManager::kCachedFileListKey,
                                                         Value(platform::settings::Bytes(archive.begin(), archive.end())));
  folivo::SVLanthorCacheManager cache(platform::settings::UserDefaults::Standard(), [] { return 0.0; });
  for (auto _ : state) cache.addFileToCacheWithEntry(copy(next++));
  state.SetItemsProcessed(state.iterations());
  state.counters["entries"] = static_cast<double>(cache.cachedFilesList().size());
}
BENCHMARK(BM_AddWithPurgeOver5000Entries)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
