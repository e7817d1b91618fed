// folivo-view --signature as a new user runs it under the tests' X server:
// a signature dragged with the pointer, blue ink chosen, Done, and the
// signature kept in the session's keyring (a real one, unlocked as a login
// leaves it), in no file. The PNG's
// ink box matches the dragged path with the signing line at 64 %; the
// vector data passes a JSON Schema of its format (python3-jsonschema); the
// content stream, made a one-page PDF by pikepdf, passes qpdf --check and
// pdftoppm draws ink where the points are. A signature taken with the
// camera (a still standing in for it) goes through the crop screen to the
// PNG. Cancel exits 4; bad arguments are usage errors. With a keyring that
// keeps nothing (a fake Secret Service on a session bus of the test's own)
// Done still ends: the files beside, the signature kept, or said in the
// window not to be. Read as a screen reader reads them, the panel, its
// camera screen and its crop screen have their controls named, whole in the
// window and answering where they are drawn, and the panel keeps them so at
// a narrow, a laptop's and a wide window. FOLIVO_GTK_SHOTS=1 keeps the
// screenshots.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/settings/value.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/session_keyring.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::TypeText;
using platform::ui::testing::XServer;

const std::string kSignatureViewer = FOLIVO_VIEW_EXECUTABLE;

TEST(SignatureUsage, BadArgumentsAreUsageErrors) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--bogus"}, {"-o"}, {"-o", "/nonexistent-folder-x"}, {"-o", "/", "-o", "/"}}) {
    std::vector<std::string> argv = {kSignatureViewer, "--signature"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    EXPECT_EQ(RunProgram(argv, nullptr, {}, &err), 1) << args.back();
    EXPECT_NE(err.find("folivo-view: "), std::string::npos) << args.back();
  }
}

// The points of the drag, in the window (the panel's canvas starts at
// (16, 64)).
std::vector<std::pair<int, int>> Path() {
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i <= 40; ++i) points.push_back({200 + 10 * i, static_cast<int>(200 + 50 * std::sin(i / 5.0))});
  return points;
}

double IoU(const double a[4], const double b[4]) {
  const double ix = std::max(0.0, std::min(a[2], b[2]) - std::max(a[0], b[0]));
  const double iy = std::max(0.0, std::min(a[3], b[3]) - std::max(a[1], b[1]));
  const double inter = ix * iy;
  return inter / ((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter);
}

// The box of the pixels darker (or more opaque) than half.
bool InkBox(const platform::Image& image, bool by_alpha, double box[4]) {
  box[0] = box[1] = 1e9;
  box[2] = box[3] = -1;
  for (std::uint32_t y = 0; y < image.height(); ++y)
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      const std::uint8_t* p = &image.rgba()[(std::size_t{y} * image.width() + x) * 4];
      if (by_alpha ? p[3] < 128 : (p[0] + p[1] + p[2]) > 3 * 128) continue;
      box[0] = std::min<double>(box[0], x), box[1] = std::min<double>(box[1], y);
      box[2] = std::max<double>(box[2], x + 1), box[3] = std::max<double>(box[3], y + 1);
    }
  return box[2] > 0;
}

class SignatureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (const std::string missing = window_test_session::SessionKeyring::Missing(); !missing.empty())
      GTEST_SKIP() << missing;
    XServer::Shared().Export();
    fs::create_directories(out_, error_);
    window_test_session::MakeHome(home_.path(), {}, home_.path() / "run");
  }
  void TearDown() override {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    keyring_.Stop();
  }
  // more: environment entries that replace the X server's of the same
  // name ("NAME" alone unsets it). The panel keeps the signature in the
  // session's keyring, unlocked as a login leaves it: on the bus more
  // names, else on one of the test's own.
  void Start(const std::vector<std::string>& more = {}) {
    std::vector<std::string> changes = XServer::Shared().Environment();
    changes.insert(changes.end(), more.begin(), more.end());
    changes.push_back("HOME=" + home_.path().string());
    changes.push_back("XDG_DATA_HOME=" + (home_.path() / "data").string());
    changes.push_back("XDG_CONFIG_HOME=" + (home_.path() / "config").string());
    changes.push_back("XDG_RUNTIME_DIR=" + (home_.path() / "run").string());
    const auto bus = std::find_if(more.begin(), more.end(),
                                  [](const std::string& e) { return e.starts_with("DBUS_SESSION_BUS_ADDRESS="); });
    if (bus != more.end()) {
      ASSERT_NO_FATAL_FAILURE(keyring_.StartOn(bus->substr(bus->find('=') + 1), home_.path(), changes));
    } else {
      ASSERT_NO_FATAL_FAILURE(keyring_.Start(home_.path(), changes));
      changes.push_back("DBUS_SESSION_BUS_ADDRESS=" + keyring_.address());
    }
    pid_ = StartProgram({kSignatureViewer, "--signature", "-o", out_.string()}, ChangedEnvironment(changes));
    ASSERT_GT(pid_, 0);
    window_ = XServer::Shared().WaitForWindow("^Create Signature \u2014 Folivo$");
    ASSERT_FALSE(window_.empty());
    XServer::Shared().WaitStill();
  }
  bool WaitForExit(int* code) {
    return XServer::Shared().WaitFor(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
          exited_ = true;
          *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          return true;
        },
        600);
  }
  static void Click(int x, int y) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    XServer::Shared().WaitStill();
  }
  static void Drag() {
    const auto path = Path();
    std::vector<std::string> args = {"xdotool", "mousemove", std::to_string(path[0].first),
                                     std::to_string(path[0].second), "mousedown", "1"};
    for (const auto& [x, y] : path)
      for (const std::string& a : {std::string("sleep"), std::string("0.01"), std::string("mousemove"),
                                   std::to_string(x), std::to_string(y)})
        args.push_back(a);
    args.insert(args.end(), {"mouseup", "1"});
    ASSERT_EQ(RunProgram(args), 0);
  }
  static void Shot(const std::string& name, int width = 820, int height = 420) {
    XServer::Shared().WaitStill();
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    platform::Image shot = ScreenTopLeft(width, height);
    if (shot.empty()) return;
    const auto png = platform::EncodePng(shot.width(), shot.height(), platform::PixelLayout::kRgba, shot.rgba().data());
    const std::string path = ::testing::TempDir() + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
  }
  // From Photo through the desktop's chooser: the path typed into it, Return.
  void ChoosePhoto(const fs::path& photo) {
    Click(264, 394);  // From Photo
    const std::string chooser = XServer::Shared().WaitForWindow("^Choose a Photo of a Signature$");
    ASSERT_FALSE(chooser.empty()) << "no file chooser";
    ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", chooser}), 0);
    ASSERT_TRUE(TypeText(photo.string()));
    ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return XServer::Shared().WaitForWindow("^Choose a Photo", 1).empty(); }))
        << "the chooser stayed";
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  folivo::testing::TemporaryDirectory home_;
  fs::path out_ = home_.path() / "out";
  std::error_code error_;
  std::string window_;
  pid_t pid_ = -1;
  bool exited_ = false;
  window_test_session::SessionKeyring keyring_;
};

