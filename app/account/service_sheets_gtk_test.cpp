// Two of the service screens in GTK windows under the tests' own X server,
// read back from the screen: a standard prompt dims what is behind it with
// its curtain while it shows and not once it has gone; the export options
// sheet, over a window, lists the formats the conversion service offers,
// and a real click on Convert puts the export into the outbox with the
// chosen format. FOLIVO_GTK_SHOTS keeps the screens in the tests'
// temporary folder, to look at.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/account/kn_standard_prompt_presentation_controller.h"
#include "app/account/pkn_export_options_presenter.h"
#include "app/account/pkn_export_options_view_controller.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "services/cloud/ui/kn_drv_conversion_requests.h"
#include "services/workflows/testing/private_documents.h"
#include "services/workflows/testing/workflow_environment.h"
#include "viewer/core/kn_prefs.h"

// GDK's X window of a surface (from gdk/x11/gdkx.h, whose X macros would
// reach every file built with this one).
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace app {
namespace service_sheets_gtk_test {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::XServer;

bool SheetsGtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    g_set_prgname("folivo-service-sheets-test");
    XServer::Shared().Export();
    return ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

GtkApplication* SheetsApplication() {
  static GtkApplication* application = [] {
    GtkApplication* a = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(a), nullptr, nullptr);
    return a;
  }();
  return application;
}

void KeepShot(const std::string& name, const platform::Image& image) {
  if (!std::getenv("FOLIVO_GTK_SHOTS") || image.width() == 0) return;
  const auto png =
      platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba, image.rgba().data());
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::printf("screenshot %s\n", path.c_str());
}

// The screen as a person sees it, once GTK has drawn what is pending.
platform::Image Screen(const std::function<void()>& pump) {
  pump();
  return ScreenTopLeft(1024, 768);
}

bool White(const Rgb& p) { return p.r > 245 && p.g > 245 && p.b > 245; }

// A quarter of black over white: about 191 each.
bool Dimmed(const Rgb& p) { return p.r > 170 && p.r < 210 && p.g > 170 && p.g < 210 && p.b > 170 && p.b < 210; }

class ServiceSheetsGtk : public ::testing::Test {
 protected:
  void Open(platform::dispatch::MainLoop& loop) {
    loop_ = &loop;
    back_end_ = std::make_unique<ui::gtk::GtkBackEnd>(SheetsApplication(), ui::Size{1024, 768}, "service sheets test");
    root_->view()->set_background_color(ui::Color::White());
    back_end_->window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_->window());
    back_end_->Present();
    // Without a window manager the window stands at the screen's origin.
    Pump([] { return false; }, 40);
  }
  void TearDown() override {
    // The session kept by this test's sign-in is its identity server's:
    // the next environment of this program signs in afresh, as the first.
    if (env_ && env_->identity) {
      bool out = false;
      env_->identity->logout([&out](const auto&...) { out = true; }, [&out](const auto&...) { out = true; });
      env_->Pump([&out] { return out; });
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && env_) fs::remove_all(fs::path(data) / "conversion-secrets");
    folivo::KNExportOptionsPresenting::install(nullptr);
    folivo::KNPrefs::shared().set_exportLocale(std::nullopt);
    if (!back_end_) return;
    ui::Application::Shared().set_key_window(nullptr);
    back_end_->window()->set_root_view_controller(nullptr);
    root_.reset();
    back_end_.reset();
    Pump([] { return !g_main_context_pending(nullptr); }, 100);
    // The back end made WebKit the host of every web view; the other tests
    // of this program script theirs.
    ui::WebView::SetHostFactory(nullptr);
  }
  // GLib's context and the app's loop until condition holds (a timer
  // wakes each iteration that waits), at most rounds times.
  bool Pump(const std::function<bool()>& condition, int rounds = 4000) {
    return platform::ui::gtk::testing::PumpUntil(
        condition,
        [this] {
          if (tick_) tick_();
          if (loop_) loop_->RunUntilIdle();
        },
        rounds);
  }
  // Until the screen at (x, y) answers wanted (read back a bounded number
  // of times).
  bool ScreenShows(int x, int y, const std::function<bool(const Rgb&)>& wanted) {
    return XServer::Shared().WaitFor(
        [&] {
          const platform::Image shown = Screen([&] { Pump([] { return false; }, 5); });
          return shown.width() > 0 && wanted(PixelAt(shown, x, y));
        },
        100);
  }

  // The screen once it stands still: three shots in a row alike (40 dB,
  // so a blinking caret is no change), GTK pumped between them; the last
  // shot when it never stood still.
  platform::Image ScreenStill() {
    platform::Image last = Screen([&] { Pump([] { return false; }, 5); });
    int alike = 0;
    XServer::Shared().WaitFor(
        [&] {
          platform::Image shot = Screen([&] { Pump([] { return false; }, 5); });
          alike = shot.width() > 0 && last.width() > 0 &&
                          platform::ui::testing::RegionPsnr(shot, last, 0, 0, 1024, 768) >= 40
                      ? alike + 1
                      : 0;
          last = std::move(shot);
          return alike >= 2;
        },
        200);
    return last;
  }

  // The loops outlive the window (the members go after TearDown).
  std::unique_ptr<folivo::testing::WorkflowEnvironment> env_;
  std::unique_ptr<platform::dispatch::MainLoop> glib_loop_;
  std::unique_ptr<platform::dispatch::MainLoop::ScopedMain> glib_installed_;
  platform::dispatch::MainLoop* loop_ = nullptr;
  // Moves a loop's own clock on with each round (the screens' transitions
  // run on it).
  std::function<void()> tick_;
  std::unique_ptr<ui::gtk::GtkBackEnd> back_end_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
};

