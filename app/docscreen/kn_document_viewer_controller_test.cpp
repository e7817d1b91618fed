// The viewer tool's navigation controller on the recording back end:
// opening later on the main loop, replacing an open document, the record of
// the open document across runs and its restore cases, the failure alerts,
// the default top bar and the tool it answers.
#include "app/docscreen/kn_document_viewer_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/analytics/testing/recorded_analytics.h"
#include "app/docscreen/kn_cross_device_recents.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/files/file_open_utils.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "platform/settings/user_defaults.h"
#include "tests/support/testing.h"

namespace app {
namespace {

using testing::CountedFileInfo;
using testing::ReaderScene;

// A file information whose load answers as told, later.
class LoadingFileInfo final : public PKNFileInfo {
 public:
  // The wrapped CountedFileInfo supplies the name, path and archive form; the other answers are
  // fixed, so the load's outcome is the one thing a test varies.
  explicit LoadingFileInfo(std::string path) : inner_(std::make_shared<CountedFileInfo>(std::move(path))) {}
  std::string archiveKind() const override { return inner_->archiveKind(); }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override { inner_->encodeWithCoder(coder); }
  std::string fileSystemUniqueId() const override { return "local"; }
  std::string name() const override { return inner_->name(); }
  void setName(const std::string&) override {}
  std::string path() const override { return inner_->path(); }
  void setPath(const std::string&) override {}
  platform::settings::Date displayDate() const override { return {}; }
  std::uint64_t size() const override { return 0; }
  bool isDirectory() const override { return false; }
  std::shared_ptr<const platform::ui::Image> icon() const override { return nullptr; }
  // This name takes the place of $CONNECTOR_NAME$ in the offline alert's message, which the
  // failed-load test compares word for word.
  std::string sourceDisplayName() const override { return "Shelf"; }
  bool isReadOnly() const override { return false; }
  bool canAddToRecents() const override { return false; }
  bool canMail() const override { return false; }
  bool canPrint() const override { return false; }
  bool canDelete() const override { return false; }
  bool canRename() const override { return false; }
  bool canDuplicate() const override { return false; }
  bool canMove() const override { return false; }
  bool canMoveToPath(const std::string&) const override { return false; }
  bool canUploadToFileSystem(const KNFileSystemProtocol&) const override { return false; }
  bool fileTypeSupportedForService(KNFileServiceType) const override { return false; }
  bool filenameHasValidCharacters(const std::string&) const override { return true; }
  bool filenameIsValidLength(const std::string&) const override { return true; }
  bool filenameExists(const std::string&) const override { return false; }
  void deleteWithSuccess(KNSuccessBlock, KNFailureBlock) override {}
  void renameWithFilename(const std::string&, KNSuccessBlock, KNFailureBlock) override {}
  void duplicateWithSuccess(KNSuccessBlock, KNFailureBlock) override {}
  bool moveToPath(const std::string&) override { return false; }
  void storeWithSuccess(KNSuccessBlock, KNFailureBlock, KNProgressBlock,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override {}
  std::shared_ptr<PKNFileInfo> copy() const override { return nullptr; }
  // Two informations are the same file when their paths match, whichever objects hold them.
  bool isSameFileAs(const PKNFileInfo& other) const override { return other.path() == path(); }
  // Exactly one of the two blocks runs, and it runs before this returns. The progress block is not
  // called, so a load through this class reports no download. The outcome is read at the moment of
  // the load, so a test sets it before the main loop reaches the open.
  bool loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock) override {
    if (error)
      failure(*error);
    else
      success();
    return true;
  }
  // Empty makes the load succeed; a value is handed to the failure block as it stands.
  std::optional<platform::Error> error;