TEST_F(SignatureWindow, ADraggedSignatureInBlueInkIsWrittenAndChecks) {
  Start();
  Drag();
  Shot("signature-drawn.png");
  Click(151, 394);  // Ink
  Shot("signature-ink.png");
  Click(191, 341);  // blue
  Shot("signature-blue.png");
  Click(766, 22);  // Done
  int code = -1;
  ASSERT_TRUE(WaitForExit(&code));
  ASSERT_EQ(code, 0);

  // Kept through the app's signature keeper, with no one signed in: in the
  // desktop's keyring on this device, and in no file.
  EXPECT_GE(keyring_.Secrets().size(), 2u) << "the signature and its date";
  EXPECT_EQ(window_test_session::SecretFiles(home_.path() / "data"), std::vector<fs::path>{});

  // The vector data: the points are the drag's, on the canvas.
  auto json = platform::settings::ParseJson(Read(out_ / "signature.json"));
  ASSERT_TRUE(json && json->dictionary());
  const auto& record = **json->dictionary();
  EXPECT_EQ(*record.at("penColor").string(), "#0000c0");
  const auto& render = **record.at("render").dictionary();
  const double canvas_height = static_cast<double>((*render.at("dimension").dictionary())->at("height").AsInteger());
  const double pen = (*render.at("vector").dictionary())->at("penWidthRatio").AsReal() * canvas_height;
  double path_box[4] = {1e9, 1e9, -1e9, -1e9};
  for (const auto& [x, y] : Path()) {
    path_box[0] = std::min<double>(path_box[0], x - 16), path_box[1] = std::min<double>(path_box[1], y - 64);
    path_box[2] = std::max<double>(path_box[2], x - 16), path_box[3] = std::max<double>(path_box[3], y - 64);
  }

  // The PNG: the ink box is the path's, the signing line at 64 %.
  const platform::Image png = platform::Image::Read(out_ / "signature.png");
  double ink[4] = {0, 0, 0, 0};
  ASSERT_TRUE(InkBox(png, true, ink));
  const double line = 0.64 * canvas_height;
  const double crop_top =
      path_box[1] - 5 + 0.64 * (path_box[3] - path_box[1] + 10) > line
          ? path_box[1] - 5 + (line - (path_box[1] - 5) - 0.64 * (path_box[3] - path_box[1] + 10)) / 0.36
          : path_box[1] - 5;
  const double expected[4] = {5 - pen / 2, path_box[1] - pen / 2 - crop_top, path_box[2] - path_box[0] + 5 + pen / 2,
                              path_box[3] + pen / 2 - crop_top};
  EXPECT_GE(IoU(ink, expected), 0.9);
  // Within 2 %: the crop rounds its origin and size down, and the smoothed
  // points lie a little inside the drag.
  EXPECT_NEAR(line - crop_top, 0.64 * png.height(), 0.02 * png.height());

  // The schema and the PDF, by the outside tools.
  const fs::path script = home_.path() / "check.py";
  std::ofstream(script) << R"PY(import json, sys, jsonschema, pikepdf, subprocess
out = sys.argv[1]
point = {"type": "object", "required": ["x", "y"], "properties": {"x": {"type": "number"}, "y": {"type": "number"}, "t": {"type": "integer"}}}
schema = {"type": "object", "required": ["render"], "properties": {
  "intent": {"type": "string"}, "penColor": {"type": "string", "pattern": "^#[0-9a-f]{6}$"},
  "render": {"type": "object", "required": ["dimension", "vector"], "properties": {
    "dimension": {"type": "object", "required": ["width", "height"], "properties": {
      "width": {"type": "integer"}, "height": {"type": "integer"}, "baselineRatio": {"type": "number"}}},
    "vector": {"type": "object", "required": ["sequences"], "properties": {
      "type": {"type": "string"}, "penWidthRatio": {"type": "number"},
      "sequences": {"type": "array", "items": {"type": "object", "required": ["points"], "properties": {
        "points": {"type": "array", "items": point}}}}}}}}}}
jsonschema.validate(json.load(open(out + "/signature.json")), schema)
stream = json.load(open(out + "/signature-stream.json"))
pdf = pikepdf.new()
page = pdf.add_blank_page(page_size=(stream["width"], stream["height"]))
page.Contents = pdf.make_stream(stream["data"].encode())
pdf.save(out + "/stream.pdf")
subprocess.check_call(["qpdf", "--check", out + "/stream.pdf"], stdout=subprocess.DEVNULL)
subprocess.check_call(["pdftoppm", "-r", "72", "-png", "-singlefile", out + "/stream.pdf", out + "/stream"])
print("ok")
)PY";
  std::string check_out;
  ASSERT_EQ(RunProgram({"/usr/bin/python3", script.string(), out_.string()}, &check_out), 0) << check_out;
  const platform::Image page = platform::Image::Read(out_ / "stream.png");
  double drawn[4] = {0, 0, 0, 0};
  ASSERT_TRUE(InkBox(page, false, drawn));
  const double where[4] = {path_box[0] - pen / 2, path_box[1] - pen / 2, path_box[2] + pen / 2, path_box[3] + pen / 2};
  EXPECT_GE(IoU(drawn, where), 0.9);
}

// Whether the window's pixel at (x, y) has every channel in [low, high).
bool PixelIn(int x, int y, int low, int high) {
  const platform::Image shot = ScreenTopLeft(820, 420);
  if (shot.empty()) return false;
  const std::uint8_t* p = &shot.rgba()[(std::size_t(y) * shot.width() + x) * 4];
  return p[0] >= low && p[0] < high && p[1] >= low && p[1] < high && p[2] >= low && p[2] < high;
}
bool DarkAt(int x, int y) { return PixelIn(x, y, 0, 40); }

