// The reading position a document keeps with its file, through the app as
// a user starts it (folivo-view FILE, or folivo view FILE --page N, under
// the tests' X server and a session bus of the test's own): scrolled by the
// wheel and closed, then opened and closed three times without a scroll, it
// stays where it was written and the file is not touched again; a page of a
// long book gone to and turned is shown where it was when the book opens
// again; and what a killed save left beside the file is removed when it
// opens.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view {
namespace {

namespace fs = std::filesystem;
using folivo::testing::ReadIfPresent;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

// count Letter pages, each with a bar as wide as its number (up to 30).
std::string LetterPages(int count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(4 + 2 * i) +
                      " 0 R >>");
    const std::string ops = "0 0 " + std::to_string(20 * (i % 30 + 1)) + " 400 re f";
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return folivo::testing::WritePdf(objects);
}
std::string TwentyPages() { return LetterPages(20); }

class ReadingPositionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    if (FindProgram("getfattr").empty()) GTEST_SKIP() << "no getfattr to read the file's attributes";
    XServer::Shared().Export();
    home_ = dir_.path() / "home";
    window_test_session::MakeHome(home_, {"Documents"}, dir_.path() / "run");
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(dir_.path(), {}, bus_, address_));
  }
  void TearDown() override {
    if (!exited_) window_test_session::EndProcess(app_);
    window_test_session::EndProcess(bus_);
  }
  // The app on the file (by the command argv when given), its window
  // found; its reports on its output.
  void Open(const fs::path& file, std::vector<std::string> argv = {}) {
    exited_ = false;
    const std::vector<std::string> env = window_test_session::AppEnvironment(
        home_, dir_.path() / "run", address_, {.accessible = false, .reports = true});
    fs::remove(dir_.path() / "out");
    if (argv.empty()) argv = {FOLIVO_VIEW_EXECUTABLE, file.string()};
    app_ = StartProgram(argv, ChangedEnvironment(env),
                        (dir_.path() / "out").string(), (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    window_ = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window_.empty()) << ReadIfPresent(dir_.path() / "err");
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !LastShown().empty(); }, 600))
        << ReadIfPresent(dir_.path() / "err");
    XServer::Shared().WaitStill(1280, 1024);
  }
  // The last "shown page" line.
  std::string LastShown() {
    const std::string out = ReadIfPresent(dir_.path() / "out");
    const std::size_t at = out.rfind("shown page ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
  }
  // Ctrl+W into the window; its exit code (-1 when it did not end).
  int Close() {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    RunProgram({"xdotool", "key", "ctrl+w"});
    int status = 0;
    const bool ended = XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 600);
    if (!ended) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Keys into the window.
  void Keys(std::initializer_list<const char*> keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    for (const char* key : keys) RunProgram({"xdotool", "key", key});
  }
  static std::string Stored(const fs::path& file) {
    std::string value;
    RunProgram({"getfattr", "-n", "user.lastViewedPosition", "--only-values", file.string()}, &value);
    return value;
  }
  // The file's user attributes, names and values.
  static std::string Attributes(const fs::path& file) {
    std::string dump;
    RunProgram({"getfattr", "-d", "-m", "^user\\.", file.string()}, &dump);
    return dump;
  }
  static struct timespec ChangeTime(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_ctim;
  }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  std::string address_;
  pid_t bus_ = 0;
  pid_t app_ = 0;
  bool exited_ = false;
  std::string window_;
};

TEST_F(ReadingPositionWindow, OpenedAndClosedWithoutAScrollTheStoredPositionStaysAndTheFileIsNotTouched) {
  const fs::path file = home_ / "Documents" / "twenty.pdf";
  std::ofstream(file, std::ios::binary) << TwentyPages();
  ASSERT_NO_FATAL_FAILURE(Open(file));
  // Nine steps of the wheel down over the page, once its first report came.
  const std::string top = LastShown();
  RunProgram({"xdotool", "mousemove", "--sync", "600", "500"});
  for (int i = 0; i < 9; ++i) RunProgram({"xdotool", "click", "5"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return LastShown() != top; }, 200)) << top;
  XServer::Shared().WaitStill(1280, 1024);
  ASSERT_EQ(Close(), 0) << ReadIfPresent(dir_.path() / "err");
  const std::string written = Stored(file);
  ASSERT_FALSE(written.empty()) << "no position kept with the file (its file system takes no attributes?)";
  const std::string scrolled = LastShown();
  const struct timespec changed = ChangeTime(file);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE("open " + std::to_string(cycle + 1));
    ASSERT_NO_FATAL_FAILURE(Open(file));
    // Shown where it was left.
    EXPECT_EQ(LastShown(), scrolled);
    ASSERT_EQ(Close(), 0) << ReadIfPresent(dir_.path() / "err");
    EXPECT_EQ(Stored(file), written);
    const struct timespec now = ChangeTime(file);
    EXPECT_EQ(now.tv_sec, changed.tv_sec);
    EXPECT_EQ(now.tv_nsec, changed.tv_nsec);
  }
}

