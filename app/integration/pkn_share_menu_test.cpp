// The document's share menu on the recording back end: its items in each
// mode, the gate of the plain-or-flattened choice, the copy each operation
// hands out (in a private folder of its own, gone when the operation
// ends unshared, at the app's end when it went to another program; nothing
// when it cannot be written), open-in with and without an
// application, e-mail through the mail share, and printing to a PDF file
// through GTK's export (pages, pixels, a range, comments flattened in).
#include "app/integration/pkn_share_menu.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/files/file_model_start.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/run_folder_lock.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/integration/pkn_share_menu_items.h"
#include "app/integration/pkn_share_screens.h"
#include "app/strings/kn_string.h"
#include "docapi/host/host.h"
#include "docapi/host/testing_documents.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/files/files.h"
#include "platform/ui-gtk/print_dialog.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/file_utilities.h"
#include "app/files/testing/local_files_environment.h"
#include "app/files/testing/test_file_info.h"
#include "platform/net/net_error.h"
#include "viewer/ui/pkn_mail_share.h"
#include "tests/support/testing.h"

// GTK's print back ends, loaded by the first print, keep a few GLib arrays
// for the process, and fontconfig its caches: the leak checker of a
// sanitizer build leaves them be.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libglib-2.0.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Three pages, the second with a square comment drawn by its appearance.
std::string CommentedPages() {
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const std::string appearance = "1 0 0 rg 100 100 400 400 re f";
  return nqhost::testing::PdfOfPages(
      {{"/MediaBox [0 0 612 792] " + font, "0 0 1 rg 72 500 300 200 re f 0 g BT /F1 36 Tf 72 400 Td (One) Tj ET"},
       {"/MediaBox [0 0 612 792] /Annots [9 0 R] " + font, "0 g BT /F1 36 Tf 72 700 Td (Two) Tj ET"},
       {"/MediaBox [0 0 612 792] " + font, "0 0.6 0 rg 100 100 400 400 re f"}},
      {"<< /Type /Annot /Subtype /Square /Rect [100 100 500 500] /C [1 0 0] /F 4 /AP << /N 10 0 R >> >>",
       "<< /Type /XObject /Subtype /Form /BBox [100 100 500 500] /Length " + std::to_string(appearance.size()) +
           " >>\nstream\n" + appearance + "\nendstream"});
}

// The open document as the menu sees it: its file in Documents, held open
// through the document API (an edit of it made as the test asks, never
// saved), copies written from it as it stands (or refused), its
// permissions, kind and pages as the test sets them.
class FakeDocument final : public PKNShareMenuDocument {
 public:
  explicit FakeDocument(std::string path) : path_(std::move(path)) {}
  std::string fileName() const override { return pods::lastPathComponent(path_); }
  PKNFileInfoPtr fileInfo() const override { return PKNFileInfoUtils::fileInfoForPath(path_, std::nullopt); }
  bool hasViewManager() const override { return view_manager; }
  bool createCurrentFlattenedCopy(const std::string& path, std::int32_t flags) override {
    copies.push_back(flags);
    return !copy_fails && !flatten_fails && Open() && edited_->createFlattenedCopy(path.c_str(), flags);
  }
  bool createCurrentCopy(const std::string& path) override {
    if (copy_fails || !Open()) return false;
    edited_->saveAsCopy(path.c_str());
    return fs::is_regular_file(path);
  }
  // An edit not saved: the first page deleted in the document held open.
  bool DeleteFirstPageUnsaved() {
    return Open() && edited_->deletePages({{0, edited_->getPageIDForIndex(0)}}) && edited_->isModified();
  }
  bool isOperationPermittedByNonUBPerms(std::int32_t object, std::int32_t operation) override {
    asked.push_back(std::to_string(object) + "," + std::to_string(operation));
    return refused != std::make_pair(object, operation);
  }
  bool forbidsPrinting() const override { return forbids_printing; }
  bool isPortfolio() const override { return portfolio; }
  std::int32_t pageCount() const override { return pages; }

  std::optional<std::string> openPassword() const override { return password; }
  bool Open() {
    if (!edited_) {
      client_ = std::make_unique<nqhost::HostClient>(password);
      edited_ = nqhost::openDocument(*client_, path_);
    }
    return edited_ != nullptr;
  }

  std::string path_;
  bool view_manager = true;
  // The flags of each flattened copy asked for (a plain copy flattens the
  // marked ink).
  std::vector<std::int32_t> copies;
  bool copy_fails = false;
  // The engine writes no flattened copy (there is nothing to flatten).
  bool flatten_fails = false;
  bool portfolio = false;
  bool forbids_printing = false;
  int pages = 3;
  std::pair<int, int> refused{-1, -1};
  std::vector<std::string> asked;
  // The password the document opened with.
  std::optional<std::string> password;
  std::unique_ptr<nqhost::HostClient> client_;
  nqhost::DocumentPointer edited_;
};

class ShareMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    documents_ = testing::LocalFilesEnvironment::shared().documents();
    startFileModel();
    source_ = documents_ + "/Commented report.pdf";
    std::ofstream(source_, std::ios::binary) << CommentedPages();
    document_ = std::make_shared<FakeDocument>(source_);
    std::error_code ignored;
    fs::remove_all(FileOpenUtils::shared().tempDirectoryForFlattenedCopies(), ignored);
    previous_screens_ = PKNShareScreens::install(screens_);
    ui::Application::Shared().set_key_window(screen_.window());
    screen_.window()->set_root_view_controller(std::make_shared<ui::ViewController>());
    m_.loop.RunUntilIdle();
  }
  void TearDown() override {
    ui::Application::Shared().set_key_window(nullptr);
    PKNShareScreens::install(previous_screens_);
    PKNShareMenu::setPrintExportForTesting("");
    std::error_code ignored;
    fs::remove(source_, ignored);
  }
  std::shared_ptr<PKNShareMenu> Present(bool document_mode = true) {
    auto menu = document_mode ? PKNShareMenu::initWithDocController(document_)
                              : PKNShareMenu::initWithFile(PKNFileInfoUtils::fileInfoForPath(source_, std::nullopt), false);
    menu->presentFromView(screen_.window()->root_view_controller()->shared_view(),
                          [this](bool success, const PKNFileInfoPtr&) { ends_.push_back(success); });
    screen_.Wait(1);
    return menu;
  }
  // Chooses the sheet's item as a click does.
  void Tap(const std::shared_ptr<PKNShareMenu>& menu, const std::string& item) {
    ASSERT_TRUE(menu->sheet()->TriggerAction(item)) << item;
    screen_.Wait(1);
  }
  ui::AlertController* Alert() {
    for (auto* shown : screen_.presented())
      if (auto* alert = dynamic_cast<ui::AlertController*>(shown); alert && alert->style() == ui::AlertController::Style::kAlert)
        return alert;
    return nullptr;
  }
  std::size_t CopyFolders() {
    const std::string root = FileOpenUtils::shared().tempDirectoryForFlattenedCopies();
    std::error_code ignored;
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(root, ignored); it != fs::directory_iterator(); ++it) ++count;
    return count;
  }

  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::string documents_, source_;
  std::shared_ptr<FakeDocument> document_;
  std::shared_ptr<PKNShareScreensRecorder> screens_ = std::make_shared<PKNShareScreensRecorder>();
  std::shared_ptr<PKNShareScreens> previous_screens_;
  std::vector<bool> ends_;
};

TEST_F(ShareMenuTest, ItemsOfEachMode) {
  struct Case {
    bool document_mode, portfolio;
    std::vector<std::string> items;
  } cases[] = {
      {true, false, {"Share File", "Open In", "Print", "Cancel"}},
      {true, true, {"Share File", "Open In", "Cancel"}},  // a portfolio prints nothing
      {false, false, {"Share File", "Open In", "Print", "Cancel"}},
  };
  for (const Case& c : cases) {
    document_->portfolio = c.portfolio;
    auto menu = Present(c.document_mode);
    EXPECT_EQ(menu->itemTitles(), c.items);
    EXPECT_TRUE(menu->sheet()->may_be_dismissed());
    // Its actions alone show: its window says what they are.
    EXPECT_EQ(menu->sheet()->window_title, "Share");
    // Cancel ends it once; a second end calls nothing.
    Tap(menu, "Cancel");
    menu->callCompletionWithSuccess(true, nullptr);
    EXPECT_EQ(ends_, std::vector<bool>{false});
    ends_.clear();
  }
}

TEST_F(ShareMenuTest, TheChoiceOfACopyIsOfferedOnlyWhereFlatteningIsAllowed) {
  struct Case {
    const char* label;
    bool view_manager, portfolio;
    std::pair<int, int> refused;
    bool offered;
    std::vector<std::string> asked;
  } cases[] = {
      {"a plain document", true, false, {-1, -1}, true, {"0,2", "1,1", "2,1"}},
      {"signatures lock the document", true, false, {0, 2}, false, {"0,2"}},
      {"signatures lock the comments", true, false, {1, 1}, false, {"0,2", "1,1"}},
      {"signatures lock the fields", true, false, {2, 1}, false, {"0,2", "1,1", "2,1"}},
      {"a portfolio", true, true, {-1, -1}, false, {"0,2", "1,1", "2,1"}},
      {"no view manager", false, false, {-1, -1}, true, {}},
  };
  for (const Case& c : cases) {
    document_->view_manager = c.view_manager;
    document_->portfolio = c.portfolio;
    document_->refused = c.refused;
    document_->asked.clear();
    document_->copies.clear();
    auto menu = Present();
    Tap(menu, "Share File");
    const bool offered = !screens_->requests().empty() && screens_->requests().back() == "options";
    EXPECT_EQ(offered, c.offered) << c.label;
    EXPECT_EQ(document_->asked, c.asked) << c.label;
    if (offered) screens_->answerOptions(true, 1);
    // Without the choice the document goes as saved.
    if (c.view_manager) {
      EXPECT_EQ(document_->copies, std::vector<std::int32_t>{offered ? -1 : 1}) << c.label;
    }
    screens_->answerShareSheet(true);
    EXPECT_EQ(ends_.back(), true) << c.label;
  }
  // A cancelled choice ends the menu unshared, nothing copied.
  document_->view_manager = true;
  document_->portfolio = false;
  document_->refused = {-1, -1};
  document_->copies.clear();
  auto menu = Present();
  Tap(menu, "Share File");
  screens_->answerOptions(false, 0);
  EXPECT_EQ(ends_.back(), false);
  EXPECT_TRUE(document_->copies.empty());
}

