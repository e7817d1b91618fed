// Reading on a desktop as a user reads, in the app's window (started on
// the file) and in the one-document window, under the tests' X server in a
// session of its own (its accessibility bus: the controls are found, and
// the keyboard's focus read, as a screen reader finds them):
//   - At each width the window is given (1100, then 420, 640, 800 and
//     1100 again, widened back), the page shows the engine's own drawing of
//     it at the dpi the window says it draws at; a word found shows its
//     highlight on its ink; a note clicked on the word's line as the screen
//     shows it is saved on that line of the page.
//   - A link and an outline entry to a place in mid-page bring the line
//     there to the top of the view.
//   - A press and drag across a line selects it, and Ctrl+C puts its text
//     on the clipboard another program reads.
//   - By keys alone: the view mode menu's rows, an outline entry, the tool
//     switcher (into it, round it, Escape out), the focused control read
//     at each step.
// FOLIVO_VIEW_TEST_SCREENSHOTS names a folder for the screens to look at.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_walk.h"
#include "tools/folivo-view/window_walk_support.h"

namespace folivo::view::desktop_reading_window_test {
namespace {

namespace a11y = platform::ui::gtk::testing;
namespace fs = std::filesystem;
using document_walk::LastShown;
using document_walk::Shown;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::XServer;
using walk::Control;
using walk::Controls;
using walk_support::Word;
using walk_support::WordOnPage;

constexpr int kHeight = 700;

// The place the link and the outline entry "Seven" lead to: page 3 at
// /XYZ top 292.7, where the heading "7 Foo" stands (its baseline at 280, no
// line of the page between it and 320 above it).
constexpr double kSevenTop = 292.7;

// Five letter pages of 14-point Helvetica lines, every 20 points from 740
// down. Page 1: "The quick brown fox jumps over the lazy dog." first, a
// link to "7 Foo" on its second line, "Quokka" alone on a line halfway
// down. Page 3: the heading "7 Foo" in 18 points at 280 (pages after it,
// so that the view can bring its place to the top). The outline: Cover
// (page 1), Seven (the heading's place).
std::string ReadingPdf() {
  const auto line = [](double y, const std::string& text, int size = 14) {
    return "BT /F1 " + std::to_string(size) + " Tf 1 0 0 1 72 " + std::to_string(static_cast<int>(y)) + " Tm (" +
           text + ") Tj ET\n";
  };
  std::string page1, page2, page3, page4;
  for (int i = 0; i < 32; ++i) {
    const double y = 740 - 20.0 * i;
    const std::string n = std::to_string(i + 1);
    page1 += line(y, i == 0   ? "The quick brown fox jumps over the lazy dog."
                     : i == 1 ? "See 7 Foo on page 3."
                     : i == 15 ? "Quokka"
                               : n + " Pack my box with five dozen liquor jugs.");
    page2 += line(y, n + " Sphinx of black quartz, judge my vow.");
    if (y <= 270 || y >= 320) page3 += line(y, n + " How vexingly quick daft zebras jump!");
    page4 += line(y, n + " Jived fox nymph grabs quick waltz.");
  }
  page3 += line(280, "7 Foo", 18);
  const auto stream = [](const std::string& content) {
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream";
  };
  const std::string resources = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>",
       "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R 13 0 R 15 0 R] /Count 5 /MediaBox [0 0 612 792] >>",
       "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + resources + " /Annots [12 0 R] >>", stream(page1),
       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R " + resources + " >>", stream(page2),
       "<< /Type /Page /Parent 2 0 R /Contents 8 0 R " + resources + " >>", stream(page3),
       "<< /Type /Outlines /First 10 0 R /Last 11 0 R /Count 2 >>",
       "<< /Title (Cover) /Parent 9 0 R /Next 11 0 R /Dest [3 0 R /Fit] >>",
       "<< /Title (Seven) /Parent 9 0 R /Prev 10 0 R /Dest [7 0 R /XYZ null 292.7 null] >>",
       "<< /Type /Annot /Subtype /Link /Rect [70 714 220 736] /Border [0 0 0] /Dest [7 0 R /XYZ null 292.7 null] >>",
       "<< /Type /Page /Parent 2 0 R /Contents 14 0 R " + resources + " >>", stream(page4),
       "<< /Type /Page /Parent 2 0 R /Contents 16 0 R " + resources + " >>", stream(page2)});
}

