// folivo-view's home screen (the file browser), its tools' list and its
// document screen at a desktop, as a new user meets them and as a screen
// reader reads them (platform/ui-gtk/testing/accessible_tree.h), under the
// tests' X server (no window manager): every control has a name; a press
// at the centre of each button in the window reaches that button (it
// reads as pressed; the pointer then leaves before the release, so
// nothing acts), Create folder's click opens its dialog centred on the
// window, its field read as "Enter a name", Help's sheet opens centred on
// it too, a file row's click opens the file; the source switcher's rows
// are named and its popover stands against its button with no black
// corners; the home and document screens follow their window to three
// sizes, no control cut off by the window or lying over another.
// The top bar shows one title at a time, the screen's own, over none of
// its buttons and ellipsized when long: a document's, its attachments',
// each preview's, an outline level's in Bookmarks' popover.
// FOLIVO_GTK_SHOTS keeps the screens taken (and the trees read) in the
// test's temporary folder, FOLIVO_VIEW_TEST_SCREENSHOTS in the folder it
// names.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tools/folivo-view/window_test_documents.h"
#include "tools/folivo-view/window_test_session.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view::desktop_window_test {
namespace {

namespace fs = std::filesystem;
using platform::ui::gtk::testing::ControlFaults;
using platform::ui::gtk::testing::Find;
using platform::ui::gtk::testing::Listing;
using platform::ui::gtk::testing::Node;
using platform::ui::gtk::testing::ReadTree;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kViewer = FOLIVO_VIEW_EXECUTABLE;
// The app's window as it opens on the tests' screen.
constexpr int kWidth = 1100, kHeight = 800;

void SavePng(const std::string& path, const platform::Image& image) {
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                                       image.rgba().data());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Whether a square of side pixels, all black, lies in the image's top-left
// width × height: what a surface's transparent corners show without a
// compositor (text and marks are thinner).
bool HasBlackSquare(const platform::Image& image, int width, int height, int side) {
  const auto black = [&](int x, int y) {
    const auto p = platform::ui::testing::PixelAt(image, x, y);
    return p.r < 16 && p.g < 16 && p.b < 16;
  };
  for (int y = 0; y + side <= height && y + side <= static_cast<int>(image.height()); y += side / 2)
    for (int x = 0; x + side <= width && x + side <= static_cast<int>(image.width()); x += side / 2) {
      bool all = true;
      for (int dy = 0; dy < side && all; ++dy)
        for (int dx = 0; dx < side && all; ++dx) all = black(x + dx, y + dy);
      if (all) return true;
    }
  return false;
}

// The window's (or a dialog's) place on the screen.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry WindowGeometry(const std::string& window) {
  std::string out;
  RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, &out);
  const auto value = [&](const std::string& name) {
    const std::size_t at = out.find("\n" + name + "=");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + name.size() + 2);
  };
  return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

// The documents folder's report.pdf row in the tree, drawn; null while
// there is none.
const Node* ReportRow(const std::vector<Node>& tree) {
  for (const Node& n : tree)
    if (n.role == "list item" && n.name.rfind("report.pdf", 0) == 0 && n.width > 0) return &n;
  return nullptr;
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (platform::ui::testing::FindProgram("dbus-run-session").empty()) GTEST_SKIP() << "no dbus-run-session";
    XServer::Shared().Export();
    home_ = dir_.path() / "home";
    fs::create_directories(home_ / "Documents");
    fs::create_directories(dir_.path() / "run");
    fs::permissions(dir_.path() / "run", fs::perms::owner_all);
  }
  void TearDown() override {
    // The app first: its session's shell ending leaves it running, its
    // window then found by the next test.
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (shell_ > 0) {
      if (pid_ <= 0) kill(shell_, SIGTERM);
      int status = 0;
      waitpid(shell_, &status, 0);
    }
  }
  // The app (with args) in a session bus of its own (its accessibility bus
  // on), its window (its title ends in the app's name) at the screen's
  // origin; pid_ the app's process.
  void StartApp(const std::vector<std::string>& args = {}) {
    // The bus is the one dbus-run-session starts. A UTF-8 locale every
    // Debian machine has: in a locale the C library lacks, X keeps the old
    // ASCII name of a window whose title is not.
    std::vector<std::string> changes = window_test_session::AppEnvironment(home_, dir_.path() / "run", "");
    changes.insert(changes.end(), {"DBUS_SESSION_BUS_ADDRESS", "LANG=C.UTF-8"});
    std::vector<std::string> argv = {platform::ui::testing::FindProgram("dbus-run-session"), "--", kViewer};
    argv.insert(argv.end(), args.begin(), args.end());
    shell_ = StartProgram(argv, ChangedEnvironment(changes), (dir_.path() / "out").string(), (dir_.path() / "err").string());
    ASSERT_GT(shell_, 0);
    // The window of this session's app: an app an earlier test ended may
    // still be closing its own.
    window_.clear();
    pid_ = 0;
    XServer::Shared().WaitFor(
        [&] {
          std::string ids;
          RunProgram({"xdotool", "search", "--onlyvisible", "--name", walk::AnyAppTitle()}, &ids);
          std::istringstream lines(ids);
          for (std::string id; std::getline(lines, id);) {
            std::string pid;
            if (id.empty() || RunProgram({"xdotool", "getwindowpid", id}, &pid) != 0) continue;
            if (ParentOf(std::atoi(pid.c_str())) != shell_) continue;
            window_ = id;
            pid_ = std::atoi(pid.c_str());
            return true;
          }
          return false;
        },
        1200);
    ASSERT_FALSE(window_.empty()) << Errors();
    ASSERT_GT(pid_, 0);
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
  }
  // A process's parent, from /proc; 0 when it is gone.
  static pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line)) return 0;
    // After the command's name in parentheses: the state, then the parent.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
  }
  std::string Errors() const { return folivo::testing::ReadIfPresent(dir_.path() / "err"); }
  // The tree once wanted holds (polled a bounded number of times); empty
  // when it never does.
  // With screen, each node where it stands on the screen (a popover's
  // too).
  std::vector<Node> TreeWhen(const std::function<bool(const std::vector<Node>&)>& wanted, int rounds = 60,
                             bool screen = false) {
    std::vector<Node> tree;
    const bool reached = XServer::Shared().WaitFor(
        [&] {
          tree = ReadTree(pid_, screen);
          return !tree.empty() && wanted(tree);
        },
        rounds);
    return reached ? tree : std::vector<Node>{};
  }
  // FOLIVO_GTK_SHOTS keeps the screen in the test's temporary folder,
  // FOLIVO_VIEW_TEST_SCREENSHOTS in the folder it names.
  void Shot(const std::string& name, const std::vector<Node>& tree) {
    const char* folder = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS");
    if (!std::getenv("FOLIVO_GTK_SHOTS") && !folder) return;
    const std::string at = (folder ? std::string(folder) + "/" : ::testing::TempDir()) + "desktop-" + name;
    SavePng(at + ".png", platform::ui::testing::ScreenTopLeft(1280, 1024));
    std::ofstream(at + ".txt") << Listing(tree);
  }

  // The app with a document in its documents folder, opened by a click on
  // its row: the document screen's tree once it shows, in *tree.
  void OpenReport(std::vector<Node>* tree) {
    FOLIVO_CORPUS_OR_SKIP(corpus);
    fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", home_ / "Documents" / "report.pdf");
    ASSERT_NO_FATAL_FAILURE(StartApp());
    const auto row = ReportRow;
    // The row clicked once it stays in place (the list may still lay out).
    Node file;
    *tree = TreeWhen([&](const auto& t) {
      const Node* now = row(t);
      const bool still = now && now->x == file.x && now->y == file.y && now->width == file.width;
      if (now) file = *now;
      return still;
    });
    ASSERT_FALSE(tree->empty()) << Errors() << Listing(ReadTree(pid_));
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(file.x + file.width / 2)),
                std::to_string(static_cast<int>(file.y + file.height / 2)), "click", "1"});
    *tree = TreeWhen([](const auto& t) { return Find(t, "push button", "Share") != nullptr; });
    ASSERT_FALSE(tree->empty()) << "the file's row did not open it\n" << Listing(ReadTree(pid_)) << Errors();
  }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  pid_t shell_ = 0;
  pid_t pid_ = 0;
  std::string window_;

  // Each button lying whole in the window, pressed through the pointer at
  // its centre: the press reaches it when it is the one node then read as
  // pressed. The pointer leaves the window before the release, so that
  // nothing acts (a control acts on a release over it), and the screen
  // stays as it was for the next button.
  void PressesReachEachButton(const std::vector<Node>& tree, int width, int height) {
    EXPECT_GT(platform::ui::gtk::testing::PressesReachEachButton(pid_, {}, tree, width, height), 3) << Listing(tree);
  }
};

