// The Documents list and its dialogs on real files in a temporary home
// (corpus PDFs, sub-folders, a text file), driven on the recording back
// end and checked with the outside tools: `ls`, sha256sum and getfattr
// agree with what the list shows, the reading position travels with
// renames and moves, deleted files are in the desktop trash, and a place
// without a trash asks before anything is deleted for good.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "app/analytics/testing/recorded_analytics.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/browser/pkn_documents_file_list_view_controller.h"
#include "app/browser/pkn_file_browser_utils.h"
#include "app/browser/pkn_folder_browser_view_controller.h"
#include "app/browser/pkn_folder_list_view_controller.h"
#include "app/browser/pkn_move_files_delegate.h"
#include "app/files/file_thumbnail_maker.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/testing/local_files_environment.h"
#include "platform/files/trash.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/file_utilities.h"
#include "tests/support/testing.h"
#include "viewer/ui/pkn_base_ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::ui::AlertController;
using testing::Getfattr;
using testing::LocalFilesEnvironment;
using testing::Quoted;
using testing::Sha256;
using testing::Write;

// Names come one to a line, without hidden ones; the expectations below join them with newlines
// and put none at the end.
std::string Ls(const std::string& folder) { return pods::testing::CommandOutput("ls " + Quoted(folder)); }

// Stands in for the trash through SetTrashFunction: it touches no file and reports that trashing
// is not supported, which leads the list to its second question.
platform::files::TrashResult NoTrashHere(const std::string&) {
  platform::files::TrashResult result;
  result.notSupported = true;
  result.message = "Trashing on system internal mounts is not supported";
  return result;
}

