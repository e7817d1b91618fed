// The cloud store in folivo-view as a user meets it, end to end: the app
// started as a user starts it under the tests' X server, in a session of
// its own (its accessibility bus on, so controls are found by their names
// as a screen reader finds them), configured only by the services.json the
// docs describe, naming the identity, file and conversion hosts of the
// cloud test server on 127.0.0.1 and its throwaway authority. The user
// signs in through My Account (the identity page's form filled in as a
// user fills it in), then
//   - opens a document (handed to the running app as a file manager hands
//     it) and uploads it from Share's "Upload to Zefira": the store holds
//     its bytes, and the document goes on as the store's copy;
//   - chooses a connector of the store in the source switcher: its row
//     reads the label the service describes it by (the store itself is
//     no row of its own), and its empty list keeps the tools and the
//     source button; the next start, with that connector stored as the
//     source and the service not yet answered, shows the documents
//     folder.
// Nothing is printed. FOLIVO_GTK_SHOTS keeps the screens taken in the
// test's temporary folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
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
#include "tests/support/pdf_writer.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/identity_page_walk.h"
#include "tools/folivo-view/session_keyring.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"
#include "tools/folivo-view/window_walk.h"
#include "tools/folivo-view/window_walk_support.h"

namespace folivo::view::cloud_window_test {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;
using window_test_session::Sha256;

const std::string kCloudViewer = FOLIVO_VIEW_EXECUTABLE;
// My Account's sign-up button, and its sign-out row once signed in.
constexpr Rgb kSignUpBlue{33, 117, 200};
constexpr Rgb kSignOutGrey{153, 153, 153};

using Node = walk::Control;

class CloudWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    for (const char* program : {"dbus-daemon", "sha256sum"})
      if (FindProgram(program).empty()) GTEST_SKIP() << "no " << program;
    if (const std::string missing = window_test_session::SessionKeyring::Missing(); !missing.empty())
      GTEST_SKIP() << missing;
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    XServer::Shared().Export();
    window_test_session::RemoveRootAccessibilityBus();
    home_ = dir_.path() / "home";
    run_ = dir_.path() / "run";
    window_test_session::MakeHome(home_, {"Documents", ".config/folivo"}, run_);
    // The services of this test only, configured as the docs say: one
    // host for identity, files and conversions, whose authority
    // services.json names.
    WriteServices(Services(folivo::testing::OwnerOnlyJoin({server_.ca_file()})));
    // The test's own requests to the server trust its authority.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting,
                                                           platform::settings::Value(server_.ca_file()));
    ASSERT_EQ(Post("/ims/control/v1", R"({"sign_in_page": true})"), 200);
    ASSERT_EQ(Post("/_seed", R"({"assets": []})"), 200);
    // The session's bus, with the keyring a login leaves unlocked on it;
    // each start of the app in the test finds what the last one kept.
    ASSERT_NO_FATAL_FAILURE(keyring_.Start(dir_.path(), Environment()));
    address_ = keyring_.address();
  }
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    StopApp();
    keyring_.Stop();
  }

  // services.json as the docs describe it: one host for identity, files
  // and conversions, whose authority ca_file holds.
  nlohmann::json Services(const std::string& ca_file) const {
    return {{"environment", "production"},
            {"ca_file", ca_file},
            {"environments",
             {{"production",
               {{"identity", server_.origin() + "/ims"},
                {"identity_client_id", "folivo-test"},
                {"identity_client_secret", "client-secret"},
                {"file", server_.origin()},
                {"conversion", server_.origin()}}}}}};
  }
  void WriteServices(const nlohmann::json& services) {
    std::ofstream(home_ / ".config/folivo/services.json") << services.dump();
  }

  int Post(const std::string& path, const std::string& body) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = server_.origin() + path;
    request.body = body;
    return platform::net::HttpClient::Send(request).status;
  }
  nlohmann::json Get(const std::string& path) {
    platform::net::HttpRequest request;
    request.url = server_.origin() + path;
    return nlohmann::json::parse(platform::net::HttpClient::Send(request).body, nullptr, false);
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> changes =
        window_test_session::AppEnvironment(home_, run_, address_, {.reports = reports_, .first_run_cards = new_user_});
    // A UTF-8 locale every Debian machine has, for a walk through names
    // that are not ASCII (X keeps the ASCII name of such a window's title
    // in a locale the C library lacks).
    if (utf8_locale_) changes.push_back("LANG=C.UTF-8");
    return changes;
  }

  void StartApp() {
    app_ = StartProgram({kCloudViewer}, ChangedEnvironment(Environment()), (dir_.path() / "out").string(),
                        (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    window_ = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window_.empty()) << Err();
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pixel(10, 10).r > 0; }, 600));
    if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) to find the controls by";
  }
  void StopApp() { window_test_session::EndProcess(app_); }

  // From the file browser of a first start to My Account, then Sign In
  // there: the identity page's form filled in and sent as a user does,
  // its redirect caught and the device token exchanged.
  void SignIn() {
    // The source switcher opens by itself at a first start.
    for (int i = 0; i < 3; ++i) {
      Click(900, 700);
      XServer::Shared().WaitStill();
    }
    // The tool switcher, then My Account at its foot.
    Click(20, 28);
    XServer::Shared().WaitStill();
    Click(60, 723);
    ASSERT_TRUE(WaitForPixel(550, 92, kSignUpBlue)) << Err();
    XServer::Shared().WaitStill();
    Click(652, 145);
    ASSERT_NO_FATAL_FAILURE(identity_page::SignInAsAUserDoes(app_, {"DBUS_SESSION_BUS_ADDRESS=" + address_}));
    ASSERT_TRUE(WaitForPixel(550, 152, kSignOutGrey)) << Err();
    ASSERT_TRUE(Requested("/ims/token/v1"));
    // The sign-in is kept as on a desktop: in the keyring, in no file.
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !keyring_.Secrets().empty(); }, 100));
    EXPECT_EQ(window_test_session::SecretFiles(home_ / ".local/share"), std::vector<fs::path>{});
    // My Account goes with Done: the file browser again.
    ASSERT_TRUE(ClickControl("push button", "Done", [&] { return !Shows("push button", "Done"); })) << Err();
  }

  Rgb Pixel(int x, int y) {
    const platform::Image screen = ScreenTopLeft(1280, 1024);
    if (screen.width() == 0) return {-1, -1, -1};
    return PixelAt(screen, x, y);
  }
  bool WaitForPixel(int x, int y, const Rgb& colour) {
    return XServer::Shared().WaitFor([&] { return Pixel(x, y) == colour; }, 400);
  }
  void Click(int x, int y) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }
  void RightClick(int x, int y) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "3"});
  }

  // The app's windows as a screen reader reads them, every node where it
  // stands on the screen (the app centres its sheets on their window).
  // A popover's nodes stand where they are in its own surface (on_screen
  // false): see ClickInPopover.
  // Whether the app has ended (a zombie until it is waited for): its tree
  // is then empty at once, rather than after the bus's time-out each time
  // a wait asks for it.
  bool Ended() const {
    std::ifstream stat("/proc/" + std::to_string(app_) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || line.compare(close + 1, 3, " Z ") == 0;
  }
  std::vector<Node> Tree(bool on_screen = true) const {
    if (app_ <= 0 || Ended()) return {};
    return walk::ReadControls(app_, {"DBUS_SESSION_BUS_ADDRESS=" + address_}, on_screen);
  }
  // The control of that role and label shown on screen (a stock button
  // by its label: walk::NamedAs); the widest of them.
  static std::optional<Node> Find(const std::vector<Node>& tree, const std::string& role, const std::string& name) {
    std::optional<Node> found;
    for (const Node& n : tree)
      if (n.role == role && walk::NamedAs(n.name, name) && n.width > 0 && n.height > 0 &&
          (!found || n.width > found->width))
        found = n;
    return found;
  }
  // Whether a node on screen has the text in its name.
  bool ShowsText(const std::string& text) const {
    for (const Node& n : Tree())
      if (n.width > 0 && n.name.find(text) != std::string::npos) return true;
    return false;
  }
  bool Shows(const std::string& role, const std::string& name, int rounds = 1) const {
    return XServer::Shared().WaitFor([&] { return Find(Tree(), role, name).has_value(); }, rounds);
  }
  // Clicks the control once it is there, where it stands; again, a bounded
  // number of times, until done() says the click took.
  bool ClickControl(const std::string& role, const std::string& name, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::optional<Node> control;
      XServer::Shared().WaitFor([&] { return (control = Find(Tree(), role, name)).has_value(); }, 15);
      if (!control) continue;
      // Where it stands once the screen has come to rest.
      XServer::Shared().WaitStill();
      if (const auto settled = Find(Tree(), role, name)) control = settled;
      Click(control->x + control->width / 2, control->y + control->height / 2);
      if (XServer::Shared().WaitFor(done, 40)) return true;
    }
    return false;
  }

  // Clicks the row of the popover shown (the source switcher) where it
  // stands: the popover's own window plus the row's place in it; again, a
  // bounded number of times, until done() says the click took.
  bool ClickInPopover(const std::string& name, const std::function<bool()>& done,
                      const std::string& role = "list item") {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::optional<Node> row, popover;
      XServer::Shared().WaitFor(
          [&] {
            const std::vector<Node> tree = Tree(false);
            row = Find(tree, role, name);
            popover.reset();
            for (const Node& n : tree)
              if (n.name == "GtkPopover" && n.width > 0) popover = n;
            return row && popover;
          },
          15);
      if (!row || !popover) continue;
      // The popover's window: of its size but for the shadow around it.
      const auto place = platform::ui::gtk::testing::PopoverOnScreen(app_, popover->width, popover->height);
      if (!place) continue;
      Click(place->x + row->x + row->width / 2, place->y + row->y + row->height / 2);
      if (XServer::Shared().WaitFor(done, 40)) return true;
    }
    return false;
  }

  // The list's row whose name starts so, shown on screen.
  std::optional<Node> Row(const std::string& name) const {
    for (const Node& n : Tree())
      if (n.role == "list item" && n.name.rfind(name, 0) == 0 && n.width > 0 && n.height > 0) return n;
    return std::nullopt;
  }
  // Clicks the row once it stands still in two looks; again, a bounded
  // number of times, until done() says the click took.
  bool ClickRow(const std::string& name, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::optional<Node> before, now;
      XServer::Shared().WaitFor(
          [&] {
            before = now;
            now = Row(name);
            return now && before && now->x == before->x && now->y == before->y;
          },
          40);
      if (!now) continue;
      Click(now->x + now->width / 2, now->y + now->height / 2);
      if (XServer::Shared().WaitFor(done, 60)) return true;
    }
    return false;
  }
  // The row's menu (a right click on it) with its More button shown.
  bool OpenRowMenu(const std::string& name) {
    const std::optional<Node> row = Row(name);
    if (!row) return false;
    const auto menu = [&] { return Shows("push button", "More"); };
    for (int attempt = 0; attempt < 3 && !menu(); ++attempt) {
      RightClick(row->x + row->width / 3, row->y + row->height / 2);
      XServer::Shared().WaitFor(menu, 40);
    }
    return menu();
  }
  // The store's root listed, from the source switcher, until a row of
  // that name shows.
  bool ListStoreRoot(const std::string& source, const std::string& row) {
    if (!ClickControl("push button", source, [&] { return Shows("list item", "Zefira"); })) return false;
    XServer::Shared().WaitStill();
    return ClickInPopover("Zefira", [&] { return Row(row).has_value(); });
  }

  // A PDF of the store's root, "Annual report.pdf", of source's bytes.
  static nlohmann::json ReportAsset(const fs::path& source) {
    return {{"id", "report"},
            {"name", "Annual report.pdf"},
            {"parent_id", "root-id"},
            {"content_type", "application/pdf"},
            {"size", fs::file_size(source)},
            {"modified", "2026-01-02T03:04:05Z"},
            {"data_file", source.string()}};
  }
  // A word-processing file of the store's root, "Memo draft.docx".
  static nlohmann::json MemoAsset() {
    const std::string data = "PK-not-really-a-docx";
    return {{"id", "memo"},
            {"name", "Memo draft.docx"},
            {"parent_id", "root-id"},
            {"content_type", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
            {"size", data.size()},
            {"modified", "2026-01-02T03:04:05Z"},
            {"data", data}};
  }
  // The store holding just these files.
  int Seed(const std::vector<nlohmann::json>& assets) {
    return Post("/_seed", nlohmann::json{{"assets", assets}}.dump());
  }
  int SeedReport(const fs::path& source) { return Seed({ReportAsset(source)}); }

  bool Requested(const std::string& path) const {
    for (const auto& request : server_.Requests())
      if (request.path == path) return true;
    return false;
  }
  // The store's uploads of a file of that name: the file part's digests.
  std::vector<std::string> UploadedDigests(const std::string& name) {
    std::vector<std::string> digests;
    const nlohmann::json uploads = Get("/_uploads");
    if (!uploads.is_array()) return digests;
    for (const auto& upload : uploads)
      for (const auto& part : upload.value("parts", nlohmann::json::array()))
        if (part.value("name", "") == "file" && part.value("filename", "") == name)
          digests.push_back(part.value("sha256", ""));
    return digests;
  }
  // FOLIVO_GTK_SHOTS keeps the screen in the test's temporary folder,
  // FOLIVO_VIEW_TEST_SCREENSHOTS in the folder it names.
  void Shot(const std::string& name) {
    const char* folder = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS");
    if (!std::getenv("FOLIVO_GTK_SHOTS") && !folder) return;
    const platform::Image screen = ScreenTopLeft(1280, 1024);
    const auto png = platform::EncodePng(screen.width(), screen.height(), platform::PixelLayout::kRgba,
                                         screen.rgba().data());
    const std::string path =
        (folder ? std::string(folder) + "/" : ::testing::TempDir()) + "cloud-" + name + ".png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::printf("screenshot: %s\n", path.c_str());
  }
  std::string Err() const { return platform::ui::testing::WithoutWebProcessLines(ReadIfPresent(dir_.path() / "err")); }

  // ---- Dropbox beside the store, set up as the docs say: its test server
  // with an account that signs in at its page, both authorities in the one
  // file services.json names, the setting dropboxAppKey, and the desktop's
  // web browser a script that notes each address it is given. False (the
  // test skips) without the server.
  bool SetUpDropbox() {
    dropbox_.emplace(folivo::testing::TestServer::Options{"dropbox_service", true, 600, 280});
    if (!dropbox_->skip_reason().empty()) return false;
    const fs::path authorities = folivo::testing::OwnerOnlyJoin({server_.ca_file(), dropbox_->ca_file()});
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting,
                                                           platform::settings::Value(authorities.string()));
    nlohmann::json services = Services(authorities.string());
    services["dropbox"] = {{"authorize", dropbox_->origin() + "/oauth2/authorize"},
                           {"api", dropbox_->origin()},
                           {"content", dropbox_->origin()}};
    WriteServices(services);
    platform::settings::UserDefaults({(home_ / ".config/folivo/settings.sqlite").string(), {}})
        .SetObject("dropboxAppKey", platform::settings::Value(std::string("testkey1234567a")));
    EXPECT_EQ(DropboxControl("/_test/account", {{"account_id", kDropboxAccountId},
                                                {"display_name", "Erin Example"},
                                                {"email", "erin@example.org"}}),
              200);
    EXPECT_EQ(DropboxControl("/_test/login", {{"account_id", kDropboxAccountId}}), 200);
    const fs::path browser = dir_.path() / "browser.sh";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << BrowserLog().string() << "'\n";
    fs::permissions(browser, fs::perms::owner_all);
    fs::create_directories(home_ / ".local/share/applications");
    std::ofstream(home_ / ".local/share/applications/test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << browser.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(home_ / ".config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n"
           "x-scheme-handler/http=test-browser.desktop\n";
    return true;
  }
  static constexpr char kDropboxAccountId[] = "dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc";
  fs::path BrowserLog() const { return dir_.path() / "opened"; }
  int DropboxControl(const std::string& path, const nlohmann::json& body) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = dropbox_->origin() + path;
    request.body = body.dump();
    return platform::net::HttpClient::Send(request).status;
  }
  // A file of the Dropbox account at path, of those bytes.
  int DropboxPut(const std::string& path, const std::string& data) {
    return DropboxControl("/_test/put",
                          {{"account_id", kDropboxAccountId}, {"path", path}, {"data", walk_support::Base64(data)}});
  }
  // Links the account from the source switcher (opened from the source
  // button that names source): its add row, the page the browser is given
  // followed as a browser follows it, to the app's listener; the card that
  // says so, and its OK, which shows the account's list (a row of that
  // name in it); linked again, the list shown has that row.
  // (add_row: the switcher's row that adds an account, "Add Dropbox
  // Account" once one is linked).
  bool LinkDropbox(const std::string& source, const std::string& row, const std::string& add_row = "Dropbox, Add") {
    const std::size_t asked = ReadIfPresent(BrowserLog()).size();
    if (!ClickControl("push button", source, [&] { return Shows("list item", add_row); })) return false;
    XServer::Shared().WaitStill();
    if (!ClickInPopover(add_row, [&] { return ReadIfPresent(BrowserLog()).size() > asked; })) return false;
    const std::string log = ReadIfPresent(BrowserLog()).substr(asked);
    platform::net::HttpRequest authorize;
    authorize.url = log.substr(0, log.find('\n'));
    const std::string redirect = platform::net::HttpClient::Send(authorize).Header("location");
    if (redirect.rfind("http://127.0.0.1:", 0) != 0) return false;
    platform::net::HttpRequest back;
    back.url = redirect;
    back.timeout = 20;
    if (platform::net::HttpClient::Send(back).status != 200) return false;
    // An account linked again shows no card: its list is there already.
    if (add_row != "Dropbox, Add") return XServer::Shared().WaitFor([&] { return Row(row).has_value(); }, 200);
    if (XServer::Shared().WaitForWindow(walk::TitleOf("Dropbox Account Connected"), 400).empty()) return false;
    if (!ClickControl("push button", "OK", [&] { return Row(row).has_value(); })) return false;
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    XServer::Shared().WaitStill();
    return true;
  }
  // Every node of the app's windows, for a failure's message.
  std::string Listing() const {
    std::string names;
    for (const Node& n : Tree(false))
      names += n.role + ":" + n.name + "@" + std::to_string(n.x) + "," + std::to_string(n.y) + "|";
    return names + "\n" + Err();
  }

  folivo::testing::TestServer server_{{"cloud_services", true, 2000, 280, "tests/support/test_server.py"}};
  std::optional<folivo::testing::TestServer> dropbox_;
  folivo::testing::TemporaryDirectory dir_;
  fs::path home_, run_;
  std::string address_, window_;
  pid_t app_ = 0;
  window_test_session::SessionKeyring keyring_;
  // Whether the window prints the lines tests wait for (FOLIVO_VIEW_REPORTS).
  bool reports_ = false;
  bool utf8_locale_ = false;
  // Whether the home is a new user's (the welcome cards at its first start).
  bool new_user_ = false;
};

