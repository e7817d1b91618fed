// Files handed to the running app while it asks the user something: the
// question stays in front, in reach of the pointer, and the app answers
// every hand-off; once the question is answered each file handed over
// opens in turn and Ctrl+W still closes. The app runs as a user starts
// it, under the tests' X server (no window manager to keep a dialog over
// its parent) and a session bus of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::PixelAt;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kApp = FOLIVO_VIEW_EXECUTABLE;
const std::string kDamagedAlert = "^The document is damaged and may not display correctly\\. \u2014 Folivo$";
const std::string kPasswordQuestion = "^Password Required \u2014 Folivo$";

class AppHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    if (FindProgram("qpdf").empty()) GTEST_SKIP() << "no qpdf to encrypt a copy";
    XServer::Shared().Export();
    home_ = dir_.path() / "home";
    window_test_session::MakeHome(home_, {"Documents"}, dir_.path() / "run");
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(dir_.path(), {}, bus_, address_));
    // Three pages each: which one shows tells the files apart.
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
      fs::copy_file(folivo::testing::SourceDir() / "samples" / "sample.pdf", dir_.path() / name);
    std::ofstream(dir_.path() / "damaged.pdf", std::ios::binary) << "%PDF-1.7\nthis is no PDF at all\n%%EOF\n";
    ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "user", "owner", "256", "--", (dir_.path() / "a.pdf").string(),
                          (dir_.path() / "locked.pdf").string()}),
              0);
  }
  void TearDown() override {
    if (!exited_) window_test_session::EndProcess(app_);
    window_test_session::EndProcess(bus_);
  }
  // The tests' X server's, with the accessibility bus on: the answer to a
  // question is clicked where the accessible tree places its button.
  std::vector<std::string> Environment() const {
    return window_test_session::AppEnvironment(home_, dir_.path() / "run", address_, {.reports = true});
  }
  void StartApp() {
    app_ = StartProgram({kApp}, ChangedEnvironment(Environment()), (dir_.path() / "out").string(),
                        (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    window_ = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window_.empty()) << Read("err");
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
  }
  // A second folivo-view hands the file over (at the page, when given)
  // and ends with 0.
  void HandOver(const std::string& name, int page = 0) {
    std::vector<std::string> argv = {kApp, (dir_.path() / name).string()};
    if (page) argv.insert(argv.end(), {"--page", std::to_string(page)});
    std::string err;
    EXPECT_EQ(RunProgram(argv, nullptr, Environment(), &err), 0) << name << ": " << err;
  }
  // Whether the last "shown page" line comes to name the page (polled).
  bool Shows(int page) {
    return XServer::Shared().WaitFor(
        [&] {
          const std::string out = Read("out");
          const std::size_t at = out.rfind("shown page ");
          return at != std::string::npos && std::atoi(out.c_str() + at + 11) == page;
        },
        600);
  }
  // The centre of the button of that label on screen in the window whose
  // title matches, read from the accessible tree; {-1, -1} while it is not
  // there.
  std::pair<int, int> ButtonOf(const std::string& title, const std::string& label) const {
    const fs::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
    std::string out;
    if (RunProgram({"/usr/bin/python3", script.string(), std::to_string(app_), "*", "--screen"}, &out,
                   {"DBUS_SESSION_BUS_ADDRESS=" + address_}) != 0)
      return {-1, -1};
    const std::regex titled(title);
    std::istringstream lines(out);
    std::string window;
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
      f.resize(6);
      if (f[0] == "0") window = f[2];
      // A stock button, by its label (walk::NamedAs).
      if (!std::regex_search(window, titled) || f[1] != "push button" ||
          !walk::NamedAs(f[2], label))
        continue;
      int x = 0, y = 0, width = 0, height = 0;
      if (std::sscanf(f[5].c_str(), "%d,%d,%d,%d", &x, &y, &width, &height) == 4 && width > 0)
        return {x + width / 2, y + height / 2};
    }
    return {-1, -1};
  }
  // Answers the question where it is drawn: with text, clicks its field,
  // types the text and Return; with a button's label, clicks that button
  // where the accessible tree places it; else clicks its one button. True
  // once the question has gone. A question covered by the window takes
  // none of them.
  bool Answer(const std::string& title, const std::string& text, const std::string& button) {
    const std::string dialog = XServer::Shared().WaitForWindow(title, 600);
    if (dialog.empty()) return false;
    std::string geometry;
    RunProgram({"xdotool", "getwindowgeometry", "--shell", dialog}, &geometry);
    const auto value = [&](const std::string& name) {
      const std::size_t at = geometry.find(name + "=");
      return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    int x = value("X") + value("WIDTH") / 2;
    // The field sits above the row of buttons.
    int y = value("Y") + value("HEIGHT") - (text.empty() ? 24 : 90);
    if (!button.empty()) {
      std::pair<int, int> at{-1, -1};
      XServer::Shared().WaitFor([&] { return (at = ButtonOf(title, button)).first >= 0; }, 100);
      if (at.first < 0) return false;
      std::tie(x, y) = at;
    }
    for (int i = 0; i < 3; ++i) {
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
      if (!text.empty()) {
        RunProgram({"xdotool", "key", "ctrl+a", "BackSpace"});
        RunProgram({"xdotool", "type", text});
        RunProgram({"xdotool", "key", "Return"});
      }
      // A busy app may take seconds to close it: clicked again only after
      // long enough that the click was surely missed, since a click sent
      // as it goes lands on the screen beneath (a loading screen's Cancel).
      if (XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow(title, 1).empty(); }, 400))
        return true;
    }
    return false;
  }
  // Whether text comes to be drawn in the window's page area (some dark
  // pixels under the top bar; polled): a screen reported but left blank
  // fails it.
  bool TextDrawn() {
    return XServer::Shared().WaitFor(
        [&] {
          const platform::Image screen = ScreenTopLeft(1000, 600);
          if (screen.width() == 0) return false;
          for (int y = 80; y < 600; y += 2)
            for (int x = 0; x < 1000; x += 2)
              if (PixelAt(screen, x, y).r < 60) return true;
          return false;
        },
        200);
  }
  void Shot(const std::string& name) {
    if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
      RunProgram({"import", "-window", "root", (fs::path(shots) / name).string()});
  }
  // Ctrl+W as the user types it; the app's exit code once it ended, -1
  // when it did not.
  int Close() {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    RunProgram({"xdotool", "key", "ctrl+w"});
    int status = 0;
    if (!XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 600)) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) const { return folivo::testing::ReadIfPresent(dir_.path() / name); }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  std::string address_;
  pid_t bus_ = 0;
  pid_t app_ = 0;
  bool exited_ = false;
  std::string window_;
};

