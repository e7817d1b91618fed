// My Account in folivo-view as a new user meets it, under the tests' X
// server with WebKitGTK, against the identity test server: the sign-in
// panel with the providers the service enables, a sign-in through the
// identity service's page (its form filled in as a user fills it in, its
// redirect caught in the web view, the device token exchanged with its
// verifier), the account's rows, and a sign-out through its confirmation
// (waited for in the accessible tree, then chosen); and, from the file
// browser, the cloud store chosen while nobody is signed in shows the
// get-started page; a signature saved on this computer (in the signature
// window) is still offered after a sign-in and a sign-out. Nothing is
// printed, and no token or password reaches the app's output.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image_encoders.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/identity_page_walk.h"
#include "tools/folivo-view/session_keyring.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"
#include "tools/folivo-view/window_walk.h"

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
using AccountNode = walk::Control;

// The panel's sign-up button and the sign-out row.
constexpr Rgb kSignUpBlue{33, 117, 200};
constexpr Rgb kSignOutGrey{153, 153, 153};

class AccountWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    if (const std::string missing = window_test_session::SessionKeyring::Missing(); !missing.empty())
      GTEST_SKIP() << missing;
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    XServer::Shared().Export();
    home_ = dir_.path() / "home";
    window_test_session::MakeHome(home_, {"Documents", ".config/folivo"}, dir_.path() / "run");
    // The services of this test only, configured as the docs say: the
    // identity host is the test server, whose authority services.json names
    // (for the app's native requests and its web views alike).
    WriteServices(server_.origin() + "/ims");
    // The identity page shows its form, which the walks fill in.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting,
                                                           platform::settings::Value(server_.ca_file()));
    platform::net::HttpRequest control;
    control.method = "POST";
    control.url = server_.origin() + "/ims/control/v1";
    control.body = R"({"sign_in_page": true})";
    ASSERT_EQ(platform::net::HttpClient::Send(control).status, 200);
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(dir_.path(), {}, bus_, address_));
  }
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    StopApp();
    login_keyring_.Stop();
    window_test_session::EndProcesses({&keyring_, &bus_});
  }
  void WriteServices(const std::string& identity) {
    std::ofstream(home_ / ".config/folivo/services.json")
        << R"({"environment": "production", "ca_file": ")" << folivo::testing::OwnerOnlyJoin({server_.ca_file()})
        << R"(", "environments": {"production": {"identity": ")" << identity
        << R"(", "identity_client_id": "folivo-test", "identity_client_secret": "client-secret"}}})";
  }
  void StopApp() { window_test_session::EndProcess(app_); }
  // The fake Secret Service in that mode (holding items, see
  // window_test_session::StartFakeKeyring), on the test's bus.
  void StartKeyring(const std::string& mode, const std::string& items = "[]") {
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartFakeKeyring(dir_.path(), address_, mode, keyring_, items));
  }
  // From the file browser of a first start to My Account's sign-in panel.
  void OpenMyAccount() {
    // The file browser's source switcher opens by itself at a first start.
    for (int i = 0; i < 3; ++i) {
      Click(900, 700);
      XServer::Shared().WaitStill();
    }
    // The tool switcher, then My Account at its foot.
    Click(20, 28);
    XServer::Shared().WaitStill();
    Click(60, 723);
    ASSERT_TRUE(WaitForPixel(550, 92, kSignUpBlue)) << Read("err");
    // The panel has come to rest before it is clicked.
    XServer::Shared().WaitStill();
  }
  // The first node on screen (of tree, else read now) whose name holds text.
  std::optional<AccountNode> Named(const std::string& text, const std::string& role = "",
                                   const std::vector<AccountNode>* tree = nullptr) {
    const std::vector<AccountNode> read = tree ? std::vector<AccountNode>{} : Tree(true);
    for (const AccountNode& n : tree ? *tree : read)
      if (n.name.find(text) != std::string::npos && n.width > 0 && (role.empty() || n.role == role)) return n;
    return std::nullopt;
  }
  // Where the middle band of the region (a page, below its sheet's bar)
  // shows the colour (the offline page's retry link drawn in it), within
  // the text's anti-aliasing; none when it does not.
  std::optional<std::pair<int, int>> WhereColour(const AccountNode& region, const Rgb& colour) {
    const platform::Image screen = ScreenTopLeft(1280, 1024);
    const int height = static_cast<int>(screen.height()), width = static_cast<int>(screen.width());
    const int top = region.y + region.height / 4, bottom = region.y + region.height * 3 / 4;
    for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
      for (int x = std::max(0, region.x); x < std::min(width, region.x + region.width); ++x) {
        const Rgb p = PixelAt(screen, x, y);
        if (std::abs(p.r - colour.r) < 12 && std::abs(p.g - colour.g) < 12 && std::abs(p.b - colour.b) < 12)
          return std::pair{x, y};
      }
    return std::nullopt;
  }
  int RequestsTo(const std::string& path) {
    int count = 0;
    for (const auto& request : server_.Requests()) count += request.path == path;
    return count;
  }
  // The tokens go to the session bus's Secret Service: StartKeyring's
  // fake where it runs, else the keyring a login leaves unlocked, started
  // at the first start and kept for the later ones.
  void StartApp() {
    // GTK speaks AT-SPI on the test's bus, so the test reads what a screen
    // reader would (the confirmation's buttons).
    std::vector<std::string> env = window_test_session::AppEnvironment(home_, dir_.path() / "run", address_);
    if (keyring_ <= 0 && login_keyring_.address().empty()) {
      ASSERT_NO_FATAL_FAILURE(login_keyring_.StartOn(address_, dir_.path(), env));
    }
    app_ = StartProgram({kViewProgramForAccount}, ChangedEnvironment(env), (dir_.path() / "out").string(),
                        (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    const std::string window = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window.empty()) << Read("err");
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    window_ = window;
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
  std::string Read(const std::string& name) { return folivo::testing::ReadIfPresent(dir_.path() / name); }
  // The app's windows as a screen reader reads them; empty until it has one.
  // Each node where it stands in its window, or (on_screen) on the screen:
  // the app centres its dialogs on the main window.
  std::vector<AccountNode> Tree(bool on_screen = false) {
    return walk::ReadControls(app_, {"DBUS_SESSION_BUS_ADDRESS=" + address_}, on_screen);
  }
  // A dialog's button (by its label: walk::NamedAs) shown on screen.
  static std::optional<AccountNode> Button(const std::vector<AccountNode>& tree, const std::string& title) {
    for (const AccountNode& n : tree)
      if (n.role == "push button" && walk::NamedAs(n.name, title) && n.width > 0) return n;
    return std::nullopt;
  }
  // The app's windows on screen other than the main one.
  std::vector<std::string> OtherWindows() {
    std::string out;
    RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_)}, &out);
    std::vector<std::string> windows;
    std::istringstream lines(out);
    for (std::string id; std::getline(lines, id);)
      if (!id.empty() && id != window_) windows.push_back(id);
    return windows;
  }
  // Clicks a node of the app's other window (a popover) at its place in
  // that window.
  bool ClickInDialog(const AccountNode& button) {
    for (const std::string& window : OtherWindows()) {
      std::string geometry;
      if (RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, &geometry) != 0) continue;
      int x = -1, y = -1;
      std::istringstream lines(geometry);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
      }
      if (x < 0 || y < 0) continue;
      Click(x + button.x + button.width / 2, y + button.y + button.height / 2);
      return true;
    }
    return false;
  }
  // The screen, when FOLIVO_GTK_SHOTS asks for it (to look at).
  void Shot(const std::string& name) {
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    const platform::Image screen = ScreenTopLeft(1280, 1024);
    const auto png = platform::EncodePng(screen.width(), screen.height(), platform::PixelLayout::kRgba,
                                         screen.rgba().data());
    std::ofstream(::testing::TempDir() + "account-" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  // The identity page's form, once it shows in the sign-in sheet, filled
  // in and sent as a user does (a screenshot of it filled in).
  void SignInOnThePage() {
    identity_page::SignInAsAUserDoes(app_, {"DBUS_SESSION_BUS_ADDRESS=" + address_}, [&] { Shot("form-filled"); });
  }
  bool Requested(const std::string& path) {
    for (const auto& request : server_.Requests())
      if (request.path == path) return true;
    return false;
  }

  folivo::testing::TestServer server_{{"identity_service", true, 200, 240, "tests/support/test_server.py"}};
  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  std::string address_, window_;
  pid_t bus_ = 0;
  pid_t app_ = 0;
  pid_t keyring_ = 0;
  window_test_session::SessionKeyring login_keyring_;
};

TEST_F(AccountWindow, SignInThroughTheIdentityPageShowsTheAccount) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
  EXPECT_TRUE(Requested("/ims/providers/v1"));
  // Facebook and Google are enabled by the service: their row shows.
  EXPECT_EQ(Pixel(400, 247), (Rgb{60, 90, 153}));

  // Sign In, and the identity page's form filled in and sent; the page's
  // redirect is caught and the device token exchanged.
  Shot("panel");
  Click(652, 145);
  ASSERT_NO_FATAL_FAILURE(SignInOnThePage());
  ASSERT_TRUE(WaitForPixel(550, 152, kSignOutGrey)) << Read("err");
  Shot("signed-in");
  EXPECT_TRUE(Requested("/ims/authorize/v1"));
  EXPECT_TRUE(Requested("/ims/signin/v1"));
  std::string device_token;
  for (const auto& request : server_.Requests())
    if (request.path == "/ims/token/v1") {
      EXPECT_NE(request.body.find("code_verifier="), std::string::npos);
      const std::size_t at = request.body.find("device_token=");
      if (at != std::string::npos) device_token = request.body.substr(at + 13, request.body.find('&', at) - at - 13);
    }
  ASSERT_FALSE(device_token.empty());
  // The sign-in is kept as on a desktop: in the keyring, in no file.
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !login_keyring_.Secrets().empty(); }, 100));
  EXPECT_EQ(window_test_session::SecretFiles(home_ / ".local/share"), std::vector<fs::path>{});
  // The account's e-mail row, as a screen reader reads it.
  std::vector<AccountNode> tree;
  if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) for the confirmation's buttons";
  EXPECT_TRUE(XServer::Shared().WaitFor([&] {
    tree = Tree();
    return std::any_of(tree.begin(), tree.end(),
                       [](const AccountNode& n) { return n.name.find("user@example.org") != std::string::npos; });
  }, 100));

  // Sign Out, then its confirmation once it shows, then the panel again.
  Click(550, 152);
  std::optional<AccountNode> confirm;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    tree = Tree(true);
    confirm = Button(tree, "Sign Out");
    return confirm && Button(tree, "Cancel") && !OtherWindows().empty();
  }, 200)) << Read("err");
  // Where the centred dialog stands once it has settled.
  XServer::Shared().WaitStill();
  tree = Tree(true);
  confirm = Button(tree, "Sign Out");
  ASSERT_TRUE(confirm);
  Shot("confirmation");
  Click(confirm->x + confirm->width / 2, confirm->y + confirm->height / 2);
  ASSERT_TRUE(WaitForPixel(550, 92, kSignUpBlue)) << Read("err");
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Requested("/ims/logout/v1"); }, 100));
  Shot("signed-out");

  // Nothing printed; no token, secret or password in the app's output.
  EXPECT_EQ(Read("out"), "");
  const std::string err = Read("err");
  EXPECT_EQ(err.find(device_token), std::string::npos);
  EXPECT_EQ(err.find("client-secret"), std::string::npos);
  EXPECT_EQ(err.find(identity_page::kPassword), std::string::npos);
}