TEST_F(CloudWindow, ShareUploadsTheOpenDocumentToTheStore) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  // A document in the user's documents folder, handed to the running app
  // as a file manager hands it.
  const fs::path document = home_ / "Documents/Quarterly report.pdf";
  fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", document);
  const std::string bytes = Sha256(document);
  std::string err;
  ASSERT_EQ(RunProgram({kCloudViewer, document.string()}, nullptr, Environment(), &err), 0) << err;
  ASSERT_TRUE(Shows("push button", "Share", 60)) << Err();
  // Share, then the menu's upload to the store, while the store refuses:
  // the alert says so in words and goes with its OK; nothing is stored.
  const auto upload = [&](const std::function<bool()>& done) {
    if (!ClickControl("push button", "Share", [&] { return Shows("push button", "Upload to Zefira"); })) {
      Shot("no-upload");
      return false;
    }
    Shot("share-menu");
    return ClickControl("push button", "Upload to Zefira", done);
  };
  server_.Control({{"status", 500}});
  ASSERT_TRUE(upload([&] { return ShowsText("Upload Failed"); })) << Err();
  EXPECT_TRUE(ShowsText("The file could not be uploaded."));
  Shot("upload-failed");
  ASSERT_TRUE(ClickControl("push button", "OK", [&] { return !ShowsText("Upload Failed"); })) << Err();
  EXPECT_TRUE(UploadedDigests("Quarterly report.pdf").empty());
  // Again with the store answering, slowly: the busy display names the
  // store while the transfer runs.
  server_.Control({{"delay", 2}});
  ASSERT_TRUE(upload([&] { return ShowsText("Uploading to Zefira"); })) << Err();
  Shot("uploading");
  server_.Control(nlohmann::json::object());
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !UploadedDigests("Quarterly report.pdf").empty(); }, 200))
      << Err();
  // The store holds the document's bytes, sent once; the busy display goes,
  // a toast says where the file went, and the document stays on screen,
  // with no alert.
  EXPECT_EQ(UploadedDigests("Quarterly report.pdf"), std::vector<std::string>{bytes});
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return ShowsText("\u201cQuarterly report.pdf\u201d was uploaded to Zefira."); }, 100))
      << "no word that the upload went through";
  Shot("uploaded-toast");
  if (!XServer::Shared().WaitFor([&] { return !ShowsText("Uploading to Zefira"); }, 100)) {
    Shot("still-uploading");
    std::string names;
    for (const Node& n : Tree(false)) names += n.role + ":" + n.name + "|";
    ADD_FAILURE() << names << Err();
  }
  XServer::Shared().WaitStill();
  Shot("uploaded");
  EXPECT_TRUE(Shows("push button", "Share"));
  EXPECT_FALSE(ShowsText("Upload Failed")) << Err();
  // The store's copy is kept in the app's data, with its bytes; the
  // user's own file stays.
  bool copy_found = false;
  for (const auto& entry :
       fs::recursive_directory_iterator(home_ / ".local/share", fs::directory_options::skip_permission_denied))
    if (entry.path().filename() == "Quarterly report.pdf") copy_found = copy_found || Sha256(entry.path()) == bytes;
  EXPECT_TRUE(copy_found);
  EXPECT_EQ(Sha256(document), bytes);
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

