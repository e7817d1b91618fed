// A document's file changed on disk by another program while it is open,
// through the windows as a user starts them (folivo view FILE and
// folivo-view --document FILE, under the tests' X server and a session bus
// of the test's own): copied over, renamed over (as editors and qpdf write)
// and written in place, the new file's pages show at the page shown; with
// edits of the window's own the window asks whether to keep them as a copy
// or to reload, and never saves over the other program's file unasked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view::disk_change_window {
namespace {

namespace fs = std::filesystem;
using folivo::testing::ReadIfPresent;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

// count pages of width x height points, each with a bar as wide as its
// number and "Page N of COUNT" (the pages' size tells the files apart).
std::string Pages(int count, int width, int height) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string ops = "0 0 " + std::to_string(40 * (i + 1)) + " 100 re f BT /F1 36 Tf 72 " +
                            std::to_string(height - 120) + " Td (Page " + std::to_string(i + 1) + " of " +
                            std::to_string(count) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return folivo::testing::WritePdf(objects);
}

// What a "shown page" line says.
struct Shown {
  int page = 0;
  double width = 0, height = 0;
};

class DiskChangeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    XServer::Shared().Export();
    home_ = dir_.path() / "home";
    window_test_session::MakeHome(home_, {"Documents"}, dir_.path() / "run");
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(dir_.path(), {}, bus_, address_));
    file_ = home_ / "Documents" / "x.pdf";
    portrait_ = Pages(5, 612, 792);
    landscape_ = Pages(8, 842, 595);
    Write(file_, portrait_);
  }
  void TearDown() override {
    if (!exited_) window_test_session::EndProcess(app_);
    window_test_session::EndProcess(bus_);
  }
  static void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // argv started, its window (title) found and a page shown.
  void Open(const std::vector<std::string>& argv, const std::string& title) {
    const std::vector<std::string> env = window_test_session::AppEnvironment(
        home_, dir_.path() / "run", address_, {.accessible = false, .reports = true});
    app_ = StartProgram(argv, ChangedEnvironment(env), (dir_.path() / "out").string(), (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    window_ = XServer::Shared().WaitForWindow(title, 1200);
    ASSERT_FALSE(window_.empty()) << Err();
    ASSERT_TRUE(WaitShown(0, [](const Shown&) { return true; })) << Err();
  }
  std::string Out() const { return ReadIfPresent(dir_.path() / "out"); }
  std::string Err() const { return ReadIfPresent(dir_.path() / "err"); }
  // Waits for a "shown page" line past the output's byte from that meets
  // the test; from then on past that line.
  bool WaitShown(std::size_t from, const std::function<bool(const Shown&)>& test) {
    return XServer::Shared().WaitFor(
        [&] {
          const std::string out = Out();
          for (std::size_t at = out.find("shown page ", from); at != std::string::npos;
               at = out.find("shown page ", at + 1)) {
            Shown s;
            double zoom, dpi, x, y, left, top;
            if (std::sscanf(out.c_str() + at, "shown page %d zoom %lf dpi %lf offset %lf %lf rect %lf %lf %lf %lf",
                            &s.page, &zoom, &dpi, &x, &y, &left, &top, &s.width, &s.height) == 9 &&
                test(s)) {
              mark_ = at + 1;
              return true;
            }
          }
          return false;
        },
        1200);
  }
  void Keys(std::initializer_list<const char*> keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    for (const char* key : keys) RunProgram({"xdotool", "key", key});
  }
  // The window's exit code (-1 when it did not end).
  int Wait() {
    int status = 0;
    if (!XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 600)) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Clicks the red (destructive) button of the dialog titled so.
  bool ClickDestructive(const std::string& dialog) {
    std::optional<std::pair<int, int>> button, last;
    if (!XServer::Shared().WaitFor([&] {
          button = platform::ui::testing::DestructiveButtonOf(dialog);
          return button && std::exchange(last, button) == button;
        }))
      return false;
    RunProgram({"xdotool", "mousemove", std::to_string(button->first), std::to_string(button->second), "click", "1"});
    return true;
  }

  // Another program's routes to the file.
  void CopiedOver(const std::string& bytes) {
    Write(dir_.path() / "other.pdf", bytes);
    RunProgram({"cp", (dir_.path() / "other.pdf").string(), file_.string()});
  }
  void RenamedOver(const std::string& bytes) {
    const fs::path next = file_.parent_path() / ".x.pdf.new";
    Write(next, bytes);
    fs::rename(next, file_);
  }
  void WrittenInPlace(const std::string& bytes) {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    for (std::size_t at = 0; at < bytes.size(); at += 512) out << bytes.substr(at, 512) << std::flush;
  }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_, file_;
  std::string address_, window_, portrait_, landscape_;
  pid_t bus_ = 0, app_ = 0;
  bool exited_ = false;
  std::size_t mark_ = 0;
};

bool Landscape(const Shown& s) { return s.width > s.height; }
bool Portrait(const Shown& s) { return s.width < s.height; }

// The one-document window: each route shows the new file at page 3; a
// turned page and a change ask, Reload shows the other program's file, and
// the close leaves it as that program wrote it.
TEST_F(DiskChangeWindow, TheDocumentWindowShowsTheNewFileAndAsksWhenItHasEdits) {
  ASSERT_NO_FATAL_FAILURE(Open({FOLIVO_VIEW_EXECUTABLE, "--document", file_.string(), "--page", "3"}, walk::TitleOf("x.pdf")));
  ASSERT_TRUE(WaitShown(0, [](const Shown& s) { return s.page == 3 && Portrait(s); })) << Out();
  const struct {
    const char* route;
    std::function<void(const std::string&)> change;
    bool landscape;
  } routes[] = {
      {"copied over", [this](const std::string& bytes) { CopiedOver(bytes); }, true},
      {"renamed over", [this](const std::string& bytes) { RenamedOver(bytes); }, false},
      {"written in place", [this](const std::string& bytes) { WrittenInPlace(bytes); }, true},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.route);
    const std::size_t from = mark_;
    route.change(route.landscape ? landscape_ : portrait_);
    ASSERT_TRUE(WaitShown(from, [&](const Shown& s) {
      return s.page == 3 && (route.landscape ? Landscape(s) : Portrait(s));
    })) << Out().substr(from) << Err();
  }
  XServer::Shared().WaitStill(1280, 1024);
  window_test_session::Shot("disk-change-document-reloaded");
  // A page turned (an edit), then the file renamed over: asked.
  Keys({"r"});
  ASSERT_TRUE(WaitShown(mark_, [](const Shown& s) { return s.page == 3 && Portrait(s); })) << Out();
  RenamedOver(portrait_);
  const std::string asked = "^The File Changed on Disk \u2014 Folivo$";
  ASSERT_FALSE(XServer::Shared().WaitForWindow(asked, 1200).empty()) << Err();
  XServer::Shared().WaitStill(1280, 1024);
  window_test_session::Shot("disk-change-document-asked");
  const std::size_t from = mark_;
  ASSERT_TRUE(ClickDestructive(asked)) << "no Reload button";
  ASSERT_TRUE(WaitShown(from, [](const Shown& s) { return s.page == 3 && Portrait(s); })) << Out().substr(from);
  Keys({"ctrl+w"});
  EXPECT_EQ(Wait(), 0) << Err();
  EXPECT_EQ(ReadIfPresent(file_), portrait_) << "the other program's file was written over";
  EXPECT_EQ(Err().find("could not be written"), std::string::npos) << Err();
}