 private:
  std::shared_ptr<CountedFileInfo> inner_;
};

// A primary screen that notes its activation calls.
class NotingScreen final : public platform::ui::ViewController, public KNToolPrimaryControllerProtocol {
 public:
  // The log is held by reference, so the test's vector has to outlive the screen's last callback.
  explicit NotingScreen(std::vector<std::string>& log) : log_(log) {}
  std::shared_ptr<platform::ui::View> topBarView() override { return nullptr; }
  // This differs from the viewer's own tool on purpose: a test can tell whether the controller's
  // answer came from its top screen or from its fallback.
  const KNTool& tool() const override { return KNTool::comment(); }
  void willDeactivate() override { log_.push_back("willDeactivate"); }
  void didDeactivate() override { log_.push_back("didDeactivate"); }
  // The view callback goes into the same log as the activation calls, so one comparison checks how
  // the two kinds are interleaved.
  void ViewWillDisappear(bool) override { log_.push_back("leaves"); }

 private:
  std::vector<std::string>& log_;
};

// The call itself only marks the open as pending. The screen appears once the loop has run, which
// is why the state is checked once before the wait and once after it.
TEST(DocumentViewer, AFileOpensOnALaterTurnOfTheMainLoopNeverWithinTheCall) {
  ReaderScene s;
  auto info = std::make_shared<CountedFileInfo>(s.pdf("later.pdf"));
  s.viewer().loadAndOpenDocWithFileInfo(info, 0);
  EXPECT_TRUE(s.viewer().documentOpenPending());
  EXPECT_FALSE(s.viewer().documentOpened());
  s.until([&] { return s.shown() != nullptr; });
  ASSERT_NE(s.shown(), nullptr);
  EXPECT_FALSE(s.viewer().documentOpenPending());
  EXPECT_EQ(s.viewer().currentDocFileInfo(), info);
  // The shell is asked to bring the viewer forward before any other request the open leads to,
  // hence the first entry and not the last.
  EXPECT_EQ(s.shell->requests().front(), "activatePrimaryViewController 2");
  // The loader took its own reference; the viewer's was given back.
  EXPECT_EQ(info->references, 1);
}

// The command line's page and password go with the open of their file
// only, once: the page past the end is the last; another file's open leaves
// them waiting.
TEST(DocumentViewer, TheRequestedPageAndPasswordGoWithTheirFilesOpenOnce) {
  if (!app::testing::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf not installed";
  ReaderScene s;
  // A locked file: only the password asked for opens it without a prompt
  // (the loader itself may come and go within one turn of the loop).
  const std::string four = (s.dir / "four.pdf").string();
  // The file's user password is "secret" and its owner password "owner". The exit code is asserted
  // because without the locked copy every later check would fail for an unrelated reason.
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --encrypt secret owner 256 -- " + s.pdf("plain.pdf", 4) + " " + four)
                .exit_code,
            0);
  // This file also has four pages, so a request wrongly spent on it would show: page 9 would be
  // held to index 3, where a plain open starts at 0.
  const std::string other = s.pdf("other.pdf", 4);
  s.viewer().setOpenRequest({.path = four, .page_index = 9, .password = std::string("secret")});
  s.open(std::make_shared<CountedFileInfo>(other));
  ASSERT_NE(s.shown(), nullptr);
  EXPECT_EQ(static_cast<folivo::PKNDocumentViewControllerBase*>(s.shown())->initialPosition().pageIndex, 0);
  // The open of the other file has finished and the request is still there, since its path did not
  // match.
  ASSERT_TRUE(s.viewer().openRequest());
  // Until the file's own screen or a prompt is up: the open's first step
  // replaces what shows, so a screen shown after it is the new file's.
  const auto OpenedOrAsked = [&] {
    return s.alert() != nullptr || (!s.viewer().documentOpenPending() && s.shown() != nullptr);
  };
  s.viewer().loadAndOpenDocWithFileInfo(std::make_shared<CountedFileInfo>(four), 0);
  ASSERT_TRUE(s.until(OpenedOrAsked));
  EXPECT_EQ(s.alert(), nullptr) << "the password asked for opens the file";
  ASSERT_NE(s.shown(), nullptr);
  // Index 9 lies past the end of a four-page file, so it is held to the last page, index 3.
  EXPECT_EQ(static_cast<folivo::PKNDocumentViewControllerBase*>(s.shown())->initialPosition().pageIndex, 3);
  // Taken once: the next open of the same file is a plain one.
  EXPECT_FALSE(s.viewer().openRequest());
}

// A page asked for holds against where the file was last read: the
// screen's first layout already shows it, at the page's top (the stored
// offset and zoom were another page's). A zoom and a mode asked for come
// with it; without a page the file's own page is kept.
TEST(DocumentViewer, TheFirstLayoutShowsThePageZoomAndModeAskedForNotTheStoredPlace) {
  ReaderScene s;
  // Pages large enough that a zoom of 2 is more than the fit.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 >>"};
  // The catalog and the page tree are objects 1 and 2, so these six pages become objects 3 to 8,
  // the ones Kids names.
  for (int i = 0; i < 6; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2000 2000] >>");
  const std::string file = s.write("stored.pdf", folivo::testing::WritePdf(objects));
  // The stored place is page index 4 at zoom 6 in continuous mode. No case asks for page 4 or zoom
  // 6, so a value carried over from here by mistake cannot pass for the requested one.
  const folivo::KNLastViewedPosition stored{4, {0, 2600}, 6.0, 0, static_cast<std::int32_t>(folivo::PDFViewMode::Continuous)};
  // A page of -1, a zoom of 0 and the Invalid mode each mean "not asked for". Page 40 of six is
  // held to index 5; with no page asked for, the stored index 4 is expected; with no mode asked
  // for, the stored continuous mode is.
  struct Case {
    std::int32_t page_index;
    double zoom;
    folivo::PDFViewMode mode;
    std::int32_t page_shown;
    folivo::PDFViewMode mode_shown;
  } cases[] = {
      {1, 0, folivo::PDFViewMode::Invalid, 1, folivo::PDFViewMode::Continuous},
      {0, 0, folivo::PDFViewMode::Invalid, 0, folivo::PDFViewMode::Continuous},
      {40, 0, folivo::PDFViewMode::Invalid, 5, folivo::PDFViewMode::Continuous},
      {2, 0, folivo::PDFViewMode::SinglePage, 2, folivo::PDFViewMode::SinglePage},
      {3, 2.0, folivo::PDFViewMode::Invalid, 3, folivo::PDFViewMode::Continuous},
      {-1, 0, folivo::PDFViewMode::SinglePage, 4, folivo::PDFViewMode::SinglePage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page_index);
    // The order matters: the previous case's document closes first, then the position is stored,
    // then the file opens. Each case so starts from the same stored place, whatever the one before
    // it left behind.
    s.viewer().closeDocument();
    FileOpenUtils::shared().setLastViewedPosition(stored, file);
    KNDocumentViewerController::OpenRequest request{.path = file, .page_index = c.page_index, .zoom = c.zoom};
    // Without a mode, the request keeps its default view_mode, which stands for the mode the file
    // was read in.
    if (c.mode != folivo::PDFViewMode::Invalid) request.view_mode = static_cast<std::int32_t>(c.mode);
    s.viewer().setOpenRequest(request);
    s.open(std::make_shared<CountedFileInfo>(file));
    auto* screen = dynamic_cast<folivo::PKNDocumentViewControllerBase*>(s.shown());
    ASSERT_NE(screen, nullptr);
    folivo::KNDocViewManager* manager = screen->docViewManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getViewMode(), c.mode_shown);
    EXPECT_EQ(manager->getCurrentPageIndex(), c.page_shown);
    if (c.zoom > 0) {
      // The requested zoom has to be above the fit for the next check to prove anything; if 2 were
      // the fit itself, an ignored request would pass too.
      ASSERT_LT(manager->getMinimumScale(), c.zoom);
      EXPECT_DOUBLE_EQ(manager->getZoom(), c.zoom);
    }
    // With a page but no zoom, the screen falls to the fit and not to the stored zoom of 6. The
    // case without a page is left out, because there the page comes from the stored place.
    if (c.page_index >= 0 && c.zoom == 0) {
      EXPECT_DOUBLE_EQ(manager->getZoom(), manager->getMinimumScale());
    }
  }
}

TEST(DocumentViewer, ReplacingTheOpenScreenTellsItBeforeAndAfterAndDepartingScreensLeaveTopmostFirst) {
  ReaderScene s;
  std::vector<std::string> log_a, log_b;
  auto a = std::make_shared<NotingScreen>(log_a), b = std::make_shared<NotingScreen>(log_b);
  // The last controller in the list is the top one, so b is on show and a lies beneath it.
  s.viewer().setViewControllers({a, b});
  s.settle();
  // The viewer forwards the question to its top screen, which answers the comment tool.
  EXPECT_EQ(&s.viewer().tool(), &KNTool::comment());
  // Emptying the stack makes both screens depart in one change, which is the case where the order
  // of leaving can be seen.
  s.viewer().setViewControllers({});
  s.settle();
  // Only the top screen hears the activation calls; it leaves first.
  EXPECT_EQ(log_b, (std::vector<std::string>{"willDeactivate", "leaves", "didDeactivate"}));
  // The lower screen may still note that it leaves; what it must not hear is the deactivation,
  // which belongs to the top screen alone.
  EXPECT_TRUE(std::find(log_a.begin(), log_a.end(), "willDeactivate") == log_a.end());
  // With no screen left to forward to, the controller answers its own tool.
  EXPECT_EQ(&s.viewer().tool(), &KNTool::viewer());
}

TEST(DocumentViewer, OpeningAnotherFileReplacesTheOpenDocumentWithoutAPrompt) {
  ReaderScene s;
  auto first = std::make_shared<CountedFileInfo>(s.pdf("first.pdf"));
  auto second = std::make_shared<CountedFileInfo>(s.pdf("second.pdf"));
  s.open(first);
  ASSERT_NE(s.shown(), nullptr);
  // The first document is deliberately not closed here: the open has to replace it by itself.
  s.open(second);
  s.settle();
  // One controller means the new document took the stack over and was not pushed on top of the old
  // one.
  EXPECT_EQ(s.viewer().view_controllers().size(), 1u);
  EXPECT_EQ(s.viewer().currentDocFileInfo(), second);
  EXPECT_EQ(s.alert(), nullptr);
  // The first document closed and gave its file back.
  EXPECT_EQ(first->references, 0);
  // A second entry would mean that the replaced document's loader was still alive.
  EXPECT_EQ(folivo::PKNDocLoaderManagerReader::liveList().size(), 1u);
}

TEST(DocumentViewer, TheFirstDocumentEverOpenedIsMarkedReported) {
  ReaderScene s;
  // The flag lives in the standard defaults, so it is removed first; a value left from an earlier
  // open would let the test pass without the open setting it.
  platform::settings::UserDefaults::Standard().RemoveObject("analyticsHasReportedFirstDoc");
  s.open(std::make_shared<CountedFileInfo>(s.pdf("one.pdf")));
  EXPECT_TRUE(platform::settings::UserDefaults::Standard().BoolForKey("analyticsHasReportedFirstDoc"));
}

// A local file opened again loses the link to its old cloud copy (files
// that never join the cross-device list ask nothing); the first document
// ever opened is reported as Dropbox's first only when it comes from there.
TEST(DocumentViewer, AnOpenClearsALocalFilesCloudLinkAndOnlyAFirstDropboxDocumentIsReported) {
  // Each row pairs what the file says of itself with the two effects expected. A file whose source
  // is unknown still has its link cleared when it can join the list, but is not reported; both
  // Dropbox kinds are reported when they are the first document.
  struct Row {
    const char* name;
    bool roamlink;
    std::optional<std::string> source;
    bool first;
    bool link_cleared, reported;
  };
  const Row rows[] = {
      {"local.pdf", true, "Local", true, true, false},
      {"dropbox.pdf", false, "Dropbox", true, false, true},
      {"external.pdf", false, "Dropbox External", true, false, true},
      {"later.pdf", false, "Dropbox", false, false, false},
      {"unknown.pdf", true, std::nullopt, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReaderScene s;
    testing::RecordedAnalytics analytics;
    auto recents = std::make_shared<KNCrossDeviceRecentsRecorder>();
    // The recorder is installed for the whole process, so the one it replaces is kept and put back
    // at the end of the row.
    const std::shared_ptr<KNCrossDeviceRecents> previous = KNCrossDeviceRecents::install(recents);
    platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
    // The flag is forced either way, so a row does not depend on the one before it. The "later"
    // row comes from Dropbox and still reports nothing, because the flag is already set.
    if (row.first)
      defaults.RemoveObject("analyticsHasReportedFirstDoc");
    else
      defaults.SetBool("analyticsHasReportedFirstDoc", true);
    auto info = std::make_shared<CountedFileInfo>(s.pdf(row.name));
    info->roamlink = row.roamlink;
    info->source_type = row.source;
    s.open(info);
    ASSERT_NE(s.shown(), nullptr);
    const std::vector<std::string> requests = recents->requests();
    // The recorder's "open" entry for this path is the request that clears the link. Counting it
    // exactly also catches a request sent twice.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "open " + info->path()), row.link_cleared ? 1 : 0);
    const std::vector<std::string> events = analytics.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), KNZFKAnalytics::DROPBOX_FIRST_DOCUMENT_OPENED()),
              row.reported ? 1 : 0);
    // The flag is set even when nothing was reported. A local first document therefore uses up the
    // chance, and a Dropbox document opened after it is no longer the first.
    EXPECT_TRUE(defaults.BoolForKey("analyticsHasReportedFirstDoc"));
    KNCrossDeviceRecents::install(previous);
  }
}

