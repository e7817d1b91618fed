// folivo-view --scan as a user runs it: usage errors, and under the tests'
// X server a folder of stills as the camera, three shots by the keyboard,
// the thumbnails tapped for the review, where a page is turned and one
// deleted before Save, the PDF checked by qpdf, pdfinfo and pdfimages;
// without -o, the finish screen after Save, where the name typed is the
// PDF's in the documents folder; a camera that is not there opens on its
// status, and Escape gives up.
// FOLIVO_GTK_SHOTS=1 keeps the screenshots in the tests' temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"

namespace folivo::view {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kScanViewer = FOLIVO_VIEW_EXECUTABLE;

struct ScanUsageCase {
  std::vector<std::string> args;
  int code;
};

class ScanUsage : public ::testing::TestWithParam<ScanUsageCase> {};

TEST_P(ScanUsage, BadArgumentsAreUsageErrors) {
  std::vector<std::string> argv = {kScanViewer, "--scan"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  std::string err;
  EXPECT_EQ(RunProgram(argv, nullptr, {"DISPLAY", "WAYLAND_DISPLAY"}, &err), GetParam().code) << err;
  EXPECT_NE(err.find("folivo-view"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ScanUsage,
    ::testing::Values(ScanUsageCase{{"--bogus"}, 1}, ScanUsageCase{{"--camera", "/dev/video0", "--camera-images", "/tmp"}, 1},
                      ScanUsageCase{{"--camera-images", "/proc/no-such-folder"}, 1},
                      ScanUsageCase{{"-o", "/proc/no-such-folder/scan.pdf"}, 1}, ScanUsageCase{{"--camera"}, 1},
                      // No display: no window.
                      ScanUsageCase{{"--camera", "/dev/video9", "-o", "/tmp/folivo-scan-none.pdf"}, 2}));

class ScanWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    XServer::Shared().Export();
    fs::create_directories(runtime_.path() / "run", error_);
    fs::permissions(runtime_.path() / "run", fs::perms::owner_all, error_);
  }
  void TearDown() override {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      Wait();
    }
  }
  void Start(std::vector<std::string> args) {
    std::vector<std::string> argv = {kScanViewer, "--scan"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> changes = XServer::Shared().Environment();
    // The scan's own files go here, where the test counts its pages.
    changes.push_back("XDG_RUNTIME_DIR=" + (runtime_.path() / "run").string());
    // The user's folders and the app's settings, all the test's own.
    const fs::path home = runtime_.path() / "home";
    fs::create_directories(documents_, error_);
    fs::create_directories(home / "Pictures", error_);
    for (const std::string& change :
         {"HOME=" + home.string(), "XDG_DOCUMENTS_DIR=" + documents_.string(),
          "XDG_PICTURES_DIR=" + (home / "Pictures").string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_STATE_HOME=" + (home / ".local/state").string(),
          "XDG_CACHE_HOME=" + (home / ".cache").string()})
      changes.push_back(change);
    pid_ = StartProgram(argv, ChangedEnvironment(changes));
    ASSERT_GT(pid_, 0);
    ASSERT_FALSE(XServer::Shared().WaitForWindow("^Scan$").empty());
  }
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0)
      if (errno != EINTR) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool WaitForExit(int* code) {
    const bool gone = XServer::Shared().WaitFor(
        [&] {
          int status = 0;
          const pid_t done = waitpid(pid_, &status, WNOHANG);
          if (done != pid_) return false;
          exited_ = true;
          *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          return true;
        },
        600);
    return gone;
  }
  // The page images the scan has written so far.
  int Pages() {
    int n = 0;
    for (auto it = fs::recursive_directory_iterator(runtime_.path() / "run", error_);
         it != fs::recursive_directory_iterator(); it.increment(error_))
      if (it->path().extension() == ".jpeg" && it->path().parent_path().filename() == "assets") ++n;
    return n;
  }
  static void Key(const std::string& key) { ASSERT_EQ(RunProgram({"xdotool", "mousemove", "240", "300", "key", key}), 0); }
  static void Click(int x, int y) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  }
  // A finger's swipe across the carousel, from x0 to x1 at the page's height.
  static void Swipe(int x0, int x1) {
    std::vector<std::string> args = {"xdotool", "mousemove", std::to_string(x0), "300", "mousedown", "1"};
    for (int i = 1; i <= 4; ++i)
      for (const std::string& a : {std::string("sleep"), std::string("0.03"), std::string("mousemove"),
                                   std::to_string(x0 + (x1 - x0) * i / 4), std::string("300")})
        args.push_back(a);
    args.insert(args.end(), {"mouseup", "1"});
    ASSERT_EQ(RunProgram(args), 0);
  }
  // The window once its animations have had a second, kept under name
  // when FOLIVO_GTK_SHOTS asks. The second passes either way: a click
  // during the carousel's settling is lost, and the steps after a shot
  // count on it.
  static platform::Image Shot(const std::string& name) {
    XServer::Shared().WaitFor([] { return false; }, 20);
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return {};
    platform::Image shot = ScreenTopLeft(480, 740);
    if (!shot.empty()) {
      const auto png = platform::EncodePng(shot.width(), shot.height(), platform::PixelLayout::kRgba, shot.rgba().data());
      const std::string path = ::testing::TempDir() + name;
      if (FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
      std::printf("screenshot %s\n", path.c_str());
    }
    return shot;
  }
  // The review's navigation bar is light, the camera screen black.
  static bool ReviewShown() {
    const platform::Image shot = ScreenTopLeft(480, 740);
    return !shot.empty() && shot.rgba()[4 * (10 * 480 + 240)] > 200;
  }
  // The stills as three pages, then the review; the PDF goes to out_, or
  // without it, to the documents folder.
  void ShootThreeAndReview(bool to_out = true) {
    for (int i = 0; i < 3; ++i) {
      std::vector<std::uint8_t> rgb(std::size_t{3} * 320 * 240);
      for (std::size_t p = 0; p < rgb.size(); ++p) rgb[p] = static_cast<std::uint8_t>((p * (i + 3)) % 251);
      ASSERT_TRUE(platform::WriteFileBytes(stills_.path() / ("still" + std::to_string(i) + ".jpg"),
                                           platform::EncodeJpeg(320, 240, platform::PixelLayout::kRgb, rgb.data())));
    }
    std::vector<std::string> args = {"--camera-images", stills_.path().string()};
    if (to_out) args.insert(args.end(), {"-o", out_.string()});
    Start(args);
    for (int shot = 1; shot <= 3; ++shot) {
      // The camera screen takes keys once it is up: until then a key is
      // pressed again, never while a shot is on its way.
      ASSERT_TRUE(XServer::Shared().WaitFor(
          [&] {
            Key("space");
            return XServer::Shared().WaitFor([&] { return Pages() >= shot; }, 60);
          },
          10))
          << "shot " << shot;
      EXPECT_EQ(Pages(), shot);
      Key("n");
    }
    Shot("scan-camera.png");
    // The thumbnails hand over to the review. The stack sits at the bar's
    // right end; its flight may still be landing.
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          Click(438, 690);
          return XServer::Shared().WaitFor(ReviewShown, 20);
        },
        30));
  }
  // Save, at the navigation bar's right end, until the PDF is there; then
  // the exit.
  void SaveAndExit() {
    int code = -1;
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          Click(444, 20);
          return XServer::Shared().WaitFor([&] { return fs::exists(out_, error_); }, 20);
        },
        30));
    ASSERT_TRUE(WaitForExit(&code));
    EXPECT_EQ(code, 0);
    std::string qpdf;
    EXPECT_EQ(RunProgram({"qpdf", "--check", out_.string()}, &qpdf), 0) << qpdf;
  }
  // What pdfinfo and pdfimages say of the PDF: page sizes, JPEG count.
  std::vector<std::string> PageSizes() {
    std::string info;
    EXPECT_EQ(RunProgram({"pdfinfo", "-f", "1", "-l", "99", out_.string()}, &info), 0);
    std::vector<std::string> sizes;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Page ", 0) == 0 && line.find(" size: ") != std::string::npos)
        sizes.push_back(line.substr(line.find(": ") + 2, line.find(" pts") - line.find(": ") - 2));
    for (std::string& size : sizes) size.erase(0, size.find_first_not_of(' '));
    return sizes;
  }
  int Jpegs() {
    std::string images;
    EXPECT_EQ(RunProgram({"pdfimages", "-list", out_.string()}, &images), 0);
    std::istringstream lines(images);
    int jpegs = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find(" jpeg ") != std::string::npos) ++jpegs;
    return jpegs;
  }
  // The scan's saved page list says a page was turned.
  bool PageTurned() {
    for (auto it = fs::recursive_directory_iterator(runtime_.path() / "run", error_);
         it != fs::recursive_directory_iterator(); it.increment(error_)) {
      if (it->path().filename() != "document.json") continue;
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("\"quarterTurnsCW\":1") != std::string::npos) return true;
    }
    return false;
  }

  folivo::testing::TemporaryDirectory runtime_, stills_;
  fs::path out_ = runtime_.path() / "scan.pdf";
  fs::path documents_ = runtime_.path() / "home" / "Documents";
  std::error_code error_;
  pid_t pid_ = 0;
  bool exited_ = false;
};