bool Ink(platform::ui::testing::Rgb c) { return c.r < 110 && c.g < 110 && c.b < 110; }

// The app started on the reading file (paper.pdf) in a session of its
// own, in the app's window or the one-document window, at the screen's
// origin; the window prints what it shows.
class Reading : public ::testing::Test, protected walk::Session {
 protected:
  void SetUp() override {
    reports_ = true;
    BeginSession({"pdftotext", "xclip"});
  }
  void TearDown() override { EndSession(); }

  // The window given the width, on screen once its pages show.
  void Open(bool app_window, int width = 1100) {
    document_ = home_ / "Documents/paper.pdf";
    std::ofstream(document_, std::ios::binary) << ReadingPdf();
    std::vector<std::string> arguments;
    if (!app_window) arguments.push_back("--document");
    arguments.push_back(document_.string());
    window_ = StartApp(arguments, walk::DocumentTitle(document_));
    ASSERT_FALSE(window_.empty());
    ASSERT_NO_FATAL_FAILURE(Resize(width));
  }
  // The window given width × kHeight, once a page shows across it.
  void Resize(int width) {
    RunProgram({"xdotool", "windowsize", "--sync", window_, std::to_string(width), std::to_string(kHeight)});
    ASSERT_TRUE(walk::WaitUntil(
        [&] {
          const std::optional<Shown> p = LastShown(Out());
          return p && std::abs(p->rect.width() - width) < 1.5;
        },
        600))
        << "no page across the window at " << width << ": " << Out() << Err();
  }
  std::optional<Shown> Now() const { return LastShown(Out()); }

  // The control the keyboard's focus is on (the window's frame and a
  // dialog's never count), once wanted says it is the one; the last read
  // either way (none: nothing focused).
  std::optional<Control> Focused(const std::function<bool(const Control&)>& wanted) const {
    std::optional<Control> focused;
    Until([&](const Controls& tree) {
      focused.reset();
      for (const Control& n : tree)
        if (n.Has("focused") && n.role != "frame" && n.role != "dialog") focused = n;
      return focused && wanted(*focused);
    });
    return focused;
  }
  // The key pressed until the focus is on that control (at most rounds
  // presses): whether it got there.
  bool FocusByKey(const std::string& key, const std::string& role, const std::string& name, int rounds = 12) {
    for (int i = 0; i < rounds; ++i) {
      walk::PressKeys(key);
      const std::optional<Control> now = Focused([](const Control&) { return true; });
      if (now && now->role == role && now->name == name) return true;
    }
    return false;
  }
  // What the keyboard's focus is on after the key, as "ROLE NAME".
  std::string FocusAfter(const std::string& key, const std::string& expected) {
    walk::PressKeys(key);
    const std::optional<Control> now =
        Focused([&](const Control& n) { return n.role + " " + n.name == expected; });
    return now ? now->role + " " + now->name : "nothing";
  }

