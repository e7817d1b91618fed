// The cloud list's conversions, mail and print against the test file
// service: which of them a row offers (by the file's type and the managed
// switches), and each action run on a file whose local copy is not there
// yet: downloaded under the progress display, then handed on as a file
// that is there; offline, the toast and nothing sent; a tap on the display
// cancels; a failed download says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/browser/kn_connector_labels.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/cloudstore/open_lanthor_file.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/cloudstore/testing/served_files.h"
#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "platform/files/files.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/print_operation.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/emm/emm_application.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_services.h"
#include "tests/support/testing.h"
#include "viewer/ui/pkn_toast.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::settings::Dictionary;
using platform::settings::Value;

using testing::Sha256Of;

// The managed switches: none at all, or the services registered for the
// cloud store (each on only when registered).
void InstallSwitches(std::optional<std::vector<std::string>> services) {
  // No value and an empty list are different cases: the first installs no feature object at all,
  // the second installs one in which nothing is registered for the store.
  if (!services) {
    pods::EMMApplication::shared().setFeature(nullptr);
    return;
  }
  auto features = KNEMMFeatureTrevix::featureTrevix();
  if (!services->empty()) features->registerFileSystemId("lanthor", *services);
  pods::EMMApplication::shared().setFeature(features);
}

// Runs the real list screen against the test service with its ways out replaced: alerts and
// conversions are recorded as text, mail and print go to a recording back end, and reachability is
// a plain flag. The main loop turns just when a test runs it, so the state between a choice and
// its result can be checked.
class LanthorListServices : public testing::ServingCloud {
 protected:
  void SetUp() override {
    // Adds the word file w1 to what is served, so that a conversion has something to download. The
    // space after the last escape also ends it; a hex digit there would be read as part of the
    // escape.
    SetUpServing({}, {Value(Dictionary{{"id", "w1"}, {"name", "notes.docx"}, {"parent_id", "root-id"},
                                       {"modified", "2026-01-02T03:04:05"}, {"data", "PK\x03\x04 notes"}})});
    if (IsSkipped() || HasFatalFailure()) return;
    // A copy left by an earlier test would count as current and no download would take place,
    // which the download counts would show as a failure.
    folivo::SVLanthorCacheManager::shared().clearCache();
    // The switches and the conversion services are shared by the whole process, so the earlier
    // ones are kept here and put back in TearDown.
    previous_features_ = pods::EMMApplication::shared().feature();
    parent_ = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 800, 600});
    // showHUDWithText asks for this view and puts the display in it; TapHUD relies on the same
    // view for its coordinates.
    folivo::PKNModalProgressHUD::setFullScreenParentView(parent_);
    screen_ = PKNLanthorFileListViewController::make(PKNLanthorFileListViewController::rootFolder());
    // The flag is read at each call, so a test can go offline after the screen has been made.
    screen_->network_reachable = [this] { return reachable_; };
    // Just the message is kept and no button is pressed, so whatever an alert's OK would do does
    // not happen in these tests.
    screen_->present_alert = [this](const std::shared_ptr<platform::ui::AlertController>& alert) {
      alerts_.push_back(alert->message());
    };
    // Mail, print and toasts go over the key window.
    back_end_.window()->set_root_view_controller(screen_);
    platform::ui::Application::Shared().set_key_window(back_end_.window());
    main_.loop.RunUntilIdle();
    // Must be read before the recording services are installed below, or TearDown would put the
    // recorders back, and they point into a fixture that is gone.
    previous_conversions_ = PKNFileListViewController::conversionServices();
    PKNFileListViewController::ConversionServices conversions;
    conversions.olvex = [this](const std::vector<PKNFileInfoPtr>& files, std::function<void()> completion) {
      // Each call becomes one line, "olvex" and the path here, "dravo" with path, asset id and
      // source below, where "-" stands for a value not given. The completion runs at once, as if
      // the conversion had ended.
      for (const auto& file : files) conversions_.push_back("olvex " + file->path());
      if (completion) completion();
    };
    conversions.dravo = [this](const std::string& path, const std::optional<std::string>& asset_id,
                               const std::optional<std::string>& source, std::function<void()> completion) {
      conversions_.push_back("dravo " + path + " " + asset_id.value_or("-") + " " + source.value_or("-"));
      if (completion) completion();
    };
    PKNFileListViewController::installConversionServices(std::move(conversions));
  }
  // Puts the process-wide state back first, then takes the screen out of the window and releases
  // it. The loop is drained after that, so callbacks still queued find their weak pointers empty,
  // and the base class's service goes last.
  void TearDown() override {
    PKNFileListViewController::installConversionServices(previous_conversions_);
    pods::EMMApplication::shared().setFeature(previous_features_);
    for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
    platform::ui::Application::Shared().set_key_window(nullptr);
    back_end_.window()->set_root_view_controller(nullptr);
    screen_.reset();
    folivo::PKNModalProgressHUD::setFullScreenParentView(nullptr);
    folivo::SVLanthorCacheManager::shared().clearCache();
    main_.loop.RunUntilIdle();
    SignedInCloud::TearDown();
  }

  std::shared_ptr<PKNLanthorFileInfo> File(const std::string& id, const std::string& name, bool folder = false) {
    return testing::ListedFile(id, name, {.folder = folder});
  }
  // The path where the copy belongs, whether or not a file is there yet.
  std::string LocalPath(const std::string& id, const std::string& name) const {
    return folivo::SVServices::lanthorFilePathForAssetID(id, name, false);
  }
  // The rows as a listing gives them, and the titles of one row's actions.
  void List(const std::vector<PKNFileInfoPtr>& files) {
    // A provider that lists nothing by itself. The rows are handed straight to the screen, so a
    // test chooses them without the service's own listing.
    struct Listed final : PKNFolderContentsProvider {
      void generateFileList() override {}
      std::string folderName() const override { return "Store"; }
    };
    Listed listed;
    screen_->folderContentsProviderContentsAvailable(listed, files);
  }
  // Finds a row by its exact name, case included, so plan.pdf and PLAN.PDF are two rows. The first
  // match counts, and an unknown name gives no path.
  std::optional<platform::ui::IndexPath> PathOf(const std::string& name) const {
    const auto& sections = screen_->fileList();
    for (std::size_t s = 0; s < sections.size(); ++s)
      for (std::size_t r = 0; r < sections[s].size(); ++r)
        if (sections[s][r]->name() == name) return platform::ui::IndexPath{static_cast<int>(s), static_cast<int>(r)};
    return std::nullopt;
  }
  std::vector<std::string> ActionTitles(const std::string& name) {
    std::vector<std::string> titles;
    // A name that is not listed gives no titles, which then shows as a mismatch in the caller's
    // comparison.
    if (const auto path = PathOf(name))
      for (const auto& action : screen_->fileEditActionsForRowAtIndexPath(*path)) titles.push_back(action->title());
    return titles;
  }
  // Chooses the row's action of that title, as a swipe or the row's menu does.
  void Choose(const std::string& name, const std::string& title) {
    const auto path = PathOf(name);
    ASSERT_TRUE(path) << name;
    for (const auto& action : screen_->fileEditActionsForRowAtIndexPath(*path))
      if (action->title() == title) {
        // The first call fetches the handler and the second runs it. The return keeps the loop
        // from reaching the failure below, which is for a title the row does not offer.
        action->handler()();
        return;
      }
    FAIL() << name << " offers no " << title;
  }
  // Runs the main loop until the condition holds (bounded).
  bool Until(const std::function<bool()>& condition) { return testing::RunUntil(main_, condition); }
  std::size_t Downloads(const std::string& id) const { return testing::DownloadsOf(files_, id); }
  void TapHUD() {
    ASSERT_TRUE(screen_->hud());
    // hudWasCanceledAt tests the point in the coordinates of the display's superview, so the panel
    // is converted to that view and its middle is used.
    const platform::ui::Rect panel = screen_->hud()->ConvertRectTo(screen_->hud()->panelFrame(), parent_.get());
    screen_->hudWasCanceledAt({panel.MidX(), panel.MidY()});
  }
  std::vector<std::string> Toasts() const {
    std::vector<std::string> texts;
    for (const auto& toast : folivo::PKNToast::activeToasts()) texts.push_back(toast->text());
    return texts;
  }

  // Members are destroyed in reverse order, so the loop declared here outlives the back end and
  // the screen that follow it.
  platform::ui::testing::ManualMainLoop main_;
  platform::ui::RecordingBackEnd back_end_{{800, 600}};
  std::shared_ptr<platform::ui::View> parent_;
  std::shared_ptr<PKNLanthorFileListViewController> screen_;
  std::shared_ptr<pods::EMMFeature> previous_features_;
  PKNFileListViewController::ConversionServices previous_conversions_;
  std::vector<std::string> conversions_;
  std::vector<std::string> alerts_;
  bool reachable_ = true;
};