// A list over a small known folder, shown in a recorded window. The main loop is turned by hand,
// so what other threads report is seen after RunUntil or Settle has turned it.
class DocumentsList : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::LocalFilesTest started = testing::StartLocalFilesTest();
    manager_ = std::move(started.manager);
    folder_ = std::move(started.folder);
    fs::create_directories(folder_ + "/Reports");
    fs::create_directories(folder_ + "/Archive/2025");
    const auto corpus = folivo::testing::CorpusDir();
    const std::vector<std::pair<std::string, std::string>> pdfs = {
        {"pypdf/001-trivial/minimal-document.pdf", "Minimal.pdf"},
        {"pypdf/006-pdflatex-outline/pdflatex-outline.pdf", "Outline.pdf"},
        {"pypdf/003-pdflatex-image/pdflatex-image.pdf", "Image.pdf"}};
    for (const auto& [source, name] : pdfs) {
      std::error_code error;
      // Without the corpus, or when the copy fails, a stub takes the file's place. Its name is
      // written into it, so that the stubs differ in their digests and a mix-up of files shows.
      if (!corpus || !fs::copy_file(*corpus / source, folder_ + "/" + name, error))
        Write(folder_ + "/" + name, "%PDF-1.4\n% " + name + "\n%%EOF\n");
    }
    Write(folder_ + "/notes.txt", "notes\n");
    // Lies two folders down, so it has no row in the list; the move test uses it as a file from a
    // second folder.
    Write(folder_ + "/Archive/2025/Old.pdf", "%PDF-1.4\n% old\n%%EOF\n");
    platform::ui::Application::Shared().set_key_window(back_end_.window());
  }
  void TearDown() override {
    navigation_.reset();
    list_.reset();
    // The key window, the trash function and the registry are shared by the process. Left as they
    // are, they would reach into the next test, and the window would outlive its back end.
    platform::ui::Application::Shared().set_key_window(nullptr);
    platform::files::SetTrashFunction(nullptr);
    manager_->recentFilesHandler()->clearRecentsWithCompletion(nullptr);
    KNFileSystemRegistry::shared().resetForTesting();
  }
  // An empty path means the test's own folder. With has_rows false the wait is for the background
  // label, since a folder without entries would never bring a row and the wait would run out.
  void Show(const std::string& folder = "", bool has_rows = true) {
    list_ = std::make_shared<PKNDocumentsFileListViewController>(PKNFolder::folderWithPath(folder.empty() ? folder_ : folder),
                                                                 &collation_);
    navigation_ = std::make_shared<KNFileBrowserNavigationController>(list_);
    back_end_.window()->set_root_view_controller(navigation_);
    ASSERT_TRUE(RunUntil([&] { return has_rows ? !Rows().empty() : list_->backgroundLabel() != nullptr; }));
  }
  // Runs the main loop (the listing and the watcher report from their own
  // threads) until the condition holds, within a bound.
  template <class F>
  bool RunUntil(F condition) {
    // The sleeps add up to at least three seconds of real time, which the other threads need to
    // get their work done. Layout runs before the condition is checked, so the condition may look
    // at cells as well as at data.
    for (int i = 0; i < 3000; ++i) {
      m_.loop.AdvanceBy(1);
      back_end_.window()->LayoutIfNeeded();
      if (condition()) return true;
      usleep(1000);
    }
    return false;
  }
  // Enough for work already queued on the main loop. It hardly lets real time pass, so a result
  // that comes from another thread or from the disk is waited for with RunUntil.
  void Settle() {
    for (int i = 0; i < 5; ++i) m_.loop.AdvanceBy(1);
    back_end_.window()->LayoutIfNeeded();
  }
  // Goes through the table's sections and rows, so the names come in the order shown.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    auto& table = list_->tableView();
    for (int s = 0; s < table.NumberOfSections(); ++s)
      for (int i = 0; i < table.NumberOfItems(s); ++i) out.push_back(list_->fileInfoForIndexPath({s, i})->name());
    return out;
  }
  // Searches the list's data, not the disk: null means that the list has no such entry, which the
  // tests wait for after a delete or a move.
  PKNFileInfoPtr Row(const std::string& name) {
    for (const auto& section : list_->fileList())
      for (const auto& entry : section)
        if (entry->name() == name) return entry;
    return nullptr;
  }
  // Settles first, so that a dialog put up by queued work counts, then follows the chain of
  // presented controllers to its top. Null means that the topmost one is not an alert, as when
  // nothing is presented. The pointer is borrowed; ask again after an action, which may close one
  // alert and open another.
  AlertController* Presented() {
    Settle();
    platform::ui::ViewController* top = back_end_.window()->root_view_controller();
    while (top && top->presented_view_controller()) top = top->presented_view_controller();
    return dynamic_cast<AlertController*>(top);
  }
  // The rename dialog comes with the old name filled in, so the field is emptied key by key before
  // the text goes in. The alert must have a text field.
  void Type(AlertController& alert, const std::string& text) {
    auto& field = *alert.text_fields().front();
    field.BecomeFirstResponder();
    while (!field.text().empty()) field.KeyPressed("Backspace");
    field.InsertText(text);
  }
  // The trash test reads files out of the home trash, so it must first know that this is the one
  // under the test's own root.
  bool OurTrash() {
    return platform::files::HomeTrashFolder() == LocalFilesEnvironment::shared().root() + "/data/Trash";
  }

  // Here for its side effect: the comma expression sets up the shared environment, and being the
  // first member it does so before the settings, the window and the analytics below are made.
  bool home_ = (LocalFilesEnvironment::shared(), true);
  platform::settings::UserDefaults settings_{{}};
  // Declared after settings_, so it is destroyed first and never refers to settings that are gone.
  platform::settings::UserDefaults::ScopedStandard own_settings_{settings_};
  platform::ui::testing::ManualMainLoop m_;
  platform::ui::RecordingBackEnd back_end_{{1024, 768}};
  // The lists get a pointer to this, so it stands before list_ and outlives it.
  KNFileListCollation collation_{"en_US"};
  std::shared_ptr<KNLocalFileSystemManager> manager_;
  std::shared_ptr<PKNDocumentsFileListViewController> list_;
  std::shared_ptr<KNFileBrowserNavigationController> navigation_;
  std::string folder_;
  // Last on purpose: its constructor writes the user's consent, which must go to the test's own
  // settings, and its destructor puts the old value back while those are still in use.
  testing::RecordedAnalytics analytics_;
};