// Which screen the top bar's middle names, read from its pixels: the crop
// screen's "Rotate" is blue, the panel's title black. A screen known by
// one pixel alone may be a frame not yet drawn again (the part of the
// window a closing chooser laid bare) or the screen leaving.
struct TitleInk {
  int blue = 0, black = 0;
};
TitleInk TitleInkNow() {
  TitleInk ink;
  const platform::Image shot = ScreenTopLeft(820, 420);
  if (shot.empty()) return ink;
  for (int y = 10; y < 34; ++y)
    for (int x = 340; x < 480; ++x) {
      const std::uint8_t* p = &shot.rgba()[(std::size_t(y) * shot.width() + x) * 4];
      ink.blue += p[2] > 150 && p[0] < 120;
      ink.black += p[0] < 60 && p[1] < 60 && p[2] < 60;
    }
  return ink;
}
bool CropScreenShown() {
  const TitleInk ink = TitleInkNow();
  return ink.blue > 10 && ink.black == 0 && !PixelIn(780, 251, 100, 180);
}
bool PanelShown() {
  const TitleInk ink = TitleInkNow();
  return ink.black > 10 && ink.blue == 0 && PixelIn(780, 251, 100, 180);
}

TEST_F(SignatureWindow, ASignatureFromTheCameraIsCroppedAndWritten) {
  // The camera's picture: a dark stroke on light paper, 640 × 360.
  const fs::path stills = home_.path() / "stills";
  fs::create_directories(stills);
  std::vector<std::uint8_t> rgb(std::size_t{3} * 640 * 360, 232);
  for (int x = 170; x < 470; ++x) {
    const int y0 = static_cast<int>(180 + 40 * std::sin((x - 170) / 48.0));
    for (int y = y0 - 4; y <= y0 + 4; ++y)
      for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * 640 + x) * 3 + c] = c == 2 ? 90 : 20;
  }
  const auto still = platform::EncodePng(640, 360, platform::PixelLayout::kRgb, rgb.data());
  std::ofstream(stills / "signature.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(still.data()), static_cast<std::streamsize>(still.size()));

  Start({"FOLIVO_VIEW_TEST_CAMERA_IMAGES=" + stills.string()});
  Click(377, 394);  // Camera
  // The camera screen's bar is black.
  ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkAt(410, 414); }, 100)) << "no camera screen";
  Shot("signature-camera.png");
  Click(734, 388);  // Take Picture
  ASSERT_TRUE(XServer::Shared().WaitFor(CropScreenShown, 400)) << "no crop screen";
  Shot("signature-crop.png");
  Click(767, 24);  // the crop screen's Done
  // The panel again: its title, and its signing line (grey) where the crop
  // screen was light.
  ASSERT_TRUE(XServer::Shared().WaitFor(PanelShown, 400)) << "no panel";
  Shot("signature-photo.png");
  Click(766, 22);  // Done
  int code = -1;
  ASSERT_TRUE(WaitForExit(&code));
  ASSERT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(out_ / "signature.json"));  // a photo has no strokes
  const platform::Image png = platform::Image::Read(out_ / "signature.png");
  double ink[4] = {0, 0, 0, 0};
  ASSERT_TRUE(InkBox(png, true, ink));
  // The stroke's shape survives: about 300 × 89 in the still.
  EXPECT_NEAR((ink[2] - ink[0]) / (ink[3] - ink[1]), 300.0 / 89, 0.6);
}

namespace a11y = platform::ui::gtk::testing;

