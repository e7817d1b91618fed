// folivo-view --outbox as a user runs it under the tests' X server, on an
// outbox stored beforehand (a finished upload, one failed for good, one
// that failed on the network and one waiting): the window lists them,
// Clear (clicked with xdotool where the window says it is) leaves the two
// unfinished, and the stored outbox holds those two afterwards. Each step
// waits for the window's report of what it acts on. The app runs in a
// session of the walk's own: a session bus with an unlocked keyring on it,
// as a login leaves one. FOLIVO_GTK_SHOTS=1 keeps the screenshots.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/session_keyring.h"

namespace folivo::view {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kOutboxViewer = FOLIVO_VIEW_EXECUTABLE;

class OutboxWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (const std::string missing = window_test_session::SessionKeyring::Missing(); !missing.empty())
      GTEST_SKIP() << missing;
    XServer::Shared().Export();
    fs::create_directories(config_ / "folivo");
    window_test_session::MakeHome(home_.path(), {}, run_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    keyring_.Stop();
  }

  platform::settings::UserDefaults::Location Stored() const { return {(config_ / "folivo/settings.sqlite").string(), {}}; }

  // The outbox as an earlier run of the app left it.
  void StoreOutbox() {
    platform::settings::UserDefaults defaults(Stored());
    platform::settings::UserDefaults::ScopedStandard standard(defaults);
    platform::ui::testing::ManualMainLoop main;
    KNServicesOutboxQueueFileInfo::registerKind();
    app::PKNLanthorFileInfo::registerKind();
    KNServicesOutboxQueueManager::Options options;
    options.in_background = [] { return true; };
    auto outbox = KNServicesOutboxQueueManager::make(options);
    for (const auto& [name, status] : std::vector<std::pair<std::string, std::int64_t>>{
             {"Waiting.pdf", KNFileTransferStatusPending},
             {"Network.pdf", KNFileTransferStatusNetworkFailed},
             {"Failed.pdf", KNFileTransferStatusFailed},
             {"Done.pdf", KNFileTransferStatusCompleted}}) {
      auto entry = std::make_shared<KNServicesOutboxQueueFileInfo>((home_.path() / name).string(), std::nullopt,
                                                                   KNFileTransferTypeUpload, -1, std::string("[]"),
                                                                   false, std::nullopt);
      outbox->queueFile(entry);
      entry->setFileTransferStatus(status);
    }
    outbox->commit();
  }
  std::vector<std::string> StoredNames() {
    platform::settings::UserDefaults defaults(Stored());
    platform::settings::UserDefaults::ScopedStandard standard(defaults);
    std::vector<std::string> names;
    if (const auto data = kLanthorOutboxList.get())
      for (const auto& entry : KNServicesOutboxQueueManager::entriesFromArchive(
               std::string_view(reinterpret_cast<const char*>(data->data()), data->size())))
        names.push_back(entry->name());
    return names;
  }

  void Start() {
    std::vector<std::string> changes = XServer::Shared().Environment();
    changes.push_back("FOLIVO_VIEW_REPORTS=1");
    changes.push_back("HOME=" + home_.path().string());
    changes.push_back("XDG_CONFIG_HOME=" + config_.string());
    changes.push_back("XDG_DATA_HOME=" + (home_.path() / "data").string());
    changes.push_back("XDG_CACHE_HOME=" + (home_.path() / "cache").string());
    changes.push_back("XDG_RUNTIME_DIR=" + run_.string());
    // A UTF-8 locale every Debian machine has: in a locale the C library
    // lacks, X keeps the old ASCII name of a window whose title is not.
    changes.push_back("LANG=C.UTF-8");
    ASSERT_NO_FATAL_FAILURE(keyring_.Start(home_.path(), changes));
    const std::vector<std::string> bus = keyring_.Environment();
    changes.insert(changes.end(), bus.begin(), bus.end());
    pid_ = StartProgram({kOutboxViewer, "--outbox"}, ChangedEnvironment(changes), out_.string(), err_.string());
    ASSERT_GT(pid_, 0);
    window_ = XServer::Shared().WaitForWindow("^Outbox \u2014 Folivo$", 1200);
    ASSERT_FALSE(window_.empty()) << ReadIfPresent(err_);
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
  }
  // The window's last report, once one passes wanted.
  std::string ReportWhen(const std::function<bool(const std::string&)>& wanted) {
    std::string last;
    XServer::Shared().WaitFor(
        [&] {
          const std::string text = ReadIfPresent(out_);
          const std::size_t at = text.rfind("outbox rows ");
          if (at == std::string::npos) return false;
          last = text.substr(at, text.find('\n', at) - at);
          return wanted(last);
        },
        600);
    return last;
  }
  void Shot(const std::string& name) {
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    platform::Image shot = ScreenTopLeft(700, 560);
    if (shot.empty()) return;
    const auto png = platform::EncodePng(shot.width(), shot.height(), platform::PixelLayout::kRgba, shot.rgba().data());
    const std::string path = ::testing::TempDir() + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
  }

  folivo::testing::TemporaryDirectory home_;
  fs::path config_ = home_.path() / "config", run_ = home_.path() / "run";
  fs::path out_ = home_.path() / "out.txt", err_ = home_.path() / "err.txt";
  std::string window_;
  pid_t pid_ = -1;
  window_test_session::SessionKeyring keyring_;
};

TEST_F(OutboxWindow, ListsTheStoredOutboxAndClearsTheFinishedEntries) {
  StoreOutbox();
  ASSERT_EQ(StoredNames(), (std::vector<std::string>{"Done.pdf", "Failed.pdf", "Network.pdf", "Waiting.pdf"}));
  Start();
  const std::string listed = ReportWhen([](const std::string& r) { return r.find("outbox rows 4:") == 0; });
  ASSERT_EQ(listed.find("outbox rows 4: Done.pdf, Failed.pdf, Network.pdf, Waiting.pdf, clear "), 0u) << listed;
  ASSERT_NE(listed.find(" enabled"), std::string::npos) << listed;
  Shot("outbox-listed.png");
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(listed.c_str() + listed.find(" clear ") + 7, "%d %d", &x, &y), 2) << listed;
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  const std::string cleared = ReportWhen([](const std::string& r) { return r.find("outbox rows 2:") == 0; });
  EXPECT_EQ(cleared.find("outbox rows 2: Network.pdf, Waiting.pdf, clear "), 0u) << cleared;
  EXPECT_NE(cleared.find(" disabled"), std::string::npos) << cleared;
  Shot("outbox-cleared.png");
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  RunProgram({"xdotool", "key", "ctrl+w"});
  int status = 0;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 600));
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadIfPresent(err_);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Network.pdf", "Waiting.pdf"}));
}

TEST(OutboxUsage, BadArgumentsAreUsageErrors) {
  std::string err;
  EXPECT_EQ(RunProgram({kOutboxViewer, "--outbox", "--bogus"}, nullptr, {}, &err), 1);
  EXPECT_NE(err.find("folivo-view: unknown argument --bogus"), std::string::npos);
}

}  // namespace
}  // namespace folivo::view