TEST_F(LanthorListServices, ARowOffersWhatTheFilesTypeAndTheManagedSwitchesAllow) {
  const std::string olvex = KNString::IDS_OLVEX_COMMAND_LABEL(), dravo = KNString::IDS_DRAVO_COMMAND_LABEL(),
                    mail = KNString::IDS_EMAILFILE_COMMAND_LABEL(), print = KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL(),
                    del = KNString::IDS_DELETE_ACCESSIBILITY_LABEL(), rename = KNString::IDS_RENAME_ACCESSIBILITY_LABEL(),
                    move = KNString::IDS_MOVE_FILES_MENU();
  // One row for each kind that matters: a PDF, a word file, a PDF with its ending in capitals, and
  // a folder. They are listed once, so the actions must follow the switches in force when they are
  // asked for.
  List({File("p1", "plan.pdf"), File("w1", "notes.docx"), File("u1", "PLAN.PDF"), File("d1", "Projects", true)});
  // Each service changes one kind of file: olvexFeature adds its action to the PDF rows,
  // dravoFeature adds its own to the word file. Print stays with the PDFs, and the folder has just
  // delete and rename even with both on.
  const std::vector<std::string> both = {KNEMMFeatureTrevix::olvexFeature, KNEMMFeatureTrevix::dravoFeature};
  const struct {
    const char* what;
    std::optional<std::vector<std::string>> switches;
    std::string name;
    std::vector<std::string> titles;
  } rows[] = {
      {"no managed switches", std::nullopt, "plan.pdf", {del, rename, mail, print, move}},
      {"no managed switches", std::nullopt, "notes.docx", {del, rename, mail, move}},
      {"both services", both, "plan.pdf", {del, rename, olvex, mail, print, move}},
      {"both services", both, "PLAN.PDF", {del, rename, olvex, mail, print, move}},
      {"both services", both, "notes.docx", {del, rename, dravo, mail, move}},
      {"both services", both, "Projects", {del, rename}},
      {"creation only", std::vector<std::string>{KNEMMFeatureTrevix::dravoFeature}, "plan.pdf",
       {del, rename, mail, print, move}},
      {"creation only", std::vector<std::string>{KNEMMFeatureTrevix::dravoFeature}, "notes.docx",
       {del, rename, dravo, mail, move}},
      {"export only", std::vector<std::string>{KNEMMFeatureTrevix::olvexFeature}, "plan.pdf",
       {del, rename, olvex, mail, print, move}},
      {"export only", std::vector<std::string>{KNEMMFeatureTrevix::olvexFeature}, "notes.docx",
       {del, rename, mail, move}},
      {"switches, no service", std::vector<std::string>{}, "plan.pdf", {del, rename, mail, print, move}},
  };
  for (const auto& row : rows) {
    InstallSwitches(row.switches);
    // Titles that begin with the first four characters of the save label are left out. The
    // comparison is of whole vectors, so the order of the actions is checked too.
    std::vector<std::string> titles;
    // What the row offers besides saving to other places (the uploads' own).
    for (const auto& title : ActionTitles(row.name))
      if (title.find(KNString::IDS_SAVE_TO_TREVIXDOTCOM_ACCESSIBILITY_LABEL().substr(0, 4)) != 0) titles.push_back(title);
    EXPECT_EQ(titles, row.titles) << row.what << ", " << row.name;
  }
  // The store's toolbar offers no uploads or conversions; its rows do.
  EXPECT_FALSE(screen_->canPerformServicesOnFiles());
}