void Click(double x, double y) {
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(x)), std::to_string(static_cast<int>(y)),
              "click", "1"});
}

TEST_F(DesktopWindow, EveryControlIsNamedAndAnswersAtItsCentreDialogsCentredPopoversWithoutBlackCorners) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  std::vector<Node> tree = TreeWhen([](const auto& t) { return Find(t, "push button", "Create folder") != nullptr; });
  ASSERT_FALSE(tree.empty()) << Errors();
  Shot("home", tree);
  for (const std::string& fault : ControlFaults(tree, kWidth, kHeight)) ADD_FAILURE() << fault;
  PressesReachEachButton(tree, kWidth, kHeight);
  // Nothing acted: the home screen is as it was.
  tree = TreeWhen([](const auto& t) { return Find(t, "push button", "Create folder") != nullptr; });
  ASSERT_FALSE(tree.empty()) << "a press that left its button acted";

  // Create folder answers at its centre: its dialog, centred on the window.
  const Node create = *Find(tree, "push button", "Create folder");
  Click(create.x + create.width / 2, create.y + create.height / 2);
  const std::string dialog = XServer::Shared().WaitForWindow("^Enter a name \u2014 Folivo$", 600);
  ASSERT_FALSE(dialog.empty()) << "Create folder did not answer a click at its centre\n" << Listing(tree);
  Geometry shown;
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        shown = WindowGeometry(dialog);
        return shown.width > 1 && std::abs(shown.x + shown.width / 2 - kWidth / 2) <= 2 &&
               std::abs(shown.y + shown.height / 2 - kHeight / 2) <= 2;
      },
      100))
      << "the dialog lies at " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
  Shot("dialog", tree);
  // Its field is read by the words that ask for the name.
  EXPECT_FALSE(TreeWhen([](const auto& t) { return Find(t, "text", "Enter a name") != nullptr; }).empty())
      << "the new folder's field is read otherwise\n" << Listing(ReadTree(pid_));
  RunProgram({"xdotool", "windowfocus", "--sync", dialog});
  RunProgram({"xdotool", "key", "Escape"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow("^Enter a name \u2014 Folivo$", 1).empty(); }, 100));
}

// The document screen, reached by a click on the file's row: its controls
// named, each answering a press at its centre.
TEST_F(DesktopWindow, TheDocumentScreensControlsAreNamedAndAnswerAtTheirCentres) {
  std::vector<Node> tree;
  FOLIVO_ASSERT_OR_SKIPPED(OpenReport(&tree));
  Shot("document", tree);
  for (const std::string& fault : ControlFaults(tree, kWidth, kHeight)) ADD_FAILURE() << fault;
  PressesReachEachButton(tree, kWidth, kHeight);
  EXPECT_FALSE(TreeWhen([](const auto& t) { return Find(t, "push button", "Share") != nullptr; }).empty())
      << "a press that left its button acted";
}

// The Recent row's middle on screen in the open switcher below its button.
// GTK reports a popover's nodes in the popover's own space: the row lies
// below the button by its offset in the popover.
int RecentRowY(const std::vector<Node>& tree, const Node& source) {
  const Node recent = *Find(tree, "list item", "Recent");
  const auto popover = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.name == "GtkPopover"; });
  const double top = popover == tree.end() ? recent.y : recent.y - popover->y;
  return static_cast<int>(source.y + source.height + top + recent.height / 2);
}

// The screen once the switcher's surface is drawn (a tree may tell of it
// first: a click then reaches the window behind): the Recent row's band of
// the screen changed from before. Empty when it never shows.
platform::Image SwitcherShown(const platform::Image& before, int y) {
  platform::Image screen;
  const bool shown = XServer::Shared().WaitFor(
      [&] {
        screen = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
        if (screen.width() != before.width() || screen.height() != before.height()) return false;
        int changed = 0;
        for (int py = std::max(0, y - 10); py < std::min(static_cast<int>(screen.height()), y + 10); ++py)
          for (int px = 10; px < 370; ++px) {
            const auto a = platform::ui::testing::PixelAt(screen, px, py);
            const auto b = platform::ui::testing::PixelAt(before, px, py);
            changed += a.r != b.r || a.g != b.g || a.b != b.b;
          }
        return changed > 50;
      },
      100);
  return shown ? screen : platform::Image();
}

// The source switcher, opened by a click on its button's centre: its rows
// are named, its popover has no black corners, and a click on the drawn
// Recent row picks Recent.
TEST_F(DesktopWindow, TheSourceSwitchersRowsAreNamedAndAnswerWhereDrawn) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  std::vector<Node> tree = TreeWhen([](const auto& t) { return Find(t, "push button", "Create folder") != nullptr; });
  ASSERT_FALSE(tree.empty()) << Errors();
  const Node* found = Find(tree, "push button", "On This Computer");
  ASSERT_NE(found, nullptr) << Listing(tree);
  const Node source = *found;
  const platform::Image before = XServer::Shared().WaitStill(kWidth, kHeight);
  Click(source.x + source.width / 2, source.y + source.height / 2);
  tree = TreeWhen([](const auto& t) { return Find(t, "list item", "Recent") != nullptr; });
  ASSERT_FALSE(tree.empty()) << "the source switcher did not open\n" << Listing(ReadTree(pid_));
  for (const std::string& fault : ControlFaults(tree, kWidth, kHeight)) ADD_FAILURE() << fault;
  const int y = RecentRowY(tree, source);
  // Its surface drawn (a tree may tell of it first), then standing still:
  // the back end may move a popover GTK first placed elsewhere, and a
  // click on a surface still being mapped closes it.
  ASSERT_FALSE(SwitcherShown(before, y).empty()) << "the switcher's surface did not show";
  const platform::Image screen = XServer::Shared().WaitStill(kWidth, kHeight);
  Shot("switcher", tree);
  EXPECT_FALSE(HasBlackSquare(screen, kWidth, kHeight, 6)) << "black corners around the popover";
  // Anchored: its surface stands against its button's edge, beside it.
  const auto popover = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.name == "GtkPopover"; });
  ASSERT_NE(popover, tree.end()) << Listing(tree);
  const auto surface = platform::ui::gtk::testing::PopoverOnScreen(pid_, *popover);
  ASSERT_TRUE(surface) << "the switcher has no surface on screen";
  const bool below = std::abs(surface->y - (source.y + source.height)) <= 2;
  const bool above = std::abs(surface->y + surface->height - source.y) <= 2;
  EXPECT_TRUE(below || above) << "the switcher stands at " << surface->x << "," << surface->y << " " << surface->width
                              << "x" << surface->height << ", its button at " << source.x << "," << source.y;
  EXPECT_TRUE(surface->x < source.x + source.width && source.x < surface->x + surface->width)
      << "the switcher stands beside its button, not at it: x " << surface->x << " to " << surface->x + surface->width;
  Click(100, y);
  EXPECT_FALSE(TreeWhen([](const auto& t) {
                 return Find(t, "push button", "Recent") != nullptr && Find(t, "list item", "On This Computer") == nullptr;
               }).empty())
      << "a click at 100," << y << " on the drawn Recent row did not pick it\nthe open switcher:\n"
      << Listing(tree) << "after the click:\n"
      << Listing(ReadTree(pid_)) << Errors();
  Shot("recent", ReadTree(pid_));
}

