// My Account in folivo-view as a new user meets it, under the tests' X
// server with WebKitGTK, against the identity test server: the sign-in
// panel with the providers the service enables, a sign-in through the
// identity service's page (its redirect caught in the web view, the
// device token exchanged with its verifier) and the account's rows.
// Nothing is printed, and no token reaches the app's output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

namespace folivo::view {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kViewProgramForAccount = FOLIVO_VIEW_EXECUTABLE;
// The panel's sign-up button and the sign-out row.
constexpr Rgb kSignUpBlue{33, 117, 200};
constexpr Rgb kSignOutGrey{153, 153, 153};

class AccountWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    XServer::Shared().Export();
    home_ = dir_.path() / "home";
    fs::create_directories(home_ / "Documents");
    fs::create_directories(home_ / ".config/folivo");
    fs::create_directories(dir_.path() / "run");
    fs::permissions(dir_.path() / "run", fs::perms::owner_all);
    // The services of this test only: the identity host is the test server.
    std::ofstream(home_ / ".config/folivo/services.json")
        << R"({"environment": "production", "ca_file": ")" << server_.ca_file()
        << R"(", "environments": {"production": {"identity": ")" << server_.origin()
        << R"(/ims", "identity_client_id": "folivo-test", "identity_client_secret": "client-secret"}}})";
    {
      platform::settings::UserDefaults settings({(home_ / ".config/folivo/settings.sqlite").string(), {}});
      settings.SetObject(platform::net::kCAFileSetting, platform::settings::Value(server_.ca_file()));
    }
    const std::string address_file = (dir_.path() / "bus").string();
    bus_ = StartProgram({FindProgram("dbus-daemon"), "--session", "--nofork", "--print-address=1"},
                        ChangedEnvironment({}), address_file, (dir_.path() / "bus.err").string());
    ASSERT_GT(bus_, 0);
    ASSERT_TRUE(XServer::Shared().WaitFor([&] {
      std::ifstream in(address_file);
      std::getline(in, address_);
      return !address_.empty();
    }));
  }
  void TearDown() override {
    for (pid_t pid : {app_, bus_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  }
  void StartApp() {
    std::vector<std::string> env = XServer::Shared().Environment();
    const std::string home = home_.string();
    for (const std::string& entry :
         {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
          "XDG_STATE_HOME=" + home + "/.local/state", "XDG_CACHE_HOME=" + home + "/.cache",
          "XDG_RUNTIME_DIR=" + (dir_.path() / "run").string(), "DBUS_SESSION_BUS_ADDRESS=" + address_,
          std::string("XDG_DOCUMENTS_DIR"), std::string("FOLIVO_VIEW_REPORTS"),
          // The test's own bus would start a keyring that asks for a new
          // password; the tokens go to the 0600 file instead.
          std::string("FOLIVO_SECRETS=file")})
      env.push_back(entry);
    app_ = StartProgram({kViewProgramForAccount}, ChangedEnvironment(env), (dir_.path() / "out").string(),
                        (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    const std::string window = XServer::Shared().WaitForWindow("^Folivo$", 1200);
    ASSERT_FALSE(window.empty()) << Read("err");
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pixel(10, 10).r > 0; }, 600));
  }
  Rgb Pixel(int x, int y) {
    const platform::Image screen = ScreenTopLeft(1280, 1024);
    if (screen.width() == 0) return {-1, -1, -1};
    return PixelAt(screen, x, y);
  }
  void Click(int x, int y) { RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}); }
  bool WaitForPixel(int x, int y, const Rgb& colour) {
    return XServer::Shared().WaitFor([&] { return Pixel(x, y) == colour; }, 400);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_.path() / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Requested(const std::string& path) {
    for (const auto& request : server_.Requests())
      if (request.path == path) return true;
    return false;
  }

  folivo::testing::TestServer server_{{"identity_service", true, 200, 240, "tests/support/test_server.py"}};
  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  std::string address_;
  pid_t bus_ = 0;
  pid_t app_ = 0;
};

TEST_F(AccountWindow, SignInThroughTheIdentityPageShowsTheAccount) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  // The file browser's source switcher opens by itself at a first start.
  for (int i = 0; i < 3; ++i) {
    Click(900, 700);
    RunProgram({"xdotool", "sleep", "0.4"});
  }
  // The tool switcher, then My Account at its foot.
  Click(20, 28);
  RunProgram({"xdotool", "sleep", "1"});
  Click(60, 723);
  ASSERT_TRUE(WaitForPixel(550, 92, kSignUpBlue)) << Read("err");
  EXPECT_TRUE(Requested("/ims/providers/v1"));
  // Facebook and Google are enabled by the service: their row shows.
  EXPECT_EQ(Pixel(400, 247), (Rgb{60, 90, 153}));

  // Sign In: the identity page signs the test user in at once; its
  // redirect is caught and the device token exchanged.
  Click(652, 145);
  ASSERT_TRUE(WaitForPixel(550, 152, kSignOutGrey)) << Read("err");
  EXPECT_TRUE(Requested("/ims/authorize/v1"));
  std::string device_token;
  for (const auto& request : server_.Requests())
    if (request.path == "/ims/token/v1") {
      EXPECT_NE(request.body.find("code_verifier="), std::string::npos);
      const std::size_t at = request.body.find("device_token=");
      if (at != std::string::npos) device_token = request.body.substr(at + 13, request.body.find('&', at) - at - 13);
    }
  ASSERT_FALSE(device_token.empty());

  // Nothing printed; no token or secret in the app's output.
  EXPECT_EQ(Read("out"), "");
  const std::string err = Read("err");
  EXPECT_EQ(err.find(device_token), std::string::npos);
  EXPECT_EQ(err.find("client-secret"), std::string::npos);

}

}  // namespace
}  // namespace folivo::view