// A signature saved on this computer before any sign-in (in the signature
// window, from a photo, "Save to Device" on) is still offered after a
// sign-in and a sign-out with the keyring a login leaves: the sign-out's
// question says that a signature saved on this computer stays, and a
// document's Signature menu then shows the signature's picture, not
// Create Signature.
TEST_F(AccountWindow, ASignatureSavedOnThisComputerIsStillOfferedAfterASignOut) {
  std::vector<std::uint8_t> rgb(std::size_t{3} * 800 * 400, 236);
  for (int x = 160; x < 640; ++x)
    for (int y = 190; y <= 210 + (x - 160) / 8; ++y)
      for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * 800 + x) * 3 + c] = c == 2 ? 110 : 25;
  const fs::path photo = dir_.path() / "device signature.png";
  const auto png = platform::EncodePng(800, 400, platform::PixelLayout::kRgb, rgb.data());
  std::ofstream(photo, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const std::vector<std::string> env = window_test_session::AppEnvironment(home_, dir_.path() / "run", address_);
  ASSERT_NO_FATAL_FAILURE(login_keyring_.StartOn(address_, dir_.path(), env));
  fs::create_directories(dir_.path() / "signature");
  // The signature window: From Photo, the photo's path typed into the
  // chooser, the crop screen's Done, then the panel's.
  app_ = StartProgram({kViewProgramForAccount, "--signature", "-o", (dir_.path() / "signature").string()},
                      ChangedEnvironment(env), (dir_.path() / "out").string(), (dir_.path() / "err").string());
  ASSERT_GT(app_, 0);
  ASSERT_FALSE(XServer::Shared().WaitForWindow("^Create Signature", 1200).empty()) << Read("err");
  const auto press = [&](const std::string& name, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::optional<AccountNode> control;
      XServer::Shared().WaitFor([&] { return (control = Named(name, "push button")).has_value(); }, 100);
      if (!control) continue;
      Click(control->x + control->width / 2, control->y + control->height / 2);
      if (XServer::Shared().WaitFor(done, 100)) return true;
    }
    return false;
  };
  const auto chooser = [] { return XServer::Shared().WaitForWindow("^Choose a Photo of a Signature$", 1); };
  ASSERT_TRUE(press("Signature from a photo", [&] { return !chooser().empty(); })) << Read("err");
  ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", chooser()}), 0);
  ASSERT_TRUE(platform::ui::testing::TypeText(photo.string()));
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return chooser().empty(); })) << "the chooser stayed";
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Named("Rotate", "push button").has_value(); }, 200)) << Read("err");
  XServer::Shared().WaitStill();
  ASSERT_TRUE(press("Done", [&] { return !Named("Rotate", "push button"); })) << Read("err");
  XServer::Shared().WaitStill();
  ASSERT_TRUE(press("Done", [&] { return waitpid(app_, nullptr, WNOHANG) == app_; })) << Read("err");
  app_ = 0;
  ASSERT_FALSE(login_keyring_.Secrets().empty()) << "the signature went to no keyring";

  // Signed in through the identity page.
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
  Click(652, 145);
  ASSERT_NO_FATAL_FAILURE(SignInOnThePage());
  ASSERT_TRUE(WaitForPixel(550, 152, kSignOutGrey)) << Read("err");
  if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) for the question's buttons";
  ASSERT_TRUE(press("Done", [&] { return OtherWindows().empty(); })) << "My Account stayed\n" << Read("err");
  // A document handed to the app, its Signature menu read: the signature's
  // picture, or Create Signature.
  const fs::path document = dir_.path() / "to sign.pdf";
  fs::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf", document);
  std::string err;
  ASSERT_EQ(RunProgram({kViewProgramForAccount, document.string()}, nullptr, env, &err), 0) << err;
  ASSERT_TRUE(press("Comments", [&] { return Named("Signature", "push button").has_value(); })) << Read("err");
  const auto menuOffers = [&](const std::string& row) {
    std::optional<AccountNode> signature;
    XServer::Shared().WaitFor([&] {
      for (const AccountNode& n : Tree(true))
        if (n.role == "push button" && n.name == "Signature" && n.width > 0) signature = n;
      return signature.has_value();
    }, 100);
    if (!signature) return false;
    Click(signature->x + signature->width / 2, signature->y + signature->height / 2);
    return XServer::Shared().WaitFor([&] {
      const std::vector<AccountNode> now = Tree();
      return std::any_of(now.begin(), now.end(), [&](const AccountNode& n) { return n.role == "list item" && n.name == row; });
    }, 100);
  };
  ASSERT_TRUE(menuOffers("Signature")) << "the signature saved on this computer is not offered\n" << Read("err");
  Shot("signature-before-sign-out");
  RunProgram({"xdotool", "key", "Escape"});
  XServer::Shared().WaitStill();

  // Back to the home screen, My Account again, and out through the
  // question, which says what goes and what stays.
  ASSERT_TRUE(press("Done", [&] { return Named("Comments", "push button").has_value(); })) << Read("err");
  ASSERT_TRUE(press("Back", [&] { return !Named("Comments", "push button"); })) << Read("err");
  XServer::Shared().WaitStill();
  Click(20, 28);
  XServer::Shared().WaitStill();
  Click(60, 723);
  ASSERT_TRUE(WaitForPixel(550, 152, kSignOutGrey)) << Read("err");
  XServer::Shared().WaitStill();
  Click(550, 152);
  std::vector<AccountNode> tree;
  std::optional<AccountNode> confirm;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    tree = Tree(true);
    confirm = Button(tree, "Sign Out");
    return confirm && Button(tree, "Cancel") && !OtherWindows().empty();
  }, 200)) << Read("err");
  EXPECT_TRUE(Named("A signature saved on this computer stays", "", &tree)) << "the question does not say what stays";
  XServer::Shared().WaitStill();
  tree = Tree(true);
  confirm = Button(tree, "Sign Out");
  ASSERT_TRUE(confirm);
  Shot("signature-sign-out-question");
  Click(confirm->x + confirm->width / 2, confirm->y + confirm->height / 2);
  ASSERT_TRUE(WaitForPixel(550, 92, kSignUpBlue)) << Read("err");
  ASSERT_TRUE(press("Done", [&] { return OtherWindows().empty(); })) << "My Account stayed\n" << Read("err");

  // The document again: its Signature menu still offers the signature.
  ASSERT_EQ(RunProgram({kViewProgramForAccount, document.string()}, nullptr, env, &err), 0) << err;
  ASSERT_TRUE(press("Comments", [&] { return Named("Signature", "push button").has_value(); })) << Read("err");
  EXPECT_TRUE(menuOffers("Signature")) << "the signature saved on this computer went at the sign-out";
  Shot("signature-after-sign-out");
}