// A documents folder that cannot be made (the user's folders name one
// under a plain file): the app starts, says which folder and why, and once
// that is answered the source switcher leads to Recent.
TEST_F(DesktopWindow, ADocumentsFolderThatCannotBeMadeIsSaidAndRecentStillOpens) {
  fs::remove_all(home_ / "Documents");
  std::ofstream(home_ / "plain") << "a file, not a folder\n";
  fs::create_directories(home_ / ".config");
  std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/plain/Documents\"\n";
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const std::string said = "\u201c" + (home_ / "plain/Documents").string() + "\u201d could not be made: \u201c" +
                           (home_ / "plain").string() + "\u201d is a file, not a folder.";
  const auto saying = [&](const std::vector<Node>& t) {
    return std::any_of(t.begin(), t.end(), [&](const Node& n) { return n.name.find(said) != std::string::npos; });
  };
  std::vector<Node> tree = TreeWhen(saying, 200);
  ASSERT_FALSE(tree.empty()) << "nothing said which folder and why\n" << Listing(ReadTree(pid_)) << Errors();
  Shot("documents-unmade", tree);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);  // OK, the alert's default
  tree = TreeWhen([&](const auto& t) { return !saying(t) && Find(t, "push button", "On This Computer"); });
  ASSERT_FALSE(tree.empty()) << "the alert stayed\n" << Listing(ReadTree(pid_));
  const Node source = *Find(tree, "push button", "On This Computer");
  const platform::Image before = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
  Click(source.x + source.width / 2, source.y + source.height / 2);
  tree = TreeWhen([](const auto& t) { return Find(t, "list item", "Recent") != nullptr; });
  ASSERT_FALSE(tree.empty()) << "the source switcher did not open\n" << Listing(ReadTree(pid_));
  const int recent = RecentRowY(tree, source);
  ASSERT_FALSE(SwitcherShown(before, recent).empty()) << "the switcher's surface did not show";
  Click(100, recent);
  tree = TreeWhen([](const auto& t) {
    return Find(t, "push button", "Recent") != nullptr && Find(t, "list item", "On This Computer") == nullptr;
  });
  EXPECT_FALSE(tree.empty()) << "Recent did not open\n" << Listing(ReadTree(pid_));
  Shot("documents-unmade-recent", tree);
  EXPECT_TRUE(fs::is_regular_file(home_ / "plain"));
}

// Select Files puts the file list in edit mode, its toolbar's actions
// shown under the list: with no row picked and with one (picked by a click
// at its row's centre) its bars' controls are named, whole in the window
// and over no other, and a press at each enabled button's centre reaches
// it (the pointer leaves before the release, so nothing acts: the list
// stays in edit mode). Picked, the file's actions are enabled.
TEST_F(DesktopWindow, TheEditModesBarsAreNamedAndAnswerAtTheirCentres) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  fs::create_directories(home_ / "Documents" / "Letters");
  fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", home_ / "Documents" / "report.pdf");
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const auto row = ReportRow;
  std::vector<Node> tree = TreeWhen([&](const auto& t) { return row(t) && Find(t, "push button", "Select Files"); });
  ASSERT_FALSE(tree.empty()) << Errors() << Listing(ReadTree(pid_));
  const Node* select = Find(tree, "push button", "Select Files");
  Click(select->x + select->width / 2, select->y + select->height / 2);
  // The tree once it holds the bars' buttons and two reads in a row agree.
  const std::vector<std::string> buttons = {"Cancel", "Move", "Rename", "Delete"};
  const auto settled = [&] {
    std::string before;
    return TreeWhen([&](const auto& t) {
      const std::string now = Listing(t);
      const bool same = now == before;
      before = now;
      return same && std::all_of(buttons.begin(), buttons.end(),
                                 [&](const std::string& b) { return Find(t, "push button", b) != nullptr; });
    });
  };
  struct State {
    bool picked;
    // The buttons enabled at least: Tools and Cancel; picked, the file's
    // Move, Rename and Delete too.
    int enabled;
  };
  for (const State state : {State{false, 2}, State{true, 5}}) {
    SCOPED_TRACE(state.picked ? "a row picked" : "none picked");
    if (state.picked) {
      const Node* file = row(tree);
      ASSERT_NE(file, nullptr) << Listing(tree);
      Click(file->x + file->width / 2, file->y + file->height / 2);
      ASSERT_FALSE(TreeWhen([](const auto& t) { return Find(t, "label", "1 file selected") != nullptr; }).empty())
          << "a click at the row's centre did not pick it\n" << Listing(ReadTree(pid_));
    }
    XServer::Shared().WaitStill();
    tree = settled();
    ASSERT_FALSE(tree.empty()) << "the edit mode's bars do not show its actions\n" << Listing(ReadTree(pid_));
    Shot(state.picked ? "edit-picked" : "edit", tree);
    for (const std::string& fault : ControlFaults(tree, kWidth, kHeight)) ADD_FAILURE() << fault;
    EXPECT_GE(platform::ui::gtk::testing::PressesReachEachButton(pid_, {}, tree, kWidth, kHeight), state.enabled)
        << Listing(tree);
    ASSERT_FALSE(settled().empty()) << "a press that left its button acted";
  }
}

TEST_F(DesktopWindow, TheHomeScreenFollowsItsWindowAtThreeSizes) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_FALSE(TreeWhen([](const auto& t) { return Find(t, "push button", "Create folder") != nullptr; }).empty())
      << Errors();
  platform::ui::gtk::testing::FollowsItsWindow(
      pid_, window_, {}, [](const auto& t) { return Find(t, "push button", "Tools") != nullptr; },
      [&](const std::string& size, const std::vector<Node>& tree) { Shot("home-" + size, tree); });
}

// The document screen follows its window to three sizes, the narrowest
// 420 pixels wide: its bars' and tools' controls lie whole in the window,
// none over another, and each of the bottom bar's five tools is there,
// named, answering a press at its centre.
TEST_F(DesktopWindow, TheDocumentScreenFollowsItsWindowAtThreeSizes) {
  std::vector<Node> tree;
  FOLIVO_ASSERT_OR_SKIPPED(OpenReport(&tree));
  static const std::set<std::string> tools = {"View mode", "Comments", "Search", "Share", "Bookmarks"};
  platform::ui::gtk::testing::FollowsItsWindow(
      pid_, window_, {}, [](const auto& t) { return Find(t, "push button", "Share") != nullptr; },
      [&](const std::string& size, const std::vector<Node>& part) {
        Shot("document-" + size, part);
        const int width = static_cast<int>(part.front().width), height = static_cast<int>(part.front().height);
        for (const std::string& tool : tools) EXPECT_NE(Find(part, "push button", tool), nullptr) << tool;
        EXPECT_EQ(platform::ui::gtk::testing::PressesReachEachButton(
                      pid_, {}, part, width, height, [](const Node& n) { return tools.count(n.name) > 0; }),
                  5)
            << Listing(part);
      },
      {{420, 640}, {800, 600}, {1260, 980}});
}

// Tools, pressed at its centre on the home screen, slides the tools' list
// in: its rows are named, each lies whole in the window inside the list,
// over no other, and the list ends within the window's height.
TEST_F(DesktopWindow, TheToolsListsRowsAreNamedAndLieWholeInTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  std::vector<Node> tree = TreeWhen([](const auto& t) { return Find(t, "push button", "Tools") != nullptr; });
  ASSERT_FALSE(tree.empty()) << Errors();
  const Node tools = *Find(tree, "push button", "Tools");
  Click(tools.MidX(), tools.MidY());
  // The list in, standing still (it slides).
  Node list;
  tree = TreeWhen([&](const auto& t) {
    const Node* now = Find(t, "list", "Tools");
    const bool still = now && Find(t, "list item", "Help") && now->x == list.x && now->width == list.width;
    if (now) list = *now;
    return still && list.x == 0;
  });
  ASSERT_FALSE(tree.empty()) << "Tools did not answer at its centre\n" << Listing(ReadTree(pid_));
  Shot("tools", tree);
  const auto at = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.role == "list" && n.name == "Tools"; });
  const std::vector<Node> part = platform::ui::gtk::testing::Subtree(tree, at - tree.begin());
  int rows = 0;
  for (const Node& n : part) rows += n.role == "list item";
  EXPECT_GE(rows, 5) << Listing(part);
  for (const std::string& fault : ControlFaults(part, kWidth, kHeight)) ADD_FAILURE() << fault;
  for (std::size_t i = 0; i < part.size(); ++i)
    for (std::size_t j = i + 1; j < part.size(); ++j) {
      const Node &a = part[i], &b = part[j];
      if (a.role != "list item" || b.role != "list item") continue;
      EXPECT_TRUE(a.y + a.height <= b.y + 0.5 || b.y + b.height <= a.y + 0.5) << a.name << " over " << b.name;
    }
}