// The panel's window, read as a screen reader reads it, on a session bus
// of the test's own.
class SignatureScreens : public SignatureWindow {
 protected:
  void SetUp() override {
    SignatureWindow::SetUp();
    if (IsSkipped()) return;
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
    if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
    bus_ = std::make_unique<a11y::AccessibilityBus>();
    ASSERT_TRUE(bus_->running());
  }
  void TearDown() override {
    SignatureWindow::TearDown();
    bus_.reset();
  }
  // The app's window of width × height (the last of that size: a screen
  // presented over the panel) once it holds every push button named and
  // two reads in a row agree (a screen coming in has settled).
  std::vector<a11y::Node> Settled(const std::vector<std::string>& buttons, int width = 820, int height = 420) {
    std::vector<a11y::Node> part;
    std::string before;
    XServer::Shared().WaitFor(
        [&] {
          part = a11y::WindowOfSize(a11y::ReadTree(pid_, false, bus_->Environment()), width, height);
          const std::string now = a11y::Listing(part);
          const bool same = now == before;
          before = now;
          return Holds(part, buttons) && same;
        },
        300);
    return part;
  }
  static bool Holds(const std::vector<a11y::Node>& part, const std::vector<std::string>& buttons) {
    return !part.empty() && std::all_of(buttons.begin(), buttons.end(), [&](const std::string& b) {
      return a11y::Find(part, "push button", b) != nullptr;
    });
  }
  // Its controls named, none cut off or over another, each enabled button
  // answering a press at its centre (at least at_least of them), and the
  // screen as it was after.
  void CheckScreen(const std::string& name, const std::vector<std::string>& buttons, int at_least) {
    SCOPED_TRACE(name);
    std::vector<a11y::Node> part = Settled(buttons);
    ASSERT_TRUE(Holds(part, buttons)) << "not all of the " << name << "'s buttons are named\n"
                                      << a11y::Listing(a11y::ReadTree(pid_, false, bus_->Environment()));
    Shot("signature-screen-" + name + ".png");
    for (const std::string& fault : a11y::ControlFaults(part, 820, 420)) ADD_FAILURE() << fault;
    EXPECT_GE(a11y::PressesReachEachButton(pid_, bus_->Environment(), part, 820, 420), at_least) << a11y::Listing(part);
    ASSERT_TRUE(Holds(Settled(buttons), buttons)) << "a press that left its button acted";
  }
  // The push button of that name in the part, clicked at its centre.
  void Press(const std::vector<a11y::Node>& part, const std::string& button) {
    const a11y::Node* at = a11y::Find(part, "push button", button);
    ASSERT_NE(at, nullptr) << button << "\n" << a11y::Listing(part);
    Click(static_cast<int>(at->MidX()), static_cast<int>(at->MidY()));
  }

  std::unique_ptr<a11y::AccessibilityBus> bus_;
};

// The panel with a signature drawn (Clear and Done enabled), the camera
// screen Camera opens, and the crop screen its picture goes to: each
// screen's controls named, whole in the window, over no other, each
// button answering a press at its centre.
TEST_F(SignatureScreens, EachScreensControlsAreNamedAndAnswerAtTheirCentres) {
  const fs::path stills = home_.path() / "stills";
  fs::create_directories(stills);
  std::vector<std::uint8_t> rgb(std::size_t{3} * 640 * 360, 232);
  for (int x = 170; x < 470; ++x)
    for (int y = 176; y <= 184; ++y)
      for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * 640 + x) * 3 + c] = 20;
  ASSERT_TRUE(platform::WriteFileBytes(stills / "signature.png",
                                       platform::EncodePng(640, 360, platform::PixelLayout::kRgb, rgb.data())));
  std::vector<std::string> env = bus_->Environment();
  env.push_back("FOLIVO_VIEW_TEST_CAMERA_IMAGES=" + stills.string());
  Start(env);
  Drag();
  // One Clear: the bottom bar's.
  const std::vector<std::string> panel = {"Cancel", "Done", "Clear", "Ink colour", "Signature from a photo",
                                          "Signature from the camera"};
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    const auto part = Settled(panel, 820, 420);
    const a11y::Node* done = a11y::Find(part, "push button", "Done");
    return done && done->states.find("disabled") == std::string::npos;
  })) << "Done stayed disabled after the drag";
  CheckScreen("panel", panel, static_cast<int>(panel.size()));
  {
    const std::vector<a11y::Node> part = Settled(panel);
    EXPECT_EQ(std::count_if(part.begin(), part.end(),
                            [](const a11y::Node& n) {
                              return n.role == "push button" && n.name.rfind("Clear", 0) == 0 && n.width > 0;
                            }),
              1)
        << "the panel shows more than one Clear\n"
        << a11y::Listing(part);
  }
  Press(Settled(panel), "Signature from the camera");
  CheckScreen("camera", {"Cancel", "Take Picture"}, 2);
  Press(Settled({"Take Picture"}), "Take Picture");
  CheckScreen("crop", {"Cancel", "Rotate", "Done"}, 3);
}

