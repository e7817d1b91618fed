// libFuzzer harness of the recents archives: the input is the bytes of an
// archive file, loaded by a recents handler (set aside when it does not
// read), its entries read, one file added and the list saved, and the
// saved archive loaded again. Hostile bytes must end in an empty or
// shorter list, never in a crash, a hang or an unbounded allocation.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/files/kn_recent_files_entry.h"
#include "app/files/kn_standard_recent_files_handler.h"
#include "app/files/testing/test_file_info.h"

namespace {

const std::string& FuzzFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-recents-fuzz-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()) ? pattern : "");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    app::testing::TestFileInfo::registerKind();
    app::KNRecentFilesEntry::registerKind();
    return true;
  }();
  (void)registered;
  const std::string& folder = FuzzFolder();
  if (folder.empty()) return 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  std::ofstream(folder + "/local", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                           static_cast<std::streamsize>(size));
  auto handler = app::KNStandardRecentFilesHandler::Make("local", folder);
  std::size_t count = 0;
  for (const auto& entry : handler->recentEntries())
    count += entry->fileInfo() && !entry->fileInfo()->path().empty();
  handler->addFileInfo(std::make_shared<app::testing::TestFileInfo>(folder + "/added.pdf", "local"));
  auto again = app::KNStandardRecentFilesHandler::Make("local", folder);
  // What was saved reads back whole: the added file first.
  if (again->cachedEntries().empty() || again->setAsidePath()) abort();
  if (again->cachedEntries().front()->fileInfo()->path() != folder + "/added.pdf") abort();
  if (count > app::KNRecentFilesEntryProtocolConstants::maxRecentsSize) abort();
  return 0;
}
