// The file list's management dialogs on the recording back end: the
// create button follows the typed text, a rename keeps the file's
// extension (compared in any case), a folder never gets one, rejected
// names lead back to their dialog, and the toolbar's and a row's
// confirmations hand the files on.
#include <gtest/gtest.h>

#include <set>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/browser/testing/list_screen_support.h"
#include "platform/ui/alert_controller.h"

namespace app {
namespace {

using platform::ui::AlertController;
using testing::ListFileInfo;
using testing::ListScene;

// A file that records what it is asked to become, and whose neighbours
// the test names.
class RenamedFile final : public ListFileInfo {
 public:
  using ListFileInfo::ListFileInfo;
  void renameWithFilename(const std::string& name, KNSuccessBlock success, KNFailureBlock) override {
    renamed.push_back(name);
    if (success) success();
  }
  bool filenameExists(const std::string& name) const override { return taken.count(name) > 0; }
  bool filenameHasValidCharacters(const std::string& name) const override {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos;
  }
  std::vector<std::string> renamed;
  std::set<std::string> taken;
};

AlertController* Presented(ListScene& s) {
  s.Settle();
  return dynamic_cast<AlertController*>(s.navigation->presented_view_controller());
}

bool ActionEnabled(const AlertController& alert, const std::string& title) {
  for (const auto& a : alert.actions())
    if (a.title == title) return a.enabled;
  ADD_FAILURE() << "no action " << title;
  return false;
}

// Clears the dialog's field and types text into it, as a user does.
void Type(AlertController& alert, const std::string& text) {
  auto& field = *alert.text_fields().front();
  field.BecomeFirstResponder();
  while (!field.text().empty()) field.KeyPressed("Backspace");
  if (!text.empty()) field.InsertText(text);
}

TEST(FileListActions, TheCreateButtonIsEnabledExactlyWhileTheFieldHoldsText) {
  ListScene s;
  s.Show();
  s.screen->presentAddFolderUI();
  AlertController* dialog = Presented(s);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), "Enter a name");
  EXPECT_EQ(dialog->view()->accessibility_identifier(), "CreateFolderDialog");
  // A screen reader reads the field by words; automation finds it by its identifier.
  EXPECT_EQ(dialog->text_fields().front()->accessibility_label(), "Enter a name");
  EXPECT_EQ(dialog->text_fields().front()->accessibility_identifier(), "CreateFolderDialogTextField");
  EXPECT_TRUE(dialog->text_fields().front()->text().empty());
  EXPECT_FALSE(ActionEnabled(*dialog, "Create folder"));
  Type(*dialog, "R");
  EXPECT_TRUE(ActionEnabled(*dialog, "Create folder"));
  Type(*dialog, "");
  EXPECT_FALSE(ActionEnabled(*dialog, "Create folder"));
  EXPECT_TRUE(dialog->may_be_dismissed());
}

TEST(FileListActions, ANewFolderWithABadNameShowsWhyAndItsOKOpensTheDialogAgain) {
  ListScene s;
  s.Show();
  struct Case {
    std::string typed, title, message;
  };
  const std::vector<Case> cases = {
      {".hidden", "Invalid Name", "A name cannot begin with a dot or contain a slash."},
      {"a/b", "Invalid Name", "A name cannot begin with a dot or contain a slash."},
  };
  for (const auto& c : cases) {
    s.screen->presentAddFolderUI();
    AlertController* dialog = Presented(s);
    ASSERT_NE(dialog, nullptr);
    Type(*dialog, c.typed);
    ASSERT_TRUE(dialog->TriggerAction("Create folder"));
    AlertController* error = Presented(s);
    ASSERT_NE(error, nullptr) << c.typed;
    EXPECT_EQ(error->title(), c.title) << c.typed;
    EXPECT_EQ(error->message(), c.message) << c.typed;
    ASSERT_TRUE(error->TriggerAction("OK"));
    AlertController* again = Presented(s);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->title(), "Enter a name");
    EXPECT_TRUE(again->text_fields().front()->text().empty());
    again->TriggerAction("Cancel");
    s.Settle();
  }
}