  // A page point (points from the top left) on screen, by the report.
  static std::pair<double, double> OnScreen(const Shown& p, double x, double y) {
    const double k = p.dpi / 72;
    return {p.rect.x() + x * k, p.rect.y() + y * k};
  }
  // The engine's own drawing of the page at the report's dpi, placed on a
  // screen of the shot's size where the report puts the page (white
  // around).
  platform::Image EngineDraws(int page, const Shown& p, const platform::Image& screen) const {
    const platform::Image drawn = document_walk::Render(document_.string(), page, p.dpi);
    if (drawn.empty()) return {};
    std::vector<std::uint8_t> rgba(4ull * screen.width() * screen.height(), 255);
    const long ox = std::lround(p.rect.x()), oy = std::lround(p.rect.y());
    for (std::uint32_t y = 0; y < drawn.height(); ++y)
      for (std::uint32_t x = 0; x < drawn.width(); ++x) {
        const long sx = ox + static_cast<long>(x), sy = oy + static_cast<long>(y);
        if (sx < 0 || sy < 0 || sx >= screen.width() || sy >= screen.height()) continue;
        std::copy_n(drawn.rgba().data() + 4ull * (y * drawn.width() + x), 4,
                    rgba.data() + 4ull * (static_cast<std::size_t>(sy) * screen.width() + sx));
      }
    return platform::Image(screen.width(), screen.height(), std::move(rgba));
  }
  // The topmost row of ink within the page's column, from the pages'
  // area's top; -1: none.
  static int FirstInkRow(const platform::Image& shot, const Shown& p) {
    const int x0 = std::max(0, static_cast<int>(p.rect.x())),
              x1 = std::min<int>(shot.width(), static_cast<int>(p.rect.MaxX()));
    for (int y = static_cast<int>(p.area.y()); y < static_cast<int>(p.area.MaxY()); ++y)
      for (int x = x0; x < x1; ++x)
        if (Ink(platform::ui::testing::PixelAt(shot, x, y))) return y;
    return -1;
  }
  // The box of the narrowest line of ink (a word alone on its line) in
  // the page's left part as the screen shows it: each row's ink from the
  // left up to a blank wider than a word space, rows of ink together a
  // line; none: no ink.
  struct InkBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  static std::optional<InkBox> NarrowestLine(const platform::Image& shot, const Shown& p) {
    const int x0 = std::max(0, static_cast<int>(std::ceil(p.rect.x())));
    const int x1 = std::min<int>(shot.width(), static_cast<int>(p.rect.x() + p.rect.width() * 0.7));
    const int y0 = std::max(0, static_cast<int>(std::ceil(std::max(p.area.y(), p.rect.y()))));
    const int y1 = std::min<int>(shot.height(), static_cast<int>(std::min(p.area.MaxY(), p.rect.MaxY())));
    std::optional<InkBox> best, line;
    // A line cut by the area's edge (only its letters' tops or feet) is
    // no line.
    const auto close = [&] {
      if (line && line->y1 - line->y0 >= 3 && line->y0 > y0 && line->y1 < y1 - 1 &&
          (!best || line->x1 - line->x0 < best->x1 - best->x0))
        best = line;
      line.reset();
    };
    for (int y = y0; y < y1; ++y) {
      int first = -1, last = -1;
      for (int x = x0; x < x1; ++x) {
        if (!Ink(platform::ui::testing::PixelAt(shot, x, y))) continue;
        if (first >= 0 && x - last > 15) break;
        if (first < 0) first = x;
        last = x;
      }
      if (first < 0) {
        close();
        continue;
      }
      if (!line) line = InkBox{first, y, last, y};
      line->x0 = std::min(line->x0, first), line->x1 = std::max(line->x1, last), line->y1 = y;
    }
    close();
    return best;
  }
  // Ctrl+W: the window saves and closes, and the program ends with 0.
  void CloseWindow() {
    walk::PressKeys("ctrl+w");
    int status = 0;
    ASSERT_TRUE(walk::WaitUntil([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 400)) << Err();
    app_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Err();
  }

  fs::path document_;
  std::string window_;
};

// The walks that run in both windows: the app's (started on the file) and
// the one-document window.
class DesktopReading : public Reading, public ::testing::WithParamInterface<bool> {
 protected:
  void Open(int width = 1100) { Reading::Open(GetParam(), width); }
};

// The walk by keys, in the app's window.
class DesktopReadingByKeys : public Reading {};

// At each width, the page's text is the engine's drawing of the page at
// the window's dpi (over what the page shows between the bars); "Quokka"
// found has its highlight on its ink; a note clicked right of the text on
// the line where the screen shows "Quokka" is saved on Quokka's line.
TEST_P(DesktopReading, AtEveryWidthThePageHitsAndNotesAreAtOneScale) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::optional<Word> quokka = WordOnPage(document_, 1, "Quokka");
  ASSERT_TRUE(quokka) << "pdftotext finds no Quokka";
  struct Placed {
    int width;
    double page_x, page_y;  // where the note goes, in page points from the top left
  };
  std::vector<Placed> notes;
  int step = 0;
  for (const int width : {1100, 420, 640, 800, 1100}) {
    const std::string at = std::to_string(width) + "-" + std::to_string(step++);
    SCOPED_TRACE(at);
    ASSERT_NO_FATAL_FAILURE(Resize(width));
    // The page: 30 dB or more to the engine's drawing at the window's dpi.
    XServer::Shared().WaitStill(width, kHeight);
    const std::optional<Shown> p = Now();
    ASSERT_TRUE(p);
    const platform::Image shot = XServer::Shared().WaitStill(width, kHeight);
    const platform::Image engine = EngineDraws(1, *p, shot);
    ASSERT_FALSE(engine.empty());
    // The page's left part, where its text is: the page number shown over
    // its right edge as it scrolls, and the notes placed right of the text
    // (not saved yet, so not in the engine's drawing), are not the page's.
    const int top = static_cast<int>(std::ceil(std::max(p->area.y(), p->rect.y())));
    const int bottom = static_cast<int>(std::floor(std::min(p->area.MaxY(), p->rect.MaxY())));
    const int left = static_cast<int>(std::ceil(std::max(p->area.x(), p->rect.x())));
    const int right = static_cast<int>(std::floor(p->rect.x() + p->rect.width() * 0.7));
    const double psnr = platform::ui::testing::RegionPsnr(shot, engine, left + 1, top + 1, right - left - 2,
                                                          bottom - top - 2);
    std::printf("%s: page at %.2f dpi, %.1f dB to the engine's drawing\n", at.c_str(), p->dpi, psnr);
    Screenshot("scale-" + at + ".png");
    EXPECT_GE(psnr, 30) << "the page is not drawn at the window's scale";

    // Ctrl+F and the word: its highlight covers the word's ink, its ink in
    // the highlight's rows is inside it.
    walk::PressKeys("ctrl+f");
    ASSERT_TRUE(Until([](const Controls& tree) {
      return std::any_of(tree.begin(), tree.end(),
                         [](const Control& n) { return n.role == "text" && n.Has("focused"); });
    })) << "no find field took the focus\n" << Err();
    walk::Type("Quokka");
    walk::PressKeys("Return");
    // The hit's tint: pixels neither ink nor grey, around the word where
    // the page shows now (the find may move the view to its hit).
    const auto tinted = [](platform::ui::testing::Rgb c) {
      return !Ink(c) && (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 40);
    };
    int hx0 = 1 << 20, hy0 = 1 << 20, hx1 = -1, hy1 = -1;
    platform::Image found;
    ASSERT_TRUE(walk::WaitUntil(
        [&] {
          const std::optional<Shown> hit = Now();
          if (!hit) return false;
          const auto [wx0, wy0] = OnScreen(*hit, quokka->x0, quokka->y0);
          const auto [wx1, wy1] = OnScreen(*hit, quokka->x1, quokka->y1);
          const int h = static_cast<int>(wy1 - wy0);
          found = ScreenTopLeft(width, kHeight);
          hx0 = hy0 = 1 << 20;
          hx1 = hy1 = -1;
          for (int y = std::max<int>(hit->area.y(), wy0 - h); y < std::min<int>(hit->area.MaxY(), wy1 + h); ++y)
            for (int x = std::max(0, static_cast<int>(wx0) - h); x < std::min<int>(width, wx1 + h); ++x)
              if (tinted(platform::ui::testing::PixelAt(found, x, y)))
                hx0 = std::min(hx0, x), hy0 = std::min(hy0, y), hx1 = std::max(hx1, x), hy1 = std::max(hy1, y);
          return hx1 >= 0;
        },
        100))
        << "no hit shown on Quokka\n" << Out() << Err();
    Screenshot("find-" + at + ".png");
    int ix0 = 1 << 20, ix1 = -1;
    for (int y = hy0; y <= hy1; ++y)
      for (int x = std::max(0, hx0 - (hx1 - hx0)); x < std::min<int>(width, hx1 + (hx1 - hx0)); ++x)
        if (Ink(platform::ui::testing::PixelAt(found, x, y))) ix0 = std::min(ix0, x), ix1 = std::max(ix1, x);
    ASSERT_GE(ix1, 0) << "no ink under the hit at " << hx0 << "," << hy0 << " " << hx1 << "," << hy1;
    EXPECT_GE(ix0, hx0 - 2) << "the word's ink starts left of its hit";
    EXPECT_LE(ix1, hx1 + 2) << "the word's ink ends right of its hit";
    EXPECT_GE(ix1 - ix0, (hx1 - hx0) * 2 / 3) << "the hit is wider than the word's ink";
    walk::PressKeys("Escape");
    ASSERT_TRUE(Until([](const Controls& tree) {
      return std::none_of(tree.begin(), tree.end(),
                          [](const Control& n) { return n.role == "text" && n.Has("focused"); });
    })) << "Escape left the find bar\n" << Err();

    // A note clicked on the line of "Quokka" as the screen shows it (the
    // narrowest line of ink), right of the text: saved on that line.
    ASSERT_TRUE(Click("push button", "Comments",
                      [](const Controls& tree) { return walk::FindShown(tree, "push button", "Note") != nullptr; }))
        << walk::Listing(Tree()) << Err();
    // The line read before the tool is chosen: its hint shows over the page.
    const platform::Image before = XServer::Shared().WaitStill(width, kHeight);
    const std::optional<Shown> now = Now();
    ASSERT_TRUE(now);
    const std::optional<InkBox> word = NarrowestLine(before, *now);
    ASSERT_TRUE(word) << "no line of ink shows";
    // The hint shows its first few times only: the note's text opening at
    // the click below says the tool took.
    ASSERT_TRUE(Click("push button", "Note", [] { return true; })) << walk::Listing(Tree()) << Err();
    XServer::Shared().WaitStill(width, kHeight);
    // Each width's note a little further right: none on another's icon.
    const int cx = static_cast<int>(std::lround(now->rect.x() + now->rect.width() * (0.67 + 0.05 * step)));
    const int cy = (word->y0 + word->y1) / 2;
    std::optional<Control> box;
    for (int attempt = 0; attempt < 3 && !box; ++attempt) {
      walk::ClickAt(cx, cy);
      Until([&](const Controls& tree) {
        if (const Control* n = walk::FindShown(tree, "scroll pane", "Note")) box = *n;
        return box.has_value();
      });
    }
    ASSERT_TRUE(box) << "the note did not open its text\n" << walk::Listing(Tree()) << Err();
    notes.push_back({width, (cx - now->rect.x()) / (now->dpi / 72), (quokka->y0 + quokka->y1) / 2});
    walk::Type("at " + std::to_string(width));
    XServer::Shared().WaitStill(width, kHeight);
    std::optional<Control> done;
    for (const Control& n : Tree())
      if (n.role == "push button" && n.name == "Done" && n.Placed() && n.y > box->y) done = n;
    ASSERT_TRUE(done) << walk::Listing(Tree());
    walk::ClickOn(*done);
    ASSERT_TRUE(Until([](const Controls& tree) { return walk::FindShown(tree, "scroll pane", "Note") == nullptr; }))
        << Err();
    // Out of the comment mode, by its Done in the top bar.
    ASSERT_TRUE(Click("push button", "Done", [](const Controls& tree) {
      return walk::FindShown(tree, "push button", "Comments") != nullptr;
    })) << walk::Listing(Tree()) << Err();
  }
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  // Each note as saved: its icon's top left where its click was, on the
  // word's line.
  const std::optional<std::string> python = folivo::testing::PythonWith("pikepdf");
  if (!python) GTEST_SKIP() << "python3-pikepdf is not installed: the notes are not read back";
  const std::string out = walk::Pikepdf(*python,
                                        "pdf = pikepdf.open(sys.argv[1])\n"
                                        "for a in pdf.pages[0].obj.get('/Annots', []):\n"
                                        "    if str(a.get('/Subtype')) == '/Text':\n"
                                        "        print(str(a.get('/Contents')), float(a.Rect[0]), 792 - float(a.Rect[3]))\n",
                                        document_);
  for (const Placed& note : notes) {
    SCOPED_TRACE(note.width);
    const std::string name = "at " + std::to_string(note.width);
    bool seen = false;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
      double x = 0, y = 0;
      if (l.rfind(name + " ", 0) != 0 || std::sscanf(l.c_str() + name.size(), "%lf %lf", &x, &y) != 2) continue;
      if (std::abs(x - note.page_x) > 6 || std::abs(y - note.page_y) > 6) continue;
      seen = true;
    }
    EXPECT_TRUE(seen) << "no note \"" << name << "\" at " << note.page_x << "," << note.page_y << ": " << out;
  }
}