TEST_F(DocumentsList, ListsWhatLsShowsFoldersFirst) {
  Show();
  // The collation ignores case here: by plain byte order notes.txt would come after Outline.pdf.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Archive", "Reports", "Image.pdf", "Minimal.pdf", "notes.txt", "Outline.pdf"}));
  const std::vector<std::string> rows = Rows();
  // Compared as sets, because ls does not put folders first.
  const std::set<std::string> shown(rows.begin(), rows.end());
  const std::string ls = Ls(folder_);
  std::set<std::string> listed;
  for (std::size_t at = 0; at < ls.size();) {
    // The last name has no newline after it: find then answers npos, which is cut to the length.
    // For "ab\ncd" the names end at 2 and 5, and the next start, 6, ends the loop.
    const std::size_t end = std::min(ls.find('\n', at), ls.size());
    listed.insert(ls.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(shown, listed);
  // A line under every row, starting under the text column (folders' and
  // files' alike).
  auto& table = list_->tableView();
  table.LayoutIfNeeded();
  EXPECT_EQ(table.separator_style(), platform::ui::TableView::SeparatorStyle::kSingleLine);
  const std::vector<platform::ui::Rect> lines = table.VisibleSeparatorFrames();
  ASSERT_EQ(lines.size(), table.VisibleCells().size());
  for (const platform::ui::Rect& line : lines) {
    // The folder row's text column: icon offset 13, icon width 48 and gap 13 make 74.
    EXPECT_EQ(line.x(), 74);
    EXPECT_EQ(line.height(), 1);
  }
  // The empty folder's label, and no lines.
  Show(folder_ + "/Reports", false);
  EXPECT_TRUE(Rows().empty());
  ASSERT_NE(list_->backgroundLabel(), nullptr);
  EXPECT_EQ(list_->backgroundLabel()->text(), "There are no documents in this folder");
  EXPECT_EQ(list_->tableView().separator_style(), platform::ui::TableView::SeparatorStyle::kNone);
}

TEST_F(DocumentsList, ANewFolderIsMadeOnDiskAndTheWatcherSortsItBeforeTheFiles) {
  Show();
  // Making a folder acts on the shown folder, so no entries are passed.
  list_->performFileOperation("createFolder", {});
  AlertController* dialog = Presented();
  ASSERT_NE(dialog, nullptr);
  Type(*dialog, "Minutes");
  ASSERT_TRUE(dialog->TriggerAction("Create folder"));
  ASSERT_TRUE(RunUntil([&] { return Row("Minutes") != nullptr; }));
  EXPECT_TRUE(fs::is_directory(folder_ + "/Minutes"));
  // Between Archive and Reports: the new folder is sorted among the folders, not added at the end.
  EXPECT_EQ(Rows()[1], "Minutes");
  EXPECT_EQ(analytics_.events(), (std::vector<std::string>{"My Documents:Local:Create Folder"}));
  // A name taken by a file or a folder: the duplicate alert, whose OK
  // opens the dialog again; nothing is made.
  for (const std::string taken : {"Reports", "notes.txt"}) {
    list_->presentAddFolderUI();
    dialog = Presented();
    ASSERT_NE(dialog, nullptr);
    Type(*dialog, taken);
    dialog->TriggerAction("Create folder");
    AlertController* error = Presented();
    ASSERT_NE(error, nullptr);
    // One alert serves both cases: a plain file's name blocks a new folder just as another
    // folder's does.
    EXPECT_EQ(error->title(), "Name Already Used") << taken;
    error->TriggerAction("OK");
    AlertController* again = Presented();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->title(), "Enter a name");
    again->TriggerAction("Cancel");
    Settle();
  }
  // Still the one event from the folder that was made; the refused names add none.
  EXPECT_EQ(analytics_.events().size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(folder_ + "/notes.txt"));
}

TEST_F(DocumentsList, AFolderThatCannotBeMadeIsSaidSo) {
  // The list's folder named under a plain file (a documents folder that
  // could not be made): the new folder cannot go in, and the user reads why.
  const std::string missing = folder_ + "/notes.txt/Documents";
  // A path below a plain file cannot be listed, so the list comes up with its label and no rows.
  Show(missing, false);
  list_->performFileOperation("createFolder", {});
  AlertController* dialog = Presented();
  ASSERT_NE(dialog, nullptr);
  Type(*dialog, "Minutes");
  ASSERT_TRUE(dialog->TriggerAction("Create folder"));
  AlertController* error = Presented();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->title(), "The Folder Could Not Be Made");
  // The message names both the folder asked for and the part of its path that stands in the way,
  // here notes.txt.
  EXPECT_EQ(error->message(), "\u201cMinutes\u201d could not be made in \u201c" + missing + "\u201d: \u201c" + folder_ +
                                  "/notes.txt\u201d is a file, not a folder.");
  // A failed attempt is not reported as a folder made.
  EXPECT_TRUE(analytics_.events().empty());
  EXPECT_TRUE(fs::is_regular_file(folder_ + "/notes.txt"));
}

