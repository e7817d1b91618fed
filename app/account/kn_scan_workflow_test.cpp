// The scan host on the recording back end: synthetic photos of
// scripts/scan-photos.py through the scan module's screens (fakes over the
// real document work) end as a PDF in the documents folder under a free
// name, qpdf-clean; the share hint's counter; renames; share and save
// answers, switched off, without a file and installed; a failed move into
// the documents folder; the hint itself.
#include "app/account/kn_scan_workflow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_file.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/testing/local_files_environment.h"
#include "app/strings/kn_string.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/ui/coachmarks.h"
#include "pods/emm/emm_application.h"
#include "pods/emm/emm_support.h"
#include "pods/scan/scan_errors.h"
#include "pods/scan/ui/scan_screen_fakes.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Drives whole scan sessions through fake screens and checks the file, error and options that
// reach the caller. The photos are made once for the suite; SetUp then prepares the documents
// folder, window, managed features and hint counter, and Scan walks from capture through preview
// to the finish screen, where each test decides what happens. Work on the main loop runs only when
// a test advances it, so each wait goes through Until. The documents folder, the installed
// callbacks and the managed features outlive a test, so TearDown puts them back.
class ScanHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    photos_ = new std::vector<platform::Image>;
    const std::optional<std::string> python = folivo::testing::PythonWith("cv2, numpy");
    // Without Python and its modules, or when the script fails, photos_ stays an empty vector and
    // SetUp skips each test instead of failing it.
    if (!python) return;
    folivo::testing::TemporaryDirectory dir;
    const std::string script = ShellQuote((folivo::testing::SourceDir() / "scripts/scan-photos.py").string());
    if (RunCommand(*python + " " + script + " make " + ShellQuote(dir.path().string()) +
                   " --count 1 --seed 5 --width 640 --height 480")
            .exit_code != 0)
      return;
    // The images are read into memory here, so the tests do not depend on the local directory
    // outliving this function.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().extension() == ".jpg") photos_->push_back(platform::Image::Read(entry.path()));
  }
  static void TearDownTestSuite() {
    delete photos_;
    photos_ = nullptr;
  }
  void SetUp() override {
    // GoogleTest still calls TearDown after a skip, so the clean-up there has to cope with a setup
    // that stopped here.
    if (photos_->empty()) GTEST_SKIP() << "no synthetic photos (python3 with cv2 and numpy needed)";
    started_ = testing::StartLocalFilesTest();
    documents_ = FileOpenUtils::shared().documentsFolder();
    fs::create_directories(documents_);
    // A record of what was there before the test, so that TearDown deletes only what the test
    // added.
    for (const auto& entry : fs::directory_iterator(documents_)) before_.insert(entry.path());
    back_end_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_.window());
    main_.loop.AdvanceBy(1);
    // Saved before installAtStart puts the app's features in place; TearDown hands the old ones
    // back. Without features the host would refuse both share and save.
    previous_features_ = pods::EMMApplication::shared().feature();
    KNEMMFeatureTrevix::installAtStart();
    // With no stored value the counter reads its default of 1, so each test starts with one hint
    // due, whatever an earlier test spent.
    pods::BBPrefs::shared().defaults().RemoveObject(remainingTimesToShowScanCoachmark.name());
  }
  void TearDown() override {
    // A scan's pipelines may still be delivering on their queues: each
    // document is shut down and waited for, so that none tells this test's
    // main loop, gone with the test, that it has ended.
    for (const auto& document : scans_) {
      bool done = false;
      document->shutdownDocumentWithCompletion([&] { done = true; });
      Until([&] { return done; });
    }
    // The installed functions capture locals of the test body by reference. Left in the
    // process-wide slots, they would refer to variables that no longer exist.
    KNScanWorkflow::installShareMenu(nullptr);
    KNScanWorkflow::installSaveToCloud(nullptr);
    pods::EMMApplication::shared().setFeature(previous_features_);
    ui::Application::Shared().set_key_window(nullptr);
    // The documents folder is the whole program's: the scans go.
    std::error_code ignored;
    // Entries listed in before_ stay and the others go, folders with their contents. The error
    // codes keep a failing clean-up from throwing.
    if (fs::is_directory(documents_, ignored))
      for (const auto& entry : fs::directory_iterator(documents_))
        if (!before_.count(entry.path())) fs::remove_all(entry.path(), ignored);
  }

  // The ended flag is needed because an empty error means success: without it, a completion that
  // has not run would look like a scan that went well.
  struct Ended {
    bool ended = false;
    pods::ScanError error;
    PKNFileInfoPtr file;
    std::uint32_t options = 0;
  };

  // One scan of the photos up to the finish screen, where finish acts.
  std::shared_ptr<KNScanWorkflow> Scan(Ended& result,
                                       const std::function<void(pods::scantest::FakeFinish&)>& finish) {
    // The test keeps its own reference to the fakes, since it has to reach the capture, preview
    // and finish screens as the session creates them.
    auto screens = std::make_shared<pods::scantest::FakeScreens>();
    auto host = KNScanWorkflow::Make(screens);
    // The completion writes into the caller's result by reference, so result must live until the
    // session has ended.
    host->initiateWorkflowFromViewController(
        *root_, [&result](const pods::ScanError& error, const PKNFileInfoPtr& file, std::uint32_t options) {
          result = {true, error, file, options};
        });
    // Kept for TearDown, which shuts each document down before the main loop goes.
    if (host->workflow() && host->workflow()->document()) scans_.push_back(host->workflow()->document());
    main_.loop.AdvanceBy(1);
    EXPECT_TRUE(screens->capture);
    // EXPECT_TRUE records the failure but goes on, and ASSERT_TRUE cannot be used in a function
    // that returns a value, so this return prevents the null dereference below.
    if (!screens->capture) return host;
    bool taken = false;
    // The photos arrive asynchronously. The callback gets the index of the first new page and asks
    // for the review from there, as the capture screen would; taken tells the wait below that this
    // has happened.
    pods::scantest::AddPhotos(*screens->capture, host->workflow()->configuration(), *photos_, [&](std::size_t first) {
      screens->capture->to().imageCaptureControllerReviewFromPageIndex(*screens->capture, first);
      taken = true;
    });
    Until([&] { return taken; });
    main_.loop.AdvanceBy(1);
    // Saving from the preview leads to the finish screen, which may take several turns of the loop
    // to appear.
    screens->preview->to().imagePreviewControllerAction(*screens->preview, pods::kZFKSPreviewSave);
    Until([&] { return screens->finish != nullptr; });
    main_.loop.AdvanceBy(1);
    finish(*screens->finish);
    Until([&] { return result.ended; });
    return host;
  }
  // ASSERT_TRUE leaves only this helper, not the test that called it, so several tests assert the
  // ended flag again before they read the result.
  void Until(const std::function<bool()>& done) { ASSERT_TRUE(pods::scantest::RunMainLoopUntil(main_.loop, done)); }
  // Ends the scan with no new name, so the file keeps the one chosen by the host.
  static void Done(pods::scantest::FakeFinish& finish) {
    finish.to().finishScreenControllerFileNameAction(finish, std::nullopt, pods::kZFKSFinishDone);
  }

  static std::vector<platform::Image>* photos_;
  // Members are destroyed in reverse order, so the loop, declared ahead of scans_ and back_end_,
  // outlives both.
  ui::testing::ManualMainLoop main_;
  std::vector<std::shared_ptr<pods::ZFKScanDocument>> scans_;
  ui::RecordingBackEnd back_end_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  testing::LocalFilesTest started_;
  std::string documents_;
  std::set<fs::path> before_;
  std::shared_ptr<pods::EMMFeature> previous_features_;
};