// Help, chosen in the tools' list, opens as a sheet: a window of its own
// centred on the app's, as a window manager centres a modal dialog,
// titled by what it shows, its controls named, whole in it and over no
// other. Its Getting Started row opens the document among the app's
// resources, which only then joins Recent.
TEST_F(DesktopWindow, HelpOpensAsASheetCentredOnTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  std::vector<Node> tree = TreeWhen([](const auto& t) { return Find(t, "push button", "Tools") != nullptr; });
  ASSERT_FALSE(tree.empty()) << Errors();
  const Node tools = *Find(tree, "push button", "Tools");
  Click(tools.MidX(), tools.MidY());
  Node help;
  tree = TreeWhen([&](const auto& t) {
    const Node* now = Find(t, "list item", "Help");
    const bool still = now && now->x == help.x && now->y == help.y;
    if (now) help = *now;
    return still && help.x == 0;
  });
  ASSERT_FALSE(tree.empty()) << "the tools' list did not come\n" << Listing(ReadTree(pid_));
  Click(help.MidX(), help.MidY());
  // The sheet's window: the app's other one.
  std::string sheet;
  Geometry shown;
  const bool centred = XServer::Shared().WaitFor(
      [&] {
        std::string ids;
        RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &ids);
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);)
          if (!id.empty() && id != window_) sheet = id;
        if (sheet.empty()) return false;
        shown = WindowGeometry(sheet);
        return shown.width > 1 && std::abs(shown.x + shown.width / 2 - kWidth / 2) <= 2 &&
               std::abs(shown.y + shown.height / 2 - kHeight / 2) <= 2;
      },
      300);
  ASSERT_FALSE(sheet.empty()) << "Help opened no sheet\n" << Listing(ReadTree(pid_)) << Errors();
  EXPECT_TRUE(centred) << "the sheet lies at " << shown.x << "," << shown.y << " " << shown.width << "x"
                       << shown.height;
  const std::vector<Node> part = TreeWhen(
      [&](const auto& t) { return !platform::ui::gtk::testing::WindowOfSize(t, shown.width, shown.height).empty(); });
  Shot("help", part);
  // Titled by what it shows, then the app's name, as a window manager
  // (and xdotool) finds it.
  EXPECT_EQ(XServer::Shared().WaitForWindow(walk::TitleOf("Help"), 100), sheet);
  for (const std::string& fault : ControlFaults(platform::ui::gtk::testing::WindowOfSize(part, shown.width, shown.height),
                                                shown.width, shown.height))
    ADD_FAILURE() << fault;

  // Its Getting Started row: the sheet goes and the document among the
  // app's resources opens, which Recent lists from then on and not before.
  const fs::path recents = home_ / ".local/share/folivo/RecentFiles/local";
  EXPECT_EQ(folivo::testing::ReadIfPresent(recents).find("GettingStarted"), std::string::npos)
      << "listed before it was opened: " << folivo::testing::ReadIfPresent(recents);
  Node row;
  ASSERT_FALSE(TreeWhen(
                   [&](const auto& t) {
                     for (const Node& n : t)
                       if (n.name == "Getting Started" && n.width > 0 && n.x >= shown.x && n.y >= shown.y) {
                         row = n;
                         return true;
                       }
                     return false;
                   },
                   60, true)
                   .empty())
      << "Help has no Getting Started row\n" << Listing(ReadTree(pid_, true));
  Click(row.MidX(), row.MidY());
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        std::string ids;
        RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &ids);
        return ids.find(sheet) == std::string::npos;
      },
      300))
      << "the sheet stayed";
  // The document's file names the window, as in the one-document window.
  const std::vector<Node> opened = TreeWhen([](const auto& t) {
    return std::any_of(t.begin(), t.end(), [](const Node& n) { return n.name == walk::TitleText("GettingStarted.pdf"); });
  });
  EXPECT_FALSE(opened.empty()) << Listing(ReadTree(pid_)) << Errors();
  Shot("help-getting-started", opened);
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return folivo::testing::ReadIfPresent(recents).find("GettingStarted.pdf") != std::string::npos; }, 300))
      << "Recent does not list it: " << folivo::testing::ReadIfPresent(recents);
}

// Escape closes each sheet (Help, My Account, the cloud store's page) as
// its Close, Done or Cancel would, whether the sheet's window or the
// app's has the keyboard's focus: the home screen is back.
TEST_F(DesktopWindow, EscapeClosesEachSheetWithTheFocusOnEitherWindow) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const auto home = [](const auto& t) { return Find(t, "push button", "Create folder") != nullptr; };
  ASSERT_FALSE(TreeWhen(home).empty()) << Errors();
  // The app's window on screen other than its main one: the sheet's.
  const auto sheet_window = [&] {
    std::string ids, sheet;
    RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &ids);
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);)
      if (!id.empty() && id != window_) sheet = id;
    return sheet;
  };
  // The row of the list a button opens (the tools' list, the source
  // switcher's popover), clicked once it stands still, until the sheet's
  // own way out shows. A popover's rows are read in its own space: the
  // row lies below the button by its offset in the popover.
  const auto open = [&](const std::string& button, const std::string& row, const std::string& closer) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::vector<Node> tree = TreeWhen(home);
      const Node* b = tree.empty() ? nullptr : Find(tree, "push button", button);
      if (!b) continue;
      const Node source = *b;
      Click(source.MidX(), source.MidY());
      Node at;
      const std::vector<Node> listed = TreeWhen([&](const auto& t) {
        const Node* now = Find(t, "list item", row);
        const bool still = now && now->x == at.x && now->y == at.y;
        if (now) at = *now;
        return still;
      });
      if (listed.empty()) continue;
      const auto popover =
          std::find_if(listed.begin(), listed.end(), [](const Node& n) { return n.name == "GtkPopover"; });
      if (popover != listed.end()) at.y = source.y + source.height + at.y - popover->y;
      XServer::Shared().WaitStill(kWidth, kHeight);
      Click(at.MidX(), at.MidY());
      if (!TreeWhen([&](const auto& t) { return Find(t, "push button", closer) != nullptr; }, 100).empty())
        return true;
    }
    return false;
  };
  struct Case {
    const char* button;
    const char* row;
    const char* closer;  // the sheet's own way out
    bool focus_on_sheet;
  };
  const Case cases[] = {
      {"Tools", "Help", "Close", true},
      {"Tools", "My Account", "Done", false},
      {"On This Computer", "Zefira", "Cancel", true},
      {"Tools", "Help", "Close", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + (c.focus_on_sheet ? ", the sheet focused" : ", the app's window focused"));
    ASSERT_TRUE(open(c.button, c.row, c.closer)) << "no sheet\n" << Listing(ReadTree(pid_)) << Errors();
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !sheet_window().empty(); }, 100));
    Shot(std::string("escape-") + c.row, ReadTree(pid_));
    const std::string focused = c.focus_on_sheet ? sheet_window() : window_;
    RunProgram({"xdotool", "windowfocus", "--sync", focused, "key", "Escape"});
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return sheet_window().empty(); }, 100))
        << "Escape left the sheet open\n" << Listing(ReadTree(pid_));
    EXPECT_FALSE(TreeWhen(home).empty()) << "the home screen is not back\n" << Listing(ReadTree(pid_));
  }
}

// ---- The keyboard's focus

// The nodes of one window of the tree: the frame whose name starts so and
// what lies below it.
std::vector<Node> WindowPart(const std::vector<Node>& tree, const std::string& name) {
  std::vector<Node> part;
  bool in = false;
  int start = 0;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const Node& n = tree[i];
    if (n.depth == 0) {
      in = n.name.rfind(name, 0) == 0 && part.empty();
      start = static_cast<int>(i);
    }
    if (!in) continue;
    part.push_back(n);
    // Parents counted within the part.
    part.back().parent = n.depth == 0 ? -1 : n.parent - start;
  }
  return part;
}

