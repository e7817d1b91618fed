// The reader's loader manager on the recording back end: which files open
// as PDFs, the live list as a stack, the position stored with the file,
// attachments keeping nothing, the user bookmarks kept across a close and
// a reopen, the write-back of a changed file and the
// release of its reference at each end of a store, the password prompt
// (Open disabled until typed, three tries, cancel, never-prompt), and the
// copy offered for a file changed elsewhere.
#include "app/docscreen/pkn_doc_loader_manager_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <utime.h>

#include <filesystem>

#include "app/analytics/testing/recorded_analytics.h"
#include "app/docscreen/kn_cross_device_recents.h"
#include "app/docscreen/kn_doc_view_manager_reader.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/files/file_open_utils.h"
#include "app/files/pkn_local_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/text_field.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_document.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pkn_user_bookmark_manager.h"

namespace folivo {
namespace {

using app::testing::CountedFileInfo;
using app::testing::ReaderScene;
namespace fs = std::filesystem;

// Each row writes its own file in the scene's folder, so a case is added by adding a row. The rows
// with empty bytes leave the name as the only evidence, and the rows with other endings leave the
// content as the only evidence.
TEST(ReaderFiles, AFileIsAPdfByItsNameInAnyCaseOrByItsFirstKilobyte) {
  ReaderScene s;
  const std::string header = "%PDF-1.7\n";
  struct Row {
    const char* name;
    std::string bytes;
    bool pdf;
  };
  // The boundary pair is worked out from the five bytes of the marker: after 1,019 spaces it fills
  // bytes 1,020 to 1,024 and counts, while after 1,020 spaces its last byte is number 1,025 and
  // the file is refused.
  const std::vector<Row> rows = {
      {"a.pdf", "", true},
      {"CAPITALS.PDF", "", true},
      {"Mixed.Pdf", "", true},
      {"letter.pdf.txt", "hello", false},
      {"named-otherwise.txt", header + "rest", true},
      {"no-extension", header, true},
      {"late-header.bin", std::string(1019, ' ') + "%PDF-", true},  // ends at byte 1,024
      {"too-late.bin", std::string(1020, ' ') + "%PDF-", false},
      {"empty.txt", "", false},
  };
  for (const Row& row : rows) EXPECT_EQ(isPDFFile(s.write(row.name, row.bytes)), row.pdf) << row.name;
  // The name does not settle it here, so the content has to be read. A file that cannot be opened
  // must give false rather than throw.
  EXPECT_FALSE(isPDFFile((s.dir / "missing.txt").string()));
}

TEST(ReaderFiles, APdfWithAnotherNameOpensAsAPdf) {
  ReaderScene s;
  // The ending is not ".pdf", so the open can succeed only through the header found in the bytes.
  const std::string path = s.pdf("scan.download");
  s.open(std::make_shared<CountedFileInfo>(path));
  EXPECT_NE(s.shown(), nullptr);
}

TEST(ReaderLiveList, OpeningOverADocumentDemotesItAndClosingTheNewOneBringsItBack) {
  ReaderScene s;
  auto a = std::make_shared<CountedFileInfo>(s.pdf("a.pdf"));
  auto b = std::make_shared<CountedFileInfo>(s.pdf("b.pdf"));
  s.open(a);
  ASSERT_NE(s.shown(), nullptr);
  // Kept as a bare pointer to compare identities later. A's manager stays in the live list while B
  // lies over it, which the checks on the list confirm.
  PKNDocLoaderManagerReader* first = s.manager();
  KNDocument* first_document = first->getDocument();
  EXPECT_EQ(first_document->getState(), DocumentState::Active);
  // B is pushed over A on the viewer's stack.
  s.viewer().pushViewController(std::make_shared<app::PKNDocLoaderControllerReader>(b->pvFile(), 0, -1), false);
  // Waits for all three conditions, since the list holding two managers does not by itself mean
  // that B's document is on show.
  s.until([&] { return PKNDocLoaderManagerReader::liveList().size() == 2 && s.shown() && s.manager() != first; });
  s.settle();
  // Stops the test on a wrong size, because front() on an empty list would be undefined.
  ASSERT_EQ(PKNDocLoaderManagerReader::liveList().size(), 2u);
  EXPECT_EQ(PKNDocLoaderManagerReader::liveList().front(), first);
  EXPECT_EQ(first_document->getState(), DocumentState::Inactive);
  // Closing B: A is in front again.
  s.viewer().popViewControllerAnimated(false);
  // Taking B off the stack must both destroy its manager, which leaves one in the list, and turn
  // A's document from Inactive back to Active.
  s.settle();
  ASSERT_EQ(PKNDocLoaderManagerReader::liveList().size(), 1u);
  EXPECT_EQ(s.manager(), first);
  EXPECT_EQ(first_document->getState(), DocumentState::Active);
}

TEST(ReaderPositions, AClosedDocumentStoresItsPositionWithTheFileAndAnAttachmentNothing) {
  ReaderScene s;
  struct Row {
    const char* name;
    // An empty value leaves the question of being an attachment unanswered by the file
    // information. The first row shows that such a file is still treated as an ordinary one.
    std::optional<bool> attachment;
    bool stored;
  };
  const Row rows[] = {{"plain.pdf", std::nullopt, true}, {"attached.pdf", true, false}};
  for (const Row& row : rows) {
    const std::string path = s.pdf(row.name, 3);
    auto info = std::make_shared<CountedFileInfo>(path);
    info->attachment = row.attachment;
    s.open(info);
    ASSERT_NE(s.shown(), nullptr) << row.name;
    // Index 2 is the last of the three pages counted from zero. A page other than the first is
    // needed, as a default position of page 0 would otherwise look like a stored one.
    s.manager()->getDocument()->getViewManager()->SetCurrentPageID(
        s.manager()->getDocument()->getViewManager()->getPageID(2), false);
    s.settle();
    s.viewer().closeDocument();
    s.settle();
    // The attribute is read straight from the file, so the check does not depend on the code that
    // wrote it. The next check then reads the position back through the app's own accessor.
    const std::string stored = app::testing::Getfattr(path, "lastViewedPosition");
    EXPECT_EQ(!stored.empty(), row.stored) << row.name;
    if (row.stored) {
      EXPECT_EQ(app::FileOpenUtils::shared().lastViewedPositionForFile(path).pageIndex, 2) << row.name;
    }
    // Nothing was written back: the file did not change.
    EXPECT_EQ(info->stores, 0) << row.name;
    // Each reference taken on the file during the open must have been given back by the time the
    // close has settled, for the attachment too.
    EXPECT_EQ(info->references, 0) << row.name;
  }
}

// A storage with a manager of its own: the screen takes that one.
class OwnBookmarksFileInfo final : public app::testing::TestFileInfo {
 public:
  explicit OwnBookmarksFileInfo(std::string path) : TestFileInfo(std::move(path), "local") {}
  // Keeps the manager it makes, so that the test can check that the screen uses this very object
  // and not an equal one of its own making.
  std::shared_ptr<PKNUserBookmarkManager> makeUserBookmarkManagerWithController(
      std::weak_ptr<PKNDocControllerProtocol> controller) override {
    made = std::make_shared<PKNLocalFileUserBookmarkManager>(std::move(controller), path());
    return made;
  }
  std::shared_ptr<PKNUserBookmarkManager> made;
};

// Gives null when no manager is in front or when its view manager is of another class. The manager
// must already have a document, so callers first check that one is shown.
KNDocViewManagerReader* ReaderViewManager(ReaderScene& s) {
  return s.manager() ? dynamic_cast<KNDocViewManagerReader*>(s.manager()->getDocument()->getViewManager()) : nullptr;
}

// Opens the same path twice with separate file information objects. The bookmark can therefore
// reach the second open only through what was saved at the close, whichever of the three storages
// is used.
TEST(ReaderBookmarks, TheScreensBookmarksAreSavedAtCloseAndReadAtTheNextOpen) {
  enum class Storage { kNoManagerOfItsOwn, kLocalFile, kItsOwnManager };
  const Storage rows[] = {Storage::kNoManagerOfItsOwn, Storage::kLocalFile, Storage::kItsOwnManager};
  for (const Storage row : rows) {
    SCOPED_TRACE(static_cast<int>(row));
    ReaderScene s;
    // A name of its own: where a file refuses attributes, its list is kept
    // by path in the file model's store, which outlives the scene.
    const std::string name = "marked-" + std::to_string(static_cast<int>(row)) + ".pdf";
    const std::string path = s.pdf(name, 4);
    // Makes a new object at each call and reads the file's size at that moment, so it may be
    // called only after the file has been written.
    const auto make_info = [&]() -> app::PKNFileInfoPtr {
      switch (row) {
        case Storage::kNoManagerOfItsOwn: return std::make_shared<CountedFileInfo>(path);
        case Storage::kLocalFile: return app::PKNLocalFileInfo::Make(name, path, std::nullopt, fs::file_size(path));
        case Storage::kItsOwnManager: return std::make_shared<OwnBookmarksFileInfo>(path);
      }
      // Not reached for the three kinds above, each of which returns; it gives the lambda a value
      // on the remaining path.
      return nullptr;
    };
    const app::PKNFileInfoPtr first = make_info();
    s.open(first);
    ASSERT_NE(s.shown(), nullptr);
    KNDocViewManagerReader* view_manager = ReaderViewManager(s);
    ASSERT_NE(view_manager, nullptr);
    const std::shared_ptr<PKNUserBookmarkManager> bookmarks = view_manager->userBookmarkManager();
    ASSERT_NE(bookmarks, nullptr);
    // The downcast is valid only in this row, where make_info built that class.
    if (row == Storage::kItsOwnManager) {
      EXPECT_EQ(bookmarks, static_cast<OwnBookmarksFileInfo&>(*first).made);
    }
    EXPECT_FALSE(bookmarks->hasBookmarks());
    // The zoom and the two ratios all differ, so a mix-up between them would show after the
    // reopen. They are also exact in binary, so writing them as text and reading them back need
    // not lose anything.
    bookmarks->createBookmarkForPageID(view_manager->getPageID(2), 1.5, 0.25, 0.75);
    s.viewer().closeDocument();
    s.settle();
    if (row == Storage::kNoManagerOfItsOwn) {
      // The file's metadata carries the same list (a cloud file keeps it there).
      const auto& metadata = static_cast<CountedFileInfo&>(*first).last_metadata;
      ASSERT_NE(metadata, nullptr);
      ASSERT_TRUE(metadata->userBookmarksJSONString.has_value());
      // Matches the exact text, including the space after the colon. The number is the index
      // counted from zero, the same 2 that was given to getPageID.
      EXPECT_NE(metadata->userBookmarksJSONString->find("\"page-num\": 2"), std::string::npos)
          << *metadata->userBookmarksJSONString;
    }

    s.open(make_info());
    ASSERT_NE(s.shown(), nullptr);
    view_manager = ReaderViewManager(s);
    ASSERT_NE(view_manager, nullptr);
    ASSERT_NE(view_manager->userBookmarkManager(), nullptr);
    const std::vector<PKNUserBookmark>& kept = view_manager->userBookmarkManager()->userBookmarksList();
    // Exactly one entry means that the bookmark was neither lost nor saved twice. The test must
    // stop otherwise, since the lines below read kept[0].
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(view_manager->getPageIndex(kept[0].pageID), 2);
    EXPECT_DOUBLE_EQ(kept[0].zoom, 1.5);
    EXPECT_DOUBLE_EQ(kept[0].xRatio, 0.25);
    EXPECT_DOUBLE_EQ(kept[0].yRatio, 0.75);
    s.viewer().closeDocument();
    s.settle();
    // The list of active toasts is shared by the whole process, so what this row leaves up is
    // dismissed before the next row builds its scene.
    for (const auto& toast : PKNToast::activeToasts()) toast->dismiss();
  }
}

// The four rows cover the ways a store can end: success, twice, the user's cancel, and a failure.
// A cancel counts as an error to the store but shows no alert; only the failure asks the user what
// to do.
TEST(ReaderWriteBack, AChangedFileIsStoredAndEveryEndOfTheStoreReleasesItsReference) {
  struct Row {
    const char* name;
    // With the size unchanged, the modification time is the only sign that the file was written,
    // so these rows test that half of the comparison.
    bool same_size_edit;
    std::optional<platform::Error> error;
    bool alert;
  };
  const Row rows[] = {
      {"an edit of the same size", true, std::nullopt, false},
      {"a longer file", false, std::nullopt, false},
      {"a store the user cancelled", true, app::errorForUserCancelled(), false},
      {"a store that failed", true, platform::Error("Store", 7), true},
  };
  for (const Row& row : rows) {
    ReaderScene s;
    const std::string path = s.pdf("changed.pdf");
    auto info = std::make_shared<CountedFileInfo>(path);
    info->store_error = row.error;
    s.open(info);
    ASSERT_NE(s.shown(), nullptr) << row.name;
    // Someone writes the file: the same length with another time, or more.
    std::string bytes = folivo::testing::ReadFile(path);
    // One branch overwrites the second byte from the end and keeps the length; the other appends
    // eight bytes that form a PDF comment line, so the file grows.
    if (row.same_size_edit)
      bytes[bytes.size() - 2] = 'X';
    else
      bytes += "\n% more\n";
    // The stream is a temporary that is flushed and closed at the end of this statement. It must
    // be closed before the time is set below, or a later flush would replace that time with the
    // current one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The first entry is the access time and the second the modification time. The latter is fixed
    // at one billion seconds after the epoch, older than the time recorded at the open, so the
    // change is seen only if any difference counts and not just a newer time.
    struct timespec times[2] = {{0, UTIME_NOW}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    s.viewer().closeDocument();
    s.settle();
    // Counts attempts, not successes, so the cancelled and the failed store give 1 as well.
    EXPECT_EQ(info->stores, 1) << row.name;
    // A changed file goes through the store alone; the separate metadata update belongs to the
    // unchanged file.
    EXPECT_EQ(info->metadata_updates, 0) << row.name;
    EXPECT_EQ(s.alert() != nullptr, row.alert) << row.name;
    if (row.alert) {
      EXPECT_EQ(s.alert()->title(), app::KNString::IDS_UNABLE_TO_SAVE_TITLE_STR()) << row.name;
      EXPECT_EQ(info->references, 1) << row.name;  // held while the alert asks
      // Discarding the changes is what ends the failed store, and only then may the reference held
      // for the alert drop to zero.
      EXPECT_TRUE(s.alert()->TriggerAction(app::KNString::IDS_DISCARD_STR()));
      s.settle();
    }
    EXPECT_EQ(info->references, 0) << row.name;
    for (const auto& toast : PKNToast::activeToasts()) toast->dismiss();
  }
}

// Writes the file anew, the same length, with another time.
void TouchWithSameSize(const std::string& path) {
  // The file must hold at least two bytes, since the index is the size less two.
  std::string bytes = folivo::testing::ReadFile(path);
  bytes[bytes.size() - 2] = 'X';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  struct timespec times[2] = {{0, UTIME_NOW}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The close has to take another route for this kind of file: a task is queued in place of a direct
// store, and it must carry the reading position because it may run long after the screen is gone.
TEST(ReaderWriteBack, AChangedFileOfAnOutboxKindIsQueuedWithItsPageAndTheChangeIsReported) {
  ReaderScene s;
  app::testing::RecordedAnalytics analytics;
  // A queue that starts nothing (the app is in the background).
  KNOutboxQueue::Options options;
  options.in_background = [] { return true; };
  options.now = [] { return 1.0e9; };
  // The shared queue belongs to the whole process, so the earlier one is kept here and put back at
  // the end for the tests that follow.
  const std::shared_ptr<KNOutboxQueue> previous = KNOutboxQueue::shared();
  KNOutboxQueue::setShared(KNOutboxQueue::make(options));
  // Starts from an empty queue, so that the single task counted below can only come from this
  // close.
  KNOutboxQueue::shared()->clearQueue();
  const std::string path = s.pdf("dropbox.pdf", 3);
  auto info = std::make_shared<CountedFileInfo>(path);
  info->outbox = true;
  info->source_type = "Dropbox";
  s.open(info);
  ASSERT_NE(s.shown(), nullptr);
  KNDocViewManager* view = s.manager()->getDocument()->getViewManager();
  view->SetCurrentPageID(view->getPageID(2), false);
  s.settle();
  // The file is changed after the open has recorded its stamp and before the close compares it; in
  // any other order there would be no change to find.
  TouchWithSameSize(path);
  s.viewer().closeDocument();
  s.settle();
  EXPECT_EQ(info->stores, 0);  // the outbox stores it, not the screen
  ASSERT_EQ(KNOutboxQueue::shared()->tasks().size(), 1u);
  // The cast also checks the kind of the task, giving null for anything but a store.
  const auto* task = dynamic_cast<const KNOutboxTaskStore*>(KNOutboxQueue::shared()->tasks().front().get());
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(task->storeMetaData());
  EXPECT_EQ(task->storeMetaData()->lastViewedPageIndex, 2);
  const std::vector<std::string> events = analytics.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "Document Modified"), events.end());
  // Queuing the task must not leave the screen's own reference behind.
  EXPECT_EQ(info->references, 0);
  KNOutboxQueue::shared()->clearQueue();
  KNOutboxQueue::setShared(previous);
}

TEST(ReaderCrossDeviceRecents, AShownFileJoinsThemAndALocalFileClosedIsRecorded) {
  struct Row {
    const char* name;
    // Without roamlink nothing is requested at all. Without recents the "open" request remains but
    // "add" and "local" do not. An attachment loses only the "local" request made at its close.
    bool recents, roamlink, attachment;
    // "open" (its old cloud link cleared) and "add" at the open, "local"
    // at the close
    std::vector<std::string> requests;
  };
  const std::vector<Row> rows = {
      {"a local file", true, true, false, {"open", "add", "local"}},
      {"a kind that does not travel", true, false, false, {}},
      {"a kind kept out of the recents", false, true, false, {"open"}},
      {"an attachment keeps nothing at its close", true, true, true, {"open", "add"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReaderScene s;
    auto recorder = std::make_shared<app::KNCrossDeviceRecentsRecorder>();
    // Installed before the open, so that the first requests are recorded too; the recorder it
    // replaces is put back at the end of each row.
    const auto previous = app::KNCrossDeviceRecents::install(recorder);
    const std::string path = s.pdf("roaming.pdf");
    auto info = std::make_shared<CountedFileInfo>(path);
    info->recents = row.recents;
    info->roamlink = row.roamlink;
    info->attachment = row.attachment;
    s.open(info);
    ASSERT_NE(s.shown(), nullptr);
    s.viewer().closeDocument();
    s.settle();
    std::vector<std::string> expected;
    // Turns the short names into the recorder's full lines. For the first row these are "open",
    // the path; "add", the path and two dashes; and "local", the path. The comparison below is of
    // whole lists, so the order counts as well.
    for (const std::string& kind : row.requests)
      expected.push_back(kind == "add" ? "add " + path + " - -" : kind + " " + path);
    EXPECT_EQ(recorder->requests(), expected);
    app::KNCrossDeviceRecents::install(previous);
  }
}

// The counterpart of the rows with a changed file: with the same size and time, the close saves
// the metadata once and leaves the contents alone.
TEST(ReaderWriteBack, AnUnchangedFileOnlyUpdatesItsMetadata) {
  ReaderScene s;
  auto info = std::make_shared<CountedFileInfo>(s.pdf("same.pdf"));
  s.open(info);
  s.viewer().closeDocument();
  s.settle();
  EXPECT_EQ(info->stores, 0);
  EXPECT_EQ(info->metadata_updates, 1);
}

class ReaderPassword : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also skips the test's body, so the tests never run without the encrypted file.
    if (!app::testing::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf not installed";
    const std::string plain = s.pdf("plain.pdf");
    locked = (s.dir / "locked.pdf").string();
    // The first word after --encrypt is the user password, the one the tests type to open the
    // file; the second is the owner password.
    ASSERT_EQ(folivo::testing::RunCommand("qpdf --encrypt secret owner 256 -- " + plain + " " + locked).exit_code, 0);
  }
  // Until the prompt is up (its presentation over) or the open ended.
  void waitForPrompt() {
    // The second condition covers an open that has ended without a document, so a test expecting
    // no further prompt does not wait for one. Callers must still check whether there is an alert.
    s.until([&] { return s.alert() != nullptr || (!s.viewer().documentOpenPending() && !s.viewer().documentOpened()); });
    // Not settle: the engine thread sleeps in the request.
    s.m.loop.AdvanceBy(1);
  }
  ReaderScene s;
  std::string locked;
};

TEST_F(ReaderPassword, OpenIsDisabledUntilSomethingIsTypedAndTheRightPasswordOpens) {
  s.viewer().loadAndOpenDocWithFileInfo(std::make_shared<CountedFileInfo>(locked), 0);
  waitForPrompt();
  ASSERT_NE(s.alert(), nullptr);
  platform::ui::AlertController* alert = s.alert();
  EXPECT_EQ(alert->view()->accessibility_identifier(), "PasswordAlert");
  EXPECT_EQ(alert->title(), app::KNString::IDS_PASSWORD_DIALOG_TITLE());
  platform::ui::TextField& field = *alert->text_fields().front();
  EXPECT_TRUE(field.secure_text_entry);
  // The second action is Open, the one that follows the field's text.
  EXPECT_FALSE(alert->actions()[1].enabled);
  field.BecomeFirstResponder();
  ASSERT_TRUE(field.InsertText("s"));
  EXPECT_TRUE(alert->actions()[1].enabled);
  // Deleting the only character must disable Open again: the button follows what the field holds
  // now, not whether something was ever typed.
  field.KeyPressed("Backspace");
  EXPECT_FALSE(alert->actions()[1].enabled);
  ASSERT_TRUE(field.InsertText("secret"));
  // Holds the field beyond the life of the alert, so that its text can still be read after the
  // password was handed on and shown to be wiped.
  std::shared_ptr<platform::ui::TextField> held = alert->text_fields().front();
  EXPECT_TRUE(alert->TriggerAction(app::KNString::IDS_OPEN_STR()));
  s.until([&] { return s.shown() != nullptr; });
  EXPECT_NE(s.shown(), nullptr);
  EXPECT_EQ(held->text(), "");
}

TEST_F(ReaderPassword, ThreeWrongPasswordsEndTheOpen) {
  s.viewer().loadAndOpenDocWithFileInfo(std::make_shared<CountedFileInfo>(locked), 0);
  int prompts = 0;
  // The limit of five is above the three prompts expected, so a fourth prompt would be counted and
  // fail the check below instead of being hidden by the loop.
  for (int i = 0; i < 5; ++i) {
    waitForPrompt();
    platform::ui::AlertController* alert = s.alert();
    // An alert with no text field is a message and not a prompt, so it ends the count too.
    if (!alert || alert->text_fields().empty()) break;
    ++prompts;
    alert->text_fields().front()->BecomeFirstResponder();
    alert->text_fields().front()->InsertText("wrong");
    EXPECT_TRUE(alert->TriggerAction(app::KNString::IDS_OPEN_STR()));
    // Waits for this prompt to give way, either to the next one or to none, so that the same alert
    // is not answered and counted twice.
    s.until([&] { return s.alert() != alert; });
  }
  EXPECT_EQ(prompts, 3);
  s.settle();
  EXPECT_EQ(s.shown(), nullptr);
}

TEST_F(ReaderPassword, CancelEndsTheOpenAndTheNeverPromptOptionAsksNothing) {
  // Both ways of getting no password must end alike, with one failure notification and an empty
  // viewer. Only the first pass has a prompt to cancel.
  for (std::uint32_t options : {0u, KNDocLoaderManager::kOpenOptionNoPasswordPrompt}) {
    std::vector<std::string> failures;
    // The observation lasts for one pass. It is declared after the list it fills, so it is
    // destroyed first and its block cannot reach a list that is gone.
    platform::dispatch::Observation failure = platform::dispatch::NotificationCenter::Default().AddObserver(
        PKNDocLoaderManagerNotifications::notificationDocumentLoadFailure(), nullptr, nullptr,
        [&](const platform::dispatch::Notification&) { failures.push_back("failure"); });
    s.viewer().loadAndOpenDocWithFileInfo(std::make_shared<CountedFileInfo>(locked), options);
    if (options == 0) {
      waitForPrompt();
      ASSERT_NE(s.alert(), nullptr);
      EXPECT_TRUE(s.alert()->TriggerAction(app::KNString::IDS_CANCEL_STR()));
    }
    s.until([&] { return !failures.empty(); });
    s.settle();
    // Checked after everything has settled, so a failure reported twice would be caught.
    EXPECT_EQ(failures.size(), 1u) << options;
    EXPECT_EQ(s.shown(), nullptr) << options;
    // Back to the file browser; the viewer is empty.
    EXPECT_FALSE(s.viewer().documentOpened()) << options;
    // Closes a message left by the failed open. Left up, it would be taken for the password prompt
    // by waitForPrompt in a later pass.
    if (auto* alert = s.alert(); alert && alert->text_fields().empty()) alert->TriggerAction(app::KNString::IDS_OK_STR());
    s.settle();
  }
}

TEST(ReaderExternalChanges, AFileDeletedElsewhereOffersACopyThatTheDocumentGoesOnWith) {
  ReaderScene s;
  const std::string path = s.pdf("elsewhere.pdf");
  auto info = std::make_shared<CountedFileInfo>(path);
  s.open(info);
  ASSERT_NE(s.shown(), nullptr);
  // A separate object for the same path, so the open document has to recognise its file by
  // something other than the object's identity. It is declared as the base pointer type because
  // that is the type the notification is documented to carry.
  const app::PKNFileInfoPtr changed = std::make_shared<CountedFileInfo>(path);
  platform::dispatch::NotificationCenter::Default().Post(
      PKNDocLoaderManagerReaderNotifications::notificationDocumentExternallyModified(), nullptr,
      {{"object", changed}});
  s.settle();
  ASSERT_NE(s.alert(), nullptr);
  EXPECT_EQ(s.alert()->title(), app::KNString::IDS_EXTERNALLY_MODIFIED_TITLE_STR());
  EXPECT_TRUE(s.alert()->TriggerAction(app::KNString::IDS_READONLY_CREATE_COPY_STR()));
  s.settle();
  // Copies the path into a string of its own, which does not depend on the file object the view
  // came from.
  const std::string now(s.manager()->getFile()->getFilePath().view());
  EXPECT_NE(now, path);
  EXPECT_EQ(fs::path(now).parent_path().string(), app::testing::LocalFilesEnvironment::shared().documents());
  // The original is still on disk in this test, so the copy can be compared with it byte for byte.
  EXPECT_EQ(folivo::testing::ReadFile(now), folivo::testing::ReadFile(path));
  // The old file is given back.
  EXPECT_EQ(info->references, 0);
}

}  // namespace
}  // namespace folivo
