// The paragraph editor in the document window (run only with
// FOLIVO_EDIT_WINDOW_TEST=1: CTest's folivo_view_paragraph_tests entries):
// a paragraph edited, typed, made bold, moved, narrowed and saved as the
// window closes, read back with pdftotext's boxes and the peers' drawings
// of real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/geometry.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::document_walk {
namespace {

// Ctrl+W, which saves and closes, pressed again while the window stays,
// as Done is: once, on a loaded machine, the window stayed after a press
// right after Done, the editor closed. A second press while a close waits
// for the edit's commit asks for the same close. An app that closed its
// window and never ended still fails here.
bool CloseAfterEditing(Window& w) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    Key("ctrl+w");
    if (XServer::Shared().WaitFor([&] { return !w.Running(); }, 400)) return true;
  }
  return false;
}

// What the window's accessible tree (read on the bus env names) says of
// the editing mode and of a paragraph's editor: the mode's title in the
// top bar; the editor over the paragraph with its toolbar at the window's
// bottom (its page is a web page, whose words the tree does not read).
bool EditingModeOn(pid_t pid, const std::vector<std::string>& env) {
  return walk::ShowsControl(pid, env, "label", "Edit PDF");
}
bool ParagraphEditorOpen(pid_t pid, const std::vector<std::string>& env) {
  const walk::Controls tree = walk::ReadControls(pid, env);
  // (Bold is greyed where the paragraph's face has no bold.)
  return walk::Named(tree, "Paragraph editor") && walk::FindShown(tree, "push button", "Bold");
}
// The same, waited for (bounded); with open false, for the editor gone.
bool WaitForEditingMode(pid_t pid, const std::vector<std::string>& env) {
  return walk::WaitUntil([&] { return EditingModeOn(pid, env); }, 200);
}
bool WaitForParagraphEditor(pid_t pid, const std::vector<std::string>& env, bool open = true, int rounds = 200) {
  return walk::WaitUntil([&] { return ParagraphEditorOpen(pid, env) == open; }, rounds);
}

// The paragraph editor's window tests (suite ParagraphWindow) run when
// FOLIVO_EDIT_WINDOW_TEST is set, as their own CTest entry does: each takes
// a web engine through prints, which a long run of other windows in the
// same program and X server is better without.
TEST(ParagraphWindow, AParagraphEditedTypedMadeBoldAndSavedOnClose) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit a paragraph in the window";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path sample = corpus / "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "pypdf 002 is not in the corpus";
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  const std::string original = Window::Read(sample.string());
  const std::string folder = ::testing::TempDir() + "folivo-view-paragraph-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/folivo-view-paragraph.pdf";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  {
    const WebEngineLeaksAllowed leaks;
    // The window speaks to a screen reader: each step waits for what it
    // brings, read as one reads it.
    const platform::ui::gtk::testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.running());
    Window w({"folivo-view-paragraph.pdf"}, "", folder, true, bus.Environment());
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("folivo-view-paragraph.pdf"))) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // A click on the page (it hides the bars) gives the window the keys.
    RunProgram({"xdotool", "mousemove", "400", "700", "click", "1"});
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return BarsHidden(s); }, &shown)) << w.Output();
    RunProgram({"xdotool", "type", "e"});
    ASSERT_TRUE(WaitForEditingMode(w.pid(), bus.Environment())) << "the editing mode did not start: " << w.Errors();
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 200, 700)), 0);
    ASSERT_TRUE(WaitForParagraphEditor(w.pid(), bus.Environment()))
        << "no editor opened over the paragraph: " << w.Errors();
    // The editor's web page takes the keys once it has drawn (it tells no
    // screen reader it is ready).
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "type", "--delay", "40", " newword"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+shift+Left"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+b"});
    XServer::Shared().WaitStill();
    // Done: the print goes into the document and the toolbar goes. On a
    // loaded machine the print takes a while; Done is asked again while the
    // editor is still up (a commit under way takes no second one).
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      RunProgram({"xdotool", "key", "ctrl+Return"});
      done = WaitForParagraphEditor(w.pid(), bus.Environment(), false);
    }
    ASSERT_TRUE(done) << "the editor stayed open: " << w.Errors();
    ASSERT_TRUE(CloseAfterEditing(w)) << "the window stayed: " << w.Errors();
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  const std::string saved = Window::Read(file);
  ASSERT_GT(saved.size(), original.size()) << "nothing was saved";
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  ExpectQpdfChecks(file);
  std::string text;
  RunProgram({"pdftotext", file, "-"}, &text);
  EXPECT_NE(text.find("dolor sit amet. newword"), std::string::npos) << text;
  std::string fonts;
  RunProgram({"pdffonts", file}, &fonts);
  EXPECT_NE(fonts.find("DejaVuSans-Bold"), std::string::npos) << fonts;
  // The first word where it was: within half a point.
  const auto firstWord = [](const std::string& path) {
    std::string boxes;
    RunProgram({"pdftotext", "-bbox", path, "-"}, &boxes);
    double x = 0, y = 0;
    const std::size_t at = boxes.find("<word ");
    if (at != std::string::npos) std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\"", &x, &y);
    return std::pair<double, double>{x, y};
  };
  const auto [x0, y0] = firstWord(sample.string());
  const auto [x1, y1] = firstWord(file);
  EXPECT_NEAR(x1, x0, 0.5);
  EXPECT_NEAR(y1, y0, 0.5);
}