// What the keyboard's focus should stop at in a window's part, in reading
// order: its controls and fields on show (not a popover's, none whose
// middle lies outside what lays it out), by lines top to bottom (a node
// whose middle lies within the line's height is on it), left to right in
// each.
std::vector<Node> ReadingOrder(const std::vector<Node>& part) {
  std::vector<Node> shown;
  for (const Node& n : part) {
    // The document's pages take the focus too (the arrows scroll them).
    const bool pages = n.role == "panel" && n.name.rfind("Page ", 0) == 0 && n.name.find(" of ") != std::string::npos;
    if (!(platform::ui::gtk::testing::Actionable(n) || pages || n.role == "text" || n.role == "password text") ||
        n.in_popover ||
        n.width <= 0 || n.height <= 0 || n.states.find("disabled") != std::string::npos)
      continue;
    bool inside = true;
    for (int p = n.parent; p >= 0 && inside; p = part[p].parent)
      if (part[p].width > 0 && part[p].height > 0 && part[p].depth > 0) inside = part[p].Contains(n.MidX(), n.MidY());
    if (inside) shown.push_back(n);
  }
  std::stable_sort(shown.begin(), shown.end(), [](const Node& a, const Node& b) { return a.MidY() < b.MidY(); });
  std::vector<Node> order;
  for (std::size_t start = 0; start < shown.size();) {
    double bottom = shown[start].y + shown[start].height;
    std::size_t end = start + 1;
    for (; end < shown.size() && shown[end].MidY() < bottom; ++end) bottom = std::max(bottom, shown[end].y + shown[end].height);
    std::stable_sort(shown.begin() + static_cast<std::ptrdiff_t>(start), shown.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Node& a, const Node& b) { return a.x < b.x; });
    order.insert(order.end(), shown.begin() + static_cast<std::ptrdiff_t>(start), shown.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return order;
}

std::string Named(const Node& n) { return n.role + " \"" + n.name + "\""; }

// The node the keyboard's focus is on, as a screen reader hears it: each
// window keeps its own, and the window over the others (a sheet, an
// alert) is read last.
std::optional<Node> FocusedNode(const std::vector<Node>& tree) {
  std::optional<Node> focused;
  for (const Node& n : tree)
    if (n.depth > 0 && n.states.find("focused") != std::string::npos) focused = n;
  return focused;
}

// Every control of the home screen, of the document screen's bars, of My
// Account's sheet and of an alert is reached by Tab alone in reading order
// (the focused node read at each step: the sheet and the alert keep the
// focus inside them, and give it back when they go), drawn with a ring,
// pressed by Space or Return, and pressed as a screen reader presses it,
// through its accessible action.
TEST_F(DesktopWindow, TabReachesEveryControlAndSpaceReturnOrItsAccessibleActionPressesIt) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", home_ / "Documents" / "report.pdf");
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const auto home = [](const auto& t) { return ReportRow(t) != nullptr && Find(t, "push button", "Select Files"); };
  // The home screen with My Account's sheet gone from over it (home is in
  // the tree under the sheet as well): a press before then is the sheet's.
  const auto home_alone = [&](const auto& t) { return home(t) && !Find(t, "push button", "Done"); };
  ASSERT_FALSE(TreeWhen(home).empty()) << Errors();
  XServer::Shared().WaitStill(kWidth, kHeight);
  const auto key = [](const std::string& k) { RunProgram({"xdotool", "key", k}); };
  // The focus, once it is on that control (read as a screen reader hears it).
  const auto focus_on = [&](const std::string& role, const std::string& name, int rounds = 40) {
    return !TreeWhen([&](const auto& t) {
              const auto f = FocusedNode(t);
              return f && f->role == role && f->name == name;
            }, rounds).empty();
  };
  const auto focused_now = [&] {
    const auto f = FocusedNode(ReadTree(pid_));
    return f ? Named(*f) : std::string("nothing");
  };
  // Tab from wherever the focus is round every control of the window
  // whose frame's name starts so, in reading order and back to the
  // first; Shift+Tab then goes back one.
  const auto tab_round = [&](const std::string& frame, const std::string& what) {
    // Once the window is laid out (its controls read twice alike).
    std::vector<Node> order;
    TreeWhen([&](const auto& t) {
      std::vector<Node> now = ReadingOrder(WindowPart(t, frame));
      const bool same = now.size() > 1 && now.size() == order.size() &&
                        std::equal(now.begin(), now.end(), order.begin(), [](const Node& a, const Node& b) {
                          return a.name == b.name && a.x == b.x && a.y == b.y;
                        });
      order = std::move(now);
      return same;
    });
    ASSERT_GT(order.size(), 1u) << what << ": no controls\n" << Listing(ReadTree(pid_));
    // Into the window's order: Tab until its first control has the focus.
    for (int i = 0; i < static_cast<int>(order.size()) + 1; ++i) {
      key("Tab");
      if (focus_on(order[0].role, order[0].name, 6)) break;
    }
    ASSERT_TRUE(focus_on(order[0].role, order[0].name)) << what << ": the focus is on " << focused_now();
    for (std::size_t i = 1; i <= order.size(); ++i) {
      key("Tab");
      const Node& next = order[i % order.size()];
      ASSERT_TRUE(focus_on(next.role, next.name)) << what << ": Tab " << i << " should reach " << Named(next)
                                                  << ", the focus is on " << focused_now() << "\n" << Listing(ReadTree(pid_));
    }
    key("shift+Tab");
    ASSERT_TRUE(focus_on(order.back().role, order.back().name)) << what << ": Shift+Tab, the focus is on " << focused_now();
  };
  // Tab until that control has the focus, then the key presses it.
  const auto press_by = [&](const std::string& role, const std::string& name, const std::string& with) {
    for (int i = 0; i < 30 && !focus_on(role, name, 6); ++i) key("Tab");
    ASSERT_TRUE(focus_on(role, name)) << "Tab never reached " << role << " " << name << ", the focus is on " << focused_now();
    key(with);
  };
  const auto shows = [&](const std::string& role, const std::string& name) {
    return !TreeWhen([&](const auto& t) { return Find(t, role, name) != nullptr; }, 100).empty();
  };
  // A popover takes the keys once its surface is on the screen: a key
  // before then reaches the window under it (the tree tells of the popover
  // before its surface is mapped).
  const auto popover_mapped = [&] {
    return XServer::Shared().WaitFor(
        [&] { return !platform::ui::gtk::testing::PopoverNodesOnScreen(pid_, ReadTree(pid_, false)).empty(); }, 60);
  };
  // Escape closes the source switcher. The keys go to the app's window, as
  // a desktop's window manager gives it the focus back once a dialog of it
  // closes (the tests' X server has none); the switcher's surface may take
  // them a moment after it shows, so an Escape that found it not yet
  // listening is pressed again (Escape on the home screen does nothing), a
  // bounded number of times.
  const auto escape_closes_switcher = [&] {
    return XServer::Shared().WaitFor(
        [&] {
          RunProgram({"xdotool", "windowfocus", "--sync", window_, "key", "Escape"});
          return !TreeWhen([](const auto& t) { return !Find(t, "list item", "Recent"); }, 20).empty();
        },
        5);
  };

  // The search field, kept above the list until scrolled to: Tab reaches
  // it before the list's rows and brings it into view, and typing in it
  // searches; its Cancel ends the search.
  for (int i = 0; i < 10 && !focus_on("text", "Search", 6); ++i) key("Tab");
  ASSERT_TRUE(focus_on("text", "Search")) << "Tab never reached the search field, the focus is on " << focused_now();
  const auto search_in_view = [](const auto& t) {
    const Node* field = Find(t, "text", "Search");
    const Node* list = Find(t, "list", "On This Computer");
    return field && list && list->Contains(field->MidX(), field->MidY());
  };
  ASSERT_FALSE(TreeWhen(search_in_view).empty()) << "the search field the focus reached is out of sight\n"
                                                 << Listing(ReadTree(pid_));
  RunProgram({"xdotool", "type", "--delay", "60", "\u00e9t\u00e9"});
  ASSERT_FALSE(TreeWhen([](const auto& t) { return !ReportRow(t); }).empty()) << "typing did not search\n"
                                                                              << Listing(ReadTree(pid_));
  XServer::Shared().WaitStill(kWidth, kHeight);
  Shot("focus-search", ReadTree(pid_));
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "Cancel", "Return"));
  ASSERT_FALSE(TreeWhen(home).empty()) << "Cancel did not end the search\n" << Listing(ReadTree(pid_));

  // The home screen, then a press of each of its controls.
  ASSERT_NO_FATAL_FAILURE(tab_round("On This Computer", "the home screen"));
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "Create folder", "Return"));
  Shot("focus-create-folder", ReadTree(pid_));
  // The alert's controls, its field first, round within it.
  ASSERT_TRUE(shows("dialog", walk::TitleText("Enter a name"))) << Listing(ReadTree(pid_));
  ASSERT_NO_FATAL_FAILURE(tab_round("Enter a name", "the new folder's alert"));
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "Cancel", "space"));
  ASSERT_TRUE(focus_on("push button", "Create folder")) << "the alert did not give the focus back: " << focused_now();
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "On This Computer", "space"));
  ASSERT_TRUE(shows("list item", "Recent")) << "Space did not open the source switcher";
  ASSERT_TRUE(popover_mapped()) << "the switcher's surface did not show";
  ASSERT_TRUE(escape_closes_switcher()) << "Escape left the switcher";
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "Select Files", "Return"));
  ASSERT_TRUE(TreeWhen([](const auto& t) { return !Find(t, "push button", "Select Files"); }).size())
      << "Return did not choose Select Files\n" << Listing(ReadTree(pid_));
  Shot("focus-select-files", ReadTree(pid_));
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "Cancel", "Return"));
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "Tools", "space"));
  ASSERT_TRUE(shows("list item", "My Account")) << "Space did not open the tools";
  ASSERT_NO_FATAL_FAILURE(press_by("list item", "My Account", "Return"));
  ASSERT_TRUE(shows("push button", "Done")) << "Return did not open My Account";
  Shot("focus-my-account", ReadTree(pid_));
  // My Account's sheet keeps the focus in it.
  ASSERT_NO_FATAL_FAILURE(tab_round("My Account", "My Account's sheet"));
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "Done", "space"));
  ASSERT_FALSE(TreeWhen(home_alone).empty()) << "Space on Done left My Account open\n" << Listing(ReadTree(pid_));
  // The tools list that opened it hid on the way: the focus goes back to
  // the button that opened the list.
  ASSERT_TRUE(focus_on("push button", "Tools")) << "My Account gave the focus back to " << focused_now();

  // The document screen's bars.
  const std::string report = ReportRow(TreeWhen(home))->name;
  ASSERT_NO_FATAL_FAILURE(press_by("list item", report, "Return"));
  ASSERT_TRUE(shows("push button", "Share")) << "Return did not open the document\n" << Listing(ReadTree(pid_));
  XServer::Shared().WaitStill(kWidth, kHeight);
  Shot("focus-document", ReadTree(pid_));
  ASSERT_NO_FATAL_FAILURE(tab_round("", "the document screen"));
  ASSERT_NO_FATAL_FAILURE(press_by("push button", "Back", "Return"));
  ASSERT_FALSE(TreeWhen(home).empty()) << "Return on Back did not lead home\n" << Listing(ReadTree(pid_));

  // The same controls pressed through their accessible actions.
  using platform::ui::gtk::testing::PressByAction;
  ASSERT_TRUE(PressByAction(pid_, "push button", "Create folder"));
  ASSERT_TRUE(shows("dialog", walk::TitleText("Enter a name")));
  ASSERT_TRUE(PressByAction(pid_, "push button", "Cancel"));
  ASSERT_TRUE(TreeWhen([](const auto& t) { return !Find(t, "dialog", walk::TitleText("Enter a name")); }).size()) << "the alert's Cancel did nothing";
  ASSERT_TRUE(PressByAction(pid_, "push button", "On This Computer"));
  ASSERT_TRUE(shows("list item", "Recent"));
  ASSERT_TRUE(popover_mapped()) << "the switcher's surface did not show";
  ASSERT_TRUE(escape_closes_switcher()) << "Escape left the switcher";
  ASSERT_TRUE(PressByAction(pid_, "push button", "Tools"));
  ASSERT_TRUE(shows("list item", "My Account"));
  ASSERT_TRUE(PressByAction(pid_, "list item", "My Account"));
  ASSERT_TRUE(shows("push button", "Done"));
  ASSERT_TRUE(PressByAction(pid_, "push button", "Done"));
  ASSERT_FALSE(TreeWhen(home_alone).empty()) << "Done's action left My Account open\n" << Listing(ReadTree(pid_));
  XServer::Shared().WaitStill(kWidth, kHeight);
  ASSERT_TRUE(PressByAction(pid_, "list item", report));
  ASSERT_TRUE(shows("push button", "Share"));
  ASSERT_TRUE(PressByAction(pid_, "push button", "Back"));
  ASSERT_FALSE(TreeWhen(home).empty()) << "Back's action did not lead home";
  ASSERT_TRUE(PressByAction(pid_, "push button", "Select Files"));
  ASSERT_TRUE(TreeWhen([](const auto& t) { return !Find(t, "push button", "Select Files"); }).size());
}