TEST(FileListActions, ARenameKeepsTheExtensionComparedInAnyCase) {
  // Report.PDF typed as ... becomes ...; a folder never gets one.
  struct Case {
    std::string name;
    bool folder;
    std::string typed, result;
  };
  const std::vector<Case> cases = {
      {"Report.PDF", false, "Summary", "Summary.pdf"},
      {"Report.PDF", false, "Summary.pdf", "Summary.pdf"},
      // Before, the extension test minded case: Summary.PDF.pdf.
      {"Report.PDF", false, "Summary.PDF", "Summary.PDF"},
      {"notes.txt", false, "plan.TXT", "plan.TXT"},
      {"notes.txt", false, "plan.md", "plan.md.txt"},
      {"README", false, "Notes", "Notes"},
      {"Reports", true, "Summary", "Summary"},
      {"Reports.2026", true, "Old", "Old"},
  };
  for (const auto& c : cases) {
    auto file = std::make_shared<RenamedFile>(c.name, c.folder);
    EXPECT_EQ(PKNFileListViewController::nameWithKeptExtension(*file, c.typed), c.result) << c.name << " " << c.typed;
  }
  // The dialog hands the kept extension on.
  ListScene s;
  auto file = std::make_shared<RenamedFile>("Report.PDF");
  s.script->entries = {file};
  s.Show();
  s.screen->renameFile(file);
  AlertController* dialog = Presented(s);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), "Rename");
  EXPECT_EQ(dialog->text_fields().front()->text(), "Report");
  EXPECT_EQ(dialog->text_fields().front()->accessibility_identifier(), "RenameItemDialogTextField");
  EXPECT_TRUE(ActionEnabled(*dialog, "Rename"));
  Type(*dialog, "");
  EXPECT_FALSE(ActionEnabled(*dialog, "Rename"));
  Type(*dialog, "Summary.PDF");
  ASSERT_TRUE(dialog->TriggerAction("Rename"));
  s.Settle();
  EXPECT_EQ(file->renamed, (std::vector<std::string>{"Summary.PDF"}));
}

TEST(FileListActions, ATakenNameIsRefusedAndTheDialogComesBackForTheSameFile) {
  ListScene s;
  auto file = std::make_shared<RenamedFile>("Report.pdf");
  file->taken = {"Report.pdf", "Plan.pdf"};
  s.script->entries = {file};
  s.Show();
  s.screen->renameFile(file);
  AlertController* dialog = Presented(s);
  ASSERT_NE(dialog, nullptr);
  Type(*dialog, "Plan");
  ASSERT_TRUE(dialog->TriggerAction("Rename"));
  AlertController* error = Presented(s);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->title(), "Name Already Used");
  EXPECT_EQ(error->message(), "The name \u201cPlan.pdf\u201d is already taken. Choose another one.");
  EXPECT_TRUE(file->renamed.empty());
  error->TriggerAction("OK");
  AlertController* again = Presented(s);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->text_fields().front()->text(), "Report");
  again->TriggerAction("Cancel");
  s.Settle();
  EXPECT_TRUE(file->renamed.empty());
}

TEST(FileListActions, TheToolbarSheetAndTheRowAlertConfirmBeforeAnythingIsDeleted) {
  ListScene s;
  auto a = ListFileInfo::File("a.pdf"), b = ListFileInfo::File("b.pdf");
  a->can_delete = b->can_delete = true;
  s.script->entries = {a, b};
  s.Show();
  // Outside edit mode a row's Delete asks with the alert.
  s.screen->performFileOperation("delete", {a});
  AlertController* alert = Presented(s);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Delete \u201ca.pdf\u201d?");
  EXPECT_EQ(alert->message(), "This item will be moved to the trash.");
  EXPECT_EQ(alert->view()->accessibility_identifier(), "DeleteFilesAlert");
  ASSERT_TRUE(alert->TriggerAction("Cancel"));
  s.Settle();
  EXPECT_EQ(s.navigation->presented_view_controller(), nullptr);
  // In edit mode the toolbar's sheet, for the selection; none without one.
  s.screen->enterEditMode();
  s.screen->deleteButtonTapped();
  EXPECT_EQ(Presented(s), nullptr);
  // The sheet names what it deletes: the one file, else how many.
  s.table().SelectItem({0, 1}, false);
  s.screen->deleteButtonTapped();
  AlertController* sheet = Presented(s);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), "Delete \u201cb.pdf\u201d?");
  EXPECT_EQ(sheet->message(), "This item will be moved to the trash.");
  ASSERT_TRUE(sheet->TriggerAction("Cancel"));
  s.Settle();
  s.table().SelectItem({0, 0}, false);
  s.table().SelectItem({0, 1}, false);
  s.screen->deleteButtonTapped();
  sheet = Presented(s);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), "Delete 2 Items?");
  EXPECT_EQ(sheet->message(), "These items will be moved to the trash.");
  EXPECT_EQ(sheet->style(), AlertController::Style::kActionSheet);
  EXPECT_TRUE(sheet->may_be_dismissed());
  ASSERT_TRUE(sheet->TriggerAction("Delete"));
  s.Settle();
  // The test files refuse deleting; edit mode ends all the same.
  EXPECT_FALSE(s.screen->isEditing());
}

}  // namespace
}  // namespace app
