// What a list hands to other services, for files of this computer: the
// toolbar's export and creation of the selection (which then leave edit
// mode), a row's mail with the file attached, and a print of a file that
// cannot be printed, which says so.
#include <gtest/gtest.h>

#include "app/browser/testing/list_file_info.h"
#include "app/browser/testing/list_screen_support.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "pods/emm/emm_application.h"

namespace app {
namespace {

using platform::ui::IndexPath;
using testing::ListFileInfo;
using testing::ListScene;

// Fixture that replaces process-wide state: the shared EMM feature, the list's conversion services
// and the key window. The two stub services only write what was asked into asked_ and keep the
// completion, so a test decides for itself when a request counts as queued.
class FileListServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before setFeature replaces it below, because the shared application outlives the test
    // and TearDown has to give back exactly this object.
    previous_features_ = pods::EMMApplication::shared().feature();
    auto features = KNEMMFeatureTrevix::featureTrevix();
    features->registerFileSystemId("lanthor", {KNEMMFeatureTrevix::olvexFeature, KNEMMFeatureTrevix::dravoFeature});
    pods::EMMApplication::shared().setFeature(features);
    previous_ = PKNFileListViewController::conversionServices();
    PKNFileListViewController::ConversionServices conversions;
    // Writes one entry per file but keeps a single completion for the whole request. Nothing is
    // converted, and the screen hears nothing until a test calls completion_.
    conversions.olvex = [this](const std::vector<PKNFileInfoPtr>& files, std::function<void()> completion) {
      for (const auto& file : files) asked_.push_back("olvex " + file->path());
      completion_ = std::move(completion);
    };
    conversions.dravo = [this](const std::string& path, const std::optional<std::string>& asset_id,
                               const std::optional<std::string>& source, std::function<void()> completion) {
      // An absent asset id or source is written as "-", so a request that carries only a path
      // reads "dravo /nowhere/b.docx - -".
      asked_.push_back("dravo " + path + " " + asset_id.value_or("-") + " " + source.value_or("-"));
      completion_ = std::move(completion);
    };
    PKNFileListViewController::installConversionServices(std::move(conversions));
    pdf_ = ListFileInfo::File("a.pdf");
    // Each file allows just one of the two conversions, so a button that becomes enabled shows
    // that the right row was read: row 0 for pdf_, row 1 for doc_.
    pdf_->olvex = pdf_->can_mail = pdf_->can_print = true;
    doc_ = ListFileInfo::File("b.docx");
    doc_->dravo = true;
    s_.script->entries = {pdf_, doc_};
    s_.Show();
    platform::ui::Application::Shared().set_key_window(s_.back_end.window());
  }
  void TearDown() override {
    platform::ui::Application::Shared().set_key_window(nullptr);
    // The stubs capture this fixture by pointer, so they must be out of the static services before
    // it is destroyed.
    PKNFileListViewController::installConversionServices(previous_);
    pods::EMMApplication::shared().setFeature(previous_features_);
  }
  // Selects the row in edit mode.
  void Select(const IndexPath& path) {
    // The selection is set on the table directly, so the button states are refreshed by hand; the
    // tests read enabled() straight afterwards.
    s_.table().SelectItem(path, false);
    s_.screen->updateToolbarButtonStates();
  }

  ListScene s_;
  std::shared_ptr<ListFileInfo> pdf_, doc_;
  std::shared_ptr<pods::EMMFeature> previous_features_;
  PKNFileListViewController::ConversionServices previous_;
  std::vector<std::string> asked_;
  std::function<void()> completion_;
};

TEST_F(FileListServices, TheToolbarConvertsTheSelectionAndLeavesEditModeOnceQueued) {
  s_.screen->enterEditMode();
  Select({0, 0});
  ASSERT_NE(s_.screen->olvexButton(), nullptr);
  ASSERT_TRUE(s_.screen->olvexButton()->enabled());
  s_.screen->olvexButton()->Trigger();
  EXPECT_EQ(asked_, std::vector<std::string>{"olvex /nowhere/a.pdf"});
  EXPECT_TRUE(s_.screen->isEditing()) << "until the export is queued";
  // Calling an empty std::function would throw, so the test stops here if the button never reached
  // the stub.
  ASSERT_TRUE(completion_);
  completion_();
  EXPECT_FALSE(s_.screen->isEditing());

  // A file of this computer is made into a PDF by its path alone.
  s_.screen->enterEditMode();
  Select({0, 1});
  ASSERT_TRUE(s_.screen->dravoButton()->enabled());
  s_.screen->dravoButton()->Trigger();
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[1], "dravo /nowhere/b.docx - -");
  // Takes the completion out of the fixture before running it, which leaves completion_ empty.
  std::exchange(completion_, nullptr)();
  EXPECT_FALSE(s_.screen->isEditing());
}

TEST_F(FileListServices, ARowMailsItsFileAndAFileThatCannotPrintSaysSo) {
  s_.screen->mailFile(pdf_);
  ASSERT_EQ(s_.back_end.mails().size(), 1u);
  ASSERT_EQ(s_.back_end.mails()[0].attachments.size(), 1u);
  EXPECT_EQ(s_.back_end.mails()[0].attachments[0].path, "/nowhere/a.pdf");
  EXPECT_EQ(s_.back_end.mails()[0].attachments[0].fileName, "a.pdf");
  // No file there: nothing goes to the print dialog, and the alert says it failed.
  s_.screen->printFile(pdf_);
  // The alert is looked up only after pending work has run.
  s_.Settle();
  EXPECT_EQ(s_.back_end.print_requests(), 0);
  EXPECT_EQ(s_.screen->printOperation(), nullptr);
  // The cast also gives null when nothing is presented, so the one assertion below covers both a
  // missing alert and a controller of another kind.
  const auto* alert = dynamic_cast<platform::ui::AlertController*>(s_.navigation->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), KNString::IDS_ERR_AIR_PRINT_FAILED());
}

TEST_F(FileListServices, WithoutTheWorkflowsInstalledTheConversionsDoNothing) {
  // Installs services whose callbacks are all empty in place of the fixture's stubs; asked_ could
  // only grow if a stub were still reachable.
  PKNFileListViewController::installConversionServices({});
  s_.screen->exportFile(pdf_);
  s_.screen->convertFile(doc_);
  s_.screen->enterEditMode();
  Select({0, 0});
  s_.screen->exportButtonTapped();
  EXPECT_TRUE(asked_.empty());
  // Edit mode is left by the completion, and here nobody calls one, so the selection stays open to
  // the user.
  EXPECT_TRUE(s_.screen->isEditing());
}

}  // namespace
}  // namespace app