std::vector<platform::Image>* ScanHost::photos_ = nullptr;

TEST_F(ScanHost, ScansEndInTheDocumentsFolderUnderFreeNamesAndTheHintIsShownOnce) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  Ended first, second;
  auto host1 = Scan(first, Done);
  ASSERT_TRUE(first.ended);
  ASSERT_FALSE(first.error) << pods::ScanErrorDescription(*first.error);
  ASSERT_TRUE(first.file);
  EXPECT_EQ(fs::path(first.file->path()).parent_path(), fs::path(documents_));
  EXPECT_EQ(fs::path(first.file->path()).extension(), ".pdf");
  EXPECT_EQ(first.options, KNScanWorkflow::kShowScanShareCoachmarkOption);
  // The host and the document screen each declare this bit. If the two values drifted apart, the
  // option would be passed on but the hint would not show.
  EXPECT_EQ(first.options, PKNDocumentViewControllerReader::kShowScanShareCoachmarkOption);
  // The first scan took the counter from 1 to 0, so the second one below must come back with
  // options 0.
  EXPECT_EQ(remainingTimesToShowScanCoachmark.get(), 0);
  const auto checked = RunCommand("qpdf --check " + ShellQuote(first.file->path()) + " 2>&1");
  EXPECT_EQ(checked.exit_code, 0) << checked.out;

  // The same date-based name a second time: the free-name search sees the first.
  std::ofstream(documents_ + "/" + host1->workflow()->makeScanFileName() + ".pdf") << "%PDF-1.4\n%%EOF\n";
  // The date-based name was written to the folder just before this scan, so it is taken even if
  // the clock has moved on since the first one.
  auto host2 = Scan(second, Done);
  ASSERT_TRUE(second.file);
  EXPECT_NE(second.file->path(), first.file->path());
  EXPECT_TRUE(fs::exists(first.file->path()));
  EXPECT_TRUE(fs::exists(second.file->path()));
  EXPECT_EQ(second.options, 0u);
  EXPECT_EQ(remainingTimesToShowScanCoachmark.get(), 0);
}

