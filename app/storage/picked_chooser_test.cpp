// The picker through the GTK back end under the tests' own X server:
// choosing the source shows the desktop's chooser, a path typed into it
// with xdotool picks a file outside Documents, and the viewer is asked to
// open it as a picked file, whose load copies it in.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "app/files/kn_document_viewer.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/testing/local_files_environment.h"
#include "app/storage/kn_coordinated_file_system_manager.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/storage/testing/picked_support.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/view.h"

// GTK's file chooser keeps a few GLib strings for the life of the process
// (its recent-files manager among them), which the leak check reports at
// exit now and then; fontconfig keeps its caches.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libglib-2.0.so\n"; }

namespace app {
namespace {

using platform::ui::testing::RunProgram;
using platform::ui::testing::XServer;

bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    // The chooser keeps its settings; this test's go nowhere.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

bool PumpUntil(const std::function<bool()>& condition, int rounds = 4000) {
  return platform::ui::gtk::testing::PumpUntil(condition, {}, rounds);
}

// The chooser's window: a toplevel other than the back end's.
GtkWindow* Chooser(GtkWindow* main_window) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    g_object_unref(window);
    if (window != main_window && gtk_widget_get_mapped(GTK_WIDGET(window))) return window;
  }
  return nullptr;
}

TEST(PickedChooser, APathTypedIntoTheDesktopsChooserOpensTheFile) {
  if (!GtkOpen()) GTEST_SKIP() << "no X server (Xvfb and xdotool needed)";
  const std::string corpus = app::testing::CorpusPDF();
  if (corpus.empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  auto& environment = app::testing::LocalFilesEnvironment::shared();
  const std::string outside = environment.root() + "/chooser";
  std::filesystem::create_directories(outside + "/recents");
  const std::string picked = outside + "/Picked Report.pdf";
  std::filesystem::copy_file(corpus, picked, std::filesystem::copy_options::overwrite_existing);

  platform::dispatch::MainLoop loop{platform::dispatch::MakeGLibDriver()};
  platform::dispatch::MainLoop::ScopedMain installed{loop};
  KNFileLocations::install(nullptr);
  KNFileSystemRegistry::shared().resetForTesting();
  auto manager = std::make_shared<KNCoordinatedFileSystemManager>(outside + "/recents");
  KNFileSystemRegistry::shared().registerFileSystemManager(manager);
  auto viewer = std::make_shared<KNDocumentViewerRecorder>();
  auto previous = KNDocumentViewer::install(viewer);

  GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(application), nullptr, nullptr);
  {
    auto back_end = std::make_unique<platform::ui::gtk::GtkBackEnd>(application, platform::ui::Size{480, 360}, "picker test");
    back_end->Present();
    auto source = std::make_shared<platform::ui::View>();
    back_end->window()->AddSubview(source);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(back_end->gtk_window())); }));

    manager->wasChosenFromView(source.get(), nullptr);
    GtkWindow* chooser = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (chooser = Chooser(back_end->gtk_window())) != nullptr; }))
        << "the chooser did not show";
    EXPECT_STREQ(gtk_window_get_title(chooser), KNString::IDS_DOCUMENT_PICKER_LABEL().c_str());
    // No window manager: the pointer gives the focus; a typed "/" opens the location entry.
    PumpUntil([] { return !g_main_context_pending(nullptr); }, 200);
    ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--name", KNString::IDS_DOCUMENT_PICKER_LABEL(), "windowfocus",
                          "--sync", "%1", "mousemove", "--window", "%1", "40", "40"}),
              0);
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", picked}), 0);
    PumpUntil([] { return !g_main_context_pending(nullptr); }, 400);
    ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return !viewer->requests().empty(); })) << "no file was picked";
    PumpUntil([] { return !g_main_context_pending(nullptr); }, 200);
  }
  ASSERT_EQ(viewer->requests().size(), 1u);
  const std::string& request = viewer->requests()[0];
  EXPECT_EQ(request.rfind("open ", 0), 0u) << request;
  EXPECT_NE(request.find("Picked Report.pdf"), std::string::npos) << request;
  KNDocumentViewer::install(previous);
  KNFileSystemRegistry::shared().resetForTesting();
  g_object_unref(application);
}

}  // namespace
}  // namespace app