TEST_F(ShareMenuTest, EachShareHasAPrivateCopyGoneWithItsEnd) {
  auto menu = Present();
  Tap(menu, "Share File");
  screens_->answerOptions(true, 0);
  const std::string folder = menu->operationFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string copy = folder + "/Commented report.pdf";
  EXPECT_EQ(screens_->requests().back(), "share " + copy + " Commented report.pdf PDF File");
  EXPECT_EQ(RunCommand("pdfinfo " + ShellQuote(copy) + " | grep Pages:").out,
            RunCommand("pdfinfo " + ShellQuote(source_) + " | grep Pages:").out);
  // A second share at once has a folder of its own.
  auto second = Present();
  Tap(second, "Share File");
  screens_->answerOptions(true, 0);
  EXPECT_NE(second->operationFolder(), folder);
  EXPECT_EQ(CopyFolders(), 2u);
  screens_->answerShareSheet(false);
  EXPECT_EQ(CopyFolders(), 1u);
  EXPECT_TRUE(fs::exists(folder));
  // Shared: the program it went to reads it later, so it stays until the
  // app ends.
  menu->callCompletionWithSuccess(true, menu->file());
  EXPECT_TRUE(fs::exists(copy));
  // Held for the run: a start of another instance (its clean-ups of the
  // temporary folders) leaves it alone; a crash would leave it to the next.
  EXPECT_TRUE(RunFolderLock::IsHeld(folder));
  FileOpenUtils::shared().emptyTemporaryFolder();
  FileOpenUtils::shared().deleteTempDirectoryForFlattenedCopies();
  EXPECT_TRUE(fs::exists(copy));
  PKNShareMenu::removeOperationFoldersLeft();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(CopyFolders(), 0u);
}

// Every copy the menu hands out or saves is the document as the window
// shows it, never the file as last saved, and making it saves nothing: an
// edit not saved (the first page deleted) is in each copy, the file keeps
// its bytes, and a copy saved proposes a name of its own, the open file
// being one it never replaces.
TEST_F(ShareMenuTest, EveryCopyHoldsTheEditsNotSavedAndLeavesTheFileAsItWas) {
  const std::string saved = folivo::testing::ReadFile(source_);
  ASSERT_TRUE(document_->DeleteFirstPageUnsaved());
  screen_.set_open_with_applications({"org.gnome.Evince.desktop"});
  folivo::testing::TemporaryDirectory chosen;
  const struct {
    const char* operation;
    std::function<std::string()> copy;  // the copy's path
  } rows[] = {
      {"share the document", [&] {
         Tap(Present(), "Share File");
         screens_->answerOptions(true, 0);
         EXPECT_EQ(screens_->heldFiles(), std::vector<std::string>{source_});
         const std::string request = screens_->requests().back();
         return request.substr(6, request.find(" Commented report.pdf PDF") - 6);
       }},
      {"share a flattened copy", [&] {
         Tap(Present(), "Share File");
         screens_->answerOptions(true, 1);
         const std::string request = screens_->requests().back();
         return request.substr(6, request.find(" Commented report.pdf PDF") - 6);
       }},
      {"open in", [&] {
         Tap(Present(), "Open In");
         return screen_.open_with_requests().back();
       }},
      {"mail", [&] {
         PKNShareMenu::initWithDocController(document_)->emailFileWithMailToURL(std::nullopt);
         screens_->answerOptions(true, 0);
         m_.loop.RunUntilIdle();
         return screen_.mails().back().attachments.at(0).path;
       }},
      {"save a copy", [&] {
         PKNShareMenu::initWithDocController(document_)->saveACopyAlone();
         screen_.Wait(1);
         EXPECT_EQ(screen_.save_picks().back().suggested_name, "Commented report (copy).pdf");
         const std::string target = (chosen.path() / "Kept.pdf").string();
         EXPECT_TRUE(screen_.AnswerSavePick(platform::files::FileURLForPath(target)));
         screen_.Wait(1);
         return target;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.operation);
    const std::string copy = row.copy();
    ASSERT_TRUE(fs::exists(copy)) << copy;
    EXPECT_EQ(RunCommand("pdfinfo " + ShellQuote(copy) + " | grep Pages:").out, "Pages:           2\n");
    EXPECT_TRUE(folivo::testing::ReadFile(source_) == saved) << "the copy saved the file first";
  }
  // Chosen as the copy's place, the open file is refused in words.
  PKNShareMenu::initWithDocController(document_)->saveACopyAlone();
  screen_.Wait(1);
  EXPECT_TRUE(screen_.AnswerSavePick(platform::files::FileURLForPath(source_)));
  screen_.Wait(1);
  ASSERT_NE(Alert(), nullptr);
  EXPECT_NE(Alert()->message().find("Commented report.pdf is the document open here"), std::string::npos)
      << Alert()->message();
  EXPECT_TRUE(folivo::testing::ReadFile(source_) == saved);
}

TEST_F(ShareMenuTest, ALinkIsAskedOfTheShareScreensAndEndsTheMenuWithTheirAnswer) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    ends_.clear();
    auto menu = Present(false);
    menu->shareLink();
    ASSERT_FALSE(screens_->requests().empty());
    EXPECT_EQ(screens_->requests().back(), "link Commented report.pdf");
    EXPECT_TRUE(ends_.empty());
    screens_->answerShareSheet(shared);
    EXPECT_EQ(ends_, std::vector<bool>{shared});
  }
}