TEST_F(CloudWindow, AConnectorIsNamedKeepsItsControlsAndTheNextStartShowsTheDocuments) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  // The service's descriptions of its connectors are asked for their labels.
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Requested("/ui/ui_helpers/connectors"); }, 200)) << Err();
  // The source switcher: the store, then its Dropbox connector by the
  // label the service gives it; the store itself ("root" to the service)
  // is no row of its own, and no row is blank.
  ASSERT_TRUE(ClickControl("push button", "On This Computer", [&] { return Shows("list item", "Zefira"); })) << Err();
  XServer::Shared().WaitStill();
  Shot("switcher");
  // Its row says it is reached through the store (a linked Dropbox
  // account's row is "Dropbox").
  const std::string kConnector = "Dropbox (through Zefira)";
  const std::vector<Node> rows = Tree(false);
  EXPECT_TRUE(Find(rows, "list item", kConnector));
  EXPECT_FALSE(Find(rows, "list item", "Dropbox"));
  EXPECT_FALSE(Find(rows, "list item", "root"));
  for (const Node& n : rows) EXPECT_FALSE(n.role == "list item" && n.name.empty()) << "a blank row";
  ASSERT_TRUE(ClickInPopover(kConnector, [&] { return Shows("push button", kConnector); })) << Err();
  XServer::Shared().WaitStill();
  Shot("connector");
  // Its empty list keeps the tools and the source button, and offers
  // nothing it cannot do.
  EXPECT_TRUE(ShowsText("This folder is empty"));
  EXPECT_TRUE(Shows("push button", "Tools"));
  EXPECT_FALSE(Shows("push button", "Create folder"));
  EXPECT_FALSE(Shows("push button", "Select Files"));
  // With the connector stored as the source, the next start (before the
  // service has answered) shows the documents folder with its controls,
  // and the switcher names the connector as before.
  StopApp();
  server_.Control({{"hold", true}});
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_TRUE(Shows("push button", "On This Computer", 100)) << Err();
  EXPECT_TRUE(Shows("push button", "Tools"));
  Shot("next-start");
  ASSERT_TRUE(ClickControl("push button", "On This Computer", [&] { return Shows("list item", "Zefira"); })) << Err();
  XServer::Shared().WaitStill();
  Shot("next-start-switcher");
  {
    std::string names;
    const std::vector<Node> shown = Tree(false);
    for (const Node& n : shown) names += n.role + ": " + n.name + "\n";
    EXPECT_TRUE(Find(shown, "list item", kConnector)) << names;
  }
  server_.Control(nlohmann::json::object());
  // The connector's screen leads back to the documents folder it was
  // chosen from, as a pushed screen does.
  ASSERT_TRUE(ClickInPopover(kConnector, [&] { return Shows("push button", "Back"); })) << Err();
  Shot("connector-with-back");
  ASSERT_TRUE(ClickControl("push button", "Back", [&] {
    return Shows("push button", "Create folder") && !Shows("push button", "Back");
  })) << Err();
  Shot("connector-left");
  EXPECT_TRUE(Shows("push button", "On This Computer"));
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// A word-processing file of the store made into a PDF from its row's
// menu (a right click, More, Create PDF): the result is listed in the
// folder shown without leaving it, and the conversion ends in one toast
// that names it.
TEST_F(CloudWindow, APDFCreatedFromARowIsListedAndNamedInOneToast) {
  ASSERT_EQ(Seed({MemoAsset()}), 200);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  ASSERT_TRUE(ListStoreRoot("On This Computer", "Memo draft.docx")) << Err();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(OpenRowMenu("Memo draft.docx")) << Err();
  ASSERT_TRUE(ClickControl("push button", "More", [&] { return Shows("push button", "Create PDF"); })) << Err();
  Shot("row-menu");
  ASSERT_TRUE(ClickControl("push button", "Create PDF", [&] { return !Shows("push button", "Create PDF"); })) << Err();
  // The result, listed beside its source while the toast names it; no
  // other toast stands with it.
  const std::string done = "\u201cMemo draft.pdf\u201d was created in Zefira.";
  int toasts_at_once = 0;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        bool listed = false, named = false;
        int toasts = 0;
        for (const Node& n : Tree()) {
          listed |= n.role == "list item" && n.name.rfind("Memo draft.pdf", 0) == 0;
          named |= n.role == "label" && n.name == done;
          toasts += n.role == "label" && (n.name == done || n.name == "Conversion started");
        }
        toasts_at_once = std::max(toasts_at_once, toasts);
        return listed && named;
      },
      400))
      << Err();
  Shot("created");
  EXPECT_EQ(toasts_at_once, 1);
  EXPECT_TRUE(ShowsText("Memo draft.docx"));
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// The signature panel (folivo-view --signature) of a user signed in
// through the app, with the e-sign hosts in services.json as the docs
// say: without the e-sign client's settings the window says the profile
// did not take the signature, and why; with them, Done exchanges the
// identity token for the e-sign service's and puts the drawing in the
// profile before the window goes.
TEST_F(CloudWindow, ASignedInUsersSignatureGoesToTheESignProfileOrTheWindowSaysWhyNot) {
  nlohmann::json services = Services(folivo::testing::OwnerOnlyJoin({server_.ca_file()}));
  services["esign"] = {{"rest", {{"production", server_.origin() + "/"}}},
                       {"oauth", {{"production", {{"exchange", server_.origin() + "/"}, {"api", server_.origin() + "/"}}}}}};
  WriteServices(services);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  StopApp();
  const fs::path out = dir_.path() / "signature";
  fs::create_directories(out);
  // The panel drawn on and done; the exit code once it has gone.
  const auto sign = [&](const std::function<void()>& meanwhile) {
    app_ = StartProgram({kCloudViewer, "--signature", "-o", out.string()}, ChangedEnvironment(Environment()),
                        (dir_.path() / "out").string(), (dir_.path() / "err").string());
    EXPECT_GT(app_, 0);
    window_ = XServer::Shared().WaitForWindow("^Create Signature \u2014 Folivo$", 1200);
    EXPECT_FALSE(window_.empty()) << Err();
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
    XServer::Shared().WaitStill();
    std::vector<std::string> drag = {"xdotool", "mousemove", "200", "200", "mousedown", "1"};
    for (int i = 0; i <= 40; ++i)
      for (const std::string& a : {std::string("mousemove"), std::to_string(200 + 10 * i),
                                   std::to_string(static_cast<int>(200 + 50 * std::sin(i / 5.0)))})
        drag.push_back(a);
    drag.insert(drag.end(), {"mouseup", "1"});
    RunProgram(drag);
    XServer::Shared().WaitStill();
    Click(766, 22);  // Done
    if (meanwhile) meanwhile();
    int status = -1;
    const bool ended = XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 600);
    if (!ended) StopApp();
    app_ = 0;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // Without the client's settings: said in the window, then OK.
  EXPECT_EQ(sign([&] {
              ASSERT_TRUE(XServer::Shared().WaitFor([&] { return ShowsText("E-sign is not set up on this computer"); },
                                                    400))
                  << Err();
              Shot("signature-not-synced");
              EXPECT_TRUE(ClickControl("push button", "OK", [&] { return Ended(); })) << Err();
            }),
            0);
  EXPECT_NE(Err().find("not saved to the e-sign profile: E-sign is not set up on this computer"), std::string::npos)
      << Err();
  EXPECT_FALSE(Requested("/oauth/exchange/access_token_for_sync"));
  // With them: the token exchanged, the drawing put in the profile.
  {
    platform::settings::UserDefaults settings({(home_ / ".config/folivo/settings.sqlite").string(), {}});
    settings.SetObject("esignClientID", platform::settings::Value(std::string("esign-test")));
    settings.SetObject("esignClientSecret", platform::settings::Value(std::string("esign-secret")));
  }
  fs::remove(dir_.path() / "err");
  EXPECT_EQ(sign(nullptr), 0) << Err();
  EXPECT_TRUE(Requested("/oauth/exchange/access_token_for_sync")) << Err();
  bool put = false;
  for (const auto& request : server_.Requests())
    put |= request.method == "PUT" && request.path == "/api/rest/v5/users/me/signatures/profile" &&
           request.body.find("\"render\"") != std::string::npos;
  EXPECT_TRUE(put) << Err();
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// A PDF of the store exported from its row's menu while the service takes
// its time: "Conversion started" shows, then gives way to the one toast
// that names the result, which the folder shown lists without being left.
TEST_F(CloudWindow, AnExportFromARowIsListedAndItsEndTakesThePlaceOfItsStart) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path source = corpus / "pdfjs/test/pdfs/issue3214.pdf";
  ASSERT_EQ(SeedReport(source), 200);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  ASSERT_TRUE(ListStoreRoot("On This Computer", "Annual report.pdf")) << Err();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(OpenRowMenu("Annual report.pdf")) << Err();
  ASSERT_TRUE(ClickControl("push button", "More", [&] { return Shows("push button", "Export PDF"); })) << Err();
  ASSERT_TRUE(ClickControl("push button", "Export PDF", [&] { return Shows("list item", "Export"); })) << Err();
  Shot("export-sheet");
  // The job is held until the start has been told, then answered while
  // its toast shows.
  ASSERT_EQ(Post("/_conversion", R"({"olvex": {"hold": true}})"), 200);
  ASSERT_TRUE(ClickControl("list item", "Export", [&] { return !Shows("list item", "Export"); })) << Err();
  const auto is_end = [](const std::string& name) {
    return name.rfind("\u201cAnnual report", 0) == 0 && name.find("was exported to Zefira.") != std::string::npos;
  };
  bool started = XServer::Shared().WaitFor(
      [&] {
        const std::vector<Node> tree = Tree();
        return std::any_of(tree.begin(), tree.end(), [](const Node& n) {
          return n.role == "label" && n.width > 0 && n.name == "Conversion started";
        });
      },
      400);
  ASSERT_EQ(Post("/_conversion", R"({"olvex": {}})"), 200);
  // Both toasts are seen together at most while the first fades (a
  // fraction of a second), never in two looks in a row.
  bool both_before = false;
  int both_looks = 0;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        bool listed = false, ended = false, start_shown = false;
        for (const Node& n : Tree()) {
          listed |= n.role == "list item" && n.name.rfind("Annual report", 0) == 0 &&
                    n.name.find(".docx") != std::string::npos;
          if (n.role != "label" || n.width <= 0) continue;
          start_shown |= n.name == "Conversion started";
          ended |= is_end(n.name);
        }
        started |= start_shown;
        const bool both = start_shown && ended;
        if (both && both_before) {
          ++both_looks;
          Shot("two-toasts");
        }
        both_before = both;
        return listed && ended && !start_shown;
      },
      400))
      << Err();
  Shot("exported");
  EXPECT_TRUE(started) << "the start was not told";
  EXPECT_EQ(both_looks, 0) << "the end was drawn over the start";
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

// The tool switcher's Export PDF with a document open, signed in: the
// export sheet for that document, Export, and the outbox takes it to the
// conversion service, which answers with the result named in one toast.
TEST_F(CloudWindow, ExportPDFFromTheToolsSendsTheOpenDocumentThroughTheOutbox) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  const fs::path document = home_ / "Documents/Quarterly report.pdf";
  fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", document);
  const std::string bytes = Sha256(document);
  std::string err;
  ASSERT_EQ(RunProgram({kCloudViewer, document.string()}, nullptr, Environment(), &err), 0) << err;
  ASSERT_TRUE(Shows("push button", "Share", 60)) << Err();
  ASSERT_TRUE(ClickControl("push button", "Tools", [&] { return Shows("list item", "Export PDF"); })) << Err();
  ASSERT_TRUE(ClickControl("list item", "Export PDF", [&] { return Shows("list item", "Export"); })) << Err();
  Shot("tools-export-sheet");
  ASSERT_TRUE(ClickControl("list item", "Export", [&] { return !Shows("list item", "Export"); })) << Err();
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        for (const Node& n : Tree())
          if (n.role == "label" && n.width > 0 && n.name.rfind("\u201cQuarterly report", 0) == 0 &&
              n.name.find("was exported to Zefira.") != std::string::npos)
            return true;
        return false;
      },
      400))
      << Err();
  Shot("tools-exported");
  // The document went to the service as it is on disk, and stays.
  EXPECT_EQ(UploadedDigests("Quarterly report.pdf"), std::vector<std::string>{bytes});
  EXPECT_EQ(Sha256(document), bytes);
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