TEST_F(LanthorListServices, MailDownloadsTheCopyUnderTheDisplayThenAttachesIt) {
  List({File("p1", "plan.pdf")});
  Choose("plan.pdf", KNString::IDS_EMAILFILE_COMMAND_LABEL());
  // Checked before the loop has turned: the load is registered and the display is up by the time
  // the choice returns.
  EXPECT_TRUE(screen_->loadingLocalCopy());
  ASSERT_TRUE(screen_->hud());
  EXPECT_TRUE(screen_->taskInProgress());
  EXPECT_EQ(screen_->hud()->labelText(), KNString::IDS_CLOUD_DOWNLOADING_STR());
  EXPECT_TRUE(back_end_.mails().empty()) << "nothing is mailed before the copy is there";
  ASSERT_TRUE(Until([&] { return !back_end_.mails().empty(); }));
  // withLocalCopy clears the load and hides the display before it runs the action, so both are
  // over once the mail exists.
  EXPECT_FALSE(screen_->taskInProgress());
  EXPECT_FALSE(screen_->loadingLocalCopy());
  const std::string local = LocalPath("p1", "plan.pdf");
  ASSERT_EQ(back_end_.mails().size(), 1u);
  ASSERT_EQ(back_end_.mails()[0].attachments.size(), 1u);
  const platform::ui::MailAttachment& attached = back_end_.mails()[0].attachments[0];
  EXPECT_EQ(attached.path, local);
  EXPECT_EQ(attached.fileName, "plan.pdf");
  // The downloaded bytes are compared with the served source, so a file that is merely present at
  // the path is not enough.
  EXPECT_EQ(Sha256Of(local), Sha256Of(source_));
  EXPECT_TRUE(alerts_.empty());
  // The copy is current now: mailed again with no second download.
  Choose("plan.pdf", KNString::IDS_EMAILFILE_COMMAND_LABEL());
  // No waiting for a condition is needed: a current copy comes back before the load returns. Two
  // mails against one download prove it.
  main_.loop.RunUntilIdle();
  EXPECT_EQ(back_end_.mails().size(), 2u);
  EXPECT_EQ(Downloads("p1"), 1u);
}