// Run with the test above (FOLIVO_EDIT_WINDOW_TEST): a paragraph opened,
// the window zoomed in with Ctrl+= while it is open, a word typed and
// Done: the editor followed the zoom, so the text is saved where it was
// and as large as it was.
TEST(ParagraphWindow, AParagraphEditedAfterAZoomIsSavedWhereItWas) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit a paragraph in the window";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path sample = corpus / "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "pypdf 002 is not in the corpus";
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  const std::string original = Window::Read(sample.string());
  const std::string folder = TestFolder("paragraph-zoom");
  const std::string file = folder + "/folivo-view-zoomed.pdf";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  {
    const WebEngineLeaksAllowed leaks;
    const platform::ui::gtk::testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.running());
    Window w({"folivo-view-zoomed.pdf"}, "", folder, true, bus.Environment());
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("folivo-view-zoomed.pdf"))) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    const auto changesIn = [](const platform::Image& before, int y, int height) {
      return XServer::Shared().WaitFor(
          [&] {
            return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), before, 0, y,
                                                     800, height) < 30;
          },
          200);
    };
    RunProgram({"xdotool", "mousemove", "400", "700", "click", "1"});
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return BarsHidden(s); }, &shown)) << w.Output();
    RunProgram({"xdotool", "type", "e"});
    ASSERT_TRUE(WaitForEditingMode(w.pid(), bus.Environment())) << "the editing mode did not start: " << w.Errors();
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 200, 700)), 0);
    ASSERT_TRUE(WaitForParagraphEditor(w.pid(), bus.Environment()))
        << "no editor opened over the paragraph: " << w.Errors();
    // The editor's web page takes the keys once it has drawn.
    XServer::Shared().WaitStill();
    const double before = shown.zoom;
    RunProgram({"xdotool", "key", "ctrl+equal"});
    ASSERT_TRUE(w.WaitShown([before](const Shown& s) { return s.zoom > before; }, &shown))
        << "the window did not zoom: " << w.Errors();
    ASSERT_TRUE(WaitForParagraphEditor(w.pid(), bus.Environment())) << "the editor went with the zoom";
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "type", "--delay", "40", " newword"});
    SavePng(::testing::TempDir() + "paragraph-zoomed.png", platform::ui::testing::ScreenTopLeft(800, 900));
    const platform::Image open = platform::ui::testing::ScreenTopLeft(800, 900);
    // The toolbar's colour swatch (its last item) opens the colours over it;
    // Escape closes them and leaves the paragraph open.
    RunProgram({"xdotool", "mousemove", "779", "877", "click", "1"});
    ASSERT_TRUE(changesIn(open, 790, 66)) << "no colours over the swatch: " << w.Errors();
    SavePng(::testing::TempDir() + "paragraph-colours.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("Escape");
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&] {
          return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), open, 0, 790, 800,
                                                   110) >= 30;
        },
        200))
        << "the colours stayed, or the editor went with them";
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      RunProgram({"xdotool", "key", "ctrl+Return"});
      done = WaitForParagraphEditor(w.pid(), bus.Environment(), false);
    }
    ASSERT_TRUE(done) << "the editor stayed open: " << w.Errors();
    ASSERT_TRUE(CloseAfterEditing(w)) << "the window stayed: " << w.Errors();
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  const std::string saved = Window::Read(file);
  ASSERT_GT(saved.size(), original.size()) << "nothing was saved";
  std::string text;
  RunProgram({"pdftotext", file, "-"}, &text);
  EXPECT_NE(text.find("newword"), std::string::npos) << text;
  // The paragraph's first word where it was and as tall: within half a point.
  const auto firstWord = [](const std::string& path) {
    std::string boxes;
    RunProgram({"pdftotext", "-bbox", path, "-"}, &boxes);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const std::size_t at = boxes.find("<word ");
    if (at != std::string::npos)
      std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1);
    return std::array<double, 4>{x0, y0, x1, y1};
  };
  const std::array<double, 4> before = firstWord(sample.string());
  const std::array<double, 4> after = firstWord(file);
  EXPECT_NEAR(after[0], before[0], 0.5);
  EXPECT_NEAR(after[1], before[1], 0.5);
  EXPECT_NEAR(after[3] - after[1], before[3] - before[1], 0.5);
  std::filesystem::remove_all(folder);
}

// The paragraph editor's box on pypdf's 002, its one A4 page holding one
// paragraph of seven lines.
constexpr double kA4Width = 595.303937, kA4Height = 841.889764;

// A word as pdftotext -bbox places it (page points from the top left).
struct WordBox {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::vector<WordBox> WordBoxes(const std::string& file) {
  std::string boxes;
  RunProgram({"pdftotext", "-bbox", file, "-"}, &boxes);
  std::vector<WordBox> words;
  for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
    WordBox w;
    int end = 0;
    if (std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &w.x0, &w.y0,
                    &w.x1, &w.y1, &end) != 4 || end == 0)
      continue;
    const std::size_t from = at + static_cast<std::size_t>(end);
    w.text = boxes.substr(from, boxes.find('<', from) - from);
    words.push_back(w);
  }
  return words;
}

std::vector<std::string> Texts(const std::vector<WordBox>& words) {
  std::vector<std::string> texts;
  for (const WordBox& w : words) texts.push_back(w.text);
  return texts;
}

// The lines the words stand on (their distinct tops, a point apart).
int LineCount(const std::vector<WordBox>& words) {
  std::vector<double> tops;
  for (const WordBox& w : words)
    if (std::none_of(tops.begin(), tops.end(), [&](double t) { return std::abs(t - w.y0) < 1; }))
      tops.push_back(w.y0);
  return static_cast<int>(tops.size());
}

// Screen pixels per page point, and a page point (from the top left) on
// the screen, where the window shows the page.
double PixelsPerPoint(const Shown& shown) { return shown.rect.width() / kA4Width; }

platform::ui::Point OnScreen(const Shown& shown, double x, double y) {
  return {shown.rect.x() + x * PixelsPerPoint(shown), shown.rect.y() + y * shown.rect.height() / kA4Height};
}

std::vector<std::string> Pointer(const platform::ui::Point& at) {
  return {"xdotool", "mousemove", std::to_string(std::lround(at.x)), std::to_string(std::lround(at.y))};
}

// A press at from, the pointer taken in steps to to, and the release
// there. A short drag goes out 30 pixels first: the gesture starts only
// past a few pixels, and the box follows where the pointer is.
void Drag(const platform::ui::Point& from, const platform::ui::Point& to) {
  std::vector<std::string> argv = Pointer(from);
  argv.insert(argv.end(), {"mousedown", "1", "sleep", "0.3"});
  const bool short_drag = std::hypot(to.x - from.x, to.y - from.y) < 30;
  const platform::ui::Point via = short_drag ? platform::ui::Point{from.x + 30, from.y + 20} : to;
  for (int step = 1; step <= 12; ++step) {
    const double t = step / 12.0;
    const std::vector<std::string> move = Pointer({from.x + (via.x - from.x) * t, from.y + (via.y - from.y) * t});
    argv.insert(argv.end(), move.begin() + 1, move.end());
    argv.insert(argv.end(), {"sleep", "0.05"});
  }
  if (short_drag) {
    const std::vector<std::string> back = Pointer(to);
    argv.insert(argv.end(), back.begin() + 1, back.end());
  }
  argv.insert(argv.end(), {"sleep", "0.3", "mouseup", "1"});
  ASSERT_EQ(RunProgram(argv), 0);
}

// Whether the screen comes to differ from before within the rectangle
// (polled a bounded number of times).
bool ChangesWithin(const platform::Image& before, int x, int y, int width, int height, int rounds = 200) {
  return XServer::Shared().WaitFor(
      [&] {
        return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), before, x, y, width,
                                                 height) < 30;
      },
      rounds);
}

// The edit menu as a screen reader reads it: its items' centres on screen,
// left to right, and the place of its surface. The items are the buttons
// of the window's popover, which GTK reports in the popover's own space.
struct MenuShown {
  std::vector<platform::ui::Point> items;
  std::vector<std::string> names;
  platform::ui::gtk::testing::SurfacePlace surface;
};

MenuShown MenuOnScreen(pid_t pid, const std::vector<std::string>& bus) {
  using platform::ui::gtk::testing::Node;
  const std::vector<Node> tree = platform::ui::gtk::testing::ReadTree(pid, false, bus);
  MenuShown shown;
  const auto popover = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.name == "GtkPopover"; });
  if (popover == tree.end() || popover->width <= 0) return shown;
  const std::optional<platform::ui::gtk::testing::SurfacePlace> surface =
      platform::ui::gtk::testing::PopoverOnScreen(pid, *popover);
  if (!surface) return shown;
  shown.surface = *surface;
  for (const Node& n : tree)
    if (n.in_popover && n.role == "push button" && n.width > 0) {
      shown.items.push_back({surface->x + n.MidX(), surface->y + n.MidY()});
      shown.names.push_back(n.name);
    }
  return shown;
}