// Export PDF from a file's row while the conversion host cannot be
// reached (nothing listens on its port): the export's screen says so in
// words and the app goes on answering; nothing aborts. Create PDF from a
// .docx row then names the host that cannot be reached; the computer is
// not said to be offline.
TEST_F(CloudWindow, AnExportWhoseServiceCannotBeReachedSaysSoAndTheAppGoesOn) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path source = corpus / "pdfjs/test/pdfs/issue3214.pdf";
  nlohmann::json services = Services(folivo::testing::OwnerOnlyJoin({server_.ca_file()}));
  services["environments"]["production"]["conversion"] = "https://127.0.0.1:9";
  WriteServices(services);
  ASSERT_EQ(Seed({ReportAsset(source), MemoAsset()}), 200);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  ASSERT_TRUE(ListStoreRoot("On This Computer", "Annual report.pdf")) << Err();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(OpenRowMenu("Annual report.pdf")) << Err();
  ASSERT_TRUE(ClickControl("push button", "More", [&] { return Shows("push button", "Export PDF"); })) << Err();
  // The export's sheet, then its offline page: its words, and its retry
  // link drawn (the services' link blue) where the page stands.
  std::optional<Node> page;
  ASSERT_TRUE(ClickControl("push button", "Export PDF", [&] {
    return (page = Find(Tree(), "filler", "A network error occurred.")).has_value();
  })) << Err();
  const auto link_drawn = [&] {
    const platform::Image screen = ScreenTopLeft(1280, 1024);
    for (int y = page->y; y < std::min<int>(page->y + page->height, screen.height()); ++y)
      for (int x = page->x; x < std::min<int>(page->x + page->width, screen.width()); ++x) {
        const Rgb p = PixelAt(screen, x, y);
        if (std::abs(p.r - kSignUpBlue.r) < 12 && std::abs(p.g - kSignUpBlue.g) < 12 &&
            std::abs(p.b - kSignUpBlue.b) < 12)
          return true;
      }
    return false;
  };
  EXPECT_TRUE(XServer::Shared().WaitFor(link_drawn, 400)) << "the offline page is not drawn";
  Shot("export-unreachable");
  // Its Cancel ends the export; the list answers as before.
  ASSERT_TRUE(ClickControl("push button", "Cancel", [&] { return !Shows("push button", "Cancel"); })) << Err();
  ASSERT_TRUE(ClickControl("push button", "Create folder", [&] { return Shows("push button", "Cancel"); })) << Err();
  ASSERT_TRUE(ClickControl("push button", "Cancel", [&] { return !Shows("push button", "Cancel"); })) << Err();
  // Create PDF: the alert names the conversion host, not the network.
  XServer::Shared().WaitStill();
  ASSERT_TRUE(OpenRowMenu("Memo draft.docx")) << Err();
  ASSERT_TRUE(ClickControl("push button", "More", [&] { return Shows("push button", "Create PDF"); })) << Err();
  ASSERT_TRUE(ClickControl("push button", "Create PDF", [&] {
    return ShowsText("The conversion service 127.0.0.1:9 cannot be reached. Try again later.");
  })) << Err();
  EXPECT_TRUE(ShowsText("Creating the PDF failed."));
  EXPECT_FALSE(ShowsText("You are offline. Connect to the internet to create a PDF."));
  Shot("create-unreachable");
  ASSERT_TRUE(ClickControl("push button", "OK", [&] { return !ShowsText("Creating the PDF failed."); })) << Err();
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

using walk_support::Base64;
using walk_support::FirstWord;
using walk_support::LastShownPage;

constexpr char kDropboxAccount[] = "dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc";

