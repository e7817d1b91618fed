// The comment tools as a user uses them, under the tests' X server in a
// session of its own (a session bus with its accessibility bus, so that
// the controls are found by their names as a screen reader finds them),
// in the app's window and in the one-document window: ink drawn with the
// pointer, a text box and a note typed, a highlight undone with Ctrl+Z,
// a page deleted from the keyboard, a signature from a photo placed and
// dragged elsewhere. What is made is saved as the window closes and read
// back with pikepdf, its appearance drawn by mutool.
// FOLIVO_VIEW_TEST_SCREENSHOTS names a folder for the screens to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/session_keyring.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_walk.h"
#include "tools/folivo-view/window_walk_support.h"

namespace folivo::view::comment_window_test {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kAppProgram = FOLIVO_VIEW_EXECUTABLE;

using walk::Control;
using walk::Controls;

// Pixels of the screen's window area that pass.
int CountPixels(const platform::Image& image, int x0, int y0, int x1, int y1,
                const std::function<bool(const std::uint8_t*)>& wanted) {
  int count = 0;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min<int>(x1, static_cast<int>(image.width())), y1 = std::min<int>(y1, static_cast<int>(image.height()));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (wanted(image.rgba().data() + 4ull * (static_cast<std::size_t>(y) * image.width() + x))) ++count;
  return count;
}
bool Red(const std::uint8_t* p) { return p[0] > 180 && p[1] < 90 && p[2] < 90; }
// Pixels of the area that pass now and did not before.
int NewPixels(const platform::Image& before, const platform::Image& now, int x0, int y0, int x1, int y1,
              const std::function<bool(const std::uint8_t*)>& wanted) {
  if (before.width() != now.width() || before.height() != now.height()) return 0;
  const std::ptrdiff_t shift = now.rgba().data() - before.rgba().data();
  return CountPixels(before, x0, y0, x1, y1, [&](const std::uint8_t* p) { return !wanted(p) && wanted(p + shift); });
}
bool Blue(const std::uint8_t* p) { return p[2] > 150 && p[0] < 110 && p[1] < 110; }
bool Yellow(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 120; }
bool NotWhite(const std::uint8_t* p) { return p[0] < 235 || p[1] < 235 || p[2] < 235; }
// The photo signature's dark ink.
bool Inked(const std::uint8_t* p) { return p[0] < 90 && p[1] < 90; }

class CommentWindow : public ::testing::TestWithParam<bool>, protected walk::Session {
 protected:
  // With the tests' report lines, which say where the page shows and at
  // what dpi.
  CommentWindow() { reports_ = true; }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BeginSession({"mutool"}));
    if (IsSkipped()) return;
    python_ = folivo::testing::PythonWith("pikepdf");
    if (!python_) GTEST_SKIP() << "python3-pikepdf is not installed";
  }
  void TearDown() override { EndSession(); }
  // The viewer whose windows Tree reads: the app, or the one `folivo view`
  // runs.
  pid_t TreeProcess() const override { return viewer_ > 0 ? viewer_ : app_; }

  // The file (the project's sample unless named) copied as notes.pdf
  // outside the documents folder, in the app's window (handed to it by a
  // second folivo-view) or in the one-document window; on screen once
  // Comments is there.
  void Open(const fs::path& source = folivo::testing::SourceDir() / "samples/sample.pdf") {
    document_ = dir_.path() / "notes.pdf";
    fs::remove(document_);
    fs::remove(dir_.path() / "out");
    fs::copy_file(source, document_);
    fs::permissions(document_, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> arguments;
    if (!GetParam()) arguments = {"--document", document_.string(), "--page", "1"};
    window_ = StartApp(arguments, GetParam() ? walk::AnyAppTitle() : walk::DocumentTitle(document_));
    ASSERT_FALSE(window_.empty());
    if (GetParam()) {
      ASSERT_TRUE(HandToApp(document_));
    }
    ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Comments"); }, 30)) << Err();
  }

  // Comments in the viewer's toolbar, then the tool; done once after()
  // holds.
  void ChooseTool(const std::string& tool, const std::function<bool()>& after) {
    ASSERT_TRUE(Click("push button", "Comments", [&] { return Shows("push button", tool); })) << Err();
    ASSERT_TRUE(Click("push button", tool, after)) << Err();
  }
  // From the draw bar: Comments' Signature, its menu's Create Signature
  // (no signature is stored yet), and the panel it opens over the window
  // (a sheet of its own) with the window narrowed, then widened: at each
  // size the panel lies inside the window, no wider, its controls named,
  // whole in it, over no other and answering a press at their centres,
  // "Save to Device" drawn whole beside its switch.
  // Narrow, the switch clicked turns; wide, Cancel closes the panel.
  void SignaturePanelFollowsTheWindow() {
    namespace a11y = platform::ui::gtk::testing;
    ASSERT_TRUE(Click("push button", "Cancel", [&] { return Shows("push button", "Signature"); })) << Err();
    // The menu's row, where its popover stands on the screen.
    std::optional<a11y::Node> create;
    const auto menu = [&] {
      create.reset();
      for (const a11y::Node& n : a11y::PopoverNodesOnScreen(app_, a11y::ReadTree(app_, false, Environment())))
        if (n.name == "Create Signature" && n.width > 0 && (!create || n.width > create->width)) create = n;
      return create.has_value();
    };
    ASSERT_TRUE(Click("push button", "Signature", menu)) << Err();
    XServer::Shared().WaitStill();
    ASSERT_TRUE(menu()) << "the menu went";
    Screenshot("signature-create-menu.png");
    const auto geometry = [](const std::string& id) {
      std::array<int, 4> g{-1, -1, -1, -1};
      std::string shell;
      RunProgram({"xdotool", "getwindowgeometry", "--shell", id}, &shell);
      std::istringstream lines(shell);
      for (std::string line; std::getline(lines, line);)
        for (std::size_t i = 0; i < 4; ++i)
          if (const std::string key = std::array<const char*, 4>{"X=", "Y=", "WIDTH=", "HEIGHT="}[i];
              line.rfind(key, 0) == 0)
            g[i] = std::atoi(line.c_str() + key.size());
      return g;
    };
    // The panel's part of the tree (a window over the app's) with its
    // place on the screen, once it holds its controls and stands inside
    // the app's window of that size.
    const std::vector<std::string> buttons = {"Cancel", "Ink colour", "Signature from a photo",
                                              "Signature from the camera"};
    std::vector<a11y::Node> panel;
    std::optional<a11y::SurfacePlace> place;
    const auto panel_in = [&](int width, int height) {
      panel.clear();
      const std::vector<std::vector<a11y::Node>> parts = a11y::WindowParts(a11y::ReadTree(app_, false, Environment()));
      for (std::size_t i = 1; i < parts.size(); ++i)
        if (a11y::Find(parts[i], "check box", "Save signature")) panel = parts[i];
      if (panel.empty() || !std::all_of(buttons.begin(), buttons.end(), [&](const std::string& b) {
            return a11y::Find(panel, "push button", b) != nullptr;
          }))
        return false;
      const std::array<int, 4> frame = geometry(window_);
      place = a11y::PopoverOnScreen(app_, panel.front());
      if (!place || frame[2] != width || frame[3] != height) return false;
      const int margin = (place->width - static_cast<int>(panel.front().width)) / 2;
      return place->x + margin >= frame[0] && place->y + margin >= frame[1] &&
             place->x + margin + panel.front().width <= frame[0] + width &&
             place->y + margin + panel.front().height <= frame[1] + height;
    };
    // A click at the centre of the panel's node (in the panel's space).
    const auto click = [&](const a11y::Node& n) {
      const int margin = (place->width - static_cast<int>(panel.front().width)) / 2;
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(place->x + margin + static_cast<int>(n.MidX())),
                  std::to_string(place->y + margin + static_cast<int>(n.MidY())), "click", "1"});
    };
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(create->MidX())),
                std::to_string(static_cast<int>(create->MidY())), "click", "1"});
    {
      const std::array<int, 4> frame = geometry(window_);
      ASSERT_TRUE(XServer::Shared().WaitFor([&] { return panel_in(frame[2], frame[3]); }, 100))
          << "no panel inside the window\n" << a11y::Listing(a11y::ReadTree(app_, false, Environment())) << Err();
    }
    // The width of the save label's words on screen at each size.
    std::vector<int> words_ink;
    for (const auto& [width, height] : {std::pair{400, 600}, std::pair{1100, 800}}) {
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      SCOPED_TRACE(size);
      RunProgram({"xdotool", "windowsize", "--sync", window_, std::to_string(width), std::to_string(height)});
      const bool inside = XServer::Shared().WaitFor([&] { return panel_in(width, height); }, 100);
      if (!inside) Screenshot("signature-panel-outside-" + size + ".png");
      ASSERT_TRUE(inside)
          << "the panel is not inside the window: the window " << Places(geometry(window_)) << ", the panel "
          << (place ? Places({place->x, place->y, place->width, place->height}) : "nowhere") << "\n"
          << a11y::Listing(a11y::ReadTree(app_, false, Environment()));
      Screenshot("signature-panel-" + size + ".png");
      // "Save to Device" beside its switch at every size, its words drawn
      // whole: their ink inside the label's frame, clear of its ends, as
      // wide narrow as wide.
      const auto label = std::find_if(panel.begin(), panel.end(), [](const a11y::Node& n) {
        return n.role == "label" && n.name == "Save to Device";
      });
      ASSERT_NE(label, panel.end()) << a11y::Listing(panel);
      ASSERT_TRUE(label->x >= 0 && label->x + label->width <= panel.front().width && label->width > 0)
          << a11y::Listing(panel);
      {
        const int margin = (place->width - static_cast<int>(panel.front().width)) / 2;
        const int left = place->x + margin + static_cast<int>(label->x), right = left + static_cast<int>(label->width);
        const int top = place->y + margin + static_cast<int>(label->y), bottom = top + static_cast<int>(label->height);
        const platform::Image shot = XServer::Shared().WaitStill(right, bottom);
        int first = -1, last = -1;
        for (int x = left; x < right; ++x)
          if (CountPixels(shot, x, top, x + 1, bottom, [](const std::uint8_t* p) {
                return p[0] < 110 && p[1] < 110 && p[2] < 110;
              }) > 0) {
            if (first < 0) first = x;
            last = x;
          }
        ASSERT_GE(first, 0) << "no words drawn in the label at " << left << "," << top << "\n" << a11y::Listing(panel);
        EXPECT_TRUE(first > left && last < right - 1) << "the words reach the label's end: ink " << first << "-" << last
                                                      << " in " << left << "-" << right;
        words_ink.push_back(last - first + 1);
      }
      EXPECT_GE(a11y::WindowAnswersWhereDrawn(app_, Environment(), panel), static_cast<int>(buttons.size()))
          << a11y::Listing(panel);
      if (width == 400) {
        const a11y::Node* save = a11y::Find(panel, "check box", "Save signature");
        ASSERT_NE(save, nullptr) << a11y::Listing(panel);
        const bool was = save->states.find("checked") != std::string::npos;
        click(*save);
        EXPECT_TRUE(XServer::Shared().WaitFor([&] {
          const a11y::Node* now = panel_in(width, height) ? a11y::Find(panel, "check box", "Save signature") : nullptr;
          return now && (now->states.find("checked") != std::string::npos) != was;
        })) << "the switch did not turn\n" << a11y::Listing(panel);
        Screenshot("signature-panel-switched.png");
      }
    }
    ASSERT_EQ(words_ink.size(), 2u);
    EXPECT_NEAR(words_ink[0], words_ink[1], 1) << "the narrow panel cuts \"Save to Device\"";
    click(*a11y::Find(panel, "push button", "Cancel"));
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !a11y::PopoverOnScreen(app_, panel.front()); }, 60))
        << "the panel stayed after Cancel\n" << Err();
    Screenshot("signature-panel-cancelled.png");
  }
  static std::string Places(const std::array<int, 4>& g) {
    return std::to_string(g[2]) + "x" + std::to_string(g[3]) + " at " + std::to_string(g[0]) + "," +
           std::to_string(g[1]);
  }
  // Ctrl+W: the window saves and closes, and the program ends.
  void CloseWindow() {
    RunProgram({"xdotool", "key", "ctrl+w"});
    int status = 0;
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 400)) << Err();
    app_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Err();
  }
  // The text of that name (a comment's text open for typing, the editable
  // text in its scroll pane), once it shows.
  // With Add text chosen, a click at (x, y), again while no text box
  // opened (bounded): the box it opened.
  std::optional<Control> OpenTextBoxAt(int x, int y) const {
    std::optional<Control> box;
    for (int attempt = 0; attempt < 3 && !box; ++attempt) {
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
      box = TextBox("Add text");
    }
    return box;
  }
  std::optional<Control> TextBox(const std::string& name) const {
    std::optional<Control> box;
    Until([&](const Controls& tree) {
      for (const Control& n : tree)
        if (n.role == "scroll pane" && n.name == name && n.width > 0 && n.height > 0) box = n;
      return box.has_value();
    });
    return box;
  }
  // The Done under the open text (the top bar may have a Done of its
  // own), clicked until the text has closed.
  bool ClickEditorDone(const std::string& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::optional<Control> box = TextBox(name);
      if (!box) return true;
      std::optional<Control> done;
      for (const Control& n : Tree())
        if (n.role == "push button" && n.name == "Done" && n.width > 0 && n.y > box->y) done = n;
      if (!done) continue;
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(done->x + done->width / 2),
                  std::to_string(done->y + done->height / 2), "click", "1"});
      if (XServer::Shared().WaitFor([&] { return !Shows("scroll pane", name); }, 40)) return true;
    }
    return false;
  }
  // The page's shortcuts a letter typed could have reached: none did when
  // the page is upright and the editing mode is not on.
  void ExpectNoShortcutTaken() {
    EXPECT_FALSE(Shows("label", "Edit PDF"));
    EXPECT_TRUE(Shows("push button", "Add text")) << "the commenting mode was left";
  }
  // The saved file's comments of page 1 of that subtype as pikepdf reads
  // them, a line each: subtype, whether a normal appearance is there, the
  // rectangle, then the line's extra (a Python expression of the
  // annotation `a`).
  std::string SavedComments(const std::string& subtype, const std::string& extra = "''") const {
    std::string out, err;
    RunProgram({*python_, "-c",
                "import pikepdf, sys\n"
                "pdf = pikepdf.open(sys.argv[1])\n"
                "for a in pdf.pages[0].obj.get('/Annots', []):\n"
                "    if str(a.get('/Subtype')) != sys.argv[2]: continue\n"
                "    ap = a.get('/AP')\n"
                "    n = ap.get('/N') if ap is not None else None\n"
                "    r = [round(float(v)) for v in a.Rect]\n"
                "    print(str(a.Subtype), n is not None and isinstance(n, pikepdf.Stream), *r, " + extra + ")\n",
                document_.string(), subtype},
               &out, {}, &err);
    return out + err;
  }
  // mutool's drawing of the saved page 1 (or the file's) at 72 dpi unless
  // told, comments and all.
  platform::Image MutoolDraws(const std::string& name, const fs::path& file = {},
                              double dpi = 72) const {
    const fs::path png = dir_.path() / (name + ".png");
    if (RunProgram({"mutool", "draw", "-q", "-r", Dpi(dpi), "-o", png.string(),
                    (file.empty() ? document_ : file).string(), "1"}) != 0)
      return {};
    if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS")) fs::copy_file(png, fs::path(shots) / (name + ".png"), fs::copy_options::overwrite_existing);
    return platform::Image::Read(png.string());
  }

  // pdftoppm's drawing of page 1 of the file, at 72 dpi unless told.
  platform::Image PdftoppmDraws(const fs::path& file, const std::string& name,
                                double dpi = 72) const {
    const fs::path png = dir_.path() / name;
    RunProgram({"pdftoppm", "-r", Dpi(dpi), "-f", "1", "-l", "1", "-png", "-singlefile",
                file.string(), png.string()});
    return platform::Image::Read(png.string() + ".png");
  }
  static std::string Dpi(double dpi) {
    char d[64];
    std::snprintf(d, sizeof d, "%.17g", dpi);
    return d;
  }

  fs::path document_;
  // The window Open put the document in (its X window id).
  std::string window_;
  std::optional<std::string> python_;
  // The viewer whose windows Tree reads, when app_ is not it (the folivo
  // that `folivo view` runs it from waits for it).
  pid_t viewer_ = 0;
};

