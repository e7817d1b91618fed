// A cloud folder's contents against the test file service: the cache first,
// then the service with the cached Etag; unchanged folders deliver nothing
// twice but are announced; damaged caches count as none; hostile ids and
// names make no path outside the cloud folder. Delete, rename and move of
// the listed files go to the same service.
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/files/file_open_utils.h"
#include "platform/dispatch/notification_center.h"
#include "services/cloud/sv_services.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// Records deliveries, failures and noted announcements in one event list under one mutex, so that
// a test can compare their order across threads. Each recorder wakes the waiting test.
class Listener final : public PKNFolderContentsProviderDelegate {
 public:
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider&,
                                               const std::vector<PKNFileInfoPtr>& contents) override {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const auto& entry : contents) names.push_back(entry->name());
    lists.push_back(names);
    // Holds the latest delivery only, while the lists of names pile up, one for each delivery.
    infos = contents;
    events.push_back("list");
    changed.notify_all();
  }
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider&, const platform::Error& error) override {
    std::lock_guard lock(mutex);
    failures.push_back(error);
    events.push_back("failure");
    changed.notify_all();
  }
  void Note(const std::string& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
    changed.notify_all();
  }
  // Until that many events (bounded).
  bool WaitFor(std::size_t count) {
    // The count runs from the listener's creation, not from the last wait: after waiting for 2,
    // one more event is awaited with 3. Events that came before the call count as well. False
    // means that 30 seconds passed without enough of them.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return events.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<std::string>> lists;
  std::vector<PKNFileInfoPtr> infos;
  std::vector<platform::Error> failures;
  std::vector<std::string> events;
};

// Maps each path below the folder to its size, with -1 for a folder so that it differs from an
// empty file's 0. Errors end the walk instead of throwing, so a missing folder gives an empty map.
std::map<std::string, std::int64_t> Walk(const fs::path& folder) {
  std::map<std::string, std::int64_t> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    tree[it->path().string()] = it->is_directory() ? -1 : static_cast<std::int64_t>(it->file_size());
  return tree;
}

TEST(LanthorFolderCache, DamagedListingsCountAsNoCache) {
  const auto members = [](Value value) { return Value(Dictionary{{"members", std::move(value)}}); };
  const struct {
    const char* name;
    Value plist;
    // None stands for a damaged listing and 0 for an empty folder; the two must not be mixed up,
    // because only the damaged one makes the provider ask without an Etag.
    std::optional<std::size_t> listed;
  } rows[] = {
      {"two records", members(Value(Array{Value(Dictionary{{"id", "a"}, {"name", "a.pdf"}}),
                                          Value(Dictionary{{"id", "b"}, {"name", "b.FORM"}})})),
       2},
      {"no members", Value(Dictionary{}), 0},
      {"members a string", members(Value("x")), std::nullopt},
      {"a number member", members(Value(Array{Value(Dictionary{{"id", "a"}}), Value(5)})), std::nullopt},
      {"not a dictionary", Value(Array{}), std::nullopt},
  };
  // In the row with the number, the first entry is a good record, yet the result is none and not a
  // list of 1. The form in the first row counts, since cachedMembers does not filter.
  for (const auto& row : rows) {
    const auto list = PKNLanthorFolderContents::cachedMembers(row.plist);
    EXPECT_EQ(list.has_value(), row.listed.has_value()) << row.name;
    if (list && row.listed) {
      EXPECT_EQ(list->size(), *row.listed) << row.name;
    }
  }
}

