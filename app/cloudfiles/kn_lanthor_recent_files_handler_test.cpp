// The cloud recents against the test file service: which answers become
// entries, one refresh at a time, no rewrite for an unchanged list,
// clearing every page once however many sources ask, the offline texts,
// hidden cross-device copies, and the connectors' empty proxies.
#include "app/cloudfiles/kn_lanthor_recent_files_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/testing/test_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "services/cloud/sv_services.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

Value Item(const std::string& id, const std::optional<std::string>& last_access, const std::string& type = "file",
           const std::string& name = "") {
  Dictionary item{{"id", id}, {"name", name.empty() ? id + ".pdf" : name}, {"object_type", type},
                  {"content_type", "application/pdf"}, {"parent_id", "root-id"}, {"modified", "2026-01-02T03:04:05"}};
  if (last_access) item["last_access"] = *last_access;
  return Value(std::move(item));
}

TEST(LanthorRecentItems, OnlyFilesWithAReadableLastAccess) {
  const Array results = {Item("a", "2026-03-01T10:00:00"),
                         Item("folder", "2026-03-01T10:00:00", "folder"),
                         Item("none", std::nullopt),
                         Item("empty", ""),
                         Item("garbled", "yesterday"),
                         Value(5),
                         Item("", "2026-03-01T10:00:00"),
                         Item("b", "2026-02-01T10:00:00", "file", "../escape.pdf")};
  const auto entries = KNLanthorRecentFilesHandler::entriesForResults(results);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->fileInfo()->name(), "a.pdf");
  EXPECT_EQ(entries[0]->fileInfo()->path(), folivo::SVServices::pathToLanthorRootFolder() + "/a/a.pdf");
  EXPECT_EQ(entries[0]->dateAdded(), *pods::DateWithUTCDateString("2026-03-01T10:00:00"));
  EXPECT_EQ(entries[1]->fileInfo()->path(), "") << "a name that is no file name makes no local path";
  EXPECT_EQ(KNLanthorRecentFilesHandler::assetIDsForResults(results), (std::vector<std::string>{"a", "b"}));
}

class LanthorRecents : public testing::SignedInCloud {
 protected:
  void SetUp() override {
    SignedInCloud::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    folder_ = (fs::path(std::getenv("XDG_DATA_HOME")) / "cloud-recents").string();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    KNLanthorRecentFilesHandler::Options options;
    options.label_for_connector = [](const std::string& text, const std::optional<std::string>& connector) {
      return replacingTokens(text, {{"$CONNECTOR_NAME$", connector.value_or("Cloud")}});
    };
    options.signed_in = [this] { return auth_->isSignedIn(); };
    OnQueue([&] { handler_ = KNLanthorRecentFilesHandler::Make(options, folder_); });
    changes_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        KNRecentFilesEntryProtocolConstants::notificationRecentsChanged, nullptr, nullptr,
        [this](const platform::dispatch::Notification&) { ++changes; });
  }
  void TearDown() override {
    changes_.reset();
    if (handler_) OnQueue([&] { handler_.reset(); });
    SignedInCloud::TearDown();
  }
  static Array Files(int count, const std::string& source = "native") {
    Array assets;
    for (int i = 0; i < count; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "f%04d", i);
      Value item = Item(id, "2026-03-01T10:00:00");
      (**item.dictionary())["source"] = source;
      assets.push_back(item);
    }
    return assets;
  }
  // Reads the list on the facade's queue and waits for the refresh it starts.
  std::vector<KNRecentFilesEntryPtr> ReadAndRefresh() {
    std::vector<KNRecentFilesEntryPtr> seen;
    OnQueue([&] { seen = handler_->recentEntries(); });
    for (int i = 0; i < 3000; ++i) {
      bool active = true;
      OnQueue([&] { active = handler_->updateActive(); });
      if (!active) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  }
  std::vector<KNRecentFilesEntryPtr> Archived() {
    std::vector<KNRecentFilesEntryPtr> entries;
    OnQueue([&] {
      for (const auto& entry : handler_->cachedEntries()) entries.push_back(entry);
    });
    return entries;
  }
  std::size_t RequestsTo(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : files_.Requests()) count += request.raw_path == path;
    return count;
  }
  std::optional<platform::Error> Clear(const std::vector<std::shared_ptr<KNRecentFilesHandlerProtocol>>& askers,
                                       int* completions) {
    auto done = std::make_shared<std::promise<std::optional<platform::Error>>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    OnQueue([&] {
      for (const auto& asker : askers)
        asker->clearRecentsWithCompletion([done, calls, total = askers.size()](const std::optional<platform::Error>& e) {
          if (static_cast<std::size_t>(++*calls) == total) done->set_value(e);
        });
    });
    auto future = done->get_future();
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "clear did not complete; requests seen: " << files_.Requests().size();
      return std::nullopt;
    }
    const auto error = future.get();
    // A late second call would show here.
    OnQueue([] {});
    *completions = *calls;
    return error;
  }

  std::string folder_;
  std::shared_ptr<KNLanthorRecentFilesHandler> handler_;
  std::atomic<int> changes{0};
  std::optional<platform::dispatch::Observation> changes_;
};