// The pixels of the surface's place on the screen that are black: what a
// popover's transparent parts show without a compositor (its labels are
// grey, never this dark).
int BlackPixelsWithin(const platform::Image& screen, const platform::ui::gtk::testing::SurfacePlace& place) {
  int black = 0;
  for (int y = std::max(0, place.y); y < std::min<int>(screen.height(), place.y + place.height); ++y)
    for (int x = std::max(0, place.x); x < std::min<int>(screen.width(), place.x + place.width); ++x) {
      const auto p = platform::ui::testing::PixelAt(screen, x, y);
      black += std::max({p.r, p.g, p.b}) <= 16;
    }
  return black;
}

// The editor over pypdf 002's paragraph in a window on a copy of it.
class ParagraphScene {
 public:
  explicit ParagraphScene(const std::string& name, std::vector<std::string> options = {}) {
    const std::optional<std::filesystem::path> corpus = folivo::testing::CorpusDir();
    if (corpus)
      sample_ = (*corpus / "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf").string();
    if (!corpus || !std::filesystem::exists(sample_)) {
      skip_ = "pypdf 002 is not in the corpus";
      return;
    }
    original_ = Window::Read(sample_);
    folder_ = TestFolder(name);
    file_ = folder_ + "/" + name + ".pdf";
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << original_;
    options.insert(options.begin(), name + ".pdf");
    window_.emplace(options, "", folder_, true, bus_.Environment());
  }
  ~ParagraphScene() {
    window_.reset();
    if (!folder_.empty() && !::testing::Test::HasFailure()) std::filesystem::remove_all(folder_);
  }
  const std::string& skip() const { return skip_; }
  Window& window() { return *window_; }
  const Shown& shown() const { return shown_; }
  const std::string& file() const { return file_; }
  const std::string& sample() const { return sample_; }
  const std::string& original() const { return original_; }
  // The paragraph's rows on screen.
  int top() const { return static_cast<int>(OnScreen(shown_, 0, 58.6).y); }
  int bottom() const { return static_cast<int>(OnScreen(shown_, 0, 151.5).y); }
  // A point on the paragraph's third line.
  platform::ui::Point InText() const { return OnScreen(shown_, 200, 92); }

  // The page shown, the editing mode on, the paragraph clicked: the editor's
  // toolbar at the window's bottom.
  void Open() {
    ASSERT_TRUE(window_->WaitForWindow(walk::DocumentTitle(file_)))
        << window_->Errors();
    ASSERT_TRUE(window_->WaitShown([](const Shown& s) { return s.page == 1; }, &shown_)) << window_->Errors();
    // A click on the page (it hides the bars) gives the window the keys.
    RunProgram({"xdotool", "mousemove", "400", "700", "click", "1"});
    ASSERT_TRUE(window_->WaitShown([](const Shown& s) { return BarsHidden(s); }, &shown_)) << window_->Output();
    RunProgram({"xdotool", "type", "e"});
    ASSERT_TRUE(WaitForEditingMode(window_->pid(), bus_.Environment()))
        << "the editing mode did not start: " << window_->Errors();
    // The bars may have moved the page: where it shows now.
    ASSERT_TRUE(window_->WaitShown([](const Shown& s) { return s.page == 1; }, &shown_)) << window_->Errors();
    std::vector<std::string> click = Pointer(InText());
    click.insert(click.end(), {"click", "1"});
    ASSERT_EQ(RunProgram(click), 0);
    ASSERT_TRUE(WaitForParagraphEditor(window_->pid(), bus_.Environment()))
        << "no editor opened over the paragraph: " << window_->Errors();
    // The editor's web page takes the keys once it has drawn.
    XServer::Shared().WaitStill();
  }
  // A right click on the text: the box selected and its menu, whose items
  // come back (their centres on screen); the screenshot saved as name.
  std::vector<platform::ui::Point> RightClick(const std::string& name, std::size_t expected,
                                              const std::vector<std::string>& names = {}) {
    unselected_ = platform::ui::testing::ScreenTopLeft(800, 900);
    std::vector<std::string> click = Pointer(InText());
    click.insert(click.end(), {"click", "3"});
    RunProgram(click);
    return Menu(name, expected, names);
  }
  // The menu's items once expected many show where they showed the read
  // before (polled), its surface drawn with no black part: a menu still
  // being placed takes no click. Its items' names are checked against
  // names when given.
  std::vector<platform::ui::Point> Menu(const std::string& name, std::size_t expected,
                                        const std::vector<std::string>& names = {}) {
    MenuShown shown, before;
    platform::Image screen;
    const bool placed = XServer::Shared().WaitFor(
        [&] {
          before = std::exchange(shown, MenuOnScreen(window_->pid(), bus_.Environment()));
          if (shown.items.size() != expected || before.items.size() != expected) return false;
          for (std::size_t i = 0; i < expected; ++i)
            if (std::abs(shown.items[i].x - before.items[i].x) > 1 || std::abs(shown.items[i].y - before.items[i].y) > 1)
              return false;
          // Drawn: light at its items' row, beside the first item.
          screen = platform::ui::testing::ScreenTopLeft(800, 900);
          const auto p = platform::ui::testing::PixelAt(screen, shown.surface.x + 4, static_cast<int>(shown.items[0].y));
          return std::min({p.r, p.g, p.b}) >= 200;
        },
        400);
    if (screen.empty()) screen = platform::ui::testing::ScreenTopLeft(800, 900);
    SavePng(::testing::TempDir() + name + ".png", screen);
    if (!placed) return {};
    EXPECT_EQ(BlackPixelsWithin(screen, shown.surface), 0) << "black parts in the menu's surface: see " << name << ".png";
    if (!names.empty()) {
      EXPECT_EQ(shown.names, names) << "see " << name << ".png";
    }
    return shown.items;
  }
  // Whether no menu shows (polled).
  bool MenuGone() {
    return XServer::Shared().WaitFor([&] { return MenuOnScreen(window_->pid(), bus_.Environment()).items.empty(); },
                                     200);
  }
  // The box's grabber in the middle of its right side, while it shows.
  // The right side's three squares reach furthest right of the box: the
  // rightmost column whose changed rows are three runs of a square's
  // height, the middle run the side's grabber. Anything else that changed
  // (a scroll indicator at the window's edge, a caret, a highlight) makes
  // no such column, where the centre of all changes near the right edge
  // followed it off the square; and the box is looked for from the top bar
  // to the editor's toolbar, not only where the page first showed the
  // paragraph, since it moves with the page as the page settles.
  std::optional<platform::ui::Point> RightGrabber(const platform::Image& selected) const {
    const auto changed = [&](int x, int y) {
      const std::uint8_t* p = selected.rgba().data() + 4ull * (static_cast<std::size_t>(y) * 800 + x);
      const std::uint8_t* q = unselected_.rgba().data() + 4ull * (static_cast<std::size_t>(y) * 800 + x);
      return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) >= 60;
    };
    const int from = 44, to = 856;
    for (int x = 799; x >= 400; --x) {
      std::vector<std::pair<int, int>> runs;
      for (int y = from; y < to; ++y) {
        if (!changed(x, y)) continue;
        if (!runs.empty() && y <= runs.back().second + 2) runs.back().second = y;
        else runs.push_back({y, y});
      }
      const auto square = [](const std::pair<int, int>& run) {
        return run.second - run.first >= 6 && run.second - run.first <= 20;
      };
      if (runs.size() == 3 && std::all_of(runs.begin(), runs.end(), square))
        return platform::ui::Point{x - 6.0, (runs[1].first + runs[1].second) / 2.0};
    }
    return std::nullopt;
  }
  // A click on a menu item as a person clicks: pressed, released once the
  // item shows pressed (a release the menu has not met the press of
  // chooses nothing). On a loaded machine a menu just shown may miss the
  // press: then, as a person would, the pointer is let go off the menu
  // (which chooses nothing) and the item pressed again, at most three
  // times; each miss is printed.
  void Choose(const platform::ui::Point& item) {
    const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
    const int x = static_cast<int>(item.x), y = static_cast<int>(item.y);
    std::vector<std::string> press = Pointer(item);
    press.insert(press.end(), {"mousedown", "1"});
    bool pressed = false;
    for (int attempt = 1; attempt <= 3 && !pressed; ++attempt) {
      ASSERT_EQ(RunProgram(press), 0);
      pressed = ChangesWithin(before, x - 16, y - 8, 32, 16, 100);
      if (!pressed) {
        std::printf("the menu's item missed press %d\n", attempt);
        SavePng(::testing::TempDir() + "menu-press-missed.png", platform::ui::testing::ScreenTopLeft(800, 900));
        ASSERT_EQ(RunProgram({"xdotool", "mousemove", "790", "850", "mouseup", "1"}), 0);
      }
    }
    ASSERT_TRUE(pressed) << "the menu's item did not show pressed: see menu-press-missed.png";
    ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  }
  // Done (Ctrl+Enter): the toolbar goes; then Ctrl+W closes and saves.
  void DoneAndClose() {
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      RunProgram({"xdotool", "key", "ctrl+Return"});
      done = WaitForParagraphEditor(window_->pid(), bus_.Environment(), false);
    }
    ASSERT_TRUE(done) << "the editor stayed open: " << window_->Errors();
    Key("ctrl+w");
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !window_->Running(); }, 1000))
        << "the window stayed: " << window_->Errors();
    EXPECT_EQ(window_->Wait(), 0) << window_->Errors();
  }

 private:
  std::string skip_, sample_, original_, folder_, file_;
  WebEngineLeaksAllowed leaks_;
  // The window speaks to a screen reader here: the menu is read as one reads it.
  platform::ui::gtk::testing::AccessibilityBus bus_;
  std::optional<Window> window_;
  Shown shown_;
  platform::Image unselected_;
};