TEST(LanthorFolderCache, HostileIdsAndNamesMakeNoPathOutsideTheCloudFolder) {
  const std::string root = folivo::SVServices::pathToLanthorRootFolder();
  // The root is created before the first walk, so the later comparison is between two real trees
  // and not between two failed walks.
  fs::create_directories(root);
  const auto before = Walk(root);
  for (const std::string& bad : {std::string("../x"), std::string("a/b"), std::string(""), std::string("."),
                                 std::string(".."), std::string("a\0b", 3), std::string(300, 'n')}) {
    // Each of the seven values is tried once as the id beside a good name and once as the name
    // beside a good id, so every refusal has a single cause.
    for (const bool as_id : {true, false}) {
      folivo::SVLanthorFileMetadata member;
      member.assetID = as_id ? bad : "ok-id";
      member.name = as_id ? "ok.pdf" : bad;
      const auto info = PKNLanthorFolderContents::fileInfoForMember(member, "native");
      EXPECT_EQ(info->path(), "") << (as_id ? "id " : "name ") << bad.size() << " bytes";
    }
  }
  folivo::SVLanthorFileMetadata good;
  good.assetID = "id1";
  good.name = "a.pdf";
  // The counterpart: a good id and name do give a path, so the empty paths above are not simply
  // what every member gets.
  EXPECT_EQ(PKNLanthorFolderContents::fileInfoForMember(good, "native")->path(), root + "/id1/a.pdf");
  // Building file informations only works out paths. Nothing is created on disk, not even the
  // folder of the good member.
  EXPECT_EQ(Walk(root), before);
}

// The listings of a signed-in user, with the finished-listing and offline
// announcements noted among the listener's events.
class LanthorFolderContents : public testing::SignedInCloud {
 protected:
  void SetUp() override {
    SignedInCloud::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it has to be
    // checked here before the service is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Seed(assets_);
    listed_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        PKNLanthorFileInfoConstants::notificationLanthorFolderListGenerated(), nullptr, nullptr,
        [this](const platform::dispatch::Notification& note) {
          const std::string* id = note.Info<std::string>(PKNLanthorFileInfoConstants::userInfoFolderID);
          // The listener is looked up when the announcement arrives, not when the observer is
          // added. A test that replaces listener_ therefore gets later announcements in the new
          // one.
          listener_->Note("listed " + (id ? *id : std::string("?")));
        });
    offline_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        PKNLanthorFileInfoConstants::notificationLanthorOfflineAndNoCache(), nullptr, nullptr,
        [this](const platform::dispatch::Notification& note) {
          const std::string* source = note.Info<std::string>(PKNLanthorFileInfoConstants::userInfoSource);
          listener_->Note("offline " + (source ? *source : std::string("?")));
        });
  }
  void TearDown() override {
    // The observers use this fixture's listener, so they end before the base class takes down the
    // service.
    listed_.reset();
    offline_.reset();
    SignedInCloud::TearDown();
  }

  // The size of 10 agrees with the ten bytes of data, and the parent id decides which folder lists
  // the asset.
  static Value Asset(const std::string& id, const std::string& name, const std::string& parent) {
    return Value(Dictionary{{"id", id}, {"name", name}, {"parent_id", parent}, {"content_type", "application/pdf"},
                            {"size", 10}, {"modified", "2026-01-02T03:04:05"}, {"data", "0123456789"}});
  }
  // Each call makes a new description without an Etag, but the same id leads to the same cache
  // folder. Two calls thus act like two screens opened on one folder.
  std::shared_ptr<PKNFolder> Folder(const std::string& id) {
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
    record->assetID = id;
    record->name = id;
    record->isFolder = true;
    return PKNLanthorFolder::folderWithMetadata(record, folivo::SVServices::lanthorFolderPathForAssetID(id, true));
  }
  std::vector<std::string> ConditionsSent() const {
    std::vector<std::string> tags;
    // Only folder listings count, in the order they were asked for. The result tells whether a
    // condition was sent, not which Etag it held.
    for (const auto& request : files_.Requests())
      if (request.raw_path.rfind("/api/folders/", 0) == 0) {
        const auto it = request.headers.find("if-none-match");
        tags.push_back(it == request.headers.end() ? "-" : "tag");
      }
    return tags;
  }
  // Returns a copy taken under the lock, so a comparison is not disturbed by events that are still
  // arriving.
  std::vector<std::string> Events() {
    std::lock_guard lock(listener_->mutex);
    return listener_->events;
  }

  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
  std::optional<platform::dispatch::Observation> listed_, offline_;
  // Two PDFs and one form in the same folder: a fresh listing shows two of them, a cached one all
  // three.
  Array assets_ = {Asset("f1", "a.pdf", "d1"), Asset("f2", "b.FORM", "d1"), Asset("f3", "c.pdf", "d1")};
};