TEST_F(DocumentsList, ARenameRenamesTheFileOnDiskWithItsBytesAndReadingPosition) {
  // The reading position is an extended attribute of the file itself. It is set before the list is
  // shown and read back with getfattr under the new name.
  pods::setXattr(std::string("page 4"), folder_ + "/Outline.pdf", "lastViewedPosition");
  const std::string sha = Sha256(folder_ + "/Outline.pdf");
  Show();
  list_->performFileOperation("rename", {Row("Outline.pdf")});
  AlertController* dialog = Presented();
  ASSERT_NE(dialog, nullptr);
  // The field leaves the extension out, and the rename puts it back: "Summary" typed here gives
  // Summary.pdf.
  EXPECT_EQ(dialog->text_fields().front()->text(), "Outline");
  Type(*dialog, "Summary");
  ASSERT_TRUE(dialog->TriggerAction("Rename"));
  ASSERT_TRUE(RunUntil([&] { return Row("Summary.pdf") != nullptr; }));
  EXPECT_FALSE(fs::exists(folder_ + "/Outline.pdf"));
  EXPECT_EQ(Sha256(folder_ + "/Summary.pdf"), sha);
  EXPECT_EQ(Getfattr(folder_ + "/Summary.pdf", "lastViewedPosition"), "page 4");
  EXPECT_EQ(Row("Outline.pdf"), nullptr);
  // Its own name is taken (by itself): refused, nothing changes.
  list_->renameFile(Row("Summary.pdf"));
  dialog = Presented();
  ASSERT_NE(dialog, nullptr);
  Type(*dialog, "Summary");
  dialog->TriggerAction("Rename");
  AlertController* error = Presented();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->title(), "Name Already Used");
  error->TriggerAction("OK");
  // Whether the dialog opens again is not checked here; if it does, it is closed so that the next
  // rename starts from a clear window.
  if (AlertController* again = Presented()) again->TriggerAction("Cancel");
  Settle();
  // A folder keeps no extension.
  list_->renameFile(Row("Reports"));
  dialog = Presented();
  ASSERT_NE(dialog, nullptr);
  // The text is the whole name here, with nothing added to it.
  Type(*dialog, "Reports 2026");
  dialog->TriggerAction("Rename");
  ASSERT_TRUE(RunUntil([&] { return Row("Reports 2026") != nullptr; }));
  EXPECT_TRUE(fs::is_directory(folder_ + "/Reports 2026"));
}