TEST_F(LanthorListServices, PrintDownloadsTheCopyThenPrintsIt) {
  List({File("p1", "plan.pdf")});
  Choose("plan.pdf", KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL());
  ASSERT_TRUE(Until([&] { return back_end_.print_operation() != nullptr; }));
  const std::string local = LocalPath("p1", "plan.pdf");
  platform::ui::PrintOperation* job = back_end_.print_operation();
  EXPECT_EQ(job->path(), local);
  // A job with the right path could still hold nothing printable, so its state and page count are
  // checked as well.
  EXPECT_TRUE(job->ok());
  EXPECT_GT(job->page_count(), 0);
  EXPECT_EQ(job->job_name, "plan.pdf");
  EXPECT_EQ(screen_->printOperation(), job);
  EXPECT_FALSE(screen_->taskInProgress());
  // A second print while the dialog is up starts no second job.
  Choose("plan.pdf", KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL());
  main_.loop.RunUntilIdle();
  // The first job has not finished yet, so the second choice must leave the count of requests at
  // one.
  EXPECT_EQ(back_end_.print_requests(), 1);
  job->Finish(platform::ui::PrintResult::kCompleted);
  main_.loop.RunUntilIdle();
  EXPECT_EQ(screen_->printOperation(), nullptr) << "the job goes once it ended";
  EXPECT_EQ(Downloads("p1"), 1u);
}

TEST_F(LanthorListServices, OfflineWithoutACopyTheToastAndNothingSent) {
  reachable_ = false;
  List({File("p1", "plan.pdf")});
  // Requests sent while the screen was set up are not this test's concern; the scan below begins
  // behind them.
  const std::size_t before = files_.Requests().size();
  for (const std::string& title : {KNString::IDS_EMAILFILE_COMMAND_LABEL(), KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL()})
    Choose("plan.pdf", title);
  main_.loop.RunUntilIdle();
  // Nothing of the file was asked for (the screen's own listing, sent when
  // it appeared, may reach the server only now on a busy machine).
  const auto requests = files_.Requests();
  // Looks for the asset's id in path and query together instead of expecting no request at all,
  // because the screen's own listing may still arrive.
  for (std::size_t i = before; i < requests.size(); ++i)
    EXPECT_EQ((requests[i].path + "?" + requests[i].query).find("p1"), std::string::npos)
        << requests[i].method << " " << requests[i].path << "?" << requests[i].query;
  EXPECT_TRUE(back_end_.mails().empty());
  EXPECT_EQ(back_end_.print_requests(), 0);
  EXPECT_FALSE(screen_->taskInProgress());
  const std::string offline = stringReplacingLabelForConnector(KNString::IDS_CLOUD_OFFLINE(), std::nullopt);
  // Two actions were chosen, so exactly two equal toasts are expected, one for each.
  EXPECT_EQ(Toasts(), (std::vector<std::string>{offline, offline}));
}

TEST_F(LanthorListServices, ATapOnTheDisplayCancelsTheDownloadAndTheMail) {
  // Slows the service, so that the download is still under way when the tap comes.
  files_.Control({{"delay", 1}});
  List({File("p1", "plan.pdf")});
  Choose("plan.pdf", KNString::IDS_EMAILFILE_COMMAND_LABEL());
  ASSERT_TRUE(screen_->loadingLocalCopy());
  // The dimmed area around the panel does nothing.
  screen_->hudWasCanceledAt({1, 1});
  EXPECT_TRUE(screen_->loadingLocalCopy());
  TapHUD();
  EXPECT_FALSE(screen_->loadingLocalCopy());
  EXPECT_FALSE(screen_->taskInProgress());
  // The tap clears this mark itself, as the cancelled download's callbacks stay silent and would
  // not do it.
  EXPECT_FALSE(screen_->editingRequestQueued());
  // The transfer's end, as the facade reports it, mails nothing.
  EXPECT_TRUE(Until([&] { return !manager_->currentlyDownloadingAssetID() && !screen_->loadRequestQueued(); }));
  main_.loop.RunUntilIdle();
  EXPECT_TRUE(back_end_.mails().empty());
  // The streamed text is evaluated just when the check fails, and then there is a first alert to
  // show.
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  files_.Control({});
}

