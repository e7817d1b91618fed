// A cloud-store file chosen in its list, in a window of the GTK back end
// under the tests' X server, against the tests' file service with a user
// signed in: the viewer shows the cloud store's download screen (the
// file's icon and name, the downloading line with the listed size, the
// bar) while the service holds the file back, then the document once it
// has come. Each screen is taken from the X server; FOLIVO_GTK_SHOTS keeps
// them in the test's temporary folder (and says where).
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/cloudstore/cloudstore_start.h"
#include "app/cloudstore/open_lanthor_file.h"
#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/pkn_lanthor_download_progress_view_controller.h"
#include "app/files/file_model_start.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_shell_services.h"
#include "app/files/testing/local_files_environment.h"
#include "app/strings/kn_string.h"
#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/ui_test_support.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_services.h"
#include "tests/support/testing.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_document_view_controller_base.h"

namespace folivo::view::cloud_download_window_test {
namespace {

namespace dispatch = platform::dispatch;
namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::settings::Dictionary;
using platform::settings::Value;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;
using platform::ui::testing::XServer;

// Used both as the window's size and as the area grabbed from the screen's top left corner, so a
// position in the window is also a pixel of the shot and a place for the pointer.
constexpr int kWidth = 414, kHeight = 736;

// The static initializer runs once per process: the display is opened by the first test that asks,
// and later tests get the same answer, a failure included.
bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

// Takes the first corpus PDF if there is one, otherwise the bundled document. With neither it
// returns an empty string, which SetUp turns into a failure.
std::string ServedPdf() {
  if (const auto corpus = folivo::testing::CorpusDir()) {
    const auto files = folivo::testing::CorpusPdfFiles(*corpus / "qpdf", 200000);
    if (!files.empty()) return files.front().string();
  }
  return platform::files::ResourceBundle::Main().PathForResource("GettingStarted", "pdf").value_or("");
}

class CloudDownloadWindow : public app::testing::SignedInCloud {
 protected:
  // Leaving early, by a skip or a failed assertion, still leads to TearDown, so what is made here
  // has to be undone there under a check that it was made.
  void SetUp() override {
    if (!GtkOpen()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    app::testing::LocalFilesEnvironment::shared();
    // Set before the file model starts, and replacing a value already in the environment, so that
    // a state path read from it lies under the tests' own root.
    setenv("XDG_STATE_HOME", (app::testing::LocalFilesEnvironment::shared().root() + "/state").c_str(), 1);
    app::startFileModel();
    previous_shell_ = app::KNShellServices::install(shell_);
    folivo::KNApp::Register(new folivo::testing::TestApp(72));
    SignedInCloud::SetUp();
    // A skip or fatal failure inside the base's SetUp returns from that function alone; without
    // this check the window would be built on a half-finished sign-in.
    if (IsSkipped() || HasFatalFailure()) return;
    served_ = ServedPdf();
    ASSERT_FALSE(served_.empty()) << "no PDF to serve";
    // The id, name, parent, date and size are repeated in OpenAnnualReport, and the tests look the
    // cache up by "p1", so a change here must be made there too. The size is that of the real file
    // on disk.
    Seed({Value(Dictionary{{"id", "p1"}, {"name", "Annual report.pdf"}, {"parent_id", "root-id"},
                           {"content_type", "application/pdf"}, {"modified", "2026-03-04T05:06:07"},
                           {"size", static_cast<long>(fs::file_size(served_))}, {"data_file", served_}})});
    // A copy left from an earlier test would make the download needless, and would also spoil the
    // second test's check that nothing was kept.
    folivo::SVLanthorCacheManager::shared().clearCache();
    app::installCloudStore();
    application_ = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    // Registering emits the application's startup, which GTK wants done before windows are added
    // to it; the back end is therefore made afterwards.
    g_application_register(G_APPLICATION(application_), nullptr, nullptr);
    back_end_ = std::make_unique<platform::ui::gtk::GtkBackEnd>(application_, ui::Size{kWidth, kHeight}, "cloud download");
    back_end_->Present();
    back_end_->window()->set_root_view_controller(app::KNDocumentViewerController::shared());
    // Files opened go to this viewer, as at the app's start.
    previous_viewer_ = app::KNDocumentViewer::install(
        std::shared_ptr<app::KNDocumentViewer>(app::KNDocumentViewerController::shared(),
                                               app::KNDocumentViewerController::shared().get()));
    ui::Application::Shared().set_key_window(back_end_->window());
  }
  void TearDown() override {
    // A test that stopped at an assertion may have left the service holding its answers; this lets
    // them go before anything is taken down.
    files_.Control({});
    // Null when SetUp left before making the window. Otherwise the key window, the installed
    // viewer and the root controller are let go first, while the window they refer to still
    // exists.
    if (back_end_) {
      ui::Application::Shared().set_key_window(nullptr);
      app::KNDocumentViewer::install(previous_viewer_);
      app::KNDocumentViewerController::resetSharedForTesting();
      back_end_->window()->set_root_view_controller(nullptr);
      // The condition never holds, so this runs its full 50 rounds, giving work already queued a
      // chance to finish before the window goes.
      Pump([] { return false; }, 50);
      back_end_.reset();
      // Handles what destroying the window queued, stopping early once nothing is pending, and
      // before the application's reference is dropped.
      Pump([] { return !g_main_context_pending(nullptr); }, 100);
      g_object_unref(application_);
    }
    folivo::SVLanthorCacheManager::shared().clearCache();
    SignedInCloud::TearDown();
    if (folivo::KNApp::IsRegistered()) folivo::KNApp::Destroy();
    if (previous_shell_) app::KNShellServices::install(previous_shell_);
  }
  // The main queue is driven by loop_ from the GLib loop, so completions put on it run while Pump
  // turns that loop, on the test's own thread.
  dispatch::Executor* completionQueue() override { return &dispatch::MainQueue(); }

  bool Pump(const std::function<bool()>& condition, int rounds = 4000) {
    // Each iteration below may block until an event comes. This 5 ms timer wakes it, so a quiet
    // loop still counts its rounds down: 4000 rounds last about 20 seconds at most when handlers
    // are quick, and less when events are frequent.
    const guint wake = g_timeout_add(5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!condition() && rounds-- > 0) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    // Asked again, so a condition met in the very last round still counts.
    return condition();
  }
  // Rounds of the loop until the condition holds, then a few frames so the
  // window shows it.
  bool Until(const std::function<bool()>& condition) {
    // The result is kept before the extra frames are drawn, so what happens during those 60 rounds
    // doesn't change the answer.
    const bool met = Pump(condition, 20000);
    for (int i = 0; i < 20; ++i) {
      gtk_widget_queue_draw(back_end_->root_widget());
      Pump([] { return false; }, 3);
    }
    return met;
  }
  // Returns the pixels whether or not they are saved. An empty grab is returned at once, and the
  // callers assert against it before reading pixels.
  platform::Image Shot(const std::string& name) {
    const platform::Image shown = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
    if (shown.empty() || !std::getenv("FOLIVO_GTK_SHOTS")) return shown;
    const auto png = platform::EncodePng(shown.width(), shown.height(), platform::PixelLayout::kRgba, shown.rgba().data());
    const std::string path = ::testing::TempDir() + "gtk-cloud-" + name + ".png";
    // The comma keeps the write and the close under the one condition, so neither touches a file
    // that didn't open.
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
    std::printf("screenshot %s\n", path.c_str());
    return shown;
  }
  // Null when another kind of controller, or none, is on top. The pointer isn't owned, so it is
  // good only while that screen lives.
  app::PKNLanthorDownloadProgressViewController* Download() {
    return dynamic_cast<app::PKNLanthorDownloadProgressViewController*>(
        app::KNDocumentViewerController::shared()->top_view_controller());
  }
  bool DocumentShown() {
    return dynamic_cast<folivo::PKNDocumentViewControllerBase*>(
               app::KNDocumentViewerController::shared()->top_view_controller()) != nullptr;
  }
  // Whether some pixel of the rectangle passes.
  static bool Any(const platform::Image& shot, ui::Rect area, const std::function<bool(const Rgb&)>& wanted) {
    // The edges are cut to whole pixels and the far edge is left out: a span from 10.6 to 20.9
    // covers pixels 10 to 19. An empty rectangle has no pixels and gives false.
    for (int y = static_cast<int>(area.MinY()); y < static_cast<int>(area.MaxY()); ++y)
      for (int x = static_cast<int>(area.MinX()); x < static_cast<int>(area.MaxX()); ++x)
        if (wanted(PixelAt(shot, x, y))) return true;
    return false;
  }

  // Declared before installed_, which refers to it, and so destroyed after it.
  dispatch::MainLoop loop_{dispatch::MakeGLibDriver(nullptr)};
  dispatch::MainLoop::ScopedMain installed_{loop_};
  std::shared_ptr<app::KNShellServicesRecorder> shell_ = std::make_shared<app::KNShellServicesRecorder>();
  std::shared_ptr<app::KNShellServices> previous_shell_;
  // What was installed before SetUp put in the shared controller. That one goes in as an aliasing
  // pointer: it points at the controller's KNDocumentViewer side and shares ownership of the
  // controller itself.
  std::shared_ptr<app::KNDocumentViewer> previous_viewer_;
  GtkApplication* application_ = nullptr;
  // Being set also tells TearDown that SetUp reached the window.
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end_;
  std::string served_;
};

// The served file opened as the list's row opens it, with the network
// taken as reachable (the test machine may have none; the service is on
// this computer).
void OpenAnnualReport(const std::string& served) {
  auto record = std::make_shared<folivo::SVLanthorFileMetadata>(folivo::SVLanthorFileMetadata::initWithAttributes(
      Dictionary{{"id", "p1"}, {"name", "Annual report.pdf"}, {"parent_id", "root-id"},
                 {"modified", "2026-03-04T05:06:07"}, {"size", static_cast<long>(fs::file_size(served))}},
      0));
  app::PKNLanthorFileInfo file(
      record, std::nullopt,
      folivo::SVServices::lanthorCachedPathForAssetID("p1", "Annual report.pdf", false).value_or(""));
  app::openLanthorFile(file, {[] { return true; }});
}

TEST_F(CloudDownloadWindow, TheDownloadScreenShowsUntilTheDocumentHasCome) {
  // The service holds every answer back until the screen has been seen.
  files_.Control({{"hold", true}});
  OpenAnnualReport(served_);
  ASSERT_TRUE(Until([this] { return Download() != nullptr; }));
  app::PKNLanthorDownloadProgressViewController* download = Download();
  EXPECT_EQ(download->nameLabel()->text(), "Annual report.pdf");
  EXPECT_FALSE(download->progressView()->accessibility_label().empty()) << "the bar has a name";
  EXPECT_FALSE(download->imageView()->accessibility_label().empty()) << "the icon has a name";
  const platform::Image shot = Shot("download");
  ASSERT_FALSE(shot.empty());
  // Text under the icon, in the middle third of a white page.
  const ui::Rect text = download->textLabel()->ConvertRectTo(download->textLabel()->bounds(), nullptr);
  // Converting to a null view gives window coordinates, which match the shot's pixels.
  const ui::Rect name = download->nameLabel()->ConvertRectTo(download->nameLabel()->bounds(), nullptr);
  // All three channels must be low: grey 100, 100, 100 passes, while a pure blue 0, 0, 255
  // doesn't.
  const auto dark = [](const Rgb& c) { return c.r < 120 && c.g < 120 && c.b < 120; };
  EXPECT_GT(name.MinY(), kHeight / 4.0);
  EXPECT_TRUE(Any(shot, name, dark)) << "the file's name is drawn";
  EXPECT_TRUE(Any(shot, text, dark)) << "the downloading line is drawn";
  // Pixel 5, 731, near the bottom left corner and away from the texts; a dimming layer would bring
  // its red below 255.
  EXPECT_TRUE(PixelAt(shot, 5, kHeight - 5).r == 255) << "a white page, nothing dimmed over it";

  files_.Control({});
  ASSERT_TRUE(Until([this] { return DocumentShown(); }));
  const platform::Image opened = Shot("document");
  ASSERT_FALSE(opened.empty());
  // One controller means the document took the download screen's place instead of being pushed on
  // top of it.
  EXPECT_EQ(app::KNDocumentViewerController::shared()->view_controllers().size(), 1u);
  EXPECT_NE(folivo::SVLanthorCacheManager::shared().entryWithAssetID("p1"), nullptr);
}

TEST_F(CloudDownloadWindow, CancelOnTheDownloadScreenStopsItAndOpensNothing) {
  files_.Control({{"hold", true}});
  OpenAnnualReport(served_);
  // Download() is asked afresh in each round, and the button is waited for as well, since it is
  // dereferenced next.
  ASSERT_TRUE(Until([this] { return Download() != nullptr && Download()->cancelButton(); }));
  ui::Button* cancel = Download()->cancelButton();
  EXPECT_EQ(cancel->accessibility_label(), app::KNString::IDS_CANCEL_STR());
  const ui::Rect place = cancel->ConvertRectTo(cancel->bounds(), nullptr);
  // An empty rectangle would leave nothing to look for in the shot and no sensible middle to
  // click.
  ASSERT_GT(place.width(), 0) << "Cancel is not laid out";
  const platform::Image shot = Shot("download-cancel");
  ASSERT_FALSE(shot.empty());
  // One channel under 200 is enough, so coloured lettering counts too, unlike the darkness test
  // used for the file's name.
  const auto not_white = [](const Rgb& c) { return c.r < 200 || c.g < 200 || c.b < 200; };
  EXPECT_TRUE(Any(shot, place, not_white)) << "Cancel is not drawn";
  // Clicked where it is drawn (the window stands at the screen's corner).
  platform::ui::testing::RunProgram({"xdotool", "mousemove", "--sync",
                                     std::to_string(static_cast<int>(place.MidX())),
                                     std::to_string(static_cast<int>(place.MidY())), "click", "1"});
  // The click reaches the window as an X event, handled while Until turns the loop.
  ASSERT_TRUE(Until([this] { return Download() == nullptr; })) << "the download screen stayed";
  EXPECT_TRUE(app::KNDocumentViewerController::shared()->view_controllers().empty());
  // The answer let through now opens nothing and keeps nothing.
  files_.Control({});
  // Expected to run out: a late document gets up to 400 rounds, about two seconds, to appear, and
  // would end the wait early.
  EXPECT_FALSE(Pump([this] { return DocumentShown(); }, 400));
  EXPECT_EQ(folivo::SVLanthorCacheManager::shared().entryWithAssetID("p1"), nullptr);
  Shot("download-cancelled");
}

}  // namespace
}  // namespace folivo::view::cloud_download_window_test
