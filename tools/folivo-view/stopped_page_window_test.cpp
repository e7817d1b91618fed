// A page whose drawing the engine stops, as a user meets it: folivo-view
// FILE under the tests' X server shows the page with what could be drawn,
// and a toast over it says why in the command line's words, which go to
// stderr as one line: forms that each draw the next twice, sixty deep, are
// stopped by the content's work budget, a chain of 100,000 forms by how
// deep content may nest (the same reason whichever build, whose frame sizes
// decide whether the stack or the count of nested plays gives out first).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/testing/form_chains.h"
#include "engine/store/testing/pdf_syntax.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"

namespace folivo::view::stopped_page_test {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

class StoppedPageWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    XServer::Shared().Export();
    fs::create_directories(dir_.path() / "config");
  }

  // The window on the file at page 1 until its page shows and the line
  // (after "folivo: FILE: ") is on stderr, the screen then kept as shot
  // where FOLIVO_VIEW_TEST_SCREENSHOTS names a folder; closed with Ctrl+W.
  // What it said on stderr.
  std::string ShownUntilSaid(const fs::path& file, const std::string& line, const std::string& shot) {
    std::vector<std::string> env = XServer::Shared().Environment();
    env.push_back("XDG_CONFIG_HOME=" + (dir_.path() / "config").string());
    env.push_back("FOLIVO_VIEW_REPORTS=1");
    const fs::path out = dir_.path() / (file.stem().string() + ".out");
    const fs::path err = dir_.path() / (file.stem().string() + ".err");
    const pid_t pid = StartProgram({FOLIVO_VIEW_EXECUTABLE, "--document", file.string(), "--page", "1"},
                                   ChangedEnvironment(env), out.string(), err.string());
    EXPECT_GT(pid, 0);
    if (pid <= 0) return "";
    const std::string said = "folivo: " + file.string() + ": " + line + "\n";
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return ReadIfPresent(out).find("shown page 1 ") != std::string::npos; }, 400))
        << ReadIfPresent(err);
    // The toast is posted with its line.
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return ReadIfPresent(err).find(said) != std::string::npos; }, 400))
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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadIfPresent(err);
    return ReadIfPresent(err);
  }

  folivo::testing::TemporaryDirectory dir_;
};

TEST_F(StoppedPageWindow, TheToastOverThePageSaysWhatTheCommandLineSays) {
  using morvane::pdf::content::testing::FormChain;
  using morvane::pdf::store::testing::BuildPdfFile;
  const struct {
    const char* name;
    std::string pdf;
    const char* line;
  } cases[] = {
      {"twice.pdf", BuildPdfFile(FormChain(60, "[0 0 100 100]", true)),
       "page 1: content damaged or too complex; drawn what could be read"},
      {"deep.pdf", BuildPdfFile(FormChain(100000, "[0 0 100 100]", false)),
       "page 1: content nested too deeply; drawn what could be read"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_.path() / c.name;
    std::ofstream(file, std::ios::binary) << c.pdf;
    const std::string said = ShownUntilSaid(file, c.line, fs::path(c.name).stem().string() + "-toast.png");
    // Once, however many tiles the page is painted in.
    EXPECT_EQ(said, "folivo: " + file.string() + ": " + c.line + "\n") << c.name;
    // The command line says the same of the file.
    std::string out, err;
    RunProgram({FOLIVO_EXECUTABLE, "render", file.string(), "-o", (dir_.path() / "page.png").string()}, &out, {},
               &err);
    EXPECT_EQ(err, "folivo: " + file.string() + ": " + c.line + "\n") << c.name;
  }
}

}  // namespace
}  // namespace folivo::view::stopped_page_test
