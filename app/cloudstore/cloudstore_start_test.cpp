// At start the cloud store registers its back end, and a cloud folder
// pushes its list over the folder's own cache folder.
#include "app/cloudstore/cloudstore_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/files/kn_file_system_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/ui_test_support.h"
#include "services/cloud/sv_services.h"
#include "viewer/ui/pkn_toast.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace app {
namespace {

TEST(CloudStoreStart, RegistersTheBackEndAndOpensFolders) {
  platform::ui::testing::ManualMainLoop main;
  KNFileSystemRegistry::shared().resetForTesting();
  installCloudStore();
  EXPECT_NE(KNFileSystemRegistry::shared().fileSystemManagerById("lanthor"), nullptr);
  EXPECT_NE(KNFileSystemRegistry::shared().fileSystemByUniqueId("connector_native"), nullptr);

  platform::ui::NavigationController navigation(
      PKNLanthorFileListViewController::make(PKNLanthorFileListViewController::rootFolder()));
  const auto folder = [](const std::string& id) {
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
    record->assetID = id;
    record->name = "Docs";
    record->isFolder = true;
    return std::make_shared<PKNLanthorFileInfo>(record, std::nullopt, "/elsewhere/" + id);
  };
  ASSERT_TRUE(folder("d1")->selectWithDestination(navigation));
  ASSERT_EQ(navigation.view_controllers().size(), 2u);
  const auto list = std::dynamic_pointer_cast<PKNLanthorFileListViewController>(navigation.view_controllers().back());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(PKNLanthorFolder::assetID(*list->folder()), "d1");
  EXPECT_EQ(list->folder()->path(), folivo::SVServices::pathToLanthorRootFolder() + "/d1");
  ASSERT_TRUE(folder("../d2")->selectWithDestination(navigation));
  const auto hostile = std::dynamic_pointer_cast<PKNLanthorFileListViewController>(navigation.view_controllers().back());
  EXPECT_FALSE(hostile->folder()->path()) << "an id that is no folder name has no cache folder";

  // A file is opened, not browsed: no list is pushed for it.
  auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
  record->assetID = "f1";
  PKNLanthorFileInfo file(record, std::nullopt, "/x/f1.pdf");
  const std::size_t shown = navigation.view_controllers().size();
  EXPECT_TRUE(file.selectWithDestination(navigation));
  EXPECT_EQ(navigation.view_controllers().size(), shown);
  for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
  KNFileSystemRegistry::shared().resetForTesting();
  main.loop.RunUntilIdle();
}

TEST(CloudStoreStart, SavingBackQueuesANewVersionOnlyOfACopyThatIsThere) {
  folivo::kLanthorOutboxList.set(std::nullopt);
  folivo::KNServicesOutboxQueueManager::Options options;
  options.in_background = [] { return true; };  // nothing runs
  auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
  record->assetID = "a1";
  record->source = "dropbox";
  const std::string local = (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "copy.pdf").string();
  const PKNLanthorFileInfo missing(record, std::nullopt, local);
  EXPECT_TRUE(queueSaveBack(missing, 3, std::nullopt)) << "no outbox";
  const auto outbox = folivo::KNServicesOutboxQueueManager::make(options);
  folivo::KNServicesOutboxQueueManager::setShared(outbox);
  EXPECT_TRUE(queueSaveBack(missing, 3, std::nullopt)) << "no local copy";
  EXPECT_TRUE(outbox->filesInQueue().empty());
  std::ofstream(local) << "%PDF-1.4\n";
  EXPECT_FALSE(queueSaveBack(missing, 3, std::string("[]")));
  ASSERT_EQ(outbox->filesInQueue().size(), 1u);
  const auto entry = outbox->filesInQueue().front();
  EXPECT_EQ(entry->fileTransferType(), folivo::KNFileTransferTypeUpdate);
  EXPECT_EQ(entry->assetID(), "a1");
  EXPECT_EQ(entry->path(), local);
  folivo::KNServicesOutboxQueueManager::setShared(nullptr);
}

}  // namespace
}  // namespace app