// The panel follows its window: resized to a narrow, a laptop's and a
// wide size, its controls lie whole in the window, none over another,
// each named, and each bar's buttons answer a press at their centres.
TEST_F(SignatureScreens, ThePanelFollowsItsWindowAtThreeSizes) {
  Start(bus_->Environment());
  const std::vector<std::string> buttons = {"Cancel", "Ink colour", "Signature from a photo", "Signature from the camera"};
  ASSERT_TRUE(Holds(Settled(buttons), buttons));
  a11y::FollowsItsWindow(
      pid_, window_, bus_->Environment(),
      [&](const std::vector<a11y::Node>& part) {
        return Holds(part, buttons) && a11y::Find(part, "check box", "Save signature") != nullptr;
      },
      [&](const std::string& size, const std::vector<a11y::Node>& part) {
        const int width = static_cast<int>(part.front().width), height = static_cast<int>(part.front().height);
        Shot("signature-panel-" + size + ".png", width, height);
        EXPECT_GE(a11y::PressesReachEachButton(pid_, bus_->Environment(), part, width, height),
                  static_cast<int>(buttons.size()))
            << a11y::Listing(part);
      });
}

// The visible windows of the program under test (its window, a chooser,
// an alert).
int VisibleWindowsOf(pid_t pid) {
  std::string out;
  RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out);
  return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

// A photo named with a space and an accent, of a signature on ruled paper:
// taken through the chooser, and the rules stay out of the saved ink.
TEST_F(SignatureWindow, APhotoWithASpaceAndAnAccentOnRuledPaperIsTakenWithoutItsRules) {
  if (!folivo::testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path photo = home_.path() / "my signature \xC3\xA9.jpg";
  ASSERT_EQ(RunProgram({"convert", "-size", "800x400", "gradient:gray(245)-gray(215)", "-stroke", "rgb(165,185,225)",
                        "-strokewidth", "1", "-draw", "line 0,100 800,100", "-draw", "line 0,180 800,180", "-draw",
                        "line 0,260 800,260", "-draw", "line 0,340 800,340", "-stroke", "rgb(20,40,170)",
                        "-strokewidth", "7", "-fill", "none", "-draw", "bezier 120,230 170,80 260,360 320,210",
                        "-draw", "bezier 320,210 380,60 460,120 520,240", photo.string()}),
            0);
  Start();
  ChoosePhoto(photo);
  // Clicked once the crop screen is drawn and stands still: the panel's
  // Done lies where the crop screen's does, so a click sent early, or sent
  // again, presses the wrong one.
  ASSERT_TRUE(XServer::Shared().WaitFor(CropScreenShown, 400))
      << "no crop screen" << (VisibleWindowsOf(pid_) > 1 ? " (the photo was not read: an alert is shown)" : "");
  XServer::Shared().WaitStill();
  ASSERT_TRUE(CropScreenShown());
  Shot("signature-ruled-crop.png");
  Click(767, 24);  // the crop screen's Done
  ASSERT_TRUE(XServer::Shared().WaitFor(PanelShown, 400)) << "no panel";
  Shot("signature-ruled-photo.png");
  Click(766, 22);  // Done
  int code = -1;
  ASSERT_TRUE(WaitForExit(&code));
  ASSERT_EQ(code, 0);
  const platform::Image png = platform::Image::Read(out_ / "signature.png");
  ASSERT_GT(png.width() * png.height(), 0u);
  double ink[4] = {0, 0, 0, 0};
  ASSERT_TRUE(InkBox(png, true, ink)) << "no ink saved";
  // A rule left in the ink is a row of faint ink across the signature (a
  // stroke is opaque, faint only at its edges).
  std::uint32_t widest = 0;
  for (std::uint32_t y = 0; y < png.height(); ++y) {
    std::uint32_t faint = 0;
    for (std::uint32_t x = 0; x < png.width(); ++x) {
      const std::uint8_t alpha = png.rgba()[(std::size_t{y} * png.width() + x) * 4 + 3];
      faint += alpha >= 8 && alpha < 128;
    }
    widest = std::max(widest, faint);
  }
  EXPECT_LE(2 * widest, png.width()) << "a row faintly inked across " << widest << " of " << png.width();
}

// A file that is no picture is said so, by its name, and the panel stays.
TEST_F(SignatureWindow, APhotoThatCannotBeReadIsSaidSo) {
  const fs::path photo = home_.path() / "not a photo.jpg";
  std::ofstream(photo) << "plain text\n";
  Start();
  ASSERT_EQ(VisibleWindowsOf(pid_), 1);
  ChoosePhoto(photo);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return VisibleWindowsOf(pid_) == 2; })) << "nothing was said";
  Shot("signature-unreadable-photo.png");
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);  // OK
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return VisibleWindowsOf(pid_) == 1; })) << "the alert stayed";
  Click(52, 22);  // Cancel: the panel is still there to answer
  int code = -1;
  ASSERT_TRUE(WaitForExit(&code));
  EXPECT_EQ(code, 4);
}

