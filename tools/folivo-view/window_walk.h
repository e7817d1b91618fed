// The steps a window walk is written in, so that a test reads as what a
// user does and what is checked: the app started in a fresh home as a
// user starts it (Session), its windows found by their titles (TitleOf:
// the one place that knows how the app titles a window), a control
// pressed by its role and label where the accessible tree says it is
// drawn (Session::Click; NamedAs reads GTK's stock buttons alike whether
// GTK names them once or twice), keys and text typed, a wait for a named
// state (the tree, the app's report lines, a window, a file), and the
// saved file read back by the peers (pdftotext, pdfinfo, qpdf, pikepdf).
// Built on window_test_session.h (the session's home and bus) and on the
// X server of platform/ui-gtk/testing.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view::walk {

// ---- Names ---------------------------------------------------------------

// The text without its mnemonic marks: "C_urrent Page" is "Current Page",
// a doubled mark one underscore.
inline std::string WithoutMnemonic(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 1 < text.size()) {
      if (text[i + 1] == '_') plain += '_', ++i;
      continue;
    }
    plain += text[i];
  }
  return plain;
}

// Whether a control's accessible name is label, as a user reads it on the
// control. GTK names a stock dialog button by its mnemonic and then its
// label ("_Print Print"), and a check box by its mnemonic ("C_urrent
// Page"); a GTK that names them once, as a screen reader should hear them,
// reads "Print" and "Current Page". Both are the label.
inline bool NamedAs(const std::string& name, const std::string& label) {
  if (name == label) return true;
  const std::string plain = WithoutMnemonic(name);
  for (const std::string& wanted : {label, WithoutMnemonic(label)})
    if (plain == wanted || plain == wanted + " " + wanted) return true;
  return false;
}

// ---- The accessible tree -------------------------------------------------

// A node of the app's accessible tree as a screen reader reads it
// (platform/ui-gtk/testing/accessible_tree.py), where it stands on the
// screen.
struct Control {
  std::string role{}, name{}, description{}, states{}, value{};
  int x = 0, y = 0, width = 0, height = 0;
  int depth = 0;
  bool Has(const std::string& state) const { return states.find(state) != std::string::npos; }
  // Drawn, and a size to take a click.
  bool Placed() const { return width > 0 && height > 0; }
  int MidX() const { return x + width / 2; }
  int MidY() const { return y + height / 2; }
};
using Controls = std::vector<Control>;

// Every window of the app of process pid, each node where it stands on the
// screen (the app centres its sheets and dialogs on its window), or with
// on_screen false where it stands in its window; empty when the reader
// finds none. env: the reader's environment's changes (the app's session
// bus).
inline Controls ReadControls(pid_t pid, const std::vector<std::string>& env, bool on_screen = true) {
  std::string out;
  const std::filesystem::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
  std::vector<std::string> argv = {"/usr/bin/python3", script.string(), std::to_string(pid), "*"};
  if (on_screen) argv.push_back("--screen");
  if (platform::ui::testing::RunProgram(argv, &out, env) != 0) return {};
  Controls nodes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
    f.resize(7);
    Control n;
    n.depth = std::atoi(f[0].c_str());
    n.role = f[1];
    n.name = f[2];
    n.description = f[3];
    n.states = f[4];
    n.value = f[6];
    std::sscanf(f[5].c_str(), "%d,%d,%d,%d", &n.x, &n.y, &n.width, &n.height);
    nodes.push_back(n);
  }
  return nodes;
}

// The control of that role and label drawn on screen (the widest of them:
// a sheet lays its buttons out in a row and in a column, the one not
// shown narrower), taking input or not.
inline const Control* FindShown(const Controls& tree, const std::string& role, const std::string& label) {
  const Control* found = nullptr;
  for (const Control& n : tree)
    if (n.role == role && n.Placed() && NamedAs(n.name, label) && (!found || n.width > found->width)) found = &n;
  return found;
}