// Three files handed over under the damaged-file alert, then three under
// the password question answered, then three under the password question
// cancelled: each question stays in front and answers the pointer, then
// the files handed over open in the order handed, and the last stays
// drawn at its page.
TEST_F(AppHandOff, FilesHandedOverWhileAQuestionIsUpWaitForItsAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  struct Question {
    const char* label;  // names its screenshots
    const char* file;
    const std::string& title;
    const char* text;    // typed, else
    const char* button;  // clicked, else its one button
    int pages[3];        // the last unlike the round's before
  };
  const Question questions[] = {{"damaged", "damaged.pdf", kDamagedAlert, "", "", {1, 2, 3}},
                                {"password-given", "locked.pdf", kPasswordQuestion, "user", "", {3, 1, 2}},
                                {"password-cancelled", "locked.pdf", kPasswordQuestion, "", "Cancel", {2, 1, 3}}};
  for (const Question& q : questions) {
    SCOPED_TRACE(q.label);
    HandOver(q.file);
    ASSERT_FALSE(XServer::Shared().WaitForWindow(q.title, 600).empty()) << Read("err");
    const char* names[] = {"a.pdf", "b.pdf", "c.pdf"};
    for (int i = 0; i < 3; ++i) HandOver(names[i], q.pages[i]);
    Shot(std::string("handoff-under-") + q.label + ".png");
    EXPECT_EQ(kill(app_, 0), 0);
    ASSERT_TRUE(Answer(q.title, q.text, q.button)) << "the question is out of reach\n" << Read("err");
    EXPECT_TRUE(Shows(q.pages[2])) << Read("out") << Read("err");
    EXPECT_TRUE(TextDrawn());
    Shot(std::string("handoff-after-") + q.label + ".png");
  }
  EXPECT_EQ(Close(), 0) << Read("err");
  EXPECT_EQ(Read("err"), "");
}