TEST_F(ScanHost, RenamesStayInTheFolderKeepPdfAndReplaceNothing) {
  Ended ended;
  auto host = Scan(ended, Done);
  ASSERT_TRUE(host->finalScanFileInfo());
  pods::ZFKScanWorkflow& workflow = *host->workflow();
  // The content serves as a marker: a rename that replaced this file would lose the word "kept",
  // which is read back at the end.
  std::ofstream(documents_ + "/Taken.pdf") << "kept";
  struct Case {
    std::string name;
    bool ok;
    std::string file;  // the final file's name afterwards
  };
  const std::string scanned = fs::path(host->finalScanFileInfo()->path()).filename().string();
  // The cases run in order on the same scan, so state carries over: once "x" succeeds, the
  // refusals after it must leave "x.pdf". "Taken" is refused because it becomes "Taken.pdf" before
  // the existence test, and "Report.PDF" keeps its capitals.
  for (const Case& c : std::vector<Case>{{"../x", false, scanned},
                                         {"a/b", false, scanned},
                                         {"..", false, scanned},
                                         {"", false, scanned},
                                         {"x", true, "x.pdf"},
                                         {"Taken.pdf", false, "x.pdf"},
                                         {"Taken", false, "x.pdf"},
                                         {"Report.PDF", true, "Report.PDF"}}) {
    SCOPED_TRACE(c.name);
    const std::string before = host->finalScanFileInfo()->path();
    // Two optionals are nested: the outer one tells whether the completion ran, the inner one
    // whether it brought an error. So !*answer means success and **answer is the error itself.
    std::optional<pods::ScanError> answer;
    // True is expected for refused names too, since the return value says only that the host
    // handled the request.
    EXPECT_TRUE(host->scanRenameWithWorkflow(workflow, c.name, [&](const pods::ScanError& e) { answer = e; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(!*answer, c.ok);
    if (*answer) {
      EXPECT_FALSE(pods::ScanErrorDescription(**answer).empty());
    }
    EXPECT_EQ(fs::path(host->finalScanFileInfo()->path()), fs::path(documents_) / c.file);
    EXPECT_TRUE(fs::exists(host->finalScanFileInfo()->path()));
    if (!c.ok) {
      EXPECT_EQ(host->finalScanFileInfo()->path(), before);
    }
    EXPECT_EQ(host->scanEditableFileNameForWorkflow(workflow), c.file);
  }
  EXPECT_FALSE(fs::exists(fs::path(documents_).parent_path() / "x"));
  EXPECT_FALSE(fs::exists(fs::path(documents_) / "a"));
  std::ifstream taken(documents_ + "/Taken.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "kept");
}

TEST_F(ScanHost, ASharedScanEndsWithoutTheHint) {
  std::vector<std::string> shared;
  KNScanWorkflow::installShareMenu([&](const PKNFileInfoPtr& file, const std::shared_ptr<ui::View>&,
                                       KNScanWorkflow::ResultBlock done) {
    shared.push_back(fs::path(file->path()).filename().string());
    // The first answer empties the slot behind done, so the next call must do nothing.
    done(true, file);
    done(true, file);  // a second answer reaches nobody
  });
  Ended ended;
  // The finish screen passes a new name along with the share, and the rename comes first: the menu
  // must already receive "x.pdf". The view may be null because this menu ignores it.
  auto host = Scan(ended, [](pods::scantest::FakeFinish& finish) {
    finish.to().finishScreenControllerShareFromView(finish, nullptr, std::string("x"));
  });
  ASSERT_TRUE(ended.ended);
  EXPECT_FALSE(ended.error);
  EXPECT_EQ(shared, std::vector<std::string>{"x.pdf"});
  ASSERT_TRUE(ended.file);
  EXPECT_EQ(fs::path(ended.file->path()), fs::path(documents_) / "x.pdf");
  EXPECT_TRUE(host->userSharedScan());
  // The share set user_shared_scan_, so the hint is withheld and the counter keeps its 1 for a
  // later scan.
  EXPECT_EQ(ended.options, 0u);
  EXPECT_EQ(remainingTimesToShowScanCoachmark.get(), 1);
}

TEST_F(ScanHost, ShareAndSaveAnswers) {
  Ended ended;
  auto host = Scan(ended, Done);
  ASSERT_TRUE(host->finalScanFileInfo());
  pods::ZFKScanWorkflow& workflow = *host->workflow();
  // Runs one request and insists on exactly one answer, given before the call returns. An empty
  // ScanError in the result stands for success; the same value is the fallback when nothing came,
  // so that front() is not called on an empty vector.
  const auto answer = [](const std::function<bool(pods::ScanErrorCallback)>& call) {
    std::vector<pods::ScanError> answers;
    EXPECT_TRUE(call([&](const pods::ScanError& e) { answers.push_back(e); }));
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? pods::ScanError() : answers.front();
  };
  const auto share = [&](pods::ScanErrorCallback done) {
    return host->scanPresentShareMenuWithWorkflow(workflow, nullptr, std::move(done));
  };
  const auto save = [&](pods::ScanErrorCallback done) { return host->scanSaveToZFWithWorkFlow(workflow, std::move(done)); };

  // Nothing installed by the app: unsupported, not a success.
  pods::ScanError e = answer(share);
  // The managed switches are on here, so the refusal comes from the empty slots.
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code(), kFeatureUnsupportedErrorCode);
  e = answer(save);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code(), kFeatureUnsupportedErrorCode);

  // A menu closed without sharing, an upload that went through.
  std::vector<std::string> uploaded;
  KNScanWorkflow::installShareMenu(
      [](const PKNFileInfoPtr& file, const std::shared_ptr<ui::View>&, KNScanWorkflow::ResultBlock done) {
        done(false, file);
      });
  KNScanWorkflow::installSaveToCloud([&](const std::shared_ptr<folivo::PVFile>& file, KNScanWorkflow::ResultBlock done) {
    ASSERT_TRUE(file);
    // Unwraps the opened file to its path, which is compared below with the host's final file.
    const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(file.get());
    uploaded.push_back(info ? info->path() : "?");
    done(true, info);
  });
  e = answer(share);
  ASSERT_TRUE(e);
  EXPECT_TRUE(isUserCancelled(*e));
  // A cancelled share must not count as shared; the upload that follows does, through the same
  // result block.
  EXPECT_FALSE(host->userSharedScan());
  EXPECT_FALSE(answer(save));
  EXPECT_EQ(uploaded, std::vector<std::string>{host->finalScanFileInfo()->path()});
  EXPECT_TRUE(host->userSharedScan());

  // Without a managed configuration every switch is off.
  pods::EMMApplication::shared().setFeature(nullptr);
  e = answer(share);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->domain(), pods::EMMError::EMMMErrorDomain);
  e = answer(save);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->domain(), pods::EMMError::EMMMErrorDomain);
  // Still the one upload from before: the refused save did not reach the installed function.
  EXPECT_EQ(uploaded.size(), 1u);
}