// A 352-page book opened at page 17 by the command, page 20 gone to and
// turned a quarter, closed: opened again without a scroll, the window shows
// what it showed at the close (it used to sit some pixels lower, the page
// before at its top), and closing it again writes nothing.
TEST_F(ReadingPositionWindow, APageGoneToAndTurnedInALongBookIsShownWhereItWasOnReopening) {
  const fs::path file = home_ / "Documents" / "book.pdf";
  std::ofstream(file, std::ios::binary) << LetterPages(352);
  ASSERT_NO_FATAL_FAILURE(Open(file, {FOLIVO_EXECUTABLE, "view", file.string(), "--page", "17"}));
  ASSERT_EQ(LastShown().rfind("shown page 17 ", 0), 0u) << LastShown();
  Keys({"ctrl+l"});
  const std::string go_to = XServer::Shared().WaitForWindow("^Go to Page \u2014 Folivo$", 600);
  ASSERT_FALSE(go_to.empty()) << ReadIfPresent(dir_.path() / "err");
  RunProgram({"xdotool", "windowfocus", "--sync", go_to});
  RunProgram({"xdotool", "type", "--delay", "40", "20"});
  RunProgram({"xdotool", "key", "Return"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return LastShown().rfind("shown page 20 ", 0) == 0; }, 600))
      << LastShown();
  const std::string upright = LastShown();
  Keys({"r"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return LastShown() != upright; }, 600)) << upright;
  XServer::Shared().WaitStill(1280, 1024);
  window_test_session::Shot("book-page-20-turned");
  const std::string turned = LastShown();
  ASSERT_EQ(turned.rfind("shown page 20 ", 0), 0u) << turned;
  ASSERT_EQ(Close(), 0) << ReadIfPresent(dir_.path() / "err");
  const std::string attributes = Attributes(file);
  ASSERT_NE(attributes.find("user.lastViewedPosition"), std::string::npos) << attributes;
  const struct timespec changed = ChangeTime(file);

  ASSERT_NO_FATAL_FAILURE(Open(file, {FOLIVO_EXECUTABLE, "view", file.string()}));
  window_test_session::Shot("book-reopened");
  EXPECT_EQ(LastShown(), turned);
  ASSERT_EQ(Close(), 0) << ReadIfPresent(dir_.path() / "err");
  EXPECT_EQ(Attributes(file), attributes);
  const struct timespec now = ChangeTime(file);
  EXPECT_EQ(now.tv_sec, changed.tv_sec);
  EXPECT_EQ(now.tv_nsec, changed.tv_nsec);
}

// A save killed midway left its temporary file, as large as the document,
// beside it; opening the file to read it (no edit, no save) removes it.
TEST_F(ReadingPositionWindow, WhatAKilledSaveLeftBesideTheFileIsGoneOnceItOpens) {
  const fs::path file = home_ / "Documents" / "twenty.pdf";
  std::ofstream(file, std::ios::binary) << TwentyPages();
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const fs::path left = home_ / "Documents" / (".twenty.pdf.folivo-" + std::to_string(gone) + "-1");
  std::ofstream(left, std::ios::binary) << TwentyPages().substr(0, 900);
  ASSERT_NO_FATAL_FAILURE(Open(file));
  EXPECT_FALSE(fs::exists(left));
  ASSERT_EQ(Close(), 0) << ReadIfPresent(dir_.path() / "err");
}

}  // namespace
}  // namespace folivo::view
