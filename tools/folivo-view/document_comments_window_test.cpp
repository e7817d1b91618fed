// The comment tools in the document window: words highlighted from the
// bar and saved as the window closes, and a highlight that outlives the
// undo of a page turn; the saved file read back with qpdf and pikepdf.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::document_walk {
namespace {

// Where a point of the sample's page (page points) lies on screen, as
// the window last reported the page.
std::pair<int, int> SamplePointOnScreen(const Shown& shown, double x, double y) {
  const std::vector<std::string> click = ClickOnPage(shown, x, y);
  return {std::stoi(click[2]), std::stoi(click[3])};
}

// The toolbar's Comments, then its Highlight tool, each pressed where
// the window's accessible tree (on bus) draws it once the one before has
// brought it, and a drag over the sample's title, "folivo sample
// document" (page points 72 to 361, 729 up), paced as a hand drags.
void HighlightTheTitle(Window& w, const platform::ui::gtk::testing::AccessibilityBus& bus, const Shown& shown) {
  const auto shows = [&](const std::string& role, const std::string& label) {
    return [&, role, label] { return walk::ShowsControl(w.pid(), bus.Environment(), role, label); };
  };
  ASSERT_TRUE(walk::ClickControl(w.pid(), bus.Environment(), "push button", "Comments", shows("push button", "Highlight")))
      << w.Errors();
  ASSERT_TRUE(walk::ClickControl(w.pid(), bus.Environment(), "push button", "Highlight",
                                 shows("label", "Select text to highlight it")))
      << w.Errors();
  const auto [fx, fy] = SamplePointOnScreen(shown, 75, 729);
  RunProgram({"xdotool", "mousemove", std::to_string(fx), std::to_string(fy), "mousedown", "1", "sleep", "0.3"});
  for (double x = 100; x < 355; x += 50) {
    const auto [px, py] = SamplePointOnScreen(shown, x, 729);
    RunProgram({"xdotool", "mousemove", std::to_string(px), std::to_string(py), "sleep", "0.1"});
  }
  const auto [tx, ty] = SamplePointOnScreen(shown, 355, 729);
  RunProgram({"xdotool", "mousemove", std::to_string(tx), std::to_string(ty), "sleep", "0.3", "mouseup", "1"});
}

// The comment bar's Done, pressed where it is drawn, once it leads back
// to the toolbar.
void LeaveTheCommentBar(Window& w, const platform::ui::gtk::testing::AccessibilityBus& bus) {
  ASSERT_TRUE(walk::ClickControl(w.pid(), bus.Environment(), "push button", "Done", [&] {
    return walk::ShowsControl(w.pid(), bus.Environment(), "push button", "Comments");
  })) << w.Errors();
}

// The highlight's yellow (red and green high, blue low) over the middle
// of "sample" (page points 188, 729) in the image, where the page lies at
// origin and is scaled so.
bool YellowUnderTheTitle(const platform::Image& image, const std::pair<int, int>& middle) {
  const auto [mx, my] = middle;
  int yellow = 0;
  for (int y = my - 6; y <= my + 6; ++y)
    for (int x = mx - 30; x <= mx + 30; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(image.width()) || y >= static_cast<int>(image.height())) continue;
      const std::uint8_t* q = image.rgba().data() + 4ull * (static_cast<std::size_t>(y) * image.width() + x);
      if (q[0] > 200 && q[1] > 200 && q[2] < 120) ++yellow;
    }
  return yellow > 100;
}