// One run of the app as a new user walks through the cloud services, the
// app configured only by services.json (the store's hosts and Dropbox's,
// all on the test servers of 127.0.0.1, and one file of both authorities)
// and the documented setting dropboxAppKey: sign in; the store's root;
// a PDF of it opened, a word highlighted, Back (the store's copy changes
// and reads as one highlight); a document of this computer uploaded from
// Share; a .docx of the root made into a PDF from its row; Dropbox linked
// through the browser's page; a folder two levels down listed, a .docx of
// it made into a PDF beside it from its row and another from Tools' Create
// PDF page; sign out.
// Neither server is asked for another host.
TEST_F(CloudWindow, ANewUsersWholeWalkThroughTheCloudServices) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* program : {"qpdf", "pdftotext", "base64"})
    if (FindProgram(program).empty()) GTEST_SKIP() << "no " << program;
  folivo::testing::TestServer dropbox({"dropbox_service", true, 600, 280});
  if (!dropbox.skip_reason().empty()) GTEST_SKIP() << dropbox.skip_reason();
  const fs::path pdf = corpus / "pypdf/006-pdflatex-outline/pdflatex-outline.pdf";
  const std::string docx = "PK-not-really-a-docx";
  ASSERT_EQ(Post("/_seed", nlohmann::json{{"assets",
                                           {{{"id", "notes"},
                                             {"name", "Field notes.pdf"},
                                             {"parent_id", "root-id"},
                                             {"content_type", "application/pdf"},
                                             {"size", fs::file_size(pdf)},
                                             {"modified", "2026-01-02T03:04:05"},
                                             {"data_file", pdf.string()}},
                                            {{"id", "memo"},
                                             {"name", "Memo draft.docx"},
                                             {"parent_id", "root-id"},
                                             {"content_type",
                                              "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
                                             {"size", docx.size()},
                                             {"modified", "2026-01-02T03:04:05"},
                                             {"data", docx}}}}}
                               .dump()),
            200);
  // Both servers' authorities in one file, which services.json names and
  // this test's own requests trust (where only its owner can write, or the
  // app would refuse it).
  const fs::path authorities = folivo::testing::OwnerOnlyJoin({server_.ca_file(), dropbox.ca_file()});
  platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting,
                                                         platform::settings::Value(authorities.string()));
  nlohmann::json services = Services(authorities.string());
  services["dropbox"] = {
      {"authorize", dropbox.origin() + "/oauth2/authorize"}, {"api", dropbox.origin()}, {"content", dropbox.origin()}};
  WriteServices(services);
  {
    platform::settings::UserDefaults settings({(home_ / ".config/folivo/settings.sqlite").string(), {}});
    settings.SetObject("dropboxAppKey", platform::settings::Value(std::string("testkey1234567a")));
  }
  // The Dropbox account the page signs in, with a file two folders down.
  const auto dropbox_control = [&](const std::string& path, const nlohmann::json& body) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = dropbox.origin() + path;
    request.body = body.dump();
    return platform::net::HttpClient::Send(request).status;
  };
  ASSERT_EQ(dropbox_control("/_test/account", nlohmann::json{{"account_id", kDropboxAccount},
                                               {"display_name", "Erin Example"},
                                               {"email", "erin@example.org"}}),
            200);
  ASSERT_EQ(dropbox_control("/_test/login", nlohmann::json{{"account_id", kDropboxAccount}}), 200);
  ASSERT_EQ(dropbox_control("/_test/put", nlohmann::json{{"account_id", kDropboxAccount},
                                           {"path", "/Projects/Spring/Plan.pdf"},
                                           {"data", Base64(ReadIfPresent(pdf))}}),
            200);
  for (const char* name : {"Entwurf M\u00e4rz.docx", "Notizen.docx"})
    ASSERT_EQ(dropbox_control("/_test/put", nlohmann::json{{"account_id", kDropboxAccount},
                                             {"path", std::string("/Projects/Spring/") + name},
                                             {"data", Base64(docx)}}),
              200);
  // The conversion service leaves a PDF it makes from a Dropbox file in
  // that file's folder, as the real one does.
  ASSERT_EQ(Post("/_conversion", nlohmann::json{{"dropbox", {{"origin", dropbox.origin()}, {"ca", dropbox.ca_file()}}}}
                                     .dump()),
            200);
  // The desktop's web browser: a script that notes each address it is given.
  const fs::path browser = dir_.path() / "browser.sh", opened = dir_.path() / "opened";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  fs::create_directories(home_ / ".local/share/applications");
  std::ofstream(home_ / ".local/share/applications/test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << browser.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(home_ / ".config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n"
         "x-scheme-handler/http=test-browser.desktop\n";
  // The page's place on screen is read from the window's reports.
  reports_ = true;
  utf8_locale_ = true;
  const auto dump = [&] {
    std::string names;
    for (const Node& n : Tree(false))
      names += n.role + ":" + n.name + "@" + std::to_string(n.x) + "," + std::to_string(n.y) + "|";
    return names + "\n" + Err();
  };

  // With Dropbox set up, the first file list offers it in a card (a
  // moment after it shows); Remind Me Later puts it off, and the card does
  // not come back in this walk (it keeps a day between showings).
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_TRUE(Shows("push button", "Remind Me Later", 200)) << dump();
  Shot("walk-0-promotion");
  ASSERT_TRUE(ClickControl("push button", "Remind Me Later", [&] { return !ShowsText("Work with your Dropbox"); }))
      << dump();
  // Signed in; the store's root listed from the source switcher.
  ASSERT_NO_FATAL_FAILURE(SignIn());
  Shot("walk-1-signed-in");
  ASSERT_TRUE(ListStoreRoot("On This Computer", "Field notes.pdf")) << dump();
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Row("Memo draft.docx").has_value(); }, 100)) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-2-store-root");

  // Its PDF opened from its row: the page is drawn.
  const auto out = [&] { return ReadIfPresent(dir_.path() / "out"); };
  const auto page_shown = [&] { return out().find("shown page 1 ") != std::string::npos; };
  ASSERT_TRUE(ClickRow("Field notes.pdf", page_shown)) << dump();
  ASSERT_TRUE(Shows("push button", "Share", 100)) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-3-opened");

  // A highlight over the first word, with the comment tools: Comments,
  // Highlight, a drag across the word where pdftotext puts it on the
  // page the window reports; then Done. Where on the screen the word's
  // centre is drawn.
  const auto highlight_first_word = [&](const fs::path& source) -> std::optional<std::pair<int, int>> {
    const std::optional<walk_support::Word> word = FirstWord(source);
    const std::optional<walk_support::ShownPage> page = LastShownPage(out());
    if (!word || !page) return std::nullopt;
    const auto on_screen = [&](double px, double py) {
      return std::pair<int, int>{static_cast<int>(std::lround(page->x + px / word->page_width * page->width)),
                                 static_cast<int>(std::lround(page->y + py / word->page_height * page->height))};
    };
    if (!ClickControl("push button", "Comments", [&] { return Shows("push button", "Highlight"); }) ||
        !ClickControl("push button", "Highlight", [&] { return Shows("push button", "Done"); }))
      return std::nullopt;
    const double middle = (word->y0 + word->y1) / 2;
    const auto [from_x, from_y] = on_screen(word->x0 + 1, middle);
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(from_x), std::to_string(from_y), "mousedown", "1"});
    for (int step = 1; step <= 5; ++step) {
      const auto [x, y] = on_screen(word->x0 + 1 + (word->x1 - word->x0 - 2) * step / 5, middle);
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    }
    RunProgram({"xdotool", "mouseup", "1"});
    return on_screen((word->x0 + word->x1) / 2, middle);
  };
  const std::optional<std::pair<int, int>> centre = highlight_first_word(pdf);
  ASSERT_TRUE(centre) << dump();
  // Drawn yellow over the word (tiles are painted again on the engine's
  // thread: polled).
  const auto [centre_x, centre_y] = *centre;
  const auto yellow = [&, cx = centre_x, cy = centre_y] {
    const platform::Image screen = ScreenTopLeft(1280, 1024);
    int count = 0;
    for (int y = cy - 4; y <= cy + 4; ++y)
      for (int x = cx - 20; x <= cx + 20; ++x) {
        const Rgb p = PixelAt(screen, x, y);
        count += p.r > 200 && p.g > 200 && p.b < 120;
      }
    return count > 60;
  };
  EXPECT_TRUE(XServer::Shared().WaitFor(yellow, 100)) << "the highlight is not drawn";
  Shot("walk-4-highlighted");
  ASSERT_TRUE(ClickControl("push button", "Done", [&] { return !Shows("push button", "Done"); })) << dump();

  // Back to the list: the store's copy changes, and reads clean with the
  // one highlight.
  const std::string original = ReadIfPresent(pdf);
  ASSERT_TRUE(ClickControl("push button", "Back", [&] { return Row("Field notes.pdf").has_value(); })) << dump();
  std::string saved;
  const auto store_copy_changed = [&] {
    platform::net::HttpRequest get;
    get.url = server_.origin() + "/download/assets/notes";
    get.headers.push_back({"Authorization", "Download dt-1"});
    const platform::net::HttpResponse answer = platform::net::HttpClient::Send(get);
    if (answer.status == 200) saved = answer.body;
    return answer.status == 200 && saved != original;
  };
  ASSERT_TRUE(XServer::Shared().WaitFor(store_copy_changed, 600)) << dump();
  Shot("walk-5-back-saved");
  const fs::path store_copy = dir_.path() / "store-copy.pdf";
  std::ofstream(store_copy, std::ios::binary) << saved;
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", store_copy.string()}, &check), 0) << check;
  std::string json;
  RunProgram({"qpdf", "--json", store_copy.string()}, &json);
  int highlights = 0;
  for (std::size_t at = json.find("\"/Subtype\": \"/Highlight\""); at != std::string::npos;
       at = json.find("\"/Subtype\": \"/Highlight\"", at + 1))
    ++highlights;
  EXPECT_EQ(highlights, 1) << "highlights in the store's copy";

  // A document of this computer (one that may be changed), handed to the
  // running app as a file manager hands it, uploaded from Share's "Upload
  // to Zefira".
  const fs::path document = home_ / "Documents/Quarterly report.pdf";
  fs::copy_file(pdf, document);
  fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  const std::string bytes = Sha256(document);
  std::string err;
  ASSERT_EQ(RunProgram({kCloudViewer, document.string()}, nullptr, Environment(), &err), 0) << err;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return ShowsText("Quarterly report"); }, 100)) << dump();
  ASSERT_TRUE(ClickControl("push button", "Share", [&] { return Shows("push button", "Upload to Zefira"); }))
      << dump();
  Shot("walk-6-share-menu");
  ASSERT_TRUE(ClickControl("push button", "Upload to Zefira",
                           [&] { return !Shows("push button", "Upload to Zefira"); }))
      << dump();
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !UploadedDigests("Quarterly report.pdf").empty(); }, 300))
      << dump();
  EXPECT_EQ(UploadedDigests("Quarterly report.pdf"), std::vector<std::string>{bytes});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !ShowsText("Uploading to Zefira"); }, 100)) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-7-uploaded");
  EXPECT_FALSE(ShowsText("Upload Failed")) << dump();
  // The store's copy it goes on as, highlighted and Back: it goes back to
  // the store as a new version, and the outbox lists the document once,
  // saved.
  ASSERT_TRUE(highlight_first_word(document)) << dump();
  ASSERT_TRUE(ClickControl("push button", "Done", [&] { return !Shows("push button", "Done"); })) << dump();
  ASSERT_TRUE(ClickControl("push button", "Back", [&] { return !Shows("push button", "Share"); })) << dump();
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return UploadedDigests("Quarterly report.pdf").size() == 2; }, 600))
      << dump();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickControl("push button", "Zefira", [&] { return Shows("list item", "Outbox"); })) << dump();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickInPopover("Outbox", [&] { return Row("Quarterly report.pdf").has_value(); })) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-8-outbox");
  // So does the store's file saved back before.
  const std::vector<Node> outbox = Tree();
  for (const std::string name : {"Quarterly report.pdf", "Field notes.pdf"})
    EXPECT_EQ(std::count_if(outbox.begin(), outbox.end(),
                            [&](const Node& n) { return n.role == "list item" && n.width > 0 && n.name == name + ", Saved"; }),
              1)
        << name << "\n" << dump();

  // Back to the store's root, where the .docx is made into a PDF from its
  // row's menu: the result is listed beside it and named in a toast.
  ASSERT_TRUE(ListStoreRoot("Outbox", "Memo draft.docx")) << dump();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(OpenRowMenu("Memo draft.docx")) << dump();
  ASSERT_TRUE(ClickControl("push button", "More", [&] { return Shows("push button", "Create PDF"); })) << dump();
  ASSERT_TRUE(ClickControl("push button", "Create PDF", [&] { return !Shows("push button", "Create PDF"); }))
      << dump();
  // The toast is caught as it is posted (the window's report line): it
  // may have come and gone by the time the list is read.
  const auto toasted = [&](const std::string& text) {
    return ReadIfPresent(dir_.path() / "out").find("toast " + text + "\n") != std::string::npos;
  };
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] { return Row("Memo draft.pdf") && toasted("\u201cMemo draft.pdf\u201d was created in Zefira."); }, 400))
      << dump();
  Shot("walk-9-converted");

  // Dropbox linked from the source switcher's add-account row: its page
  // goes to the desktop's browser, followed here as a browser would to
  // the app's listener; the card says the account is connected.
  const auto page_opened = [&] { return !ReadIfPresent(opened).empty(); };
  ASSERT_TRUE(ClickControl("push button", "Zefira", [&] { return Shows("list item", "Dropbox, Add"); })) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-10-switcher");
  ASSERT_TRUE(ClickInPopover("Dropbox, Add", page_opened)) << dump();
  const std::string authorize_page = ReadIfPresent(opened).substr(0, ReadIfPresent(opened).find('\n'));
  ASSERT_EQ(authorize_page.rfind(dropbox.origin() + "/oauth2/authorize?", 0), 0u) << authorize_page;
  platform::net::HttpRequest authorize;
  authorize.url = authorize_page;
  const std::string redirect = platform::net::HttpClient::Send(authorize).Header("location");
  ASSERT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u) << redirect;
  platform::net::HttpRequest back;
  back.url = redirect;
  back.timeout = 20;
  EXPECT_EQ(platform::net::HttpClient::Send(back).status, 200);
  ASSERT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("Dropbox Account Connected"), 400).empty()) << dump();
  ASSERT_TRUE(Shows("push button", "OK", 100)) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-11-dropbox-connected");
  // After its OK, the account's list: a folder's row opens that folder,
  // two levels down to the file in it.
  ASSERT_TRUE(ClickControl("push button", "OK", [&] { return Row("Folder Projects").has_value(); })) << dump();
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  XServer::Shared().WaitStill();
  Shot("walk-12-dropbox-root");
  ASSERT_TRUE(ClickRow("Folder Projects", [&] { return Row("Folder Spring").has_value(); })) << dump();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickRow("Folder Spring", [&] { return Row("Plan.pdf").has_value(); })) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-13-dropbox-two-down");
  std::string listed;
  for (const auto& request : dropbox.Requests())
    if (request.path == "/2/files/list_folder") listed += request.body + "\n";
  EXPECT_NE(listed.find("\"/projects/spring\""), std::string::npos) << listed;
  // A .docx of that folder made into a PDF from its row's menu (a right
  // click: Open, Share, Create PDF): the service reads it in Dropbox (no
  // copy goes to the store) and leaves the PDF beside it there, which the
  // list then shows while a toast names it and where it went.
  const auto created_in_dropbox = [&](const std::string& name) {
    return Row(name + ".pdf") && toasted("\u201c" + name + ".pdf\u201d was created in Dropbox.");
  };
  const auto escaped = [](const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? std::string(1, static_cast<char>(c)) : hex;
    }
    return out;
  };
  const auto dropbox_holds = [&](const std::string& path) {
    platform::net::HttpRequest get;
    get.url = dropbox.origin() + "/_test/get?account_id=" + escaped(kDropboxAccount) + "&path=" + escaped(path);
    const platform::net::HttpResponse answer = platform::net::HttpClient::Send(get);
    return answer.status == 200 && answer.body.rfind("%PDF-", 0) == 0;
  };
  const std::string draft = "Entwurf M\u00e4rz";
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Row(draft + ".docx").has_value(); }, 100)) << dump();
  for (int attempt = 0; attempt < 3 && !Shows("push button", "Create PDF"); ++attempt) {
    const std::optional<Node> row = Row(draft + ".docx");
    ASSERT_TRUE(row) << dump();
    RightClick(row->x + row->width / 3, row->y + row->height / 2);
    Shows("push button", "Create PDF", 40);
  }
  XServer::Shared().WaitStill();
  Shot("walk-14-dropbox-row-menu");
  ASSERT_TRUE(ClickControl("push button", "Create PDF", [&] { return !Shows("push button", "Create PDF"); })) << dump();
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return created_in_dropbox(draft); }, 400)) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-15-dropbox-created");
  EXPECT_TRUE(dropbox_holds("/Projects/Spring/" + draft + ".pdf"));
  EXPECT_TRUE(UploadedDigests(draft + ".docx").empty()) << "a copy went to the store";
  EXPECT_TRUE(Row(draft + ".docx"));

  // Tools, Create PDF, with that folder shown: the page offers the folder's
  // files it can make into PDFs (its .docx files, no PDF), and one chosen
  // is made into a PDF beside it as from its row.
  ASSERT_TRUE(ClickControl("push button", "Tools", [&] { return Shows("list item", "Create PDF"); })) << dump();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickControl("list item", "Create PDF", [&] { return Shows("push button", "Notizen.docx"); })) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-16-create-pdf-page");
  EXPECT_TRUE(ShowsText("Or choose a file of \u201cSpring\u201d to make into a PDF beside it:")) << dump();
  EXPECT_TRUE(Shows("push button", draft + ".docx"));
  EXPECT_FALSE(Shows("push button", "Plan.pdf"));
  EXPECT_FALSE(Shows("push button", draft + ".pdf"));
  ASSERT_TRUE(ClickControl("push button", "Notizen.docx", [&] { return created_in_dropbox("Notizen"); })) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-17-dropbox-created-from-page");
  EXPECT_TRUE(dropbox_holds("/Projects/Spring/Notizen.pdf"));

  // Signed out from My Account (the tool switcher's foot): Sign Out, then
  // its confirmation; the panel offers the sign-up again.
  ASSERT_TRUE(ClickControl("push button", "Tools", [&] { return Shows("list item", "My Account"); })) << dump();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickControl("list item", "My Account", [&] { return Shows("label", "Sign Out"); })) << dump();
  XServer::Shared().WaitStill();
  Shot("walk-18-my-account");
  ASSERT_TRUE(ClickControl("label", "Sign Out", [&] { return Shows("push button", "Cancel"); })) << dump();
  Shot("walk-19-sign-out-confirmation");
  ASSERT_TRUE(ClickControl("push button", "Sign Out", [&] { return Shows("push button", "Create an Account"); }))
      << dump();
  EXPECT_FALSE(ShowsText("user@example.org"));
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Requested("/ims/logout/v1"); }, 100));
  XServer::Shared().WaitStill();
  Shot("walk-20-signed-out");

  // Every request either server had was asked of it by its own address
  // on 127.0.0.1, and each was asked what it serves.
  for (const folivo::testing::TestServer* asked : {&server_, &dropbox}) {
    std::vector<std::string> hosts;
    for (const auto& request : asked->Requests()) {
      const auto host = request.headers.find("host");
      const std::string name = host == request.headers.end() ? std::string("(none)") : host->second;
      if (std::find(hosts.begin(), hosts.end(), name) == hosts.end()) hosts.push_back(name);
    }
    EXPECT_EQ(hosts, std::vector<std::string>{asked->host()});
  }
  EXPECT_TRUE(Requested("/ims/token/v1"));
  EXPECT_FALSE(dropbox.Requests().empty());
  // Nothing but the reports on the output; no error told on the side.
  std::istringstream lines(out());
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(walk::IsReportLine(line)) << line;
  EXPECT_EQ(Err(), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

namespace a11y = platform::ui::gtk::testing;

// A popover's part of the tree (its node first) in the popover's own
// space, its node at the origin, as a window of its own: its controls are
// then checked against the popover's surface, as a sheet's against the
// sheet's. Empty while none shows.
std::vector<a11y::Node> PopoverPart(const std::vector<a11y::Node>& tree) {
  for (std::size_t i = tree.size(); i-- > 0;)
    if (tree[i].name == "GtkPopover" && tree[i].width > 0) {
      std::vector<a11y::Node> part = a11y::Subtree(tree, i);
      const double x = part.front().x, y = part.front().y;
      for (a11y::Node& n : part) {
        n.in_popover = false;
        n.x -= x;
        n.y -= y;
      }
      return part;
    }
  return {};
}

// A button of a sheet, by its label (walk::NamedAs).
bool HasButton(const std::vector<a11y::Node>& part, const std::string& title) {
  return std::any_of(part.begin(), part.end(), [&](const a11y::Node& n) {
    return n.role == "push button" && walk::NamedAs(n.name, title) && n.width > 0;
  });
}

// The store's list as a screen reader reads it, signed in, a row's menu
// and its More, and the source switcher: every control named, whole in
// its window, sheet or popover, over no other; a press at each button's
// centre reaches it; a click at the centre of each of the switcher's
// sources picks that source (its button then reads the source's name),
// and one at a folder's row's centre opens the folder.
TEST_F(CloudWindow, TheStoresListARowsMenuAndTheSourceSwitcherAnswerWhereDrawn) {
  const auto asset = [](const std::string& id, const std::string& name, bool folder) {
    return nlohmann::json{{"id", id},
                          {"name", name},
                          {"parent_id", "root-id"},
                          {"content_type", folder ? "application/vnd.quendal.cirrion.folder" : "application/pdf"},
                          {"size", 4},
                          {"modified", "2026-01-02T03:04:05Z"},
                          {"data", "%PDF"}};
  };
  ASSERT_EQ(Post("/_seed", nlohmann::json{{"assets",
                                           {asset("d1", "Projects", true), asset("a1", "Annual report.pdf", false),
                                            asset("b1", "Budget 2026.pdf", false)}}}
                               .dump()),
            200);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  ASSERT_TRUE(ListStoreRoot("On This Computer", "Annual report.pdf")) << Err();
  const std::vector<std::string> bus = {"DBUS_SESSION_BUS_ADDRESS=" + address_};
  // The tree once wanted holds and two reads in a row agree (a screen
  // sliding in has settled); empty when that never comes.
  const auto settled = [&](const std::function<bool(const std::vector<a11y::Node>&)>& wanted) {
    std::vector<a11y::Node> tree;
    std::string before;
    const bool held = XServer::Shared().WaitFor(
        [&] {
          tree = a11y::ReadTree(app_, false, bus);
          const std::string now = a11y::Listing(tree);
          const bool same = now == before;
          before = now;
          return same && !tree.empty() && wanted(tree);
        },
        100);
    return held ? tree : std::vector<a11y::Node>{};
  };
  // The app's sheet holding a button of that title, its part of the tree.
  const auto sheet_with = [&](const std::string& title) {
    std::vector<a11y::Node> sheet;
    settled([&](const auto& t) {
      for (std::vector<a11y::Node>& window : a11y::WindowParts(t))
        if (window.front().role == "dialog" && HasButton(window, title)) return !(sheet = std::move(window)).empty();
      return false;
    });
    return sheet;
  };

  // The list: its bar's buttons and its rows.
  std::vector<a11y::Node> tree = settled([](const auto& t) { return a11y::Find(t, "list item", "Folder Projects"); });
  ASSERT_FALSE(tree.empty()) << a11y::Listing(a11y::ReadTree(app_, false, bus));
  const std::vector<a11y::Node> list = a11y::WindowOfSize(tree, 1100, 800);
  Shot("hits-list");
  for (const std::string& fault : a11y::ControlFaults(list, 1100, 800)) ADD_FAILURE() << fault;
  EXPECT_GE(a11y::PressesReachEachButton(app_, bus, list, 1100, 800), 4) << a11y::Listing(list);

  // A row's menu, a sheet of its actions, then its More's.
  ASSERT_TRUE(OpenRowMenu("Annual report.pdf")) << Err();
  std::vector<a11y::Node> sheet = sheet_with("More");
  ASSERT_FALSE(sheet.empty()) << a11y::Listing(a11y::ReadTree(app_, false, bus));
  Shot("hits-row-menu");
  EXPECT_EQ(a11y::WindowAnswersWhereDrawn(app_, bus, sheet), 4) << a11y::Listing(sheet);
  // More's sheet: another of the file's actions, and Cancel.
  const auto more_sheet = [&](const std::vector<a11y::Node>& t) {
    for (std::vector<a11y::Node>& window : a11y::WindowParts(t))
      if (window.front().role == "dialog" && HasButton(window, "Cancel") && !HasButton(window, "More"))
        return std::move(window);
    return std::vector<a11y::Node>{};
  };
  ASSERT_TRUE(ClickControl("push button", "More", [&] { return !more_sheet(a11y::ReadTree(app_, false, bus)).empty(); }))
      << Err();
  sheet = more_sheet(settled([&](const auto& t) { return !more_sheet(t).empty(); }));
  ASSERT_FALSE(sheet.empty()) << a11y::Listing(a11y::ReadTree(app_, false, bus));
  Shot("hits-row-more");
  // Export PDF, Email, Print, Move and Cancel, each once.
  EXPECT_EQ(a11y::WindowAnswersWhereDrawn(app_, bus, sheet), 5) << a11y::Listing(sheet);
  ASSERT_TRUE(ClickControl("push button", "Cancel", [&] { return more_sheet(a11y::ReadTree(app_, false, bus)).empty(); }))
      << Err();

  // The switcher: each source's row, clicked at its centre where the
  // popover shows it, picks that source.
  std::string source = "Zefira";
  for (const std::string row : {"Recent", "On This Computer", "Dropbox (through Zefira)", "Zefira"}) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(ClickControl("push button", source, [&] { return Shows("list item", "Browse Other Locations"); }))
        << Err();
    // Its surface standing still on the screen.
    std::vector<a11y::Node> popover;
    std::optional<a11y::SurfacePlace> place, last;
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          popover = PopoverPart(a11y::ReadTree(app_, false, bus));
          last = place;
          place = popover.empty() ? std::nullopt : a11y::PopoverOnScreen(app_, popover.front());
          return place && last && place->x == last->x && place->y == last->y && a11y::Find(popover, "list item", row);
        },
        100))
        << a11y::Listing(a11y::ReadTree(app_, false, bus));
    XServer::Shared().WaitStill();
    if (row == "Recent") {
      Shot("hits-switcher");
      for (const std::string& fault : a11y::ControlFaults(popover, popover.front().width, popover.front().height))
        ADD_FAILURE() << fault;
    }
    const a11y::Node at = *a11y::Find(popover, "list item", row);
    const int margin = (place->width - static_cast<int>(popover.front().width)) / 2;
    Click(place->x + margin + static_cast<int>(at.MidX()), place->y + margin + static_cast<int>(at.MidY()));
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&] {
          const std::vector<a11y::Node> now = a11y::ReadTree(app_, false, bus);
          return PopoverPart(now).empty() && a11y::Find(now, "push button", row);
        },
        100))
        << "a click at the centre of the row " << row << " at " << at.x << "," << at.y << " in the switcher at "
        << place->x << "," << place->y << " did not pick it\n"
        << a11y::Listing(a11y::ReadTree(app_, false, bus));
    source = row;
  }

  // The folder's row, clicked at its centre, opens the folder.
  ASSERT_TRUE(ClickRow("Folder Projects", [&] { return ShowsText("This folder is empty"); })) << Err();
  Shot("hits-folder");
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// The source button two folders down, in the store and in a linked Dropbox
// account: at each of three depths the button the tree reads names the
// source (never the folder shown) and a click on it opens the switcher;
// back up a level it still names the source, and choosing the store again
// from it keeps the folder shown.
TEST_F(CloudWindow, TheSourceButtonOpensTheSwitcherAtEveryDepthAndNamesTheSource) {
  if (!SetUpDropbox()) GTEST_SKIP() << dropbox_->skip_reason();
  const auto asset = [](const std::string& id, const std::string& name, const std::string& parent, bool folder) {
    return nlohmann::json{{"id", id},
                          {"name", name},
                          {"parent_id", parent},
                          {"content_type", folder ? "application/vnd.quendal.cirrion.folder" : "application/pdf"},
                          {"size", 4},
                          {"modified", "2026-01-02T03:04:05Z"},
                          {"data", "%PDF"}};
  };
  ASSERT_EQ(Seed({asset("d1", "Projects", "root-id", true), asset("d2", "Archive 2026", "d1", true),
                  asset("f1", "Ledger.pdf", "d2", false)}),
            200);
  ASSERT_EQ(DropboxPut("/Spring/Summer/Plan.pdf", "%PDF-1.4 plan"), 200);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  // Dropbox set up, the first list offers it in a card: put off.
  ASSERT_TRUE(Shows("push button", "Remind Me Later", 200)) << Listing();
  ASSERT_TRUE(ClickControl("push button", "Remind Me Later", [&] { return !ShowsText("Work with your Dropbox"); }))
      << Listing();
  ASSERT_NO_FATAL_FAILURE(SignIn());
  // The source button the tree reads, and no button naming the folder;
  // a click on it opens the switcher, Escape closes it.
  const auto button_opens_switcher = [&](const std::string& source, const std::string& folder,
                                         const std::string& shot) {
    SCOPED_TRACE(source + " in " + folder);
    XServer::Shared().WaitStill();
    EXPECT_TRUE(Shows("push button", source, 40)) << Listing();
    if (folder != source) {
      EXPECT_FALSE(Shows("push button", folder)) << "the button names the folder";
    }
    EXPECT_TRUE(ClickControl("push button", source, [&] { return Shows("list item", "Browse Other Locations"); }))
        << "the switcher did not open\n"
        << Listing();
    Shot(shot);
    RunProgram({"xdotool", "key", "Escape"});
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !Shows("list item", "Browse Other Locations"); }, 100))
        << Listing();
  };
  ASSERT_TRUE(ListStoreRoot("On This Computer", "Folder Projects")) << Listing();
  button_opens_switcher("Zefira", "Zefira", "depth-store-0");
  ASSERT_TRUE(ClickRow("Folder Projects", [&] { return Row("Folder Archive 2026").has_value(); })) << Listing();
  button_opens_switcher("Zefira", "Projects", "depth-store-1");
  ASSERT_TRUE(ClickRow("Folder Archive 2026", [&] { return Row("Ledger.pdf").has_value(); })) << Listing();
  button_opens_switcher("Zefira", "Archive 2026", "depth-store-2");
  // Back up to Projects (the bar's back button, named after the folder it
  // leads to): the button still names the store, and choosing the store
  // again keeps Projects shown under it.
  ASSERT_TRUE(ClickControl("push button", "Projects", [&] { return Row("Folder Archive 2026").has_value(); }))
      << Listing();
  button_opens_switcher("Zefira", "Projects", "depth-store-back");
  ASSERT_TRUE(ClickControl("push button", "Zefira", [&] { return Shows("list item", "Browse Other Locations"); }))
      << Listing();
  ASSERT_TRUE(ClickInPopover("Zefira", [&] { return !Shows("list item", "Browse Other Locations"); })) << Listing();
  XServer::Shared().WaitStill();
  EXPECT_TRUE(Row("Folder Archive 2026")) << Listing();
  EXPECT_TRUE(Shows("push button", "Zefira")) << Listing();
  EXPECT_FALSE(Shows("push button", "Projects")) << Listing();

  // The same in Dropbox, linked from the switcher: its root, Spring, Summer.
  ASSERT_TRUE(LinkDropbox("Zefira", "Folder Spring")) << Listing();
  button_opens_switcher("Dropbox", "Dropbox", "depth-dropbox-0");
  ASSERT_TRUE(ClickRow("Folder Spring", [&] { return Row("Folder Summer").has_value(); })) << Listing();
  button_opens_switcher("Dropbox", "Spring", "depth-dropbox-1");
  ASSERT_TRUE(ClickRow("Folder Summer", [&] { return Row("Plan.pdf").has_value(); })) << Listing();
  button_opens_switcher("Dropbox", "Summer", "depth-dropbox-2");
  ASSERT_TRUE(ClickControl("push button", "Spring", [&] { return Row("Folder Summer").has_value(); })) << Listing();
  button_opens_switcher("Dropbox", "Spring", "depth-dropbox-back");
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// A linked Dropbox account whose sign-in Dropbox stops accepting: a file
// of Spring that cannot be opened says why, and its OK (as Back) leads back
// to Spring, not elsewhere; Spring listed again says Dropbox refuses the
// sign-in; once the account is linked again, Spring lists its files
// without being asked again.
TEST_F(CloudWindow, ADropboxFolderStaysThroughAFailedOpenAndListsAgainOnceRelinked) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!SetUpDropbox()) GTEST_SKIP() << dropbox_->skip_reason();
  ASSERT_EQ(DropboxPut("/Spring/Plan.pdf", ReadIfPresent(corpus / "pdfjs/test/pdfs/issue3214.pdf")), 200);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_TRUE(Shows("push button", "Remind Me Later", 200)) << Listing();
  ASSERT_TRUE(ClickControl("push button", "Remind Me Later", [&] { return !ShowsText("Work with your Dropbox"); }))
      << Listing();
  ASSERT_TRUE(LinkDropbox("On This Computer", "Folder Spring")) << Listing();
  ASSERT_TRUE(ClickRow("Folder Spring", [&] { return Row("Plan.pdf").has_value(); })) << Listing();
  XServer::Shared().WaitStill();
  Shot("relink-1-spring");
  // An open Dropbox keeps waiting (it asks to wait a minute): Cancel on
  // the download's screen leads back to Spring.
  ASSERT_EQ(DropboxControl("/_test/throttle", {{"count", 1}, {"status", 429}, {"retry_after", 60}}), 200);
  ASSERT_TRUE(ClickRow("Plan.pdf", [&] { return Shows("push button", "Cancel"); })) << Listing();
  XServer::Shared().WaitStill();
  Shot("relink-1b-downloading");
  ASSERT_TRUE(ClickControl("push button", "Cancel", [&] { return Row("Plan.pdf").has_value(); })) << Listing();
  XServer::Shared().WaitStill();
  Shot("relink-1c-back-from-download");
  EXPECT_TRUE(Shows("label", "Spring")) << Listing();
  EXPECT_TRUE(Shows("push button", "Dropbox")) << Listing();
  ASSERT_EQ(DropboxControl("/_test/throttle", {{"count", 0}}), 200);
  // Dropbox refuses the sign-in from now on (its next calls answer 401).
  const std::string refused = "Dropbox no longer accepts this account's sign-in. Link the account again.";
  ASSERT_EQ(DropboxControl("/_test/throttle", {{"count", 1000}, {"status", 401}}), 200);
  ASSERT_TRUE(ClickRow("Plan.pdf", [&] { return ShowsText(refused) && Shows("push button", "OK"); })) << Listing();
  XServer::Shared().WaitStill();
  Shot("relink-2-open-failed");
  // The alert's OK leads back to Spring, listed again: it says Dropbox
  // refuses the sign-in (not that the folder is empty).
  ASSERT_TRUE(ClickControl("push button", "OK", [&] { return !Shows("push button", "OK"); })) << Listing();
  const auto back_in_spring = [&] {
    return Shows("label", "Spring") && Shows("push button", "Dropbox") && ShowsText(refused) &&
           !ShowsText("This folder is empty");
  };
  EXPECT_TRUE(XServer::Shared().WaitFor(back_in_spring, 200)) << Listing();
  XServer::Shared().WaitStill();
  Shot("relink-3-back");
  EXPECT_FALSE(Shows("push button", "Recent")) << Listing();
  // Linked again (Dropbox accepts it again): Spring lists its file at
  // once, with no F5.
  ASSERT_EQ(DropboxControl("/_test/throttle", {{"count", 0}}), 200);
  ASSERT_TRUE(LinkDropbox("Dropbox", "Plan.pdf", "Add Dropbox Account")) << Listing();
  Shot("relink-5-listed");
  EXPECT_FALSE(ShowsText(refused)) << Listing();
  EXPECT_TRUE(Shows("label", "Spring")) << Listing();
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// The cloud store chosen by a new user who is not signed in, on a computer
// without the store's get-started page: with no services.json, its sheet
// says which host services.json lacks and offers no sign-in; with the
// services set up as the docs say, it offers Sign In, which signs in as
// My Account's does, and the store's list follows.
TEST_F(CloudWindow, ChoosingTheStoreSignedOutOffersSignInOrSaysWhatServicesJsonLacks) {
  ASSERT_EQ(Seed({MemoAsset()}), 200);
  const nlohmann::json configured = nlohmann::json::parse(ReadIfPresent(home_ / ".config/folivo/services.json"));
  // A new user's first start, in a home of its own without services.json:
  // Get Started on the welcome cards, then the source switcher that opens
  // by itself.
  home_ = dir_.path() / "new home";
  window_test_session::MakeHome(home_, {"Documents"}, run_);
  const fs::path services = home_ / ".config/folivo/services.json";
  new_user_ = true;
  app_ = StartProgram({kCloudViewer}, ChangedEnvironment(Environment()), (dir_.path() / "out").string(),
                      (dir_.path() / "err").string());
  ASSERT_GT(app_, 0);
  const std::string deck = XServer::Shared().WaitForWindow(walk::TitleOf("Welcome"), 1200);
  ASSERT_FALSE(deck.empty()) << Err();
  RunProgram({"xdotool", "windowfocus", "--sync", deck});
  RunProgram({"xdotool", "key", "Return"});
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] { return window_test_session::returning_user::WindowOf(app_, walk::TitleOf("Welcome"), 1).empty(); }, 600))
      << Err();
  window_ = window_test_session::returning_user::WindowOf(app_, walk::AnyAppTitle());
  ASSERT_FALSE(window_.empty()) << Err();
  RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
  if (Tree().empty()) GTEST_SKIP() << "no accessibility bus (at-spi2-core) to find the controls by";
  ASSERT_TRUE(Shows("list item", "Zefira", 200)) << Listing();
  XServer::Shared().WaitStill();
  Shot("store-0-switcher");
  const std::string lacks = "Zefira is not set up on this computer: services.json names no identity host.";
  ASSERT_TRUE(ClickInPopover("Zefira", [&] { return ShowsText(lacks); })) << Listing();
  EXPECT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("Zefira"), 100).empty());
  XServer::Shared().WaitStill();
  Shot("store-1-not-set-up");
  EXPECT_FALSE(Shows("push button", "Sign In")) << Listing();
  ASSERT_TRUE(ClickControl("push button", "Cancel", [&] { return !ShowsText(lacks); })) << Listing();
  StopApp();

  // Set up as the docs say: the sheet offers Sign In.
  fs::create_directories(services.parent_path());
  std::ofstream(services) << configured.dump();
  new_user_ = false;
  ASSERT_NO_FATAL_FAILURE(StartApp());
  const std::string offer = "Sign in to Zefira to see your files there.";
  ASSERT_TRUE(ClickControl("push button", "On This Computer", [&] { return Shows("list item", "Zefira"); }))
      << Listing();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickInPopover("Zefira", [&] { return ShowsText(offer); })) << Listing();
  XServer::Shared().WaitStill();
  Shot("store-2-sign-in-offered");
  ASSERT_TRUE(ClickControl("push button", "Sign In", [&] { return ShowsText("Sign-in page"); })) << Listing();
  ASSERT_NO_FATAL_FAILURE(identity_page::SignInAsAUserDoes(app_, {"DBUS_SESSION_BUS_ADDRESS=" + address_}));
  // Signed in, the sheet goes and the store lists its file.
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Row("Memo draft.docx").has_value() && !ShowsText(offer); }, 400))
      << Listing();
  XServer::Shared().WaitStill();
  Shot("store-3-signed-in");
  EXPECT_TRUE(Requested("/ims/token/v1"));
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// Create PDF beside a Dropbox file while the conversion service cannot
// write to Dropbox (it answers with the store's root as the PDF's
// folder): the toast says the PDF was made in the store, the outbox's row
// says the same, the Dropbox folder gains no row and Dropbox holds no such
// file, and the store's root lists it.
TEST_F(CloudWindow, APDFTheConversionPutInTheStoreIsSaidAndListedWhereItIs) {
  if (!SetUpDropbox()) GTEST_SKIP() << dropbox_->skip_reason();
  const std::string docx = "PK-not-really-a-docx";
  ASSERT_EQ(DropboxPut("/Spring/Entwurf.docx", docx), 200);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_TRUE(Shows("push button", "Remind Me Later", 200)) << Listing();
  ASSERT_TRUE(ClickControl("push button", "Remind Me Later", [&] { return !ShowsText("Work with your Dropbox"); }))
      << Listing();
  ASSERT_NO_FATAL_FAILURE(SignIn());
  ASSERT_TRUE(LinkDropbox("On This Computer", "Folder Spring")) << Listing();
  ASSERT_TRUE(ClickRow("Folder Spring", [&] { return Row("Entwurf.docx").has_value(); })) << Listing();
  XServer::Shared().WaitStill();
  for (int attempt = 0; attempt < 3 && !Shows("push button", "Create PDF"); ++attempt) {
    const std::optional<Node> row = Row("Entwurf.docx");
    ASSERT_TRUE(row) << Listing();
    RightClick(row->x + row->width / 3, row->y + row->height / 2);
    Shows("push button", "Create PDF", 40);
  }
  // The toast, caught while it shows.
  const std::string said = "\u201cEntwurf.pdf\u201d was created in Zefira.";
  ASSERT_TRUE(ClickControl("push button", "Create PDF", [&] { return !Shows("push button", "Create PDF"); }))
      << Listing();
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return ShowsText(said); }, 400)) << Listing();
  Shot("beside-1-toast");
  EXPECT_FALSE(ShowsText("was created in Dropbox")) << Listing();
  EXPECT_FALSE(Row("Entwurf.pdf")) << "the Dropbox folder lists a PDF that is not there";
  platform::net::HttpRequest get;
  get.url = dropbox_->origin() + "/_test/get?account_id=" + kDropboxAccountId + "&path=/spring/entwurf.pdf";
  EXPECT_EQ(platform::net::HttpClient::Send(get).status, 404);
  // The outbox's row says where it is.
  ASSERT_TRUE(ClickControl("push button", "Dropbox", [&] { return Shows("list item", "Outbox"); })) << Listing();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickInPopover("Outbox", [&] {
    const std::optional<Node> row = Row("Entwurf.docx");
    return row && row->name.find(said) != std::string::npos;
  })) << Listing();
  XServer::Shared().WaitStill();
  Shot("beside-2-outbox");
  // The store's root lists it.
  ASSERT_TRUE(ListStoreRoot("Outbox", "Entwurf.pdf")) << Listing();
  XServer::Shared().WaitStill();
  Shot("beside-3-store-root");
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// A 600 x 800 page whose links (each 200 x 40 points, top left at
// kLinkTops, 100 points from the left) lead to a file of this computer, a
// script, a share and a program.
constexpr double kLinkTops[] = {80, 150, 220, 290};
std::string PageOfLinksNotFollowed() {
  const char* actions[] = {"/S /URI /URI (file:///etc/passwd)", "/S /URI /URI (javascript:alert\\(1\\))",
                           "/S /URI /URI (smb://fileserver/share/a.pdf)", "/S /Launch /F (/usr/bin/xterm)"};
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "", "<< /Length 44 >>\nstream\nBT /F1 24 Tf 100 740 Td (Links) Tj ET\nendstream",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string annots;
  for (std::size_t i = 0; i < 4; ++i) {
    const double top = 800 - kLinkTops[i];
    annots += std::to_string(objects.size() + 1) + " 0 R ";
    objects.push_back("<< /Type /Annot /Subtype /Link /Border [0 0 2] /Rect [100 " + std::to_string(top - 40) +
                      " 300 " + std::to_string(top) + "] /A << " + actions[i] + " >> >>");
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R /Resources << /Font << /F1 5 0 "
               "R >> >> /Annots [" + annots + "] >>";
  return folivo::testing::WritePdf(objects);
}

// A new user's walk through the store (signed in on its web page, a PDF
// opened, two files whose name or id leads out of their folder refused),
// Dropbox (linked, an image's folder with its thumbnail, a PDF opened
// whose links lead to a file, a script, a share and a program): each
// refusal says why (the open alert its reason, each link not followed a
// toast); and then every folder the app made under the home, as stat
// reads it, is its owner's alone.
TEST_F(CloudWindow, AWalkThroughTheStoreAndDropboxKeepsItsFoldersPrivateAndSaysWhatItRefuses) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!SetUpDropbox()) GTEST_SKIP() << dropbox_->skip_reason();
  const fs::path pdf = corpus / "pdfjs/test/pdfs/issue3214.pdf";
  nlohmann::json notes = ReportAsset(pdf);
  notes["name"] = "Field notes.pdf";
  const auto refused_asset = [](const std::string& id, const std::string& name) {
    return nlohmann::json{{"id", id},         {"name", name},   {"parent_id", "root-id"},
                          {"content_type", "application/pdf"}, {"size", 8}, {"modified", "2026-01-02T03:04:05Z"},
                          {"data", "%PDF-1.4"}};
  };
  ASSERT_EQ(Seed({notes, refused_asset("h1", "../../h.pdf"), refused_asset("../../x", "Exit.pdf")}), 200);
  ASSERT_EQ(DropboxPut("/Links.pdf", PageOfLinksNotFollowed()), 200);
  ASSERT_EQ(DropboxPut("/Notes.txt", "Notes on the walk.\n"), 200);
  std::vector<std::uint8_t> rgb(std::size_t{3} * 64 * 48);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> png = platform::EncodePng(64, 48, platform::PixelLayout::kRgb, rgb.data());
  ASSERT_EQ(DropboxPut("/Photos/Picture.png", std::string(png.begin(), png.end())), 200);
  reports_ = true;
  const auto out = [&] { return ReadIfPresent(dir_.path() / "out"); };
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_TRUE(Shows("push button", "Remind Me Later", 200)) << Listing();
  ASSERT_TRUE(ClickControl("push button", "Remind Me Later", [&] { return !ShowsText("Work with your Dropbox"); }))
      << Listing();
  ASSERT_NO_FATAL_FAILURE(SignIn());
  ASSERT_TRUE(ListStoreRoot("On This Computer", "Field notes.pdf")) << Listing();
  XServer::Shared().WaitStill();
  // A PDF of the store opened (its copy, its thumbnail), and Back.
  const std::size_t shown_before = out().size();
  ASSERT_TRUE(ClickRow("Field notes.pdf", [&] { return out().find("shown page 1 ", shown_before) != std::string::npos; }))
      << Listing();
  ASSERT_TRUE(Shows("push button", "Share", 100)) << Listing();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickControl("push button", "Back", [&] { return Row("Field notes.pdf").has_value(); })) << Listing();
  // A name, and an id, that would lead out of the store's folder: the open
  // alert says so.
  for (const auto& [row, why] : {std::pair<std::string, std::string>{
                                     "../../h.pdf", "\u201c../../h.pdf\u201d is not opened: its name leads out of its folder."},
                                 {"Exit.pdf", "\u201cExit.pdf\u201d is not opened: its id in the store leads out of its folder."}}) {
    SCOPED_TRACE(row);
    XServer::Shared().WaitStill();
    ASSERT_TRUE(ClickRow(row, [&] { return ShowsText(why); })) << Listing();
    EXPECT_TRUE(ShowsText("The document could not be opened."));
    XServer::Shared().WaitStill();
    Shot("refused-" + std::string(row == "Exit.pdf" ? "id" : "name"));
    ASSERT_TRUE(ClickControl("push button", "OK", [&] { return !ShowsText(why); })) << Listing();
  }
  // Dropbox linked; the folder of an image, whose thumbnail it shows.
  ASSERT_TRUE(LinkDropbox("Zefira", "Links.pdf")) << Listing();
  ASSERT_TRUE(ClickRow("Folder Photos", [&] { return Row("Picture.png").has_value(); })) << Listing();
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        for (const auto& request : dropbox_->Requests())
          if (request.path == "/2/files/get_thumbnail_v2") return true;
        return false;
      },
      200))
      << Listing();
  XServer::Shared().WaitStill();
  Shot("walk-photos");
  // Back up (the folder's bar's back button, named after the account's
  // list, below the source button of the same name).
  std::optional<Node> up;
  for (const Node& n : Tree())
    if (n.role == "push button" && n.name == "Dropbox" && n.y > 40 && n.width > 0) up = n;
  ASSERT_TRUE(up) << Listing();
  Click(up->x + up->width / 2, up->y + up->height / 2);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Row("Links.pdf").has_value(); }, 100)) << Listing();
  // Its PDF of links: each link a click leads to a file, a script, a share
  // or a program is not followed, and a toast says so.
  const std::size_t opened_at = out().size();
  ASSERT_TRUE(ClickRow("Links.pdf", [&] { return out().find("shown page 1 ", opened_at) != std::string::npos; }))
      << Listing();
  XServer::Shared().WaitStill();
  const std::string not_followed = "Links to files on this computer and to programs are not followed";
  for (const double top : kLinkTops) {
    SCOPED_TRACE(top);
    const std::optional<walk_support::ShownPage> page = walk_support::LastShownPage(out());
    ASSERT_TRUE(page) << out();
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !ShowsText(not_followed); }, 200)) << Listing();
    const int x = static_cast<int>(std::lround(page->x + 200.0 / 600 * page->width));
    const int y = static_cast<int>(std::lround(page->y + (top + 20) / 800 * page->height));
    Click(x, y);
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return ShowsText(not_followed); }, 200))
        << "clicked at " << x << "," << y << " on the page at " << page->x << "," << page->y << " " << page->width
        << " x " << page->height << "\n"
        << Listing();
    Shot("link-not-followed");
  }
  ASSERT_TRUE(ClickControl("push button", "Back", [&] { return Row("Links.pdf").has_value(); })) << Listing();
  // A file that is no PDF, in the preview's web view (which loads nothing
  // from the network, through the web engine's filters).
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickRow("Notes.txt", [&] { return Shows("push button", "Back"); })) << Listing();
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(home_ / ".cache/folivo/web-content-filters"); }, 200))
      << Listing();
  XServer::Shared().WaitStill();
  Shot("walk-preview");
  ASSERT_TRUE(ClickControl("push button", "Back", [&] { return Row("Notes.txt").has_value(); })) << Listing();
  StopApp();

  // Every folder under the home, as stat reads it; those of the app's own
  // folders (data, cache, config, state) its owner's alone. The others are
  // the test's (Documents, the browser's entry) and the libraries' (the web
  // engine's, fontconfig's), listed for the record.
  std::string folders;
  std::vector<std::string> open;
  std::error_code error;
  for (fs::recursive_directory_iterator it(home_, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (!it->is_directory(error) || it->is_symlink(error)) continue;
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0) continue;
    const std::string relative = fs::relative(it->path(), home_).string();
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
    folders += std::string(mode) + " " + relative + "\n";
    for (const std::string root : {".local/share/folivo", ".cache/folivo", ".config/folivo", ".local/state/folivo"})
      if ((relative == root || relative.rfind(root + "/", 0) == 0) && (info.st_mode & 077) != 0)
        open.push_back(relative);
  }
  std::printf("folders under the home:\n%s", folders.c_str());
  EXPECT_TRUE(open.empty()) << ::testing::PrintToString(open) << "\n" << folders;
  for (const std::string& made : std::vector<std::string>{
           ".local/share/folivo/DropboxFileCacheV2/" + std::string(kDropboxAccountId), ".local/share/folivo/TrevixCloud",
           ".cache/folivo/DropboxThumbnailCacheV2", ".cache/folivo/thumbnails", ".cache/folivo/web-content-filters"})
    EXPECT_NE(folders.find(" " + made + "\n"), std::string::npos) << made << " was not made:\n" << folders;
  std::istringstream lines(out());
  // The window prints nothing but its report lines.
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(walk::IsReportLine(line)) << line;
}

}  // namespace
}  // namespace folivo::view::cloud_window_test