// Upload to a back end that takes the file: the document (or the file)
// goes up through the back end, the menu ends once with the upload's
// outcome, and a failure is told in words.
TEST_F(ShareMenuTest, AnUploadSendsTheDocumentAndEndsTheMenuWithItsOutcome) {
  auto shelf = std::make_shared<testing::TestFileSystem>("shelf", "Shelf", nullptr);
  shelf->uploading = true;
  KNFileSystemRegistry::shared().registerFileSystemManager(shelf);
  const std::string item = PKNShareMenuItems::uploadTitle(*shelf);
  EXPECT_EQ(item, "Upload to Shelf");
  const struct {
    bool document_mode;
    std::optional<platform::Error> error;
    std::string alert;
  } rows[] = {
      {true, std::nullopt, ""},
      {false, std::nullopt, ""},
      {true, platform::Error(platform::net::kNetErrorDomain, platform::net::kNetCannotConnectToHost),
       "You are offline. Shelf cannot be reached."},
      {false, errorForUnsupportedFeature(), KNString::IDS_CLOUD_UPLOAD_ERROR()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.document_mode ? "document " : "file ") + row.alert);
    ends_.clear();
    shelf->uploads_asked.clear();
    PKNFileInfoPtr answered;
    shelf->upload = [&](const PKNFileInfoPtr& info, KNFileSystemProtocol::UploadCompletion done) {
      if (row.error) return done(nullptr, false, row.error);
      answered = PKNLocalFileInfo::Make("Commented report.pdf", info->path(), std::nullopt, 10);
      done(answered, false, std::nullopt);
    };
    PKNFileInfoPtr ended_with;
    auto menu = row.document_mode ? PKNShareMenu::initWithDocController(document_)
                                  : PKNShareMenu::initWithFile(PKNFileInfoUtils::fileInfoForPath(source_, std::nullopt), false);
    menu->presentFromView(screen_.window()->root_view_controller()->shared_view(),
                          [&](bool success, const PKNFileInfoPtr& file) {
                            ends_.push_back(success);
                            ended_with = file;
                          });
    screen_.Wait(1);
    const auto titles = menu->itemTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), item), titles.end());
    Tap(menu, item);
    EXPECT_EQ(shelf->uploads_asked, std::vector<std::string>{source_});
    EXPECT_EQ(ends_, std::vector<bool>{!row.error});
    ui::AlertController* alert = Alert();
    if (row.error) {
      ASSERT_NE(alert, nullptr);
      EXPECT_EQ(alert->title(), KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE());
      EXPECT_EQ(alert->message(), row.alert);
      alert->Dismiss(false);
      screen_.Wait(1);
    } else {
      EXPECT_EQ(alert, nullptr);
      EXPECT_EQ(ended_with, answered) << "the menu ends with the uploaded file";
    }
  }
  KNFileSystemRegistry::shared().resetForTesting();
}

TEST_F(ShareMenuTest, ACopyThatCannotBeWrittenHandsOutNothing) {
  document_->copy_fails = true;
  for (const char* operation : {"share", "print", "mail"}) {
    auto menu = std::string(operation) == "mail" ? PKNShareMenu::initWithDocController(document_) : Present();
    const std::string what = operation;
    if (what == "share") {
      Tap(menu, "Share File");
      screens_->answerOptions(true, 1);
    } else if (what == "print") {
      Tap(menu, "Print");
    } else {
      menu->emailFileWithMailToURL(std::nullopt);
      screens_->answerOptions(true, 1);
      ends_.push_back(false);
    }
    m_.loop.RunUntilIdle();
    ASSERT_NE(Alert(), nullptr) << operation;
    EXPECT_EQ(Alert()->message(), KNString::IDS_UNABLE_TO_SAVE_MESSAGE_STR()) << operation;
    Alert()->TriggerAction(Alert()->actions()[0].title);
    screen_.Wait(1);
    EXPECT_EQ(ends_.back(), false) << operation;
    EXPECT_TRUE(screen_.open_with_requests().empty()) << operation;
    EXPECT_EQ(screen_.print_requests(), 0) << operation;
    EXPECT_TRUE(screen_.mails().empty()) << operation;
    EXPECT_EQ(CopyFolders(), 0u) << operation;
    for (const auto& request : screens_->requests()) EXPECT_EQ(request.rfind("share ", 0), std::string::npos);
  }
}