TEST_F(DocumentsList, ADeleteConfirmedPutsTheFileInTheTrashAndABatchLogsOnce) {
  if (!OurTrash()) GTEST_SKIP() << "GIO keeps another test's home in this process (run alone, as CTest does)";
  // Taken before the delete, to show afterwards that the file in the trash holds the same bytes.
  const std::string sha = Sha256(folder_ + "/Image.pdf");
  Show();
  list_->performFileOperation("delete", {Row("Image.pdf")});
  AlertController* alert = Presented();
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(alert->TriggerAction("Delete"));
  ASSERT_TRUE(RunUntil([&] { return Row("Image.pdf") == nullptr; }));
  EXPECT_FALSE(fs::exists(folder_ + "/Image.pdf"));
  const std::string trash = platform::files::HomeTrashFolder();
  EXPECT_EQ(Sha256(trash + "/files/Image.pdf"), sha);
  // The trash keeps the original place in the Path line, percent-encoded. The plain search holds
  // as long as the temporary folder's path needs no escapes.
  EXPECT_NE(pods::testing::CommandOutput("cat " + Quoted(trash + "/info/Image.pdf.trashinfo")).find("Path=" + folder_ + "/Image.pdf"),
            std::string::npos);
  // A second opinion from an outside tool, asked where it is installed.
  if (testing::HaveCommand("trash-list")) {
    EXPECT_NE(pods::testing::CommandOutput("trash-list 2>/dev/null").find(folder_ + "/Image.pdf"), std::string::npos);
  }
  EXPECT_EQ(analytics_.events(), (std::vector<std::string>{"My Documents:Local:Delete:Single"}));
  // Three at once from the toolbar: one batch event.
  analytics_.clear();
  list_->enterEditMode();
  auto& table = list_->tableView();
  // Rows are found by name, since the delete above has moved the later ones up.
  for (int i = 0; i < table.NumberOfItems(0); ++i) {
    const std::string name = list_->fileInfoForIndexPath({0, i})->name();
    if (name == "Minimal.pdf" || name == "Outline.pdf" || name == "notes.txt") table.SelectItem({0, i}, false);
  }
  list_->performFileOperation("delete", *list_->selectedFileInfoArray());
  AlertController* sheet = Presented();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->TriggerAction("Delete"));
  // The whole list is compared, because the removals may show up over more than one refresh.
  ASSERT_TRUE(RunUntil([&] { return Rows() == std::vector<std::string>{"Archive", "Reports"}; }));
  EXPECT_EQ(Ls(folder_), "Archive\nReports");
  // Three files make one Batch event, not three Single ones.
  EXPECT_EQ(analytics_.events(), (std::vector<std::string>{"My Documents:Local:Delete:Batch"}));
  // Finishing the batch also ends edit mode.
  EXPECT_FALSE(list_->isEditing());
}

TEST_F(DocumentsList, WithoutATrashASecondAlertAsksAndOnlyItsYesDeletesForGood) {
  platform::files::SetTrashFunction(&NoTrashHere);
  const std::string sha = Sha256(folder_ + "/Minimal.pdf");
  Show();
  // Cancel must come first: the second pass needs the file that the first one left in place.
  for (const std::string answer : {"Cancel", "Delete for Good"}) {
    list_->performFileOperation("delete", {Row("Minimal.pdf")});
    AlertController* alert = Presented();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(alert->TriggerAction("Delete"));
    // Confirming the first alert sends the file to the trash function, whose refusal brings up
    // this one.
    AlertController* second = Presented();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->title(), "Delete for Good?");
    EXPECT_NE(second->message().find("\u201cMinimal.pdf\u201d cannot be moved to the trash"), std::string::npos);
    EXPECT_EQ(second->view()->accessibility_identifier(), "DeleteForGoodAlert");
    ASSERT_TRUE(second->TriggerAction(answer));
    Settle();
    // After the other answer the row goes when the list has refreshed, which is waited for below
    // the loop.
    if (answer == "Cancel") {
      EXPECT_EQ(Sha256(folder_ + "/Minimal.pdf"), sha);
      EXPECT_NE(Row("Minimal.pdf"), nullptr);
    }
  }
  ASSERT_TRUE(RunUntil([&] { return Row("Minimal.pdf") == nullptr; }));
  EXPECT_FALSE(fs::exists(folder_ + "/Minimal.pdf"));
  EXPECT_EQ(Presented(), nullptr);
}