// Draw: the ink bar's four buttons by their names, a drag that inks as
// it moves (red under the pointer before the button is let go), Save;
// the file saved at close holds one Ink comment whose appearance mutool
// draws red where the drag went.
TEST_P(CommentWindow, InkDrawnWithThePointerIsSavedAsAnInkComment) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ChooseTool("Draw", [&] { return Shows("push button", "Save"); });
  ASSERT_FALSE(HasFatalFailure());
  for (const char* name : {"Cancel", "Undo", "Redo", "Save"})
    EXPECT_TRUE(Until([&](const Controls& tree) {
      return std::any_of(tree.begin(), tree.end(), [&](const Control& n) {
        return n.role == "push button" && n.name == name && n.width > 0 && n.height > 0;
      });
    })) << name;
  const platform::Image before = XServer::Shared().WaitStill();
  Screenshot("ink-before.png");
  RunProgram({"xdotool", "mousemove", "--sync", "300", "400", "mousedown", "1"});
  for (int x = 310; x <= 500; x += 10)
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(400 + (x - 300) / 2)});
  // Inked while the button is still down.
  const bool inked = XServer::Shared().WaitFor(
      [&] { return NewPixels(before, ScreenTopLeft(800, 900), 280, 380, 520, 520, Red) > 150; }, 60);
  Screenshot("ink-drawing.png");
  RunProgram({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(inked) << "the drag left no ink on screen";
  ASSERT_TRUE(Click("push button", "Save", [&] { return Shows("push button", "Draw"); })) << Err();
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return NewPixels(before, ScreenTopLeft(800, 900), 280, 380, 520, 520, Red) > 150; }, 60))
      << "the saved ink is not drawn";
  Screenshot("ink-saved.png");
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  const std::string saved = SavedComments("/Ink", "len(a.InkList), len(a.InkList[0])");
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, strokes = 0, points = 0;
  char kind[32] = {}, appearance[8] = {};
  ASSERT_EQ(std::sscanf(saved.c_str(), "%31s %7s %d %d %d %d %d %d", kind, appearance, &x0, &y0, &x1, &y1, &strokes,
                        &points),
            8)
      << saved;
  EXPECT_EQ(std::string(kind), "/Ink") << saved;
  EXPECT_EQ(std::string(appearance), "True") << saved;
  EXPECT_EQ(strokes, 1);
  EXPECT_GT(points, 8) << "the stroke keeps the points the drag went through";
  EXPECT_GT(x1 - x0, 60) << saved;
  // Drawn red inside its rectangle (the page is 792 points high).
  const platform::Image page = MutoolDraws(GetParam() ? "ink-app-mutool" : "ink-document-mutool");
  ASSERT_FALSE(page.empty());
  EXPECT_GT(CountPixels(page, x0 - 3, 792 - y1 - 3, x1 + 3, 792 - y0 + 3, Red), 60) << saved;
}

// Add text: a click on the page opens a text box there that takes the
// typing (letters that are page shortcuts included), in the text boxes'
// blue; Done makes it a comment, a click on it opens it again and Done
// keeps what was added. The file saved at close holds one FreeText with
// the text, its /DA in the default colour and size, and an appearance
// that mutool draws blue.
TEST_P(CommentWindow, ATextBoxTypedAndTypedAgainIsSavedAsAFreeText) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ChooseTool("Add text", [&] { return Shows("label", "Click where the text should go"); });
  ASSERT_FALSE(HasFatalFailure());
  const platform::Image before = XServer::Shared().WaitStill();
  std::optional<Control> box = OpenTextBoxAt(150, 600);
  ASSERT_TRUE(box) << "no text box opened: " << Err();
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "type", "--delay", "30", "Reread"});
  // Typed in the text boxes' blue, inside the box's border.
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        return NewPixels(before, ScreenTopLeft(800, 900), box->x + 3, box->y + 3, box->x + box->width - 3,
                         box->y + box->height - 3, Blue) > 40;
      },
      60))
      << "the typing is not drawn blue in the box";
  Screenshot("freetext-typing.png");
  // Where the box stands now (the page may have scrolled to show it).
  box = TextBox("Add text");
  ASSERT_TRUE(box);
  ASSERT_TRUE(ClickEditorDone("Add text")) << Err();
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return NewPixels(before, ScreenTopLeft(800, 900), 140, 580, 400, 660, Blue) > 40; }, 60))
      << "the text box's comment is not drawn";
  Screenshot("freetext-done.png");
  // Again: a click on it opens its text, typed on at its end.
  std::optional<Control> again;
  for (int attempt = 0; attempt < 3 && !again; ++attempt) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(box->x + 10), std::to_string(box->y + 10), "click", "1"});
    again = TextBox("Add text");
  }
  ASSERT_TRUE(again) << "a click on the text box did not open it: " << Err();
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "key", "End"});
  RunProgram({"xdotool", "type", "--delay", "30", " more"});
  XServer::Shared().WaitStill();
  Screenshot("freetext-again.png");
  ASSERT_TRUE(ClickEditorDone("Add text")) << Err();
  ExpectNoShortcutTaken();
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  const std::string saved = SavedComments("/FreeText", "repr(str(a.Contents)), repr(str(a.DA)), "
                                                       "int(pdf.pages[0].obj.get('/Rotate', 0))");
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  char kind[32] = {}, appearance[8] = {};
  ASSERT_EQ(std::sscanf(saved.c_str(), "%31s %7s %d %d %d %d", kind, appearance, &x0, &y0, &x1, &y1), 6) << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << "one text box: " << saved;
  EXPECT_EQ(std::string(appearance), "True") << saved;
  EXPECT_NE(saved.find("'Reread more'"), std::string::npos) << saved;
  // Blue, 16 points, as the defaults are.
  EXPECT_NE(saved.find("0 0 1 rg"), std::string::npos) << saved;
  EXPECT_NE(saved.find(" 16 Tf"), std::string::npos) << saved;
  EXPECT_TRUE(saved.ends_with(" 0\n")) << "a letter typed turned the page: " << saved;
  const platform::Image page = MutoolDraws(GetParam() ? "freetext-app-mutool" : "freetext-document-mutool");
  ASSERT_FALSE(page.empty());
  EXPECT_GT(CountPixels(page, x0, 792 - y1, x1, 792 - y0, Blue), 40) << saved;
}

