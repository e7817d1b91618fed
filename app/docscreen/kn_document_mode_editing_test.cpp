// The editing mode over a fake platform part of the paragraph editor: no
// part, no editor and the mode is refused; day colours held for the
// display while the preference stays as the user set it; undo routed to
// the paragraph's menu while a paragraph is open; leaving after the
// document closed stops nothing.
#include "app/docscreen/kn_document_mode_editing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/docscreen/testing/fake_edit_platform.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/testing/opened_document.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using folivo::PDFEditState;
using folivo::PVPDFEditToolHandler;
using testing::FakeEditPlatform;

// Hears the view manager's night-mode broadcasts.
class NightListener final : public folivo::KNDocViewHandler {
 public:
  void NightModeToggled(bool on) override { heard.push_back(on); }
  std::vector<bool> heard;
};

// Answers the mode from plain fields that a test can change between calls, and records what the
// mode asks of it. Setting manager to null stands for a screen that has closed its document.
class EditingScreen final : public KNEditingModeScreen {
 public:
  folivo::KNDocViewManager* docViewManager() override { return manager; }
  bool fileIsAttachment() override { return attachment; }
  bool fileIsWritable() override { return writable; }
  void showReadOnlyAlertForTool(const KNTool& tool) override {
    // Compares addresses, so the alert must be asked for with the shared edit tool itself.
    heard.push_back(&tool == &KNTool::edit() ? "read-only alert edit" : "read-only alert");
  }
  void back(platform::ui::View*) override { heard.push_back("back"); }
  void undo(platform::ui::View*) override { heard.push_back("document undo"); }
  void showToolsMenu() override { heard.push_back("tools"); }
  void showParagraphUndoMenu(platform::ui::View*) override { heard.push_back("paragraph undo menu"); }
  folivo::KNDocViewManager* manager = nullptr;
  bool attachment = false, writable = true;
  std::vector<std::string> heard;
};

// Opens a copy of the sample with or without a platform part for the editor. The app object, the
// editor factory and the night preference are shared by the whole process, so SetUp and TearDown
// take care of them around each test.
class EditingModeTest : public folivo::testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    folivo::KNApp::Destroy();
    // The tests need an app whose colours follow the night preference, so the one registered
    // before is destroyed first.
    folivo::KNApp::Register(new folivo::testing::NightPreferenceApp);
    night_before = folivo::KNPrefs::shared().get_nightMode();
  }
  void TearDown() override {
    // The mode and the listener are let go while the manager is still there. The factory captures
    // this fixture and is removed so that no later test calls into it.
    mode.reset();
    if (manager) manager->removeHandler(&listener);
    OpenedDocumentTest::TearDown();
    PVPDFEditToolHandler::installFactory(nullptr);
    folivo::KNPrefs::shared().set_nightMode(night_before);
  }
  void Open(bool withPlatformPart) {
    // Settled before the file is opened, and cleared first, so that an opening without the part
    // does not inherit the factory of an earlier one.
    PVPDFEditToolHandler::installFactory(nullptr);
    if (withPlatformPart)
      PVPDFEditToolHandler::installFactory([this](folivo::PDFEditViewServices services) {
        return std::make_unique<FakeEditPlatform>(std::move(services), &calls);
      });
    const std::string path = (folder.path() / "sample.pdf").string();
    fs::copy_file(folivo::testing::SourceDir() / "samples" / "sample.pdf", path, fs::copy_options::overwrite_existing);
    // The copy can take on the permissions of a read-only sample, which would keep the next Open()
    // in the same test from overwriting it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(openFile(path, true));
    manager->addHandler(&listener);
    screen.manager = manager.get();
    mode = KNDocumentModeEditing::Make(&screen);
  }

  bool night_before = false;
  std::vector<std::string> calls;
  NightListener listener;
  EditingScreen screen;
  std::shared_ptr<KNDocumentModeEditing> mode;
};

TEST_F(EditingModeTest, WithoutTheEditorsPlatformPartTheModeIsRefused) {
  Open(false);
  EXPECT_EQ(mode->editHandler(), nullptr);
  const auto refusal = KNDocumentModeEditing::canEnterMode(screen);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, 2);
  // The sample itself allows changes, so the refusal comes from the missing editor and carries the
  // general text.
  EXPECT_EQ(refusal->failureReason, KNString::IDS_DOC_PERMISSIONS_COMMENTS_DIALOG_STR());
}