// A link to /XYZ top 292.7 on page 3, then the outline entry to it: the
// heading "7 Foo" there comes to the top of the view, within 20 pixels,
// not page 3's top.
TEST_P(DesktopReading, ALinkAndAnOutlineEntryLandTheirPlaceAtTheTopOfTheView) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto place_top = [](const Shown& p) { return p.rect.y() + (792 - kSevenTop) * p.dpi / 72; };
  const auto landed = [&](const std::string& how) {
    std::optional<Shown> p;
    const bool there = walk::WaitUntil(
        [&] {
          p = Now();
          return p && p->page == 3 && std::abs(place_top(*p) - p->area.y()) < 20;
        },
        200);
    Screenshot("landed-" + how + ".png");
    ASSERT_TRUE(p);
    EXPECT_TRUE(there) << how << " did not bring the place to the top: " << Out();
    const platform::Image shot = XServer::Shared().WaitStill(1100, kHeight);
    const int ink = FirstInkRow(shot, *p);
    EXPECT_GE(ink, static_cast<int>(p->area.y())) << how;
    EXPECT_LE(ink, static_cast<int>(p->area.y()) + 20) << how << ": the heading is not at the top of the view";
  };
  const std::optional<Word> see = WordOnPage(document_, 1, "See");
  ASSERT_TRUE(see);
  const std::optional<Shown> p = Now();
  ASSERT_TRUE(p);
  const auto [lx, ly] = OnScreen(*p, see->x0 + 20, (see->y0 + see->y1) / 2);
  walk::ClickAt(static_cast<int>(std::lround(lx)), static_cast<int>(std::lround(ly)));
  ASSERT_NO_FATAL_FAILURE(landed("link"));
  // Back to page 1's top, then the outline entry.
  walk::PressKeys("Home");
  ASSERT_TRUE(walk::WaitUntil(
      [&] {
        const std::optional<Shown> now = Now();
        return now && now->page == 1 && std::abs(now->rect.y() - now->area.y()) < 1.5;
      },
      200))
      << Out();
  std::optional<a11y::Node> seven;
  ASSERT_TRUE(Click("push button", "Bookmarks", [&] {
    for (const a11y::Node& n : a11y::PopoverNodesOnScreen(app_, a11y::ReadTree(app_, false, Environment())))
      if (n.name == "Seven" && n.role == "list item" && n.width > 0) seven = n;
    return seven.has_value();
  })) << Err();
  XServer::Shared().WaitStill(1100, kHeight);
  walk::ClickAt(static_cast<int>(std::lround(seven->MidX())), static_cast<int>(std::lround(seven->MidY())));
  ASSERT_NO_FATAL_FAILURE(landed("outline"));
}