// A text box typed again is the same comment edited: Ctrl+Z undoes the edit
// at once, bringing back its first text (the box stays, drawn as before), a
// second Ctrl+Z takes the box away; Ctrl+Shift+Z brings it back and Ctrl+Y
// then its second text: the keys never put back what they just undid. The file saved at close holds the one text box,
// with its last text and an appearance that mutool draws blue.
TEST_P(CommentWindow, ATextBoxTypedAgainIsEditedAndUndoneAStepAtATime) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ChooseTool("Add text", [&] { return Shows("label", "Click where the text should go"); });
  ASSERT_FALSE(HasFatalFailure());
  const platform::Image before = XServer::Shared().WaitStill();
  std::optional<Control> box = OpenTextBoxAt(150, 600);
  ASSERT_TRUE(box) << "no text box opened: " << Err();
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "type", "--delay", "30", "Reread"});
  XServer::Shared().WaitStill();
  // Where the box stands now (the page may have scrolled to show it).
  box = TextBox("Add text");
  ASSERT_TRUE(box);
  ASSERT_TRUE(ClickEditorDone("Add text")) << Err();
  // The text box's blue on the page, in the box's line and beyond its end.
  const int x0 = box->x - 4, y0 = box->y - 4, x1 = box->x + box->width + 4, y1 = box->y + box->height + 8;
  const auto blue = [&](const platform::Image& shot) { return NewPixels(before, shot, x0, y0, x1, y1, Blue); };
  const auto drawn = [&] { return blue(XServer::Shared().WaitStill()); };
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return blue(ScreenTopLeft(800, 900)) > 40; }, 60))
      << "the text box's comment is not drawn";
  const int first = drawn();
  Screenshot("freetext-edit-first.png");
  std::optional<Control> again;
  for (int attempt = 0; attempt < 3 && !again; ++attempt) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(box->x + 10), std::to_string(box->y + 10), "click", "1"});
    again = TextBox("Add text");
  }
  ASSERT_TRUE(again) << "a click on the text box did not open it: " << Err();
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "key", "End"});
  RunProgram({"xdotool", "type", "--delay", "30", " it all"});
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickEditorDone("Add text")) << Err();
  // Half as many letters again: more blue.
  const bool redrawn = XServer::Shared().WaitFor([&] { return blue(ScreenTopLeft(800, 900)) > first * 5 / 4; }, 60);
  const int second = drawn();
  Screenshot("freetext-edit-second.png");
  ASSERT_TRUE(redrawn) << "the edited text is not drawn: " << first << " then " << second;
  // Drawn as it was with that text, give or take what a redraw changes.
  const auto near = [](int count, int wanted) { return std::abs(count - wanted) <= wanted / 8 + 4; };
  struct Step {
    std::string key;
    std::function<bool(int)> shows;
    std::string shot;
  };
  const std::vector<Step> steps = {
      {"ctrl+z", [&](int n) { return near(n, first); }, "freetext-edit-undone.png"},
      {"ctrl+z", [&](int n) { return n < 10; }, "freetext-add-undone.png"},
      {"ctrl+shift+z", [&](int n) { return near(n, first); }, "freetext-add-redone.png"},
      {"ctrl+y", [&](int n) { return near(n, second); }, "freetext-edit-redone.png"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shot);
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", step.key});
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return step.shows(blue(ScreenTopLeft(800, 900))); }))
        << "first " << first << ", second " << second << ", now " << drawn() << ": " << Err();
    EXPECT_TRUE(step.shows(drawn())) << "first " << first << ", second " << second << ", now " << drawn();
    Screenshot(step.shot);
  }
  ExpectNoShortcutTaken();
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  const std::string saved = SavedComments("/FreeText", "repr(str(a.Contents))");
  int r0 = 0, s0 = 0, r1 = 0, s1 = 0;
  char kind[32] = {}, appearance[8] = {};
  ASSERT_EQ(std::sscanf(saved.c_str(), "%31s %7s %d %d %d %d", kind, appearance, &r0, &s0, &r1, &s1), 6) << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << "one text box: " << saved;
  EXPECT_EQ(std::string(appearance), "True") << saved;
  EXPECT_TRUE(saved.ends_with(" 'Reread it all'\n")) << saved;
  const platform::Image page = MutoolDraws(GetParam() ? "freetext-edit-app-mutool" : "freetext-edit-document-mutool");
  ASSERT_FALSE(page.empty());
  EXPECT_GT(CountPixels(page, r0, 792 - s1, r1, 792 - s0, Blue), 60) << saved;
}

// Add text on a page turned by 90 (qpdf --rotate=+90:1), near its left
// margin, typed in Cyrillic: the box opens upright across the screen at
// its first width and shows the typing in its blue; Done makes the
// comment, drawn on screen where it was typed, one step Ctrl+Z takes back
// and Ctrl+Shift+Z brings again. The file saved at close holds one
// FreeText with the text, its Rect turned with the page and inside it, and
// an appearance in a subset embedded from the desktop's faces that mutool
// and pdftoppm draw blue inside the Rect, a line across the turned page;
// the box as the window draws it is near the nearer of their drawings of
// the saved file at the window's dpi.
TEST_P(CommentWindow, ACyrillicTextBoxOnATurnedPageIsTypedUprightAndSavedWhereItWasTyped) {
  if (FindProgram("qpdf").empty() || FindProgram("pdftoppm").empty()) GTEST_SKIP() << "no qpdf or pdftoppm";
  const fs::path turned = dir_.path() / "turned.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--rotate=+90:1", (folivo::testing::SourceDir() / "samples/sample.pdf").string(),
                        turned.string()}),
            0);
  ASSERT_NO_FATAL_FAILURE(Open(turned));
  ChooseTool("Add text", [&] { return Shows("label", "Click where the text should go"); });
  ASSERT_FALSE(HasFatalFailure());
  const platform::Image before = XServer::Shared().WaitStill();
  Screenshot("turned-before.png");
  std::optional<Control> box = OpenTextBoxAt(60, 400);
  ASSERT_TRUE(box) << "no text box opened: " << Err();
  XServer::Shared().WaitStill();
  // Привет мир
  EXPECT_TRUE(platform::ui::testing::TypeText(
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80", 40));
  const bool typed = XServer::Shared().WaitFor(
      [&] {
        return NewPixels(before, ScreenTopLeft(800, 900), box->x + 2, box->y + 2, box->x + box->width - 2,
                         box->y + box->height - 2, Blue) > 40;
      },
      60);
  Screenshot("turned-typing.png");
  box = TextBox("Add text");
  ASSERT_TRUE(box);
  // Upright across the screen, 200 points wide at the page's scale.
  EXPECT_GT(box->width, 150) << box->width << " x " << box->height;
  EXPECT_GT(box->width, 3 * box->height) << box->width << " x " << box->height;
  EXPECT_TRUE(typed) << "the typing is not drawn blue in the box";
  ASSERT_TRUE(ClickEditorDone("Add text")) << Err();
  const int x0 = box->x - 4, y0 = box->y - 4, x1 = box->x + box->width + 4, y1 = box->y + box->height + 8;
  const auto blue = [&](const platform::Image& shot) { return NewPixels(before, shot, x0, y0, x1, y1, Blue); };
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return blue(ScreenTopLeft(800, 900)) > 40; }, 60))
      << "the text box's comment is not drawn";
  Screenshot("turned-done.png");
  // The page as the window draws it with the box undone, in the same mode
  // and layout as with it.
  platform::Image undone;
  for (const auto& [key, shown] : {std::pair{"ctrl+z", false}, std::pair{"ctrl+shift+z", true}}) {
    const platform::Image still = XServer::Shared().WaitStill();
    if (shown) undone = still;
    RunProgram({"xdotool", "key", key});
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&, shown = shown] { return shown ? blue(ScreenTopLeft(800, 900)) > 40 : blue(ScreenTopLeft(800, 900)) < 10; }))
        << key << ": " << Err();
  }
  // The window's drawing of the comment, where the page shows and at what
  // dpi, for the peers' drawings of the saved file below.
  const platform::Image drawn = XServer::Shared().WaitStill();
  const std::optional<walk_support::ShownPage> shown =
      walk_support::LastShownPage(ReadIfPresent(dir_.path() / "out"));
  Screenshot("turned-redone.png");
  ASSERT_TRUE(shown) << "no shown page line: " << ReadIfPresent(dir_.path() / "out");
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  const std::string saved = SavedComments(
      "/FreeText", "repr(str(a.Contents)), int(pdf.pages[0].obj.get('/Rotate', 0)), "
                   "all(any(k in (f.get('/FontDescriptor') or f.DescendantFonts[0].FontDescriptor) "
                   "for k in ('/FontFile', '/FontFile2', '/FontFile3')) for f in (a.AP.N.Resources.XObject.Print.Resources.Font[k] "
                   "for k in a.AP.N.Resources.XObject.Print.Resources.Font.keys()))");
  int r0 = 0, s0 = 0, r1 = 0, s1 = 0;
  char kind[32] = {}, appearance[8] = {};
  ASSERT_EQ(std::sscanf(saved.c_str(), "%31s %7s %d %d %d %d", kind, appearance, &r0, &s0, &r1, &s1), 6) << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << "one text box: " << saved;
  EXPECT_EQ(std::string(appearance), "True") << saved;
  EXPECT_TRUE(saved.ends_with(" '\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80' 90 True\n"))
      << saved;
  // Turned with the page: 200 points along y, one line along x, on the
  // 612 x 792 page.
  EXPECT_NEAR(s1 - s0, 200, 1) << saved;
  EXPECT_LT(r1 - r0, 40) << saved;
  EXPECT_TRUE(r0 >= 0 && r1 <= 612 && s0 >= 0 && s1 <= 792) << saved;
  // Drawn by the peers at 72 dpi, the blue the comment adds to the page:
  // the turned page shows page point (x, y) at (y, x) from its top left.
  const std::string peerName = GetParam() ? "turned-app-mutool" : "turned-document-mutool";
  const std::vector<std::tuple<std::string, platform::Image, platform::Image>> drawings = {
      {"mutool", MutoolDraws(peerName + "-before", turned), MutoolDraws(peerName)},
      {"pdftoppm", PdftoppmDraws(turned, "pdftoppm-before"),
       PdftoppmDraws(document_, "pdftoppm-saved")}};
  for (const auto& [peer, unmarked, page] : drawings) {
    ASSERT_FALSE(page.empty()) << peer;
    ASSERT_EQ(page.width(), unmarked.width()) << peer;
    ASSERT_EQ(page.height(), unmarked.height()) << peer;
    EXPECT_GT(NewPixels(unmarked, page, s0, r0, s1, r1, Blue), 40) << peer << " " << saved;
    int left = 9999, right = -1, top = 9999, bottom = -1;
    for (int y = 0; y < static_cast<int>(page.height()); ++y)
      for (int x = 0; x < static_cast<int>(page.width()); ++x)
        if (NewPixels(unmarked, page, x, y, x + 1, y + 1, Blue) == 1)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_TRUE(left >= s0 - 1 && right <= s1 + 1 && top >= r0 - 1 && bottom <= r1 + 1)
        << peer << " draws blue at " << left << "," << top << " to " << right << "," << bottom << ": " << saved;
    EXPECT_GT(right - left, 3 * (bottom - top)) << peer << " draws the line across the page";
  }
  // The box's region as the window drew it against the peers' drawings of
  // the saved file at the window's dpi, placed where the window shows the
  // page: the Rect (page point (x, y) at (y, x) of the turned page) with a
  // few pixels about it. Each drawing's comment alone is compared (its
  // pixels that differ from the same drawing without it, the rest white):
  // the page under the box (sideways text, a shaded figure) is drawn
  // differently enough by the three to hide whether the box is drawn.
  const double k = shown->dpi / 72;
  const int ox = static_cast<int>(std::lround(shown->x)),
            oy = static_cast<int>(std::lround(shown->y));
  const int bx = static_cast<int>(std::floor(s0 * k)) - 4,
            by = static_cast<int>(std::floor(r0 * k)) - 4;
  const int bw = static_cast<int>(std::ceil((s1 - s0) * k)) + 8,
            bh = static_cast<int>(std::ceil((r1 - r0) * k)) + 8;
  const auto placed = [&](const platform::Image& page) {
    std::vector<std::uint8_t> rgba(drawn.rgba().size(), 255);
    for (int y = 0; y < static_cast<int>(page.height()); ++y)
      for (int x = 0; x < static_cast<int>(page.width()); ++x)
        if (ox + x >= 0 && oy + y >= 0 && ox + x < static_cast<int>(drawn.width()) &&
            oy + y < static_cast<int>(drawn.height()))
          std::copy_n(
              page.rgba().data() + 4ull * (static_cast<std::size_t>(y) * page.width() + x), 4,
              rgba.data() + 4ull * (static_cast<std::size_t>(oy + y) * drawn.width() + ox + x));
    return platform::Image(drawn.width(), drawn.height(), std::move(rgba));
  };
  const auto comment = [&](const platform::Image& with, const platform::Image& without) {
    std::vector<std::uint8_t> rgba(with.rgba());
    for (std::size_t i = 0; i + 3 < rgba.size() && i + 3 < without.rgba().size(); i += 4)
      if (std::max({std::abs(rgba[i] - without.rgba()[i]),
                    std::abs(rgba[i + 1] - without.rgba()[i + 1]),
                    std::abs(rgba[i + 2] - without.rgba()[i + 2])}) <= 8)
        std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(i), 3, 255);
    return platform::Image(with.width(), with.height(), std::move(rgba));
  };
  const platform::Image window = comment(drawn, undone);
  const platform::Image poppler =
      comment(placed(PdftoppmDraws(document_, "pdftoppm-shown", shown->dpi)),
              placed(PdftoppmDraws(turned, "pdftoppm-unmarked", shown->dpi)));
  const platform::Image mupdf =
      comment(placed(MutoolDraws(peerName + "-shown", {}, shown->dpi)),
              placed(MutoolDraws(peerName + "-unmarked", turned, shown->dpi)));
  const auto psnr = [&](const platform::Image& a, const platform::Image& b) {
    return platform::ui::testing::RegionPsnr(a, b, ox + bx, oy + by, bw, bh);
  };
  const double peers = psnr(poppler, mupdf),
               nearer = std::max(psnr(window, poppler), psnr(window, mupdf));
  std::printf(
      "text box at %.2f dpi: pdftoppm %.1f dB, mutool %.1f dB, nearer peer %.1f dB, peers to each "
      "other %.1f dB\n",
      shown->dpi, psnr(window, poppler), psnr(window, mupdf), nearer, peers);
  // Measured: 27 to 29 dB to the nearer peer (mutool), the peers 20 dB
  // apart at the one-document window's 72.73 dpi and 30 dB at the app
  // window's 100; the box drawn 6 points along its line, or not at all,
  // scores 14 to 16. The figures do not move from run to run (the screen
  // is still when taken), so the bar is 25 where the peers agree, as near
  // as they are where they do not, never under 20.
  EXPECT_GE(nearer, std::max(20.0, std::min(25.0, peers) - 0.5))
      << "the window's box is not drawn as the peers draw the saved one";
}

