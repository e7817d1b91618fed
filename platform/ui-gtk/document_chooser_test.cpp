// The desktop's file chooser under the tests' own X server: shown modal
// for the window with the asked title, a typed path answers its file's
// URI, Escape answers a cancel, each once.
#include "platform/ui-gtk/document_chooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/document_picker.h"
#include "platform/ui/view.h"

namespace platform::ui::gtk {
namespace chooser_tests {
namespace {

using platform::ui::testing::RunProgram;
using platform::ui::testing::XServer;

// The static is set once per process, so later calls get the first answer without starting GTK
// again. The order matters: the server is exported and the settings backend named before
// OpenDisplay initialises GTK, and the memory backend keeps the user's stored settings out of the
// run.
bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    return OpenDisplay(nullptr);
  }();
  return open;
}

// False when the rounds run out first. Callers waiting for "nothing pending" ignore that: they
// only let the loop settle.
bool PumpUntil(const std::function<bool()>& condition, int rounds = 4000) {
  return ::platform::ui::gtk::testing::PumpUntil(condition, {}, rounds);
}

// Unmapped windows are skipped, as keys can't reach them yet; null means none is up, so callers
// poll.
GtkWindow* OtherWindow(GtkWindow* main_window) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    // The list model returned a new reference; dropping it at once leaves a borrowed pointer, good
    // while GTK keeps the window among its toplevels.
    g_object_unref(window);
    if (window != main_window && gtk_widget_get_mapped(GTK_WIDGET(window))) return window;
  }
  return nullptr;
}

TEST(DocumentChooser, ATypedPathAnswersItsURIAndEscapeACancel) {
  if (!GtkOpen()) GTEST_SKIP() << "no X server (Xvfb and xdotool needed)";
  char pattern[] = "/tmp/folivo-chooser-XXXXXX";
  // mkdtemp writes the directory's real name over the X's, hence a writable array.
  ASSERT_TRUE(mkdtemp(pattern));
  // The space makes the answer prove URI escaping.
  const std::string file = std::string(pattern) + "/Chosen file.pdf";
  std::ofstream(file) << "%PDF-1.4\n";

  dispatch::MainLoop loop{dispatch::MakeGLibDriver()};
  // Installed before the back end exists, since that reads the time through MainLoop::Main().
  dispatch::MainLoop::ScopedMain installed{loop};
  GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(application), nullptr, nullptr);
  std::vector<std::optional<std::string>> answers;
  {
    // Scoped so that it is destroyed before the application is released: its destructor still
    // disconnects handlers from it.
    GtkBackEnd back_end(application, Size{400, 300}, "chooser test");
    back_end.Present();
    auto view = std::make_shared<View>();
    back_end.window()->AddSubview(view);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(back_end.gtk_window())); }));
    const auto finish = [&](const std::optional<std::string>& uri) { answers.push_back(uri); };

    // The pick runs first, so answers[0] is the URI and answers[1] the cancel.
    for (bool pick : {true, false}) {
      ASSERT_TRUE(DocumentPicker::Present(*view, "Choose a document", finish));
      GtkWindow* chooser = nullptr;
      ASSERT_TRUE(PumpUntil([&] { return (chooser = OtherWindow(back_end.gtk_window())) != nullptr; }));
      EXPECT_STREQ(gtk_window_get_title(chooser), "Choose a document");
      EXPECT_TRUE(gtk_window_get_modal(chooser));
      EXPECT_EQ(gtk_window_get_transient_for(chooser), back_end.gtk_window());
      PumpUntil([] { return !g_main_context_pending(nullptr); }, 200);
      ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--name", "Choose a document", "windowfocus", "--sync", "%1",
                            "mousemove", "--window", "%1", "40", "40"}),
                0);
      if (pick) {
        // A leading "/" makes GTK's chooser open its location entry, which takes the rest of the
        // path.
        ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", file}), 0);
        PumpUntil([] { return !g_main_context_pending(nullptr); }, 400);
        ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
      } else {
        ASSERT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
      }
      // Answers accumulate over both rounds: one after the pick, two after the cancel.
      const std::size_t expected = pick ? 1 : 2;
      ASSERT_TRUE(PumpUntil([&] { return answers.size() >= expected; }));
      // Time for a wrongly repeated answer to arrive, which the exact count below would catch.
      PumpUntil([] { return !g_main_context_pending(nullptr); }, 200);
    }
  }
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[0]);
  EXPECT_EQ(*answers[0], "file://" + std::string(pattern) + "/Chosen%20file.pdf");
  EXPECT_FALSE(answers[1]);
  g_object_unref(application);
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace chooser_tests
}  // namespace platform::ui::gtk