// ---- The top bar's title

// A top bar as a screen reader reads it: the labels and the controls
// whose middle lies in the band of anchor, a control of the bar (Tools in
// the window's, Close in a popover's), in anchor's part of the tree.
struct Bar {
  std::vector<Node> titles, controls;
};

Bar BarAround(const std::vector<Node>& tree, const Node& anchor) {
  Bar bar;
  for (const Node& n : tree) {
    if (n.in_popover != anchor.in_popover || n.width <= 0 || n.height <= 0) continue;
    if (n.MidY() < anchor.y || n.MidY() > anchor.y + anchor.height) continue;
    if (n.role == "label") bar.titles.push_back(n);
    else if (platform::ui::gtk::testing::Actionable(n)) bar.controls.push_back(n);
  }
  return bar;
}

std::string Place(const Node& n) {
  return "\"" + n.name + "\" at " + std::to_string(static_cast<int>(n.x)) + "," + std::to_string(static_cast<int>(n.y)) +
         " " + std::to_string(static_cast<int>(n.width)) + "x" + std::to_string(static_cast<int>(n.height));
}

// What is wrong with the bar's title as the tree tells it: not one label,
// not the one named title, one over a control of the bar, one reaching
// past the bar's ends (left to right).
std::vector<std::string> TitleFaults(const Bar& bar, const std::string& title, double left, double right) {
  std::vector<std::string> faults;
  if (bar.titles.size() != 1) {
    std::string shown;
    for (const Node& t : bar.titles) shown += " " + Place(t);
    faults.push_back(std::to_string(bar.titles.size()) + " titles in the bar:" + shown);
  }
  for (const Node& t : bar.titles) {
    if (t.name != title) faults.push_back("the bar says " + Place(t) + ", not \"" + title + "\"");
    if (t.x < left - 0.5 || t.x + t.width > right + 0.5) faults.push_back("past the bar's ends: " + Place(t));
    for (const Node& c : bar.controls) {
      const double ox = std::min(t.x + t.width, c.x + c.width) - std::max(t.x, c.x);
      const double oy = std::min(t.y + t.height, c.y + c.height) - std::max(t.y, c.y);
      if (ox > 1 && oy > 1) faults.push_back("the title " + Place(t) + " over " + c.role + " " + Place(c));
    }
  }
  return faults;
}

// The title's ink (dark text on the bar's light grey) as drawn in the
// label's place on the screen: each mark, a run of columns with ink, and
// the rows its ink spans; the ink of the label's band outside both the
// label and the bar's controls; whether ink touches the label's trailing
// end (text that runs on past its place, cut there instead of ending in
// an ellipsis; the leading end is where left-to-right text starts).
struct Ink {
  struct Mark {
    int x0, x1, y0, y1;
  };
  std::vector<Mark> marks;
  int astray = 0;
  bool at_end = false;
};