// A keyring whose prompts are all dismissed (the user closing its prompt
// for a new keyring): the sign-in holds until the app closes, an alert says
// it will not be remembered, and nothing goes to the files behind the
// keyring's back.
TEST_F(AccountWindow, ASignInTheKeyringDidNotKeepIsSaidNotToBeRemembered) {
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  ASSERT_NO_FATAL_FAILURE(StartKeyring("dismiss"));
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
  if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) for the alert's button";
  Click(652, 145);  // Sign In
  ASSERT_NO_FATAL_FAILURE(SignInOnThePage());
  std::vector<AccountNode> tree;
  std::optional<AccountNode> ok;
  bool said = false;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    tree = Tree(true);
    said = Named("will not be remembered the next time Folivo starts. The sign-in details could not be saved.", "",
                 &tree)
               .has_value();
    ok = Button(tree, "OK");
    return said && ok && !OtherWindows().empty();
  }, 400)) << "no alert said the sign-in was not kept\n" << Read("err");
  EXPECT_TRUE(Named("Signed In Until Folivo Closes", "", &tree).has_value());
  // Where the centred alert stands once it has settled.
  XServer::Shared().WaitStill();
  tree = Tree(true);
  ok = Button(tree, "OK");
  ASSERT_TRUE(ok);
  Shot("sign-in-not-kept");
  Click(ok->x + ok->width / 2, ok->y + ok->height / 2);
  // Signed in for this run: the account's sign-out row shows.
  ASSERT_TRUE(WaitForPixel(550, 152, kSignOutGrey)) << Read("err");
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !Named("will not be remembered").has_value(); }, 200));
  Shot("signed-in-not-kept");
  const fs::path secrets = home_ / ".local/share/folivo/secrets";
  if (fs::exists(secrets)) {
    for (const auto& entry : fs::directory_iterator(secrets)) ADD_FAILURE() << "kept in a file: " << entry.path();
  }
  EXPECT_EQ(Read("out"), "");
}