TEST_F(ScanWindow, ThreeShotsOfTheStillsBecomeAThreePagePdf) {
  ShootThreeAndReview();
  Shot("scan-review.png");
  SaveAndExit();
  // Portrait pages: the preview shows the stills' middle at 3:4.
  EXPECT_EQ(PageSizes(), (std::vector<std::string>{"177 x 240", "177 x 240", "177 x 240"}));
  EXPECT_EQ(Jpegs(), 3);
}

TEST_F(ScanWindow, OnTheReviewAPageIsTurnedAndAnotherDeleted) {
  ShootThreeAndReview();
  // To page 2, a quarter turn (the toolbar's Rotate), and wait for it to be
  // kept.
  Swipe(400, 150);
  Shot("scan-review-page-2.png");
  Click(225, 716);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return PageTurned(); }, 100));
  Shot("scan-review-turned.png");
  // Back to page 1 and delete it (the toolbar's Delete, then the alert's).
  Swipe(100, 350);
  Click(359, 716);
  Shot("scan-review-delete.png");
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        Click(79, 125);
        return XServer::Shared().WaitFor([&] { return Pages() == 2; }, 20);
      },
      10));
  Shot("scan-review-deleted.png");
  SaveAndExit();
  // The turned page first, landscape; then the third, upright.
  EXPECT_EQ(PageSizes(), (std::vector<std::string>{"240 x 177", "177 x 240"}));
  EXPECT_EQ(Jpegs(), 2);
}