TEST_F(DocumentsList, MovingFilesOfTwoFoldersOffersEveryOtherFolderAndMovesThem) {
  pods::setXattr(std::string("page 2"), folder_ + "/Minimal.pdf", "lastViewedPosition");
  const std::string sha = Sha256(folder_ + "/Minimal.pdf"), old_sha = Sha256(folder_ + "/Archive/2025/Old.pdf");
  Show();
  // This file has no row in the shown folder, so its entry is made from the path.
  const auto old = PKNFileInfoUtils::fileInfoForPath(folder_ + "/Archive/2025/Old.pdf", false);
  list_->moveFiles({Row("Minimal.pdf"), old});
  Settle();
  auto* dialog = dynamic_cast<PKNFolderBrowserViewController*>(navigation_->presented_view_controller());
  ASSERT_NE(dialog, nullptr);
  // While the chooser is open, files from outside are held back; the move at the end must lift
  // this again.
  EXPECT_TRUE(folivo::PKNPreventExternalOpen::isPrevented());
  auto chooser = std::dynamic_pointer_cast<PKNFolderListViewController>(dialog->folderListController());
  ASSERT_NE(chooser, nullptr);
  // The tree is walked off the main loop and shown when ready.
  ASSERT_TRUE(RunUntil([&] { return chooser->tableView().NumberOfItems(0) > 0; }));
  ASSERT_EQ(chooser->navigation_item().right_items.size(), 1u);
  EXPECT_EQ(chooser->navigation_item().right_items[0]->title(), "Cancel");
  std::vector<std::string> tree;
  int reports = -1;
  for (int i = 0; i < chooser->tableView().NumberOfItems(0); ++i) {
    const auto entry = std::dynamic_pointer_cast<PKNLocalFileInfo>(chooser->fileInfoForIndexPath({0, i}));
    // The tree starts at the documents folder, which may hold folders besides this test's. Those
    // are skipped, but row 0 is kept so that it can be dropped by position below.
    if (!pods::pathStartsWithPath(entry->path(), folder_) && i > 0) continue;
    // An entry is the path below the test's folder and its level: Archive/2025 gives
    // "/Archive/2025:3", and the folder itself gives ":1". Row 0 has a shorter path than folder_,
    // and the min keeps substr from throwing on it.
    tree.push_back(entry->path().substr(std::min(entry->path().size(), folder_.size())) + ":" +
                   std::to_string(entry->levelFromRootFolder()));
    if (entry->path() == folder_ + "/Reports") reports = i;
  }
  const std::string documents = LocalFilesEnvironment::shared().documents();
  EXPECT_EQ(chooser->fileInfoForIndexPath({0, 0})->path(), documents);
  // Starts after row 0, the documents folder, which was checked just above.
  EXPECT_EQ(std::set<std::string>(tree.begin() + 1, tree.end()),
            (std::set<std::string>{":1", "/Archive:2", "/Archive/2025:3", "/Reports:2"}));
  // A folder that already holds one of the chosen files is refused, though it keeps its row in the
  // tree. Archive itself holds neither file, so it can be chosen.
  EXPECT_FALSE(dialog->canMoveToFolder(folder_));
  EXPECT_FALSE(dialog->canMoveToFolder(folder_ + "/Archive/2025"));
  EXPECT_TRUE(dialog->canMoveToFolder(folder_ + "/Archive"));
  ASSERT_GE(reports, 0);
  // Picking a row is the whole choice: the move starts without a further question.
  chooser->DidSelectItem(chooser->tableView(), {0, reports});
  // The two files come from different folders, so both are waited for: one by its arrival on disk,
  // the other by its row going from the list.
  ASSERT_TRUE(RunUntil([&] { return fs::exists(folder_ + "/Reports/Old.pdf") && Row("Minimal.pdf") == nullptr; }));
  EXPECT_FALSE(folivo::PKNPreventExternalOpen::isPrevented());
  EXPECT_EQ(Ls(folder_ + "/Reports"), "Minimal.pdf\nOld.pdf");
  EXPECT_EQ(Sha256(folder_ + "/Reports/Minimal.pdf"), sha);
  EXPECT_EQ(Sha256(folder_ + "/Reports/Old.pdf"), old_sha);
  // The attribute has travelled to the new folder with the file.
  EXPECT_EQ(Getfattr(folder_ + "/Reports/Minimal.pdf", "lastViewedPosition"), "page 2");
  EXPECT_EQ(analytics_.events(), (std::vector<std::string>{"My Documents:Local:Move:Batch"}));
}