TEST_F(ShareMenuTest, WithNothingToFlattenThePlainDocumentIsTheCopy) {
  // The engine writes no flattened copy when nothing needs flattening: a
  // plain copy, and a flattened one of a document without comments, are
  // the document as it stands, unchanged here: the file's bytes.
  document_->flatten_fails = true;
  screen_.set_open_with_applications({"org.gnome.Evince.desktop"});
  auto menu = Present();
  Tap(menu, "Open In");
  ASSERT_EQ(screen_.open_with_requests().size(), 1u);
  EXPECT_EQ(folivo::testing::ReadFile(screen_.open_with_requests()[0]), folivo::testing::ReadFile(source_));
  screen_.AnswerOpenWith(std::nullopt);
  screen_.Wait(1);
  std::ofstream(source_, std::ios::binary) << nqhost::testing::PdfOfPages({{"/MediaBox [0 0 200 200]", "0 g 10 10 50 50 re f"}});
  document_ = std::make_shared<FakeDocument>(source_);
  document_->flatten_fails = true;
  auto print = Present();
  Tap(print, "Print");
  ASSERT_NE(screen_.print_operation(), nullptr);
  EXPECT_EQ(folivo::testing::ReadFile(screen_.print_operation()->path()), folivo::testing::ReadFile(source_));
  EXPECT_EQ(Alert(), nullptr);
}

TEST_F(ShareMenuTest, OpenInHandsThePlainCopyToTheChosenApplication) {
  screen_.set_open_with_applications({"org.gnome.Evince.desktop"});
  auto menu = Present();
  Tap(menu, "Open In");
  ASSERT_EQ(screen_.open_with_requests().size(), 1u);
  const std::string offered = screen_.open_with_requests()[0];
  EXPECT_EQ(offered, menu->operationFolder() + "/Commented report.pdf");
  EXPECT_EQ(document_->copies, std::vector<std::int32_t>{1});
  screen_.AnswerOpenWith(std::string("org.gnome.Evince.desktop"));
  screen_.Wait(1);
  EXPECT_EQ(ends_, std::vector<bool>{true});
  // The application started reads the file after the chooser answered:
  // the copy stays until the app ends.
  EXPECT_TRUE(fs::exists(offered));
  PKNShareMenu::removeOperationFoldersLeft();
  EXPECT_FALSE(fs::exists(offered));
  // Dismissed without a choice: unshared.
  auto again = Present();
  Tap(again, "Open In");
  screen_.AnswerOpenWith(std::nullopt);
  screen_.Wait(1);
  EXPECT_EQ(ends_.back(), false);
  EXPECT_EQ(CopyFolders(), 0u);
  // No application for the file: the failure alert, unshared.
  screen_.set_open_with_applications({});
  auto none = Present();
  Tap(none, "Open In");
  m_.loop.RunUntilIdle();
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->message(), KNString::IDS_OPEN_IN_FAILURE_STR());
  EXPECT_EQ(ends_.back(), false);
  EXPECT_EQ(CopyFolders(), 0u);
}

TEST_F(ShareMenuTest, AChooserThatNeverAnswersEndsTheOpenInAndItsCopyOnTime) {
  screen_.set_open_with_applications({"org.gnome.Evince.desktop"});
  auto menu = Present();
  Tap(menu, "Open In");
  ASSERT_EQ(screen_.open_with_requests().size(), 1u);
  const std::string offered = screen_.open_with_requests()[0];
  ASSERT_TRUE(fs::exists(offered));
  // The chooser says nothing: the menu waits, but not past its bound.
  m_.clock->Advance(PKNShareMenu::kOpenInAnswerTimeout - 1);
  m_.loop.RunUntilIdle();
  EXPECT_TRUE(ends_.empty());
  EXPECT_TRUE(fs::exists(offered));
  m_.clock->Advance(1);
  m_.loop.RunUntilIdle();
  EXPECT_EQ(ends_, std::vector<bool>{false});
  EXPECT_FALSE(fs::exists(offered));
  EXPECT_EQ(CopyFolders(), 0u);
  // An answer after all ends nothing a second time.
  screen_.AnswerOpenWith(std::string("org.gnome.Evince.desktop"));
  screen_.Wait(1);
  EXPECT_EQ(ends_, std::vector<bool>{false});
  // An answer in time ends it at once, and the bound no longer applies.
  auto answered = Present();
  Tap(answered, "Open In");
  screen_.AnswerOpenWith(std::string("org.gnome.Evince.desktop"));
  screen_.Wait(1);
  m_.clock->Advance(PKNShareMenu::kOpenInAnswerTimeout);
  m_.loop.RunUntilIdle();
  EXPECT_EQ(ends_, (std::vector<bool>{false, true}));
}

TEST_F(ShareMenuTest, TheCopyOfAnOpenInUnderWayGoesWhenTheProcessEnds) {
  screen_.set_open_with_applications({"org.gnome.Evince.desktop"});
  auto menu = Present();
  Tap(menu, "Open In");
  const std::string offered = screen_.open_with_requests().at(0);
  ASSERT_TRUE(fs::exists(offered));
  // What the end of the process runs, while the chooser has not answered.
  PKNShareMenu::removeOperationFoldersLeft();
  EXPECT_FALSE(fs::exists(fs::path(offered).parent_path()));
  EXPECT_EQ(CopyFolders(), 0u);
  screen_.AnswerOpenWith(std::nullopt);
  screen_.Wait(1);
  EXPECT_EQ(ends_, std::vector<bool>{false});
}