TEST(DocumentViewer, CloseOnAnEmptyStackKeepsTheDecodedFileAndReinstallsTheDefaultBar) {
  ReaderScene s;
  auto info = std::make_shared<testing::TestFileInfo>(s.pdf("kept.pdf"), "local");
  s.open(info);
  // The record is written while the document is open; written after the close it would be removed
  // instead, and there would be nothing to decode below.
  ASSERT_TRUE(s.viewer().encodeStateInfo());
  s.viewer().closeDocument();
  // Closing a document that shows forgets its file, so the information found after the decode can
  // only have come from the record.
  EXPECT_EQ(s.viewer().currentDocFileInfo(), nullptr);
  // Decoding fills in the current file without opening it: the stack stays empty while the
  // information is set.
  s.viewer().decodeStateInfo();
  ASSERT_NE(s.viewer().currentDocFileInfo(), nullptr);
  EXPECT_EQ(s.viewer().currentDocFileInfo()->path(), info->path());
  // This close finds no screen to remove. The decoded information has to survive it, since
  // restoreState still needs it to reopen the file.
  s.viewer().closeDocument();
  EXPECT_NE(s.viewer().currentDocFileInfo(), nullptr);
  // Exactly one subview shows that installing the default bar again replaces it and does not stack
  // a second copy.
  ASSERT_EQ(s.viewer().topBarView()->subviews().size(), 1u);
  EXPECT_EQ(s.viewer().topBarView()->subviews().front(), s.viewer().defaultTopBarViewController()->shared_view());
  EXPECT_EQ(&s.viewer().tool(), &KNTool::viewer());
}