TEST_F(ScanHost, NoFileNoUpload) {
  // This host has not started a session, so it has no final file. The separate workflow only fills
  // the parameter, which the save does not use.
  auto host = KNScanWorkflow::Make(std::make_shared<pods::scantest::FakeScreens>());
  auto workflow = pods::ZFKScanWorkflow::initWithConfiguration(pods::ZFKScanConfiguration::defaultConfiguration(),
                                                               nullptr, host, nullptr);
  int uploads = 0;
  // With the upload installed and the features set, the missing file is the one reason left for
  // the save to fail.
  KNScanWorkflow::installSaveToCloud([&](const std::shared_ptr<folivo::PVFile>&, KNScanWorkflow::ResultBlock done) {
    ++uploads;
    done(true, nullptr);
  });
  std::vector<pods::ScanError> answers;
  host->scanSaveToZFWithWorkFlow(*workflow, [&](const pods::ScanError& e) { answers.push_back(e); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0]);
  EXPECT_EQ(uploads, 0);
  EXPECT_FALSE(host->userSharedScan());
}

TEST_F(ScanHost, AFailedMoveIntoDocumentsIsReported) {
  // The documents folder replaced by a plain file: nothing can go in.
  const fs::path aside = fs::path(documents_).string() + ".aside";
  // Moved aside rather than deleted, so what the folder held survives the test.
  fs::rename(documents_, aside);
  std::ofstream(documents_) << "not a folder";
  Ended ended;
  auto host = Scan(ended, Done);
  // The folder is put back before the assertions, because a failing ASSERT returns at once and
  // would leave later tests with a plain file in its place.
  fs::remove(documents_);
  fs::rename(aside, documents_);
  ASSERT_TRUE(ended.ended);
  ASSERT_TRUE(ended.error);
  // The words come from the message built in scanCompleteForWorkflow, which shows that the move
  // error, not some other failure, reached the caller.
  EXPECT_NE(pods::ScanErrorDescription(*ended.error).find("documents folder"), std::string::npos);
  // The scan is still whole where it was written, and no hint is spent.
  ASSERT_TRUE(ended.file);
  EXPECT_TRUE(fs::exists(ended.file->path()));
  EXPECT_EQ(ended.options, 0u);
  // The failed-move case is decided before the counter is read, so the hint stays due.
  EXPECT_EQ(remainingTimesToShowScanCoachmark.get(), 1);
}

TEST_F(ScanHost, TheHintPointsDownAtTheShareButton) {
  auto button = std::make_shared<ui::View>();
  button->set_frame({900, 700, 44, 44});
  // The button has to be part of the window's view tree, since the hint is expected to be
  // presented over root_.
  root_->view()->AddSubview(button);
  KNScanWorkflow::presentShareCoachmarkFromView(button);
  main_.loop.AdvanceBy(1);
  // The cast gives null both when nothing is presented and when it is another kind of controller,
  // so one assertion covers both.
  auto* shown = dynamic_cast<pods::BBTextCoachmarkController*>(root_->presented_view_controller());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->textLabel->text(), KNString::IDS_SCAN_SHARE_MENU_COACHMARK_CONTENT());
  EXPECT_EQ(shown->autoDismissTimeout, 10);
  EXPECT_EQ(shown->permittedArrowDirections(), 2u);
  // The popover must be anchored to the button itself, not to the root view that contains it.
  EXPECT_EQ(shown->popover_presentation_controller()->source_view(), button.get());
}

}  // namespace
}  // namespace app
