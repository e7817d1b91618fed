// folivo-view's home screen (the file browser), its tools' list and its
// document screen at a desktop, as a new user meets them and as a screen
// reader reads them (platform/ui-gtk/testing/accessible_tree.h), under the
// tests' X server (no window manager): every control has a name; a press
// at the centre of each button in the window reaches that button (it
// reads as pressed; the pointer then leaves before the release, so
// nothing acts), Create folder's click opens its dialog centred on the
// window, Help's sheet opens centred on it too, a file row's click opens
// the file; the source switcher's rows
// are named and its popover stands against its button with no black
// corners; the home and document screens follow their window to three
// sizes, no control cut off by the window or lying over another.
// FOLIVO_GTK_SHOTS keeps the screens taken (and the trees read) in the
// test's temporary folder.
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"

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
    std::vector<std::string> changes;
    for (const std::string& e : XServer::Shared().Environment())
      if (e.rfind("GTK_A11Y", 0) != 0 && e.rfind("NO_AT_BRIDGE", 0) != 0) changes.push_back(e);
    const std::string home = home_.string();
    for (const std::string& e :
         {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
          "XDG_STATE_HOME=" + home + "/.local/state", "XDG_CACHE_HOME=" + home + "/.cache",
          "XDG_RUNTIME_DIR=" + (dir_.path() / "run").string(), std::string("XDG_DOCUMENTS_DIR"),
          std::string("GTK_A11Y=atspi"), std::string("NO_AT_BRIDGE"), std::string("DBUS_SESSION_BUS_ADDRESS"),
          std::string("LANG=en_US.UTF-8"), std::string("UIAutomationRunning=1")})
      changes.push_back(e);
    std::vector<std::string> argv = {platform::ui::testing::FindProgram("dbus-run-session"), "--", kViewer};
    argv.insert(argv.end(), args.begin(), args.end());
    shell_ = StartProgram(argv, ChangedEnvironment(changes), (dir_.path() / "out").string(), (dir_.path() / "err").string());
    ASSERT_GT(shell_, 0);
    window_ = XServer::Shared().WaitForWindow("Folivo$", 1200);
    ASSERT_FALSE(window_.empty()) << Errors();
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
    std::string pid;
    RunProgram({"xdotool", "getwindowpid", window_}, &pid);
    pid_ = std::atoi(pid.c_str());
    ASSERT_GT(pid_, 0);
  }
  std::string Errors() const {
    std::ifstream in(dir_.path() / "err");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The tree once wanted holds (polled a bounded number of times); empty
  // when it never does.
  std::vector<Node> TreeWhen(const std::function<bool(const std::vector<Node>&)>& wanted, int rounds = 60) {
    std::vector<Node> tree;
    const bool reached = XServer::Shared().WaitFor(
        [&] {
          tree = ReadTree(pid_);
          return !tree.empty() && wanted(tree);
        },
        rounds);
    return reached ? tree : std::vector<Node>{};
  }
  void Shot(const std::string& name, const std::vector<Node>& tree) {
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    SavePng(::testing::TempDir() + "desktop-" + name + ".png", platform::ui::testing::ScreenTopLeft(1280, 1024));
    std::ofstream(::testing::TempDir() + "desktop-" + name + ".txt") << Listing(tree);
  }

  // The app with a document in its documents folder, opened by a click on
  // its row: the document screen's tree once it shows, in *tree.
  void OpenReport(std::vector<Node>* tree) {
    FOLIVO_CORPUS_OR_SKIP(corpus);
    fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", home_ / "Documents" / "report.pdf");
    ASSERT_NO_FATAL_FAILURE(StartApp());
    const auto row = [](const std::vector<Node>& t) -> const Node* {
      for (const Node& n : t)
        if (n.role == "list item" && n.name.rfind("report.pdf", 0) == 0 && n.width > 0) return &n;
      return nullptr;
    };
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
  const std::string dialog = XServer::Shared().WaitForWindow("^Enter a name$", 600);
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
  RunProgram({"xdotool", "windowfocus", "--sync", dialog});
  RunProgram({"xdotool", "key", "Escape"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow("^Enter a name$", 1).empty(); }, 100));
}

// The document screen, reached by a click on the file's row: its controls
// named, each answering a press at its centre.
TEST_F(DesktopWindow, TheDocumentScreensControlsAreNamedAndAnswerAtTheirCentres) {
  std::vector<Node> tree;
  ASSERT_NO_FATAL_FAILURE(OpenReport(&tree));
  if (IsSkipped()) return;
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
  ASSERT_NO_FATAL_FAILURE(OpenReport(&tree));
  if (IsSkipped()) return;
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
// centred on the app's, as a window manager centres a modal dialog, its
// controls named, whole in it and over no other.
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
  for (const std::string& fault : ControlFaults(platform::ui::gtk::testing::WindowOfSize(part, shown.width, shown.height),
                                                shown.width, shown.height))
    ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace folivo::view::desktop_window_test