TEST_F(SignatureWindow, CancelExitsFour) {
  Start();
  Click(52, 22);
  int code = -1;
  ASSERT_TRUE(WaitForExit(&code));
  EXPECT_EQ(code, 4);
  EXPECT_FALSE(fs::exists(out_ / "signature.png"));
}

// Done with a keyring that keeps nothing, in a session of its own: a
// session bus (with its accessibility bus, so that the alert is read as a
// screen reader reads it) whose Secret Service is a fake that never answers,
// dismisses every prompt (at once, or as the user closes it), or holds its
// answer until the user unlocks it.
class SignatureKeyringWindow : public SignatureWindow {
 protected:
  void SetUp() override {
    SignatureWindow::SetUp();
    if (IsSkipped()) return;
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon";
    if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
    window_test_session::RemoveRootAccessibilityBus();
    // Without the display and in a runtime folder of its own (see
    // StartSessionBus): its accessibility bus takes no other's with it.
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(home_.path(), {}, bus_, address_));
  }
  void TearDown() override {
    SignatureWindow::TearDown();
    for (pid_t pid : {keyring_, bus_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  }
  // The fake keyring in that mode (holding items, see
  // window_test_session::StartFakeKeyring), then the panel on this
  // session's bus (more: environment entries added).
  void StartWithKeyring(const std::string& mode, const std::vector<std::string>& more = {},
                        const std::string& items = "[]") {
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartFakeKeyring(home_.path(), address_, mode, keyring_, items));
    std::vector<std::string> changes = XServer::Shared().Environment();
    std::erase_if(changes, [](const std::string& e) { return e.starts_with("GTK_A11Y") || e.starts_with("NO_AT_BRIDGE"); });
    for (const std::string& e :
         {"DBUS_SESSION_BUS_ADDRESS=" + address_, std::string("GTK_A11Y=atspi"),
          std::string("NO_AT_BRIDGE"), "HOME=" + home_.path().string(),
          "XDG_DATA_HOME=" + (home_.path() / "data").string(),
          "XDG_CONFIG_HOME=" + (home_.path() / "config").string()})
      changes.push_back(e);
    changes.insert(changes.end(), more.begin(), more.end());
    pid_ = StartProgram({kSignatureViewer, "--signature", "-o", out_.string()},
                        ChangedEnvironment(changes), (home_.path() / "out.txt").string(),
                        (home_.path() / "err").string());
    ASSERT_GT(pid_, 0);
    ASSERT_FALSE(XServer::Shared().WaitForWindow("^Create Signature \u2014 Folivo$", 1200).empty());
    XServer::Shared().WaitStill();
  }
  using Node = walk::Control;
  // Every node of the app's windows, in screen coordinates.
  std::vector<Node> Tree() const { return walk::ReadControls(pid_, {"DBUS_SESSION_BUS_ADDRESS=" + address_}); }
  // The secret store's owner-only files.
  fs::path Secrets() const { return home_.path() / "data" / "folivo" / "secrets"; }

  std::string address_;
  pid_t bus_ = 0;
  pid_t keyring_ = 0;
};

// A keyring that never answers: the panel comes up once the first call
// is given up, and the signature is kept in the owner-only files instead.
TEST_F(SignatureKeyringWindow, AKeyringThatNeverAnswersGivesWayToTheFiles) {
  StartWithKeyring("silent");
  Drag();
  Click(766, 22);  // Done
  int code = -1;
  ASSERT_TRUE(WaitForExit(&code));
  EXPECT_EQ(code, 0) << Read(home_.path() / "err");
  EXPECT_TRUE(fs::exists(out_ / "signature.png"));
  ASSERT_TRUE(fs::is_directory(Secrets()));
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(Secrets())) {
    ++kept;
    EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_GE(kept, 2) << "the signature and its date";
}

