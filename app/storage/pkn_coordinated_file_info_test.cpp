// Picked files through scripted locations on the manual clock: access
// counts, identity, read-only, copies and their shared slot, the archive,
// watch reports, loads and stores cancelled at every point, the back end's
// validation and the picker on the recording back end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/files/attribute_store.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/pkn_doc_loader_manager_reader_notifications.h"
#include "app/files/testing/local_files_environment.h"
#include "app/storage/kn_coordinated_file_system_manager.h"
#include "app/storage/kn_document_picker.h"
#include "app/storage/kn_document_picker_analytics.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/storage/pkn_security_scoped_url_accessor.h"
#include "app/storage/testing/scripted_locations.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/view.h"

namespace app {
namespace {

using testing::ManualQueue;
using testing::ScriptedLocations;
using Analytics = KNDocumentPickerAnalytics;

constexpr const char* kURI = "file:///media/stick/Reports/plan.pdf";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PickedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    app::testing::LocalFilesEnvironment::shared();
    PKNCoordinatedFileInfo::registerKind();
    KNRecentFilesEntry::registerKind();
    PKNCoordinatedFileInfo::setPresenterQueue(queue);
    previous_locations = KNFileLocations::install(locations);
    previous_sink = Analytics::setSink([this](const std::string& event, const std::optional<std::string>& provider,
                                              const std::optional<std::string>& error) {
      events.push_back(event + (provider ? "|" + *provider : "") + (error ? "|" + *error : ""));
    });
    recents_folder = app::testing::LocalFilesEnvironment::shared().root() + "/recents-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(recents_folder);
    KNFileSystemRegistry::shared().resetForTesting();
    manager = std::make_shared<KNCoordinatedFileSystemManager>(recents_folder);
    KNFileSystemRegistry::shared().registerFileSystemManager(manager);
    locations->locations[kURI].bytes = "%PDF-1.4 old";
  }
  void TearDown() override {
    Drain();
    KNFileSystemRegistry::shared().resetForTesting();
    manager.reset();
    Drain();
    PKNCoordinatedFileInfo::setPresenterQueue(nullptr);
    KNFileLocations::install(previous_locations);
    Analytics::setSink(previous_sink);
  }
  // Runs the presenter queue and the main loop until both are idle.
  void Drain() {
    for (int round = 0; round < 20; ++round) {
      const int ran = queue->RunAll();
      main.loop.RunUntilIdle();
      if (ran == 0 && queue->pending() == 0) break;
    }
  }
  std::shared_ptr<PKNCoordinatedFileInfo> Picked(const std::string& uri = kURI) {
    auto info = PKNCoordinatedFileInfo::initWithURL(uri);
    Drain();
    return info;
  }

  platform::ui::testing::ManualMainLoop main;
  std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
  std::shared_ptr<ScriptedLocations> locations = std::make_shared<ScriptedLocations>();
  std::shared_ptr<KNFileLocations> previous_locations;
  Analytics::Sink previous_sink;
  std::vector<std::string> events;
  std::string recents_folder;
  std::shared_ptr<KNCoordinatedFileSystemManager> manager;
};

// ---- Access counts