// A keyring that holds its answer at start (locked, its unlock not yet
// typed by the user): the window answers the clicks that open My Account
// (the tool switcher, then its row), which shows the sign-in panel
// meanwhile; once the user has unlocked the keyring it shows the account.
TEST_F(AccountWindow, TheWindowAnswersWhileTheKeyringHoldsWhoIsSignedIn) {
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  ASSERT_NO_FATAL_FAILURE(
      StartKeyring("held", "[" + window_test_session::SignedInIdentityItem("user@example.org") + "]"));
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
  Shot("keyring-held");
  // The user unlocks the keyring: the account's sign-out row shows, and its e-mail.
  std::ofstream(window_test_session::KeyringRelease(dir_.path())).flush();
  ASSERT_TRUE(WaitForPixel(550, 152, kSignOutGrey)) << Read("err");
  if (!Tree().empty()) {
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Named("user@example.org").has_value(); }, 100));
  }
  XServer::Shared().WaitStill();
  Shot("keyring-held-answered");
  EXPECT_FALSE(Requested("/ims/token/v1")) << "the kept sign-in was not the one shown";
  EXPECT_EQ(Read("out"), "");
}

}  // namespace
}  // namespace folivo::view

namespace folivo::view {
namespace {

// From the file browser as a new user meets it: choosing the cloud store
// while nobody is signed in shows the cloud's get-started page (fetched
// from the web site the test server plays, with the providers asked), in
// a window titled by what it shows.
TEST_F(AccountWindow, ChoosingTheCloudStoreSignedOutShowsTheGetStartedPage) {
  {
    platform::settings::UserDefaults settings({(home_ / ".config/folivo/settings.sqlite").string(), {}});
    settings.SetObject("localizedURLsWebHost", platform::settings::Value(server_.origin()));
  }
  ASSERT_NO_FATAL_FAILURE(StartApp());
  if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) for the switcher's rows";
  std::optional<AccountNode> zefira;
  for (int attempt = 0; attempt < 5 && !Requested("/go/zf_getstarted_v2_en"); ++attempt) {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    Click(140, 22);
    std::vector<AccountNode> tree;
    if (!XServer::Shared().WaitFor([&] {
          tree = Tree();
          for (const AccountNode& n : tree)
            if (n.role == "list item" && n.name == "Zefira" && n.width > 0) zefira = n;
          return zefira.has_value() && !OtherWindows().empty();
        }, 50))
      continue;
    ClickInDialog(*zefira);
    XServer::Shared().WaitFor([&] { return Requested("/go/zf_getstarted_v2_en"); }, 100);
  }
  ASSERT_TRUE(Requested("/go/zf_getstarted_v2_en")) << Read("err");
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Requested("/ims/providers/v1"); }, 100));
  XServer::Shared().WaitStill();
  // Its window titled by what it shows, then the app's name.
  EXPECT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("Zefira"), 100).empty());
  Shot("get-started");
  EXPECT_EQ(Read("out"), "");
}

}  // namespace
}  // namespace folivo::view