TEST_F(LanthorRecents, ARefreshAtATimeAndNoRewriteForTheSameList) {
  Seed(Files(3));
  OnQueue([&] {
    handler_->recentEntries();
    handler_->recentEntries();
  });
  ReadAndRefresh();
  EXPECT_EQ(RequestsTo("/api/search"), 1u) << "two reads at once start one refresh";
  ASSERT_EQ(Archived().size(), 3u);
  EXPECT_EQ(changes, 1);
  const auto before = fs::last_write_time(fs::path(folder_) / "lanthor");
  ReadAndRefresh();
  EXPECT_EQ(RequestsTo("/api/search"), 2u);
  EXPECT_EQ(changes, 1) << "the same files with the same dates change nothing";
  EXPECT_EQ(fs::last_write_time(fs::path(folder_) / "lanthor"), before);
}

TEST_F(LanthorRecents, ClearingRemovesEveryPageOnceForEverySourceThatAsks) {
  Seed(Files(450));
  auto store_proxy = std::make_shared<KNConnectorRecentFilesHandler>(handler_);
  auto dropbox_proxy = std::make_shared<KNConnectorRecentFilesHandler>(handler_);
  int completions = 0;
  const auto error = Clear({handler_, store_proxy, dropbox_proxy}, &completions);
  EXPECT_FALSE(error);
  EXPECT_EQ(completions, 3) << "each caller once";
  EXPECT_EQ(RequestsTo("/api/batch/metadata"), 3u) << "three pages removed, once";
  for (const auto& request : files_.Requests())
    if (request.raw_path == "/api/search") {
      const auto query = platform::settings::ParseJson(request.body);
      ASSERT_TRUE(query && query->dictionary());
      EXPECT_EQ((**query->dictionary()).at("pagesize"), Value(200)) << request.body;
    }
  ReadAndRefresh();
  EXPECT_TRUE(Archived().empty());
  EXPECT_TRUE(store_proxy->recentEntries().empty());
}

TEST_F(LanthorRecents, OfflineRemovalAndClearSayWhichSourceIsOffline) {
  Seed(Files(2, "dropbox"));
  ReadAndRefresh();
  const auto entries = Archived();
  ASSERT_EQ(entries.size(), 2u);
  files_.Stop();
  auto removed = std::make_shared<std::promise<std::optional<platform::Error>>>();
  OnQueue([&] {
    handler_->removeFileInfo(entries[0]->fileInfo(),
                             [removed](const std::optional<platform::Error>& e) { removed->set_value(e); });
  });
  auto future = removed->get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto error = future.get();
  ASSERT_TRUE(error);
  const std::string* text = error->UserInfoEntry<std::string>("NSLocalizedDescription");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, replacingTokens(KNString::IDS_CLOUD_REMOVE_RECENT_FILE_OFFLINE(), {{"$CONNECTOR_NAME$", "dropbox"}}));
  int completions = 0;
  const auto cleared = Clear({handler_}, &completions);
  ASSERT_TRUE(cleared);
  const std::string* clear_text = cleared->UserInfoEntry<std::string>("NSLocalizedDescription");
  ASSERT_NE(clear_text, nullptr);
  EXPECT_EQ(*clear_text,
            replacingTokens(KNString::IDS_CLOUD_CLEAR_RECENT_FILES_OFFLINE(), {{"$CONNECTOR_NAME$", "dropbox"}}));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(Archived().size(), 2u) << "the entries stay until a refresh succeeds";
}

TEST_F(LanthorRecents, ACrossDeviceCopyHidesBehindItsLocalOriginal) {
  Seed({});
  std::promise<void> ready;
  manager_->ensureLanthorRootIDWithSuccess([&] { ready.set_value(); }, [&](const platform::Error&) { ready.set_value(); });
  ASSERT_EQ(ready.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_TRUE(manager_->autoUploadID());
  const std::string local_path = (fs::path(std::getenv("XDG_DATA_HOME")) / "Report.pdf").string();
  std::ofstream(local_path) << "%PDF-1.4\n";
  folivo::SVServices::setCloudNameForFile("Report.pdf", local_path);
  folivo::KNServices::setRoamlinkAssetIDForFilePath("r1", local_path);
  const std::vector<KNRecentFilesEntryPtr> local = {
      std::make_shared<KNRecentFilesEntry>(std::make_shared<testing::TestFileInfo>(local_path, "local"),
                                           platform::settings::Date{})};
  const auto cloud = [&](const std::string& id, const std::string& parent) {
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
    record->assetID = id;
    record->name = "Report.pdf";
    record->parentID = parent;
    return std::make_shared<PKNLanthorFileInfo>(record, std::nullopt, "");
  };
  const std::string auto_upload = *manager_->autoUploadID();
  EXPECT_TRUE(KNLanthorRecentFilesHandler::roamlinkLocalCounterpartExists(cloud("r1", auto_upload).get(), local));
  EXPECT_FALSE(KNLanthorRecentFilesHandler::roamlinkLocalCounterpartExists(cloud("r2", auto_upload).get(), local));
  EXPECT_FALSE(KNLanthorRecentFilesHandler::roamlinkLocalCounterpartExists(cloud("r1", "root-id").get(), local))
      << "only copies in the automatic-upload folder are cross-device copies";
  EXPECT_FALSE(KNLanthorRecentFilesHandler::roamlinkLocalCounterpartExists(nullptr, local));
}

}  // namespace
}  // namespace app
