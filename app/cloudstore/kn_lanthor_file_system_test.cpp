// A cloud source's recents validation asks the test file service which
// assets still exist, once the services are ready.
#include "app/cloudstore/kn_lanthor_file_system.h"

#include <gtest/gtest.h>

#include <future>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/cloudstore/kn_lanthor_file_system_manager.h"
#include "platform/dispatch/notification_center.h"

namespace app {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

class LanthorSourceValidation : public testing::SignedInCloud {};

TEST_F(LanthorSourceValidation, FilesTheServiceNoLongerHasAreInvalid) {
  Seed({Value(Dictionary{{"id", "kept"}, {"name", "a.pdf"}, {"parent_id", "root-id"}})});
  KNLanthorFileSystemManager::Options options;
  options.connector_infos = [] { return std::vector<Dictionary>{}; };
  options.signed_in = [] { return false; };
  options.recents_folder = (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "validation").string();
  std::filesystem::create_directories(options.recents_folder);
  const auto manager = KNLanthorFileSystemManager::make(options);
  manager->managerWasRegistered();
  const auto store = std::static_pointer_cast<KNLanthorFileSystem>(manager->instanceForUniqueId("connector_native"));
  ASSERT_NE(store, nullptr);
  platform::dispatch::NotificationCenter::Default().Post(folivo::SVServicesManagerConstants::notificationAPIReady());
  ASSERT_TRUE(store->apiReady());
  const auto file = [](const std::string& id) {
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
    record->assetID = id;
    record->name = id + ".pdf";
    return std::make_shared<PKNLanthorFileInfo>(record, std::nullopt, "");
  };
  const auto kept = file("kept"), gone = file("gone");
  std::promise<std::vector<PKNFileInfoPtr>> invalid;
  store->validateFiles({kept, gone}, [&](const std::vector<PKNFileInfoPtr>& files) { invalid.set_value(files); });
  auto future = invalid.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "requests seen: " << files_.Requests().size();
  EXPECT_EQ(future.get(), (std::vector<PKNFileInfoPtr>{gone}));
}

}  // namespace
}  // namespace app
