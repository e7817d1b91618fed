// The ways back out of the reader's screens, tried as a user would, under
// the tests' X server in a session of its own (a session bus with its
// accessibility bus, so that the controls are found by their names as a
// screen reader finds them):
//   - A document's attachments: the list over the pages, an attachment's
//     preview over the list; Back, Escape and Alt+Left go one level up
//     (preview to list, list to pages) and never close the window.
// FOLIVO_VIEW_TEST_SCREENSHOTS names a folder for the screens to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"

namespace folivo::view::leading_back_window_test {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

struct Node {
  std::string role, name, states;
  int x = 0, y = 0, width = 0, height = 0;
};
using Tree = std::vector<Node>;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The control of that role and name on screen and taking input (the widest
// of its name).
const Node* Find(const Tree& tree, const std::string& role, const std::string& name) {
  const Node* found = nullptr;
  for (const Node& n : tree)
    if (n.role == role && n.name == name && n.width > 0 && n.height > 0 &&
        n.states.find("disabled") == std::string::npos && (!found || n.width > found->width))
      found = &n;
  return found;
}

// The top bar of the screen on show: Tools and Back at its left, the
// title beside them.
bool BarShows(const Tree& tree, const std::string& title) {
  const Node* tools = Find(tree, "push button", "Tools");
  const Node* back = Find(tree, "push button", "Back");
  const Node* label = Find(tree, "label", title);
  return tools && back && label && tools->y < 10 && back->y < 10 && label->y < 10 && back->x > tools->x &&
         label->x > back->x;
}

class LeadingBackWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
    if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
    XServer::Shared().Export();
    // An accessibility bus an earlier test's session named on the root
    // window would be asked before this session's.
    if (!FindProgram("xprop").empty()) RunProgram({"xprop", "-root", "-remove", "AT_SPI_BUS"});
    home_ = dir_.path() / "home";
    run_ = dir_.path() / "run";
    for (const fs::path& folder : {home_ / "Documents", home_ / ".config", run_}) fs::create_directories(folder);
    fs::permissions(run_, fs::perms::owner_all);
    std::vector<std::string> bus_environment = Environment();
    std::erase_if(bus_environment, [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; });
    bus_environment.push_back("DISPLAY");
    const std::string address_file = (dir_.path() / "bus").string();
    bus_ = StartProgram({FindProgram("dbus-daemon"), "--session", "--nofork", "--print-address=1"},
                        ChangedEnvironment(bus_environment), address_file, (dir_.path() / "bus.err").string());
    ASSERT_GT(bus_, 0);
    ASSERT_TRUE(XServer::Shared().WaitFor([&] {
      std::ifstream in(address_file);
      std::getline(in, address_);
      return !address_.empty();
    }));
  }
  void TearDown() override {
    for (pid_t* pid : {&app_, &bus_}) {
      if (*pid <= 0) continue;
      kill(*pid, SIGTERM);
      int status = 0;
      waitpid(*pid, &status, 0);
      *pid = 0;
    }
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (const std::string& e : XServer::Shared().Environment())
      if (e.rfind("GTK_A11Y", 0) != 0 && e.rfind("NO_AT_BRIDGE", 0) != 0) env.push_back(e);
    const std::string home = home_.string();
    for (const std::string& entry :
         {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
          "XDG_STATE_HOME=" + home + "/.local/state", "XDG_CACHE_HOME=" + home + "/.cache",
          "XDG_RUNTIME_DIR=" + run_.string(), std::string("GTK_A11Y=atspi"), std::string("NO_AT_BRIDGE"),
          std::string("XDG_DOCUMENTS_DIR"), std::string("FOLIVO_VIEW_REPORTS"),
          // The first-run cards would cover the windows the tests use.
          std::string("UIAutomationRunning=1")})
      env.push_back(entry);
    if (!address_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    return env;
  }

  // folivo-view with these arguments, its window (of that title) at the
  // screen's top left, once the control named shows.
  void Start(const std::vector<std::string>& arguments, const std::string& title, const std::string& shown) {
    std::vector<std::string> argv = {FOLIVO_VIEW_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    app_ = StartProgram(argv, ChangedEnvironment(Environment()), (dir_.path() / "out").string(),
                        (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    const std::string window = XServer::Shared().WaitForWindow(title, 1200);
    ASSERT_FALSE(window.empty()) << Err();
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    ASSERT_TRUE(Until([&](const Tree& tree) { return Find(tree, "push button", shown); }, 60)) << Err();
  }

  // The app's accessible tree, every window of it, where each node stands
  // on screen.
  Tree Nodes() const {
    std::string out;
    const fs::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
    if (RunProgram({"/usr/bin/python3", script.string(), std::to_string(app_), "*", "--screen"}, &out,
                   Environment()) != 0)
      return {};
    Tree nodes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
      f.resize(6);
      Node n;
      n.role = f[1];
      n.name = f[2];
      n.states = f[4];
      std::sscanf(f[5].c_str(), "%d,%d,%d,%d", &n.x, &n.y, &n.width, &n.height);
      nodes.push_back(n);
    }
    return nodes;
  }
  bool Until(const std::function<bool(const Tree&)>& wanted, int rounds = 40) const {
    return XServer::Shared().WaitFor([&] { return wanted(Nodes()); }, rounds);
  }
  // Clicks the control once it is there, again a bounded number of times
  // until the screen it leads to shows (waited for as long as rounds say:
  // a click again on a screen still on its way would undo the first, as a
  // tap on an extraction's progress cancels it).
  bool Click(const std::string& role, const std::string& name, const std::function<bool(const Tree&)>& leads_to,
             int rounds = 40) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Node* control = nullptr;
      Tree tree;
      XServer::Shared().WaitFor(
          [&] {
            tree = Nodes();
            control = Find(tree, role, name);
            return control != nullptr;
          },
          15);
      if (!control) continue;
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(control->x + control->width / 2),
                  std::to_string(control->y + control->height / 2), "click", "1"});
      if (Until(leads_to, rounds)) return true;
    }
    return false;
  }
  // The key, again a bounded number of times until the screen it leads to
  // shows (the pointer over the window, which then has the keys).
  bool Press(const std::string& key, const std::function<bool(const Tree&)>& leads_to) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      RunProgram({"xdotool", "mousemove", "--sync", "400", "400", "key", key});
      if (Until(leads_to)) return true;
    }
    return false;
  }
  bool Running() {
    siginfo_t info{};
    return waitid(P_PID, app_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  void Screenshot(const std::string& name) {
    if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
      RunProgram({"import", "-window", "root", (fs::path(shots) / name).string()});
  }
  std::string Err() const { return ReadText(dir_.path() / "err"); }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_, run_;
  std::string address_;
  pid_t bus_ = 0, app_ = 0;
};

// What each level shows: the pages (their toolbar), the list (its bar's
// title and the attachment's row), the preview (the attachment's name as
// the bar's title).
bool PagesShow(const Tree& tree) {
  return Find(tree, "push button", "Attachments") && Find(tree, "push button", "View mode") &&
         !Find(tree, "list", "Attachments");
}
bool ListShows(const Tree& tree) {
  return BarShows(tree, "Attachments") && Find(tree, "list item", "image.png") &&
         !Find(tree, "push button", "View mode");
}
bool PreviewShows(const Tree& tree) { return BarShows(tree, "image.png") && !Find(tree, "list", "Attachments"); }

TEST_F(LeadingBackWindow, AnAttachmentsPreviewAndListLeadBackOneLevelAtATime) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path document = dir_.path() / "attached.pdf";
  fs::copy_file(corpus / "pypdf/025-attachment/with-attachment.pdf", document);
  ASSERT_NO_FATAL_FAILURE(Start({"--document", document.string(), "--page", "1"}, "^attached.pdf$", "Attachments"));
  // Each way back: the bar's Back, Escape and Alt+Left, from the preview
  // to the list, then from the list to the pages.
  struct Way {
    std::string name;
    std::function<bool(const std::function<bool(const Tree&)>&)> back;
  };
  const std::vector<Way> ways = {
      {"Back", [&](const auto& to) { return Click("push button", "Back", to); }},
      {"Escape", [&](const auto& to) { return Press("Escape", to); }},
      {"Alt+Left", [&](const auto& to) { return Press("alt+Left", to); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(Click("push button", "Attachments", ListShows)) << Err();
    Screenshot("attachments-list-" + way.name + ".png");
    // The attachment is extracted, then opened: a while under load.
    ASSERT_TRUE(Click("list item", "image.png", PreviewShows, 200)) << Err();
    Screenshot("attachments-preview-" + way.name + ".png");
    ASSERT_TRUE(way.back(ListShows)) << "the preview did not lead back to the list: " << Err();
    ASSERT_TRUE(way.back(PagesShow)) << "the list did not lead back to the pages: " << Err();
    Screenshot("attachments-back-" + way.name + ".png");
    ASSERT_TRUE(Running()) << "the window closed: " << Err();
  }
  EXPECT_EQ(Err(), "");
}

}  // namespace
}  // namespace folivo::view::leading_back_window_test
