// folivo-view --scan as a user runs it: usage errors, and under the tests'
// X server a folder of stills as the camera, three shots by the keyboard,
// the thumbnails tapped for the review, where a page is turned and one
// deleted before Save, the PDF checked by qpdf, pdfinfo and pdfimages;
// a corner dragged on the crop screen, and a new user's walk from shots
// (cropped, turned, cleaned, a page from the library) to a named PDF whose
// pages compare with folivo clean-scan of their photos;
// without -o, the finish screen after Save, where the name typed is the
// PDF's in the documents folder; stills, one upright, shot in a window
// resized between shots are shown whole and keep the whole page, as folivo
// clean-scan finds it; a camera that is not there, or images that cannot be
// read, open on their status, and Escape gives up. Read as a screen reader reads them, the
// review, its crop screen and the finish screen have their controls named,
// whole in the window, over no other and answering where they are drawn.
// FOLIVO_GTK_SHOTS=1 keeps the screenshots in the tests' temporary folder.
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
#include <utility>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/settings/value.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_walk.h"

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
                      // A rate only for the images, and a whole number of frames from 1 to 60.
                      ScanUsageCase{{"--camera-rate", "30"}, 1},
                      ScanUsageCase{{"--camera-images", "/tmp", "--camera-rate", "0"}, 1},
                      ScanUsageCase{{"--camera-images", "/tmp", "--camera-rate", "61"}, 1},
                      ScanUsageCase{{"--camera-images", "/tmp", "--camera-rate", "2.5"}, 1},
                      // A good rate and no display: no window.
                      ScanUsageCase{{"--camera-images", "/tmp", "--camera-rate", "30", "-o", "/tmp/folivo-scan-none.pdf"}, 2},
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
    if (bus_ > 0) {
      kill(bus_, SIGTERM);
      int status = 0;
      waitpid(bus_, &status, 0);
    }
  }
  // A session bus of the test's own, on which the window speaks AT-SPI
  // once Start is given BusEnvironment(), so that the test reads what a
  // screen reader would.
  // It sees no display and has a runtime folder of its own (see
  // StartSessionBus): its accessibility bus then takes no other's socket
  // with it as it ends (the process's web session's among them).
  void StartBus() { ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(runtime_.path(), {}, bus_, bus_address_)); }
  std::vector<std::string> BusEnvironment() const {
    return {"GTK_A11Y=atspi", "NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
  }
  // The names of the window's accessible nodes.
  std::vector<std::string> AccessibleNames() const {
    std::vector<std::string> names;
    for (const walk::Control& n : walk::ReadControls(pid_, {"DBUS_SESSION_BUS_ADDRESS=" + bus_address_}, false))
      names.push_back(n.name);
    return names;
  }
  // The program with args; environment entries in extra replace the X
  // server's of the same name ("NAME" alone unsets it).
  void Start(std::vector<std::string> args, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {kScanViewer, "--scan"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> changes;
    for (const std::string& e : XServer::Shared().Environment()) {
      const std::string name = e.substr(0, e.find('='));
      if (std::none_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.substr(0, x.find('=')) == name; }))
        changes.push_back(e);
    }
    changes.insert(changes.end(), extra.begin(), extra.end());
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
    // The window's report lines (what its camera preview shows) into a
    // file of the test's own.
    changes.push_back("FOLIVO_VIEW_REPORTS=1");
    pid_ = StartProgram(argv, ChangedEnvironment(changes), out_lines_.string());
    ASSERT_GT(pid_, 0);
    window_ = XServer::Shared().WaitForWindow("^Scan \u2014 Folivo$");
    ASSERT_FALSE(window_.empty());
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
  // What the camera's preview last reported showing ("shown still I of N
  // frame W H rect X Y W H edges E": the still from 1, the frame's size,
  // where it is drawn in its window, the still whose page's edges it draws
  // or 0 for none), and the count of its reports so far.
  struct PreviewShown {
    int still = 0, stills = 0;
    double frame_width = 0, frame_height = 0, x = 0, y = 0, width = 0, height = 0;
    int edges = 0;
  };
  std::optional<PreviewShown> LastPreviewShown(int* reports = nullptr) const {
    const std::string out = folivo::testing::ReadIfPresent(out_lines_);
    if (reports) {
      *reports = 0;
      for (std::size_t at = out.find("shown still "); at != std::string::npos; at = out.find("shown still ", at + 1))
        ++*reports;
    }
    const std::size_t at = out.rfind("shown still ");
    PreviewShown s;
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "shown still %d of %d frame %lf %lf rect %lf %lf %lf %lf", &s.still, &s.stills,
                    &s.frame_width, &s.frame_height, &s.x, &s.y, &s.width, &s.height) != 8)
      return std::nullopt;
    const std::size_t edges = out.find(" edges ", at), end = out.find('\n', at);
    if (edges < end) s.edges = std::atoi(out.c_str() + edges + 7);
    return s;
  }
  // Whether the preview comes to report showing still (from 1) within a
  // window of width x height (any, when zero), in a report after the first
  // after reports.
  bool WaitForStillShown(int still, int width = 0, int height = 0, int after = 0) const {
    return XServer::Shared().WaitFor(
        [&] {
          int reports = 0;
          const std::optional<PreviewShown> s = LastPreviewShown(&reports);
          return s && reports > after && s->still == still && s->width > 0 &&
                 (width == 0 || (s->x >= -0.5 && s->y >= -0.5 && s->x + s->width <= width + 0.5 &&
                                 s->y + s->height <= height + 0.5));
        },
        400);
  }
  // Whether the preview comes to draw the page's edges it found in still
  // (from 1) over that still: a shot then cuts the page out.
  bool WaitForEdgesShown(int still) const {
    return XServer::Shared().WaitFor(
        [&] {
          const std::optional<PreviewShown> s = LastPreviewShown();
          return s && s->still == still && s->edges == still;
        },
        400);
  }
  // Whether the preview comes to report, after its first reports (a count
  // LastPreviewShown gave), that it draws no edges.
  bool WaitForEdgesGone(int reports) const {
    return XServer::Shared().WaitFor(
        [&] {
          int now = 0;
          const std::optional<PreviewShown> s = LastPreviewShown(&now);
          return s && now > reports && s->edges == 0;
        },
        400);
  }
  std::string PreviewReports() const { return folivo::testing::ReadIfPresent(out_lines_); }
  // The page images the scan has written so far.
  int Pages() {
    int n = 0;
    for (auto it = fs::recursive_directory_iterator(runtime_.path() / "run", error_);
         it != fs::recursive_directory_iterator(); it.increment(error_))
      if (it->path().extension() == ".jpeg" && it->path().parent_path().filename() == "assets") ++n;
    return n;
  }
  static void Key(const std::string& key) { ASSERT_EQ(RunProgram({"xdotool", "mousemove", "240", "300", "key", key}), 0); }
  // The delete alert's Delete button, on the left of the alert the window
  // centres over the review.
  // The delete alert's Delete, its red (destructive) button where the
  // alert draws it.
  static void ClickTheAlertsDelete() {
    if (const auto button = platform::ui::testing::DestructiveButtonOf(walk::TitleOf("Delete Page")))
      Click(button->first, button->second);
  }
  static void Click(int x, int y) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  }
  // The last of the three choices of the sheet over the review (a window
  // of the app's own, of its choices alone in a row, Cancel first and the
  // default last), once it stands still where the app centres it.
  void ClickTheSheetsLastOfThree() {
    std::string last, now;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          last = now;
          now.clear();
          std::string ids;
          RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &ids);
          std::istringstream lines(ids);
          for (std::string id; std::getline(lines, id);)
            if (!id.empty() && id != window_) RunProgram({"xdotool", "getwindowgeometry", "--shell", id}, &now);
          std::istringstream fields(now);
          for (std::string line; std::getline(fields, line);)
            for (const auto& [key, value] : {std::pair<std::string, int*>{"X=", &x}, {"Y=", &y},
                                             {"WIDTH=", &width}, {"HEIGHT=", &height}})
              if (line.rfind(key, 0) == 0) *value = std::atoi(line.c_str() + key.size());
          return !now.empty() && now == last && width > 1;
        },
        100))
        << "no sheet over the review";
    Click(x + width * 5 / 6, y + height / 2);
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
  static platform::Image Shot(const std::string& name, int width = 480, int height = 740) {
    XServer::Shared().WaitStill();
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return {};
    platform::Image shot = ScreenTopLeft(width, height);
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
  // The window at width x height (what it then shows is the caller's to
  // wait for).
  void Resize(int width, int height) {
    ASSERT_EQ(RunProgram({"xdotool", "windowsize", "--sync", window_, std::to_string(width), std::to_string(height)}),
              0);
  }
  // The camera's window (the app's window other than the review's) at
  // width x height, as a user's dragging of its edge leaves it: its {x, y,
  // width, height} on the screen.
  std::array<int, 4> CameraWindowSized(int width, int height) {
    std::string ids, camera;
    RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &ids);
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);)
      if (!id.empty() && id != window_) camera = id;
    std::array<int, 4> g{0, 0, 0, 0};
    if (camera.empty()) {
      ADD_FAILURE() << "no camera window";
      return g;
    }
    EXPECT_EQ(RunProgram({"xdotool", "windowsize", "--sync", camera, std::to_string(width), std::to_string(height)}), 0);
    std::string geometry;
    RunProgram({"xdotool", "getwindowgeometry", "--shell", camera}, &geometry);
    std::istringstream fields(geometry);
    for (std::string line; std::getline(fields, line);)
      for (const auto& [key, i] : {std::pair<std::string, int>{"X=", 0}, {"Y=", 1}, {"WIDTH=", 2}, {"HEIGHT=", 3}})
        if (line.rfind(key, 0) == 0) g[i] = std::atoi(line.c_str() + key.size());
    EXPECT_EQ(g[2], width);
    EXPECT_EQ(g[3], height);
    return g;
  }
  // The stills as three pages, then the review; the PDF goes to out_, or
  // without it, to the documents folder. after_shot runs after each shot
  // (1 to 3), before the next still.
  // With portrait_second, the second page's photo is a portrait one.
  void ShootThreeAndReview(bool to_out = true, bool pages = false, const std::function<void(int)>& after_shot = {},
                           bool portrait_second = false) {
    for (int i = 0; i < 3; ++i) {
      const fs::path still = stills_.path() / ("still" + std::to_string(i) + ".jpg");
      if (pages) {
        ASSERT_TRUE(platform::WriteFileBytes(still, PagePhoto(i, portrait_second && i == 1)));
        continue;
      }
      std::vector<std::uint8_t> rgb(std::size_t{3} * 320 * 240);
      for (std::size_t p = 0; p < rgb.size(); ++p) rgb[p] = static_cast<std::uint8_t>((p * (i + 3)) % 251);
      ASSERT_TRUE(platform::WriteFileBytes(still, platform::EncodeJpeg(320, 240, platform::PixelLayout::kRgb, rgb.data())));
    }
    std::vector<std::string> args = {"--camera-images", stills_.path().string()};
    if (to_out) args.insert(args.end(), {"-o", out_.string()});
    // With a bus of the test's own, the window speaks AT-SPI on it.
    Start(args, bus_address_.empty() ? std::vector<std::string>{} : BusEnvironment());
    for (int shot = 1; shot <= 3; ++shot) {
      // The still to shoot on the preview first: a shot takes the camera's
      // newest frame, which is then that still's (or a later one's).
      ASSERT_TRUE(WaitForStillShown(shot)) << "still " << shot << " not shown: " << PreviewReports();
      // A still of a page is shot while the preview draws the edges found
      // on it, as a user waits for the frame round the page: a shot
      // without them keeps the whole frame.
      int reports = 0;
      if (pages) {
        ASSERT_TRUE(WaitForEdgesShown(shot)) << "still " << shot << "'s edges not shown: " << PreviewReports();
        LastPreviewShown(&reports);
      }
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
      // The shot done, the search for the page starts again and its edges
      // go; the next shot waits for them to come back.
      if (pages) {
        ASSERT_TRUE(WaitForEdgesGone(reports)) << "shot " << shot << "'s edges stayed: " << PreviewReports();
      }
      if (after_shot) after_shot(shot);
      if (shot == 3) break;
      // The next still, waited for on the preview before its shot (above).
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
  // A photo of a page as a camera would give one, 640 x 480 (or held
  // upright, 480 x 640): a light page reaching out to within 20 pixels of
  // the frame's sides, with lines of dark "text" and a coloured mark, on a
  // grey table; smooth enough that two encodings of its pages compare by
  // their content.
  static constexpr int kPageLeft = 20, kPageTop = 24;
  static int PageRight(int width) { return width - 20; }
  static std::vector<std::uint8_t> PagePhoto(int seed, bool portrait = false) {
    const int kW = portrait ? 480 : 640, kH = portrait ? 640 : 480;
    const int right = PageRight(kW), bottom = kH - 24;
    std::vector<std::uint8_t> rgb(std::size_t{3} * kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * kW + x)];
        const bool page = x >= kPageLeft && x < right && y >= kPageTop && y < bottom;
        int r = 110 + x / 16, g = 112 + x / 16, b = 118 + y / 16;
        if (page) {
          r = g = b = 236 - (x - kPageLeft) / 40;
          const bool line = y >= 70 && y < kH - 110 && (y - 70 + seed * 4) % 28 < 9 && x >= 60 &&
                            x < kW - 60 - ((y / 28) % 3) * 120;
          if (line) r = g = b = 40;
          if (x >= kW - 160 && x < kW - 80 && y >= kH - 90 && y < kH - 50) r = 200, g = 40 + seed * 30, b = 40;
        }
        p[0] = static_cast<std::uint8_t>(r), p[1] = static_cast<std::uint8_t>(g), p[2] = static_cast<std::uint8_t>(b);
      }
    return platform::EncodeJpeg(kW, kH, platform::PixelLayout::kRgb, rgb.data(), 95);
  }
  // The scan's document.json, parsed (none before it is written).
  std::optional<platform::settings::Value> ScanDocument() {
    for (auto it = fs::recursive_directory_iterator(runtime_.path() / "run", error_);
         it != fs::recursive_directory_iterator(); it.increment(error_)) {
      if (it->path().filename() != "document.json") continue;
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      return platform::settings::ParseJson(text.str());
    }
    return std::nullopt;
  }
  // The values under key in the scan's document, in page order.
  std::vector<platform::settings::Value> Collect(const std::string& key) {
    const auto document = ScanDocument();
    std::vector<platform::settings::Value> found;
    std::function<void(const platform::settings::Value&)> walk = [&](const platform::settings::Value& value) {
      if (const auto array = value.array()) {
        for (const auto& item : **array) walk(item);
      } else if (const auto dictionary = value.dictionary()) {
        for (const auto& [name, item] : **dictionary) name == key ? found.push_back(item) : walk(item);
      }
    };
    if (document) walk(*document);
    return found;
  }
  // Page index's corners, as fractions of its photo: top-left, top-right,
  // bottom-left, bottom-right, each x then y.
  std::vector<double> CropPoints(std::size_t index) {
    const auto found = Collect("cropPoints");
    if (index >= found.size() || !found[index].dictionary()) return {};
    std::vector<double> points;
    const auto& corners = **found[index].dictionary();
    for (const char* corner : {"topLeft", "topRight", "bottomLeft", "bottomRight"}) {
      const auto it = corners.find(corner);
      if (it == corners.end() || !it->second.dictionary()) return {};
      const auto& point = **it->second.dictionary();
      for (const char* axis : {"x", "y"}) {
        const auto v = point.find(axis);
        if (v == point.end() || !v->second.is_number()) return {};
        points.push_back(v->second.AsReal());
      }
    }
    return points;
  }
  // On the review, the shown page's crop screen (Crop), its top-left
  // corner dragged by (dx, dy) points with the mouse, then Done; after
  // holds the corners kept. The page's photo (the whole 4:3 still) fills
  // the crop view (20, 64, 440 x 656) at kCropWidth x kCropHeight.
  static constexpr double kCropLeft = 20, kCropWidth = 440, kCropHeight = 440 * 3 / 4.0,
                          kCropTop = 64 + (656 - kCropHeight) / 2;
  void DragTopLeftCorner(std::size_t page, int dx, int dy, std::vector<double>* before, std::vector<double>* after) {
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return (*before = CropPoints(page)).size() == 8; }, 50));
    Click(166, 716);
    Shot("scan-crop-screen.png");
    const int x0 = static_cast<int>(std::lround(kCropLeft + (*before)[0] * kCropWidth)),
              y0 = static_cast<int>(std::lround(kCropTop + (*before)[1] * kCropHeight));
    std::vector<std::string> drag = {"xdotool", "mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1"};
    for (int i = 1; i <= 6; ++i)
      for (const std::string& a : {std::string("sleep"), std::string("0.05"), std::string("mousemove"),
                                   std::to_string(x0 + dx * i / 6), std::to_string(y0 + dy * i / 6)})
        drag.push_back(a);
    drag.insert(drag.end(), {"sleep", "0.1", "mouseup", "1"});
    ASSERT_EQ(RunProgram(drag), 0);
    Shot("scan-crop-dragged.png");
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          Click(444, 20);
          return XServer::Shared().WaitFor([&] { return (*after = CropPoints(page)) != *before && after->size() == 8; }, 20);
        },
        10))
        << "the corner was not kept";
  }
  // The photos of the pages, copied out of the scan's folder (which goes
  // at the end), in page order.
  std::vector<fs::path> KeepPagePhotos() {
    std::vector<fs::path> kept;
    const auto assets = Collect("assetName");
    for (std::size_t i = 0; i < assets.size(); ++i) {
      const fs::path copy = runtime_.path() / ("photo" + std::to_string(i + 1) + ".jpeg");
      for (auto it = fs::recursive_directory_iterator(runtime_.path() / "run", error_);
           it != fs::recursive_directory_iterator(); it.increment(error_))
        if (assets[i].string() && it->path().filename() == *assets[i].string() &&
            it->path().parent_path().filename() == "assets")
          fs::copy_file(it->path(), copy, fs::copy_options::overwrite_existing, error_);
      kept.push_back(copy);
    }
    return kept;
  }
  // PSNR of the PDF's page (1-based) image against folivo clean-scan of
  // the photo turned by quarter turns (ImageMagick's -rotate), with the
  // corners and level given, scaled to the page image's size.
  double PagePsnr(const fs::path& pdf, int page, const fs::path& photo, const std::vector<double>& corners, long level,
                  long turns) {
    const std::string n = std::to_string(page), prefix = (runtime_.path() / ("page" + n)).string();
    if (corners.size() != 8 || RunProgram({"pdfimages", "-j", "-f", n, "-l", n, pdf.string(), prefix}) != 0) return 0;
    std::string turned = photo.string();
    if (turns % 4 != 0) {
      turned = (runtime_.path() / ("turned" + n + ".png")).string();
      if (RunProgram({"convert", photo.string(), "-rotate", std::to_string(90 * (turns % 4)), turned}) != 0) return 0;
    }
    char text[256];
    std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g", corners[0], corners[1], corners[2],
                  corners[3], corners[4], corners[5], corners[6], corners[7]);
    const std::string reference = (runtime_.path() / ("reference" + n + ".png")).string();
    std::string err;
    if (RunProgram({FOLIVO_EXECUTABLE, "clean-scan", turned, "--corners", text, "--level", std::to_string(level), "-o",
                    reference},
                   nullptr, {}, &err) != 0) {
      ADD_FAILURE() << err;
      return 0;
    }
    const auto decode = [](const std::string& path, const std::string& size) {
      std::string png;
      std::vector<std::string> argv = {"convert", path};
      if (!size.empty()) argv.insert(argv.end(), {"-resize", size + "!"});
      argv.push_back("png:-");
      if (RunProgram(argv, &png) != 0) return platform::Image();
      return platform::Image::Decode(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    };
    const platform::Image saved = decode(prefix + "-000.jpg", "");
    if (saved.empty()) return 0;
    const platform::Image expected = decode(reference, std::to_string(saved.width()) + "x" + std::to_string(saved.height()));
    const double psnr = platform::ui::testing::RegionPsnr(saved, expected, 0, 0, static_cast<int>(saved.width()),
                                                          static_cast<int>(saved.height()));
    std::printf("page %d %ux%u, %.1f dB from clean-scan at level %ld, %ld turns\n", page, saved.width(),
                saved.height(), psnr, level, turns);
    return psnr;
  }
  // The corners folivo clean-scan finds on a photo, in the scan's order
  // (top-left, top-right, bottom-left, bottom-right, each x then y).
  std::vector<double> CleanScanCorners(const fs::path& photo) {
    std::string out, err;
    const std::string page = (runtime_.path() / "found.png").string();
    if (RunProgram({FOLIVO_EXECUTABLE, "clean-scan", photo.string(), "-o", page}, &out, {}, &err) != 0) {
      ADD_FAILURE() << err;
      return {};
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("corners ", 0) != 0) continue;
      std::istringstream values(line.substr(8));
      std::vector<double> corners;
      for (double v = 0; values >> v;) corners.push_back(v);
      return corners;
    }
    return {};
  }
  // Each page image's pixels (pdfimages -list), "W x H".
  std::vector<std::string> ImageSizes(const fs::path& pdf) {
    std::string images;
    EXPECT_EQ(RunProgram({"pdfimages", "-list", pdf.string()}, &images), 0);
    std::istringstream lines(images);
    std::vector<std::string> sizes;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string page, num, type, width, height;
      if (fields >> page >> num >> type >> width >> height && type == "image") sizes.push_back(width + " x " + height);
    }
    return sizes;
  }
  // The pages' photos by name, in the scan's saved order.
  std::vector<std::string> AssetOrder() {
    std::vector<std::string> names;
    for (const auto& name : Collect("assetName"))
      if (name.string()) names.push_back(*name.string());
    return names;
  }
  // The reorder grid over the review: two columns of 155 x 235 tiles, 20
  // apart, under the 44-point bar.
  static std::pair<int, int> TileCentre(int item) {
    return {20 + (item % 2) * 175 + 155 / 2, 44 + 20 + (item / 2) * 255 + 235 / 2};
  }
  // The reorder grid's own grey at (x, y) of a 480-wide screen.
  static bool GridGrey(const platform::Image& shot, int x, int y) {
    const std::uint8_t* p = &shot.rgba()[4 * (static_cast<std::size_t>(y) * 480 + x)];
    return std::abs(p[0] - 0xe0) < 4 && std::abs(p[1] - 0xe0) < 4 && std::abs(p[2] - 0xe0) < 4;
  }
  // A tile shows its page where the grid's grey would be.
  static bool ReorderScreenShown() {
    const platform::Image shot = ScreenTopLeft(480, 740);
    if (shot.empty()) return false;
    const auto [x, y] = TileCentre(0);
    return GridGrey(shot, 420, 300) && GridGrey(shot, 185, 300) && !GridGrey(shot, x, y);
  }
  // Reorder on the review's tool bar, tile from held and dragged onto tile
  // to with the mouse, Done; again while saved() does not hold (a press
  // the window took for something else), a bounded number of times.
  void DragTileOnTheReorderScreen(int from, int to, const std::function<bool()>& saved) {
    bool done = false;
    for (int attempt = 0; attempt < 4 && !done; ++attempt) {
      const bool shown = XServer::Shared().WaitFor(
          [&] {
            Click(100, 716);
            return XServer::Shared().WaitFor(ReorderScreenShown, 20);
          },
          10);
      Shot("scan-walk-reorder.png");
      ASSERT_TRUE(shown) << "no reorder screen (no tiles on it)";
      const auto [x0, y0] = TileCentre(from);
      const auto [x1, y1] = TileCentre(to);
      // Held until the tile shows lifted (its dragging look), then moved.
      const platform::Image still = ScreenTopLeft(480, 740);
      ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1"}), 0);
      const bool lifted = XServer::Shared().WaitFor(
          [&, x0 = x0, y0 = y0] {
            const platform::Image shot = ScreenTopLeft(480, 740);
            return !shot.empty() &&
                   platform::ui::testing::RegionPsnr(shot, still, x0 - 155 / 2, y0 - 235 / 2, 155, 235) < 40;
          },
          100);
      // (Moved all the same: the drop is checked below, and tried again.)
      if (!lifted) std::printf("the held tile showed no lift\n");
      std::vector<std::string> drag = {"xdotool"};
      for (int i = 1; i <= 8; ++i)
        for (const std::string& a : {std::string("mousemove"), std::to_string(x0 + (x1 - x0) * i / 8),
                                     std::to_string(y0 + (y1 - y0) * i / 8), std::string("sleep"), std::string("0.05")})
          drag.push_back(a);
      if (attempt == 0) {
        // Held over its new place, before the drop.
        ASSERT_EQ(RunProgram(drag), 0);
        Shot("scan-walk-reorder-dragging.png");
        // The other tiles closed the place the held one left.
        const auto [xf, yf] = TileCentre(from);
        EXPECT_TRUE(XServer::Shared().WaitFor(
            [&] {
              const platform::Image shot = ScreenTopLeft(480, 740);
              return !shot.empty() && !GridGrey(shot, xf, yf);
            },
            100))
            << "a hole where the held tile was";
        drag = {"xdotool"};
      }
      drag.insert(drag.end(), {"sleep", "0.1", "mouseup", "1"});
      ASSERT_EQ(RunProgram(drag), 0);
      Shot("scan-walk-reorder-dropped.png");
      // Done, at the bar's right end, back to the review.
      ASSERT_TRUE(XServer::Shared().WaitFor(
          [&] {
            Click(444, 20);
            return XServer::Shared().WaitFor([] { return !ReorderScreenShown(); }, 20);
          },
          10))
          << "the reorder screen stayed";
      done = XServer::Shared().WaitFor(saved, 50);
    }
    ASSERT_TRUE(done) << "the dragged tile did not move its page";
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
  // The window's standard output: its report lines.
  fs::path out_lines_ = runtime_.path() / "out";
  fs::path documents_ = runtime_.path() / "home" / "Documents";
  std::error_code error_;
  std::string window_, bus_address_;
  pid_t bus_ = 0;
  pid_t pid_ = 0;
  bool exited_ = false;
};

