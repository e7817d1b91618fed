// Test support only: a recording document screen for the modes with
// comment tools, over a real open copy of the sample document with its
// comment manager and text selector.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/docscreen/kn_commenting_mode_screen.h"
#include "app/tools/kn_tool.h"
#include "platform/settings/user_defaults.h"
#include "tests/support/testing.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/testing/opened_document.h"

namespace app::testing {

// Questions are answered from the public fields, which a test sets beforehand. Requests are noted
// instead of carried out: most as words in heard, which keeps their order across different calls,
// the others in counters or lists of their own.
class RecordingModeScreen final : public KNCommentingModeScreen {
 public:
  folivo::PVCommentManager* commentManager() override { return comments; }
  folivo::PVTextSelector* textSelector() override { return selector; }
  std::int32_t viewMode() override { return view_mode; }
  bool fileIsAttachment() override { return attachment; }
  bool fileIsWritable() override { return writable; }
  // Tools are told apart by address, not by value: a tool other than these two objects, even a
  // copy of one, is noted as the plain "read-only alert".
  void showReadOnlyAlertForTool(const KNTool& tool) override {
    heard.push_back(&tool == &KNTool::comment() ? "read-only alert comment"
                    : &tool == &KNTool::pennet() ? "read-only alert pennet"
                                                 : "read-only alert");
  }
  void reloadToolbars() override { ++reloads; }
  // Text and style are joined in one entry: "Saved" in style 1 is kept as "Saved/1".
  void showToast(const std::string& text, std::int32_t style) override { toasts.push_back(text + "/" + std::to_string(style)); }
  // The style is not kept, so a test can tell how often toasts were dismissed but not which.
  void dismissToastsOfStyle(std::int32_t) override { ++dismissals; }
  void announce(const std::string& text) override { announcements.push_back(text); }
  void setCommentHandlersEnabled(bool enabled) override { heard.push_back(enabled ? "handlers on" : "handlers off"); }
  void setWidgetHandlerEnabled(bool enabled) override { heard.push_back(enabled ? "widgets on" : "widgets off"); }
  void presentTwoFingerHint() override { heard.push_back("hint"); }
  void preventToolSwitcher(bool prevent) override { heard.push_back(prevent ? "switcher blocked" : "switcher free"); }
  void back(platform::ui::View*) override { heard.push_back("back"); }
  void undo(platform::ui::View*) override { heard.push_back("undo"); }
  void switchToViewer() override { heard.push_back("viewer"); }
  void showToolsMenu() override { heard.push_back("tools"); }
  void enterFreehandInkMode() override { heard.push_back("freehand"); }
  // Answers inside the call, so the mode's completion has run by the time hasSignature returns.
  void hasSignature(std::function<void(bool)> completion) override { completion(has_signature); }
  // No menu appears and no choice is made here. The three callbacks are kept so that a test plays
  // the user by calling create, place or remove afterwards; a second menu replaces those of the
  // first.
  void presentSignatureMenu(const std::shared_ptr<platform::ui::BarButtonItem>&, bool saved,
                            std::function<void()> c, std::function<void()> p,
                            std::function<void()> r) override {
    heard.push_back(saved ? "menu place" : "menu create");
    create = std::move(c), place = std::move(p), remove = std::move(r);
  }
  void enterCreateSignatureMode() override { heard.push_back("create signature"); }
  void enterPlaceSignatureMode() override { heard.push_back("place signature"); }
  void resetSignatureColorToDefault() override { heard.push_back("colour reset"); }
  void deleteSignature() override { heard.push_back("signature deleted"); }
  std::shared_ptr<KNSignatureSync> signatureSync() override { return keeper; }

  // Not owned. Both stay null until OpenSample points them at the fixture's objects, so a mode
  // that needs them is made after the sample is open.
  folivo::PVCommentManager* comments = nullptr;
  folivo::PVTextSelector* selector = nullptr;
  std::int32_t view_mode = 2;
  bool attachment = false, writable = true, has_signature = false;
  int reloads = 0, dismissals = 0;
  std::vector<std::string> toasts, announcements, heard;
  // Empty until a signature menu was asked for; calling an empty std::function throws.
  std::function<void()> create, place, remove;
  std::shared_ptr<KNSignatureSync> keeper;
};

// The sample document opened (through qpdf with the arguments, when
// given) with its comment manager and selector behind the screen.
class ModeScreenTest : public folivo::testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
    // Counts stored by an earlier test would otherwise carry over and change which hints a mode
    // gives, making the result depend on the order of the tests.
    for (const char* key : {"highlightInstructionCount", "strikeOutInstructionCount", "underlineInstructionCount",
                            "stickyNoteInstructionCount", "freeTextInstructionCount", "alreadyShownTwoFingerAnimation"})
      defaults.RemoveObject(key);
  }
  void TearDown() override {
    // The mode goes first, while the screen's comment manager and selector still exist. Those two
    // were built on the base fixture's manager, so they go before the base tears down.
    dropMode();
    selector.reset();
    comments.reset();
    OpenedDocumentTest::TearDown();
  }
  // The derived fixture owns the mode and lets go of it here. This runs after every test, also one
  // that failed before making a mode, so it has to cope with having none.
  virtual void dropMode() = 0;
  // A failed ASSERT leaves only this function, not the test that called it, and the comment
  // manager and selector are then not set up. The test has to check for a fatal failure itself if
  // it goes on to use them.
  void OpenSample(const std::string& qpdfArgs = {}) {
    const std::filesystem::path sample = folivo::testing::SourceDir() / "samples" / "sample.pdf";
    const std::string path = (folder.path() / "sample.pdf").string();
    if (qpdfArgs.empty()) {
      std::filesystem::copy_file(sample, path, std::filesystem::copy_options::overwrite_existing);
    } else {
      // The arguments go to the shell unquoted so that one string can hold several options, while
      // both paths are quoted. "--encrypt view master 256 --" becomes: qpdf --encrypt view master
      // 256 -- sample copy.
      ASSERT_EQ(folivo::testing::RunCommand("qpdf " + qpdfArgs + " " + folivo::testing::ShellQuote(sample.string()) +
                                            " " + folivo::testing::ShellQuote(path))
                    .exit_code,
                0);
    }
    // copy_file carries the sample's permissions along, so a read-only source tree would give a
    // read-only copy. The owner's read and write replace whatever was set.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(openFile(path, true));
    comments = std::make_unique<folivo::PVCommentManager>(manager.get());
    selector = std::make_unique<folivo::PVTextSelector>(manager.get());
    screen.comments = comments.get();
    screen.selector = selector.get();
  }

  RecordingModeScreen screen;
  std::unique_ptr<folivo::PVCommentManager> comments;
  std::unique_ptr<folivo::PVTextSelector> selector;
};

}  // namespace app::testing
