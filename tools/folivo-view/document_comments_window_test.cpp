// The comment tools in the document window: words highlighted from the
// bar and saved as the window closes, and a highlight that outlives the
// undo of a page turn; the saved file read back with qpdf and pikepdf.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::document_walk {
namespace {

// Comments tried as a user would: the toolbar's Comments, Highlight, a
// drag over the title's words, which turn yellow at once, Done, Back. The
// file then holds the highlight, qpdf finds it sound and the renderer
// draws it yellow.
TEST(DocumentWindow, WordsHighlightedWithTheCommentToolsAreSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  if (RunProgram({"sh", "-c", "command -v qpdf >/dev/null"}) != 0) GTEST_SKIP() << "no qpdf";
  const std::string folder = TestFolder("comments");
  const std::string file = folder + "/comments.pdf";
  std::filesystem::copy_file(Sample(), file);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("comments.pdf"))) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // The toolbar's Comments, then its Highlight tool.
    RunProgram({"xdotool", "mousemove", "189", "878", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "133", "878", "click", "1"});
    XServer::Shared().WaitStill();
    // Over "folivo sample document" (page points 72 to 361, 729 up).
    const auto at = [&](double x, double y) {
      std::vector<std::string> click = ClickOnPage(shown, x, y);
      return std::vector<std::string>{click[2], click[3]};
    };
    const std::vector<std::string> from = at(75, 729), to = at(355, 729);
    RunProgram({"xdotool", "mousemove", from[0], from[1], "mousedown", "1", "sleep", "0.3"});
    for (double x = 100; x < 355; x += 50) {
      const std::vector<std::string> p = at(x, 729);
      RunProgram({"xdotool", "mousemove", p[0], p[1], "sleep", "0.1"});
    }
    RunProgram({"xdotool", "mousemove", to[0], to[1], "sleep", "0.3", "mouseup", "1"});
    // The highlight shows at once, yellow under the title (polled: the
    // tiles are painted again on the engine thread).
    const std::vector<std::string> middle = at(188, 729);
    const int mx = std::stoi(middle[0]), my = std::stoi(middle[1]);
    const auto yellow_on_screen = [&] {
      const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
      int yellow = 0;
      for (int y = my - 6; y <= my + 6; ++y)
        for (int x = mx - 30; x <= mx + 30; ++x) {
          const std::uint8_t* q = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
          if (q[0] > 200 && q[1] > 200 && q[2] < 120) ++yellow;
        }
      return yellow > 100;
    };
    EXPECT_TRUE(XServer::Shared().WaitFor(yellow_on_screen, 200)) << "the new highlight is not drawn";
    if (std::getenv("FOLIVO_GTK_SHOTS"))
      SavePng(::testing::TempDir() + "comments-highlighted.png", platform::ui::testing::ScreenTopLeft(800, 900));
    // Done, then Back closes the window and saves.
    RunProgram({"xdotool", "mousemove", "690", "22", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "35", "22", "click", "1"});
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  const std::string json = folder + "/comments.json";
  ASSERT_EQ(RunProgram({"sh", "-c", "qpdf --json '" + file + "' > '" + json + "'"}), 0);
  const std::string objects = Window::Read(json);
  EXPECT_NE(objects.find("\"/Subtype\": \"/Highlight\""), std::string::npos) << "no highlight saved";
  EXPECT_NE(objects.find("\"/QuadPoints\""), std::string::npos);
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}), 0);
  // Drawn yellow over the title: red and green high, blue low, at the
  // middle of "sample" (page points 188, 729 at 72 dpi: pixel 188, 63).
  const platform::Image page = Render(file, 1, 72);
  ASSERT_GT(page.width(), 200u);
  const std::uint8_t* px = page.rgba().data() + 4ull * (63 * page.width() + 188);
  int yellow = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -30; dx <= 30; ++dx) {
      const std::uint8_t* q = px + 4 * (dy * static_cast<int>(page.width()) + dx);
      if (q[0] > 200 && q[1] > 200 && q[2] < 120) ++yellow;
    }
  EXPECT_GT(yellow, 100) << "no yellow under the highlighted title";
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
  const std::string folder = TestFolder("comment-undo");
  const std::string file = folder + "/comment-undo.pdf";
  std::filesystem::copy_file(Sample(), file);
  const std::string original = Window::Read(file);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("comment-undo.pdf"))) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // Comments, Highlight, a drag over the title's words.
    RunProgram({"xdotool", "mousemove", "189", "878", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "133", "878", "click", "1"});
    XServer::Shared().WaitStill();
    const auto at = [&](double x, double y) {
      std::vector<std::string> click = ClickOnPage(shown, x, y);
      return std::vector<std::string>{click[2], click[3]};
    };
    const std::vector<std::string> from = at(75, 729), to = at(355, 729);
    RunProgram({"xdotool", "mousemove", from[0], from[1], "mousedown", "1", "sleep", "0.3"});
    for (double x = 100; x < 355; x += 50) {
      const std::vector<std::string> p = at(x, 729);
      RunProgram({"xdotool", "mousemove", p[0], p[1], "sleep", "0.1"});
    }
    RunProgram({"xdotool", "mousemove", to[0], to[1], "sleep", "0.3", "mouseup", "1"});
    // Yellow at the middle of "sample", where the page now shows.
    const auto yellow_on_screen = [&] {
      const std::vector<std::string> middle = at(188, 729);
      const int mx = std::stoi(middle[0]), my = std::stoi(middle[1]);
      const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
      int yellow = 0;
      for (int y = my - 6; y <= my + 6; ++y)
        for (int x = mx - 30; x <= mx + 30; ++x) {
          const std::uint8_t* q = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
          if (q[0] > 200 && q[1] > 200 && q[2] < 120) ++yellow;
        }
      return yellow > 100;
    };
    ASSERT_TRUE(XServer::Shared().WaitFor(yellow_on_screen, 200)) << "the new highlight is not drawn";
    // Done; then the page turned, and the turn undone by Ctrl+Z.
    RunProgram({"xdotool", "mousemove", "690", "22", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    XServer::Shared().WaitStill();
    Key("r");
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !yellow_on_screen(); }, 40)) << "the page did not turn";
    XServer::Shared().WaitStill();
    Key("ctrl+z");
    // The page upright again fits anew: where it shows is read again.
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&] {
          w.WaitShown([](const Shown&) { return true; }, &shown);
          return yellow_on_screen();
        },
        40))
        << "the turn was not undone";
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "comment-undo.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  const std::string saved = Window::Read(file);
  ASSERT_NE(saved, original) << "the highlight was not saved";
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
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