// The band runs from left to right (a popover's bar: the popover's
// width), else across the screen.
Ink InkOf(const platform::Image& screen, const Node& title, const std::vector<Node>& controls, int left = 0,
          int right = -1) {
  if (right < 0) right = static_cast<int>(screen.width());
  const auto dark = [&](int x, int y) {
    const auto p = platform::ui::testing::PixelAt(screen, x, y);
    return p.r < 110 && p.g < 110 && p.b < 110;
  };
  const int x0 = static_cast<int>(std::ceil(title.x)), x1 = static_cast<int>(title.x + title.width);
  const int y0 = static_cast<int>(std::ceil(title.y)), y1 = static_cast<int>(title.y + title.height);
  Ink ink;
  for (int y = y0; y < y1; ++y)
    for (int x = std::max(0, left); x < std::min(right, static_cast<int>(screen.width())); ++x) {
      if (!dark(x, y) || (x >= x0 && x < x1)) continue;
      const bool in_control = std::any_of(controls.begin(), controls.end(), [&](const Node& c) { return c.Contains(x, y); });
      ink.astray += !in_control;
    }
  for (int y = y0; y < y1; ++y) ink.at_end = ink.at_end || dark(x1 - 1, y);
  std::optional<Ink::Mark> mark;
  for (int x = x0; x <= x1; ++x) {
    int top = y1, bottom = -1;
    for (int y = y0; y < y1 && x < x1; ++y)
      if (dark(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
    if (bottom >= 0) {
      if (!mark) mark = Ink::Mark{x, x, top, bottom};
      mark->x1 = x;
      mark->y0 = std::min(mark->y0, top);
      mark->y1 = std::max(mark->y1, bottom);
    } else if (mark) {
      ink.marks.push_back(*mark);
      mark.reset();
    }
  }
  return ink;
}

// Whether the ink ends in an ellipsis: three dots, small marks on one
// line at its foot, evenly spaced.
bool EndsInEllipsis(const Ink& ink) {
  if (ink.marks.size() < 4) return false;
  const auto& m = ink.marks;
  const std::size_t n = m.size();
  for (std::size_t i = n - 3; i < n; ++i)
    if (m[i].x1 - m[i].x0 > 4 || m[i].y1 - m[i].y0 > 4 || std::abs(m[i].y1 - m[n - 1].y1) > 1) return false;
  const int first_gap = m[n - 2].x0 - m[n - 3].x0, second_gap = m[n - 1].x0 - m[n - 2].x0;
  // Letters before it stand taller than a dot (the mark just before may
  // be a comma or a full stop where the text was cut).
  const bool letters = std::any_of(m.begin(), m.end() - 3, [](const Ink::Mark& k) { return k.y1 - k.y0 > 4; });
  return letters && std::abs(first_gap - second_gap) <= 1;
}

class TopBarTitle : public DesktopWindow {
 protected:
  // The window's top bar once it says title and stands still (two reads
  // alike: a screen sliding in moves it), checked as the tree and the
  // screen show it: one title, over no control, within the window;
  // drawn in its place only, ellipsized when asked for; and no control of
  // the window at fault. The tree read.
  std::vector<Node> ExpectOneTitle(const std::string& title, const std::string& shot, bool ellipsized = false,
                                   int width = kWidth, int height = kHeight) {
    std::string before;
    const auto bar_of = [](const std::vector<Node>& t) -> std::optional<Bar> {
      const Node* tools = Find(t, "push button", "Tools");
      if (!tools || tools->in_popover) return std::nullopt;
      return BarAround(t, *tools);
    };
    std::vector<Node> tree = TreeWhen(
        [&](const std::vector<Node>& t) {
          const auto bar = bar_of(t);
          if (!bar) return false;
          std::string now;
          for (const Node& n : bar->titles) now += Place(n) + ";";
          for (const Node& n : bar->controls) now += Place(n) + ";";
          const bool still = now == before;
          before = now;
          return still && std::any_of(bar->titles.begin(), bar->titles.end(),
                                      [&](const Node& n) { return n.name == title; });
        },
        200);
    EXPECT_FALSE(tree.empty()) << "the bar never said \"" << title << "\"\n" << Listing(ReadTree(pid_)) << Errors();
    if (tree.empty()) return tree;
    const platform::Image screen = XServer::Shared().WaitStill(width, height);
    Shot(shot, tree);
    const Bar bar = *bar_of(tree);
    for (const std::string& fault : TitleFaults(bar, title, 0, width)) ADD_FAILURE() << fault << "\n" << Listing(tree);
    for (const std::string& fault : ControlFaults(platform::ui::gtk::testing::WindowOfSize(tree, width, height), width, height))
      ADD_FAILURE() << fault;
    if (bar.titles.size() != 1) return tree;
    const Ink ink = InkOf(screen, bar.titles.front(), bar.controls);
    EXPECT_FALSE(ink.marks.empty()) << "the title " << Place(bar.titles.front()) << " is not drawn";
    EXPECT_EQ(ink.astray, 0) << "ink beside the title, over none of the bar's controls";
    EXPECT_FALSE(ink.at_end) << "the title is drawn on past its place " << Place(bar.titles.front());
    EXPECT_EQ(EndsInEllipsis(ink), ellipsized)
        << "\"" << title << "\" drawn in " << ink.marks.size() << " marks, "
        << (ellipsized ? "not ending in an ellipsis" : "ending in an ellipsis");
    return tree;
  }
  // A click on the centre of the control of that role whose name starts
  // with name (a file's row goes on with its date and size), once the tree
  // has it.
  void ClickOn(const std::string& role, const std::string& name) {
    Node found;
    const std::vector<Node> tree = TreeWhen([&](const std::vector<Node>& t) {
      for (const Node& n : t)
        if (n.role == role && n.name.rfind(name, 0) == 0 && n.width > 0 && !n.in_popover &&
            n.states.find("disabled") == std::string::npos) {
          found = n;
          return true;
        }
      return false;
    });
    ASSERT_FALSE(tree.empty()) << "no " << role << " \"" << name << "\"\n" << Listing(ReadTree(pid_));
    Click(found.MidX(), found.MidY());
  }
};

// The app started on a document with files attached, as a user starts
// it: its top bar names the document; the attachments' list, then each
// attachment opened in turn from it (three text files previewed, a PDF
// read as a document; Back between), name each screen in
// their turn, one title at a time, never the one before it beside or
// under it, over no button.
TEST_F(TopBarTitle, AnAttachmentAndEachPreviewInTurnShowOneTitleAtATime) {
  const fs::path folder = dir_.path() / "files";
  fs::create_directories(folder);
  const std::vector<std::string> files = {"minutes.txt", "agenda.txt", "budget.txt", "annex.pdf"};
  const fs::path document = window_test_documents::SampleWithAttachments(folder, "attached.pdf", files);
  if (document.empty()) GTEST_SKIP() << "no qpdf to attach files";
  ASSERT_NO_FATAL_FAILURE(StartApp({document.string()}));
  ExpectOneTitle("attached.pdf", "title-document");
  ASSERT_NO_FATAL_FAILURE(ClickOn("push button", "Attachments"));
  ExpectOneTitle("Attachments", "title-attachments");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_NO_FATAL_FAILURE(ClickOn("list item", file));
    ExpectOneTitle(file, "title-" + file);
    ASSERT_NO_FATAL_FAILURE(ClickOn("push button", "Back"));
    ExpectOneTitle("Attachments", "title-back-from-" + file);
  }
  ASSERT_NO_FATAL_FAILURE(ClickOn("push button", "Back"));
  ExpectOneTitle("attached.pdf", "title-document-again");
}

// Files of the documents folder that are not PDFs, previewed one after
// another from the home screen's list (Back between): each preview's bar
// names its file alone.
TEST_F(TopBarTitle, PreviewsOpenedOneAfterAnotherShowOneTitleAtATime) {
  const std::vector<std::string> files = {"first notes.txt", "second notes.txt", "third notes.txt"};
  for (const std::string& file : files) std::ofstream(home_ / "Documents" / file) << "The text of " << file << ".\n";
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_FALSE(TreeWhen([](const auto& t) { return Find(t, "push button", "Create folder") != nullptr; }).empty())
      << Errors();
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_NO_FATAL_FAILURE(ClickOn("list item", file));
    ExpectOneTitle(file, "title-preview-" + file.substr(0, file.find(' ')));
    ASSERT_NO_FATAL_FAILURE(ClickOn("push button", "Back"));
    ASSERT_FALSE(TreeWhen([&](const auto& t) {
                   return Find(t, "push button", "Create folder") != nullptr;
                 }, 200).empty())
        << "Back did not lead home from " << file << "\n" << Listing(ReadTree(pid_));
  }
}

// A document whose file name is far longer than the bar, opened as a user
// opens it: its one title is ellipsized between the bar's buttons at each
// of three sizes, over none of them.
TEST_F(TopBarTitle, AVeryLongFileNameIsEllipsizedBetweenTheBarsButtons) {
  const std::string name =
      "The quarterly minutes of the committee for the renovation of the old harbour warehouses, with every annex, "
      "letter and drawing the members asked for.pdf";
  fs::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf", home_ / "Documents" / name);
  ASSERT_NO_FATAL_FAILURE(StartApp({(home_ / "Documents" / name).string()}));
  ExpectOneTitle(name, "title-long", true);
  for (const platform::ui::gtk::testing::WindowSize size :
       std::vector<platform::ui::gtk::testing::WindowSize>{{420, 640}, {800, 600}}) {
    const std::string named = std::to_string(size.width) + "x" + std::to_string(size.height);
    SCOPED_TRACE(named);
    RunProgram({"xdotool", "windowsize", "--sync", window_, std::to_string(size.width), std::to_string(size.height)});
    ASSERT_FALSE(TreeWhen([&](const auto& t) {
                   return !platform::ui::gtk::testing::WindowOfSize(t, size.width, size.height).empty();
                 }, 200).empty())
        << "the window did not take the size";
    ExpectOneTitle(name, "title-long-" + named, true, size.width, size.height);
  }
}