TEST(PickedAccess, CountsRefusalsAndSwapsFollowTheTable) {
  std::vector<std::string> events;
  auto previous = Analytics::setSink(
      [&](const std::string& event, const std::optional<std::string>&, const std::optional<std::string>&) { events.push_back(event); });
  PKNSecurityScopedURLAccessor accessor;
  std::vector<std::string> stopped;
  accessor.setAccessCalls({[](const std::string& uri) { return uri != "file:///refused"; },
                           [&](const std::string& uri) { stopped.push_back(uri); }});
  accessor.startAccessingURL("file:///a");
  accessor.startAccessingURL("file:///a");
  accessor.stopAccessingURL("file:///a");
  EXPECT_EQ(accessor.count("file:///a"), 1u);
  EXPECT_TRUE(stopped.empty());
  accessor.stopAccessingURL("file:///a");
  EXPECT_EQ(accessor.count("file:///a"), 0u);
  EXPECT_EQ(stopped, std::vector<std::string>{"file:///a"});
  accessor.stopAccessingURL("file:///never");  // ignored
  accessor.startAccessingURL("file:///refused");
  EXPECT_EQ(events, std::vector<std::string>{"Document Picker:Access Unable"});
  accessor.stopAccessingURL("file:///refused");
  EXPECT_TRUE(accessor.urls().empty());

  struct Swap {
    std::map<std::string, std::uint64_t> before;
    std::map<std::string, std::uint64_t> after;
  };
  const Swap swaps[] = {
      {{{"file:///old", 2}}, {{"file:///new", 2}}},                                         // moves the count
      {{{"file:///old", 1}, {"file:///new", 3}}, {{"file:///old", 1}, {"file:///new", 3}}},  // new is held: nothing
      {{{"file:///other", 1}}, {{"file:///other", 1}}},                                     // old not held: nothing
  };
  for (const Swap& swap : swaps) {
    PKNSecurityScopedURLAccessor table;
    for (const auto& [uri, count] : swap.before)
      for (std::uint64_t i = 0; i < count; ++i) table.startAccessingURL(uri);
    table.swapOldURL("file:///old", "file:///new");
    EXPECT_EQ(table.urls(), swap.after);
  }
  // After a swap the old URL stops nothing and the new one ends access.
  PKNSecurityScopedURLAccessor moved;
  stopped.clear();
  moved.setAccessCalls({nullptr, [&](const std::string& uri) { stopped.push_back(uri); }});
  moved.startAccessingURL("file:///old");
  moved.swapOldURL("file:///old", "file:///new");
  moved.stopAccessingURL("file:///old");
  EXPECT_TRUE(stopped.empty());
  moved.stopAccessingURL("file:///new");
  EXPECT_EQ(stopped, std::vector<std::string>{"file:///new"});
  Analytics::setSink(previous);
}

// ---- Identity, provider, read-only

TEST_F(PickedFiles, ProvidersFollowTheLocation) {
  const struct {
    const char* uri;
    const char* provider;
    bool read_only_fragment;
  } cases[] = {
      {"file:///home/u/com~apple~CloudDocs/a.pdf#readonly", "iCloud", true},
      {"file:///home/u/box_file_id/a.pdf", "Box", false},
      {"dav://host/share/a.pdf#readonly", "OneDrive", true},
      {"smb://host/share/a.pdf", "Unknown", false},
  };
  for (const auto& c : cases) {
    auto info = Picked(c.uri);
    EXPECT_EQ(info->providerType(), c.provider) << c.uri;
    // Before a load there is no writable copy: read-only whatever the provider.
    EXPECT_TRUE(info->isReadOnly()) << c.uri;
  }
}

TEST_F(PickedFiles, BoxChecksumComponentsDoNotChangeTheFile) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"file:///p/box_file_id/box_file_checksum_1/a.pdf", "file:///p/box_file_id/box_file_checksum_2/a.pdf", true},
      {"file:///p/box_file_id/box_file_checksum_1/a.pdf", "file:///q/box_file_id/box_file_checksum_2/a.pdf", false},
      {"file:///p/box_file_id/box_file_checksum_1/a.pdf", "file:///p/box_file_id/box_file_checksum_2/b.pdf", false},
      {"file:///p/a.pdf", "file:///p/a.pdf", true},
      {"file:///p/a.pdf", "file:///p/b.pdf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Picked(c.a)->isSameFileAs(*Picked(c.b)), c.same) << c.a << " " << c.b;
}

TEST_F(PickedFiles, ABoxMarkOrAReadOnlyCopyMakesTheFileReadOnly) {
  const std::string box = "file:///p/box_file_id/a.pdf";
  locations->locations[box].bytes = "%PDF";
  locations->locations[box].attributes[PKNCoordinatedFileInfo::boxReadOnlyFileAttr] = " yes";
  auto marked = Picked(box);
  marked->loadWithSuccess(nullptr, nullptr, nullptr);
  Drain();
  EXPECT_TRUE(marked->isReadOnly());
  auto plain = Picked();
  plain->loadWithSuccess(nullptr, nullptr, nullptr);
  Drain();
  EXPECT_FALSE(plain->isReadOnly());
  std::filesystem::permissions(plain->path(), std::filesystem::perms::owner_read);
  EXPECT_TRUE(plain->isReadOnly());
}