// The window answers while the keyring holds its answer (locked, its
// unlock not yet typed by the user): a click on From Photo opens the
// chooser before the keyring has said who is signed in, and once the user
// has unlocked it the panel says the signature goes to the online profile.
TEST_F(SignatureKeyringWindow, TheWindowAnswersWhileTheKeyringHoldsItsAnswer) {
  StartWithKeyring("held", {"FOLIVO_VIEW_REPORTS=1"},
                   "[" + window_test_session::SignedInIdentityItem("user@example.org") + "]");
  const auto answered = [&] {
    return Read(home_.path() / "out.txt").find("signature: the keyring answered") !=
           std::string::npos;
  };
  ASSERT_FALSE(answered()) << "the keyring answered before the user unlocked it";
  Click(264, 394);  // From Photo
  ASSERT_FALSE(XServer::Shared().WaitForWindow("^Choose a Photo of a Signature$").empty())
      << "no file chooser";
  EXPECT_FALSE(answered()) << "the keyring answered before the user unlocked it";
  Shot("signature-chooser-keyring-held.png", 1024, 768);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  // The user unlocks the keyring: who is signed in is known, and said.
  std::ofstream(window_test_session::KeyringRelease(home_.path())).flush();
  ASSERT_TRUE(XServer::Shared().WaitFor(answered, 1000)) << Read(home_.path() / "err");
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        for (const Node& n : Tree())
          if (n.name.find("Save to Online Profile") != std::string::npos && n.width > 0) return true;
        return false;
      },
      200))
      << "the panel did not say the signature goes to the signed-in user's profile";
  XServer::Shared().WaitStill();
  Shot("signature-keyring-held-answered.png");
}

// A prompt dismissed at once, or closed by the user a moment after it
// shows: the window answers again and says in words that the signature was
// not kept; OK ends with a failure. (A prompt nobody answers is given up
// only after minutes: the store's own tests check that, with a short wait.)
TEST_F(SignatureKeyringWindow, AKeyringThatDoesNotKeepTheSignatureIsSaidSo) {
  for (const std::string mode : {"dismiss", "closes"}) {
    SCOPED_TRACE(mode);
    StartWithKeyring(mode);
    Drag();
    Click(766, 22);  // Done
    // The alert's OK once it stands still: the alert is centred on the
    // window after it is shown, so it may first be read where it was mapped.
    std::optional<std::pair<int, int>> ok, last;
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          bool said = false;
          ok.reset();
          for (const Node& n : Tree()) {
            said |= n.name.find("the keyring did not keep it, so it will not be offered") != std::string::npos;
            if (n.role == "push button" && n.name.ends_with("OK") && n.width > 0)
              ok = std::pair{n.x + n.width / 2, n.y + n.height / 2};
          }
          return said && ok && std::exchange(last, ok) == ok;
        },
        400))
        << "no alert said the signature was not kept";
    Shot("signature-not-kept-" + mode + ".png");
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(ok->first), std::to_string(ok->second),
                          "click", "1"}),
              0);
    int code = -1;
    ASSERT_TRUE(WaitForExit(&code));
    EXPECT_EQ(code, 2);
    EXPECT_NE(Read(home_.path() / "err").find("the keyring did not keep it"), std::string::npos);
    EXPECT_TRUE(fs::exists(out_ / "signature.png"));
    // Nothing behind the keyring's back: at most the marks of removals the
    // keyring did not answer (a time each, no secret).
    if (fs::exists(Secrets())) {
      for (const auto& entry : fs::directory_iterator(Secrets())) {
        EXPECT_TRUE(entry.path().string().ends_with(".removed")) << entry.path();
      }
    }
    kill(keyring_, SIGTERM);
    waitpid(keyring_, nullptr, 0);
    keyring_ = 0;
    exited_ = false;
    fs::remove_all(home_.path() / "data");
    fs::remove_all(home_.path() / "config");
  }
}

}  // namespace
}  // namespace folivo::view