#define PARAGRAPH_SCENE(scene, name, ...)                                                    \
  FOLIVO_SKIP_WITHOUT_X();                                                                       \
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))                                            \
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit a paragraph in the window";    \
  ParagraphScene scene(name __VA_OPT__(, ) __VA_ARGS__);                                   \
  if (!scene.skip().empty()) GTEST_SKIP() << scene.skip()

// A right click on the open paragraph selects its box and offers Edit,
// Move, Select All and Delete (read as a screen reader reads the menu, its
// surface with no black part); Move offers Cancel and Done, and still does once the box was
// dragged aside; Cancel puts the box back and goes back to the first four.
// Done then has nothing to save: the file is as it was after the window
// closes.
TEST(ParagraphWindow, TheBoxsMenuOffersItsItemsAndCancelInMoveChangesNothing) {
  PARAGRAPH_SCENE(scene, "paragraph-menu");
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  const std::vector<platform::ui::Point> items =
      scene.RightClick("paragraph-menu", 4, {"Edit", "Move", "Select All", "Delete"});
  ASSERT_EQ(items.size(), 4u) << "Edit, Move, Select All and Delete: see paragraph-menu.png";
  // One row, left to right.
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_NEAR(items[i].y, items[0].y, 3);
    EXPECT_GT(items[i].x, items[i - 1].x + 30);
  }
  ASSERT_NO_FATAL_FAILURE(scene.Choose(items[1]));
  const std::vector<platform::ui::Point> moving = scene.Menu("paragraph-move-menu", 2, {"Cancel", "Done"});
  ASSERT_EQ(moving.size(), 2u) << "Cancel and Done: see paragraph-move-menu.png";
  // Sideways, so that the text stays on its rows (the menu is found off them).
  const platform::ui::Point from = scene.InText();
  ASSERT_NO_FATAL_FAILURE(Drag(from, {from.x + 50, from.y}));
  const std::vector<platform::ui::Point> dragged = scene.Menu("paragraph-dragged-menu", 2, {"Cancel", "Done"});
  ASSERT_EQ(dragged.size(), 2u) << "Cancel and Done: see paragraph-dragged-menu.png";
  ASSERT_NO_FATAL_FAILURE(scene.Choose(dragged[0]));
  EXPECT_EQ(scene.Menu("paragraph-menu-again", 4, {"Edit", "Move", "Select All", "Delete"}).size(), 4u)
      << "see paragraph-menu-again.png";
  ASSERT_NO_FATAL_FAILURE(scene.DoneAndClose());
  EXPECT_EQ(Window::Read(scene.file()), scene.original()) << "the file changed";
}

// Move from the menu, the box dragged and Done: the text is saved moved by
// the drag's distance in page points, every word as it was otherwise.
TEST(ParagraphWindow, MovedFromTheMenuAndDraggedTheTextIsSavedMovedByTheDrag) {
  PARAGRAPH_SCENE(scene, "paragraph-move");
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  const std::vector<platform::ui::Point> items = scene.RightClick("paragraph-move-menu", 4);
  ASSERT_EQ(items.size(), 4u) << "see paragraph-move-menu.png";
  ASSERT_NO_FATAL_FAILURE(scene.Choose(items[1]));
  const std::vector<platform::ui::Point> moving = scene.Menu("paragraph-moving", 2);
  ASSERT_EQ(moving.size(), 2u) << "see paragraph-moving.png";
  const platform::ui::Point from = scene.InText();
  const double dx = 60, dy = 120;
  const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
  ASSERT_NO_FATAL_FAILURE(Drag(from, {from.x + dx, from.y + dy}));
  // The box's text where it was dropped.
  EXPECT_TRUE(ChangesWithin(before, 0, scene.bottom() + 60, 800, 120)) << "the box did not follow the drag";
  SavePng(::testing::TempDir() + "paragraph-moved.png", platform::ui::testing::ScreenTopLeft(800, 900));
  ASSERT_NO_FATAL_FAILURE(scene.DoneAndClose());
  const std::vector<WordBox> was = WordBoxes(scene.sample()), now = WordBoxes(scene.file());
  ASSERT_EQ(Texts(now), Texts(was));
  const double points = 1 / PixelsPerPoint(scene.shown());
  for (std::size_t i = 0; i < was.size(); ++i) {
    EXPECT_NEAR(now[i].x0, was[i].x0 + dx * points, 1) << was[i].text;
    EXPECT_NEAR(now[i].y0, was[i].y0 + dy * points, 1) << was[i].text;
    EXPECT_NEAR(now[i].y1 - now[i].y0, was[i].y1 - was[i].y0, 0.5) << was[i].text;
  }
}

