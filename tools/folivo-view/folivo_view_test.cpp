// folivo view end to end with the standalone page view (--page-view): the
// programs run as a user runs them, the window under the tests' own X
// server, its pixels taken from the screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_renderer.h"
#include "engineview/testing/view_documents.h"
#include "engineview/testing/view_scene.h"
#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/view_window.h"
#include "tools/folivo-view/window_title.h"

// Fontconfig keeps allocations no one frees at exit (as in folivo-view): the
// leak checker of a sanitizer build leaves them be.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace folivo::view {
namespace {

using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kFolivo = FOLIVO_EXECUTABLE;

// A corpus file's path; empty without the corpus.
std::filesystem::path CorpusFile(const std::string& relative) {
  const auto dir = folivo::testing::CorpusDir();
  if (!dir || !std::filesystem::exists(*dir / relative)) return {};
  return *dir / relative;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(FolivoView, ArgumentsFilesAndPasswordsAreAnsweredBeforeAnyWindow) {
  const std::string kPastTheEnd = "folivo: --page 9 is past the last page (3) (try 'folivo help view')\n";
  const std::string kMissing = "folivo: no-such-file.pdf: cannot open the file (No such file or directory)\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"view"}, 1, "FILE is required"},
      {{"view", "samples/sample.pdf", "--bogus"}, 1, "--bogus"},
      {{"view", "samples/sample.pdf", "--page", "0"}, 1, "--page must be 1 or more"},
      {{"view", "--bogus", "samples/sample.pdf"}, 1, "folivo: unknown option --bogus"},
      {{"view", "samples/sample.pdf", "--page", "0"}, 1, "--page must be 1 or more"},
      // A page past the end, a file that is not there or a folder are
      // refused before any window, by the page view and the app alike.
      {{"view", "samples/sample.pdf", "--page", "9", "--page-view"}, 1, kPastTheEnd},
      {{"view", "samples/sample.pdf", "--page", "9"}, 1, kPastTheEnd},
      {{"view", "samples/sample.pdf", "--page", "9", "--zoom", "2"}, 1, kPastTheEnd},
      {{"view", "no-such-file.pdf", "--zoom", "fit"}, 2, kMissing},
      {{"view", "no-such-file.pdf", "--page", "9"}, 2, kMissing},
      {{"view", "samples", "--mode", "single"}, 2, "folivo: samples: is a directory, not a file\n"},
      {{"view", "no-such-file.pdf"}, 2, kMissing},
      // The app takes a readable file with every option but --page-view:
      // without a display it opens no window (the one-document window's
      // own checks of the file are its tests').
      {{"view", "samples/sample.pdf", "--page", "3", "--zoom", "fit"}, 2, "cannot open a window: no display"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kFolivo};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string err;
    EXPECT_EQ(RunProgram(argv, nullptr, {"DISPLAY", "WAYLAND_DISPLAY"}, &err), c.code)
        << c.args.back();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  std::string out;
  EXPECT_EQ(RunProgram({FOLIVO_VIEW_EXECUTABLE, "--help"}, &out), 0);
  EXPECT_NE(out.find("--page N"), std::string::npos) << out;
}

TEST(FolivoView, AMissingOrWrongPasswordExitsThree) {
  const std::filesystem::path file =
      CorpusFile("pypdf/005-libreoffice-writer-password/libreoffice-writer-password.pdf");
  if (file.empty()) GTEST_SKIP() << "no corpus";
  std::string err;
  EXPECT_EQ(RunProgram({kFolivo, "view", file, "--page-view"}, nullptr, {"DISPLAY", "WAYLAND_DISPLAY"}, &err), 3);
  EXPECT_NE(err.find("a password is required"), std::string::npos) << err;
  EXPECT_EQ(RunProgram({kFolivo, "view", file, "--password", "nope", "--page-view"}, nullptr,
                       {"DISPLAY", "WAYLAND_DISPLAY"}, &err),
            3);
  EXPECT_NE(err.find("the password is wrong"), std::string::npos) << err;
  // The right one opens; without a display there is no window.
  EXPECT_EQ(RunProgram({kFolivo, "view", file, "--password", "openpassword", "--page-view"}, nullptr,
                       {"DISPLAY", "WAYLAND_DISPLAY"}, &err),
            2);
  EXPECT_NE(err.find("folivo: cannot open a window: no display"), std::string::npos) << err;
}

TEST(FolivoView, WithoutADisplayOrWithoutTheWindowProgramFolivoExitsTwo) {
  std::string err;
  EXPECT_EQ(RunProgram({kFolivo, "view", "samples/sample.pdf"}, nullptr,
                       {"DISPLAY", "WAYLAND_DISPLAY"}, &err),
            2);
  EXPECT_EQ(err.rfind("folivo: cannot open a window: no display\n", 0), 0u) << err;
  // folivo alone in a folder: no folivo-view beside it.
  const std::filesystem::path alone = std::filesystem::path(::testing::TempDir()) / "folivo-alone";
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(kFolivo, alone / "folivo",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(RunProgram({alone / "folivo", "view", "samples/sample.pdf"}, nullptr, {}, &err), 2);
  EXPECT_NE(err.find("folivo-view is missing"), std::string::npos) << err;
  std::filesystem::remove_all(alone);
}

// folivo view running under the tests' X server.
class ShownWindow {
 public:
  explicit ShownWindow(std::vector<std::string> args) {
    std::vector<std::string> argv = {kFolivo, "view"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = StartProgram(argv, ChangedEnvironment(XServer::Shared().Environment()));
  }
  ~ShownWindow() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      Wait();
    }
  }
  bool started() const { return pid_ > 0; }
  // The window's id once it is mapped (polled a bounded number of times);
  // it is titled with the file's name, then the app's.
  bool WaitForWindow(const std::string& title) {
    window_ = XServer::Shared().WaitForWindow(walk::TitleOf(title));
    return !window_.empty();
  }
  // The exit code.
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0)
      if (errno != EINTR) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  bool exited_ = false;
  std::string window_;
};

// The X server's environment exported for xdotool and import.
bool XAvailable() {
  if (!XServer::Shared().running()) return false;
  XServer::Shared().Export();
  return true;
}

#define SKIP_WITHOUT_X() \
  if (!XAvailable()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)"

void WritePng(const std::string& path, const platform::Image& image) {
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                                       image.rgba().data());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// The page (from 0) as pdftoppm draws it at dpi, cropped to its box.
platform::Image Pdftoppm(const std::filesystem::path& file, int page, double dpi) {
  const std::string out = ::testing::TempDir() + "folivo-view-peer";
  if (RunProgram({"pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(page + 1), "-l",
                  std::to_string(page + 1), "-cropbox", "-singlefile", "-png", file, out}) != 0)
    return {};
  return platform::Image::Read(out + ".png");
}

// The window shows what the recording back end shows of the same state:
// its pages (what the views draw through the engine) pixel for pixel, the
// whole window within 45 dB (GTK fills the gray around the pages itself);
// its pages are as close to pdftoppm's as the engine's own drawing (or
// within 30 dB); closing the window ends the program with 0.
void CheckShownPages(const std::string& relative, int page, const std::string& close_key) {
  const std::filesystem::path file = CorpusFile(relative);
  if (file.empty()) GTEST_SKIP() << "no corpus";
  SCOPED_TRACE(relative + " page " + std::to_string(page + 1));
  const platform::ui::Size size{kWindowWidth, kWindowHeight};

  // The same state on the recording back end.
  // The engine's services as the command line installs them (fonts).
  empdf::installRenderingServices();
  mvk::gui::testing::ViewScene scene(size, 1);
  auto document = mvk::pdf::testing::OpenDocument(ReadBytes(file));
  ASSERT_TRUE(document);
  scene.view->setPdfDoc(document);
  scene.Settle();
  ScrollToPage(*scene.view, page);
  scene.Settle();
  // Page N at the top, below its margin.
  const auto& shown_pages = scene.view->page_views();
  ASSERT_TRUE(shown_pages.count(page));
  const platform::ui::View& top = *shown_pages.at(page);
  const double top_y = top.ConvertRectTo(top.bounds(), nullptr).y();
  EXPECT_NEAR(top_y, 0, 5) << "page " << page + 1 << " is not at the top";
  // On whole pixels: between them its tiles would be resampled.
  EXPECT_EQ(top_y, std::round(top_y)) << "page " << page + 1;
  const platform::Image expected = scene.screen.Snapshot();
  // The pages' whole pixels in view.
  struct Area {
    std::int32_t page;
    int x0, y0, w, h;
  };
  std::vector<Area> areas;
  for (const auto& [p, view] : shown_pages) {
    const platform::ui::Rect r =
        view->ConvertRectTo(view->bounds(), nullptr)
            .Intersection(platform::ui::Rect(0, 0, size.width, size.height));
    if (r.IsEmpty()) continue;
    const int x0 = static_cast<int>(std::ceil(r.x())), y0 = static_cast<int>(std::ceil(r.y()));
    areas.push_back({p, x0, y0, static_cast<int>(std::floor(r.MaxX())) - x0,
                     static_cast<int>(std::floor(r.MaxY())) - y0});
  }
  ASSERT_FALSE(areas.empty());

  ShownWindow shown({file, "--page", std::to_string(page + 1), "--page-view"});
  ASSERT_TRUE(shown.started());
  ASSERT_TRUE(shown.WaitForWindow(file.filename().string()));
  platform::Image screen;
  double psnr = 0;
  const auto pages_equal = [&] {
    for (const Area& a : areas)
      if (platform::ui::testing::RegionPsnr(screen, expected, a.x0, a.y0, a.w, a.h) != 99)
        return false;
    return true;
  };
  // Polled until the tiles are drawn; a bounded number of screenshots.
  XServer::Shared().WaitFor(
      [&] {
        screen = platform::ui::testing::ScreenTopLeft(kWindowWidth, kWindowHeight);
        psnr =
            platform::ui::testing::RegionPsnr(screen, expected, 0, 0, kWindowWidth, kWindowHeight);
        return psnr >= 45 && pages_equal();
      },
      100);
  const std::string name =
      std::filesystem::path(relative).stem().string() + "-" + std::to_string(page + 1);
  if (psnr < 45 || !pages_equal() || std::getenv("FOLIVO_GTK_SHOTS")) {
    WritePng(::testing::TempDir() + name + "-screen.png", screen);
    WritePng(::testing::TempDir() + name + "-recorded.png", expected);
  }
  EXPECT_GE(psnr, 45) << "the window differs from the recording back end ("
                      << ::testing::TempDir() << name << "-*.png)";
  for (const Area& a : areas)
    EXPECT_EQ(platform::ui::testing::RegionPsnr(screen, expected, a.x0, a.y0, a.w, a.h), 99)
        << "page " << a.page + 1 << " differs from the recording back end's";

  // Each page in view against pdftoppm at the view's scale.
  const double zoom = scene.view->zoom_scale();
  int checked = 0;
  for (const Area& a : areas) {
    if (a.y0 > 0.5 * size.height) continue;
    const std::int32_t p = a.page;
    const platform::Image peer = Pdftoppm(file, p, 72 * zoom);
    ASSERT_FALSE(peer.empty());
    const platform::ui::View& view = *shown_pages.at(p);
    const platform::ui::Rect whole = view.ConvertRectTo(view.bounds(), nullptr);
    EXPECT_NEAR(peer.width(), whole.width(), 1.5) << "page " << p;
    EXPECT_NEAR(peer.height(), whole.height(), 1.5) << "page " << p;
    // The peer's picture placed where the page is shown.
    std::vector<std::uint8_t> placed(screen.rgba());
    const int ox = static_cast<int>(std::lround(whole.x())),
              oy = static_cast<int>(std::lround(whole.y()));
    for (std::uint32_t y = 0; y < peer.height(); ++y)
      for (std::uint32_t x = 0; x < peer.width(); ++x) {
        const int sx = ox + static_cast<int>(x), sy = oy + static_cast<int>(y);
        if (sx < 0 || sy < 0 || sx >= kWindowWidth || sy >= kWindowHeight) continue;
        std::copy_n(peer.rgba().data() + 4ull * (y * peer.width() + x), 4,
                    placed.data() + 4ull * (static_cast<std::size_t>(sy) * kWindowWidth + sx));
      }
    const platform::Image at_peer(screen.width(), screen.height(), std::move(placed));
    const double shown_to_peer =
        platform::ui::testing::RegionPsnr(screen, at_peer, a.x0, a.y0, a.w, a.h);
    const double engine_to_peer =
        platform::ui::testing::RegionPsnr(expected, at_peer, a.x0, a.y0, a.w, a.h);
    EXPECT_GE(shown_to_peer, std::min(30.0, engine_to_peer) - 0.5) << "page " << p;
    std::printf("%s page %d: window to pdftoppm %.1f dB, engine to pdftoppm %.1f dB\n",
                relative.c_str(), p + 1, shown_to_peer, engine_to_peer);
    ++checked;
  }
  EXPECT_GT(checked, 0);

  ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "400", "400", "key", close_key}) == 0);
  EXPECT_EQ(shown.Wait(), 0);
}