TEST_F(LanthorListServices, AFailedDownloadOrANameThatIsNoFileSaysSoAndSendsNothing) {
  const fs::path data = std::getenv("XDG_DATA_HOME");
  // Gives the tree under the data directory, to be compared before and after the names that must
  // not touch it.
  const auto walk = [&data] { return testing::TreeUnder(data); };
  // An asset the service no longer has, then names that make no file of
  // the cache (nothing of the cache tree changes for them).
  const std::pair<std::string, std::string> files[] = {
      {"gone", "lost.pdf"}, {"h1", "../escape.pdf"}, {"h2", "a/b.pdf"}, {"h3", ".."}, {"h4", ""}};
  std::vector<PKNFileInfoPtr> listed;
  for (const auto& [id, name] : files) listed.push_back(File(id, name));
  List(listed);
  std::optional<std::vector<std::string>> before;
  for (const auto& file : listed) {
    // The first entry has an ordinary name and may leave traces in the cache, so the tree is
    // recorded when the loop comes to the second one, h1. From there to h4 nothing may change.
    if (file != listed.front() && !before) before = walk();
    // Without this, the alert of the entry before would satisfy the wait below at once.
    alerts_.clear();
    // Called directly and not through the row's action, so each entry goes by its object and its
    // name is not needed to find it.
    screen_->mailFile(file);
    ASSERT_TRUE(Until([&] { return !alerts_.empty(); })) << file->name();
    EXPECT_EQ(alerts_, std::vector<std::string>{KNString::IDS_CLOUD_DOWNLOAD_ERROR()}) << file->name();
    EXPECT_FALSE(screen_->taskInProgress()) << file->name();
    EXPECT_FALSE(screen_->loadingLocalCopy()) << file->name();
  }
  EXPECT_TRUE(back_end_.mails().empty());
  // The four names are refused before anything is asked of the service. The asset "gone" is left
  // out, as its name is valid and its failure comes from the service.
  for (const char* id : {"h1", "h2", "h3", "h4"}) EXPECT_EQ(Downloads(id), 0u) << id;
  ASSERT_TRUE(before);
  EXPECT_EQ(walk(), *before);
}

TEST_F(LanthorListServices, ConversionsGetADownloadedCopyAndTheToolbarsCreationTheAsset) {
  InstallSwitches(std::vector<std::string>{KNEMMFeatureTrevix::olvexFeature, KNEMMFeatureTrevix::dravoFeature});
  List({File("p1", "plan.pdf"), File("w1", "notes.docx")});
  Choose("plan.pdf", KNString::IDS_OLVEX_COMMAND_LABEL());
  // The first conversion must be over before the second is chosen: withLocalCopy takes one load at
  // a time and drops a request made while the display is up.
  ASSERT_TRUE(Until([&] { return conversions_.size() == 1; }));
  Choose("notes.docx", KNString::IDS_DRAVO_COMMAND_LABEL());
  ASSERT_TRUE(Until([&] { return conversions_.size() == 2; }));
  const std::string pdf = LocalPath("p1", "plan.pdf"), docx = LocalPath("w1", "notes.docx");
  // A row's creation goes by the file alone, with no asset or source.
  EXPECT_EQ(conversions_, (std::vector<std::string>{"olvex " + pdf, "dravo " + docx + " - -"}));
  // The recorded paths must be real files by now, not just the places where copies would go.
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_TRUE(fs::exists(docx));

  // The toolbar's creation of a copy that is in the store's folder names
  // the asset and its source; the toolbar goes once it is queued.
  screen_->view();
  screen_->enterEditMode();
  const auto path = PathOf("notes.docx");
  ASSERT_TRUE(path);
  screen_->tableView().SelectItem(*path, false);
  screen_->createButtonTapped();
  // No waiting here: the word file's copy is already there from the row's conversion, so the
  // service is called within the tap.
  ASSERT_EQ(conversions_.size(), 3u);
  // The same path as before, but now with the asset's id and its source, where the row's
  // conversion recorded two dashes.
  EXPECT_EQ(conversions_[2], "dravo " + docx + " w1 native");
  EXPECT_FALSE(screen_->isEditing());
}

}  // namespace
}  // namespace app