// A press and drag from the first word of a line to the end of its last:
// the line is selected (the view stays where it was), and Ctrl+C puts its
// text on the clipboard; a click beside the text drops the selection and
// Ctrl+C then leaves the clipboard as it was.
TEST_P(DesktopReading, ADragAcrossALineSelectsItAndCtrlCCopiesItsText) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::optional<Word> first = WordOnPage(document_, 1, "The"), last = WordOnPage(document_, 1, "dog.");
  ASSERT_TRUE(first && last);
  const std::optional<Shown> p = Now();
  ASSERT_TRUE(p);
  const auto [x0, y] = OnScreen(*p, first->x0 + 1, (first->y0 + first->y1) / 2);
  const auto [x1, unused] = OnScreen(*p, last->x1 - 1, (last->y0 + last->y1) / 2);
  const std::string row = std::to_string(std::lround(y));
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(std::lround(x0)), row, "mousedown", "1"});
  for (int i = 1; i <= 10; ++i)
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(std::lround(x0 + (x1 - x0) * i / 10)), row, "sleep",
                "0.03"});
  RunProgram({"xdotool", "mouseup", "1"});
  XServer::Shared().WaitStill(1100, kHeight);
  Screenshot("selected-line.png");
  const std::optional<Shown> after = Now();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->rect.y(), p->rect.y()) << "the drag scrolled the view";
  walk::PressKeys("ctrl+c");
  std::string copied;
  EXPECT_TRUE(walk::WaitUntil(
      [&] {
        RunProgram({"timeout", "10", "xclip", "-o", "-selection", "clipboard"}, &copied);
        return copied == "The quick brown fox jumps over the lazy dog.";
      },
      100))
      << "the clipboard holds \"" << copied << "\"";
  // Dropped by a click beside the text: Ctrl+C copies nothing.
  walk::ClickAt(static_cast<int>(p->rect.MaxX()) - 20, static_cast<int>(std::lround(y)));
  XServer::Shared().WaitStill(1100, kHeight);
  RunProgram({"sh", "-c", "printf kept | xclip -selection clipboard -loops 1 >/dev/null 2>&1"});
  walk::PressKeys("ctrl+c");
  XServer::Shared().WaitStill(1100, kHeight);
  RunProgram({"timeout", "10", "xclip", "-o", "-selection", "clipboard"}, &copied);
  EXPECT_EQ(copied, "kept") << "Ctrl+C with nothing selected changed the clipboard";
}