// Note: a click near the page's right edge puts a note there and opens
// its text inside the window, which takes the typing; Done closes it; a
// click on the note opens it again with its text, and Escape closes it as
// Done does (the comment mode stays). The file saved at close holds the
// note, its contents and an
// appearance that mutool draws.
TEST_P(CommentWindow, ANoteWrittenAndOpenedAgainIsSavedWithItsText) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ChooseTool("Note", [&] { return Shows("label", "Click where the note should go"); });
  ASSERT_FALSE(HasFatalFailure());
  // Put at the page's right edge, which is the window's: a few pixels in.
  const int width = GetParam() ? 1100 : 800;
  const std::string x = std::to_string(width - 20), y = "600";
  std::optional<Control> note;
  for (int attempt = 0; attempt < 3 && !note; ++attempt) {
    RunProgram({"xdotool", "mousemove", "--sync", x, y, "click", "1"});
    note = TextBox("Note");
  }
  ASSERT_TRUE(note) << "the new note did not open its text: " << Err();
  // Its text opens inside the window, moved in from the edge, its Done too.
  EXPECT_LE(note->x + note->width, width) << "the note's text is cut off by the window's edge";
  for (const Control& n : Tree()) {
    if (n.role == "push button" && n.name == "Done" && n.width > 0 && n.y > note->y) {
      EXPECT_LE(n.x + n.width, width) << "the note's Done is out of reach";
    }
  }
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "type", "--delay", "30", "Read it over"});
  XServer::Shared().WaitStill();
  Screenshot("note-typing.png");
  ASSERT_TRUE(ClickEditorDone("Note")) << Err();
  Screenshot("note-done.png");
  // The note's icon, where the click put it (its top left), opens its text
  // again.
  std::optional<Control> again;
  for (int attempt = 0; attempt < 3 && !again; ++attempt) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(width - 20), "610", "click", "1"});
    again = TextBox("Note");
  }
  ASSERT_TRUE(again) << "a click on the note did not open it: " << Err();
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "key", "End"});
  RunProgram({"xdotool", "type", "--delay", "30", " twice"});
  XServer::Shared().WaitStill();
  Screenshot("note-again.png");
  // Escape closes the note as Done does, keeping its text; the comment
  // mode around it waits for an Escape of its own.
  RunProgram({"xdotool", "key", "Escape"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !Shows("scroll pane", "Note"); }, 40))
      << "Escape left the note open: " << Err();
  EXPECT_TRUE(Shows("push button", "Highlight")) << "one Escape closed the comment mode with the note";
  Screenshot("note-escaped.png");
  ExpectNoShortcutTaken();
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  const std::string saved = SavedComments("/Text", "repr(str(a.get('/Contents', '')))");
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  char kind[32] = {}, appearance[8] = {};
  ASSERT_EQ(std::sscanf(saved.c_str(), "%31s %7s %d %d %d %d", kind, appearance, &x0, &y0, &x1, &y1), 6) << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << "one note: " << saved;
  EXPECT_EQ(std::string(appearance), "True") << saved;
  EXPECT_NE(saved.find("'Read it over twice'"), std::string::npos) << saved;
  const platform::Image page = MutoolDraws(GetParam() ? "note-app-mutool" : "note-document-mutool");
  ASSERT_FALSE(page.empty());
  EXPECT_GT(CountPixels(page, x0, 792 - y1, x1, 792 - y0, NotWhite), 20) << saved;
  // Inside the 612-point page, its icon moved in from the edge.
  EXPECT_TRUE(x0 >= 0 && x1 <= 612 && y0 >= 0 && y1 <= 792) << "the note lies past the page's edge: " << saved;
}

// Add text on the sample turned by 0, 90, 180 and 270 degrees: a line of
// Greek typed into the box (descenders and all) and more words, until it
// wraps onto a second line: the box holds its lines, the second drawn in
// its lower half, the typing's lowest ink clear of its bottom border and
// none below it (the Done under it aside).
TEST_P(CommentWindow, ATextBoxsEditorHoldsItsWrappedGreekLinesAtEveryTurnOfThePage) {
  if (FindProgram("qpdf").empty()) GTEST_SKIP() << "no qpdf";
  const fs::path sample = folivo::testing::SourceDir() / "samples/sample.pdf";
  for (const int turn : {0, 90, 180, 270}) {
    SCOPED_TRACE(turn);
    const fs::path turned = dir_.path() / ("turned-" + std::to_string(turn) + ".pdf");
    ASSERT_EQ(RunProgram({"qpdf", "--rotate=+" + std::to_string(turn) + ":1", sample.string(), turned.string()}), 0);
    ASSERT_NO_FATAL_FAILURE(Open(turned));
    ChooseTool("Add text", [&] { return Shows("label", "Click where the text should go") || Shows("push button", "Draw"); });
    ASSERT_FALSE(HasFatalFailure());
    const platform::Image before = XServer::Shared().WaitStill();
    std::optional<Control> box = OpenTextBoxAt(120, 500);
    ASSERT_TRUE(box) << "no text box opened: " << Err();
    XServer::Shared().WaitStill();
    // γράφω γραμμή (write a line), then Latin words with descenders.
    EXPECT_TRUE(platform::ui::testing::TypeText("\xCE\xB3\xCF\x81\xCE\xAC\xCF\x86\xCF\x89 "
                                                "\xCE\xB3\xCF\x81\xCE\xB1\xCE\xBC\xCE\xBC\xCE\xAE",
                                                40));
    RunProgram({"xdotool", "type", "--delay", "30", " gypsy quays jogging typography"});
    // The second line's words drawn in the box's lower half.
    const auto lower = [&](const platform::Image& shot) {
      return NewPixels(before, shot, box->x + 2, box->y + box->height / 2, box->x + box->width - 2,
                       box->y + box->height - 2, Blue);
    };
    EXPECT_TRUE(XServer::Shared().WaitFor([&] {
      box = TextBox("Add text");
      return box && lower(ScreenTopLeft(before.width(), before.height())) > 80;
    })) << "the wrapped line is not drawn in the box";
    const platform::Image shot = XServer::Shared().WaitStill();
    box = TextBox("Add text");
    ASSERT_TRUE(box);
    Screenshot("textbox-turned-" + std::to_string(turn) + ".png");
    // The box's border where it is drawn: its blue rows across the box's
    // width; the typing's lowest ink clear of the bottom one, and nothing
    // of it below (the Done under the box aside).
    const auto across = [&](int y) {
      return CountPixels(shot, box->x, y, box->x + box->width, y + 1, Blue) > box->width * 3 / 4;
    };
    int top = -1, bottom = -1;
    for (int y = box->y - 3; y <= box->y + box->height + 3; ++y)
      if (across(y)) (top < 0 ? top : bottom) = y, bottom = y;
    ASSERT_TRUE(top >= 0 && bottom > top + 10) << "no border drawn about " << box->y << "+" << box->height;
    int lowest = -1;
    for (int y = top + 1; y < bottom; ++y)
      if (!across(y) && NewPixels(before, shot, box->x + 3, y, box->x + box->width - 3, y + 1, Blue) > 0) lowest = y;
    std::printf("turn %d: border rows %d and %d, the typing's lowest ink %d\n", turn, top, bottom, lowest);
    EXPECT_LT(lowest, bottom - 1) << "the typing's descenders reach the box's border";
    const int below = NewPixels(before, shot, box->x + 2, bottom + 1, box->x + box->width - 80, bottom + 14, Blue);
    EXPECT_EQ(below, 0) << "the typing runs past the box's border";
    ASSERT_TRUE(ClickEditorDone("Add text")) << Err();
    ASSERT_NO_FATAL_FAILURE(CloseWindow());
  }
}

// Highlight: a drag over the title's words turns them yellow; Ctrl+Z
// offers "Undo Highlight", which takes it away. Nothing is left to save:
// the file keeps its bytes.
TEST_P(CommentWindow, CtrlZUndoesAHighlight) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string original = ReadIfPresent(document_);
  ChooseTool("Highlight", [&] { return Shows("label", "Select text to highlight it"); });
  ASSERT_FALSE(HasFatalFailure());
  const platform::Image before = XServer::Shared().WaitStill();
  // The title's line, where each window shows it.
  const std::string y = GetParam() ? "175" : "125";
  const int top = std::stoi(y) - 20, bottom = std::stoi(y) + 20;
  RunProgram({"xdotool", "mousemove", "--sync", "100", y, "mousedown", "1"});
  for (int x = 150; x <= 450; x += 50) RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), y});
  RunProgram({"xdotool", "mouseup", "1"});
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] { return NewPixels(before, ScreenTopLeft(800, 900), 100, top, 450, bottom, Yellow) > 300; }, 60))
      << "the words were not highlighted: " << Err();
  Screenshot("highlight-made.png");
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "key", "ctrl+z"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    return NewPixels(before, ScreenTopLeft(800, 900), 100, top, 450, bottom, Yellow) < 20;
  })) << "the highlight was not undone: " << Err();
  Screenshot("highlight-undone.png");
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  EXPECT_EQ(SavedComments("/Highlight"), "");
  EXPECT_TRUE(ReadIfPresent(document_) == original) << "the file changed";
}

// Delete deletes the page shown at once and says so in a toast whose Undo
// brings it back; a second Delete stands. The file saved at close has one
// page fewer.
TEST_P(CommentWindow, DeleteSaysWhichPageWentAndItsToastsUndoBringsItBack) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto pages = [&] {
    std::string out;
    RunProgram({*python_, "-c", "import pikepdf, sys\nprint(len(pikepdf.open(sys.argv[1]).pages))", document_.string()},
               &out);
    return out;
  };
  ASSERT_EQ(pages(), "3\n");
  RunProgram({"xdotool", "mousemove", "--sync", "400", "500", "key", "Delete"});
  ASSERT_TRUE(Until([](const Controls& tree) {
    return std::any_of(tree.begin(), tree.end(), [](const Control& n) { return n.name == "Page 1 deleted"; });
  })) << Err();
  Screenshot("delete-toast.png");
  // The toast's Undo, beside its words (the top bar has an Undo of its
  // own).
  bool undone = false;
  for (int attempt = 0; attempt < 3 && !undone; ++attempt) {
    const Controls tree = Tree();
    const auto toast = std::find_if(tree.begin(), tree.end(), [](const Control& n) { return n.name == "Page 1 deleted"; });
    if (toast == tree.end()) break;
    const auto undo = std::find_if(tree.begin(), tree.end(), [&](const Control& n) {
      return n.role == "push button" && n.name == "Undo" && n.width > 0 && std::abs(n.y - toast->y) < 10;
    });
    ASSERT_NE(undo, tree.end()) << "the toast offers no Undo";
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(undo->x + undo->width / 2),
                std::to_string(undo->y + undo->height / 2), "click", "1"});
    undone = Until([](const Controls& now) {
      return std::none_of(now.begin(), now.end(), [](const Control& n) { return n.name == "Page 1 deleted"; });
    });
  }
  ASSERT_TRUE(undone) << Err();
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "mousemove", "--sync", "400", "500", "key", "Delete"});
  ASSERT_TRUE(Until([](const Controls& tree) {
    return std::any_of(tree.begin(), tree.end(), [](const Control& n) { return n.name == "Page 1 deleted"; });
  })) << Err();
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  EXPECT_EQ(pages(), "2\n") << "the undone delete came back, the second stood";
}