TEST_F(DocumentsList, AClashAsksAndCancelLeavesTheFileWhileOKReplacesIt) {
  // Same names as in the list but other bytes, so the digests tell which file survived.
  Write(folder_ + "/Reports/Outline.pdf", "older outline");
  Write(folder_ + "/Reports/Minimal.pdf", "older minimal");
  const std::string outline = Sha256(folder_ + "/Outline.pdf"), minimal = Sha256(folder_ + "/Minimal.pdf");
  Show();
  // Three files, the second and the third taken in the destination.
  PKNMoveFilesDelegate::moveFileInfoArray({Row("Image.pdf"), Row("Outline.pdf"), Row("Minimal.pdf")}, folder_ + "/Reports");
  for (const std::string name : {"Outline.pdf", "Minimal.pdf"}) {
    // The questions come one at a time, in the order of the array; answering the first brings up
    // the second.
    AlertController* question = Presented();
    ASSERT_NE(question, nullptr) << name;
    EXPECT_EQ(question->message(), "\u201c" + name + "\u201d already exists. Replace it?");
    // Image.pdf has no clash and comes first, so it is already moved when the first question
    // stands, and a later Cancel does not bring it back.
    EXPECT_TRUE(fs::exists(folder_ + "/Reports/Image.pdf"));
    ASSERT_TRUE(question->TriggerAction("Cancel"));
  }
  EXPECT_EQ(Presented(), nullptr);
  EXPECT_EQ(Sha256(folder_ + "/Outline.pdf"), outline);
  EXPECT_EQ(Sha256(folder_ + "/Minimal.pdf"), minimal);
  EXPECT_EQ(pods::testing::CommandOutput("cat " + Quoted(folder_ + "/Reports/Outline.pdf")), "older outline");
  // OK replaces what is there.
  PKNMoveFilesDelegate::moveFileInfoArray({Row("Outline.pdf"), Row("Minimal.pdf")}, folder_ + "/Reports");
  // Cancel left both clashes in place, so the same two questions are asked again.
  for (int i = 0; i < 2; ++i) {
    AlertController* question = Presented();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(question->TriggerAction("OK"));
  }
  Settle();
  EXPECT_EQ(Sha256(folder_ + "/Reports/Outline.pdf"), outline);
  EXPECT_EQ(Sha256(folder_ + "/Reports/Minimal.pdf"), minimal);
  // Replaced by a move, not a copy: the source is gone.
  EXPECT_FALSE(fs::exists(folder_ + "/Outline.pdf"));
  EXPECT_EQ(Ls(folder_ + "/Reports"), "Image.pdf\nMinimal.pdf\nOutline.pdf");
  // An empty list ends at once, without a question.
  PKNMoveFilesDelegate::moveFileInfoArray({}, folder_ + "/Reports");
  EXPECT_EQ(Presented(), nullptr);
}