namespace folivo::view {
namespace {

// Sign In on a computer whose services.json is missing (every default
// install) or damaged: an alert says so, in words, and goes with its OK;
// the panel is back. Nothing is sent to the identity host.
TEST_F(AccountWindow, SignInWithoutAUsableServicesFileSaysWhy) {
  const fs::path file = home_ / ".config/folivo/services.json";
  struct Case {
    const char* label;
    const char* contents;  // none: no file
    std::string said;
  };
  const Case cases[] = {
      {"no services.json", nullptr, "Cloud services are not set up on this computer"},
      {"a damaged services.json", R"({"environments": {"production": {"identity": )",
       "Cloud services are not set up on this computer: " + file.string() + ": not valid JSON at line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(file);
    fs::remove_all(home_ / ".local");
    fs::remove_all(home_ / ".cache");
    if (c.contents) std::ofstream(file) << c.contents;
    ASSERT_NO_FATAL_FAILURE(StartApp());
    if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) for the alert's text";
    ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
    const int asked = static_cast<int>(server_.Requests().size());
    Click(652, 145);
    std::optional<AccountNode> message, ok;
    ASSERT_TRUE(XServer::Shared().WaitFor([&] {
      const std::vector<AccountNode> tree = Tree(true);
      message = Named(c.said, "", &tree);
      ok = Button(tree, "OK");
      return message && ok;
    }, 200)) << Read("err");
    EXPECT_EQ(message->name.find("offline"), std::string::npos) << message->name;
    XServer::Shared().WaitStill();
    ok = Button(Tree(true), "OK");
    ASSERT_TRUE(ok);
    Shot(std::string("not-set-up-") + (c.contents ? "damaged" : "missing"));
    Click(ok->x + ok->width / 2, ok->y + ok->height / 2);
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !Named(c.said); }, 200));
    // The panel, not a spinner, is what is left.
    EXPECT_TRUE(WaitForPixel(550, 92, kSignUpBlue));
    EXPECT_EQ(static_cast<int>(server_.Requests().size()), asked);
    EXPECT_EQ(Read("out"), "");
    StopApp();
  }
}