TEST_F(ScanWindow, ThreeShotsOfTheStillsBecomeAThreePagePdf) {
  ShootThreeAndReview();
  Shot("scan-review.png");
  SaveAndExit();
  // Landscape pages: the preview shows the 320 x 240 stills whole, and
  // each page keeps them (centred on the paper, a half point made whole).
  EXPECT_EQ(PageSizes(), (std::vector<std::string>{"320 x 241", "320 x 241", "320 x 241"}));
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
        ClickTheAlertsDelete();
        return XServer::Shared().WaitFor([&] { return Pages() == 2; }, 20);
      },
      10));
  Shot("scan-review-deleted.png");
  SaveAndExit();
  // The turned page first, upright; then the third, landscape.
  EXPECT_EQ(PageSizes(), (std::vector<std::string>{"241 x 320", "320 x 241"}));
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

// Page 1 cropped as a user crops it: Crop, its top-left corner dragged
// in by the mouse, Done. The corner kept is where it was moved to (the
// drag's distance in the photo's fractions), the others stay, and the
// page saved is within 30 dB of folivo clean-scan of the page's photo
// with the same corners and level.
TEST_F(ScanWindow, ACornerDraggedOnTheCropScreenCropsThePage) {
  if (!folivo::testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ShootThreeAndReview(true, true);
  Shot("scan-crop-review.png");
  std::vector<double> before, after;
  DragTopLeftCorner(0, 30, 24, &before, &after);
  if (HasFatalFailure()) return;
  EXPECT_NEAR(after[0], before[0] + 30 / kCropWidth, 0.002);
  EXPECT_NEAR(after[1], before[1] + 24 / kCropHeight, 0.002);
  for (std::size_t i = 2; i < 8; ++i) EXPECT_NEAR(after[i], before[i], 1e-9) << i;
  const std::vector<fs::path> photos = KeepPagePhotos();
  const auto levels = Collect("cleaningLevel");
  ASSERT_EQ(photos.size(), 3u);
  ASSERT_EQ(levels.size(), 3u);
  Shot("scan-crop-cropped.png");
  SaveAndExit();
  EXPECT_EQ(Jpegs(), 3);
  // The page's corners are fractions of the still itself: the photo kept it whole.
  EXPECT_GE(PagePsnr(out_, 1, stills_.path() / "still0.jpg", after, static_cast<long>(levels[0].AsInteger()), 0), 30);
}

// The walk a new user takes, with a photo in their Pictures folder: three
// shots, page 1 cropped by dragging, page 2 turned, page 3 cleaned as a
// whiteboard, a page added from the library and dragged to the front on
// the reorder screen, one deleted, Save, a name typed, Done. The documents folder holds
// the PDF under that name: qpdf --check passes, one JPEG a page, each page
// its image's size on the paper (the image smaller than it), and each page,
// in the new order, within 30 dB of folivo clean-scan of its photo turned
// as the page was, with its corners and level.
TEST_F(ScanWindow, ANewUsersWalkFromShotsToANamedPdf) {
  if (!folivo::testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  fs::create_directories(runtime_.path() / "home" / "Pictures");
  ASSERT_TRUE(platform::WriteFileBytes(runtime_.path() / "home" / "Pictures" / "receipt.jpg", PagePhoto(5)));
  ShootThreeAndReview(false, true);
  std::vector<double> before, after;
  DragTopLeftCorner(0, 30, 24, &before, &after);
  if (HasFatalFailure()) return;
  Shot("scan-walk-cropped.png");
  // Page 2, a quarter turn.
  Swipe(400, 150);
  Shot("scan-walk-page-2.png");
  Click(225, 716);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return PageTurned(); }, 100));
  Shot("scan-walk-turned.png");
  // Page 3, the whiteboard cleaning (level 6) from Clean's list.
  Swipe(400, 150);
  Shot("scan-walk-page-3.png");
  Click(289, 716);
  Shot("scan-walk-clean.png");
  Click(260, 658);
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        const auto levels = Collect("cleaningLevel");
        return levels.size() == 3 && levels[2].AsInteger() == 6;
      },
      100));
  Shot("scan-walk-whiteboard.png");
  // Add, the photo library (the last choice of the sheet centred over
  // the review, after Cancel and Camera), the one photo, Done.
  Click(31, 716);
  Shot("scan-walk-add.png");
  ASSERT_NO_FATAL_FAILURE(ClickTheSheetsLastOfThree());
  Shot("scan-walk-library.png");
  Click(54, 140);
  Click(442, 20);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pages() == 4; }, 100));
  Shot("scan-walk-added.png");
  const std::vector<fs::path> photos = KeepPagePhotos();
  ASSERT_EQ(photos.size(), 4u);
  std::vector<std::vector<double>> corners;
  for (std::size_t i = 0; i < 4; ++i) corners.push_back(CropPoints(i));
  const auto levels = Collect("cleaningLevel");
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_EQ(levels[2].AsInteger(), 6);
  // Reorder: the library's page dragged from the last tile to the first.
  const std::vector<std::string> added_order = AssetOrder();
  ASSERT_EQ(added_order.size(), 4u);
  const std::vector<std::string> reordered = {added_order[3], added_order[0], added_order[1], added_order[2]};
  DragTileOnTheReorderScreen(3, 0, [&] { return AssetOrder() == reordered; });
  if (HasFatalFailure()) return;
  Shot("scan-walk-reordered.png");
  // One deleted: the page the review shows (the toolbar's Delete, then the
  // alert's).
  Click(359, 716);
  Shot("scan-walk-delete.png");
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        ClickTheAlertsDelete();
        return XServer::Shared().WaitFor([&] { return Pages() == 3; }, 20);
      },
      10));
  Shot("scan-walk-deleted.png");
  // Where each saved page came from (by its place when it was added).
  const std::vector<std::string> kept = AssetOrder();
  ASSERT_EQ(kept.size(), 3u);
  std::vector<std::size_t> from;
  for (const std::string& asset : kept) {
    const auto at = std::find(added_order.begin(), added_order.end(), asset);
    ASSERT_NE(at, added_order.end()) << asset;
    from.push_back(static_cast<std::size_t>(at - added_order.begin()));
  }
  // The pages left keep the order they were given.
  for (std::size_t i = 1; i < kept.size(); ++i)
    EXPECT_LT(std::find(reordered.begin(), reordered.end(), kept[i - 1]),
              std::find(reordered.begin(), reordered.end(), kept[i]));
  // Save, the finish screen, the name, Done.
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        Click(444, 20);
        return XServer::Shared().WaitFor(FinishScreenShown, 20);
      },
      30))
      << "no finish screen after Save";
  Click(240, 484);
  ASSERT_EQ(RunProgram({"xdotool", "key", "ctrl+a", "type", "--delay", "20", "Walk 2026"}), 0);
  Shot("scan-walk-named.png");
  out_ = documents_ / "Walk 2026.pdf";
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        Click(240, 548);
        return XServer::Shared().WaitFor([&] { return fs::exists(out_, error_); }, 20);
      },
      30))
      << "the documents folder holds no \"Walk 2026.pdf\"";
  int code = -1;
  ASSERT_TRUE(WaitForExit(&code));
  EXPECT_EQ(code, 0);
  std::string qpdf;
  EXPECT_EQ(RunProgram({"qpdf", "--check", out_.string()}, &qpdf), 0) << qpdf;
  EXPECT_EQ(Jpegs(), 3);
  // Each page is its image on A4 (595 x 842, turned like the image),
  // centred and made whole points: left and top rounded down, right and
  // bottom up, so a half-point centring adds a point.
  const std::vector<std::string> sizes = PageSizes();
  std::vector<std::string> expected;
  for (const std::string& image : ImageSizes(out_)) {
    double iw = 0, ih = 0;
    ASSERT_EQ(std::sscanf(image.c_str(), "%lf x %lf", &iw, &ih), 2);
    const double pw = iw > ih ? 842 : 595, ph = iw > ih ? 595 : 842;
    ASSERT_TRUE(iw < pw && ih < ph) << image;
    const double x = (pw - iw) / 2, y = (ph - ih) / 2;
    expected.push_back(std::to_string(static_cast<int>(std::ceil(x + iw) - std::floor(x))) + " x " +
                       std::to_string(static_cast<int>(std::ceil(y + ih) - std::floor(y))));
  }
  EXPECT_EQ(sizes, expected);
  ASSERT_EQ(sizes.size(), 3u);
  // The landscape pages keep their shape; the turned one, the second
  // shot, stands upright.
  for (std::size_t i = 0; i < 3; ++i) {
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(sizes[i].c_str(), "%d x %d", &w, &h), 2);
    EXPECT_EQ(w > h, from[i] != 1) << "page " << i + 1 << " " << sizes[i];
  }
  // Against the photos as they were given (the stills, the library's
  // photo): the corners are fractions of the whole still.
  const std::vector<fs::path> given = {stills_.path() / "still0.jpg", stills_.path() / "still1.jpg",
                                       stills_.path() / "still2.jpg",
                                       runtime_.path() / "home" / "Pictures" / "receipt.jpg"};
  for (int page = 1; page <= 3; ++page) {
    const std::size_t i = from[static_cast<std::size_t>(page - 1)];
    EXPECT_GE(PagePsnr(out_, page, given[i], corners[i], static_cast<long>(levels[i].AsInteger()), i == 1 ? 1 : 0), 30)
        << "page " << page << " from page " << i + 1;
  }
}

