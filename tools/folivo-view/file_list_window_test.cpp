// A list of documents in a window of the GTK back end under the tests' X
// server, in the four states whose pictures the recording back end keeps
// as references (app/browser/testdata): indexed, searching, in edit mode
// (rows picked by clicks) and with a row's actions open. What the views
// draw through the engine (names, dates, sizes, icons, the index, the
// actions' titles) matches the reference; GTK's own entry (the search
// field, its caret blinking) is left out. The loop's clock is a manual
// one, so animations stand where the recording back end's stood.
// FOLIVO_GTK_SHOTS keeps the screens taken in the test's temporary folder.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/browser/kn_cell_date_formatters.h"
#include "app/browser/testing/list_screen_support.h"
#include "app/browser/testing/snapshot_documents.h"
#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/private_bus.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/section_index_view.h"
#include "platform/ui/text_field.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"

namespace folivo::view::file_list_window_test {
namespace {

namespace dispatch = platform::dispatch;
namespace ui = platform::ui;
using platform::ui::testing::RunProgram;
using platform::ui::testing::XServer;

constexpr int kWidth = 414, kHeight = 736;
// Set in the process that runs on a session's accessibility bus (GTK takes
// its choice of accessibility once a process).
constexpr char kOnABus[] = "FOLIVO_TEST_FILE_LIST_ON_A_BUS";

bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    if (std::getenv(kOnABus)) setenv("GTK_A11Y", "atspi", 1);
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

// The list screen of the recording scene (the same provider, hooks and
// settings) in a GTK window at the screen's top left.
struct GtkListScene {
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  dispatch::MainLoop loop{dispatch::MakeGLibDriver(nullptr, clock)};
  dispatch::MainLoop::ScopedMain installed{loop};
  platform::settings::UserDefaults settings{{}};
  platform::settings::UserDefaults::ScopedStandard own_settings{settings};
  app::KNFileListCollation collation{"en_US"};
  std::shared_ptr<app::testing::ScriptedContents> script = std::make_shared<app::testing::ScriptedContents>();
  std::shared_ptr<app::testing::TestListScreen> screen =
      std::make_shared<app::testing::TestListScreen>(script, app::testing::ListHooks{}, &collation);
  std::shared_ptr<ui::NavigationController> navigation = std::make_shared<ui::NavigationController>(screen);
  GtkApplication* application = nullptr;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end;
  int paints = 0;

  GtkListScene() {
    application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(application), nullptr, nullptr);
    back_end = std::make_unique<platform::ui::gtk::GtkBackEnd>(application, ui::Size{kWidth, kHeight}, "file list");
    back_end->Present();
    g_signal_connect(gtk_widget_get_frame_clock(back_end->root_widget()), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }), &paints);
  }
  ~GtkListScene() {
    if (GdkFrameClock* frames = gtk_widget_get_frame_clock(back_end->root_widget()))
      g_signal_handlers_disconnect_by_data(frames, &paints);
    back_end->window()->set_root_view_controller(nullptr);
    loop.RunUntilIdle();
    back_end.reset();
    Pump([] { return !g_main_context_pending(nullptr); }, 100);
    g_object_unref(application);
  }

  bool Pump(const std::function<bool()>& condition, int rounds = 4000) {
    const guint wake = g_timeout_add(5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!condition() && rounds-- > 0) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return condition();
  }
  // A second of the loop's time in steps of a frame (as the manual loop
  // steps from one due task to the next), then frames painted until the
  // widgets show the views with nothing left to do.
  bool Settle() {
    for (int step = 0; step < 60; ++step) {
      clock->Advance(1.0 / 60);
      Pump([&] { return !loop.HasDueTask(); }, 200);
    }
    for (int round = 0; round < 50; ++round) {
      const int before = paints;
      gtk_widget_queue_draw(back_end->root_widget());
      if (!Pump([&] { return paints > before; })) return false;
      if (!back_end->frame_pending() && !loop.HasDueTask()) return true;
    }
    return false;
  }
  void Show() {
    back_end->window()->set_root_view_controller(navigation);
    Settle();
  }
  ui::TableView& table() { return screen->tableView(); }
  // A click as the user makes it, where the view's point lies in the window.
  void Click(ui::Point at) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(at.x)),
                std::to_string(static_cast<int>(at.y)), "click", "1"});
    Settle();
  }
};

void SavePng(const std::string& path, const platform::Image& image) {
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                                       image.rgba().data());
  if (FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
}

// The frames in the window of the views GTK draws itself (entries).
void StockFrames(const ui::View& view, std::vector<ui::Rect>* frames) {
  if (view.hidden()) return;
  if (dynamic_cast<const ui::TextField*>(&view)) {
    frames->push_back(view.ConvertRectTo(view.bounds(), nullptr));
    return;
  }
  for (const auto& subview : view.subviews()) StockFrames(*subview, frames);
}