TEST_F(PickedFiles, PropertiesComeFromTheLocation) {
  auto info = Picked();
  EXPECT_EQ(info->name(), "plan.pdf");
  EXPECT_EQ(info->searchableText(), "plan");
  EXPECT_EQ(info->size(), 12u);
  EXPECT_EQ(info->displayDate().seconds, 1000);
  EXPECT_EQ(info->fileSystemUniqueId(), "coordinated");
  EXPECT_FALSE(info->canDelete() || info->canRename() || info->canMove() || info->usesOutbox());
  std::optional<platform::Error> failed;
  info->renameWithFilename("x.pdf", [] { FAIL(); }, [&](const platform::Error& e) { failed = e; });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code(), kFeatureUnsupportedErrorCode);
}

// ---- Copies and the slot

TEST_F(PickedFiles, CopiesShareTheSlotAndItsCount) {
  auto original = Picked();
  original->loadWithSuccess(nullptr, nullptr, nullptr);
  Drain();
  const std::string slot = std::filesystem::path(original->path()).parent_path();
  original->addReference();
  auto copy = std::static_pointer_cast<PKNCoordinatedFileInfo>(original->copy());
  EXPECT_EQ(copy->path(), original->path());
  copy->addReference();
  EXPECT_EQ(original->refCount(), 2u);
  // The copy lets go: the original still has the slot open.
  copy->removeReference();
  EXPECT_TRUE(std::filesystem::exists(original->path()));
  original->removeReference();
  EXPECT_FALSE(std::filesystem::exists(slot));
  original->removeReference();  // at 0: stays 0
  EXPECT_EQ(original->refCount(), 0u);
  auto fresh = std::static_pointer_cast<PKNCoordinatedFileInfo>(original->copyWithoutTransientState());
  EXPECT_NE(fresh->path(), original->path());
  EXPECT_EQ(fresh->refCount(), 0u);
  EXPECT_EQ(PKNSecurityScopedURLAccessor::shared().count(kURI), 3u);
  fresh.reset();
  copy.reset();
  EXPECT_EQ(PKNSecurityScopedURLAccessor::shared().count(kURI), 1u);
}

// ---- Archive

TEST_F(PickedFiles, TheArchiveKeepsTheLocationOnly) {
  auto info = Picked("dav://host/share/a%20b.pdf");
  auto decoded = std::dynamic_pointer_cast<PKNCoordinatedFileInfo>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(pods::BBKeyedArchiver::archivedDataWithRootObject(*info)));
  ASSERT_TRUE(decoded);
  Drain();
  EXPECT_EQ(decoded->securityScopedURL(), "dav://host/share/a%20b.pdf");
  EXPECT_EQ(decoded->name(), "a b.pdf");

  pods::BBKeyedUnarchiver empty(platform::settings::Dictionary{});
  EXPECT_FALSE(PKNCoordinatedFileInfo::initWithCoder(empty));
  platform::settings::Dictionary bad;
  bad["bookmarkData"] = std::string("no location");
  pods::BBKeyedUnarchiver bad_decoder(bad);
  events.clear();
  EXPECT_FALSE(PKNCoordinatedFileInfo::initWithCoder(bad_decoder));
  EXPECT_EQ(events, std::vector<std::string>{"Document Picker:Bookmark Retrieval Error|NSCocoaErrorDomain:259"});
}

// ---- Loads and stores, cancelled at every point

enum class Cancel { kNever, kBeforeAccess, kDuringAccess, kAfterAccess, kAfterResult };

