// The unsupported-feature toast as a user meets it: folivo-view FILE under
// the tests' X server, the window's line on stderr read back. An ordinary
// file whose pages draw whole (its images through a colour profile) raises
// no toast; a page drawn without a feature (an image the engine cannot
// take) raises it once, and with --verbose its line names what was left
// out, then the engine's coded text.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo::view::unsupported_feature_test {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

// The window on the file at page 1 until its page shows and the screen
// stands still, then closed with Ctrl+W; what it said on stderr.
std::string ShownThenClosed(const fs::path& file, const std::vector<std::string>& options, const std::string& shot) {
  const fs::path folder = file.parent_path();
  std::vector<std::string> env = XServer::Shared().Environment();
  env.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
  env.push_back("FOLIVO_VIEW_REPORTS=1");
  std::vector<std::string> argv = {FOLIVO_VIEW_EXECUTABLE, "--document", file.string(), "--page", "1"};
  argv.insert(argv.end(), options.begin(), options.end());
  const fs::path out = folder / (file.stem().string() + ".out"), err = folder / (file.stem().string() + ".err");
  const pid_t pid = StartProgram(argv, ChangedEnvironment(env), out.string(), err.string());
  EXPECT_GT(pid, 0);
  if (pid <= 0) return "";
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return ReadIfPresent(out).find("shown page 1 ") != std::string::npos; }, 400))
      << ReadIfPresent(err);
  const platform::Image still = XServer::Shared().WaitStill();
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS")) {
    const auto png = platform::EncodePng(still.width(), still.height(), platform::PixelLayout::kRgba, still.rgba().data());
    std::ofstream(fs::path(shots) / shot, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  RunProgram({"xdotool", "mousemove", "300", "300", "key", "ctrl+w"});
  int status = 0;
  if (!XServer::Shared().WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 400)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the window did not close";
  }
  return ReadIfPresent(err);
}

class UnsupportedFeatureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    XServer::Shared().Export();
    fs::create_directories(dir_.path() / "config");
  }
  folivo::testing::TemporaryDirectory dir_;
};

TEST_F(UnsupportedFeatureWindow, AnOrdinaryFileDrawnWholeRaisesNoToast) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  // Its images pass through a colour profile's stand-in: drawn whole.
  const fs::path file = dir_.path() / "images.pdf";
  fs::copy_file(corpus / "pypdf/007-imagemagick-images/imagemagick-images.pdf", file);
  EXPECT_EQ(ShownThenClosed(file, {}, "ordinary-no-toast.png"), "");
}

TEST_F(UnsupportedFeatureWindow, AFeatureLeftOutRaisesTheToastOnceAndVerboseNamesIt) {
  // An image wider than the engine takes, beside a blue square.
  const fs::path file = dir_.path() / "wide.pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >> "
       "/Contents 4 0 R >>",
       "<< /Length 58 >>\nstream\nq 500 0 0 100 50 600 cm /Im Do Q 0 0 1 rg 50 50 200 200 re f\nendstream",
       "<< /Type /XObject /Subtype /Image /Width 900000000 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
       "/Length 30 >>\nstream\n" +
           std::string(30, '\xff') + "\nendstream"});
  const std::string said = ShownThenClosed(file, {"--verbose"}, "feature-left-out-toast.png");
  EXPECT_EQ(said,
            "folivo: " + file.string() +
                ": the document uses a feature that is not supported: an image of a kind folivo does not support "
                "was left out\n"
                "folivo: " + file.string() + ": E_PDF_MK_RENDERING_EVENT file://" + file.string() + " 0, 1, 2\n");
}

}  // namespace
}  // namespace folivo::view::unsupported_feature_test
