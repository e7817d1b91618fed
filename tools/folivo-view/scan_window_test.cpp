// folivo-view --scan as a user runs it: usage errors, and under the tests'
// X server a folder of stills as the camera, three shots by the keyboard,
// the thumbnails tapped to save, the PDF checked by qpdf and pdfimages; a
// camera that is not there opens on its status, and Escape gives up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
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

  folivo::testing::TemporaryDirectory runtime_, stills_;
  std::error_code error_;
  pid_t pid_ = 0;
  bool exited_ = false;
};

TEST_F(ScanWindow, ThreeShotsOfTheStillsBecomeAThreePagePdf) {
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> rgb(std::size_t{3} * 320 * 240);
    for (std::size_t p = 0; p < rgb.size(); ++p) rgb[p] = static_cast<std::uint8_t>((p * (i + 3)) % 251);
    ASSERT_TRUE(platform::WriteFileBytes(stills_.path() / ("still" + std::to_string(i) + ".jpg"),
                                         platform::EncodeJpeg(320, 240, platform::PixelLayout::kRgb, rgb.data())));
  }
  const fs::path out = runtime_.path() / "scan.pdf";
  Start({"--camera-images", stills_.path().string(), "-o", out.string()});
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
  // The thumbnails hand over to the review, which saves. The stack sits at
  // the bar's right end; its flight may still be landing.
  int code = -1;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        RunProgram({"xdotool", "mousemove", "438", "690", "click", "1"});
        return XServer::Shared().WaitFor([&] { return fs::exists(out, error_); }, 20);
      },
      30));
  ASSERT_TRUE(WaitForExit(&code));
  EXPECT_EQ(code, 0);
  std::string qpdf;
  EXPECT_EQ(RunProgram({"qpdf", "--check", out.string()}, &qpdf), 0) << qpdf;
  std::string images;
  ASSERT_EQ(RunProgram({"pdfimages", "-list", out.string()}, &images), 0);
  std::istringstream lines(images);
  std::string line;
  int jpegs = 0;
  while (std::getline(lines, line))
    if (line.find(" jpeg ") != std::string::npos) ++jpegs;
  EXPECT_EQ(jpegs, 3) << images;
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