// Comments' toolbar, then Draw's bar in its place, as a screen reader
// reads them: every control named, whole in the window, over no other,
// and a press at each enabled button's centre reaches it (the pointer
// leaves before the release, so nothing acts: the bar stays). In the
// app's window, the signature panel that Comments' Signature opens then
// follows the window narrowed and widened under it.
TEST_P(CommentWindow, TheCommentBarsControlsAreNamedAndAnswerAtTheirCentres) {
  namespace a11y = platform::ui::gtk::testing;
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Bar {
    std::string name;
    // The button that brings it, and its buttons.
    std::string from;
    std::vector<std::string> buttons;
  };
  const Bar bars[] = {
      {"comments",
       "Comments",
       {"Highlight", "Note", "Strike out", "Underline", "Add text", "Draw", "Signature", "Done"}},
      {"draw", "Draw", {"Cancel", "Save"}},
  };
  // The app's window (its tree's first) once it holds the bar's buttons
  // and two reads in a row agree.
  const auto settled = [&](const Bar& bar) {
    std::vector<a11y::Node> part;
    std::string before;
    const bool held = XServer::Shared().WaitFor(
        [&] {
          const std::vector<std::vector<a11y::Node>> windows = a11y::WindowParts(a11y::ReadTree(app_, false, Environment()));
          part = windows.empty() ? std::vector<a11y::Node>{} : windows.front();
          const std::string now = a11y::Listing(part);
          const bool same = now == before;
          before = now;
          return same && !part.empty() && std::all_of(bar.buttons.begin(), bar.buttons.end(), [&](const std::string& b) {
                   return a11y::Find(part, "push button", b) != nullptr;
                 });
        },
        100);
    return held ? part : std::vector<a11y::Node>{};
  };
  for (const Bar& bar : bars) {
    SCOPED_TRACE(bar.name);
    ASSERT_TRUE(Click("push button", bar.from, [&] { return Shows("push button", bar.buttons.front()); })) << Err();
    XServer::Shared().WaitStill();
    const std::vector<a11y::Node> part = settled(bar);
    ASSERT_FALSE(part.empty()) << "not every button of the bar is read\n"
                               << a11y::Listing(a11y::ReadTree(app_, false, Environment()));
    Screenshot("comment-bar-" + bar.name + (GetParam() ? "-app" : "-document") + ".png");
    const int width = static_cast<int>(part.front().width), height = static_cast<int>(part.front().height);
    for (const std::string& fault : a11y::ControlFaults(part, width, height)) ADD_FAILURE() << fault;
    EXPECT_GE(a11y::PressesReachEachButton(app_, Environment(), part, width, height),
              static_cast<int>(bar.buttons.size()))
        << a11y::Listing(part);
    ASSERT_FALSE(settled(bar).empty()) << "a press that left its button acted";
  }
  if (GetParam()) {
    ASSERT_NO_FATAL_FAILURE(SignaturePanelFollowsTheWindow());
  }
}

// A paper of two columns of 10-point Helvetica on a 612 x 792 page, each
// line's baseline known, as the markup walks drag over it: as a file
// writes it, or as a scanner leaves it (the page a greyscale JPEG at 150
// dpi under the same text in invisible ink, as character recognition
// leaves it).
constexpr double kColumns[] = {56, 320};
constexpr double kFirstBaseline = 700, kLeading = 14;
constexpr int kLinesAColumn = 16;
// The x-height of Helvetica, points at 10.
constexpr double kXHeight = 5.23;

std::string TwoColumnText(bool invisible) {
  static const char* const kWords[] = {"quickly gauging", "jolly typography", "paper quality", "gypsum and jade",
                                       "hyphenated lines", "quiet pages glow", "joyful yapping", "spaced graphs"};
  std::string content = "BT /F1 10 Tf " + std::string(invisible ? "3 Tr " : "");
  for (int column = 0; column < 2; ++column)
    for (int line = 0; line < kLinesAColumn; ++line) {
      char at[64];
      std::snprintf(at, sizeof at, "1 0 0 1 %g %g Tm ", kColumns[column], kFirstBaseline - line * kLeading);
      content += at + std::string("(") + kWords[(line + column) % 8] + " " + kWords[(line + 3 * column + 1) % 8] +
                 " " + kWords[(line + 5) % 8] + ") Tj ";
    }
  return content + "ET";
}

std::string TwoColumnPaper(const std::string& content, const std::string& xobjects = "",
                           const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> " + xobjects +
          " >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  objects.insert(objects.end(), more.begin(), more.end());
  return folivo::testing::WritePdf(objects);
}

// The markup walks: an underline and a strike-out dragged across two lines
// of the page in the one-document window.
class MarkupWindow : public CommentWindow {
 protected:
  // Where a markup's line stands, page space: its ink's middle across the
  // page's lines (y on an upright page), as the window, mutool and
  // pdftoppm draw it.
  struct Drawn {
    std::string by;
    double middle = 0;
    int pixels = 0;
  };
  struct Made {
    std::string subtype;
    double baseline = 0;
    std::vector<double> quads;
    std::vector<Drawn> drawn;
  };

  // Page point to the screen, on the page the window shows (turned by 0 or
  // 90 degrees): the shown rect's corner, its dpi.
  static std::pair<int, int> OnScreen(const walk_support::ShownPage& shown, int turn, double x, double y) {
    const double k = shown.dpi / 72;
    if (turn == 90) return {static_cast<int>(shown.x + y * k), static_cast<int>(shown.y + x * k)};
    return {static_cast<int>(shown.x + x * k), static_cast<int>(shown.y + (792 - y) * k)};
  }
  // A picture's pixel to the page, drawn at scale (pixels a point) from
  // the corner, turned by turn.
  static std::pair<double, double> OnPage(double ix, double iy, double scale, int turn) {
    if (turn == 90) return {iy / scale, ix / scale};
    return {ix / scale, 792 - iy / scale};
  }
  // The middle, across the lines, of the pixels of the colour the picture
  // has and the one before it lacks, along the dragged stretch of the line
  // of that baseline.
  static Drawn LineIn(const std::string& by, const platform::Image& before, const platform::Image& after,
                      double ox, double oy, double scale, int turn, double x0, double x1, double baseline,
                      const std::function<bool(const std::uint8_t*)>& colour) {
    Drawn d{by};
    double sum = 0;
    if (before.width() != after.width() || before.height() != after.height()) return d;
    for (std::uint32_t iy = 0; iy < after.height(); ++iy)
      for (std::uint32_t ix = 0; ix < after.width(); ++ix) {
        const std::size_t at = 4 * (std::size_t{iy} * after.width() + ix);
        if (!colour(after.rgba().data() + at) || colour(before.rgba().data() + at)) continue;
        const auto [px, py] = OnPage(ix + 0.5 - ox, iy + 0.5 - oy, scale, turn);
        if (px < x0 || px > x1 || py < baseline - 8 || py > baseline + 12) continue;
        sum += py;
        ++d.pixels;
      }
    if (d.pixels > 0) d.middle = sum / d.pixels;
    return d;
  }
  // The underline's green and the strike-out's red, however thin the line
  // (the page's paper and text are white, grey and black).
  static bool Greenish(const std::uint8_t* p) { return p[1] - p[0] > 30 && p[1] - p[2] > 30; }
  static bool Reddish(const std::uint8_t* p) { return p[0] - p[1] > 30 && p[0] - p[2] > 30; }

  // The file opened in the one-document window, an underline dragged over
  // column 2's second line and a strike-out over column 1's fifth, each
  // waited for on screen and measured there, then saved at close and read
  // back with pikepdf, drawn by mutool and pdftoppm at 144 dpi.
  std::vector<Made> UnderlineAndStrikeOut(const fs::path& source, int turn, const std::string& name) {
    std::vector<Made> made;
    Open(source);
    if (HasFatalFailure()) return made;
    std::optional<walk_support::ShownPage> shown;
    XServer::Shared().WaitFor([&] {
      shown = walk_support::LastShownPage(ReadIfPresent(dir_.path() / "out"));
      return shown.has_value();
    });
    if (!shown) {
      ADD_FAILURE() << "no shown page line: " << ReadIfPresent(dir_.path() / "out");
      return made;
    }
    const struct {
      std::string tool, instruction, subtype;
      int column, line;
      std::function<bool(const std::uint8_t*)> colour;
    } marks[] = {
        {"Underline", "Select text to underline it", "/Underline", 1, 1, Greenish},
        {"Strike out", "Select text to strike it out", "/StrikeOut", 0, 4, Reddish},
    };
    bool first = true;
    for (const auto& m : marks) {
      SCOPED_TRACE(name + " " + m.tool);
      // Chosen: its instruction is posted (each tool's is shown three times,
      // once a walk here).
      const std::function<bool()> chosen = [&] { return Shows("label", m.instruction); };
      if (first) {
        ChooseTool(m.tool, chosen);
      } else {
        EXPECT_TRUE(Click("push button", m.tool, chosen)) << Err();
      }
      first = false;
      if (HasFatalFailure()) return made;
      const double baseline = kFirstBaseline - m.line * kLeading, x0 = kColumns[m.column] + 2,
                   x1 = kColumns[m.column] + 170;
      const platform::Image before = XServer::Shared().WaitStill();
      // Along the line, through its x-height.
      const auto [fx, fy] = OnScreen(*shown, turn, x0, baseline + 3);
      const auto [tx, ty] = OnScreen(*shown, turn, x1, baseline + 3);
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(fx), std::to_string(fy), "mousedown", "1"});
      for (int step = 1; step <= 12; ++step)
        RunProgram({"xdotool", "mousemove", "--sync", std::to_string(fx + (tx - fx) * step / 12),
                    std::to_string(fy + (ty - fy) * step / 12)});
      RunProgram({"xdotool", "mouseup", "1"});
      const double k = shown->dpi / 72;
      Drawn window;
      const bool drawn = XServer::Shared().WaitFor([&] {
        window = LineIn("the window", before, ScreenTopLeft(before.width(), before.height()), shown->x, shown->y, k,
                        turn, x0 + 10, x1 - 10, baseline, m.colour);
        return window.pixels > 40;
      }, 60);
      EXPECT_TRUE(drawn) << "the " << m.tool << " is not drawn: " << window.pixels << " pixels\n" << Err();
      window = LineIn("the window", before, XServer::Shared().WaitStill(), shown->x, shown->y, k, turn, x0 + 10,
                      x1 - 10, baseline, m.colour);
      Screenshot(name + "-" + m.subtype.substr(1) + ".png");
      made.push_back({m.subtype, baseline, {}, {window}});
    }
    CloseWindow();
    if (HasFatalFailure()) return made;
    // Read back, and drawn by the peers.
    const fs::path unmarked = dir_.path() / (name + "-unmarked.pdf");
    fs::copy_file(source, unmarked, fs::copy_options::overwrite_existing);
    const std::pair<std::string, std::pair<platform::Image, platform::Image>> peers[] = {
        {"mutool", {MutoolDraws(name + "-mutool-before", unmarked, 144), MutoolDraws(name + "-mutool", {}, 144)}},
        {"pdftoppm", {PdftoppmDraws(unmarked, name + "-pdftoppm-before", 144),
                      PdftoppmDraws(document_, name + "-pdftoppm", 144)}}};
    for (Made& one : made) {
      const std::string saved = SavedComments(one.subtype, "*[float(v) for v in a.QuadPoints]");
      std::istringstream fields(saved);
      std::string word;
      for (int i = 0; i < 6 && fields >> word; ++i) {
      }
      for (double v; fields >> v;) one.quads.push_back(v);
      EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << saved;
      const auto m = std::find_if(std::begin(marks), std::end(marks), [&](const auto& k) { return k.subtype == one.subtype; });
      const double x0 = kColumns[m->column] + 12, x1 = kColumns[m->column] + 160;
      for (const auto& [peer, pictures] : peers)
        one.drawn.push_back(LineIn(peer, pictures.first, pictures.second, 0, 0, 2, turn, x0, x1, one.baseline, m->colour));
    }
    return made;
  }

  // Each quadrilateral lists its top edge first; an underline's ink lies
  // at the glyphs' foot (within 2 points of the baseline) and a
  // strike-out's through the x-height, as each drawing shows it.
  static void ExpectUnderTheText(const std::vector<Made>& made, const std::string& name) {
    ASSERT_EQ(made.size(), 2u) << name;
    for (const Made& m : made) {
      SCOPED_TRACE(name + " " + m.subtype);
      ASSERT_GE(m.quads.size(), 8u) << "no quadrilaterals read back";
      for (std::size_t q = 0; q + 8 <= m.quads.size(); q += 8) {
        EXPECT_GT(m.quads[q + 1], m.quads[q + 5]) << "the foot listed first";
        EXPECT_NEAR(m.quads[q + 1], m.quads[q + 3], 0.01);
      }
      for (const Drawn& d : m.drawn) {
        SCOPED_TRACE(d.by);
        ASSERT_GT(d.pixels, 20) << "nothing drawn";
        std::printf("%s %s drawn by %s at %.2f, the baseline %.0f\n", name.c_str(), m.subtype.c_str(), d.by.c_str(),
                    d.middle, m.baseline);
        if (m.subtype == "/Underline")
          EXPECT_NEAR(d.middle, m.baseline, 2) << "the underline is not at the glyphs' foot";
        else
          EXPECT_TRUE(d.middle > m.baseline && d.middle < m.baseline + kXHeight)
              << "the strike-out does not go through the x-height: " << d.middle;
      }
    }
  }
};