TEST_F(LanthorFolderContents, FromTheServiceThenFromCacheThenUnchanged) {
  const auto folder = Folder("d1");
  // Make starts the first listing itself, which is why no call to generateFileList comes before
  // the wait.
  auto provider = PKNFolderContentsProviderBase::Make<PKNLanthorFolderContents>(folder, listener_);
  ASSERT_TRUE(listener_->WaitFor(2)) << "events: " << Events().size();
  EXPECT_EQ(Events(), (std::vector<std::string>{"list", "listed d1"}));
  EXPECT_EQ(listener_->lists.back(), (std::vector<std::string>{"a.pdf", "c.pdf"})) << "forms are left out";
  // The Etag from the reply is kept on the folder object, where the next run compares it with the
  // cached one.
  ASSERT_TRUE(folder->etag);

  // A new screen on the same folder: the cache at once (forms too), then
  // the service answers unchanged to the cached Etag and nothing comes twice.
  auto second = std::make_shared<Listener>();
  // Replaced before the second provider is made, so that its announcement lands beside its list
  // and not in the first listener.
  listener_ = second;
  auto again = PKNFolderContentsProviderBase::Make<PKNLanthorFolderContents>(Folder("d1"), second);
  ASSERT_TRUE(second->WaitFor(2));
  // The one list here is the cached one; the service's "unchanged" adds only the announcement. Had
  // it delivered again, there would be a second "list".
  EXPECT_EQ(Events(), (std::vector<std::string>{"list", "listed d1"}));
  EXPECT_EQ(second->lists.front(), (std::vector<std::string>{"a.pdf", "b.FORM", "c.pdf"}));
  EXPECT_EQ(ConditionsSent(), (std::vector<std::string>{"-", "tag"}));

  // The same folder object refreshed: no cached list again, still announced.
  again->generateFileList();
  ASSERT_TRUE(second->WaitFor(3));
  EXPECT_EQ(Events(), (std::vector<std::string>{"list", "listed d1", "listed d1"}));
}

TEST_F(LanthorFolderContents, ADamagedCacheIsAskedForWithoutItsEtag) {
  const auto folder = Folder("d1");
  const std::string path = *folder->path();
  // An Etag beside an unreadable plist: the Etag alone would make the request conditional. The
  // stream creates the file but no folders, so the cache folder has to exist by now.
  std::ofstream(path + "/Etag") << "\"stale\"";
  // The text breaks off inside a key, so the property list cannot be parsed and no cached list is
  // delivered.
  std::ofstream(folivo::SVServices::lanthorMetadataPlistForFolderPath(path)) << "<?xml version=\"1.0\"?><plist><dict><key>mem";
  auto provider = PKNFolderContentsProviderBase::Make<PKNLanthorFolderContents>(folder, listener_);
  ASSERT_TRUE(listener_->WaitFor(2));
  EXPECT_EQ(Events(), (std::vector<std::string>{"list", "listed d1"}));
  // The very first list already lacks the form, so it came from the service and not from a cache.
  EXPECT_EQ(listener_->lists.front(), (std::vector<std::string>{"a.pdf", "c.pdf"}));
  EXPECT_EQ(ConditionsSent(), (std::vector<std::string>{"-"}));
}

TEST_F(LanthorFolderContents, OfflineWithoutCacheIsAnnouncedBeforeTheFailure) {
  // Stopped before the provider is made, so its first request already finds no service, and
  // nothing has been cached for the folder.
  files_.Stop();
  auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
  record->assetID = "d1";
  // A source other than "native" shows that the announcement takes the name from the folder's own
  // record.
  record->source = "dropbox";
  auto provider = PKNFolderContentsProviderBase::Make<PKNLanthorFolderContents>(
      PKNLanthorFolder::folderWithMetadata(record, folivo::SVServices::lanthorFolderPathForAssetID("d1", true)),
      listener_);
  ASSERT_TRUE(listener_->WaitFor(3)) << Events().size();
  EXPECT_EQ(Events(), (std::vector<std::string>{"offline dropbox", "failure", "listed d1"}));
}