// A right click selects the box with its grabbers; the right side's
// grabber dragged 200 pixels in and Done: the saved text wraps at the new
// width (more lines, none reaching past it), the words as they were.
TEST(ParagraphWindow, TheRightGrabberDraggedInNarrowsTheBoxAndTheTextWrapsInIt) {
  PARAGRAPH_SCENE(scene, "paragraph-narrowed");
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  ASSERT_EQ(scene.RightClick("paragraph-grabbers", 4).size(), 4u) << "see paragraph-grabbers.png";
  // The menu goes with Escape and the box stays selected: a press while
  // the menu is up would only close it, and the drag would move nothing.
  RunProgram({"xdotool", "key", "Escape"});
  ASSERT_TRUE(scene.MenuGone()) << "the menu stayed";
  const platform::Image selected = XServer::Shared().WaitStill();
  const std::optional<platform::ui::Point> grabber = scene.RightGrabber(selected);
  ASSERT_TRUE(grabber) << "no grabbers: see paragraph-grabbers.png";
  const double inward = 200;
  // The text's ink between the new right side and the old, on the box's
  // first lines (above where the menu comes back; the box's blue outline
  // is no ink): there before the drag, gone once the text wrapped anew.
  const int new_right = static_cast<int>(grabber->x - inward);
  const auto ink = [&](const platform::Image& screen) {
    int dark = 0;
    for (int y = scene.top() - 10; y < scene.top() + (scene.bottom() - scene.top()) / 4; ++y)
      for (int x = new_right + 12; x < static_cast<int>(grabber->x) - 12; ++x) {
        const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
        dark += p[0] + p[1] + p[2] < 200;
      }
    return dark;
  };
  ASSERT_GT(ink(selected), 0) << "no text where the box is to narrow: see paragraph-grabbers.png";
  // The text wrapped anew in the narrower box before Done. On a loaded
  // machine a drag may come before the editor takes it (the box stays as
  // it was, still selected): it is dragged again, a bounded number of
  // times; what any drag did is checked in the saved file below.
  bool narrowed = false;
  for (int attempt = 0; attempt < 3 && !narrowed; ++attempt) {
    if (attempt > 0) {
      std::printf("the drag did not narrow the box; again\n");
      XServer::Shared().WaitStill();
    }
    ASSERT_NO_FATAL_FAILURE(Drag(*grabber, {grabber->x - inward, grabber->y}));
    narrowed = XServer::Shared().WaitFor([&] { return ink(platform::ui::testing::ScreenTopLeft(800, 900)) == 0; }, 200);
  }
  ASSERT_TRUE(narrowed) << "the box did not narrow: " << scene.window().Errors();
  XServer::Shared().WaitStill();
  SavePng(::testing::TempDir() + "paragraph-narrowed.png", platform::ui::testing::ScreenTopLeft(800, 900));
  ASSERT_NO_FATAL_FAILURE(scene.DoneAndClose());
  const std::vector<WordBox> was = WordBoxes(scene.sample()), now = WordBoxes(scene.file());
  ASSERT_EQ(Texts(now), Texts(was));
  EXPECT_GT(LineCount(now), LineCount(was) + 1);
  double was_right = 0, now_right = 0;
  for (const WordBox& w : was) was_right = std::max(was_right, w.x1);
  for (const WordBox& w : now) now_right = std::max(now_right, w.x1);
  EXPECT_LT(now_right, was_right - inward / PixelsPerPoint(scene.shown()) + 20);
  EXPECT_NEAR(now.front().x0, was.front().x0, 1);
  EXPECT_NEAR(now.front().y0, was.front().y0, 1);
}

// The no-op edit after a one-unit move: Move, the box dragged by the
// fewest whole pixels that make at least a page point (what the editor
// counts under a point is no move), no text touched, Done. The paragraph
// is written again (the file grew), each word's box where the original's
// was once the move is taken off, within a point, and as large, within
// half a point.
TEST(ParagraphWindow, ANoOpEditAfterAOneUnitMoveKeepsTheWordsWhereAndAsLargeAsTheyWere) {
  PARAGRAPH_SCENE(scene, "paragraph-unit");
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  const std::vector<platform::ui::Point> items = scene.RightClick("paragraph-unit-menu", 4);
  ASSERT_EQ(items.size(), 4u) << "see paragraph-unit-menu.png";
  ASSERT_NO_FATAL_FAILURE(scene.Choose(items[1]));
  ASSERT_EQ(scene.Menu("paragraph-unit-moving", 2).size(), 2u) << "see paragraph-unit-moving.png";
  const double per_point = PixelsPerPoint(scene.shown());
  const double pixels = std::ceil(per_point);
  const double moved = pixels / per_point;
  ASSERT_GE(moved, 1);
  const platform::ui::Point from = scene.InText();
  ASSERT_NO_FATAL_FAILURE(Drag(from, {from.x + pixels, from.y}));
  XServer::Shared().WaitStill();
  ASSERT_NO_FATAL_FAILURE(scene.DoneAndClose());
  const std::string saved = Window::Read(scene.file());
  ASSERT_GT(saved.size(), scene.original().size()) << "a move of " << moved << " pt was taken for none";
  EXPECT_EQ(saved.compare(0, scene.original().size(), scene.original()), 0) << "the original bytes are a prefix";
  const std::vector<WordBox> was = WordBoxes(scene.sample()), now = WordBoxes(scene.file());
  ASSERT_EQ(Texts(now), Texts(was));
  for (std::size_t i = 0; i < was.size(); ++i) {
    EXPECT_NEAR(now[i].x0 - moved, was[i].x0, 1) << was[i].text << " moved " << moved;
    EXPECT_NEAR(now[i].y0, was[i].y0, 1) << was[i].text;
    EXPECT_NEAR(now[i].x1 - now[i].x0, was[i].x1 - was[i].x0, 0.5) << was[i].text;
    EXPECT_NEAR(now[i].y1 - now[i].y0, was[i].y1 - was[i].y0, 0.5) << was[i].text;
  }
}

// The paragraph editor tried on real files as a new user tries it: E, a
// click on a paragraph, its first word deleted, a word typed at its end
// and made bold, Done, the window closed. The saved copy is then read by
// the peers: qpdf checks it, the original is a byte prefix of it, poppler
// reads the new text and the new bold face, and neither poppler nor mupdf
// draws a pixel differently outside the old and new paragraph boxes.
namespace paragraph_walk {

// A paragraph as `folivo paragraphs` lists it: its page box and text.
struct Listed {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};

std::vector<Listed> Paragraphs(const std::string& file, int page) {
  std::string out;
  RunProgram({kRenderer, "paragraphs", file, "--page", std::to_string(page)}, &out);
  std::vector<Listed> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string layer, index, angle, alignment, count;
    Listed p;
    fields >> layer >> index >> p.x0 >> p.y0 >> p.x1 >> p.y1 >> angle >> alignment >> count;
    if (fields.fail()) continue;
    std::getline(fields, p.text);
    if (!p.text.empty() && p.text[0] == ' ') p.text.erase(0, 1);
    found.push_back(p);
  }
  return found;
}

