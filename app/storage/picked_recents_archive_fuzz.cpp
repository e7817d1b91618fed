// libFuzzer harness of the picked files' recents: the input is the bytes
// of a "coordinated" recents archive (locations of any bytes), loaded by a
// recents handler, its entries decoded and validated against scripted
// locations, one picked file added, the list saved and loaded again.
// Hostile bytes must end in an empty or shorter list, never in a crash, a
// hang or an unbounded allocation.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/kn_standard_recent_files_handler.h"
#include "app/storage/kn_coordinated_file_system_manager.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/storage/testing/scripted_locations.h"
#include "platform/dispatch/main_loop.h"

namespace {

struct PickedFuzzWorld {
  std::string folder;
  std::shared_ptr<app::testing::ManualQueue> queue = std::make_shared<app::testing::ManualQueue>();
  std::shared_ptr<app::testing::ScriptedLocations> locations = std::make_shared<app::testing::ScriptedLocations>();
  std::shared_ptr<app::KNCoordinatedFileSystemManager> manager;

  PickedFuzzWorld() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-picked-fuzz-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : "";
    app::PKNCoordinatedFileInfo::registerKind();
    app::KNRecentFilesEntry::registerKind();
    app::PKNCoordinatedFileInfo::setPresenterQueue(queue);
    app::KNFileLocations::install(locations);
    locations->locations["file:///kept.pdf"].bytes = "%PDF";
    locations->locations["dav://127.0.0.1:1/offline.pdf"].presence = app::KNFileLocations::Presence::kUnknown;
  }
  void Drain() {
    for (int round = 0; round < 20; ++round) {
      const int ran = queue->RunAll();
      platform::dispatch::MainLoop::Main().RunUntilIdle();
      if (ran == 0) break;
    }
  }
};

PickedFuzzWorld& World() {
  static auto* world = new PickedFuzzWorld;
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PickedFuzzWorld& world = World();
  if (world.folder.empty()) return 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(world.folder, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  std::ofstream(world.folder + "/coordinated", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  app::KNFileSystemRegistry::shared().resetForTesting();
  world.manager = std::make_shared<app::KNCoordinatedFileSystemManager>(world.folder);
  app::KNFileSystemRegistry::shared().registerFileSystemManager(world.manager);
  auto handler = world.manager->recentFilesHandler();
  world.Drain();
  std::size_t count = 0;
  for (const auto& entry : handler->recentEntries()) count += entry->fileInfo() && !entry->fileInfo()->name().empty();
  world.Drain();
  handler->addFileInfo(app::PKNCoordinatedFileInfo::initWithURL("file:///kept.pdf"));
  world.Drain();
  auto again = app::KNStandardRecentFilesHandler::Make("coordinated", world.folder);
  world.Drain();
  const std::size_t reread = again->cachedEntries().size();
  again.reset();
  handler.reset();
  app::KNFileSystemRegistry::shared().resetForTesting();
  world.manager.reset();
  world.Drain();
  // The saved list holds the added file; it never grows past its bound.
  if (reread == 0 || reread > app::KNRecentFilesEntryProtocolConstants::maxRecentsSize) __builtin_trap();
  (void)count;
  return 0;
}