TEST_F(DocumentsList, AMovedFolderAndWhatLiesInsideItAreNotOffered) {
  Show();
  auto chooser = std::make_shared<PKNFolderListViewController>(PKNFolder::folderWithPath(folder_));
  // The caller hands in how the dialog is presented; here it goes on top of the list's navigation
  // controller.
  auto dialog = PKNFolderBrowserViewController::presentBrowserDialogForSelectedFiles(
      {Row("Archive")}, chooser, [&](const std::shared_ptr<platform::ui::ViewController>& d) { navigation_->Present(d, false); });
  ASSERT_TRUE(RunUntil([&] { return chooser->tableView().NumberOfItems(0) > 0; }));
  std::set<std::string> offered;
  for (int i = 0; i < chooser->tableView().NumberOfItems(0); ++i)
    offered.insert(chooser->fileInfoForIndexPath({0, i})->path());
  // Archive and the 2025 folder inside it are missing. The top folder keeps its row, but it is
  // refused below because Archive already lies in it.
  EXPECT_EQ(offered, (std::set<std::string>{folder_, folder_ + "/Reports"}));
  // The check works on the path alone, so it also refuses a folder that has no row.
  EXPECT_FALSE(dialog->canMoveToFolder(folder_ + "/Archive/2025"));
  EXPECT_FALSE(dialog->canMoveToFolder(folder_));
  EXPECT_TRUE(dialog->canMoveToFolder(folder_ + "/Reports"));
  // Cancel closes it, moves nothing and lets files from outside open again.
  EXPECT_TRUE(folivo::PKNPreventExternalOpen::isPrevented());
  chooser->cancel();
  Settle();
  EXPECT_FALSE(folivo::PKNPreventExternalOpen::isPrevented());
  EXPECT_EQ(navigation_->presented_view_controller(), nullptr);
  EXPECT_TRUE(fs::is_directory(folder_ + "/Archive/2025"));
  // A tree of one folder: one row.
  auto alone = std::make_shared<PKNFolderListViewController>(PKNFolder::folderWithPath(folder_ + "/Reports"));
  auto nav = std::make_shared<platform::ui::NavigationController>(alone);
  navigation_->Present(nav, false);
  ASSERT_TRUE(RunUntil([&] { return alone->tableView().NumberOfItems(0) > 0; }));
  EXPECT_EQ(alone->tableView().NumberOfItems(0), 1);
  EXPECT_EQ(alone->fileInfoForIndexPath({0, 0})->path(), folder_ + "/Reports");
}

TEST_F(DocumentsList, OneWatcherForTheListsLifeItsDescriptorsClosedWhenItGoes) {
  // The maker's thread is the clock's own: waited for in real time,
  // bounded.
  const auto thumbnails_drawn = [] {
    // Waits at least 30 seconds before giving up. The main loop is not turned here, so this covers
    // the drawing alone.
    for (int i = 0; i < 30000 && !FileThumbnailMaker::shared().idle(); ++i) usleep(1000);
    return FileThumbnailMaker::shared().idle();
  };
  // The watcher's kinds of descriptor only: each list also sweeps orphan
  // thumbnails on a thread of its own, which holds the folder open a moment.
  auto descriptors = [] {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      // A descriptor can close between the listing and this read. The error code keeps that from
      // throwing, and the empty target then matches neither kind.
      std::error_code gone;
      const std::string target = fs::read_symlink(entry.path(), gone).string();
      if (target == "anon_inode:inotify" || target == "anon_inode:[eventfd]") ++count;
    }
    return count;
  };
  Show();
  // A first list is shown and dropped before counting, so that descriptors made once and kept for
  // the process are already in the count.
  navigation_.reset();
  list_.reset();
  // The window holds the navigation controller as its root, and through it the list; without this
  // line the first list would live on with its watcher.
  back_end_.window()->set_root_view_controller(nullptr);
  Settle();
  // The rows' first-page thumbnails are drawn meanwhile, each file open
  // while it is drawn: counted once none is.
  ASSERT_TRUE(thumbnails_drawn());
  const std::size_t before = descriptors();
  for (int i = 0; i < 5; ++i) {
    auto list = std::make_shared<PKNDocumentsFileListViewController>(PKNFolder::folderWithPath(folder_), &collation_);
    // Loads the view, after which the watcher must be there and running. The list goes at the end
    // of the pass, before the next one is made.
    list->view();
    ASSERT_NE(list->folderWatcher(), nullptr);
    EXPECT_TRUE(list->folderWatcher()->running());
  }
  Settle();
  ASSERT_TRUE(thumbnails_drawn());
  // Five lists have come and gone: one descriptor left open by each would make this before + 5.
  EXPECT_EQ(descriptors(), before);
}

}  // namespace
}  // namespace app