TEST_F(ServiceSheetsGtk, APromptDimsTheScreenBehindItWhileItShows) {
  if (!SheetsGtkOpen()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  glib_loop_ = std::make_unique<platform::dispatch::MainLoop>(platform::dispatch::MakeGLibDriver());
  glib_installed_ = std::make_unique<platform::dispatch::MainLoop::ScopedMain>(*glib_loop_);
  Open(*glib_loop_);
  ASSERT_TRUE(ScreenShows(100, 100, White));

  auto prompt = std::make_shared<ui::ViewController>();
  prompt->set_preferred_content_size({320, 180});
  prompt->view()->set_background_color(ui::Color::White());
  auto text = std::make_shared<ui::Label>();
  text->set_text("Your file is ready");
  text->set_frame({20, 70, 280, 40});
  prompt->view()->AddSubview(text);
  bool presented = false;
  auto presentation = KNStandardPromptPresentation::present(prompt, *root_->view(), [&] { presented = true; });
  ASSERT_TRUE(Pump([&] { return presented; }));
  // The prompt at the middle, white; around it the curtain's 25 % black.
  EXPECT_TRUE(ScreenShows(100, 100, Dimmed));
  EXPECT_TRUE(ScreenShows(1000, 700, Dimmed));
  EXPECT_TRUE(ScreenShows(512, 300, White));
  const platform::Image shown = Screen([&] { Pump([] { return false; }, 5); });
  KeepShot("prompt.png", shown);
  // Its text is drawn: dark pixels inside the prompt's box (352, 294, 320, 180).
  int dark = 0;
  for (int y = 294; y < 474; ++y)
    for (int x = 352; x < 672; ++x) dark += PixelAt(shown, x, y).r < 100;
  EXPECT_GT(dark, 50);

  bool dismissed = false;
  presentation->dismiss([&] { dismissed = true; });
  ASSERT_TRUE(Pump([&] { return dismissed; }));
  EXPECT_TRUE(ScreenShows(100, 100, White));
  EXPECT_TRUE(ScreenShows(512, 300, White));
  KeepShot("prompt-gone.png", Screen([&] { Pump([] { return false; }, 5); }));
}

TEST_F(ServiceSheetsGtk, TheExportSheetListsTheServicesFormatsAndAClickConverts) {
  if (!SheetsGtkOpen()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  // An outbox of this test's own: nothing another test stored.
  folivo::kLanthorOutboxList.set(std::nullopt);
  env_ = std::make_unique<folivo::testing::WorkflowEnvironment>();
  folivo::testing::WorkflowEnvironment& env = *env_;
  if (!env.skip_reason().empty()) GTEST_SKIP() << env.skip_reason();
  folivo::KNServicesOutboxQueueFileInfo::registerKind();
  folivo::KNPrefs::shared().set_exportLocale(std::nullopt);
  ASSERT_TRUE(env.SetUp());
  tick_ = [&env] { env.Advance(0.01); };
  Open(env.loop);
  folivo::PKNExportOptionsPresenter::install();
  const fs::path folder = fs::path(folivo::testing::UsePrivateDocumentsFolder()) / "export-gtk";
  fs::create_directories(folder);
  const std::string path = (folder / "Quarterly.pdf").string();
  std::ofstream(path, std::ios::binary) << "%PDF-1.4 quarterly";
  folivo::KNDRVConversionRequests::Options options;
  options.outbox = env.outbox;
  std::vector<std::string> alerts;
  options.present_alert = [&alerts](const std::string& title, const std::string& message) {
    alerts.push_back(title + message);
  };
  auto requests = folivo::KNDRVConversionRequests::make(*env.workflow, *env.auth, options);
  int completions = 0;
  requests->initiateOlvexWorkflowForFile(path, std::nullopt, std::nullopt, [&completions] { ++completions; });

  // The sheet over the window, with the service's lists.
  folivo::PKNExportOptionsViewController* sheet = nullptr;
  ASSERT_TRUE(Pump([&] {
    auto* navigation = dynamic_cast<ui::NavigationController*>(root_->presented_view_controller());
    sheet = navigation ? dynamic_cast<folivo::PKNExportOptionsViewController*>(navigation->top_view_controller())
                       : nullptr;
    return sheet && !sheet->exportOptionsPending() && !sheet->formats().empty();
  })) << (alerts.empty() ? "" : alerts[0]);
  ui::TableView& table = sheet->optionsTableView();
  table.LayoutIfNeeded();
  // Where the Convert row is drawn: the sheet is a window of its own,
  // centred on the main one, whose content shows the sheet's view.
  ui::ViewController* shown = root_->presented_view_controller();
  GtkWindow* sheet_window = back_end_->ModalWindowOf(*shown);
  ASSERT_NE(sheet_window, nullptr) << "the sheet is in a window of its own";
  const ui::Rect row = table.RectForItem({folivo::PKNExportOptionsViewController::kConvertSection, 0});
  const ui::Point centre = table.ConvertPointTo({row.MidX(), row.MidY()}, shown->view());
  graphene_point_t in_window;
  const graphene_point_t in_content = GRAPHENE_POINT_INIT(static_cast<float>(centre.x), static_cast<float>(centre.y));
  ASSERT_TRUE(gtk_widget_compute_point(gtk_window_get_child(sheet_window), GTK_WIDGET(sheet_window), &in_content,
                                       &in_window));
  double surface_x = 0;
  double surface_y = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(sheet_window), &surface_x, &surface_y);
  const unsigned long sheet_xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(sheet_window)));
  // The click goes once the sheet's window is shown and drawn.
  ASSERT_TRUE(Pump([&] { return gtk_widget_get_mapped(GTK_WIDGET(sheet_window)) != 0; }));
  KeepShot("export-sheet.png", ScreenStill());
  // The first format is chosen unless the user picks another.
  const std::string first =
      folivo::PKNExportOptionsViewController::extensionOfFormat(sheet->formats().front()).value_or("");
  const long click_x = std::lround(surface_x + in_window.x);
  const long click_y = std::lround(surface_y + in_window.y);
  // A click that came before the sheet took input is given again, a
  // bounded number of times.
  for (int attempt = 0; attempt < 3 && completions == 0; ++attempt) {
    RunProgram({"xdotool", "mousemove", "--window", std::to_string(sheet_xid), std::to_string(click_x),
                std::to_string(click_y), "click", "1"});
    Pump([&] { return completions > 0; }, 1500);
  }
  ASSERT_EQ(completions, 1) << "the click on Convert at " << click_x << "," << click_y << " of the sheet's window";
  EXPECT_TRUE(Pump([&] { return root_->presented_view_controller() == nullptr; })) << "the sheet closed";
  EXPECT_TRUE(ScreenShows(800, 600, White));
  ASSERT_EQ(env.outbox->filesInQueue().size(), 1u);
  auto entry = std::dynamic_pointer_cast<folivo::KNServicesOutboxQueueFileInfo>(env.outbox->filesInQueue()[0]);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->exportFormat, first);
  EXPECT_TRUE(alerts.empty());
}

}  // namespace
}  // namespace service_sheets_gtk_test
}  // namespace app