TEST_F(PickedFiles, ALoadReportsOnceWhereverItIsCancelled) {
  const struct {
    Cancel cancel;
    const char* outcome;
    bool copied;
  } cases[] = {
      {Cancel::kNever, "success", true},
      {Cancel::kBeforeAccess, "failure 3072", false},
      {Cancel::kDuringAccess, "failure 3072", true},
      {Cancel::kAfterAccess, "failure 3072", true},
      {Cancel::kAfterResult, "success", true},
  };
  for (const auto& c : cases) {
    auto info = Picked();
    std::vector<std::string> outcomes;
    std::shared_ptr<KNProgress> progress;
    locations->duringTransfer = [&] {
      if (c.cancel == Cancel::kDuringAccess) progress->cancel();
    };
    info->loadWithSuccess([&] { outcomes.push_back("success"); },
                          [&](const platform::Error& e) { outcomes.push_back("failure " + std::to_string(e.code())); },
                          [&](const std::shared_ptr<KNProgress>& p) { progress = p; });
    ASSERT_TRUE(progress);
    if (c.cancel == Cancel::kBeforeAccess) progress->cancel();
    queue->RunAll();
    if (c.cancel == Cancel::kAfterAccess) progress->cancel();
    Drain();
    if (c.cancel == Cancel::kAfterResult) progress->cancel();
    Drain();
    EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome}) << static_cast<int>(c.cancel);
    EXPECT_EQ(std::filesystem::exists(info->path()), c.copied) << static_cast<int>(c.cancel);
    EXPECT_EQ(info->refCount(), 0u);
    locations->duringTransfer = nullptr;
  }
}

TEST_F(PickedFiles, AStoreReportsOnceAndGivesItsReferenceBackOnce) {
  const struct {
    Cancel cancel;
    const char* outcome;
    bool written;
  } cases[] = {
      {Cancel::kNever, "success", true},
      {Cancel::kBeforeAccess, "failure 3072", false},
      {Cancel::kDuringAccess, "failure 3072", true},
      {Cancel::kAfterAccess, "failure 3072", true},
      // A cancel after the success is not a failure.
      {Cancel::kAfterResult, "success", true},
  };
  for (const auto& c : cases) {
    locations->locations[kURI].bytes = "%PDF-1.4 old";
    auto info = Picked();
    info->loadWithSuccess(nullptr, nullptr, nullptr);
    Drain();
    std::ofstream(info->path(), std::ios::binary | std::ios::trunc) << "%PDF-1.4 new";
    info->addReference();  // the viewer's
    std::vector<std::string> outcomes;
    std::shared_ptr<KNProgress> progress;
    locations->duringTransfer = [&] {
      if (c.cancel == Cancel::kDuringAccess) progress->cancel();
    };
    events.clear();
    info->storeWithSuccess([&] { outcomes.push_back("success"); },
                           [&](const platform::Error& e) { outcomes.push_back("failure " + std::to_string(e.code())); },
                           [&](const std::shared_ptr<KNProgress>& p) { progress = p; }, nullptr);
    EXPECT_EQ(info->refCount(), 2u);
    if (c.cancel == Cancel::kBeforeAccess) progress->cancel();
    queue->RunAll();
    if (c.cancel == Cancel::kAfterAccess) progress->cancel();
    Drain();
    if (c.cancel == Cancel::kAfterResult) progress->cancel();
    Drain();
    EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome}) << static_cast<int>(c.cancel);
    EXPECT_EQ(info->refCount(), 1u) << static_cast<int>(c.cancel);
    EXPECT_EQ(locations->locations[kURI].bytes, c.written ? "%PDF-1.4 new" : "%PDF-1.4 old");
    if (std::string(c.outcome) != "success") {
      EXPECT_EQ(events, std::vector<std::string>{"Document Picker:File Save:Cancel|Unknown|NSCocoaErrorDomain:3072"});
    }
    info->removeReference();
    locations->duringTransfer = nullptr;
  }
}

TEST_F(PickedFiles, TransferFailuresNameTheirStep) {
  const struct {
    bool store;
    std::function<void(ScriptedLocations::Location&, PKNCoordinatedFileInfo&)> arrange;
    const char* event;
  } cases[] = {
      {false, [](auto& l, auto&) { l.readError = platform::Error("GIOErrorEnum", 14); },
       "Document Picker:File Open:Unable to Load|Unknown|GIOErrorEnum:14"},
      {true, [](auto&, auto& info) { std::filesystem::remove_all(std::filesystem::path(info.path()).parent_path()); },
       "Document Picker:File Save:Unable to Read|Unknown|NSPOSIXErrorDomain:2"},
      {true, [](auto& l, auto&) { l.writeError = platform::Error("GIOErrorEnum", 15); },
       "Document Picker:File Save:Unable to Write|Unknown|GIOErrorEnum:15"},
      {true, [](auto& l, auto&) { l.presence = KNFileLocations::Presence::kUnknown; },
       "Document Picker:File Save:Unable to Save|Unknown|GIOErrorEnum:1"},
  };
  for (const auto& c : cases) {
    locations->locations[kURI] = {};
    locations->locations[kURI].bytes = "%PDF-1.4 old";
    auto info = Picked();
    info->loadWithSuccess(nullptr, nullptr, nullptr);
    Drain();
    c.arrange(locations->locations[kURI], *info);
    events.clear();
    int failures = 0;
    if (c.store) {
      info->storeWithSuccess([] { FAIL(); }, [&](const platform::Error&) { ++failures; }, nullptr, nullptr);
    } else {
      info->loadWithSuccess([] { FAIL(); }, [&](const platform::Error&) { ++failures; }, nullptr);
    }
    Drain();
    EXPECT_EQ(failures, 1) << c.event;
    EXPECT_EQ(events, std::vector<std::string>{c.event});
    EXPECT_EQ(locations->locations[kURI].bytes, "%PDF-1.4 old");
    EXPECT_EQ(info->refCount(), 0u);
  }
}