TEST_F(ShareMenuTest, AMailAttachesTheChosenCopyWhereTheMailProgramCanReadItLater) {
  auto menu = PKNShareMenu::initWithDocController(document_);
  menu->emailFileWithMailToURL(std::string("mailto:someone@example.org?subject=Hello"));
  screens_->answerOptions(true, 1);
  m_.loop.RunUntilIdle();
  ASSERT_EQ(screen_.mails().size(), 1u);
  const auto& mail = screen_.mails()[0];
  EXPECT_EQ(mail.to, std::vector<std::string>{"someone@example.org"});
  EXPECT_EQ(mail.subject, "Hello");
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].fileName, "Commented report.pdf");
  EXPECT_EQ(fs::path(mail.attachments[0].path).parent_path().parent_path(),
            folivo::PKNMailShare::temporaryCopiesFolder());
  EXPECT_TRUE(fs::exists(mail.attachments[0].path));
  EXPECT_EQ(document_->copies, std::vector<std::int32_t>{-1});
  // The mail never ends the menu.
  EXPECT_TRUE(ends_.empty());
}

TEST_F(ShareMenuTest, ACancelledOrFailedPrintEndsOnce) {
  for (auto result : {ui::PrintResult::kCancelled, ui::PrintResult::kFailed, ui::PrintResult::kCompleted,
                      ui::PrintResult::kRefused}) {
    auto menu = Present();
    Tap(menu, "Print");
    ASSERT_NE(screen_.print_operation(), nullptr);
    EXPECT_EQ(screen_.print_operation()->job_name, "Commented report.pdf");
    EXPECT_TRUE(screen_.print_operation()->show_page_range);
    // The user's file is never the printed copy's place.
    EXPECT_EQ(screen_.print_operation()->held_files, std::vector<std::string>{source_});
    EXPECT_EQ(document_->copies.back(), -1);
    // Printing ends more than once at times (the dialog's end and the job's).
    screen_.print_operation()->Finish(result);
    screen_.print_operation()->Finish(ui::PrintResult::kCompleted);
    screen_.Wait(1);
    EXPECT_EQ(ends_, std::vector<bool>{result == ui::PrintResult::kCompleted});
    EXPECT_EQ(CopyFolders(), 0u);
    // A failure or a refusal says so in words; nothing else shows an alert.
    auto* alert = Alert();
    EXPECT_EQ(alert != nullptr, result == ui::PrintResult::kFailed || result == ui::PrintResult::kRefused);
    if (alert) {
      EXPECT_EQ(alert->message(), result == ui::PrintResult::kFailed ? KNString::IDS_ERR_AIR_PRINT_FAILED()
                                                                      : KNString::IDS_ERR_PRINT_OVER_OPEN_FILE());
      alert->TriggerAction(alert->actions()[0].title);
      screen_.Wait(1);
    }
    ends_.clear();
  }
  // One page: no range to choose.
  document_->pages = 1;
  auto menu = Present();
  Tap(menu, "Print");
  EXPECT_FALSE(screen_.print_operation()->show_page_range);
}

// A document whose permissions forbid printing: the menu's Print is
// greyed, and printing (Ctrl+P) is refused in words, no dialog shown.
TEST_F(ShareMenuTest, PrintingADocumentThatForbidsItIsRefusedInWords) {
  document_->forbids_printing = true;
  auto menu = Present();
  const auto& actions = menu->sheet()->actions();
  const auto print =
      std::find_if(actions.begin(), actions.end(), [](const ui::AlertAction& a) { return a.title == "Print"; });
  ASSERT_NE(print, actions.end());
  EXPECT_FALSE(print->enabled);
  Tap(menu, "Cancel");
  ends_.clear();
  PKNShareMenu::initWithDocController(document_)->printAlone();
  screen_.Wait(1);
  EXPECT_EQ(screen_.print_operation(), nullptr);
  ui::AlertController* alert = Alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), KNString::IDS_ERR_DOCUMENT_PRINTING_DISALLOWED());
  EXPECT_EQ(alert->window_title, KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL());
  EXPECT_TRUE(document_->copies.empty()) << "no copy is made for a print refused";
}

class ShareMenuPrintTest : public ShareMenuTest {
 protected:
  void SetUp() override {
    for (const char* program : {"pdfinfo", "pdftoppm", "gs"})
      if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    static const bool open = [] {
      if (!ui::testing::XServer::Shared().running()) return false;
      ui::testing::XServer::Shared().Export();
      return ui::gtk::OpenDisplay(nullptr);
    }();
    if (!open) GTEST_SKIP() << "no X server (Xvfb needed)";
    ShareMenuTest::SetUp();
  }
  // The printed file of the menu's print, exported through GTK.
  std::string Print(const std::string& name, const std::string& ranges = "") {
    const std::string out = (output_.path() / name).string();
    PKNShareMenu::setPrintExportForTesting(out, ranges);
    auto menu = Present();
    Tap(menu, "Print");
    ui::PrintOperation* operation = screen_.print_operation();
    if (!operation) return "";
    // What the GTK back end runs.
    EXPECT_TRUE(ui::gtk::RunPrintDialog(nullptr, *operation));
    ui::gtk::testing::PumpUntil([&] { return !ends_.empty(); }, [&] { m_.loop.RunUntilIdle(); });
    return out;
  }
  static std::string Pages(const std::string& path) {
    return RunCommand("pdfinfo " + ShellQuote(path) + " | grep '^Pages:'").out;
  }
  static std::string Pixels(const std::string& path, int page, const std::string& options = "") {
    return folivo::testing::PnmPixels(RunCommand("pdftoppm -r 100 " + options + " -f " + std::to_string(page) +
                                                 " -l " + std::to_string(page) + " " + ShellQuote(path))
                                          .out);
  }
  // Ghostscript's drawing of the printed file (pdftoppm sets a page-filling
  // image a pixel low).
  static std::string PrintedPixels(const std::string& path, int page) {
    std::string pnm = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r100 -dTextAlphaBits=4 "
                                 "-dGraphicsAlphaBits=4 -dFirstPage=" +
                                 std::to_string(page) + " -dLastPage=" + std::to_string(page) +
                                 " -sOutputFile=- " + ShellQuote(path))
                          .out;
    while (pnm.size() > 3 && pnm[3] == '#') pnm.erase(3, pnm.find('\n', 3) - 2);
    return folivo::testing::PnmPixels(pnm);
  }
  folivo::testing::TemporaryDirectory output_;
};