// The page's crop box and turn, as poppler reads them.
struct Frame {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int rotate = 0;
  double TurnedWidth() const { return rotate % 180 ? y1 - y0 : x1 - x0; }
};

Frame PageFrame(const std::string& file, int page) {
  std::string info;
  const std::string n = std::to_string(page);
  RunProgram({"pdfinfo", "-box", "-f", n, "-l", n, file}, &info);
  Frame f;
  if (const std::size_t at = info.find("CropBox:"); at != std::string::npos)
    std::sscanf(info.c_str() + at, "CropBox: %lf %lf %lf %lf", &f.x0, &f.y0, &f.x1, &f.y1);
  if (const std::size_t at = info.find("rot:"); at != std::string::npos)
    std::sscanf(info.c_str() + at, "rot: %d", &f.rotate);
  f.rotate = ((f.rotate % 360) + 360) % 360;
  return f;
}

// A page point in the turned page (points from its top left, as a
// viewer shows it), and back.
std::pair<double, double> Turned(const Frame& f, double x, double y) {
  switch (f.rotate) {
    case 90: return {y - f.y0, x - f.x0};
    case 180: return {f.x1 - x, y - f.y0};
    case 270: return {f.y1 - y, f.x1 - x};
    default: return {x - f.x0, f.y1 - y};
  }
}
std::pair<double, double> Unturned(const Frame& f, double u, double v) {
  switch (f.rotate) {
    case 90: return {f.x0 + v, f.y0 + u};
    case 180: return {f.x1 - u, f.y0 + v};
    case 270: return {f.x1 - v, f.y1 - u};
    default: return {f.x0 + u, f.y1 - v};
  }
}

// A click where the window shows the page point; below the top bar when
// the point lies under it (the paragraph's next line, as a user clicks).
std::vector<std::string> ClickAt(const Shown& shown, const Frame& f, double x, double y) {
  const auto [u, v] = Turned(f, x, y);
  const double scale = shown.rect.width() / f.TurnedWidth();
  const double sy = std::max(shown.rect.y() + v * scale, shown.area.y() + 8);
  return {"xdotool", "mousemove", std::to_string(std::lround(shown.rect.x() + u * scale)),
          std::to_string(std::lround(sy)), "click", "1"};
}

// A point in the paragraph's first line, near its start as it reads.
std::pair<double, double> InFirstLine(const Frame& f, const Listed& p) {
  const double across = std::min(12.0, (p.x1 - p.x0) / 3), down = std::min(5.0, (p.y1 - p.y0) / 3);
  switch (f.rotate) {
    // Upright in a view turned a quarter: the lines run up the page.
    case 90: return {p.x0 + down, p.y0 + across};
    default: return {p.x0 + across, p.y1 - down};
  }
}

// Pixels of the page on screen (between the bars, a few pixels in from
// its edges and the right edge's scroll indicator) that differ plainly
// from the page's render placed where the window shows it: outlines and
// the like, not antialiasing.
long MarkedPixels(const platform::Image& screen, const Shown& shown, const platform::Image& render) {
  const platform::ui::Rect r = shown.rect.Intersection(shown.area).Inset(3, 3);
  const int x0 = std::max(0, static_cast<int>(std::ceil(r.x()))), y0 = std::max(0, static_cast<int>(std::ceil(r.y())));
  const int x1 = std::min(static_cast<int>(screen.width()) - 16, static_cast<int>(std::floor(r.MaxX()))),
            y1 = std::min(static_cast<int>(screen.height()), static_cast<int>(std::floor(r.MaxY())));
  long marked = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const long rx = std::lround(x - shown.rect.x()), ry = std::lround(y - shown.rect.y());
      if (rx < 0 || ry < 0 || rx >= render.width() || ry >= render.height()) continue;
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      const std::uint8_t* q = render.rgba().data() + 4ull * (static_cast<std::size_t>(ry) * render.width() + rx);
      int most = 0;
      for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(p[k] - q[k]));
      marked += most > 64;
    }
  return marked;
}

std::string PageText(const std::string& file, int page) {
  std::string text;
  const std::string n = std::to_string(page);
  RunProgram({"pdftotext", "-f", n, "-l", n, "-raw", file, "-"}, &text);
  // One space between words, whatever the line breaks.
  std::string flat;
  for (const char c : text) {
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (space && (flat.empty() || flat.back() == ' ')) continue;
    flat += space ? ' ' : c;
  }
  return flat;
}

// The words of a text: runs of letters and digits, lower-cased.
std::multiset<std::string> Words(const std::string& text) {
  std::multiset<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      word += static_cast<char>(std::tolower(u));
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

// The words of a that b has not (as often).
std::multiset<std::string> Without(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
  std::multiset<std::string> rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(rest, rest.begin()));
  return rest;
}

std::string Joined(const std::multiset<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The embedded fonts of a page poppler lists, each by its name (a Type 3
// face has none: "[none]") and object number.
std::vector<std::string> EmbeddedFonts(const std::string& file, int page) {
  std::string out;
  const std::string n = std::to_string(page);
  RunProgram({"pdffonts", "-f", n, "-l", n, file}, &out);
  std::vector<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" yes ") == std::string::npos) continue;
    std::istringstream fields(line.substr(line.find(" yes ")));
    std::string emb, sub, uni, object;
    fields >> emb >> sub >> uni >> object;
    names.push_back(line.substr(0, line.find(' ')) + " " + object);
  }
  return names;
}

// The page drawn by a peer at 72 dpi (a pixel a point).
platform::Image PeerDraws(const std::string& peer, const std::string& file, int page, const std::string& out) {
  const std::string n = std::to_string(page);
  if (peer == "pdftoppm")
    RunProgram({"pdftoppm", "-q", "-r", "72", "-png", "-singlefile", "-f", n, "-l", n, file,
                out.substr(0, out.size() - 4)});
  else
    RunProgram({"mutool", "draw", "-q", "-r", "72", "-o", out, file, n});
  return platform::Image::Read(out);
}

// Where the peer draws the page differently: a mask over its pixels
// outside the boxes (grown by margin points), empty when the pictures do
// not match in size.
std::vector<bool> ChangedOutside(const platform::Image& a, const platform::Image& b, const Frame& f,
                                 const std::vector<Listed>& boxes, double margin) {
  if (a.width() == 0 || a.width() != b.width() || a.height() != b.height()) return {};
  std::vector<bool> changed(static_cast<std::size_t>(a.width()) * a.height());
  for (std::uint32_t y = 0; y < a.height(); ++y)
    for (std::uint32_t x = 0; x < a.width(); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * a.width() + x;
      if (std::equal(a.rgba().data() + 4 * i, a.rgba().data() + 4 * i + 3, b.rgba().data() + 4 * i)) continue;
      const auto [px, py] = Unturned(f, x + 0.5, y + 0.5);
      const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const Listed& p) {
        return px >= p.x0 - margin && px <= p.x1 + margin && py >= p.y0 - margin && py <= p.y1 + margin;
      });
      changed[i] = !inside;
    }
  return changed;
}