INSTANTIATE_TEST_SUITE_P(BothWindows, DesktopReading, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AppWindow" : "DocumentWindow";
                         });

// By keys alone in the app's window, the focused control read at each
// step: Tab to View mode, Return: the menu's first row has the focus, Down
// moves it to Fit to Screen, Return chooses it (one page fits the view) and
// the menu, which stays, keeps the focus on it; Up, Return: Continuous
// again; Escape closes the menu and gives the focus back to View mode.
// Bookmarks, Return: the first entry, Down to Seven, Return: page 3 at its
// place. Tools, Return: the switcher takes the focus and keeps it round
// its rows, Escape closes it and gives it back to Tools.
TEST_F(DesktopReadingByKeys, TheMenusRowsAnEntryAndTheToolSwitcher) {
  ASSERT_NO_FATAL_FAILURE(Open(true));
  ASSERT_TRUE(FocusByKey("Tab", "push button", "View mode")) << walk::Listing(Tree());
  EXPECT_EQ(FocusAfter("Return", "list item Continuous"), "list item Continuous");
  EXPECT_EQ(FocusAfter("Down", "list item Fit to Screen"), "list item Fit to Screen");
  EXPECT_EQ(FocusAfter("Return", "list item Fit to Screen"), "list item Fit to Screen");
  EXPECT_TRUE(walk::WaitUntil(
      [&] {
        const std::optional<Shown> p = Now();
        return p && p->rect.height() <= p->area.height() + 1 && p->rect.width() < p->area.width() - 10;
      },
      200))
      << "Fit to Screen did not fit the page: " << Out();
  Screenshot("keys-fit-to-screen.png");
  EXPECT_EQ(FocusAfter("Up", "list item Continuous"), "list item Continuous");
  EXPECT_EQ(FocusAfter("Return", "list item Continuous"), "list item Continuous");
  EXPECT_TRUE(walk::WaitUntil(
      [&] {
        const std::optional<Shown> p = Now();
        return p && std::abs(p->rect.width() - p->area.width()) < 1.5;
      },
      200))
      << "Continuous did not come back: " << Out();
  EXPECT_EQ(FocusAfter("Escape", "push button View mode"), "push button View mode");
  EXPECT_TRUE(Until([](const Controls& tree) { return walk::FindShown(tree, "list item", "Fit to Screen") == nullptr; }))
      << "Escape left the menu open\n" << walk::Listing(Tree());

  ASSERT_TRUE(FocusByKey("Tab", "push button", "Bookmarks")) << walk::Listing(Tree());
  EXPECT_EQ(FocusAfter("Return", "list item Cover"), "list item Cover");
  EXPECT_EQ(FocusAfter("Down", "list item Seven"), "list item Seven");
  walk::PressKeys("Return");
  EXPECT_TRUE(walk::WaitUntil(
      [&] {
        const std::optional<Shown> p = Now();
        return p && p->page == 3 && std::abs(p->rect.y() + (792 - kSevenTop) * p->dpi / 72 - p->area.y()) < 20;
      },
      200))
      << "the entry did not lead to its place: " << Out();
  Screenshot("keys-bookmark.png");

  ASSERT_TRUE(FocusByKey("shift+Tab", "push button", "Tools", 20)) << walk::Listing(Tree());
  walk::PressKeys("Return");
  std::optional<Control> row = Focused([](const Control& n) { return n.role == "list item"; });
  ASSERT_TRUE(row && row->role == "list item") << "the switcher took no focus\n" << walk::Listing(Tree());
  const std::string first = row->name;
  Screenshot("keys-switcher.png");
  for (int i = 0; i < 12; ++i) {
    walk::PressKeys("Tab");
    row = Focused([](const Control&) { return true; });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role, "list item") << "Tab left the switcher for " << row->role << " " << row->name;
  }
  EXPECT_EQ(FocusAfter("Escape", "push button Tools"), "push button Tools");
  EXPECT_TRUE(Until([&](const Controls& tree) { return walk::FindShown(tree, "list item", first) == nullptr; }))
      << "Escape left the switcher open\n" << walk::Listing(Tree());
}

}  // namespace
}  // namespace folivo::view::desktop_reading_window_test
