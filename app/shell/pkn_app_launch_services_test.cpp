// The app's launch services register the storage back ends that exist.
#include "app/shell/pkn_app_launch_services.h"

#include <gtest/gtest.h>

#include "app/storage/kn_coordinated_file_system_manager.h"

namespace app {
namespace {

TEST(AppLaunchServices, PickedFilesHaveTheirBackEndAndTheRestWait) {
  PKNAppLaunchServices services;
  EXPECT_NE(std::dynamic_pointer_cast<KNCoordinatedFileSystemManager>(
                services.makeStorageBackEnd(PKNStorageBackEnd::kDocumentPicker)),
            nullptr);
  EXPECT_EQ(services.makeStorageBackEnd(PKNStorageBackEnd::kDropbox), nullptr);
  EXPECT_EQ(services.makeStorageBackEnd(PKNStorageBackEnd::kLanthor), nullptr);
}

}  // namespace
}  // namespace app