struct Case {
  std::string name;  // the copy's file name, and its screenshots'
  std::string source;  // under the corpus; empty: the file is written
  int page = 1;
  std::string starts;  // the paragraph's text starts so
  bool editable = true;  // false: the editor offers nothing on the page
  std::string turn;  // qpdf --rotate's angle for a turned copy
};

// One window run on the copy: E, the click, the keys, Done, the close.
// Screenshots go to the test folder under the case's name.
void EditInWindow(const std::string& folder, const Case& c, const Frame& frame, const Listed& target) {
  const WebEngineLeaksAllowed leaks;
  const std::string shots = ::testing::TempDir() + "paragraph-walk-" + c.name;
  // The window speaks to a screen reader: the mode and the editor are read
  // as one reads them.
  const platform::ui::gtk::testing::AccessibilityBus bus;
  ASSERT_TRUE(bus.running());
  Window w({c.name, "--page", std::to_string(c.page)}, "", folder, true, bus.Environment());
  const std::string window = XServer::Shared().WaitForWindow(walk::TitleOf(c.name));
  ASSERT_FALSE(window.empty()) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([&](const Shown& s) { return s.page == c.page; }, &shown)) << w.Errors();
  const auto screen = [] { return platform::ui::testing::ScreenTopLeft(800, 900); };
  const std::string file = folder + "/" + c.name;
  // The focus given as a window manager would (a click on the page would
  // hide the bars and move the page).
  RunProgram({"xdotool", "windowfocus", "--sync", window});
  // A paragraph below the window's first screen (the page's top turned to
  // its foot): the page's end shown first, as a reader scrolls to it.
  const auto [x, y] = InFirstLine(frame, target);
  const auto below = [&](const Shown& s) { return std::stol(ClickAt(s, frame, x, y)[3]) > s.area.MaxY() - 8; };
  if (below(shown)) {
    Key("End");
    // Once the scroll has brought the paragraph up: the keys that follow
    // would stop a scroll still under way.
    ASSERT_TRUE(w.WaitShown([&](const Shown& s) { return s.page == c.page && !below(s); }, &shown))
        << c.name << ": the page's end did not show: " << w.Errors();
  }
  RunProgram({"xdotool", "mousemove", "790", "450", "type", "e"});
  ASSERT_TRUE(WaitForEditingMode(w.pid(), bus.Environment()))
      << c.name << ": the editing mode did not start: " << w.Errors();
  // The page as the renderer draws it at the window's dpi.
  const platform::Image render = Render(file, c.page, shown.dpi);
  ASSERT_GT(render.width(), 0u) << c.name;
  // The outlines of the editable paragraphs come over the page, or none;
  // measured where the window last said the page shows.
  long marked = 0;
  const bool outlined = XServer::Shared().WaitFor(
      [&] {
        w.WaitShown([&](const Shown& s) { return s.page == c.page; }, &shown, 1);
        return (marked = MarkedPixels(screen(), shown, render)) > 200;
      },
      c.editable ? 200 : 40);
  const platform::Image editing = screen();
  SavePng(shots + "-outlined.png", editing);
  EXPECT_EQ(outlined, c.editable) << c.name << (c.editable ? ": no paragraph outlined" : ": paragraphs outlined")
                                  << " (" << marked << " pixels marked)";
  const std::vector<std::string> click = ClickAt(shown, frame, x, y);
  // On the paragraph as the window shows it, or a click that misses
  // proves nothing.
  ASSERT_TRUE(shown.area.Contains({std::stod(click[2]), std::stod(click[3])}))
      << c.name << ": the paragraph is not on screen (" << click[2] << "," << click[3] << ")";
  ASSERT_EQ(RunProgram(click), 0);
  const bool opened = WaitForParagraphEditor(w.pid(), bus.Environment(), true, c.editable ? 200 : 60);
  SavePng(shots + "-clicked.png", screen());
  const std::string where = " (clicked at " + click[2] + "," + click[3] + ")";
  if (!c.editable) {
    EXPECT_FALSE(opened) << c.name << ": an editor opened on a paragraph that does not read upright" << where;
  } else {
    ASSERT_TRUE(opened) << c.name << ": no editor opened over the paragraph" << where << ": " << w.Errors();
    // The toolbar settles once the editor's page has loaded and told its
    // face and size.
    platform::Image bar = screen();
    XServer::Shared().WaitFor(
        [&] {
          const platform::Image now = screen();
          const bool settled = platform::ui::testing::RegionPsnr(now, bar, 0, 856, 800, 44) >= 99;
          bar = now;
          return settled;
        },
        100);
    // A word typed at the end and made bold, then the first word deleted,
    // paced as a person types.
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+End"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "type", "--delay", "40", " newword"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+shift+Left"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+b"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+Home"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+shift+Right"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "Delete"});
    XServer::Shared().WaitStill();
    const platform::Image open = screen();
    SavePng(shots + "-typed.png", open);
    // Done; asked again while the editor is still up (a commit under way
    // takes no second one).
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      RunProgram({"xdotool", "key", "ctrl+Return"});
      done = WaitForParagraphEditor(w.pid(), bus.Environment(), false);
    }
    SavePng(shots + "-done.png", screen());
    ASSERT_TRUE(done) << c.name << ": the editor stayed open: " << w.Errors();
  }
  Key("ctrl+w");
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !w.Running(); }, 1000))
      << c.name << ": the window stayed: " << w.Errors();
  EXPECT_EQ(w.Wait(), 0) << c.name << ": " << w.Errors();
}

