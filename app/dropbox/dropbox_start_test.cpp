// The Dropbox source as the app's start sets it up: the back end in the
// registry, the add-account section right after the Outbox in the file
// browser's switcher, the promotion the file lists ask for, the linked
// accounts the account screens read, and the copies trimmed when the app
// goes to the background.
#include "app/dropbox/dropbox_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/browser/kn_dropbox_promotion_slot.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/dropbox/kn_dropbox_add_account_source.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/testing/local_files_environment.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/keyed_archive.h"
#include "services/workflows/kn_dropbox_accounts.h"

namespace app {
namespace dropbox_start_test {
namespace {

namespace fs = std::filesystem;

std::uint64_t Bytes(const fs::path& root) {
  std::uint64_t total = 0;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
    if (entry.is_regular_file(ignored)) total += entry.file_size(ignored);
  return total;
}

TEST(DropboxStart, TheSourceIsRegisteredListedAndTrimmedInTheBackground) {
  testing::LocalFilesEnvironment::shared();
  platform::ui::testing::ManualMainLoop m;
  KNFileSystemRegistry::shared().resetForTesting();
  KNFileSystemRegistry::shared().registerFileSystemManager(std::make_shared<KNLocalFileSystemManager>());
  installDropbox();
  installDropbox();  // once only

  EXPECT_TRUE(pods::BBArchiveKinds::shared().isRegistered(PKNDropboxFileInfo::kKind));
  int managers = 0;
  for (const auto& manager : KNFileSystemRegistry::shared().fileSystemManagers())
    managers += manager->fileSystemId() == KNDropboxFileSystemManager::kFileSystemId;
  EXPECT_EQ(managers, 1);
  ASSERT_TRUE(KNDropboxUtils::shared());
  EXPECT_FALSE(std::dynamic_pointer_cast<folivo::KNRecordingDropboxAccounts>(folivo::KNDropboxAccounts::shared()));
  EXPECT_TRUE(folivo::KNDropboxAccounts::shared()->accountIds().empty());

  KNFileBrowserViewController::resetSharedForTesting();
  const auto browser = KNFileBrowserViewController::shared();
  const auto& sections = browser->sourceSections();
  std::size_t outbox = sections.size(), add = sections.size();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i] == KNFileBrowserSourceSectionOutbox::shared()) outbox = i;
    if (sections[i] == KNDropboxAddAccountSourceSection::shared()) add = i;
  }
  ASSERT_LT(outbox, sections.size());
  EXPECT_EQ(add, outbox + 1);
  EXPECT_TRUE(KNDropboxPromotionSlot::installed());  // the file lists ask for the promotion

  // The start's pruning to the linked accounts has run (none is linked);
  // then 12 MiB of unreferenced copies in twelve slots, the oldest first.
  m.loop.RunUntilIdle();
  const fs::path account = KNDropboxUtils::fileCacheFolderForAccountId("dbid:START");
  ASSERT_FALSE(account.empty());
  const auto start = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (int i = 0; i < 12; ++i) {
    const fs::path slot = account / ("00000000-0000-0000-0000-0000000000" + std::to_string(10 + i));
    fs::create_directories(slot);
    std::ofstream(slot / "copy.pdf", std::ios::binary) << std::string(1 << 20, 'x');
    fs::last_write_time(slot / "copy.pdf", start + std::chrono::minutes(i));
  }
  ASSERT_EQ(Bytes(account), 12u << 20);
  platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidEnterBackgroundNotification);
  // The trim runs on a worker; its end is waited for, bounded: the three
  // oldest slots gone, folders and all (the bytes fall below the threshold
  // as the third slot's copy goes, before its folder does, and a cleanup
  // then would race the worker's).
  const auto slots = [&account] {
    std::error_code ignored;
    return std::distance(fs::directory_iterator(account, ignored), fs::directory_iterator());
  };
  for (int i = 0; i < 500 && slots() > 9; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(slots(), 9);
  EXPECT_LT(Bytes(account), PKNDropboxFileInfo::kTrimThreshold);
  EXPECT_TRUE(fs::exists(account / "00000000-0000-0000-0000-000000000021" / "copy.pdf"));  // the newest stays

  KNFileBrowserViewController::resetSharedForTesting();
  KNDropboxUtils::setShared(nullptr);
  KNFileSystemRegistry::shared().resetForTesting();
  fs::remove_all(account);
}

}  // namespace
}  // namespace dropbox_start_test
}  // namespace app