// The app's window: the file copied over shows at its page; with an edit,
// a change asks, Keep Editing keeps it, and the close says why the edits
// were not saved (not that the file could not be written) and leaves the
// other program's file alone.
TEST_F(DiskChangeWindow, TheAppsWindowShowsTheNewFileAndNeverSavesOverIt) {
  ASSERT_NO_FATAL_FAILURE(Open({FOLIVO_EXECUTABLE, "view", file_.string(), "--page", "2"}, walk::AnyAppTitle()));
  ASSERT_TRUE(WaitShown(0, [](const Shown& s) { return s.page == 2 && Portrait(s); })) << Out();
  std::size_t from = mark_;
  CopiedOver(landscape_);
  ASSERT_TRUE(WaitShown(from, [](const Shown& s) { return s.page == 2 && Landscape(s); })) << Out().substr(from);
  XServer::Shared().WaitStill(1280, 1024);
  window_test_session::Shot("disk-change-app-reloaded");
  Keys({"r"});
  ASSERT_TRUE(WaitShown(mark_, [](const Shown& s) { return s.page == 2 && Portrait(s); })) << Out();
  WrittenInPlace(portrait_);
  const std::string asked = "^The File Changed on Disk \u2014 Folivo$";
  const std::string dialog = XServer::Shared().WaitForWindow(asked, 1200);
  ASSERT_FALSE(dialog.empty()) << Err();
  XServer::Shared().WaitStill(1280, 1024);
  window_test_session::Shot("disk-change-app-asked");
  RunProgram({"xdotool", "windowfocus", "--sync", dialog});
  RunProgram({"xdotool", "key", "Escape"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow(asked, 1).empty(); }, 600));
  XServer::Shared().WaitStill(1280, 1024);
  Keys({"ctrl+w"});
  const std::string refused = "^Your Changes Could Not Be Saved \u2014 Folivo$";
  ASSERT_FALSE(XServer::Shared().WaitForWindow(refused, 1200).empty()) << Err();
  XServer::Shared().WaitStill(1280, 1024);
  window_test_session::Shot("disk-change-app-close");
  ASSERT_TRUE(ClickDestructive(refused)) << "no Close Without Saving button";
  EXPECT_EQ(Wait(), 2) << Err();
  EXPECT_NE(Err().find("another program changed the file since it opened here"), std::string::npos) << Err();
  EXPECT_EQ(ReadIfPresent(file_), portrait_) << "the other program's file was written over";
}