TEST(DocumentViewer, RestoreReopensTheRecordedFileOnlyAfterACleanExit) {
  // clean says whether the marker is left in place, open_now whether another document is opened
  // between the decode and the restore, and opens whether the recorded file should come back.
  struct Row {
    const char* name;
    bool clean;
    bool open_now;
    bool opens;
  };
  const Row rows[] = {
      {"after a clean exit the file opens again", true, false, true},
      {"after a crash nothing opens and the record is forgotten", false, false, false},
      {"with a document open nothing changes", true, true, false},
  };
  for (const Row& row : rows) {
    ReaderScene s;
    auto info = std::make_shared<testing::TestFileInfo>(s.pdf("restored.pdf"), "local");
    s.open(info);
    ASSERT_TRUE(s.viewer().encodeStateInfo()) << row.name;
    s.viewer().closeDocument();
    // Taking away only the marker imitates a crash: the record is still there and readable, so it
    // is the missing marker alone that holds the restore back.
    if (!row.clean) std::filesystem::remove(KNDocumentViewerController::stateFolder() + "/clean-exit");
    s.viewer().decodeStateInfo();
    EXPECT_EQ(s.viewer().previousRunEndedCleanly(), row.clean) << row.name;
    // This run counts as unclean until it writes its record.
    EXPECT_FALSE(std::filesystem::exists(KNDocumentViewerController::stateFolder() + "/clean-exit")) << row.name;
    auto other = std::make_shared<CountedFileInfo>(s.pdf("other.pdf"));
    if (row.open_now) s.open(other);
    // This is read after the optional open, so in the last row it is the other file's information
    // and not the recorded one. That is the value the restore must leave untouched.
    const auto decoded = s.viewer().currentDocFileInfo();
    s.viewer().restoreState();
    // When the restore starts no open, nothing is pending and this wait ends at once; settling
    // afterwards gives a wrongly started open the chance to show itself.
    s.until([&] { return !s.viewer().documentOpenPending(); });
    s.settle();
    if (row.opens) {
      ASSERT_NE(s.shown(), nullptr) << row.name;
      EXPECT_EQ(s.viewer().currentDocFileInfo()->path(), info->path()) << row.name;
    } else if (row.open_now) {
      EXPECT_EQ(s.viewer().currentDocFileInfo(), decoded) << row.name;
    } else {
      EXPECT_EQ(s.shown(), nullptr) << row.name;
      // After an unclean exit the decoded information is dropped as well, so the file is not
      // offered again later in the run.
      EXPECT_EQ(s.viewer().currentDocFileInfo(), nullptr) << row.name;
    }
  }
}