// The same, of those taking input (not greyed).
inline const Control* Find(const Controls& tree, const std::string& role, const std::string& label) {
  const Control* found = nullptr;
  for (const Control& n : tree)
    if (n.role == role && n.Placed() && !n.Has("disabled") && NamedAs(n.name, label) &&
        (!found || n.width > found->width))
      found = &n;
  return found;
}

// A node of that label drawn on screen, whatever its role.
inline bool Named(const Controls& tree, const std::string& label) {
  return std::any_of(tree.begin(), tree.end(), [&](const Control& n) { return n.Placed() && NamedAs(n.name, label); });
}

// The tree a line a node, indented by depth: what a failure shows.
inline std::string Listing(const Controls& tree) {
  std::string text;
  for (const Control& n : tree)
    text += std::string(2 * n.depth, ' ') + n.role + " \"" + n.name + "\" " + std::to_string(n.x) + "," +
            std::to_string(n.y) + " " + std::to_string(n.width) + "x" + std::to_string(n.height) +
            (n.states.empty() ? "" : " [" + n.states + "]") + "\n";
  return text;
}

// ---- Input ---------------------------------------------------------------

// A click of the first button at x, y of the screen.
inline bool ClickAt(int x, int y) {
  return platform::ui::testing::RunProgram(
             {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}) == 0;
}

// A click at the centre of the control, where it is drawn.
inline bool ClickOn(const Control& control) { return ClickAt(control.MidX(), control.MidY()); }

// Keys (xdotool's names: "ctrl+w", "Tab") to whichever window has the focus.
inline bool PressKeys(const std::string& keys) {
  return platform::ui::testing::RunProgram({"xdotool", "key", keys}) == 0;
}

// Text typed into the focused control as a user types it (characters the
// keymap lacks through GTK's Unicode entry: platform TypeText).
inline bool Type(const std::string& text, int delay_ms = 50) { return platform::ui::testing::TypeText(text, delay_ms); }

// ---- Waits for a named state ---------------------------------------------

// Whether condition holds within rounds polls (the X server's pause between
// them).
inline bool WaitUntil(const std::function<bool()>& condition, int rounds = 200) {
  return platform::ui::testing::XServer::Shared().WaitFor(condition, rounds);
}

// Whether the file at path comes to hold text (a report line the app
// prints, a value saved), within rounds polls.
inline bool WaitForText(const std::filesystem::path& path, const std::string& text, int rounds = 200) {
  return WaitUntil([&] { return folivo::testing::ReadIfPresent(path).find(text) != std::string::npos; }, rounds);
}

// Whether a line of the app's standard output is one of its report lines
// (FOLIVO_VIEW_REPORTS: what a reader screen shows, a toast as it shows):
// with the reports on, the window prints nothing else.
inline bool IsReportLine(const std::string& line) {
  for (const char* start : {"shown page ", "shown reflow page ", "organise pages ", "toast "})
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

// The id of the visible window of process app whose title matches pattern
// (TitleOf), once one shows; empty when none did within rounds polls.
inline std::string WindowOf(pid_t app, const std::string& pattern, int rounds = 1200) {
  return window_test_session::returning_user::WindowOf(app, pattern, rounds);
}

// ---- Controls pressed where they are drawn --------------------------------

// Whether the tree of the app of process pid (its reader's environment
// env) shows the control of that role and label taking input now (in
// state, when given: "checked", "focused").
inline bool ShowsControl(pid_t pid, const std::vector<std::string>& env, const std::string& role,
                         const std::string& label, const std::string& state = "") {
  const Controls tree = ReadControls(pid, env);
  const Control* node = Find(tree, role, label);
  return node && node->Has(state);
}

// A click on the control where it is drawn, once the tree shows it;
// again, a bounded number of times, until done says the click took (a
// sheet can be in the tree before it takes clicks), waited for rounds
// polls each time. A click again on a screen still on its way would undo
// the first: rounds wait long enough where what follows is slow.
inline bool ClickControl(pid_t pid, const std::vector<std::string>& env, const std::string& role,
                         const std::string& label, const std::function<bool()>& done, int rounds = 40) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<Control> control;
    WaitUntil(
        [&] {
          const Controls tree = ReadControls(pid, env);
          const Control* found = Find(tree, role, label);
          if (found) control = *found;
          return found != nullptr;
        },
        15);
    if (!control) continue;
    ClickOn(*control);
    if (WaitUntil(done, rounds)) return true;
  }
  return false;
}

