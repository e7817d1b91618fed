// The upload outbox's two costs with 2,000 entries: loading the stored
// list at launch (decoding and normalising every entry) and one commit
// (archiving the whole list into its preference), which every queueing,
// success and failure pays. The profile (settings) is a private temporary
// folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/dispatch/main_loop.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace {

namespace fs = std::filesystem;

// Fills a stored outbox list and times reading it back and writing it out. The profile must exist
// first, because it redirects the settings folders through the environment; a main loop is then
// installed, and only after that are managers made. The helper writes the archive straight into
// the preference and lets a new manager load it, so entries take the same path as at launch.
struct OutboxProfile {
  OutboxProfile() {
    std::string pattern = (fs::temp_directory_path() / "folivo-outbox-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
      setenv(name, (root / name).c_str(), 1);
  }
  ~OutboxProfile() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

std::shared_ptr<folivo::KNServicesOutboxQueueManager> FilledOutbox(std::size_t count) {
  folivo::KNServicesOutboxQueueManager::Options options;
  // Every manager made here gets this answer, so the queue stays idle and the timings hold no
  // transfer work.
  options.in_background = [] { return true; };  // nothing starts
  std::vector<std::shared_ptr<const pods::BBCoding>> entries;
  for (std::size_t i = 0; i < count; ++i)
    entries.push_back(std::make_shared<folivo::KNServicesOutboxQueueFileInfo>(
        "/nowhere/Documents/file-" + std::to_string(i) + ".pdf", "asset-" + std::to_string(i),
        i % 2 ? folivo::KNFileTransferTypeUpdate : folivo::KNFileTransferTypeUpload, 3, std::string("[]"), false,
        std::nullopt));
  const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObjects(entries);
  // The preference has to be set before the manager is made, since the manager fills itself from
  // it.
  folivo::kLanthorOutboxList.set(platform::settings::Bytes(archive.begin(), archive.end()));
  return folivo::KNServicesOutboxQueueManager::make(options);
}

void BM_OutboxLoad2000(benchmark::State& state) {
  // Declared first, so destroyed last: the folder outlives the loop and the managers that use it.
  OutboxProfile profile;
  platform::dispatch::MainLoop loop;
  platform::dispatch::MainLoop::ScopedMain main(loop);
  // Called only for the list it leaves in the preference; the returned manager is dropped at once.
  FilledOutbox(2000);
  folivo::KNServicesOutboxQueueManager::Options options;
  options.in_background = [] { return true; };
  for (auto _ : state) {
    // Each iteration decodes the stored list anew and also pays for destroying the manager.
    auto outbox = folivo::KNServicesOutboxQueueManager::make(options);
    benchmark::DoNotOptimize(outbox->filesInQueue().size());
  }
}
BENCHMARK(BM_OutboxLoad2000)->Unit(benchmark::kMillisecond);

void BM_OutboxCommit2000(benchmark::State& state) {
  OutboxProfile profile;
  platform::dispatch::MainLoop loop;
  platform::dispatch::MainLoop::ScopedMain main(loop);
  // The single load happens before timing starts, and the list stays at 2,000 entries, so each
  // commit archives the same amount.
  auto outbox = FilledOutbox(2000);
  for (auto _ : state) outbox->commit();
}
BENCHMARK(BM_OutboxCommit2000)->Unit(benchmark::kMillisecond);

}  // namespace