TEST_F(ShareMenuPrintTest, PrintsEveryPageWithItsCommentsFlattenedIn) {
  const std::string printed = Print("printed.pdf");
  EXPECT_EQ(ends_, std::vector<bool>{true});
  EXPECT_EQ(Pages(printed), Pages(source_));
  for (int page = 1; page <= 3; ++page)
    EXPECT_GE(folivo::testing::PixelPsnr(PrintedPixels(printed, page), Pixels(source_, page)), 30) << page;
  // The comment is on the printed page: without it the page differs.
  const double with = folivo::testing::PixelPsnr(PrintedPixels(printed, 2), Pixels(source_, 2));
  const double without = folivo::testing::PixelPsnr(PrintedPixels(printed, 2), Pixels(source_, 2, "-hide-annotations"));
  EXPECT_LT(without, 20);
  EXPECT_GT(with, without + 10);
  EXPECT_EQ(CopyFolders(), 0u);
}

// With an edit not saved (its first page deleted) the document is printed
// as it stands, its comment flattened in, and nothing is saved: the file
// keeps its bytes and the copy goes from the cache with the job.
TEST_F(ShareMenuPrintTest, AnEditNotSavedIsPrintedWithoutSavingTheFile) {
  const std::string saved = folivo::testing::ReadFile(source_);
  ASSERT_TRUE(document_->DeleteFirstPageUnsaved());
  const std::string printed = Print("current.pdf");
  EXPECT_EQ(ends_, std::vector<bool>{true});
  EXPECT_EQ(Pages(printed), "Pages:           2\n");
  EXPECT_GE(folivo::testing::PixelPsnr(PrintedPixels(printed, 1), Pixels(source_, 2)), 30);
  EXPECT_LT(folivo::testing::PixelPsnr(PrintedPixels(printed, 1), Pixels(source_, 2, "-hide-annotations")), 20);
  EXPECT_EQ(document_->copies, std::vector<std::int32_t>{PKNShareMenuDocument::kFlattenedCopy});
  EXPECT_TRUE(folivo::testing::ReadFile(source_) == saved) << "printing saved the file";
  std::error_code ignored;
  const fs::path cache = fs::path(platform::files::CachesFolder()) / "print";
  EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache, ignored));
  EXPECT_EQ(CopyFolders(), 0u);
}