// Stills whose page reaches out to the frame's sides, the second held
// upright, shot in a window resized between shots (the preview's shape new
// each time): the upright still in the wide window is shown whole, and
// every page keeps the whole page. Its photo is the whole still, its
// corners are within 2 % of those folivo clean-scan finds on the still, out
// at the page's sides, and the saved page is within 30 dB of clean-scan's.
TEST_F(ScanWindow, StillsShotInAResizedWindowKeepTheWholePage) {
  if (!folivo::testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  struct WindowSize {
    int width, height;
  };
  const WindowSize sizes[] = {{760, 560}, {420, 800}, {480, 740}};
  std::array<int, 4> g{0, 0, 0, 0};
  ShootThreeAndReview(
      true, true,
      [&](int shot) {
        if (shot == 2) {
          // The upright page's red mark, near its foot, on screen where the
          // preview draws the still; below it the page's foot, then the
          // table: none of the page runs under the bar or past the window.
          // The screen is read until the mark shows (the preview fades in
          // again after a shot), a bounded number of times.
          const std::optional<PreviewShown> shown = LastPreviewShown();
          ASSERT_TRUE(shown && shown->still == 2) << PreviewReports();
          platform::Image screen;
          int mark_x = -1, mark_y = -1;
          const auto at = [&](int x, int y) {
            return &screen.rgba()[4 * (static_cast<std::size_t>(g[1] + y) * screen.width() + g[0] + x)];
          };
          XServer::Shared().WaitFor([&] {
            screen = ScreenTopLeft(g[0] + 760, g[1] + 560);
            if (screen.empty()) return false;
            for (int y = 0; y < 560; ++y)
              // Left of the thumbnails (whose badge is a brighter red).
              for (int x = 0; x < 640; ++x)
                if (const std::uint8_t* p = at(x, y); p[0] > 170 && p[0] < 235 && p[1] < 110 && p[2] < 90)
                  mark_x = x, mark_y = y;
            return mark_y >= 0;
          });
          Shot("scan-portrait-wide.png", g[0] + 760, g[1] + 560);
          ASSERT_GE(mark_y, 0) << "the page's mark is not on screen: " << PreviewReports();
          EXPECT_LT(mark_y, shown->y + shown->height) << "the mark below where the preview draws the still";
          std::string below;
          for (int y = mark_y + 1; y < 560; ++y) {
            const std::uint8_t v = at(mark_x, y)[2];
            const char c = v > 200 ? 'p' : v > 90 ? 't' : 'd';
            if (below.empty() || below.back() != c) below.push_back(c);
          }
          EXPECT_EQ(below.rfind("pt", 0), 0u) << "below the mark: " << below;
        }
        const WindowSize size = sizes[shot - 1];
        int reports = 0;
        LastPreviewShown(&reports);
        Resize(size.width, size.height);
        // The camera's window too, as its user may drag it; then the still
        // shot last, shown again within the window at its new size.
        g = CameraWindowSized(size.width, size.height);
        ASSERT_TRUE(WaitForStillShown(shot, size.width, size.height, reports))
            << "the preview was not laid out again at " << size.width << "x" << size.height << ": "
            << PreviewReports();
        Shot("scan-resized-" + std::to_string(shot) + ".png", size.width, size.height);
      },
      true);
  if (HasFatalFailure()) return;
  Shot("scan-resized-review.png");
  const std::vector<fs::path> photos = KeepPagePhotos();
  const auto levels = Collect("cleaningLevel");
  ASSERT_EQ(photos.size(), 3u);
  ASSERT_EQ(levels.size(), 3u);
  std::vector<std::vector<double>> corners;
  for (std::size_t i = 0; i < 3; ++i) corners.push_back(CropPoints(i));
  SaveAndExit();
  EXPECT_EQ(Jpegs(), 3);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const platform::Image photo = platform::Image::Read(photos[i]);
    const unsigned width = i == 1 ? 480 : 640;
    EXPECT_EQ(photo.width(), width);
    EXPECT_EQ(photo.height(), i == 1 ? 640u : 480u);
    const fs::path still = stills_.path() / ("still" + std::to_string(i) + ".jpg");
    const std::vector<double> found = CleanScanCorners(still);
    ASSERT_EQ(found.size(), 8u);
    ASSERT_EQ(corners[i].size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(corners[i][k], found[k], 0.02) << "corner value " << k;
    // The left corners near the page's left side, the right near its right.
    for (const std::size_t x : {std::size_t{0}, std::size_t{4}})
      EXPECT_NEAR(corners[i][x], kPageLeft / static_cast<double>(width), 0.02) << x;
    for (const std::size_t x : {std::size_t{2}, std::size_t{6}})
      EXPECT_NEAR(corners[i][x], PageRight(static_cast<int>(width)) / static_cast<double>(width), 0.02) << x;
    EXPECT_GE(PagePsnr(out_, static_cast<int>(i) + 1, still, found, static_cast<long>(levels[i].AsInteger()), 0), 30);
  }
}

// A folder whose images cannot be read: the camera screen says so, as a
// screen reader reads it, and not that there is no camera; Escape gives up.
TEST_F(ScanWindow, UnreadableImagesAreSaidAsSuch) {
  if (platform::ui::testing::FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  // An accessibility bus an earlier test's session named on the root
  // window would be asked before this session's.
  if (!platform::ui::testing::FindProgram("xprop").empty()) RunProgram({"xprop", "-root", "-remove", "AT_SPI_BUS"});
  ASSERT_TRUE(platform::WriteFileBytes(stills_.path() / "page.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'}));
  ASSERT_TRUE(platform::WriteFileBytes(stills_.path() / "page2.png", {0x89, 'P', 'N', 'G', '\r', '\n'}));
  StartBus();
  const fs::path out = runtime_.path() / "none.pdf";
  Start({"--camera-images", stills_.path().string(), "-o", out.string()}, BusEnvironment());
  const std::string said = "The images given as the camera cannot be read.";
  std::vector<std::string> names;
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        names = AccessibleNames();
        return std::find(names.begin(), names.end(), said) != names.end();
      },
      200))
      << "the window never said \"" << said << "\"";
  EXPECT_EQ(std::find(names.begin(), names.end(), "No camera was found."), names.end());
  Shot("scan-unreadable-images.png");
  int code = -1;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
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

// The camera screen follows its window: resized to three sizes, the
// preview fills the window's width, the shutter and the other controls
// lie whole in the window and over no other, and the camera's black
// covers the window to its corners (no review showing through); the Scan
// window resized under it, the camera's window follows, its buttons
// answering at their centres.
TEST_F(ScanWindow, TheCameraScreenFollowsItsWindowAtThreeSizes) {
  if (platform::ui::testing::FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  if (!platform::ui::testing::FindProgram("xprop").empty()) RunProgram({"xprop", "-root", "-remove", "AT_SPI_BUS"});
  std::vector<std::uint8_t> rgb(std::size_t{3} * 320 * 240, 90);
  ASSERT_TRUE(platform::WriteFileBytes(stills_.path() / "still.jpg",
                                       platform::EncodeJpeg(320, 240, platform::PixelLayout::kRgb, rgb.data())));
  StartBus();
  Start({"--camera-images", stills_.path().string(), "-o", out_.string()}, BusEnvironment());
  using platform::ui::gtk::testing::Node;
  const std::vector<std::string> bus = {"DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
  // The camera screen's window (its part of the tree): the preview as
  // wide as it, the shutter below.
  const auto camera_fills = [](const std::vector<Node>& part) {
    const Node* preview = nullptr;
    for (const Node& n : part)
      if (n.name == "Camera preview" && n.width > 0) preview = &n;
    return preview && preview->x == 0 && preview->width == part.front().width &&
           platform::ui::gtk::testing::Find(part, "push button", "Take photo") != nullptr;
  };
  std::vector<Node> tree;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        tree = platform::ui::gtk::testing::ReadTree(pid_, false, bus);
        return camera_fills(platform::ui::gtk::testing::WindowOfSize(tree, 480, 740)) &&
               platform::ui::gtk::testing::Find(tree, "push button", "Save") != nullptr;
      },
      200))
      << platform::ui::gtk::testing::Listing(tree);
  // The camera's own window, over the review's.
  std::string camera;
  XServer::Shared().WaitFor(
      [&] {
        std::string ids;
        RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &ids);
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);)
          if (!id.empty() && id != window_) camera = id;
        return !camera.empty();
      },
      100);
  ASSERT_FALSE(camera.empty()) << "the camera screen has no window of its own";
  platform::ui::gtk::testing::FollowsItsWindow(
      pid_, camera, bus, camera_fills,
      [&](const std::string& size, const std::vector<Node>&) {
        // Where the window stands now on the screen.
        std::string geometry;
        RunProgram({"xdotool", "getwindowgeometry", "--shell", camera}, &geometry);
        int x0 = 0, y0 = 0, width = 0, height = 0;
        std::istringstream fields(geometry);
        for (std::string line; std::getline(fields, line);)
          for (const auto& [key, value] : {std::pair<std::string, int*>{"X=", &x0}, {"Y=", &y0}, {"WIDTH=", &width},
                                           {"HEIGHT=", &height}})
            if (line.rfind(key, 0) == 0) *value = std::atoi(line.c_str() + key.size());
        const platform::Image screen = XServer::Shared().WaitStill(1280, 1024);
        Shot("scan-camera-" + size + ".png", 1280, 1024);
        // The window's corners, inside the screen: the camera screen's
        // black, not the review's light bar or page.
        for (const auto& [x, y] : {std::pair{x0 + 4, y0 + 4}, std::pair{x0 + width - 5, y0 + 4},
                                   std::pair{x0 + 4, y0 + height - 5}, std::pair{x0 + width - 5, y0 + height - 5}}) {
          if (x < 0 || y < 0 || x >= 1280 || y >= 1024) continue;
          const auto p = platform::ui::testing::PixelAt(screen, x, y);
          EXPECT_LT(std::max({p.r, p.g, p.b}), 80) << "not the camera's at " << x << "," << y << ": see scan-camera-" << size << ".png";
        }
      });
  // The Scan window itself widened, then shrunk, with the camera open: the
  // camera's window follows it, and each of its buttons (the shutter
  // among them) answers a press at its centre.
  platform::ui::gtk::testing::FollowsItsWindow(
      pid_, window_, bus, camera_fills,
      [&](const std::string& size, const std::vector<Node>& part) {
        Shot("scan-camera-in-" + size + ".png", 1280, 1024);
        // The page stack shows no pressed look (a tap opens the review): it
        // is clicked for real below.
        EXPECT_GE(platform::ui::gtk::testing::WindowAnswersWhereDrawn(
                      pid_, bus, part, [](const Node& n) { return n.name != "Review pages"; }),
                  2)
            << platform::ui::gtk::testing::Listing(part);
      },
      {{1270, 890}, {360, 600}});
  // Narrowed, a shot and then the page stack, each clicked at its centre:
  // the shot joins the pages and the stack hands them to the review, the
  // camera's window gone.
  const auto click = [&](const std::string& role, const std::string& name) {
    const Node* found = nullptr;
    std::vector<Node> on_screen;
    XServer::Shared().WaitFor(
        [&] {
          on_screen = platform::ui::gtk::testing::ReadTree(pid_, true, bus);
          found = nullptr;
          for (const Node& n : on_screen)
            if (n.role == role && n.name == name && n.width > 0) found = &n;
          return found != nullptr;
        },
        200);
    ASSERT_NE(found, nullptr) << "no " << name << ": " << platform::ui::gtk::testing::Listing(on_screen);
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(found->MidX())),
                          std::to_string(static_cast<int>(found->MidY())), "click", "1"}),
              0);
  };
  ASSERT_NO_FATAL_FAILURE(click("push button", "Take photo"));
  // The shot is taken once the screen stands still again (its thumbnail
  // flown to the stack).
  XServer::Shared().WaitStill(1280, 1024);
  Shot("scan-camera-narrow-shot.png", 1280, 1024);
  ASSERT_NO_FATAL_FAILURE(click("push button", "Review pages"));
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        std::string ids;
        RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &ids);
        return ("\n" + ids).find("\n" + camera + "\n") == std::string::npos;
      },
      200))
      << "the page stack, clicked at its centre in the narrowed window, did not lead to the review";
  Shot("scan-camera-narrow-review.png", 1280, 1024);
}