// Return in each alert of the changed-file and close paths takes the safe
// choice the focus starts on, never the destructive one: with a page
// turned and the file renamed over, Return in "The File Changed on Disk"
// offers the copy (no reload); Ctrl+W, Return in "Your Changes Could Not
// Be Saved" offers the copy again and the window stays. Closed without
// saving at last, the other program's file is as it wrote it.
TEST_F(DiskChangeWindow, ReturnInTheChangedFileAndCloseAlertsKeepsTheEdits) {
  ASSERT_NO_FATAL_FAILURE(Open({FOLIVO_VIEW_EXECUTABLE, "--document", file_.string(), "--page", "3"}, walk::TitleOf("x.pdf")));
  ASSERT_TRUE(WaitShown(0, [](const Shown& s) { return s.page == 3 && Portrait(s); })) << Out();
  // Page 3 turned a quarter: the edit, shown on its side.
  Keys({"r"});
  ASSERT_TRUE(WaitShown(mark_, [](const Shown& s) { return s.page == 3 && Landscape(s); })) << Out();
  RenamedOver(portrait_);
  // Return in the alert, then the copy's dialog in its place; Escape
  // leaves it, and the window is still the one with the edit.
  const auto return_offers_the_copy = [&](const std::string& alert, const std::string& shot) {
    const std::string dialog = XServer::Shared().WaitForWindow(alert, 1200);
    ASSERT_FALSE(dialog.empty()) << Err();
    XServer::Shared().WaitStill(1280, 1024);
    window_test_session::Shot(shot);
    RunProgram({"xdotool", "windowfocus", "--sync", dialog});
    RunProgram({"xdotool", "key", "Return"});
    const std::string save = XServer::Shared().WaitForWindow("^Save a Copy$", 1200);
    ASSERT_FALSE(save.empty()) << "Return in \"" << alert << "\" did not offer the copy\n" << Err();
    EXPECT_TRUE(XServer::Shared().WaitForWindow(alert, 1).empty()) << "the alert stayed";
    int status = 0;
    EXPECT_NE(waitpid(app_, &status, WNOHANG), app_) << "the window closed";
    RunProgram({"xdotool", "windowfocus", "--sync", save});
    RunProgram({"xdotool", "key", "Escape"});
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return XServer::Shared().WaitForWindow("^Save a Copy$", 1).empty(); },
                                          600));
  };
  ASSERT_NO_FATAL_FAILURE(
      return_offers_the_copy("^The File Changed on Disk \u2014 Folivo$", "disk-change-return-asked"));
  EXPECT_EQ(Out().find("shown page ", mark_), std::string::npos) << "the file was reloaded: " << Out().substr(mark_);
  Keys({"ctrl+w"});
  const std::string refused = "^Your Changes Could Not Be Saved \u2014 Folivo$";
  ASSERT_NO_FATAL_FAILURE(return_offers_the_copy(refused, "disk-change-return-close"));
  Keys({"ctrl+w"});
  ASSERT_FALSE(XServer::Shared().WaitForWindow(refused, 1200).empty()) << Err();
  ASSERT_TRUE(ClickDestructive(refused)) << "no Close Without Saving button";
  EXPECT_EQ(Wait(), 2) << Err();
  EXPECT_EQ(ReadIfPresent(file_), portrait_) << "the other program's file was written over";
}

}  // namespace
}  // namespace folivo::view::disk_change_window