// An outline entry's level, opened by its arrow in Bookmarks' popover:
// the popover's bar shows the way back (Bookmarks), the entry's title
// alone and ellipsized, and Close, the title over neither button.
TEST_F(TopBarTitle, AnOutlineLevelsBarShowsItsTitleAloneBetweenBookmarksAndClose) {
  const std::string chapter = "Chapter one, on the long history of the harbour and of everyone who worked there";
  const fs::path document = home_ / "Documents" / "outlined.pdf";
  std::ofstream(document, std::ios::binary) << window_test_documents::OutlinedPdf(chapter);
  ASSERT_NO_FATAL_FAILURE(StartApp({document.string()}));
  ExpectOneTitle("outlined.pdf", "title-outlined");
  ASSERT_NO_FATAL_FAILURE(ClickOn("push button", "Bookmarks"));
  const auto named = [](const std::vector<Node>& part, const std::string& role, const std::string& name) -> const Node* {
    for (const Node& n : part)
      if (n.role == role && n.name == name && n.width > 0) return &n;
    return nullptr;
  };
  // The popover's top level on the screen, standing still (it may be
  // moved once placed), then its chapter's arrow (named for the chapter)
  // clicked where drawn.
  const std::string chevron = "Show bookmarks nested in " + chapter;
  std::vector<Node> part;
  std::string before;
  const auto settled = [&](const std::function<bool(const std::vector<Node>&)>& wanted) {
    before.clear();
    return !TreeWhen(
                [&](const std::vector<Node>& t) {
                  part = platform::ui::gtk::testing::PopoverNodesOnScreen(pid_, t);
                  if (part.empty() || !wanted(part)) return false;
                  const std::string now = Listing(part);
                  const bool still = now == before;
                  before = now;
                  return still;
                },
                200)
                .empty();
  };
  ASSERT_TRUE(settled([&](const auto& p) { return named(p, "push button", chevron) != nullptr; }))
      << "Bookmarks opened no outline\n" << Listing(ReadTree(pid_));
  XServer::Shared().WaitStill(kWidth, kHeight);
  const Node arrow = *named(part, "push button", chevron);
  Click(arrow.MidX(), arrow.MidY());
  // The chapter's level in, standing still (it slides).
  ASSERT_TRUE(settled([&](const auto& p) {
    return named(p, "push button", "Close") && named(p, "label", "Section Two") &&
           !named(p, "push button", chevron);
  })) << "the arrow did not open the chapter's level\n"
      << Listing(ReadTree(pid_));
  const platform::Image screen = XServer::Shared().WaitStill(kWidth, kHeight);
  Shot("title-outline-level", part);
  const Node& popover = part.front();
  const Bar bar = BarAround(part, *named(part, "push button", "Close"));
  EXPECT_NE(std::find_if(bar.controls.begin(), bar.controls.end(), [](const Node& n) { return n.name == "Bookmarks"; }),
            bar.controls.end())
      << "no way back to the top level in the popover's bar\n" << Listing(part);
  for (const std::string& fault : TitleFaults(bar, chapter, popover.x, popover.x + popover.width))
    ADD_FAILURE() << fault << "\n" << Listing(part);
  for (const std::string& fault : ControlFaults(part, popover.width, popover.height)) ADD_FAILURE() << fault;
  if (bar.titles.size() != 1) return;
  // The popover's own band, its frame's edge left out.
  const Ink ink = InkOf(screen, bar.titles.front(), bar.controls, static_cast<int>(popover.x) + 2,
                        static_cast<int>(popover.x + popover.width) - 2);
  EXPECT_FALSE(ink.marks.empty()) << "the title is not drawn";
  EXPECT_EQ(ink.astray, 0) << "ink beside the title, over none of the bar's controls";
  EXPECT_FALSE(ink.at_end) << "the title is drawn on past its place " << Place(bar.titles.front());
  EXPECT_TRUE(EndsInEllipsis(ink)) << "the chapter's long title does not end in an ellipsis";
}


// A one-page document whose outline has one top-level entry a title, each
// written as a PDF writes text beyond its own encoding (UTF-16BE, its hex
// given beside the title).
struct ScriptTitle {
  std::string text, utf16_hex;
};
std::string OutlineOfTitles(const std::vector<ScriptTitle>& titles) {
  const int count = static_cast<int>(titles.size());
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
      "<< /Length 0 >>\nstream\n\nendstream",
      "<< /Type /Outlines /First 6 0 R /Last " + std::to_string(5 + count) + " 0 R /Count " +
          std::to_string(count) + " >>"};
  for (int i = 0; i < count; ++i) {
    std::string item = "<< /Title <FEFF" + titles[i].utf16_hex + "> /Parent 5 0 R";
    if (i > 0) item += " /Prev " + std::to_string(5 + i) + " 0 R";
    if (i + 1 < count) item += " /Next " + std::to_string(7 + i) + " 0 R";
    objects.push_back(item + " /Dest [3 0 R /Fit] >>");
  }
  return folivo::testing::WritePdf(objects);
}

// An outline and a file name in Cyrillic, Greek, Chinese and Arabic and
// with a check mark, as a user meets them: the top bar names the file,
// drawn, and Bookmarks lists each entry as `folivo outline` prints it, each
// drawn in its row (screenshots "title-scripts" and "outline-scripts").
TEST_F(TopBarTitle, AnOutlineAndAFileNameInEveryScriptShowAsFolivoOutlinePrintsThem) {
  const std::vector<ScriptTitle> titles = {
      {"Глава первая", "0413043B0430043204300020043F0435044004320430044F"},
      {"Κεφάλαιο δεύτερο", "039A03B503C603AC03BB03B103B903BF002003B403B503CD03C403B503C103BF"},
      {"第三章 总结", "7B2C4E097AE00020603B7ED3"},
      {"الفصل الرابع", "062706440641063506440020062706440631062706280639"},
      {"Erledigt ✓", "00450072006C0065006400690067007400202713"},
  };
  const std::string name = "Глава-π ✓.pdf";
  const fs::path document = home_ / "Documents" / name;
  std::ofstream(document, std::ios::binary) << OutlineOfTitles(titles);
  // What the command line prints, a title a line before its " -> page".
  std::string printed;
  ASSERT_EQ(RunProgram({FOLIVO_EXECUTABLE, "outline", document.string()}, &printed), 0) << printed;
  std::vector<std::string> outline;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) outline.push_back(line.substr(0, line.find(" -> ")));
  std::vector<std::string> written;
  for (const ScriptTitle& t : titles) written.push_back(t.text);
  ASSERT_EQ(outline, written) << printed;

  ASSERT_NO_FATAL_FAILURE(StartApp({document.string()}));
  ExpectOneTitle(name, "title-scripts");
  ASSERT_NO_FATAL_FAILURE(ClickOn("push button", "Bookmarks"));
  // Bookmarks' popover on the screen with every entry, standing still.
  std::vector<Node> part;
  std::string before;
  const auto lists_all = [&](const std::vector<Node>& p) {
    return std::all_of(outline.begin(), outline.end(), [&](const std::string& title) {
      return std::any_of(p.begin(), p.end(), [&](const Node& n) { return n.name == title && n.width > 0; });
    });
  };
  ASSERT_FALSE(TreeWhen(
                   [&](const std::vector<Node>& t) {
                     part = platform::ui::gtk::testing::PopoverNodesOnScreen(pid_, t);
                     if (!lists_all(part)) return false;
                     const std::string now = Listing(part);
                     const bool still = now == before;
                     before = now;
                     return still;
                   },
                   200)
                   .empty())
      << "Bookmarks does not list the outline as folivo outline prints it:\n"
      << printed << Listing(ReadTree(pid_));
  const platform::Image screen = XServer::Shared().WaitStill(kWidth, kHeight);
  Shot("outline-scripts", part);
  // Each entry's text is drawn in its row: dark marks inside its place.
  for (const std::string& title : outline) {
    const Node& entry = *std::find_if(part.begin(), part.end(), [&](const Node& n) { return n.name == title; });
    int dark = 0;
    for (int y = std::max(0, static_cast<int>(entry.y)); y < std::min<int>(kHeight, entry.y + entry.height); ++y)
      for (int x = std::max(0, static_cast<int>(entry.x)); x < std::min<int>(kWidth, entry.x + entry.width); ++x)
        dark += platform::ui::testing::PixelAt(screen, x, y).r < 100;
    EXPECT_GT(dark, 20) << "\"" << title << "\" is not drawn at " << Place(entry);
  }
}
}  // namespace
}  // namespace folivo::view::desktop_window_test