// What the peers read in the saved copy of an edited paragraph.
void CheckSaved(const std::string& before, const std::string& after, const Case& c, const Frame& frame,
                const Listed& target) {
  const std::string original = Window::Read(before), saved = Window::Read(after);
  ASSERT_GT(saved.size(), original.size()) << c.name << ": nothing was saved";
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << c.name << ": the original bytes are not a prefix";
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", after}, &check), 0) << c.name << ": " << check;
  // The page's words as poppler reads them: the paragraph's first word
  // gone, the new one come, every other word kept.
  const std::string oldText = PageText(before, c.page), newText = PageText(after, c.page);
  const std::multiset<std::string> oldWords = Words(oldText), newWords = Words(newText);
  const std::multiset<std::string> paragraph = Words(target.text);
  ASSERT_FALSE(paragraph.empty()) << c.name;
  // The first word as the paragraph's text has it.
  const std::string first = Joined(Words(target.text.substr(0, target.text.find_first_of(" \\"))));
  EXPECT_EQ(Joined(Without(newWords, oldWords)), "newword") << c.name << ": " << newText;
  EXPECT_EQ(Joined(Without(oldWords, newWords)), first) << c.name << ": " << newText;
  // The new word follows the paragraph's last one: a word of the old text
  // (as poppler reads it, ligatures and all) ending as the paragraph ends.
  const std::size_t at = newText.find(" newword");
  ASSERT_NE(at, std::string::npos) << c.name << ": " << newText;
  const std::size_t start = newText.rfind(' ', at - 1) + 1;
  const std::string last = newText.substr(start, at - start);
  const std::size_t end = target.text.find_last_not_of(' ');
  EXPECT_TRUE(!last.empty() && end != std::string::npos && last.back() == target.text[end] &&
              (" " + oldText + " ").find(" " + last + " ") != std::string::npos)
      << c.name << ": \"" << last << "\" does not end the paragraph: " << newText;
  // A face the original did not embed: named bold, or the print's Type 3
  // outlines, which carry no name.
  const std::vector<std::string> fontsBefore = EmbeddedFonts(before, c.page), fontsAfter = EmbeddedFonts(after, c.page);
  std::string added;
  for (const std::string& name : fontsAfter)
    if (std::find(fontsBefore.begin(), fontsBefore.end(), name) == fontsBefore.end()) added += " " + name;
  EXPECT_TRUE(added.find("Bold") != std::string::npos || added.find("[none]") != std::string::npos)
      << c.name << ": no new face embedded:" << added;
  // The boxes: the old paragraph's and every paragraph the saved page has
  // that the original had not.
  std::vector<Listed> boxes = {target};
  const std::vector<Listed> old = Paragraphs(before, c.page);
  for (const Listed& p : Paragraphs(after, c.page))
    if (std::none_of(old.begin(), old.end(), [&](const Listed& o) { return o.text == p.text; })) boxes.push_back(p);
  EXPECT_GT(boxes.size(), 1u) << c.name << ": the saved page has no new paragraph";
  std::vector<std::vector<bool>> changes;
  std::string counts;
  for (const std::string peer : {"pdftoppm", "mutool"}) {
    const std::string base = ::testing::TempDir() + "paragraph-walk-" + c.name + "-" + peer;
    const platform::Image a = PeerDraws(peer, before, c.page, base + "-before.png"),
                          b = PeerDraws(peer, after, c.page, base + "-after.png");
    changes.push_back(ChangedOutside(a, b, frame, boxes, 2));
    ASSERT_FALSE(changes.back().empty()) << c.name << ": " << peer << " drew the two copies at different sizes";
    counts += " " + peer + " " + std::to_string(std::count(changes.back().begin(), changes.back().end(), true));
  }
  // Where the peers agree a pixel changed outside the boxes.
  long agreed = 0;
  for (std::size_t i = 0; i < changes[0].size() && i < changes[1].size(); ++i) agreed += changes[0][i] && changes[1][i];
  EXPECT_EQ(agreed, 0) << c.name << ": pixels changed outside the boxes:" << counts;
  std::printf("%s: new faces%s; pixels changed outside the boxes:%s\n", c.name.c_str(), added.c_str(),
              counts.c_str());
}

// A page turned a quarter by /Rotate whose two lines are turned to read
// upright on screen.
std::string TurnedUprightPage() {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      [] {
        const std::string text =
            "BT /F1 16 Tf 20 TL 0 1 -1 0 120 150 Tm (Upright on a turned page, this paragraph) Tj T* "
            "(reads across the screen as its reader holds it) Tj ET";
        return "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
      }(),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

}  // namespace paragraph_walk

// Run when FOLIVO_EDIT_WINDOW_TEST is set, with the other editing tests.
TEST(ParagraphWindow, RealFilesEditedInTheWindowAsThePeersReadThem) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit paragraphs in the window";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* program : {"qpdf", "pdftotext", "pdffonts", "pdftoppm", "mutool", "pdfinfo"})
    FOLIVO_PROGRAM_OR_SKIP(program);
  using paragraph_walk::Case;
  const std::string p002 = "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  const Case cases[] = {
      {"walk-002.pdf", p002, 1, "Lorem ipsum dolor sit amet, consetetur", true, ""},
      // Page 1 is the contents, whose lines are links a click follows.
      {"walk-006.pdf", "pypdf/006-pdflatex-outline/pdflatex-outline.pdf", 2, "Hello, here is", true, ""},
      {"walk-011.pdf", "pypdf/011-google-doc-document/google-doc-document.pdf", 1, "Beautiful is better", true, ""},
      {"walk-022.pdf", "pypdf/022-pdfkit/pdfkit.pdf", 1, "Header", true, ""},
      {"walk-arial-cid.pdf", "pdfjs/test/pdfs/arial_unicode_en_cidfont.pdf", 1, "This is an Arial", true, ""},
      {"walk-issue13447.pdf", "pdfjs/test/pdfs/issue13447.pdf", 1, "Lorem ipsum dolor sit amet, consectetur", true, ""},
      {"walk-issue2948.pdf", "pdfjs/test/pdfs/issue2948.pdf", 1, "This page is made", true, ""},
      // Its paragraph's last line is full: the typed word wraps at the
      // page's right edge instead of running off it.
      {"walk-issue1002.pdf", "pdfjs/test/pdfs/issue1002.pdf", 1, "The natural", true, ""},
      // Turned a quarter, a half and three quarters, the page's lines no
      // longer read upright: nothing to edit.
      {"walk-002-90.pdf", p002, 1, "Lorem ipsum", false, "90"},
      {"walk-002-180.pdf", p002, 1, "Lorem ipsum", false, "180"},
      {"walk-002-270.pdf", p002, 1, "Lorem ipsum", false, "270"},
      // Turned a quarter with its text turned back: upright, editable.
      {"walk-turned-upright.pdf", "", 1, "Upright on a turned page", true, ""},
  };
  const std::string folder = TestFolder("paragraph-walk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = folder + "/original-" + c.name, after = folder + "/" + c.name;
    if (c.source.empty()) {
      std::ofstream(before, std::ios::binary) << paragraph_walk::TurnedUprightPage();
    } else if (!std::filesystem::exists(corpus / c.source)) {
      ADD_FAILURE() << c.source << " is not in the corpus";
      continue;
    } else if (c.turn.empty()) {
      std::ofstream(before, std::ios::binary) << Window::Read((corpus / c.source).string());
    } else {
      ASSERT_EQ(RunProgram({"qpdf", "--rotate=" + c.turn, (corpus / c.source).string(), before}), 0);
    }
    // Written, not copied: the corpus's files are read-only, and so would
    // be a copy's.
    std::ofstream(after, std::ios::binary) << Window::Read(before);
    // The paragraph, from the upright original when the copy is turned.
    const std::string listedIn = c.turn.empty() ? before : (corpus / c.source).string();
    const std::vector<paragraph_walk::Listed> listed = paragraph_walk::Paragraphs(listedIn, c.page);
    const auto target = std::find_if(listed.begin(), listed.end(),
                                     [&](const paragraph_walk::Listed& p) { return p.text.rfind(c.starts, 0) == 0; });
    ASSERT_NE(target, listed.end()) << c.name << ": no paragraph starts \"" << c.starts << "\"";
    if (!c.editable) {
      EXPECT_TRUE(paragraph_walk::Paragraphs(before, c.page).empty()) << c.name << ": the engine offers paragraphs";
    }
    const paragraph_walk::Frame frame = paragraph_walk::PageFrame(before, c.page);
    paragraph_walk::EditInWindow(folder, c, frame, *target);
    if (!c.editable) {
      EXPECT_EQ(Window::Read(after), Window::Read(before)) << c.name << ": the file changed";
    } else {
      paragraph_walk::CheckSaved(before, after, c, frame, *target);
    }
  }
}

}  // namespace
}  // namespace folivo::view::document_walk

#undef PARAGRAPH_SCENE