TEST_F(LanthorFolderContents, DeleteRenameAndMoveGoToTheService) {
  auto provider = PKNFolderContentsProviderBase::Make<PKNLanthorFolderContents>(Folder("d1"), listener_);
  ASSERT_TRUE(listener_->WaitFor(2));
  std::vector<PKNFileInfoPtr> infos;
  {
    // The list is copied under the lock, because the listener may still be written to from another
    // thread.
    std::lock_guard lock(listener_->mutex);
    infos = listener_->infos;
  }
  ASSERT_EQ(infos.size(), 2u);
  // Turns a pair of callbacks into a blocking call: none means success, so EXPECT_FALSE(Run(...))
  // below reads as "it worked". Both blocks share the promise, which also keeps it alive if an
  // answer comes after the time limit. Only one block may answer, and only once, since setting a
  // promise twice throws. A timeout shows up as an error with code -1.
  const auto Run = [](auto operation) {
    auto done = std::make_shared<std::promise<std::optional<platform::Error>>>();
    operation([done] { done->set_value(std::nullopt); }, [done](const platform::Error& e) { done->set_value(e); });
    auto future = done->get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return std::optional<platform::Error>(platform::Error("test", -1));
    return future.get();
  };
  // The positions follow the listing: a.pdf comes first and c.pdf second, the form between them
  // having been left out.
  const auto a = std::dynamic_pointer_cast<PKNLanthorFileInfo>(infos[0]);
  const auto c = std::dynamic_pointer_cast<PKNLanthorFileInfo>(infos[1]);
  // A clash is the service's error, not a silent new name.
  const auto clash = Run([&](auto s, auto f) { a->renameWithFilename("c.pdf", s, f); });
  ASSERT_TRUE(clash);
  // 409 is HTTP's Conflict. The clash needs c.pdf to be in the same folder still, so this step
  // comes before c is moved away.
  EXPECT_EQ(clash->code(), 409);
  EXPECT_EQ(a->name(), "a.pdf");
  // The local copy moves with the name.
  fs::create_directories(fs::path(a->path()).parent_path());
  std::ofstream(a->path()) << "copy";
  // Both old paths are kept before the rename, as path() answers with the new place afterwards.
  const std::string old_path = a->path();
  const std::string old_thumbnail = FileOpenUtils::shared().thumbnailPathForDocumentPath(old_path, true);
  std::ofstream(old_thumbnail) << "png";
  EXPECT_FALSE(Run([&](auto s, auto f) { a->renameWithFilename("renamed.pdf", s, f); }));
  EXPECT_EQ(a->name(), "renamed.pdf");
  EXPECT_EQ(a->path(), folivo::SVServices::pathToLanthorRootFolder() + "/f1/renamed.pdf");
  EXPECT_TRUE(fs::exists(a->path()));
  EXPECT_FALSE(fs::exists(old_path));
  EXPECT_TRUE(fs::exists(FileOpenUtils::shared().thumbnailPathForDocumentPath(a->path(), false))) << "the thumbnail too";
  EXPECT_FALSE(fs::exists(old_thumbnail));
  // Moved and then deleted through the same object, so the move must leave it usable for further
  // requests.
  EXPECT_FALSE(Run([&](auto s, auto f) { c->moveToFolderWithAssetID("d2", s, f); }));
  EXPECT_FALSE(Run([&](auto s, auto f) { c->deleteWithSuccess(s, f); }));
  // Deleting again gives 404, HTTP's Not Found, which shows that the first delete reached the
  // service and did not just report success.
  const auto gone = Run([&](auto s, auto f) { c->deleteWithSuccess(s, f); });
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->code(), 404);
}

}  // namespace
}  // namespace app