// ---- The saved file, read back by the peers ------------------------------

// pdfinfo's page count of the file; -1 when it cannot read it.
inline int PageCount(const std::filesystem::path& file) {
  std::string out;
  if (platform::ui::testing::RunProgram({"pdfinfo", file.string()}, &out) != 0) return -1;
  const std::size_t at = out.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// pdftotext's text of one page of the file (every page: page 0).
inline std::string PdfText(const std::filesystem::path& file, int page = 0) {
  std::vector<std::string> argv = {"pdftotext"};
  if (page > 0) argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  argv.insert(argv.end(), {file.string(), "-"});
  std::string out;
  platform::ui::testing::RunProgram(argv, &out);
  return out;
}

// Whether qpdf --check passes the file; what it said into report.
inline bool QpdfChecks(const std::filesystem::path& file, std::string* report = nullptr) {
  std::string out;
  const bool clean = platform::ui::testing::RunProgram({"qpdf", "--check", file.string()}, &out) == 0;
  if (report) *report = out;
  return clean;
}

// What the Python script (pikepdf imported, the file at sys.argv[1])
// prints of the file; python is the interpreter that has pikepdf
// (folivo::testing::PythonWith("pikepdf")).
inline std::string Pikepdf(const std::string& python, const std::string& script, const std::filesystem::path& file) {
  std::string out;
  platform::ui::testing::RunProgram({python, "-c", "import pikepdf, sys\n" + script, file.string()}, &out);
  return out;
}

// ---- A walk's session ----------------------------------------------------

// The session a window walk runs the app in, for a fixture to take in
// beside its GoogleTest base: a home of its own (a returning user's unless
// the walk says otherwise), its runtime folder, a session bus on which the
// app speaks AT-SPI, and the app started there as a user starts it; the
// walk's steps read the app's accessible tree and press what it names.
class Session {
 public:
  virtual ~Session() = default;

 protected:
  // In the fixture's SetUp: skips the test without the X server, a program
  // of programs or Python's GObject introspection; else makes the home
  // (with folders in it) and starts the session bus (a fatal failure when
  // it does not start). The fixture's SetUp returns when it skipped.
  void BeginSession(std::initializer_list<const char*> programs = {},
                    std::initializer_list<const char*> folders = {"Documents", ".config"}) {
    using platform::ui::testing::XServer;
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    for (const char* program : {"dbus-daemon"})
      if (platform::ui::testing::FindProgram(program).empty()) GTEST_SKIP() << "no " << program;
    for (const char* program : programs)
      if (platform::ui::testing::FindProgram(program).empty()) GTEST_SKIP() << "no " << program;
    if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
    XServer::Shared().Export();
    ASSERT_NO_FATAL_FAILURE(
        window_test_session::StartAccessibleSession(dir_.path(), home_, folders, run_, Environment(), bus_, address_));
  }
  // In the fixture's TearDown: the app (if still running), then the bus.
  void EndSession() { window_test_session::EndProcesses({&app_, &bus_}); }

  // The app's environment in the session (with the report lines when
  // reports_ says so); a fixture adds its own entries in an override.
  virtual std::vector<std::string> Environment() const {
    return window_test_session::AppEnvironment(home_, run_, address_, {.reports = reports_});
  }
  // The process whose tree the walk reads: the app.
  virtual pid_t TreeProcess() const { return app_; }

  // folivo-view started with arguments as a user starts it, in the
  // session, its output into the session's folder (Out, Err); its window
  // (the title matching title) moved to the screen's top left once it
  // shows. The window's id (empty, with a failure, when none showed).
  std::string StartApp(const std::vector<std::string>& arguments, const std::string& title,
                       const std::vector<std::string>& more_environment = {}) {
    std::vector<std::string> argv = {FOLIVO_VIEW_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = Environment();
    environment.insert(environment.end(), more_environment.begin(), more_environment.end());
    app_ = platform::ui::testing::StartProgram(argv, platform::ui::testing::ChangedEnvironment(environment),
                                               (dir_.path() / "out").string(), (dir_.path() / "err").string());
    EXPECT_GT(app_, 0);
    if (app_ <= 0) return {};
    const std::string window = platform::ui::testing::XServer::Shared().WaitForWindow(title, 1200);
    EXPECT_FALSE(window.empty()) << "no window " << title << ": " << Err();
    if (!window.empty()) platform::ui::testing::RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    return window;
  }
  // The file handed to the running app by a second folivo-view, as the
  // file manager opens it; whether that one ended well (a failure saying
  // why when not).
  bool HandToApp(const std::filesystem::path& file) {
    std::string err;
    const int code = platform::ui::testing::RunProgram({FOLIVO_VIEW_EXECUTABLE, file.string()}, nullptr, Environment(),
                                                       &err);
    EXPECT_EQ(code, 0) << err;
    return code == 0;
  }
  // Ends the app started last (SIGTERM, its exit awaited).
  void StopApp() { window_test_session::EndProcess(app_); }

  // The app's accessible tree, every window of it, on the screen.
  Controls Tree() const { return ReadControls(TreeProcess(), Environment()); }
  // Whether the tree comes to satisfy wanted within rounds reads.
  bool Until(const std::function<bool(const Controls&)>& wanted, int rounds = 40) const {
    return WaitUntil([&] { return wanted(Tree()); }, rounds);
  }
  static const Control* Find(const Controls& tree, const std::string& role, const std::string& label) {
    return walk::Find(tree, role, label);
  }
  // Whether the tree shows the control taking input now (ShowsControl).
  bool Shows(const std::string& role, const std::string& label, const std::string& state = "") const {
    return ShowsControl(TreeProcess(), Environment(), role, label, state);
  }
  // A click on the control where it is drawn, again until done says it
  // took (ClickControl).
  bool Click(const std::string& role, const std::string& label, const std::function<bool()>& done, int rounds = 40) {
    return ClickControl(TreeProcess(), Environment(), role, label, done, rounds);
  }
  // The same, done read from the tree.
  bool Click(const std::string& role, const std::string& label, const std::function<bool(const Controls&)>& leads_to,
             int rounds = 40) {
    return Click(role, label, [&] { return leads_to(Tree()); }, rounds);
  }
  // The keys pressed with the pointer over the window (which then has
  // them), again a bounded number of times until the tree shows what they
  // lead to.
  bool Press(const std::string& keys, const std::function<bool(const Controls&)>& leads_to) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      platform::ui::testing::RunProgram({"xdotool", "mousemove", "--sync", "400", "400", "key", keys});
      if (Until(leads_to)) return true;
    }
    return false;
  }

  // The screen as it is now into FOLIVO_VIEW_TEST_SCREENSHOTS's folder as
  // name (with its .png), for a person to look at; nothing without it.
  static void Screenshot(const std::string& name) {
    if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
      platform::ui::testing::RunProgram({"import", "-window", "root", (std::filesystem::path(shots) / name).string()});
  }
  // What the app wrote on its standard error, the web engine's own lines
  // left out; on its standard output (its report lines, when asked for).
  std::string Err() const {
    return platform::ui::testing::WithoutWebProcessLines(folivo::testing::ReadIfPresent(dir_.path() / "err"));
  }
  std::string Out() const { return folivo::testing::ReadIfPresent(dir_.path() / "out"); }
  // Whether the app prints a report line holding text within rounds polls.
  bool WaitForReport(const std::string& text, int rounds = 200) const {
    return WaitForText(dir_.path() / "out", text, rounds);
  }

  folivo::testing::TemporaryDirectory dir_;
  std::filesystem::path home_ = dir_.path() / "home", run_ = dir_.path() / "run";
  std::string address_;
  pid_t bus_ = 0, app_ = 0;
  // The window prints what it shows (FOLIVO_VIEW_REPORTS: the tests' hook).
  bool reports_ = false;
};

}  // namespace folivo::view::walk