// An identity host that cannot be reached, whether it refuses the
// connection or takes it and never answers: the sign-in sheet shows the
// services' offline page (with its retry) within the page's time-out,
// never a white sheet over a spinner. Its retry asks for the page again;
// its Cancel ends the sign-in and leaves the panel. The sheet's controls,
// as a screen reader reads them, are named, whole in it and over no
// other, and each of its buttons answers a press at its centre.
TEST_F(AccountWindow, AnIdentityHostThatCannotBeReachedShowsTheOfflinePage) {
  // A port of this machine nobody listens on.
  int refusing_port = 0;
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    refusing_port = ntohs(address.sin_port);
    close(fd);
  }
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "a host that never answers" : "a host that refuses");
    fs::remove_all(home_ / ".local");
    fs::remove_all(home_ / ".cache");
    WriteServices(silent ? server_.origin() + "/ims" : "https://127.0.0.1:" + std::to_string(refusing_port) + "/ims");
    ASSERT_NO_FATAL_FAILURE(StartApp());
    if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) for the offline page";
    ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
    const int pages = RequestsTo("/ims/authorize/v1");
    // The host takes the page's request and holds it past the time-out.
    if (silent) server_.Control({{"delay", 100}});
    Click(652, 145);
    // The sign-in sheet's page, then the offline page drawn in it: its
    // words and its retry link (the services' link blue).
    // (The page's name, once the offline page stands for it, is what that
    // page says: the host that cannot be reached.)
    std::optional<AccountNode> page;
    const auto placed = [&] {
      page = Named("Sign-in page");
      if (!page) page = Named("The identity service 127.0.0.1:");
      return page && identity_page::InSignInSheet(page->x, page->y, page->width, page->height);
    };
    ASSERT_TRUE(XServer::Shared().WaitFor(placed, 300)) << Read("err");
    std::optional<std::pair<int, int>> link;
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return (link = WhereColour(*page, kSignUpBlue)).has_value(); }, 1500))
        << Read("err");
    XServer::Shared().WaitStill();
    ASSERT_TRUE(XServer::Shared().WaitFor(placed, 300)) << Read("err");
    link = WhereColour(*page, kSignUpBlue);
    ASSERT_TRUE(link);
    Shot(std::string("unreachable-") + (silent ? "silent" : "refusing"));
    if (silent) {
      EXPECT_EQ(RequestsTo("/ims/authorize/v1"), pages + 1);
      // The host answers again: the page's retry loads a fresh sign-in page.
      server_.Control(nlohmann::json::object());
      Click(link->first, link->second);
      EXPECT_TRUE(XServer::Shared().WaitFor([&] { return RequestsTo("/ims/authorize/v1") == pages + 2; }, 300))
          << Read("err");
      XServer::Shared().WaitStill();
      Shot("unreachable-retried");
    } else {
      namespace a11y = platform::ui::gtk::testing;
      const std::vector<std::string> bus = {"DBUS_SESSION_BUS_ADDRESS=" + address_};
      std::vector<a11y::Node> sheet;
      for (std::vector<a11y::Node>& window : a11y::WindowParts(a11y::ReadTree(app_, false, bus)))
        if (std::any_of(window.begin(), window.end(), [](const a11y::Node& n) {
              return n.name == "Sign-in page" || n.name.rfind("The identity service 127.0.0.1:", 0) == 0;
            }))
          sheet = std::move(window);
      ASSERT_FALSE(sheet.empty()) << "no window holds the sign-in page";
      // The page's own links are WebKit's, read through its own bridge.
      EXPECT_GE(a11y::WindowAnswersWhereDrawn(app_, bus, sheet, [](const a11y::Node& n) { return n.role == "push button"; }),
                1)
          << a11y::Listing(sheet);
      // Cancel ends the sign-in: the panel, without its spinner.
      std::optional<AccountNode> cancel;
      ASSERT_TRUE(XServer::Shared().WaitFor([&] { return (cancel = Button(Tree(true), "Cancel")).has_value(); }, 200));
      Click(cancel->x + cancel->width / 2, cancel->y + cancel->height / 2);
      EXPECT_TRUE(XServer::Shared().WaitFor(
          [&] { return !Named("Sign-in page") && !Named("The identity service 127.0.0.1:"); }, 300));
      EXPECT_TRUE(WaitForPixel(550, 92, kSignUpBlue));
      Shot("unreachable-cancelled");
    }
    EXPECT_EQ(Read("out"), "");
    StopApp();
  }
}

}  // namespace
}  // namespace folivo::view