// The launch asks before the record is read whether the run before
// crashed: a first run (no state folder yet) did not; a run that began and
// never wrote its marker did.
TEST(DocumentViewer, ACrashIsARunBegunWithoutItsCleanExitMarker) {
  ReaderScene s;
  // The value is copied into a string because the pointer getenv returns may stop being valid once
  // setenv changes the variable.
  const std::string kept = std::getenv("XDG_STATE_HOME");
  folivo::testing::TemporaryDirectory fresh;
  // The folder named here does not exist yet, only its temporary parent does, which makes this
  // look like a first run.
  setenv("XDG_STATE_HOME", (fresh.path() / "state").c_str(), 1);
  EXPECT_FALSE(KNDocumentViewerController::previousRunCrashed());
  // Decoding with no record still creates the state folder and leaves no marker in it. From here
  // on the run counts as begun, so the same question now answers yes.
  s.viewer().decodeStateInfo();
  EXPECT_TRUE(KNDocumentViewerController::previousRunCrashed());
  // Nothing is open, so there is no file to record, yet the call succeeds and the marker is
  // written.
  ASSERT_TRUE(s.viewer().encodeStateInfo());
  EXPECT_FALSE(KNDocumentViewerController::previousRunCrashed());
  // The decode remembers the marker before removing it. The two answers then differ:
  // previousRunEndedCleanly keeps what was read, while previousRunCrashed looks at the disk again
  // and sees this run's missing marker. That is why the latter has to be asked before the decode.
  s.viewer().decodeStateInfo();
  EXPECT_TRUE(s.viewer().previousRunEndedCleanly());
  EXPECT_TRUE(KNDocumentViewerController::previousRunCrashed());
  setenv("XDG_STATE_HOME", kept.c_str(), 1);
}