TEST_F(PickedFiles, ReopeningReplacesTheCopyAndMakesTheSlotAgain) {
  auto info = Picked();
  int loaded = 0;
  info->loadWithSuccess([&] { ++loaded; }, nullptr, nullptr);
  Drain();
  info->addReference();
  info->removeReference();  // the document closed: the slot folder goes
  EXPECT_FALSE(std::filesystem::exists(info->path()));
  locations->locations[kURI].bytes = "%PDF-1.4 changed";
  info->loadWithSuccess([&] { ++loaded; }, nullptr, nullptr);
  Drain();
  info->loadWithSuccess([&] { ++loaded; }, nullptr, nullptr);  // over an existing copy
  Drain();
  EXPECT_EQ(loaded, 3);
  EXPECT_EQ(Slurp(info->path()), "%PDF-1.4 changed");
}

TEST_F(PickedFiles, ThePositionTravelsWithTheLocation) {
  auto info = Picked();
  info->loadWithSuccess(nullptr, nullptr, nullptr);
  Drain();
  ASSERT_TRUE(platform::files::SetAttribute(info->path(), "lastViewedPosition", "P1"));
  locations->locations[kURI].attributes.clear();
  std::optional<std::optional<platform::Error>> done;
  EXPECT_TRUE(info->updateMetaData(nullptr, [&](std::optional<platform::Error> e) { done = e; }));
  Drain();
  ASSERT_TRUE(done);
  EXPECT_FALSE(*done);
  EXPECT_EQ(locations->locations[kURI].attributes["lastViewedPosition"], "P1");
}

TEST_F(PickedFiles, AShareWithoutAttributesKeepsThePositionInTheStoreByURI) {
  const std::string share = "dav://127.0.0.1:1/Reports/plan.pdf";
  locations->locations[share].bytes = "%PDF-1.4";
  locations->locations[share].refusesAttributes = true;
  auto info = Picked(share);
  info->loadWithSuccess(nullptr, nullptr, nullptr);
  Drain();
  ASSERT_TRUE(platform::files::SetAttribute(info->path(), "lastViewedPosition", "P7"));
  std::optional<std::optional<platform::Error>> done;
  info->updateMetaData(nullptr, [&](std::optional<platform::Error> e) { done = e; });
  Drain();
  ASSERT_TRUE(done);
  EXPECT_FALSE(*done);
  EXPECT_EQ(KNAttributeStore::shared().valueForKey(share, "lastViewedPosition"), std::string("P7"));
  // The next run's copy has it back.
  auto again = Picked(share);
  again->loadWithSuccess(nullptr, nullptr, nullptr);
  Drain();
  EXPECT_EQ(platform::files::GetAttribute(again->path(), "lastViewedPosition"), std::string("P7"));
}

// ---- Watch reports