// Each screen of the walk from the review to the PDF, as it is reached:
// the review, its crop screen and the finish screen after Save. There its
// controls are named as a table says, none is cut off by the window or
// over another, each button pressed at its centre reads as the one
// pressed and no other, and the screen stays as it was for the press
// that leads on.
TEST_F(ScanWindow, EachScreensControlsAreNamedAndAnswerAtTheirCentres) {
  if (platform::ui::testing::FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  if (!platform::ui::testing::FindProgram("xprop").empty()) RunProgram({"xprop", "-root", "-remove", "AT_SPI_BUS"});
  namespace a11y = platform::ui::gtk::testing;
  StartBus();
  ShootThreeAndReview(false);
  if (HasFatalFailure()) return;
  const std::vector<std::string> bus = {"DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
  struct Screen {
    std::string name;
    // Its buttons, each a push button of that name; then the presses that
    // lead on to the next screen, in order.
    std::vector<std::string> buttons, next;
  };
  const std::vector<Screen> screens = {
      {"review",
       {"Cancel scan", "Save", "Add page", "Reorder pages", "Crop page", "Rotate page", "Cleaning options",
        "Delete page"},
       {"Crop page"}},
      {"crop", {"Cancel", "Done"}, {"Done", "Save"}},
      {"finish", {"Done", "Share", "Save to Cloud", "Start New Scan"}, {}},
  };
  const auto holds = [](const std::vector<a11y::Node>& part, const std::vector<std::string>& buttons) {
    return !part.empty() && std::all_of(buttons.begin(), buttons.end(), [&](const std::string& b) {
      return a11y::Find(part, "push button", b) != nullptr;
    });
  };
  // The window's part of the tree once it holds those buttons and two
  // reads in a row agree (a screen sliding in has settled).
  const auto settled = [&](const std::vector<std::string>& buttons) {
    std::vector<a11y::Node> part;
    std::string before;
    XServer::Shared().WaitFor(
        [&] {
          part = a11y::WindowOfSize(a11y::ReadTree(pid_, false, bus), 480, 740);
          const std::string now = a11y::Listing(part);
          const bool same = now == before;
          before = now;
          return holds(part, buttons) && same;
        },
        300);
    return part;
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    std::vector<a11y::Node> part = settled(screen.buttons);
    ASSERT_TRUE(holds(part, screen.buttons)) << "not all of the " << screen.name << " screen's buttons are named\n"
                                             << a11y::Listing(a11y::ReadTree(pid_, false, bus));
    Shot("scan-screen-" + screen.name + ".png");
    for (const std::string& fault : a11y::ControlFaults(part, 480, 740)) ADD_FAILURE() << fault;
    EXPECT_GE(a11y::PressesReachEachButton(pid_, bus, part, 480, 740), static_cast<int>(screen.buttons.size()))
        << a11y::Listing(part);
    part = settled(screen.buttons);
    ASSERT_TRUE(holds(part, screen.buttons)) << "a press that left its button acted\n" << a11y::Listing(part);
    for (const std::string& button : screen.next) {
      // Once the screen it is on has settled (one slid away over it may
      // still be leaving).
      const std::vector<a11y::Node> now = settled({button});
      const a11y::Node* at = a11y::Find(now, "push button", button);
      ASSERT_TRUE(at && at->states.find("disabled") == std::string::npos)
          << "no " << button << " to press\n" << a11y::Listing(now);
      Click(static_cast<int>(at->MidX()), static_cast<int>(at->MidY()));
      // Pressed once it has led away from the screen it was on.
      ASSERT_TRUE(XServer::Shared().WaitFor(
          [&] {
            const auto after = a11y::WindowOfSize(a11y::ReadTree(pid_, false, bus), 480, 740);
            const a11y::Node* still = a11y::Find(after, "push button", button);
            return !still || still->x != at->x || still->states.find("disabled") != std::string::npos ||
                   a11y::Listing(after) != a11y::Listing(now);
          },
          200))
          << button << " did not answer a click at its centre";
    }
  }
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