// An underline and a strike-out dragged across lines of a two-column
// paper (10-point text) upright, turned a quarter (qpdf --rotate=+90) and
// scanned (its page a JPEG under invisible text): each is drawn at once at
// the foot of its line's glyphs (the strike-out through their x-height)
// in the window, and the file saved at close holds it with its
// quadrilaterals top edge first, which mutool and pdftoppm draw where the
// window did.
TEST_P(MarkupWindow, UnderlinesAndStrikeOutsLieUnderAndThroughTheTextOnEveryKindOfPage) {
  if (FindProgram("qpdf").empty() || FindProgram("pdftoppm").empty()) GTEST_SKIP() << "no qpdf or pdftoppm";
  const fs::path upright = dir_.path() / "paper.pdf";
  std::ofstream(upright, std::ios::binary) << TwoColumnPaper(TwoColumnText(false));
  ExpectUnderTheText(UnderlineAndStrikeOut(upright, 0, "markup-upright"), "upright");

  const fs::path turned = dir_.path() / "paper-turned.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--rotate=+90:1", upright.string(), turned.string()}), 0);
  ExpectUnderTheText(UnderlineAndStrikeOut(turned, 90, "markup-turned"), "turned");

  // The scan: the page drawn at 150 dpi in grey, kept as JPEG, the text
  // over it in invisible ink.
  const fs::path picture = dir_.path() / "scan";
  ASSERT_EQ(RunProgram({"pdftoppm", "-r", "150", "-gray", "-png", "-singlefile", upright.string(), picture.string()}), 0);
  const platform::Image page = platform::Image::Read(picture.string() + ".png");
  ASSERT_FALSE(page.empty());
  std::vector<std::uint8_t> grey(std::size_t{page.width()} * page.height());
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = page.rgba()[4 * i];
  const std::vector<std::uint8_t> jpeg =
      platform::EncodeJpeg(page.width(), page.height(), platform::PixelLayout::kGray, grey.data(), 80);
  const fs::path scanned = dir_.path() / "paper-scanned.pdf";
  std::ofstream(scanned, std::ios::binary) << TwoColumnPaper(
      "q 612 0 0 792 0 0 cm /Scan Do Q " + TwoColumnText(true), "/XObject << /Scan 6 0 R >>",
      {"<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width()) + " /Height " +
       std::to_string(page.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length " +
       std::to_string(jpeg.size()) + " >>\nstream\n" + std::string(jpeg.begin(), jpeg.end()) + "\nendstream"});
  ExpectUnderTheText(UnderlineAndStrikeOut(scanned, 0, "markup-scanned"), "scanned");
}

// The session's keyring (a real one, unlocked as a login leaves it) keeps
// the signature between the two windows.
class SignaturePlacementWindow : public CommentWindow {
 protected:
  void SetUp() override {
    if (const std::string missing = window_test_session::SessionKeyring::Missing(); !missing.empty())
      GTEST_SKIP() << missing;
    CommentWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(keyring_.StartOn(address_, dir_.path(), Environment()));
  }
  void TearDown() override {
    CommentWindow::TearDown();
    keyring_.Stop();
  }
  // How far the walks drag the placed signature on screen, pixels.
  static constexpr int kAcross = 200, kUp = 250;
  // The source copied as notes.pdf and opened by `folivo view`:
  // Comments, Signature, the stored signature tapped once. Its picture is
  // on screen at once, framed as selected; dragged right and up with the
  // pointer it moves as far on screen, Ctrl+Z puts it back and
  // Ctrl+Shift+Z moves it again; Escape deselects it; Ctrl+W saves it.
  // shown: where the page showed, at what dpi; placed_ink: where the placed
  // signature's ink stood on screen, {left, top, right, bottom}.
  void PlaceAndDrag(const fs::path& source, const std::string& shots,
                    std::optional<walk_support::ShownPage>& shown, std::array<int, 4>* placed_ink = nullptr) {
    document_ = dir_.path() / "notes.pdf";
    fs::remove(document_);
    fs::copy_file(source, document_);
    fs::permissions(document_, fs::perms::owner_read | fs::perms::owner_write);
    app_ = StartProgram({FOLIVO_EXECUTABLE, "view", document_.string()}, ChangedEnvironment(Environment()),
                        (dir_.path() / "out").string(), (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    const std::string window = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window.empty()) << Err();
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    // Room for the drag up and across.
    RunProgram({"xdotool", "windowsize", "--sync", window, "1100", "1000"});
    const std::string self = std::to_string(app_);
    std::ifstream("/proc/" + self + "/task/" + self + "/children") >> viewer_;
    ASSERT_GT(viewer_, 0) << "no viewer under folivo view";
    ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Comments"); }, 30)) << Err();
    ASSERT_TRUE(Click("push button", "Comments", [&] { return Shows("push button", "Signature"); })) << Err();
    // The page as it stands before, the signature's ink dark where the
    // page has none.
    const platform::Image before = XServer::Shared().WaitStill(1100, 1000);
    const auto inked = Inked;
    const auto placed = [&] { return NewPixels(before, ScreenTopLeft(1100, 1000), 0, 62, 1100, 950, inked); };
    ASSERT_TRUE(Click("push button", "Signature", [&] { return Shows("image", "Signature"); })) << Err();
    // The menu's picture of the stored signature, found by its ink on
    // screen (the reader's tree places a popover's rows where the window
    // does not draw them), pressed once only: a second press would place a
    // second copy.
    // The ink the signature adds to the page, where it stands on screen:
    // {left, top, right, bottom}.
    const auto inkBox = [&](const platform::Image& shot) {
      std::array<int, 4> box{9999, 9999, -1, -1};
      for (int y = 62; y < 950; ++y)
        for (int x = 0; x < 1100; ++x) {
          const std::size_t at = 4 * (static_cast<std::size_t>(y) * shot.width() + x);
          if (inked(shot.rgba().data() + at) && !inked(before.rgba().data() + at))
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
      return box;
    };
    std::array<int, 4> menu{};
    ASSERT_TRUE(XServer::Shared().WaitFor([&] {
      menu = inkBox(XServer::Shared().WaitStill(1100, 1000));
      return menu[2] - menu[0] > 60;
    })) << "the menu shows no signature";
    Screenshot(shots + "-menu.png");
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string((menu[0] + menu[2]) / 2),
                std::to_string((menu[1] + menu[3]) / 2), "click", "1"});
    // Placed: the menu gone, the signature drawn at once in the middle of
    // what shows of the page (the menu's picture is half its ink).
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return placed() > 1500 && !Shows("image", "Signature"); }, 60))
        << "the placed signature is not drawn: " << placed() << " pixels\n" << Err();
    Screenshot(shots + "-placed.png");
    // Placed, it is selected: its frame, named, drawn around its ink where
    // the frame answers, in the selection's blue.
    const std::array<int, 4> ink = inkBox(XServer::Shared().WaitStill(1100, 1000));
    if (placed_ink) *placed_ink = ink;
    std::optional<Control> frame;
    const auto framed = [&](const Controls& tree) {
      frame.reset();
      for (const Control& n : tree)
        if (n.name == "Signature" && n.role != "image" && n.role != "push button" && n.width > 0) frame = n;
      return frame.has_value();
    };
    ASSERT_TRUE(Until(framed)) << "the placed signature is not selected\n" << Err();
    EXPECT_TRUE(frame->x <= ink[0] && frame->y <= ink[1] && frame->x + frame->width >= ink[2] &&
                frame->y + frame->height >= ink[3])
        << "frame " << frame->x << "," << frame->y << " " << frame->width << "x" << frame->height << ", ink " << ink[0]
        << "," << ink[1] << " to " << ink[2] << "," << ink[3];
    const auto frameBlue = [](const std::uint8_t* p) {
      return std::abs(p[0] - 34) < 40 && std::abs(p[1] - 113) < 40 && std::abs(p[2] - 202) < 40;
    };
    const platform::Image shot = ScreenTopLeft(1100, 1000);
    EXPECT_GT(CountPixels(shot, frame->x - 2, frame->y - 2, frame->x + frame->width + 2, frame->y + 4, frameBlue),
              frame->width / 2)
        << "no frame drawn along the signature's top";
    // Dragged by the pointer, up and to the right, in steps: the ink goes
    // with it, by as much.
    const int cx = (ink[0] + ink[2]) / 2, cy = (ink[1] + ink[3]) / 2;
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(cx), std::to_string(cy), "mousedown", "1"});
    for (int step = 1; step <= 20; ++step)
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(cx + kAcross * step / 20),
                  std::to_string(cy - kUp * step / 20)});
    RunProgram({"xdotool", "mouseup", "1"});
    const auto standsAt = [&](int dx, int dy) {
      return XServer::Shared().WaitFor([&] {
        const std::array<int, 4> now = inkBox(ScreenTopLeft(1100, 1000));
        return std::abs(now[0] - ink[0] - dx) <= 3 && std::abs(now[1] - ink[1] - dy) <= 3 &&
               std::abs(now[2] - ink[2] - dx) <= 3 && std::abs(now[3] - ink[3] - dy) <= 3;
      }, 60);
    };
    EXPECT_TRUE(standsAt(kAcross, -kUp)) << "the dragged signature did not move with the pointer\n" << Err();
    Screenshot(shots + "-moved.png");
    // The undo puts it back, the redo moves it again.
    RunProgram({"xdotool", "key", "ctrl+z"});
    EXPECT_TRUE(standsAt(0, 0)) << "Ctrl+Z left the signature where it was moved\n" << Err();
    Screenshot(shots + "-move-undone.png");
    RunProgram({"xdotool", "key", "ctrl+shift+z"});
    EXPECT_TRUE(standsAt(kAcross, -kUp)) << "Ctrl+Shift+Z did not move it again\n" << Err();
    XServer::Shared().WaitStill(1100, 1000);
    Screenshot(shots + "-move-redone.png");
    // Escape deselects it first: the frame goes, the comment mode stays.
    RunProgram({"xdotool", "key", "Escape"});
    EXPECT_TRUE(Until([&](const Controls& tree) { return !framed(tree); })) << "Escape left it selected";
    EXPECT_TRUE(Shows("push button", "Add text")) << "Escape left the comment mode before the selection";
    shown = walk_support::LastShownPage(ReadIfPresent(dir_.path() / "out"));
    ASSERT_TRUE(shown) << "no shown page line: " << ReadIfPresent(dir_.path() / "out");
    ASSERT_NO_FATAL_FAILURE(CloseWindow());
    viewer_ = 0;
  }
  // A signature from a photo, as a user makes one in the signature window
  // (folivo-view --signature: From Photo, the photo's path typed into the
  // chooser, the crop screen's Done, Done), kept in the session's keyring.
  void MakePhotoSignature() {
    // A dark stroke on light paper, 800 x 400.
    std::vector<std::uint8_t> rgb(std::size_t{3} * 800 * 400, 236);
    for (int x = 160; x < 640; ++x) {
      const int y0 = static_cast<int>(200 + 70 * std::sin((x - 160) / 60.0));
      for (int y = y0 - 7; y <= y0 + 7; ++y)
        for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * 800 + x) * 3 + c] = c == 2 ? 110 : 25;
    }
    const fs::path photo = dir_.path() / "my signature.png";
    const auto png = platform::EncodePng(800, 400, platform::PixelLayout::kRgb, rgb.data());
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    app_ = StartProgram({kAppProgram, "--signature", "-o", dir_.path().string()}, ChangedEnvironment(Environment()),
                        (dir_.path() / "out").string(), (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    ASSERT_FALSE(XServer::Shared().WaitForWindow("^Create Signature", 1200).empty()) << Err();
    const auto chooser = [] { return XServer::Shared().WaitForWindow("^Choose a Photo of a Signature$", 1); };
    ASSERT_TRUE(Click("push button", "Signature from a photo", [&] { return !chooser().empty(); })) << Err();
    ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", chooser()}), 0);
    ASSERT_TRUE(platform::ui::testing::TypeText(photo.string()));
    ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return chooser().empty(); })) << "the chooser stayed";
    // The crop screen's Done, once it stands still (the panel's Done lies
    // where it does), then the panel's.
    ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Rotate"); }, 200)) << Err();
    XServer::Shared().WaitStill(820, 420);
    ASSERT_TRUE(Click("push button", "Done", [&] { return !Shows("push button", "Rotate"); })) << Err();
    XServer::Shared().WaitStill(820, 420);
    ASSERT_TRUE(Click("push button", "Done", [&] { return waitpid(app_, nullptr, WNOHANG) == app_; })) << Err();
    app_ = 0;
  }
  // The middle of the part of the page in view, page space, from the
  // window's last report: where its page is drawn (rect) and the page area
  // of the window (area), on a page turned by 0 or 90.
  static std::optional<std::pair<double, double>> MiddleInView(const std::string& output, int turn) {
    const std::optional<walk_support::ShownPage> shown = walk_support::LastShownPage(output);
    const std::size_t area = output.rfind(" area ");
    double ax = 0, ay = 0, aw = 0, ah = 0;
    if (!shown || area == std::string::npos ||
        std::sscanf(output.c_str() + area, " area %lf %lf %lf %lf", &ax, &ay, &aw, &ah) != 4)
      return std::nullopt;
    const double x0 = std::max(shown->x, ax), x1 = std::min(shown->x + shown->width, ax + aw);
    const double y0 = std::max(shown->y, ay), y1 = std::min(shown->y + shown->height, ay + ah);
    const double k = shown->dpi / 72, mx = ((x0 + x1) / 2 - shown->x) / k, my = ((y0 + y1) / 2 - shown->y) / k;
    if (turn == 90) return std::pair{my, mx};
    return std::pair{mx, 792 - my};
  }
  window_test_session::SessionKeyring keyring_;
};