namespace folivo::view {
namespace {

// My Account as a screen reader reads it, signed out (the sign-in panel:
// its sign-up, Sign In, the providers' buttons, Done), signed in (the
// account's rows, Sign Out one of them) and the sign-out's confirmation:
// every control named, whole in its window, over no other, and a press at
// a bar's or the confirmation's button's centre reaches it (the pointer
// leaves before the release, so nothing acts and the screen stays for the
// next); so again signed out once the app's window is shrunk, then
// widened, with My Account open; a click at Sign Out's centre asks for the
// confirmation.
TEST_F(AccountWindow, EachAccountScreensControlsAreNamedAndAnswerAtTheirCentres) {
  namespace a11y = platform::ui::gtk::testing;
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
  const std::vector<std::string> bus = {"DBUS_SESSION_BUS_ADDRESS=" + address_};
  if (a11y::ReadTree(app_, false, bus).empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  struct Screen {
    std::string name;
    // Its buttons and its rows, by their names; the buttons pressed.
    std::vector<std::string> buttons, rows, pressed;
  };
  const auto holds = [](const std::vector<a11y::Node>& part, const Screen& screen) {
    const auto all = [&](const std::vector<std::string>& names, const std::string& role) {
      return std::all_of(names.begin(), names.end(),
                         [&](const std::string& name) { return a11y::Find(part, role, name) != nullptr; });
    };
    return !part.empty() && all(screen.buttons, "push button") && all(screen.rows, "list item");
  };
  // My Account's window's part once it holds the screen's controls and two
  // reads in a row agree (a screen sliding in has settled).
  const auto settled = [&](const Screen& screen) {
    std::vector<a11y::Node> part;
    std::string before;
    XServer::Shared().WaitFor(
        [&] {
          part = a11y::WindowOfSize(a11y::ReadTree(app_, false, bus), 1100, 800);
          const std::string now = a11y::Listing(part);
          const bool same = now == before;
          before = now;
          return same && holds(part, screen);
        },
        100);
    return part;
  };
  const Screen screens[] = {
      {"signed-out",
       {"Done", "Create an Account", "Sign In", "Facebook", "Google"},
       {},
       {"Done", "Create an Account", "Sign In", "Facebook", "Google"}},
      {"signed-in", {"Done"}, {"Quendal ID user@example.org", "Sign Out"}, {"Done"}},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    if (screen.name == "signed-in") {
      Click(652, 145);  // Sign In, through the identity page
      ASSERT_NO_FATAL_FAILURE(SignInOnThePage());
      ASSERT_TRUE(WaitForPixel(550, 152, kSignOutGrey)) << Read("err");
    }
    std::vector<a11y::Node> part = settled(screen);
    ASSERT_TRUE(holds(part, screen)) << "not every control of the screen is read\n" << a11y::Listing(part);
    Shot("controls-" + screen.name);
    for (const std::string& fault : a11y::ControlFaults(part, 1100, 800)) ADD_FAILURE() << fault;
    const auto pressed = [&](const a11y::Node& n) {
      return std::find(screen.pressed.begin(), screen.pressed.end(), n.name) != screen.pressed.end();
    };
    EXPECT_EQ(a11y::PressesReachEachButton(app_, bus, part, 1100, 800, pressed), static_cast<int>(screen.pressed.size()))
        << a11y::Listing(part);
    part = settled(screen);
    ASSERT_TRUE(holds(part, screen)) << "a press that left its button acted\n" << a11y::Listing(part);
    if (screen.name != "signed-out") continue;
    // The app's window shrunk, then widened, with My Account open: its
    // window follows at each size, its controls whole and each answering a
    // press at its centre (narrow, the sign-up says "Sign Up").
    const Screen resized = {"resized", {"Done", "Sign In", "Facebook", "Google"}, {}, {}};
    a11y::FollowsItsWindow(
        app_, window_, bus,
        [&](const std::vector<a11y::Node>& p) {
          return holds(p, resized) && (a11y::Find(p, "push button", "Sign Up") ||
                                       a11y::Find(p, "push button", "Create an Account"));
        },
        [&](const std::string& size, const std::vector<a11y::Node>& p) {
          Shot("controls-" + screen.name + "-" + size);
          const a11y::Node& frame = p.front();
          EXPECT_EQ(a11y::PressesReachEachButton(app_, bus, p, static_cast<int>(frame.width),
                                                 static_cast<int>(frame.height)),
                    5)
              << a11y::Listing(p);
        },
        {{360, 600}, {1100, 800}});
  }
  // Sign Out's row, clicked at its centre where it stands on the screen.
  const std::optional<AccountNode> sign_out = Named("Sign Out", "list item");
  ASSERT_TRUE(sign_out);
  Click(sign_out->x + sign_out->width / 2, sign_out->y + sign_out->height / 2);
  // Sign Out's confirmation, a window over the main one.
  Click(550, 152);
  std::vector<a11y::Node> confirmation;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        for (std::vector<a11y::Node>& window : a11y::WindowParts(a11y::ReadTree(app_, false, bus)))
          if (window.front().role == "dialog" &&
              std::any_of(window.begin(), window.end(), [](const a11y::Node& n) {
                // A stock button, by its label (walk::NamedAs).
                return n.role == "push button" && walk::NamedAs(n.name, "Cancel") && n.width > 0;
              })) {
            confirmation = std::move(window);
            return true;
          }
        return false;
      },
      200))
      << Read("err");
  Shot("controls-confirmation");
  EXPECT_EQ(a11y::WindowAnswersWhereDrawn(app_, bus, confirmation), 2) << a11y::Listing(confirmation);
  EXPECT_EQ(Read("out"), "");
}

}  // namespace
}  // namespace folivo::view