void Compare(GtkListScene& s, const std::string& name) {
  ASSERT_TRUE(s.Settle()) << name << ": the window did not settle";
  const platform::Image shown = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
  const platform::Image reference =
      platform::Image::Read((folivo::testing::SourceDir() / "app/browser/testdata" / (name + ".png")).string());
  ASSERT_FALSE(reference.empty()) << name;
  std::vector<ui::Rect> stock;
  StockFrames(*s.back_end->window(), &stock);
  const double share = app::testing::DifferingShare(shown, reference, [&](int x, int y) {
    for (const ui::Rect& r : stock)
      if (x >= std::floor(r.x()) - 1 && x < std::ceil(r.MaxX()) + 1 && y >= std::floor(r.y()) - 1 &&
          y < std::ceil(r.MaxY()) + 1)
        return false;
    return true;
  });
  const double psnr = platform::ui::testing::RegionPsnr(shown, reference, 0, 0, kWidth, kHeight);
  std::printf("%s: %.2f %% of the pixels part, %.1f dB\n", name.c_str(), 100 * share, psnr);
  if (share >= 0.01 || std::getenv("FOLIVO_GTK_SHOTS")) {
    SavePng(::testing::TempDir() + "gtk-" + name + ".png", shown);
    std::printf("screenshot %sgtk-%s.png\n", ::testing::TempDir().c_str(), name.c_str());
  }
  EXPECT_LT(share, 0.01) << name;
}

class FileListWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GtkOpen()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    app::KNCellDateFormatters::resetShared("en_US", "UTC");
  }
  void TearDown() override { app::KNCellDateFormatters::resetShared(); }
};

TEST_F(FileListWindow, IndexedSearchingEditingAndARowsActionsLookAsOnTheRecordingBackEnd) {
  GtkListScene s;
  s.script->entries = app::testing::SnapshotDocuments();
  s.settings.SetBool("fileBrowserSourceSwitcherShown", true);
  s.Show();
  ASSERT_TRUE(s.screen->showingIndex());
  Compare(s, "documents_indexed");

  auto& bar = *s.screen->searchController()->search_bar();
  s.table().SetContentOffset({0, 0}, false);
  bar.text_field().BecomeFirstResponder();
  bar.text_field().Replace(0, 0, "ec");
  Compare(s, "documents_searching");
  bar.ClickCancel();
  s.Settle();

  s.screen->enterEditMode();
  s.table().SetContentOffset({0, platform::ui::SearchBar::kHeight}, false);
  s.Settle();
  const auto centre = [&](ui::IndexPath path) { return s.table().ConvertPointTo(s.table().RectForItem(path).Center(), nullptr); };
  s.Click(centre({s.collation.sectionForName("a"), 0}));
  s.Click(centre({s.collation.sectionForName("b"), 0}));
  EXPECT_EQ(s.table().IndexPathsForSelectedItems().size(), 2u);
  Compare(s, "documents_editing");
  s.screen->exitEditMode();
  s.Settle();

  ASSERT_TRUE(s.table().ShowRowActions({s.collation.sectionForName("b"), 0}));
  Compare(s, "documents_row_actions");
}

// A node of the accessible tree as a screen reader's library reads it.
struct Node {
  int depth = 0;
  std::string role, name, description, value;
  double x = 0, y = 0, width = 0, height = 0;
};

std::string Listing(const std::vector<Node>& tree) {
  std::string text;
  for (const Node& n : tree)
    text += std::string(2 * n.depth, ' ') + n.role + " \"" + n.name + "\" \"" + n.description + "\" [" + n.value +
            "] " + std::to_string(static_cast<int>(n.x)) + "," + std::to_string(static_cast<int>(n.y)) + "\n";
  return text;
}

// This process's window as another process reads it through libatspi
// (testing/accessible_tree.py), this loop answering meanwhile; empty, with
// the reason in problem, when it could not be read.
std::vector<Node> ReadTree(GtkListScene& s, std::string* problem) {
  const std::string pid = std::to_string(getpid());
  const std::string script = (folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py").string();
  const char* argv[] = {"/usr/bin/python3", script.c_str(), pid.c_str(), "file list", nullptr};
  GError* error = nullptr;
  GSubprocess* reader = g_subprocess_newv(
      argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error);
  if (!reader) {
    *problem = error->message;
    g_error_free(error);
    return {};
  }
  struct Result {
    bool done = false;
    char *out = nullptr, *err = nullptr;
  } result;
  g_subprocess_communicate_utf8_async(
      reader, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* r = static_cast<Result*>(data);
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), async, &r->out, &r->err, nullptr);
        r->done = true;
      },
      &result);
  s.Pump([&] { return result.done; }, 20000);
  std::vector<Node> nodes;
  if (result.done && g_subprocess_get_if_exited(reader) && g_subprocess_get_exit_status(reader) == 0 && result.out) {
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
      f.resize(7);
      Node n;
      n.depth = std::atoi(f[0].c_str());
      n.role = f[1];
      n.name = f[2];
      n.description = f[3];
      std::sscanf(f[5].c_str(), "%lf,%lf,%lf,%lf", &n.x, &n.y, &n.width, &n.height);
      n.value = f[6];
      nodes.push_back(n);
    }
  } else {
    *problem = std::string("the reader failed: ") + (result.err ? result.err : "no answer");
  }
  g_free(result.out);
  g_free(result.err);
  g_object_unref(reader);
  return nodes;
}