TEST_F(PickedFiles, AMoveIsFollowedAndTheRecentsKeepTheFile) {
  auto info = Picked();
  manager->recentFilesHandler()->addFileInfo(info);
  const std::string moved = "file:///media/stick/Reports/plan-2.pdf";
  locations->locations[moved].bytes = "%PDF-1.4 moved!";
  ASSERT_TRUE(locations->Report(kURI, {KNLocationEvent::Kind::kMoved, moved}));
  Drain();
  EXPECT_EQ(info->securityScopedURL(), moved);
  EXPECT_EQ(info->name(), "plan-2.pdf");
  EXPECT_EQ(info->size(), 15u);
  EXPECT_EQ(PKNSecurityScopedURLAccessor::shared().count(moved), 1u);
  EXPECT_EQ(PKNSecurityScopedURLAccessor::shared().count(kURI), 0u);
  // The archive holds the new location.
  auto reread = KNStandardRecentFilesHandler::Make("coordinated", recents_folder);
  Drain();
  ASSERT_EQ(reread->cachedEntries().size(), 1u);
  EXPECT_EQ(std::static_pointer_cast<PKNCoordinatedFileInfo>(reread->cachedEntries()[0]->fileInfo())->securityScopedURL(),
            moved);
}

TEST_F(PickedFiles, ChangesAndRemovalsReachTheOpenDocumentOnly) {
  for (bool opened : {false, true}) {
    locations->locations[kURI].bytes = "%PDF-1.4 old";
    locations->locations[kURI].modified = 1000;
    auto info = Picked();
    info->setOpened(opened);
    manager->recentFilesHandler()->addFileInfo(info);
    std::vector<std::string> heard;
    auto modified = platform::dispatch::NotificationCenter::Default().AddObserver(
        PKNDocLoaderManagerReaderNotifications::notificationDocumentExternallyModified, info.get(),
        nullptr, [&](const platform::dispatch::Notification&) { heard.push_back("modified"); });
    auto deleted = platform::dispatch::NotificationCenter::Default().AddObserver(
        PKNDocLoaderManagerReaderNotifications::notificationDocumentExternallyDeleted, info.get(),
        nullptr, [&](const platform::dispatch::Notification&) { heard.push_back("deleted"); });
    events.clear();
    locations->locations[kURI].bytes = "%PDF-1.4 changed";
    locations->locations[kURI].modified = 2000;
    locations->Report(kURI, {KNLocationEvent::Kind::kChanged, ""});
    Drain();
    EXPECT_EQ(info->size(), 16u);
    locations->Report(kURI, {KNLocationEvent::Kind::kDeleted, ""});
    Drain();
    EXPECT_TRUE(manager->recentFilesHandler()->recentEntries().empty());
    if (opened) {
      EXPECT_EQ(heard, (std::vector<std::string>{"modified", "deleted"}));
      EXPECT_EQ(events, (std::vector<std::string>{"Document Picker:File Open:File Modified Externally|Unknown",
                                                  "Document Picker:File Open:File Deleted Externally|Unknown"}));
    } else {
      EXPECT_TRUE(heard.empty());
      EXPECT_TRUE(events.empty());
    }
  }
}

TEST_F(PickedFiles, OurOwnStoreIsNoExternalChange) {
  auto info = Picked();
  info->setOpened(true);
  info->loadWithSuccess(nullptr, nullptr, nullptr);
  Drain();
  info->storeWithSuccess(nullptr, nullptr, nullptr, nullptr);
  Drain();
  events.clear();
  locations->Report(kURI, {KNLocationEvent::Kind::kChanged, ""});
  Drain();
  EXPECT_TRUE(events.empty());
  locations->locations[kURI].modified += 10;  // someone else wrote after us
  locations->Report(kURI, {KNLocationEvent::Kind::kChanged, ""});
  Drain();
  EXPECT_EQ(events, std::vector<std::string>{"Document Picker:File Open:File Modified Externally|Unknown"});
}

TEST_F(PickedFiles, ATornDownFileUnregistersAndReleasesAccess) {
  auto info = Picked();
  EXPECT_TRUE(locations->watched(kURI));
  auto handler = info->filePresenterHandler();
  info.reset();
  EXPECT_FALSE(locations->watched(kURI));
  EXPECT_EQ(PKNSecurityScopedURLAccessor::shared().count(kURI), 0u);
  EXPECT_FALSE(handler->presentedItemURL());
  bool completed = false;
  handler->accommodatePresentedItemDeletion([&](const std::optional<platform::Error>& e) { completed = !e; });
  EXPECT_TRUE(completed);
}

// ---- The back end