// A signature from a photo, as a user makes one in the signature window
// (folivo-view --signature: From Photo, the photo's path typed into the
// chooser, the crop screen's Done, Done), then placed on the document
// `folivo view` opens: Comments, Signature, the stored signature tapped
// once. Its picture is on screen at once, framed as selected; dragged with
// the pointer it moves as far, Ctrl+Z puts it back and Ctrl+Shift+Z moves
// it again. The file saved at close holds one Ink for it, its appearance
// the picture, its Rect (placed in the middle of the part of the page in
// view) moved by the drag, which mutool and pdftoppm draw where its Rect
// is and nowhere else. On a page turned a quarter it is
// drawn upright in its own shape, and the drag moves it the way the
// pointer went as well.
TEST_P(SignaturePlacementWindow, APhotoSignatureTappedOnceIsDrawnAtOnceMovedAndSavedOnce) {
  ASSERT_NO_FATAL_FAILURE(MakePhotoSignature());
  const fs::path sample = folivo::testing::SourceDir() / "samples/sample.pdf";
  std::optional<walk_support::ShownPage> shown;
  ASSERT_NO_FATAL_FAILURE(PlaceAndDrag(sample, "signature", shown));
  const std::string saved =
      SavedComments("/Ink", "*(str(a.AP.N.Resources.XObject[k].Subtype) for k in a.AP.N.Resources.XObject.keys())");
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  char kind[32] = {}, appearance[8] = {}, picture[32] = {};
  ASSERT_EQ(std::sscanf(saved.c_str(), "%31s %7s %d %d %d %d %31s", kind, appearance, &x0, &y0, &x1, &y1, picture), 7)
      << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << "one signature: " << saved;
  EXPECT_EQ(std::string(appearance) + " " + picture, "True /Image") << saved;
  // 180 points wide, placed in the middle of the part of the page in view
  // and moved by the drag's amount at the window's dpi (the page's y up).
  const double points = 72 / shown->dpi;
  const std::optional<std::pair<double, double>> middle = MiddleInView(ReadIfPresent(dir_.path() / "out"), 0);
  ASSERT_TRUE(middle) << ReadIfPresent(dir_.path() / "out");
  EXPECT_NEAR(x1 - x0, 180, 1) << saved;
  EXPECT_NEAR((x0 + x1) / 2.0, middle->first + kAcross * points, 3) << saved << " at " << shown->dpi << " dpi";
  EXPECT_NEAR((y0 + y1) / 2.0, middle->second + kUp * points, 3) << saved << " at " << shown->dpi << " dpi";
  // Drawn by the peers inside its Rect (72 dpi: page y up, the picture's
  // y down).
  const fs::path drawn = dir_.path() / "pdftoppm";
  RunProgram({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-png", "-singlefile", document_.string(), drawn.string()});
  const std::pair<std::string, platform::Image> peers[] = {
      {"mutool", MutoolDraws("signature-mutool")}, {"pdftoppm", platform::Image::Read(drawn.string() + ".png")}};
  for (const auto& [peer, page] : peers) {
    ASSERT_FALSE(page.empty()) << peer;
    EXPECT_GT(CountPixels(page, x0, 792 - y1, x1, 792 - y0, Inked), 200) << peer << " " << saved;
  }
  // Nothing left where it was placed: the ink there is the page's own.
  const std::pair<platform::Image, platform::Image> unmarked[] = {
      {MutoolDraws("signature-mutool-unmarked", sample), peers[0].second},
      {PdftoppmDraws(sample, "pdftoppm-unmarked"), peers[1].second}};
  const int mx = static_cast<int>(middle->first), my = 792 - static_cast<int>(middle->second);
  for (const auto& [blank, page] : unmarked)
    EXPECT_EQ(NewPixels(blank, page, mx - 90, my - 40, mx + 90, my + 40, Inked), 0) << saved;

  // On a page turned a quarter clockwise the signature goes the way the
  // pointer went on screen too: across the screen is the page's +y there,
  // down it the page's +x.
  if (FindProgram("qpdf").empty()) return;
  const fs::path turned = dir_.path() / "turned.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--rotate=+90:1", sample.string(), turned.string()}), 0);
  std::array<int, 4> placed{};
  ASSERT_NO_FATAL_FAILURE(PlaceAndDrag(turned, "signature-turned", shown, &placed));
  // Upright, in the stored signature's shape: its ink on screen as wide
  // for its height as the ink of the signature.png the signature window
  // kept (turned with the page it would be taller than wide).
  const platform::Image kept = platform::Image::Read((dir_.path() / "signature.png").string());
  ASSERT_FALSE(kept.empty()) << "the signature window kept no signature.png";
  std::array<int, 4> keptInk{9999, 9999, -1, -1};
  for (std::uint32_t y = 0; y < kept.height(); ++y)
    for (std::uint32_t x = 0; x < kept.width(); ++x)
      if (kept.rgba()[(std::size_t{y} * kept.width() + x) * 4 + 3] >= 128)
        keptInk = {std::min<int>(keptInk[0], x), std::min<int>(keptInk[1], y), std::max<int>(keptInk[2], x),
                   std::max<int>(keptInk[3], y)};
  ASSERT_GT(keptInk[2], keptInk[0]) << "signature.png holds no ink";
  const auto aspect = [](const std::array<int, 4>& box) {
    return (box[2] - box[0] + 1.0) / (box[3] - box[1] + 1.0);
  };
  EXPECT_NEAR(aspect(placed), aspect(keptInk), aspect(keptInk) * 0.05)
      << "on screen " << placed[2] - placed[0] + 1 << "x" << placed[3] - placed[1] + 1 << ", kept "
      << keptInk[2] - keptInk[0] + 1 << "x" << keptInk[3] - keptInk[1] + 1;
  const std::string moved = SavedComments("/Ink");
  ASSERT_EQ(std::sscanf(moved.c_str(), "%31s %7s %d %d %d %d", kind, appearance, &x0, &y0, &x1, &y1), 6) << moved;
  EXPECT_EQ(std::count(moved.begin(), moved.end(), '\n'), 1) << "one signature: " << moved;
  const double turnedPoints = 72 / shown->dpi;
  const std::optional<std::pair<double, double>> turnedMiddle = MiddleInView(ReadIfPresent(dir_.path() / "out"), 90);
  ASSERT_TRUE(turnedMiddle) << ReadIfPresent(dir_.path() / "out");
  EXPECT_NEAR((x0 + x1) / 2.0, turnedMiddle->first - kUp * turnedPoints, 3) << moved << " at " << shown->dpi << " dpi";
  EXPECT_NEAR((y0 + y1) / 2.0, turnedMiddle->second + kAcross * turnedPoints, 3)
      << moved << " at " << shown->dpi << " dpi";
}