const Node* Find(const std::vector<Node>& tree, const std::string& role, const std::string& name) {
  for (const Node& n : tree)
    if (n.role == role && n.name == name) return &n;
  return nullptr;
}

// The reading runs in a process of its own under dbus-run-session, whose
// accessibility bus at-spi2-core's launcher starts.
TEST_F(FileListWindow, AScreenReaderReadsTheListItsRowsTheIndexAndTheRowActions) {
  if (platform::ui::testing::FindProgram("dbus-run-session").empty()) GTEST_SKIP() << "no dbus-run-session";
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 to read the accessible tree";
  std::string out, err;
  const int status =
      platform::ui::gtk::testing::RunOnABusOfItsOwn("FileListWindowOnABus.*", kOnABus, &out, &err);
  if (const std::size_t skipped = out.find("no accessibility bus"); skipped != std::string::npos)
    GTEST_SKIP() << out.substr(skipped, out.find('\n', skipped) - skipped);
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out << err;
}

class FileListWindowOnABus : public FileListWindow {
 protected:
  void SetUp() override {
    if (!std::getenv(kOnABus)) GTEST_SKIP() << "run by FileListWindow.AScreenReaderReads...";
    if (RunProgram({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.a11y.Bus.GetAddress"}) != 0)
      GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
    FileListWindow::SetUp();
  }
};

TEST_F(FileListWindowOnABus, TheListItsRowsTheIndexAndTheRowActionsAreRead) {
  GtkListScene s;
  s.script->entries = app::testing::SnapshotDocuments();
  s.settings.SetBool("fileBrowserSourceSwitcherShown", true);
  s.Show();
  ASSERT_TRUE(s.screen->showingIndex());
  std::string problem;
  std::vector<Node> tree = ReadTree(s, &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  // The list by its source's name; its rows in the order they show, top
  // to bottom, each read by its name, date and size (a folder as one; the
  // size's unit kept by a no-break space).
  EXPECT_TRUE(Find(tree, "list", "Documents")) << Listing(tree);
  std::vector<std::string> rows;
  double last_y = -1e9;
  for (const Node& n : tree)
    if (n.role == "list item" && n.y >= 0 && n.y < kHeight) {
      EXPECT_GT(n.y, last_y) << n.name << " read before the row above it\n" << Listing(tree);
      last_y = n.y;
      rows.push_back(n.name);
    }
  ASSERT_GE(rows.size(), 4u) << Listing(tree);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
            (std::vector<std::string>{"Annual report 2025.pdf, Jan 1, 2026, 48.0\u00a0kB",
                                      "Bank statement.pdf, Jan 4, 2026, 67.2\u00a0kB",
                                      "Boarding pass.pdf, Jan 7, 2026, 94.1\u00a0kB", "Folder Contracts"}))
      << Listing(tree);
  // The index beside the rows: one slider over the list's height, read by
  // what it is, then by the entry chosen (as a screen reader steps it).
  const Node* index = Find(tree, "slider", "Section index");
  ASSERT_TRUE(index) << Listing(tree);
  EXPECT_NEAR(index->x + index->width, kWidth, 1);
  EXPECT_NEAR(index->width, platform::ui::SectionIndexView::kWidth, 1);
  EXPECT_GT(index->height, kHeight / 2);
  auto& index_view = s.table().section_index_view();
  const auto& titles = index_view.titles();
  const auto c = std::find(titles.begin(), titles.end(), "C");
  ASSERT_NE(c, titles.end());
  index_view.ChooseEntry(static_cast<int>(c - titles.begin()));
  index_view.AccessibilityIncrement();  // one entry on
  s.Settle();
  tree = ReadTree(s, &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  EXPECT_TRUE(Find(tree, "slider", "D")) << Listing(tree);
  for (const Node& n : tree) EXPECT_NE(n.name, "FolivoViewWidget") << n.role << "\n" << Listing(tree);

  // A row's actions, each a button read by its title.
  s.table().SetContentOffset({0, platform::ui::SearchBar::kHeight}, false);
  ASSERT_TRUE(s.table().ShowRowActions({s.collation.sectionForName("b"), 0}));
  s.Settle();
  tree = ReadTree(s, &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  for (const char* action : {"More", "Rename", "Delete"})
    EXPECT_TRUE(Find(tree, "push button", action)) << action << "\n" << Listing(tree);
}

}  // namespace
}  // namespace folivo::view::file_list_window_test
