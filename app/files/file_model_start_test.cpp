#include "app/files/file_model_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/files/file_open_utils.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_recent_files_entry.h"
#include "pods/building-blocks/keyed_archive.h"
#include "pods/building-blocks/test_folders.h"
#include "viewer/ui/pv_string.h"

namespace app {
namespace {

TEST(FileModelStart, InstallsTheViewersStoresAndTheKindsOnce) {
  pods::testing::TestFolders folders;
  const std::string left = FileOpenUtils::shared().tempDirectoryWithLastPathComponent("left");
  std::ofstream(left + "/copy.pdf") << "x";
  startFileModel();
  startFileModel();
  // The viewer's positions are the file model's now.
  EXPECT_EQ(&folivo::FileOpenUtils::shared(), static_cast<folivo::FileOpenUtils*>(&FileOpenUtils::shared()));
  const std::string file = folders.root() + "/F.pdf";
  std::ofstream(file) << "x";
  folivo::FileOpenUtils::shared().setLastViewedPosition({4, {0, 0}, 0, 0, 4}, file);
  EXPECT_EQ(FileOpenUtils::shared().lastViewedPositionForFile(file).pageIndex, 4);
  // The temporary folder was emptied, the kinds registered, the feature set made.
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(pods::BBArchiveKinds::shared().isRegistered(KNRecentFilesEntry::kKind));
  EXPECT_TRUE(pods::BBArchiveKinds::shared().isRegistered("KNPersistentFileMetadata"));
  EXPECT_TRUE(KNEMMFeatureTrevix::shared().lanthorStorageIsEnabled());
  // The viewer asks the app's strings first.
  EXPECT_EQ(folivo::viewerString("IDS_PASSWORD_DIALOG_TITLE"), "Password Required");
}

}  // namespace
}  // namespace app