TEST(DocumentViewer, AFailedLoadShowsItsAlertUnlessTheUserCancelled) {
  // A row without a title expects no alert at all.
  struct Row {
    const char* name;
    std::optional<platform::Error> error;
    std::optional<std::string> title, message;
  };
  // The offline error has its own title and a message naming the file's source; another error gets
  // the general title with its own description as the message. A cancel by the user is no failure
  // to report.
  const Row rows[] = {
      {"offline", platform::Error(kURLErrorDomain, -1009),
       KNString::IDS_NETWORK_UNAVAILABLE_ERROR(),
       replacingTokens(KNString::IDS_CLOUD_OFFLINE(), {{"$CONNECTOR_NAME$", "Shelf"}})},
      {"other", platform::Error("Other", 5, {{KNLocalizedDescriptionKey, std::string("The copy went wrong.")}}),
       KNString::IDS_OPEN_DOCUMENT_ERROR(), std::string("The copy went wrong.")},
      {"cancelled", errorForUserCancelled(), std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    ReaderScene s;
    auto info = std::make_shared<LoadingFileInfo>(s.pdf("load.pdf"));
    info->error = row.error;
    s.viewer().loadAndOpenDocWithFileInfo(info, 0);
    s.settle();
    EXPECT_FALSE(s.viewer().documentOpenPending()) << row.name;
    EXPECT_FALSE(s.viewer().documentOpened()) << row.name;
    if (!row.title) {
      EXPECT_EQ(s.alert(), nullptr) << row.name;
      // There is no alert to answer in this row, so the steps below do not apply.
      continue;
    }
    ASSERT_NE(s.alert(), nullptr) << row.name;
    EXPECT_EQ(s.alert()->title(), *row.title) << row.name;
    EXPECT_EQ(s.alert()->message(), *row.message) << row.name;
    // OK leads back to the file browser.
    s.alert()->TriggerAction(KNString::IDS_OK_STR());
    s.settle();
    EXPECT_EQ(s.shell->requests().back(), "activatePrimaryViewController 3") << row.name;
  }
}

TEST(DocumentViewer, AFailedLoadLeavesADocumentOpenedMeanwhileAlone) {
  ReaderScene s;
  auto shown = std::make_shared<CountedFileInfo>(s.pdf("shown.pdf"));
  s.open(shown);
  ASSERT_NE(s.shown(), nullptr);
  auto failing = std::make_shared<LoadingFileInfo>(s.pdf("failing.pdf"));
  // This error has no description and is not a cancel, so it takes the reporting path while a
  // document is on show.
  failing->error = platform::Error("Other", 5);
  s.viewer().loadAndOpenDocWithFileInfo(failing, 0);
  s.settle();
  EXPECT_NE(s.shown(), nullptr);
  // The file that failed to load must not become the current one; the information still belongs to
  // the document that shows.
  EXPECT_EQ(s.viewer().currentDocFileInfo(), shown);
}

TEST(DocumentViewer, TheDefaultTopBarOffersTheToolsAndBack) {
  ReaderScene s;
  auto& bar = *s.viewer().defaultTopBarViewController();
  bar.updateState();
  EXPECT_TRUE(bar.showToolSwitcherButton());
  EXPECT_TRUE(bar.showBackButton());
  // The button is pressed through its control action, so the whole path is covered: the bar, the
  // viewer as its delegate, then the shell.
  bar.toolSwitcherButton()->SendActions(platform::ui::ControlEvent::kPrimaryAction);
  EXPECT_EQ(s.shell->requests().back(), "showToolsMenu");
  bar.backLabelButton()->SendActions(platform::ui::ControlEvent::kPrimaryAction);
  // Back with nothing open makes the same request as OK on a failed load's alert: the file
  // browser, by transition 3.
  EXPECT_EQ(s.shell->requests().back(), "activatePrimaryViewController 3");
}

}  // namespace
}  // namespace app