// A document opened with its password prints as any other where its
// rights let it print (all of them, or printing at low quality only): the
// printed file has its pages, opening with the same password.
TEST_F(ShareMenuPrintTest, ADocumentOpenedWithItsPasswordPrintsItsPages) {
  for (const char* program : {"qpdf", "pdftotext"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  const std::string plain = (output_.path() / "plain.pdf").string();
  fs::copy_file(source_, plain);
  for (const char* rights : {"--print=low", ""}) {
    SCOPED_TRACE(*rights ? rights : "all rights");
    ASSERT_EQ(RunCommand(std::string("qpdf --encrypt view master 256 ") + rights + " -- " + ShellQuote(plain) + " " +
                         ShellQuote(source_))
                  .exit_code,
              0);
    document_ = std::make_shared<FakeDocument>(source_);
    document_->password = "view";
    ends_.clear();
    const std::string printed = Print("printed.pdf");
    EXPECT_EQ(ends_, std::vector<bool>{true});
    EXPECT_EQ(Alert(), nullptr) << Alert()->message();
    EXPECT_EQ(RunCommand("pdfinfo -upw view " + ShellQuote(printed) + " | grep '^Pages:'").out, "Pages:           3\n");
    EXPECT_NE(RunCommand("pdftotext -upw view -f 2 -l 2 " + ShellQuote(printed) + " -").out.find("Two"),
              std::string::npos);
    fs::remove(printed);
    // A range is a document of its own, of those pages.
    ends_.clear();
    const std::string range = Print("range.pdf", "2-3");
    EXPECT_EQ(ends_, std::vector<bool>{true});
    EXPECT_EQ(RunCommand("pdfinfo -upw view " + ShellQuote(range) + " | grep '^Pages:'").out, "Pages:           2\n");
    EXPECT_NE(RunCommand("pdftotext -upw view -f 1 -l 1 " + ShellQuote(range) + " -").out.find("Two"),
              std::string::npos);
    fs::remove(range);
  }
}

TEST_F(ShareMenuPrintTest, ARangePrintsItsPages) {
  const std::string printed = Print("range.pdf", "2-3");
  EXPECT_EQ(ends_, std::vector<bool>{true});
  EXPECT_EQ(Pages(printed), "Pages:           2\n");
  EXPECT_GE(folivo::testing::PixelPsnr(PrintedPixels(printed, 2), Pixels(source_, 3)), 30);
  EXPECT_EQ(CopyFolders(), 0u);
}

// A corpus form with comments, shared as a flattened copy and printed:
// the copy checks clean with qpdf and keeps no annotation (comment or
// field) and no field, and its page, like the printed one, is as near to
// the original drawn with its comments and fields as the two peers that
// draw it are to each other (or 30 dB): render-check's rule.
TEST_F(ShareMenuPrintTest, AFlattenedCopyOfACorpusFormDrawsItsCommentsAndFieldsIntoThePage) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* program : {"qpdf", "mutool", "python3"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  const fs::path original = corpus / "pdfjs/test/pdfs/issue17492.pdf";
  if (!fs::exists(original)) GTEST_SKIP() << original << " is not in the corpus";
  fs::copy_file(original, source_, fs::copy_options::overwrite_existing);
  // Annotations over all pages, and fields, as qpdf's JSON counts them.
  const auto Counts = [](const std::string& path) {
    const std::string script =
        "import json,sys\n"
        "d=json.load(sys.stdin)\n"
        "objects=d['qpdf'][1]\n"
        "def value(x):\n"
        "    return objects.get('obj:'+x,{}).get('value') if isinstance(x,str) and x.endswith(' R') else x\n"
        "print(sum(len(value(value(p['object']).get('/Annots',[])) or []) for p in d['pages']),"
        " len(d['acroform']['fields']))\n";
    return RunCommand("qpdf --json --json-key=pages --json-key=acroform --json-key=qpdf " + ShellQuote(path) +
                      " | python3 -c " + ShellQuote(script))
        .out;
  };
  ASSERT_EQ(Counts(source_), "22 15\n") << "the corpus file changed";
  const auto Drawn = [](const std::string& tool, const std::string& path, int dpi) {
    const std::string command = tool == "mutool" ? "mutool draw -q -c rgb -F pnm -o - -r " + std::to_string(dpi) + " " +
                                                       ShellQuote(path) + " 1 2>/dev/null"
                                                 : "pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 " +
                                                       ShellQuote(path) + " 2>/dev/null";
    return folivo::testing::PnmPixels(RunCommand(command).out);
  };
  // Passes when the page is as near to either peer's drawing of the
  // original as the peers are to each other, or 30 dB.
  const auto WithinTheRule = [&](const std::string& page, int dpi) {
    const std::string poppler = Drawn("pdftoppm", source_, dpi), mupdf = Drawn("mutool", source_, dpi);
    const double peers = folivo::testing::PixelPsnr(poppler, mupdf);
    const double nearer =
        std::max(folivo::testing::PixelPsnr(page, poppler), folivo::testing::PixelPsnr(page, mupdf));
    std::printf("nearer peer %.1f dB, peers to each other %.1f dB\n", nearer, peers);
    return nearer >= std::min(30.0, peers) - 0.5;
  };

  auto menu = Present();
  Tap(menu, "Share File");
  screens_->answerOptions(true, 1);
  const std::string copy = menu->operationFolder() + "/Commented report.pdf";
  ASSERT_EQ(screens_->requests().back(), "share " + copy + " Commented report.pdf PDF File");
  EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(copy) + " >/dev/null 2>&1").exit_code, 0);
  EXPECT_EQ(Counts(copy), "0 0\n");
  EXPECT_EQ(Pages(copy), Pages(source_));
  EXPECT_TRUE(WithinTheRule(Drawn("pdftoppm", copy, 72), 72));
  // The comments and fields are what is drawn in: the original drawn
  // without them is far from the copy.
  const std::string page = Drawn("pdftoppm", copy, 72);
  const std::string bare = folivo::testing::PnmPixels(
      RunCommand("pdftoppm -r 72 -hide-annotations " + ShellQuote(source_) + " 2>/dev/null").out);
  EXPECT_LT(folivo::testing::PixelPsnr(page, bare), folivo::testing::PixelPsnr(page, Drawn("pdftoppm", source_, 72)) - 10);
  screens_->answerShareSheet(false);

  // Printed to a PDF file, the same.
  ends_.clear();
  const std::string printed = Print("printed.pdf");
  EXPECT_EQ(ends_.back(), true);
  EXPECT_EQ(Pages(printed), Pages(source_));
  // Drawn by Ghostscript (as the other print tests do) at 72 dpi, where its
  // picture of an A4 page is as large as the peers' (at 100 dpi it is a
  // pixel narrower).
  std::string pnm = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dTextAlphaBits=4 "
                               "-dGraphicsAlphaBits=4 -dFirstPage=1 -dLastPage=1 -sOutputFile=- " +
                               ShellQuote(printed) + " 2>/dev/null")
                        .out;
  while (pnm.size() > 3 && pnm[3] == '#') pnm.erase(3, pnm.find('\n', 3) - 2);
  EXPECT_TRUE(WithinTheRule(folivo::testing::PnmPixels(pnm), 72));
}

}  // namespace
}  // namespace app