// A new signature at the window's first size and zoom (fit to the page's
// width, its middle at the foot of what shows): Comments, Signature, the
// stored signature clicked: its ink is on screen at once, between the
// window's bars; chosen again, the second copy's ink is on screen at once
// too, beside the first, not over it. The file saved at close holds one Ink a placement, their
// Rects apart.
TEST_P(SignaturePlacementWindow, ANewSignatureIsPlacedInSightAndASecondBesideIt) {
  ASSERT_NO_FATAL_FAILURE(MakePhotoSignature());
  document_ = dir_.path() / "notes.pdf";
  fs::remove(document_);
  fs::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf", document_);
  fs::permissions(document_, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(dir_.path() / "out");
  app_ = StartProgram({FOLIVO_EXECUTABLE, "view", document_.string()}, ChangedEnvironment(Environment()),
                      (dir_.path() / "out").string(), (dir_.path() / "err").string());
  ASSERT_GT(app_, 0);
  const std::string window = XServer::Shared().WaitForWindow("Folivo$", 1200);
  ASSERT_FALSE(window.empty()) << Err();
  RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
  const std::string self = std::to_string(app_);
  std::ifstream("/proc/" + self + "/task/" + self + "/children") >> viewer_;
  ASSERT_GT(viewer_, 0) << "no viewer under folivo view";
  // The window as it first opens: its size, the page fitted to its width.
  std::array<int, 2> size{0, 0};
  {
    std::string shell;
    RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, &shell);
    std::istringstream lines(shell);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("WIDTH=", 0) == 0) size[0] = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0) size[1] = std::atoi(line.c_str() + 7);
    }
  }
  ASSERT_GT(size[0] * size[1], 0);
  ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Comments"); }, 30)) << Err();
  ASSERT_TRUE(Click("push button", "Comments", [&] { return Shows("push button", "Signature"); })) << Err();
  // Where the page shows, and the window's area for pages (between its
  // bars): the page's middle lies at its foot or under the bottom bar.
  const std::string report = ReadIfPresent(dir_.path() / "out");
  const std::optional<walk_support::ShownPage> shown = walk_support::LastShownPage(report);
  ASSERT_TRUE(shown) << report;
  double area[4] = {0, 0, 0, 0};
  ASSERT_EQ(std::sscanf(report.c_str() + report.rfind(" area "), " area %lf %lf %lf %lf", &area[0], &area[1],
                        &area[2], &area[3]),
            4)
      << report;
  const int top = static_cast<int>(area[1]), bottom = std::min(size[1], static_cast<int>(area[1] + area[3]));
  EXPECT_GT(shown->y + shown->height / 2, bottom - 20) << "the page's middle shows: nothing to look for";
  std::vector<std::array<int, 4>> placed;
  for (int placement = 0; placement < 2; ++placement) {
    SCOPED_TRACE(placement);
    const platform::Image before = XServer::Shared().WaitStill(size[0], size[1]);
    // The ink the window adds (the menu's picture, then the placed
    // signature), where it shows pages: {left, top, right, bottom}.
    const auto added = [&](const platform::Image& shot) {
      std::array<int, 4> box{9999, 9999, -1, -1};
      int count = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = 0; x < size[0]; ++x) {
          const std::size_t at = 4 * (static_cast<std::size_t>(y) * shot.width() + x);
          if (!Inked(shot.rgba().data() + at) || Inked(before.rgba().data() + at)) continue;
          box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
          ++count;
        }
      return std::pair{box, count};
    };
    ASSERT_TRUE(Click("push button", "Signature", [&] { return Shows("image", "Signature"); })) << Err();
    std::array<int, 4> menu{};
    ASSERT_TRUE(XServer::Shared().WaitFor([&] {
      menu = added(XServer::Shared().WaitStill(size[0], size[1])).first;
      return menu[2] - menu[0] > 60;
    })) << "the menu shows no signature";
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string((menu[0] + menu[2]) / 2),
                std::to_string((menu[1] + menu[3]) / 2), "click", "1"});
    // Placed and drawn in the window at once, the menu gone.
    std::pair<std::array<int, 4>, int> ink;
    EXPECT_TRUE(XServer::Shared().WaitFor([&] {
      ink = added(ScreenTopLeft(size[0], size[1]));
      return ink.second > 1500 && !Shows("image", "Signature");
    }, 60)) << "the placed signature is not drawn in sight: " << ink.second << " pixels\n" << Err();
    ink = added(XServer::Shared().WaitStill(size[0], size[1]));
    Screenshot("signature-in-sight-" + std::to_string(placement + 1) + ".png");
    placed.push_back(ink.first);
    // Clear of the one before it.
    if (placement == 1) {
      const std::array<int, 4>& a = placed[0];
      const std::array<int, 4>& b = placed[1];
      EXPECT_FALSE(a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3])
          << "the second signature lies over the first";
    }
    // Escape deselects it before the next choice.
    RunProgram({"xdotool", "key", "Escape"});
    XServer::Shared().WaitStill(size[0], size[1]);
  }
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  viewer_ = 0;
  const std::string saved = SavedComments("/Ink");
  ASSERT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2) << "one Ink a placement: " << saved;
  std::istringstream lines(saved);
  std::vector<std::array<int, 4>> rects;
  for (std::string line; std::getline(lines, line);) {
    std::array<int, 4> r{};
    char kind[32] = {}, appearance[8] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%31s %7s %d %d %d %d", kind, appearance, &r[0], &r[1], &r[2], &r[3]), 6)
        << line;
    rects.push_back(r);
  }
  EXPECT_FALSE(rects[0][0] < rects[1][2] && rects[1][0] < rects[0][2] && rects[0][1] < rects[1][3] &&
               rects[1][1] < rects[0][3])
      << "the two Rects meet: " << saved;
}

// By keys alone, in `folivo view`'s window: Tab to Comments, Return, Tab
// to Signature, Return; the menu takes the focus on its Create Signature
// row, Return opens the panel; Tab to "Signature from a photo", Return, the
// photo's path typed into the chooser; the crop screen's Done and the
// panel's reached by Tab and pressed by Return: the signature is made and
// placed, its ink on screen. Signature's menu again: its first stop is
// the saved signature, Return places a second copy. Once more, Tab from the
// signature to its delete button, Return: a question, whose Cancel (the
// focused default) keeps it; again, Tab to the question's Delete, Return:
// the menu offers only Create Signature. The file saved at close holds
// the two placed.
TEST_P(SignaturePlacementWindow, KeysAloneMakePlaceAndDeleteASignatureAfterAQuestion) {
  std::vector<std::uint8_t> rgb(std::size_t{3} * 800 * 400, 236);
  for (int x = 160; x < 640; ++x) {
    const int y0 = static_cast<int>(200 + 70 * std::sin((x - 160) / 60.0));
    for (int y = y0 - 7; y <= y0 + 7; ++y)
      for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * 800 + x) * 3 + c] = c == 2 ? 110 : 25;
  }
  const fs::path photo = dir_.path() / "keys signature.png";
  const auto png = platform::EncodePng(800, 400, platform::PixelLayout::kRgb, rgb.data());
  std::ofstream(photo, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  document_ = dir_.path() / "notes.pdf";
  fs::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf", document_);
  fs::permissions(document_, fs::perms::owner_read | fs::perms::owner_write);
  app_ = StartProgram({FOLIVO_EXECUTABLE, "view", document_.string()}, ChangedEnvironment(Environment()),
                      (dir_.path() / "out").string(), (dir_.path() / "err").string());
  ASSERT_GT(app_, 0);
  const std::string window = XServer::Shared().WaitForWindow("Folivo$", 1200);
  ASSERT_FALSE(window.empty()) << Err();
  RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
  const std::string self = std::to_string(app_);
  std::ifstream("/proc/" + self + "/task/" + self + "/children") >> viewer_;
  ASSERT_GT(viewer_, 0) << "no viewer under folivo view";
  ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Comments"); }, 30)) << Err();
  const auto key = [](const std::string& k) { RunProgram({"xdotool", "key", k}); };
  const auto focused = [](const Controls& tree, const std::string& role, const std::string& name) {
    return std::any_of(tree.begin(), tree.end(), [&](const Control& n) {
      return n.role == role && n.name == name && n.states.find("focused") != std::string::npos;
    });
  };
  // Tab, a bounded number of times, until the focus is on that control
  // (as a screen reader hears it).
  const auto tabTo = [&](const std::string& role, const std::string& name) {
    for (int presses = 0; presses < 30; ++presses) {
      if (Until([&](const Controls& tree) { return focused(tree, role, name); }, 2)) return true;
      key("Tab");
    }
    return Until([&](const Controls& tree) { return focused(tree, role, name); }, 4);
  };
  const platform::Image page = XServer::Shared().WaitStill(800, 800);
  const auto inkAdded = [&] { return NewPixels(page, ScreenTopLeft(800, 800), 0, 62, 800, 750, Inked); };

  ASSERT_TRUE(tabTo("push button", "Comments")) << Err();
  key("Return");
  ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Signature"); })) << Err();
  // Signature's menu takes the focus on its one row.
  const auto openMenu = [&](const std::string& row) {
    if (!tabTo("push button", "Signature")) return false;
    key("Return");
    return Until([&](const Controls& tree) { return focused(tree, "list item", row); });
  };
  ASSERT_TRUE(openMenu("Create Signature")) << "the menu's Create Signature takes no focus\n" << Err();
  Screenshot("keys-create-menu.png");
  key("Return");
  ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Signature from a photo"); },
                    100))
      << Err();
  ASSERT_TRUE(tabTo("push button", "Signature from a photo")) << Err();
  const auto chooser = [] { return XServer::Shared().WaitForWindow("^Choose a Photo of a Signature$", 1); };
  key("Return");
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !chooser().empty(); })) << Err();
  ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", chooser()}), 0);
  ASSERT_TRUE(platform::ui::testing::TypeText(photo.string()));
  key("Return");
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return chooser().empty(); })) << "the chooser stayed";
  ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Rotate"); }, 200)) << Err();
  ASSERT_TRUE(tabTo("push button", "Done")) << "the crop screen's Done takes no focus\n" << Err();
  key("Return");
  ASSERT_TRUE(Until([](const Controls& tree) { return !Find(tree, "push button", "Rotate"); })) << Err();
  ASSERT_TRUE(tabTo("push button", "Done")) << "the panel's Done takes no focus\n" << Err();
  key("Return");
  // Made and placed: the panel gone, its ink on the page.
  ASSERT_TRUE(Until([](const Controls& tree) { return !Find(tree, "push button", "Signature from a photo"); },
                    100))
      << "the panel's Done did not close it\n" << Err();
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return inkAdded() > 1500; }, 100))
      << "the signature made is not placed: " << inkAdded() << " pixels\n" << Err();
  Screenshot("keys-made.png");
  const int once = inkAdded();
  key("Escape");

  // Placed again from its menu's first stop.
  ASSERT_TRUE(openMenu("Signature")) << "the saved signature is not the menu's first stop\n" << Err();
  Screenshot("keys-place-menu.png");
  key("Return");
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return inkAdded() > once + 1500; }, 100))
      << "the second copy is not placed: " << inkAdded() << " pixels, " << once << " before\n" << Err();
  Screenshot("keys-placed.png");
  key("Escape");

  // Its delete button asks; Cancel, the focused default, keeps it.
  const auto askToDelete = [&] {
    if (!openMenu("Signature") || !tabTo("push button", "Delete")) return false;
    key("Return");
    return Until([&](const Controls& tree) {
      return Find(tree, "push button", "Cancel") && Find(tree, "push button", "Delete") &&
             std::any_of(tree.begin(), tree.end(), [](const Control& n) { return n.name == "Delete Signature?"; });
    }, 100);
  };
  ASSERT_TRUE(askToDelete()) << "no question before the delete\n" << Err();
  Screenshot("keys-delete-question.png");
  ASSERT_TRUE(Until([&](const Controls& tree) { return focused(tree, "push button", "Cancel"); }))
      << "Cancel is not the question's focused default";
  key("Return");
  ASSERT_TRUE(Until([](const Controls& tree) {
    return !std::any_of(tree.begin(), tree.end(), [](const Control& n) { return n.name == "Delete Signature?"; });
  })) << Err();
  ASSERT_TRUE(openMenu("Signature")) << "Cancel deleted the signature\n" << Err();
  key("Escape");
  ASSERT_TRUE(Until([](const Controls& tree) {
    return std::none_of(tree.begin(), tree.end(), [](const Control& n) { return n.name == "Signature" && n.role == "list item"; });
  })) << Err();
  // Delete deletes it: the menu offers only Create Signature.
  ASSERT_TRUE(askToDelete()) << Err();
  ASSERT_TRUE(tabTo("push button", "Delete")) << Err();
  key("Return");
  EXPECT_TRUE(Until([&](const Controls& tree) {
    return Find(tree, "list item", "Create Signature") &&
           std::none_of(tree.begin(), tree.end(), [](const Control& n) { return n.name == "Signature" && n.role == "list item"; });
  }, 100)) << "the deleted signature is still offered\n" << Err();
  Screenshot("keys-deleted.png");
  key("Escape");
  ASSERT_NO_FATAL_FAILURE(CloseWindow());
  viewer_ = 0;
  const std::string saved = SavedComments("/Ink");
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2) << "the two placed: " << saved;
}

INSTANTIATE_TEST_SUITE_P(FolivoView, MarkupWindow, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "DocumentWindow"; });

INSTANTIATE_TEST_SUITE_P(FolivoView, SignaturePlacementWindow, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "AppWindow"; });

INSTANTIATE_TEST_SUITE_P(BothWindows, CommentWindow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AppWindow" : "DocumentWindow";
                         });

}  // namespace
}  // namespace folivo::view::comment_window_test
