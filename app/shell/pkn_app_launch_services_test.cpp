// The app's launch services register the storage back ends that exist and
// name the getting-started document's entry.
#include "app/shell/pkn_app_launch_services.h"

#include <gtest/gtest.h>

#include "app/cloudstore/kn_lanthor_file_system_manager.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/kn_temp_file_system_manager.h"
#include "app/storage/kn_coordinated_file_system_manager.h"
#include "platform/files/files.h"
#include "pods/building-blocks/test_folders.h"

namespace app {
namespace {

TEST(AppLaunchServices, TheBackEndsThatExistAreMadeAndTheRestWait) {
  PKNAppLaunchServices services;
  EXPECT_NE(std::dynamic_pointer_cast<KNLocalFileSystemManager>(services.makeStorageBackEnd(PKNStorageBackEnd::kLocal)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<KNTempFileSystemManager>(services.makeStorageBackEnd(PKNStorageBackEnd::kTemp)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<KNCoordinatedFileSystemManager>(
                services.makeStorageBackEnd(PKNStorageBackEnd::kDocumentPicker)),
            nullptr);
  EXPECT_EQ(services.makeStorageBackEnd(PKNStorageBackEnd::kDropbox), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<KNLanthorFileSystemManager>(services.makeStorageBackEnd(PKNStorageBackEnd::kLanthor)),
            nullptr);
}

TEST(AppLaunchServices, TheGettingStartedEntryCarriesItsIdentifier) {
  pods::testing::TestFolders folders;
  PKNAppLaunchServices services;
  const auto source = platform::files::ResourceBundle::Main().PathForResource("GettingStarted", "pdf");
  ASSERT_TRUE(source) << "the resources have no getting-started document";
  const auto info = services.fileInfoForPath(*source, "GettingStartedPDF");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->accessibilityIdentifier(), "GettingStartedPDF");
  EXPECT_EQ(info->fileSystemUniqueId(), "local");
  EXPECT_EQ(info->name(), "GettingStarted.pdf");
}

}  // namespace
}  // namespace app