// The finish screen's Done button, in its blue beside its title.
bool FinishScreenShown() {
  const platform::Image shot = ScreenTopLeft(480, 740);
  if (shot.empty()) return false;
  const std::uint8_t* p = &shot.rgba()[4 * (548 * 480 + 60)];
  return p[0] < 0x50 && p[1] > 0x50 && p[1] < 0x90 && p[2] > 0xa0;
}

TEST_F(ScanWindow, TheFinishScreenNamesThePdfInTheDocumentsFolder) {
  ShootThreeAndReview(false);
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        Click(444, 20);
        return XServer::Shared().WaitFor(FinishScreenShown, 20);
      },
      30))
      << "no finish screen after Save";
  Shot("scan-finish.png");
  // The proposed name replaced by the user's, then Done.
  Click(240, 484);
  ASSERT_EQ(RunProgram({"xdotool", "key", "ctrl+a", "type", "--delay", "20", "Receipts March"}), 0);
  Shot("scan-finish-named.png");
  out_ = documents_ / "Receipts March.pdf";
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        Click(240, 548);
        return XServer::Shared().WaitFor([&] { return fs::exists(out_, error_); }, 20);
      },
      30))
      << "the documents folder holds no \"Receipts March.pdf\"";
  int code = -1;
  ASSERT_TRUE(WaitForExit(&code));
  EXPECT_EQ(code, 0);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(documents_, error_)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"Receipts March.pdf"}));
  std::string qpdf;
  EXPECT_EQ(RunProgram({"qpdf", "--check", out_.string()}, &qpdf), 0) << qpdf;
  EXPECT_EQ(PageSizes().size(), 3u);
  EXPECT_EQ(Jpegs(), 3);
}

TEST_F(ScanWindow, NoCameraOpensOnItsStatusAndEscapeGivesUp) {
  const fs::path out = runtime_.path() / "none.pdf";
  Start({"--camera", "/dev/video9", "-o", out.string()});
  int code = -1;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        Key("space");
        Key("Escape");
        return XServer::Shared().WaitFor(
            [&] {
              int status = 0;
              if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
              exited_ = true;
              code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
              return true;
            },
            40);
      },
      10));
  EXPECT_EQ(code, 4);
  EXPECT_FALSE(fs::exists(out, error_));
}

}  // namespace
}  // namespace folivo::view