// Comments tried as a user would: the toolbar's Comments, Highlight, a
// drag over the title's words, which turn yellow at once, Done, Back. The
// file then holds the highlight, qpdf finds it sound and the renderer
// draws it yellow.
TEST(DocumentWindow, WordsHighlightedWithTheCommentToolsAreSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  if (RunProgram({"sh", "-c", "command -v qpdf >/dev/null"}) != 0) GTEST_SKIP() << "no qpdf";
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  const platform::ui::gtk::testing::AccessibilityBus bus;
  ASSERT_TRUE(bus.running());
  const std::string folder = TestFolder("comments");
  const std::string file = folder + "/comments.pdf";
  std::filesystem::copy_file(Sample(), file);
  {
    Window w({file}, "", "", true, bus.Environment());
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("comments.pdf"), &shown));
    ASSERT_NO_FATAL_FAILURE(HighlightTheTitle(w, bus, shown));
    // The highlight shows at once, yellow under the title (polled: the
    // tiles are painted again on the engine thread).
    const auto yellow_on_screen = [&] {
      return YellowUnderTheTitle(platform::ui::testing::ScreenTopLeft(800, 900), SamplePointOnScreen(shown, 188, 729));
    };
    EXPECT_TRUE(XServer::Shared().WaitFor(yellow_on_screen, 200)) << "the new highlight is not drawn";
    if (std::getenv("FOLIVO_GTK_SHOTS"))
      SavePng(::testing::TempDir() + "comments-highlighted.png", platform::ui::testing::ScreenTopLeft(800, 900));
    // Done, then Back closes the window and saves.
    ASSERT_NO_FATAL_FAILURE(LeaveTheCommentBar(w, bus));
    ASSERT_TRUE(walk::ClickControl(w.pid(), bus.Environment(), "push button", "Back", [&] { return !w.Running(); },
                                   400))
        << w.Errors();
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  const std::string json = folder + "/comments.json";
  ASSERT_EQ(RunProgram({"sh", "-c", "qpdf --json '" + file + "' > '" + json + "'"}), 0);
  const std::string objects = Window::Read(json);
  EXPECT_NE(objects.find("\"/Subtype\": \"/Highlight\""), std::string::npos) << "no highlight saved";
  EXPECT_NE(objects.find("\"/QuadPoints\""), std::string::npos);
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}), 0);
  // Drawn yellow over the title, at 72 dpi where a page point is a pixel.
  const platform::Image page = Render(file, 1, 72);
  ASSERT_GT(page.width(), 200u);
  EXPECT_TRUE(YellowUnderTheTitle(page, {188, 792 - 729})) << "no yellow under the highlighted title";
  std::filesystem::remove_all(folder);
}

// A highlight, then a page turned and the turn undone (Ctrl+Z, the sheet's
// Undo), then the window closed: the comment has no undo step of its own,
// yet the document still differs from its file, and the file saved at
// close holds the highlight and not the turn (qpdf and pikepdf read it).
TEST(DocumentWindow, AHighlightOutlivesTheUndoOfAPageTurnAndIsSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  if (RunProgram({"sh", "-c", "command -v qpdf >/dev/null"}) != 0) GTEST_SKIP() << "no qpdf";
  const auto python = folivo::testing::PythonWith("pikepdf");
  if (!python) GTEST_SKIP() << "python3-pikepdf is not installed";
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  const platform::ui::gtk::testing::AccessibilityBus bus;
  ASSERT_TRUE(bus.running());
  const std::string folder = TestFolder("comment-undo");
  const std::string file = folder + "/comment-undo.pdf";
  std::filesystem::copy_file(Sample(), file);
  const std::string original = Window::Read(file);
  {
    Window w({file}, "", "", true, bus.Environment());
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("comment-undo.pdf"), &shown));
    ASSERT_NO_FATAL_FAILURE(HighlightTheTitle(w, bus, shown));
    // Yellow at the middle of "sample", where the page now shows.
    const auto yellow_on_screen = [&] {
      return YellowUnderTheTitle(platform::ui::testing::ScreenTopLeft(800, 900), SamplePointOnScreen(shown, 188, 729));
    };
    ASSERT_TRUE(XServer::Shared().WaitFor(yellow_on_screen, 200)) << "the new highlight is not drawn";
    // Done; a click on the page hides the bars; then the page turned (it
    // lies on its side: the window reports it wider than high), and the
    // turn undone by Ctrl+Z (upright again, where the page now shows).
    ASSERT_NO_FATAL_FAILURE(LeaveTheCommentBar(w, bus));
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return BarsHidden(s); }, &shown)) << w.Output();
    Key("r");
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.rect.width() > s.rect.height(); }, &shown))
        << "the page did not turn";
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !yellow_on_screen(); }, 40))
        << "the highlight stayed where the upright page had it";
    Key("ctrl+z");
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.rect.width() < s.rect.height(); }, &shown))
        << "the turn was not undone";
    EXPECT_TRUE(XServer::Shared().WaitFor(yellow_on_screen, 40)) << "the highlight is not drawn on the page upright again";
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return BarsHidden(s, false); }, &shown)) << w.Output();
    SavePng(::testing::TempDir() + "comment-undo.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  const std::string saved = Window::Read(file);
  ASSERT_NE(saved, original) << "the highlight was not saved";
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  ExpectQpdfChecks(file);
  std::string read, failed;
  RunProgram({*python, "-c",
              "import pikepdf, sys\n"
              "pdf = pikepdf.open(sys.argv[1])\n"
              "page = pdf.pages[0].obj\n"
              "kinds = [str(a.get('/Subtype')) for a in page.get('/Annots', [])]\n"
              "print(kinds.count('/Highlight'), int(page.get('/Rotate', 0)))",
              file},
             &read, {}, &failed);
  EXPECT_EQ(read, "1 0\n") << "highlights, rotation of page 1: " << failed;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folivo::view::document_walk