TEST(FolivoView, RotatedAndMixedPagesShowAsTheEngineAndPdftoppmDrawThem) {
  SKIP_WITHOUT_X();
  CheckShownPages("pypdf/015-arabic/habibi-rotated.pdf", 0, "ctrl+w");
}

TEST(FolivoView, APageFurtherOnShowsAtTheTop) {
  SKIP_WITHOUT_X();
  CheckShownPages("pypdf/015-arabic/habibi-rotated.pdf", 2, "Escape");
}

TEST(FolivoView, APageWhoseBoxIsNotAtTheOriginShowsWhole) {
  SKIP_WITHOUT_X();
  CheckShownPages("pdfjs/test/pdfs/160F-2019.pdf", 0, "ctrl+w");
}

// Titled with the file's name; + zooms in about the window's middle, -
// out.
TEST(FolivoView, ThePageViewIsTitledWithTheFileAndZoomsWithPlusAndMinus) {
  SKIP_WITHOUT_X();
  ShownWindow shown({"samples/sample.pdf", "--page-view"});
  ASSERT_TRUE(shown.started());
  ASSERT_TRUE(shown.WaitForWindow("sample.pdf"));
  platform::Image first, screen;
  // Settled: two screenshots alike.
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    first = screen;
    screen = platform::ui::testing::ScreenTopLeft(kWindowWidth, kWindowHeight);
    return !first.empty() && platform::ui::testing::RegionPsnr(first, screen, 0, 0, kWindowWidth, kWindowHeight) == 99;
  }));
  first = screen;
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "400", "400", "key", "plus"}), 0);
  EXPECT_TRUE(XServer::Shared().WaitFor([&] {
    screen = platform::ui::testing::ScreenTopLeft(kWindowWidth, kWindowHeight);
    return platform::ui::testing::RegionPsnr(first, screen, 0, 0, kWindowWidth, kWindowHeight) < 20;
  })) << "+ zooms";
  // Settled at the new zoom, then - zooms out again.
  platform::Image zoomed;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    zoomed = screen;
    screen = platform::ui::testing::ScreenTopLeft(kWindowWidth, kWindowHeight);
    return platform::ui::testing::RegionPsnr(zoomed, screen, 0, 0, kWindowWidth, kWindowHeight) == 99;
  }));
  ASSERT_EQ(RunProgram({"xdotool", "key", "minus"}), 0);
  EXPECT_TRUE(XServer::Shared().WaitFor([&] {
    screen = platform::ui::testing::ScreenTopLeft(kWindowWidth, kWindowHeight);
    return platform::ui::testing::RegionPsnr(zoomed, screen, 0, 0, kWindowWidth, kWindowHeight) < 20;
  })) << "- zooms out";
  ASSERT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  EXPECT_EQ(shown.Wait(), 0);
}

}  // namespace
}  // namespace folivo::view

#undef SKIP_WITHOUT_X
