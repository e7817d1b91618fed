// The cloud source's two costs: a folder of 10,000 members shown from its
// cached listing (the property list read and each member made into the
// file information a row shows, sorted as the list sorts by name), and a
// refresh of 5,000 recent files (the service's search answer made into
// recents entries). The profile (settings, cloud root) is a private
// temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "app/cloudfiles/kn_lanthor_recent_files_handler.h"
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"
#include "platform/files/property_list.h"
#include "platform/settings/value.h"

namespace {

namespace fs = std::filesystem;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// Points the XDG settings, cache and data folders at a fresh temporary folder, replacing values
// already set, and deletes that folder when destroyed.
struct SourceProfile {
  SourceProfile() {
    // mkdtemp rewrites the trailing X's in place, so pattern must be a writable string and
    // afterwards holds the real name.
    std::string pattern = (fs::temp_directory_path() / "folivo-cloud-source-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      setenv(name, (root / name).c_str(), 1);
  }
  ~SourceProfile() {
    // The error_code overload reports a failed removal instead of throwing out of the destructor,
    // which would end the process.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

Value Member(int i, bool recent) {
  // 7919 shares no factor with 10000, so indices 0 to 9999 give distinct names in scattered order:
  // 1 gives 7919, 2 gives 5838. The sort by name therefore gets unsorted input. Every twentieth
  // member has the folder content type.
  Dictionary member{{"id", "asset-" + std::to_string(i)},
                    {"name", "Document " + std::to_string((i * 7919) % 10000) + ".pdf"},
                    {"parent_id", "root-id"},
                    {"content_type", i % 20 == 0 ? "application/vnd.quendal.cirrion.folder" : "application/pdf"},
                    {"size", 123456 + i},
                    {"modified", "2026-01-02T03:04:05"},
                    {"source", "native"}};
  if (recent) {
    member["object_type"] = "file";
    // The seconds run from 10 to 59 and wrap, so they stay two digits: 49 gives 59, 50 gives 10
    // again.
    member["last_access"] = "2026-03-04T05:06:" + std::to_string(10 + i % 50);
  }
  return Value(std::move(member));
}

void BM_CachedFolderOf10000ToRows(benchmark::State& state) {
  // Static because the library may call this function several times while choosing an iteration
  // count; the folder then lasts until exit.
  static SourceProfile profile;
  Array members;
  for (int i = 0; i < 10000; ++i) members.push_back(Member(i, false));
  const std::string plist = (profile.root / "LanthorMetadata.plist").string();
  if (!platform::files::WritePropertyListAtomically(plist, Value(Dictionary{{"members", Value(members)}}))) {
    state.SkipWithError("libplist missing");
    return;
  }
  for (auto _ : state) {
    const auto listing = platform::files::ReadPropertyList(plist);
    // An unreadable file and a rejected listing both end as an empty optional, so one check covers
    // them.
    auto rows = listing ? app::PKNLanthorFolderContents::cachedMembers(*listing) : std::nullopt;
    if (!rows) {
      state.SkipWithError("the cached listing did not read back");
      return;
    }
    // Folders come before files, then names decide. The rows are rebuilt each iteration, so no
    // pass sorts an already sorted list.
    std::sort(rows->begin(), rows->end(), [](const app::PKNFileInfoPtr& a, const app::PKNFileInfoPtr& b) {
      if (a->isDirectory() != b->isDirectory()) return a->isDirectory();
      return a->displayName() < b->displayName();
    });
    benchmark::DoNotOptimize(rows->data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CachedFolderOf10000ToRows)->Unit(benchmark::kMillisecond);

void BM_RefreshOf5000Recents(benchmark::State& state) {
  static SourceProfile profile;
  Array results;
  for (int i = 0; i < 5000; ++i) results.push_back(Member(i, true));
  for (auto _ : state) {
    const auto entries = app::KNLanthorRecentFilesHandler::entriesForResults(results);
    // A handler that skipped members would look faster, so the run counts only if all 5000 come
    // back.
    if (entries.size() != 5000) {
      state.SkipWithError("recents were dropped");
      return;
    }
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_RefreshOf5000Recents)->Unit(benchmark::kMillisecond);

}  // namespace