TEST_F(PickedFiles, ValidationDropsOnlyFilesThatAreGone) {
  const std::string gone = "file:///gone.pdf", offline = "dav://127.0.0.1:1/offline.pdf", here = kURI;
  locations->locations[offline].presence = KNFileLocations::Presence::kUnknown;
  std::vector<PKNFileInfoPtr> files = {Picked(gone), Picked(offline), Picked(here)};
  std::optional<std::vector<PKNFileInfoPtr>> invalid;
  manager->validateFiles(files, [&](const std::vector<PKNFileInfoPtr>& found) { invalid = found; });
  Drain();
  ASSERT_TRUE(invalid);
  ASSERT_EQ(invalid->size(), 1u);
  EXPECT_EQ((*invalid)[0], files[0]);
}

TEST_F(PickedFiles, TheBackEndAnswersItsTable) {
  EXPECT_EQ(manager->fileSystemId(), "coordinated");
  EXPECT_EQ(manager->uniqueId(), "coordinated");
  EXPECT_EQ(manager->accessibilityIdentifier(), "DocPicker");
  EXPECT_EQ(manager->analyticsFileListType(), "DocPicker");
  EXPECT_FALSE(manager->supportsUploading());
  EXPECT_EQ(manager->fileListViewController(), nullptr);
  std::optional<std::string> reason = "set";
  EXPECT_FALSE(manager->supportsService(static_cast<KNFileServiceType>(7), &reason));
  EXPECT_FALSE(reason);
  std::optional<platform::Error> upload_error;
  manager->uploadFileInfo(nullptr, [&](const PKNFileInfoPtr&, bool, const std::optional<platform::Error>& e) { upload_error = e; },
                          [](const std::shared_ptr<KNProgress>&) { FAIL(); });
  ASSERT_TRUE(upload_error);
  EXPECT_EQ(upload_error->code(), kFeatureUnsupportedErrorCode);
  EXPECT_EQ(KNFileSystemRegistry::shared().fileSystemByUniqueId("coordinated"), manager);
}

// ---- The picker

TEST_F(PickedFiles, ChoosingTheSourcePresentsThePickerAndAPickOpensTheFile) {
  auto viewer = std::make_shared<KNDocumentViewerRecorder>();
  auto previous = KNDocumentViewer::install(viewer);
  platform::ui::RecordingBackEnd back_end({400, 300});
  auto view = std::make_shared<platform::ui::View>();
  back_end.window()->AddSubview(view);  // the source switcher's row
  bool activated = false;
  manager->wasChosenFromView(view.get(), [&] { activated = true; });
  EXPECT_FALSE(activated);
  ASSERT_TRUE(back_end.document_pick_pending());
  EXPECT_EQ(back_end.document_picks().size(), 1u);
  events.clear();
  ASSERT_TRUE(back_end.AnswerDocumentPick(std::string(kURI)));
  Drain();
  EXPECT_EQ(events, std::vector<std::string>{"Document Picker:File Open:Success|Unknown"});
  ASSERT_EQ(viewer->requests().size(), 1u);
  EXPECT_NE(viewer->requests()[0].find("open "), std::string::npos);

  manager->wasChosenFromView(view.get(), nullptr);
  events.clear();
  ASSERT_TRUE(back_end.AnswerDocumentPick(std::nullopt));
  Drain();
  EXPECT_EQ(events, std::vector<std::string>{"Document Picker:Picker:Cancel"});
  EXPECT_EQ(viewer->requests().size(), 1u);

  back_end.set_picks_documents(false);
  EXPECT_FALSE(KNDocumentPicker::shared().presentFromView(*view));
  KNDocumentViewer::install(previous);
}

TEST(PickedURIs, UserInformationNeverShows) {
  EXPECT_EQ(KNURIWithoutUserInfo("dav://me:secret@host:8080/a.pdf"), "dav://host:8080/a.pdf");
  EXPECT_EQ(KNURIWithoutUserInfo("file:///a@b.pdf"), "file:///a@b.pdf");
  EXPECT_EQ(KNURILastPathComponent("smb://h/s/a%20b.pdf#x"), "a b.pdf");
  EXPECT_EQ(KNURIFragment("dav://h/a.pdf#readonly"), std::string("readonly"));
}

}  // namespace
}  // namespace app
