// The cloud store's list in a window of the GTK back end under the tests'
// X server, against the tests' file service with a user signed in: a
// folder's rows as the service lists them, the progress display of an
// operation over them, the move dialog's folder chooser, and an error
// alert. Each screen is taken from the X server; FOLIVO_GTK_SHOTS keeps
// them in the test's temporary folder (and says where).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/browser/pkn_folder_browser_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/cloudstore/pkn_lanthor_folder_list_view_controller.h"
#include "app/strings/kn_string.h"
#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/pkn_modal_progress_hud.h"

namespace folivo::view::cloud_list_window_test {
namespace {

namespace dispatch = platform::dispatch;
namespace ui = platform::ui;
using platform::settings::Dictionary;
using platform::settings::Value;
using platform::ui::testing::XServer;

constexpr int kWidth = 414, kHeight = 736;

bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

class CloudListWindow : public app::testing::SignedInCloud {
 protected:
  void SetUp() override {
    if (!GtkOpen()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    SignedInCloud::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto Asset = [](const std::string& id, const std::string& name, const std::string& parent, bool folder) {
      return Value(Dictionary{{"id", id}, {"name", name}, {"parent_id", parent}, {"size", 48213},
                              {"modified", "2026-03-04T05:06:07"},
                              {"content_type", folder ? "application/vnd.quendal.cirrion.folder" : "application/pdf"}});
    };
    Seed({Asset("d1", "Projects", "root-id", true), Asset("d2", "Archive", "root-id", true),
          Asset("d3", "Invoices", "root-id", true), Asset("a1", "Annual report.pdf", "root-id", false),
          Asset("b1", "Budget 2026.pdf", "root-id", false), Asset("c1", "Contract.pdf", "root-id", false)});
    application_ = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(application_), nullptr, nullptr);
    back_end_ = std::make_unique<platform::ui::gtk::GtkBackEnd>(application_, ui::Size{kWidth, kHeight}, "cloud list");
    back_end_->Present();
    screen_ = app::PKNLanthorFileListViewController::make(app::PKNLanthorFileListViewController::rootFolder());
    screen_->network_reachable = [] { return true; };
    screen_->present_move_dialog = [this](const std::shared_ptr<ui::ViewController>& dialog) {
      dialog_ = dialog;
      navigation_->Present(dialog, false);
    };
    navigation_ = std::make_shared<ui::NavigationController>(screen_);
    back_end_->window()->set_root_view_controller(navigation_);
    // The progress display covers the key window.
    ui::Application::Shared().set_key_window(back_end_->window());
  }
  void TearDown() override {
    if (back_end_) {
      ui::Application::Shared().set_key_window(nullptr);
      back_end_->window()->set_root_view_controller(nullptr);
      loop_.RunUntilIdle();
      screen_.reset();
      navigation_.reset();
      dialog_.reset();
      back_end_.reset();
      Pump([] { return !g_main_context_pending(nullptr); }, 100);
      g_object_unref(application_);
    }
    SignedInCloud::TearDown();
  }
  dispatch::Executor* completionQueue() override { return &dispatch::MainQueue(); }

  bool Pump(const std::function<bool()>& condition, int rounds = 4000) {
    const guint wake = g_timeout_add(5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!condition() && rounds-- > 0) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return condition();
  }
  // Rounds of the loop until the condition holds, then a few frames so the
  // window shows it.
  bool Until(const std::function<bool()>& condition) {
    const bool met = Pump(condition, 20000);
    for (int i = 0; i < 20; ++i) {
      gtk_widget_queue_draw(back_end_->root_widget());
      Pump([] { return false; }, 3);
    }
    return met;
  }
  std::size_t Rows(const app::PKNFileListViewController& list) const {
    std::size_t rows = 0;
    for (const auto& section : list.fileList()) rows += section.size();
    return rows;
  }
  void Shot(const std::string& name) {
    const platform::Image shown = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
    ASSERT_FALSE(shown.empty()) << name;
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    const auto png = platform::EncodePng(shown.width(), shown.height(), platform::PixelLayout::kRgba, shown.rgba().data());
    const std::string path = ::testing::TempDir() + "gtk-cloud-" + name + ".png";
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
    std::printf("screenshot %s\n", path.c_str());
  }

  dispatch::MainLoop loop_{dispatch::MakeGLibDriver(nullptr)};
  dispatch::MainLoop::ScopedMain installed_{loop_};
  GtkApplication* application_ = nullptr;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end_;
  std::shared_ptr<app::PKNLanthorFileListViewController> screen_;
  std::shared_ptr<ui::NavigationController> navigation_;
  std::shared_ptr<ui::ViewController> dialog_;
};

TEST_F(CloudListWindow, TheListItsProgressDisplayTheFolderChooserAndAnAlert) {
  ASSERT_TRUE(Until([&] { return Rows(*screen_) == 6; })) << Rows(*screen_) << " rows";
  Shot("list");

  screen_->showHUDWithText(app::KNString::IDS_CLOUD_MOVE_FILES_PROGRESS_STR());
  ASSERT_TRUE(Until([&] { return screen_->hud() && !screen_->hud()->hidden(); }));
  Shot("progress");
  screen_->hideHud();
  Until([] { return true; });

  screen_->moveFiles({screen_->fileList().back().back()});
  ASSERT_NE(dialog_, nullptr);
  const auto dialog = std::dynamic_pointer_cast<app::PKNFolderBrowserViewController>(dialog_);
  ASSERT_NE(dialog, nullptr);
  const auto chooser = std::dynamic_pointer_cast<app::PKNLanthorFolderListViewController>(dialog->view_controllers().back());
  ASSERT_NE(chooser, nullptr);
  ASSERT_TRUE(Until([&] { return Rows(*chooser) == 3; })) << "the three folders, no file";
  Shot("chooser");
  chooser->cancel();
  ASSERT_TRUE(Until([&] { return navigation_->presented_view_controller() == nullptr; }));

  screen_->addFolderFailed("Projects", platform::Error(folivo::SVServicesConstants::servicesErrorDomain, 409));
  // Presented as the app presents it, over the front-most screen.
  ASSERT_TRUE(Until([&] {
    return dynamic_cast<ui::AlertController*>(navigation_->presented_view_controller()) != nullptr;
  }));
  Shot("alert");
}

}  // namespace
}  // namespace folivo::view::cloud_list_window_test