namespace folivo::view {
namespace {

// Sign In against an identity port that takes the connection and never
// answers (a listening socket nobody accepts on): within ten seconds of
// the sign-in page's start the sheet shows the offline page, which names
// the identity host (also as the page's name to a screen reader) and
// offers its retry.
TEST_F(AccountWindow, AnIdentityPortThatNeverAnswersGivesWayWithinTenSecondsNamingTheHost) {
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 16), 0);
  ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  struct Closed {
    int fd;
    ~Closed() { close(fd); }
  } closed{listening};
  WriteServices("https://" + host + "/ims");
  ASSERT_NO_FATAL_FAILURE(StartApp());
  if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) for the offline page";
  ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
  const std::string said = "The identity service " + host + " cannot be reached.";
  Click(652, 145);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Named("Sign-in page").has_value(); }, 300)) << Read("err");
  const auto started = std::chrono::steady_clock::now();
  std::optional<AccountNode> page;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return (page = Named(said)).has_value(); }, 600)) << Read("err");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 10) << "the page stayed white " << seconds << " s";
  std::printf("the offline page came %.1f s after the sign-in page showed\n", seconds);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return WhereColour(*page, kSignUpBlue).has_value(); }, 300))
      << "no retry link drawn";
  XServer::Shared().WaitStill();
  Shot("never-answering");
  EXPECT_EQ(Read("out"), "");
}

// An authority file services.json names that others can write to (a link
// to a file in /tmp): refused, and said why once on stderr as the app
// starts, and where the service is used: Sign In's page says the identity
// host is not trusted, with the file and the reason.
TEST_F(AccountWindow, ARefusedAuthorityFileIsSaidOnceOnStderrAndWhereSignInIsUsed) {
  const fs::path shared = fs::temp_directory_path() / ("authorities-" + std::to_string(getpid()) + ".pem");
  fs::copy_file(server_.ca_file(), shared, fs::copy_options::overwrite_existing);
  const fs::path link = fs::path(folivo::testing::OwnerOnlyFolder()) / "authorities.pem";
  fs::remove(link);
  fs::create_symlink(shared, link);
  struct Removed {
    fs::path path;
    ~Removed() { fs::remove(path); }
  } removed{shared};
  std::ofstream(home_ / ".config/folivo/services.json")
      << R"({"environment": "production", "ca_file": ")" << link.string()
      << R"(", "environments": {"production": {"identity": ")" << server_.origin()
      << R"(/ims", "identity_client_id": "folivo-test", "identity_client_secret": "client-secret"}}})";
  const std::string reason = "the authority file " + link.string() + " is not used: others can write to " +
                             fs::temp_directory_path().string();
  ASSERT_NO_FATAL_FAILURE(StartApp());
  if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) for the sign-in page";
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Read("err").find(reason) != std::string::npos; }, 200))
      << Read("err");
  ASSERT_NO_FATAL_FAILURE(OpenMyAccount());
  Click(652, 145);
  const std::string said = "The identity service 127.0.0.1:" + std::to_string(server_.port()) +
                           " is not trusted: its certificate is signed by no authority this computer trusts. The" +
                           reason.substr(3) + ".";
  std::optional<AccountNode> page;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return (page = Named(said)).has_value(); }, 600)) << Read("err");
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return WhereColour(*page, kSignUpBlue).has_value(); }, 300));
  XServer::Shared().WaitStill();
  Shot("authority-refused");
  // Said once on stderr, in the one line the run gives it.
  const std::string err = platform::ui::testing::WithoutWebProcessLines(Read("err"));
  EXPECT_EQ(err, "folivo: " + reason + "\n");
  EXPECT_EQ(Read("out"), "");
}

}  // namespace
}  // namespace folivo::view