// Twenty documents in one app, as a busy user hands them over: each round
// a damaged file whose alert is answered only after three more files came
// (a plain one, an encrypted one, another plain one), so that the
// encrypted one's question comes up from the queue and is answered late
// too. Every round ends on its last file at the page asked for, drawn; the
// last round cancels the password instead.
TEST_F(AppHandOff, TwentyDocumentsHandedOverWithTheirQuestionsAnsweredLate) {
  for (int i = 0; i < 10; ++i)
    fs::copy_file(dir_.path() / (i % 2 ? "b.pdf" : "c.pdf"), dir_.path() / ("plain-" + std::to_string(i) + ".pdf"));
  for (int i = 0; i < 5; ++i) {
    fs::copy_file(dir_.path() / "damaged.pdf", dir_.path() / ("damaged-" + std::to_string(i) + ".pdf"));
    fs::copy_file(dir_.path() / "locked.pdf", dir_.path() / ("locked-" + std::to_string(i) + ".pdf"));
  }
  ASSERT_NO_FATAL_FAILURE(StartApp());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string n = std::to_string(round);
    const int last_page = round % 2 ? 2 : 3;
    HandOver("damaged-" + n + ".pdf");
    // From the second round on a document is on show, and stays: the
    // alert names the file that would show nothing.
    const std::string damaged = round == 0 ? kDamagedAlert : "^\u201cdamaged-" + n + "\\.pdf\u201d Cannot Be Shown \u2014 Folivo$";
    ASSERT_FALSE(XServer::Shared().WaitForWindow(damaged, 600).empty()) << Read("err");
    HandOver("plain-" + std::to_string(2 * round) + ".pdf", 1);
    HandOver("locked-" + n + ".pdf");
    HandOver("plain-" + std::to_string(2 * round + 1) + ".pdf", last_page);
    EXPECT_EQ(kill(app_, 0), 0);
    ASSERT_TRUE(Answer(damaged, "", "")) << "the alert is out of reach\n" << Read("err");
    const bool last = round == 4;
    ASSERT_TRUE(Answer(kPasswordQuestion, last ? "" : "user", last ? "Cancel" : ""))
        << "the queued file's question is out of reach\n"
        << Read("err");
    EXPECT_TRUE(Shows(last_page)) << Read("out") << Read("err");
    EXPECT_TRUE(TextDrawn());
  }
  Shot("handoff-twenty.png");
  EXPECT_EQ(Close(), 0) << Read("err");
  EXPECT_EQ(Read("err"), "");
}

// A document open with an edit its read-only file cannot take: a file
// handed over that is no PDF gets its alert and the document stays; a
// file handed over under the alert of the edits that cannot be saved is
// taken (the second run ends 0), and Close Without Saving drops the edits
// and opens it in the app, which stays. The run ends with 2 all the same.
TEST_F(AppHandOff, TheOpenDocumentStaysForANonPdfAndAFileHandedOverAtTheCloseOpens) {
  fs::copy_file(dir_.path() / "a.pdf", dir_.path() / "ro.pdf");
  fs::permissions(dir_.path() / "ro.pdf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(dir_.path() / "notes.pdf") << "Заметки, не PDF.\n";
  ASSERT_NO_FATAL_FAILURE(StartApp());
  HandOver("ro.pdf", 2);
  ASSERT_TRUE(Shows(2)) << Read("out") << Read("err");
  // The document's file name; the home tool's would name its folder.
  const std::string open_title = walk::TitleOf("ro.pdf");
  ASSERT_FALSE(XServer::Shared().WaitForWindow(open_title, 600).empty()) << "the document's title";

  const std::string not_pdf = "^notes\\.pdf is not a PDF document\\. \u2014 Folivo$";
  HandOver("notes.pdf");
  ASSERT_FALSE(XServer::Shared().WaitForWindow(not_pdf, 600).empty()) << Read("err");
  XServer::Shared().WaitStill();
  Shot("handoff-not-pdf.png");
  ASSERT_TRUE(Answer(not_pdf, "", "")) << "the alert is out of reach\n" << Read("err");
  XServer::Shared().WaitStill();
  EXPECT_FALSE(XServer::Shared().WaitForWindow(open_title, 100).empty()) << "the open document was closed";
  EXPECT_TRUE(TextDrawn());
  Shot("handoff-not-pdf-answered.png");

  const std::string unsaved = "^Your Changes Could Not Be Saved \u2014 Folivo$";
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  RunProgram({"xdotool", "key", "r"});
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "key", "ctrl+w"});
  ASSERT_FALSE(XServer::Shared().WaitForWindow(unsaved, 600).empty()) << Read("err");
  HandOver("b.pdf", 3);
  Shot("handoff-under-unsaved.png");
  ASSERT_TRUE(Answer(unsaved, "", "Close Without Saving")) << Read("err");
  EXPECT_TRUE(Shows(3)) << Read("out") << Read("err");
  EXPECT_TRUE(TextDrawn());
  Shot("handoff-after-unsaved.png");
  EXPECT_EQ(kill(app_, 0), 0) << "the app ended with a file handed over";
  EXPECT_EQ(Close(), 2) << Read("err");
  EXPECT_NE(Read("err").find("ro.pdf: the edits could not be saved"), std::string::npos) << Read("err");
}

}  // namespace
}  // namespace folivo::view