TEST_F(EditingModeTest, TheEntryCheckTakesTheFirstRefusal) {
  Open(true);
  ASSERT_NE(mode->editHandler(), nullptr);
  EXPECT_FALSE(KNDocumentModeEditing::canEnterMode(screen));
  screen.writable = false;
  EXPECT_EQ(KNDocumentModeEditing::canEnterMode(screen)->code, 1);
  EXPECT_EQ(screen.heard, std::vector<std::string>{"read-only alert edit"});
  // The file is still read-only here, so the attachment reason shows that this check comes before
  // the writable one.
  screen.attachment = true;
  EXPECT_EQ(KNDocumentModeEditing::canEnterMode(screen)->failureReason, KNString::IDS_CANNOT_MODIFY_ATTACHMENT());
}

TEST_F(EditingModeTest, DayColoursAreHeldForTheDisplayAndThePreferenceIsNeverWritten) {
  // Entry sends false only if the pages were night, and exit sends true only if the preference
  // then asks for night. The first row gives false and true. The last enters by day in silence,
  // has night turned on meanwhile, and so gives just true on leaving.
  const struct {
    bool nightAtEntry;
    std::optional<bool> changedInMode;
    std::vector<bool> broadcasts;
  } rows[] = {
      {true, std::nullopt, {false, true}},
      {false, std::nullopt, {}},
      {true, false, {false}},  // turned off meanwhile: stays day
      {false, true, {true}},   // turned on meanwhile: night on leaving
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.nightAtEntry);
    Open(true);
    folivo::KNPrefs::shared().set_nightMode(row.nightAtEntry);
    // Cleared after the preference is set, so only what entering and leaving send is compared.
    listener.heard.clear();
    mode->enterMode();
    EXPECT_FALSE(folivo::KNApp::Get().showsNightColours());
    EXPECT_EQ(folivo::KNPrefs::shared().get_nightMode(), row.nightAtEntry);  // untouched
    // Written straight to the preference, as a settings change would be while the mode is on; the
    // display must stay day until the exit.
    if (row.changedInMode) folivo::KNPrefs::shared().set_nightMode(*row.changedInMode);
    mode->exitMode();
    EXPECT_EQ(listener.heard, row.broadcasts);
    EXPECT_EQ(folivo::KNApp::Get().showsNightColours(), row.changedInMode.value_or(row.nightAtEntry));
    // The next round opens a new document and adds the listener again, so it is taken off this
    // manager first.
    manager->removeHandler(&listener);
  }
}

TEST_F(EditingModeTest, UndoGoesToTheParagraphWhileOneIsOpen) {
  Open(true);
  mode->enterMode();
  EXPECT_TRUE(mode->editHandler()->isEnabled());
  EXPECT_TRUE(mode->shouldAutorotate());
  mode->topBarUndo(nullptr);
  // Setting the state stands for a tap into a paragraph: isEditing() turns true, which stops
  // rotation and sends undo to the paragraph's menu.
  mode->editHandler()->setEditState(PDFEditState::Typing);
  EXPECT_FALSE(mode->shouldAutorotate());
  mode->topBarUndo(nullptr);
  mode->editHandler()->setEditState(PDFEditState::None);
  mode->exitMode();
  EXPECT_FALSE(mode->editHandler()->isEnabled());
  EXPECT_EQ(screen.heard, (std::vector<std::string>{"document undo", "paragraph undo menu"}));
  // Entry must show the boxes before anything else reaches the platform part, and leaving must
  // reset them last.
  EXPECT_EQ(calls.front(), "boxes shown");
  EXPECT_EQ(calls.back(), "boxes reset");
  EXPECT_TRUE(mode->respondsToTopBarAction(KNTopBarAction::kUndo));
  EXPECT_FALSE(mode->respondsToTopBarAction(KNTopBarAction::kDone));
}

TEST_F(EditingModeTest, LeavingAfterTheDocumentClosedReleasesTheDayColoursQuietly) {
  Open(true);
  // Night is the preference, so the colours must come back on exit even though no manager is left
  // to be told.
  folivo::KNPrefs::shared().set_nightMode(true);
  mode->enterMode();
  EXPECT_FALSE(folivo::KNApp::Get().showsNightColours());
  // Only the screen loses the manager; the fixture still owns it and closes it in TearDown.
  screen.manager = nullptr;  // the screen closed its document first
  EXPECT_TRUE(mode->shouldAutorotate());
  ::testing::internal::CaptureStderr();
  mode->exitMode();
  // A missing editor is an expected state on exit, so nothing may be reported, unlike on entry,
  // where the mode asserts that there is one.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(folivo::KNApp::Get().showsNightColours());
}

}  // namespace
}  // namespace app