namespace folivo::view::cloud_window_test {
namespace {

// Dropbox linked while the keyring will not keep the link (its prompt to
// store it ends dismissed): the app says so in the keyring's words, the
// browser's page says the account is not linked, no account shows, and
// Dropbox holds no live token of it: the tokens the app could not keep
// were revoked.
TEST_F(CloudWindow, ADropboxLinkTheKeyringDoesNotKeepLeavesNoLiveToken) {
  if (!SetUpDropbox()) GTEST_SKIP() << dropbox_->skip_reason();
  // The session's keyring is one that dismisses every prompt to store.
  keyring_.Stop();
  pid_t bus = 0, refusing = 0;
  struct Ended {
    pid_t& bus;
    pid_t& keyring;
    ~Ended() { window_test_session::EndProcesses({&keyring, &bus}); }
  } ended{bus, refusing};
  ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(dir_.path() / "refusing", {}, bus, address_));
  ASSERT_NO_FATAL_FAILURE(window_test_session::StartFakeKeyring(dir_.path(), address_, "dismiss", refusing));
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_TRUE(Shows("push button", "Remind Me Later", 200)) << Listing();
  ASSERT_TRUE(ClickControl("push button", "Remind Me Later", [&] { return !ShowsText("Work with your Dropbox"); }))
      << Listing();
  ASSERT_TRUE(ClickControl("push button", "On This Computer", [&] { return Shows("list item", "Dropbox, Add"); }))
      << Listing();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(ClickInPopover("Dropbox, Add", [&] { return !ReadIfPresent(BrowserLog()).empty(); })) << Listing();
  platform::net::HttpRequest authorize;
  authorize.url = ReadIfPresent(BrowserLog()).substr(0, ReadIfPresent(BrowserLog()).find('\n'));
  platform::net::HttpRequest back;
  back.url = platform::net::HttpClient::Send(authorize).Header("location");
  back.timeout = 20;
  ASSERT_EQ(back.url.rfind("http://127.0.0.1:", 0), 0u) << back.url;
  const platform::net::HttpResponse page = platform::net::HttpClient::Send(back);
  EXPECT_EQ(page.body.find("Dropbox is linked"), std::string::npos) << page.body;
  const std::string said = "The account could not be kept in the keyring";
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return ShowsText(said); }, 400)) << Listing();
  XServer::Shared().WaitStill();
  Shot("keyring-refused-link");
  // Dropbox holds no live token for the link no one keeps.
  platform::net::HttpRequest tokens;
  tokens.url = dropbox_->origin() + "/_test/tokens";
  const nlohmann::json live = nlohmann::json::parse(platform::net::HttpClient::Send(tokens).body, nullptr, false);
  ASSERT_TRUE(live.is_object()) << live.dump();
  EXPECT_TRUE(live["access"].empty()) << live.dump();
  EXPECT_TRUE(live["refresh"].empty()) << live.dump();
  bool revoked = false;
  for (const auto& request : dropbox_->Requests()) revoked |= request.path == "/2/auth/token/revoke";
  EXPECT_TRUE(revoked);
  EXPECT_EQ(ReadIfPresent(dir_.path() / "out"), "");
}

}  // namespace
}  // namespace folivo::view::cloud_window_test
