// The cloud list against the test file service: roots of the store and of
// a connector, one request while one is under way, the finished listing of
// another folder ignored, and a sign-out that leaves a fresh root list.
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/ui_test_support.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"

namespace app {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

TEST(LanthorListRoots, TheStoreAndAConnector) {
  const auto store = PKNLanthorFileListViewController::rootFolder();
  EXPECT_EQ(PKNLanthorFolder::assetID(*store), folivo::kLanthorPlaceholderRootID);
  EXPECT_EQ(PKNLanthorFolder::name(*store), KNString::IDS_ZEFIRA_SHORT_LABEL());
  EXPECT_EQ(store->path(), folivo::SVServices::pathToLanthorRootFolder());
  const auto native = PKNLanthorFileListViewController::rootFolderForConnectorInfo(
      Dictionary{{"name", "native"}, {"id", "root"}, {"label", "Store"}});
  EXPECT_EQ(PKNLanthorFolder::assetID(*native), folivo::kLanthorPlaceholderRootID);
  const auto dropbox = PKNLanthorFileListViewController::rootFolderForConnectorInfo(
      Dictionary{{"name", "dropbox"}, {"id", "dbx"}, {"label", "Dropbox"}});
  EXPECT_EQ(PKNLanthorFolder::assetID(*dropbox), "dbx");
  EXPECT_EQ(PKNLanthorFolder::name(*dropbox), "Dropbox");
  EXPECT_EQ(PKNLanthorFolder::source(*dropbox), "dropbox");
  EXPECT_EQ(dropbox->path(), folivo::SVServices::pathToLanthorRootFolder() + "/dbx");
  // A connector id that is no folder name has no cache folder.
  const auto hostile = PKNLanthorFileListViewController::rootFolderForConnectorInfo(
      Dictionary{{"name", "x"}, {"id", "../up"}, {"label", "X"}});
  EXPECT_FALSE(hostile->path());
}

class LanthorList : public testing::SignedInCloud {
 protected:
  void SetUp() override {
    SignedInCloud::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Seed({Value(Dictionary{{"id", "a1"}, {"name", "a.pdf"}, {"parent_id", "d1"}, {"content_type", "application/pdf"}}),
          Value(Dictionary{{"id", "b1"}, {"name", "b.pdf"}, {"parent_id", "d1"}, {"content_type", "application/pdf"}})});
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
    record->assetID = "d1";
    record->name = "Docs";
    record->isFolder = true;
    screen_ = PKNLanthorFileListViewController::make(
        PKNLanthorFolder::folderWithMetadata(record, folivo::SVServices::lanthorFolderPathForAssetID("d1", true)));
  }
  void TearDown() override {
    screen_.reset();
    main_.loop.RunUntilIdle();
    SignedInCloud::TearDown();
  }
  platform::dispatch::Executor* completionQueue() override { return &platform::dispatch::MainQueue(); }
  std::size_t Rows() const {
    std::size_t rows = 0;
    for (const auto& section : screen_->fileList()) rows += section.size();
    return rows;
  }
  // Runs the main loop until the listing request has been answered.
  bool WaitForAnswer() {
    for (int i = 0; i < 3000; ++i) {
      main_.loop.RunUntilIdle();
      if (!screen_->loadRequestQueued()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::size_t FolderRequests() const {
    std::size_t count = 0;
    for (const auto& request : files_.Requests()) count += request.raw_path.rfind("/api/folders/d1", 0) == 0;
    return count;
  }

  platform::ui::testing::ManualMainLoop main_;
  std::shared_ptr<PKNLanthorFileListViewController> screen_;
};

TEST_F(LanthorList, OneRequestAtATimeAndOtherFoldersIgnored) {
  EXPECT_TRUE(screen_->wantsEditMode());
  EXPECT_FALSE(screen_->canDuplicateFiles());
  EXPECT_FALSE(screen_->canPerformServicesOnFiles());
  EXPECT_EQ(screen_->connectorName(), "native");
  screen_->reloadFileList();
  screen_->reloadFileList();
  EXPECT_TRUE(screen_->loadRequestQueued());
  screen_->folderListGenerated("another-folder");
  EXPECT_TRUE(screen_->loadRequestQueued()) << "another folder's listing changes nothing";
  ASSERT_TRUE(WaitForAnswer()) << "requests seen: " << files_.Requests().size();
  main_.loop.RunUntilIdle();
  EXPECT_EQ(FolderRequests(), 1u);
  EXPECT_EQ(Rows(), 2u);
  EXPECT_EQ(screen_->emptyListText(), KNString::IDS_CLOUD_EMPTY_FOLDER_STR());
}

TEST_F(LanthorList, ALostConnectionKeepsTheRowsAndARefusedSessionEmptiesThemWithoutSigningOut) {
  screen_->reloadFileList();
  ASSERT_TRUE(WaitForAnswer());
  main_.loop.RunUntilIdle();
  ASSERT_EQ(Rows(), 2u);
  // The failures as a provider hands them over (no request left running).
  struct Named final : PKNFolderContentsProvider {
    void generateFileList() override {}
    std::string folderName() const override { return "Docs"; }
  };
  const auto provider = std::make_shared<Named>();
  const std::string domain = folivo::SVServicesConstants::servicesNetworkErrorDomain;
  screen_->folderContentsProviderFailedToLoad(
      *provider, platform::Error(domain, folivo::SVServicesConstants::servicesErrorCode_networkFailure));
  EXPECT_EQ(Rows(), 2u) << "a lost connection keeps what is shown";
  screen_->folderContentsProviderFailedToLoad(
      *provider, platform::Error(domain, folivo::SVServicesConstants::servicesErrorCode_authenticationFailure));
  EXPECT_EQ(Rows(), 0u);
  EXPECT_FALSE(screen_->suppressEmptyListText);
  EXPECT_TRUE(auth_->isSignedIn()) << "signing out is the facade's, after its own refresh failed";
}

TEST_F(LanthorList, ASignOutLeavesAFreshRootList) {
  auto navigation = std::make_shared<platform::ui::NavigationController>(PKNLanthorFileListViewController::make(PKNLanthorFileListViewController::rootFolder()));
  navigation->Push(screen_, false);
  ASSERT_EQ(navigation->view_controllers().size(), 2u);
  platform::dispatch::NotificationCenter::Default().Post(folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut());
  main_.loop.RunUntilIdle();
  ASSERT_EQ(navigation->view_controllers().size(), 1u);
  const auto root = std::dynamic_pointer_cast<PKNLanthorFileListViewController>(navigation->view_controllers().front());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(PKNLanthorFolder::assetID(*root->folder()), folivo::kLanthorPlaceholderRootID);
}

}  // namespace
}  // namespace app
