// The 3D hand-off on the recording back end: what is offered, what is
// deleted and when, and how long the controller lives.
#include "viewer/ui/pv_3d_annot_open_controller.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// Gives each test a runtime directory of its own, so that temporaryFolder() can be filled and
// emptied freely. The key window and its root view controller are needed too: without them
// previewTempDocumentAtPath returns false before it presents anything.
class ThreeDHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv. had_ tells a variable
    // that was unset from one that was empty, so TearDown can restore either state.
    saved_ = old ? old : "";
    had_ = old != nullptr;
    // The XDG convention wants a runtime directory that only its user can access.
    fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    folder_ = PV3DAnnotOpenController::temporaryFolder();
    ASSERT_FALSE(folder_.empty());
    fs::create_directories(folder_);
    screen_.window()->set_root_view_controller(std::make_shared<ui::ViewController>());
    ui::Application::Shared().set_key_window(screen_.window());
  }
  void TearDown() override {
    // The window belongs to screen_, which goes with the fixture, so the shared application must
    // let go of it first.
    ui::Application::Shared().set_key_window(nullptr);
    if (had_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  std::string Write(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "model";
    return path.string();
  }

  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  folivo::testing::TemporaryDirectory runtime_;
  std::string folder_, saved_;
  bool had_ = false;
};

TEST_F(ThreeDHandOff, ModelsAreOfferedAndDeletedOnceTheChooserIsDone) {
  screen_.set_open_with_applications({"viewer3d.desktop"});
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "an application chosen" : "dismissed");
    // The mixed-case extension also covers the lowering in isOfferable. The file is written anew
    // in each pass, since the pass before deleted it.
    const std::string path = Write(fs::path(folder_) / "Model.U3D");
    std::weak_ptr<PV3DAnnotOpenController> weak;
    {
      auto controller = std::make_shared<PV3DAnnotOpenController>(true);
      weak = controller;
      EXPECT_TRUE(controller->previewTempDocumentAtPath(path));
    }
    ASSERT_FALSE(weak.expired()) << "it lives while its chooser is shown";
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(screen_.open_with_requests().back(), path);
    screen_.AnswerOpenWith(chosen ? std::optional<std::string>("viewer3d.desktop") : std::nullopt);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(weak.expired());
  }
}

TEST_F(ThreeDHandOff, AFileNoApplicationTakesIsDeletedAtOnce) {
  const std::string path = Write(fs::path(folder_) / "model.prc");
  // No application was set for this test, so no chooser comes up and the file goes before the call
  // returns.
  PV3DAnnotOpenController::launchDocumentAtPath(path);
  EXPECT_FALSE(screen_.open_with_shown());
  EXPECT_FALSE(fs::exists(path));
}

// Only .prc and .u3d files of the viewer's own folder: a PDF, a model
// elsewhere or a link into the folder is neither offered nor deleted.
TEST_F(ThreeDHandOff, OtherFilesAreLeftAlone) {
  screen_.set_open_with_applications({"viewer3d.desktop"});
  const folivo::testing::TemporaryDirectory elsewhere;
  const std::string outside = Write(elsewhere.path() / "model.u3d");
  const std::string link = (fs::path(folder_) / "link.u3d").string();
  fs::create_symlink(outside, link);
  // The PDF stops at the extension test, the outside model at the folder comparison, and the link
  // at symlink_status, which looks at the link and not at its target.
  for (const std::string& path : {Write(fs::path(folder_) / "Document.pdf"), outside, link,
                                  (fs::path(folder_) / ".." / "x.u3d").string()}) {
    SCOPED_TRACE(path);
    PV3DAnnotOpenController::launchDocumentAtPath(path);
    EXPECT_FALSE(screen_.open_with_shown());
  }
  // launchDocumentAtPath returns nothing, so the surviving files are what shows that a refusal
  // deletes nothing.
  EXPECT_TRUE(fs::exists(fs::path(folder_) / "Document.pdf"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace
}  // namespace folivo
