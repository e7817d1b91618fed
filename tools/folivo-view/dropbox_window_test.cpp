// Dropbox in folivo-view as a new user meets it, end to end: the app under
// the tests' X server in a session of its own (its accessibility bus on, so
// controls are found as a screen reader finds them), a fresh home whose
// settings hold a Dropbox app key and whose services configuration points
// Dropbox's hosts at the Dropbox test server on 127.0.0.1. The add-account
// row of the source switcher opens the authorisation page through the
// desktop's URL handler (here a script that notes the address; the test
// follows the page as a browser would, to the app's one-shot listener);
// the account-added prompt; the account's list shows a folder, opened two
// levels down and left by Back (where Dropbox asks the root's listing to
// wait: the list says so and its Try Now lists at once), a file's row menu
// (a right click: Open and Share, whose Share brings the copy down and
// shows the file's share menu), and a corpus PDF, which
// opens byte for byte as the server holds it; a word highlighted with the
// comment tools goes back to Dropbox when the document is left, and the
// server's copy passes qpdf --check. Unlinking through My Account revokes
// the token and takes it out of the keyring (the session's, unlocked as a
// login leaves it), with the copies and the account's display data; no
// file ever holds it. Nothing is printed but the
// window's reports, and no token reaches its output.
// FOLIVO_GTK_SHOTS keeps the screens taken in the test's temporary folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/image/image_encoders.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "platform/settings/value.h"
#include "platform/ui-gtk/testing/private_bus.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tools/folivo-view/window_walk_support.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/session_keyring.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::dropbox_window_test {
namespace {

namespace fs = std::filesystem;
using folivo::testing::ReadIfPresent;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;
using walk_support::Base64;
using walk_support::FirstWord;
using walk_support::LastShownPage;
using walk_support::ShownPage;
using walk_support::Word;
using window_test_session::Sha256;

const std::string kViewerForDropbox = FOLIVO_VIEW_EXECUTABLE;
constexpr char kDropboxOnABus[] = "FOLIVO_TEST_DROPBOX_ON_A_BUS";
constexpr char kAccount[] = "dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc";
constexpr char kAppKey[] = "testkey1234567a";
constexpr char kEscapedAccount[] = "dbid%3AAAH4f99T0taONIb-OurWxbNQ6ywGRopQngc";
// Folders whose names need escaping in URLs and are not ASCII.
constexpr char kOuterFolder[] = "Projekte & Pläne";
constexpr char kInnerFolder[] = "Q1 #2 (100%)";
// My Account's window, titled as every window of the app is.
const std::string kMyAccount = walk::TitleText("My Account");

// One element of the accessible tree, as accessible_tree.py prints it.
struct Element {
  std::string window;  // the name of the frame it lies in
  std::string role, name;
  double x = 0, y = 0, width = 0, height = 0;
};

// In each window's coordinates, or (on_screen) in the screen's: a
// popover's nodes stand in its own surface otherwise.
std::vector<Element> AccessibleTree(pid_t pid, bool on_screen = false) {
  std::string out;
  const fs::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
  std::vector<std::string> argv = {"/usr/bin/python3", script.string(), std::to_string(pid), "*"};
  if (on_screen) argv.push_back("--screen");
  if (RunProgram(argv, &out) != 0) return {};
  std::vector<Element> elements;
  std::string window;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
    f.resize(6);
    Element e;
    // Each of the app's windows is read from its root (a frame, or a
    // window of its own GTK reads out as a filler).
    if (f[0] == "0" || f[1] == "frame") window = f[2];
    e.window = window;
    e.role = f[1];
    e.name = f[2];
    std::sscanf(f[5].c_str(), "%lf,%lf,%lf,%lf", &e.x, &e.y, &e.width, &e.height);
    elements.push_back(e);
  }
  return elements;
}

std::string Listing(const std::vector<Element>& tree) {
  std::string text;
  for (const Element& e : tree)
    text += e.window + ": " + e.role + " \"" + e.name + "\" " + std::to_string(static_cast<int>(e.x)) + "," +
            std::to_string(static_cast<int>(e.y)) + "\n";
  return text;
}

// Whether an element's window is the one of that name: the app's window
// is titled by what it shows before the app's name.
bool InWindow(const Element& e, const std::string& window) {
  return e.window == window || (window == "Folivo" && walk::IsAppTitle(e.window));
}

// The first shown element of that role whose name starts so, in the
// window of that name.
const Element* Named(const std::vector<Element>& tree, const std::string& role, const std::string& name,
                     const std::string& window = "Folivo") {
  for (const Element& e : tree)
    if (InWindow(e, window) && e.role == role && e.name.rfind(name, 0) == 0 && e.width > 0) return &e;
  return nullptr;
}

std::string Middle(double origin, double size) { return std::to_string(static_cast<int>(origin + size / 2)); }

void ClickAt(const Element& e) {
  RunProgram({"xdotool", "mousemove", "--sync", Middle(e.x, e.width), Middle(e.y, e.height), "click", "1"});
}

class DropboxSession {
 public:
  explicit DropboxSession(folivo::testing::TestServer& server) : server_(server) {
    home_ = dir_.path() / "home";
    window_test_session::MakeHome(home_, {"Documents", ".config/folivo", ".local/share/applications"},
                                  dir_.path() / "run");
    // Dropbox's hosts are the test server's; its CA is trusted.
    std::ofstream(home_ / ".config/folivo/services.json")
        << R"({"ca_file": ")" << folivo::testing::OwnerOnlyJoin({server.ca_file()})
        << R"(", "dropbox": {"authorize": ")" << server.origin()
        << R"(/oauth2/authorize", "api": ")" << server.origin() << R"(", "content": ")" << server.origin()
        << R"("}})";
    {
      platform::settings::UserDefaults settings({(home_ / ".config/folivo/settings.sqlite").string(), {}});
      settings.SetObject(platform::net::kCAFileSetting, platform::settings::Value(server.ca_file()));
      settings.SetObject("dropboxAppKey", platform::settings::Value(std::string(kAppKey)));
      // The promotion card the file list asks for is not this test's (its
      // own tests show it).
      settings.SetInteger("dropboxPromptShowRemainingCount", 0);
    }
    // The desktop's web browser: a script that notes each address it is given.
    const fs::path browser = dir_.path() / "browser.sh";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_.path() / "opened").string() << "'\n";
    fs::permissions(browser, fs::perms::owner_all);
    std::ofstream(home_ / ".local/share/applications/test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << browser.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(home_ / ".config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n"
           "x-scheme-handler/http=test-browser.desktop\n";
  }
  ~DropboxSession() {
    Stop();
    keyring_.Stop();
  }
  const fs::path& home() const { return home_; }
  const window_test_session::SessionKeyring& keyring() const { return keyring_; }
  pid_t pid() const { return pid_; }
  const std::string& window() const { return window_; }

  // The session's; its bus the one dbus-run-session runs the test on.
  std::vector<std::string> Environment() const {
    std::vector<std::string> changes =
        window_test_session::AppEnvironment(home_, dir_.path() / "run", "", {.reports = true});
    // A UTF-8 locale every Debian machine has: in a locale the C library
    // lacks, X keeps the old ASCII name of a window whose title is not.
    changes.push_back("LANG=C.UTF-8");
    return changes;
  }

  // The app, on the session's bus with its keyring unlocked as a login
  // leaves it.
  void Start() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(bus && *bus) << "no session bus";
    ASSERT_NO_FATAL_FAILURE(keyring_.StartOn(bus, dir_.path(), Environment()));
    pid_ = StartProgram({kViewerForDropbox}, ChangedEnvironment(Environment()), (dir_.path() / "out").string(),
                        (dir_.path() / "err").string());
    ASSERT_GT(pid_, 0);
    window_ = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window_.empty()) << Errors();
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
    // The focus a window manager gives a new window.
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
  }
  int Close() {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    RunProgram({"xdotool", "key", "ctrl+w"});
    int status = 0;
    const bool ended = XServer::Shared().WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 600);
    pid_ = 0;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Stop() { window_test_session::EndProcess(pid_); }
  std::string Errors() const { return ReadIfPresent(dir_.path() / "err"); }
  std::string Output() const { return ReadIfPresent(dir_.path() / "out"); }
  std::string Opened() const { return ReadIfPresent(dir_.path() / "opened"); }

  // The tree once it holds what wanted asks for (polled, bounded).
  const std::vector<Element>& TreeWhen(const std::function<bool(const std::vector<Element>&)>& wanted,
                                       int rounds = 100) {
    XServer::Shared().WaitFor(
        [&] {
          tree_ = AccessibleTree(pid_);
          return wanted(tree_);
        },
        rounds);
    return tree_;
  }
  // A copy: the next reading replaces the tree.
  std::optional<Element> WaitFor(const std::string& role, const std::string& name,
                                 const std::string& window = "Folivo") {
    TreeWhen([&](const auto& t) { return Named(t, role, name, window) != nullptr; });
    const Element* found = Named(tree_, role, name, window);
    return found ? std::optional<Element>(*found) : std::nullopt;
  }

  // The element once it stands where it was at the last look (a list or
  // bar still laying out moves what a click read too early aims at),
  // looked at a bounded number of times; none when it is not shown.
  std::optional<Element> AtRest(const std::string& role, const std::string& name) {
    std::optional<Element> before, now = WaitFor(role, name);
    for (int look = 0; look < 40 && now && !(before && before->x == now->x && before->y == now->y); ++look) {
      before = now;
      now = WaitFor(role, name);
    }
    return now;
  }

  void Shot(const std::string& name) {
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(1100, 800);
    const auto png = platform::EncodePng(screen.width(), screen.height(), platform::PixelLayout::kRgba,
                                         screen.rgba().data());
    std::ofstream(::testing::TempDir() + "dropbox-" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

 private:
  folivo::testing::TestServer& server_;
  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  pid_t pid_ = 0;
  std::string window_;
  std::vector<Element> tree_;
  window_test_session::SessionKeyring keyring_;
};

// The outer test runs the inner one in a session of its own (dbus-run-
// session), whose accessibility bus at-spi2-core's launcher starts.
TEST(DropboxWindow, ANewUserLinksAnAccountAndOpensItsDocument) {
  XServer& x = XServer::Shared();
  if (!x.running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  if (FindProgram("dbus-run-session").empty()) GTEST_SKIP() << "no dbus-run-session";
  if (const std::string missing = window_test_session::SessionKeyring::Missing(); !missing.empty())
    GTEST_SKIP() << missing;
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 to read the accessible tree";
  x.Export();
  std::string out, err;
  const int status =
      platform::ui::gtk::testing::RunOnABusOfItsOwn("DropboxWindowOnABus.*", kDropboxOnABus, &out, &err);
  if (out.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << out;
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out << err;
}

TEST(DropboxWindowOnABus, LinkListOpen) {
  if (!std::getenv(kDropboxOnABus)) GTEST_SKIP() << "run by DropboxWindow.ANewUser...";
  if (RunProgram({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                  "--method", "org.a11y.Bus.GetAddress"}) != 0)
    GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  folivo::testing::TestServer server({"dropbox_service", true, 400, 240});
  if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
  ASSERT_EQ(RunProgram({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                        "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                        "ScreenReaderEnabled", "<true>"}),
            0);
  XServer& x = XServer::Shared();
  ASSERT_TRUE(x.running());
  x.Export();
  // This process asks the test server too: its CA is trusted here.
  platform::settings::UserDefaults defaults(platform::settings::UserDefaults::Location{});
  platform::settings::UserDefaults::ScopedStandard scoped(defaults);
  defaults.SetObject(platform::net::kCAFileSetting, platform::settings::Value(server.ca_file()));
  const auto control = [&](const std::string& path, const std::string& body) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = server.origin() + path;
    request.body = body;
    return platform::net::HttpClient::Send(request).status;
  };
  const fs::path document = corpus / "pypdf/006-pdflatex-outline/pdflatex-outline.pdf";
  ASSERT_EQ(control("/_test/account", std::string(R"({"account_id": ")") + kAccount +
                                          R"(", "display_name": "Erin Example", "email": "erin@example.org"})"),
            200);
  ASSERT_EQ(control("/_test/login", std::string(R"({"account_id": ")") + kAccount + R"("})"), 200);
  ASSERT_EQ(control("/_test/put", std::string(R"({"account_id": ")") + kAccount +
                                      R"(", "path": "/Gliederung.pdf", "data": ")" + Base64(ReadIfPresent(document)) +
                                      R"("})"),
            200);
  ASSERT_EQ(control("/_test/put", std::string(R"({"account_id": ")") + kAccount + R"(", "path": "/)" + kOuterFolder +
                                      "/" + kInnerFolder + R"(/Bericht.pdf", "data": ")" +
                                      Base64(ReadIfPresent(document)) +
                                      R"("})"),
            200);

  DropboxSession s(server);
  ASSERT_NO_FATAL_FAILURE(s.Start());
  // The source switcher, from the source button over the documents.
  const std::optional<Element> source = s.WaitFor("push button", "On This Computer");
  ASSERT_TRUE(source) << Listing(s.TreeWhen([](const auto&) { return true; }, 1)) << s.Errors();
  const Element button = *source;
  // A row of the switcher, pressed once its popover is at rest (its corner
  // of the screen as it was at the last look); opened and pressed again
  // while a press did not take (bounded): a press that reaches the window
  // behind a popover not yet shown closes it with nothing chosen.
  for (int attempt = 0; attempt < 3 && s.Opened().empty(); ++attempt) {
    if (attempt > 0) std::printf("the switcher opened again to add an account\n");
    if (!Named(s.TreeWhen([](const auto&) { return true; }, 1), "list item", "Dropbox")) ClickAt(button);
    ASSERT_TRUE(s.WaitFor("list item", "Dropbox")) << Listing(s.TreeWhen([](const auto&) { return true; }, 1));
    // Its surface on the screen and at rest: two looks at its place agree.
    std::optional<platform::ui::gtk::testing::SurfacePlace> place, last;
    ASSERT_TRUE(x.WaitFor(
        [&] {
          last = place;
          const std::vector<Element> now = s.TreeWhen([](const auto&) { return true; }, 1);
          const auto popover =
              std::find_if(now.begin(), now.end(), [](const Element& e) { return e.name == "GtkPopover"; });
          place = popover == now.end() ? std::nullopt
                                       : platform::ui::gtk::testing::PopoverOnScreen(s.pid(), popover->width,
                                                                                     popover->height);
          return place && last && place->x == last->x && place->y == last->y;
        },
        100));
    const std::vector<Element> tree = s.TreeWhen([](const auto&) { return true; }, 1);
    if (attempt == 0) s.Shot("switcher");
    // The switcher's popover reports its rows in coordinates of its own:
    // it opens under the button, its rows across its width.
    const Element* add = Named(tree, "list item", "Dropbox");
    if (!add) continue;
    const auto popover =
        std::find_if(tree.begin(), tree.end(), [](const Element& e) { return e.name == "GtkPopover"; });
    const double top = popover == tree.end() ? add->y : add->y - popover->y;
    RunProgram({"xdotool", "mousemove", "--sync", "100", Middle(button.y + button.height + top, add->height),
                "click", "1"});
    // The choice closes the popover, then the page is handed to the
    // desktop's browser.
    s.TreeWhen([&](const auto& t) { return !s.Opened().empty() || !Named(t, "list item", "Dropbox"); }, 40);
    x.WaitFor([&] { return !s.Opened().empty(); }, 100);
  }
  s.Shot("after-click");

  // The page opens in the desktop's browser; followed as a browser would,
  // it signs the account in and redirects to the app's listener.
  ASSERT_TRUE(x.WaitFor([&] { return !s.Opened().empty(); }, 600))
      << s.Errors() << Listing(s.TreeWhen([](const auto&) { return true; }, 1));
  const std::string page = s.Opened().substr(0, s.Opened().find('\n'));
  ASSERT_EQ(page.rfind(server.origin() + "/oauth2/authorize?", 0), 0u) << page;
  EXPECT_NE(page.find("code_challenge_method=S256"), std::string::npos);
  EXPECT_NE(page.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << page;
  platform::net::HttpRequest authorize;
  authorize.url = page;
  const std::string redirect = platform::net::HttpClient::Send(authorize).Header("location");
  ASSERT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u) << redirect;
  platform::net::HttpRequest back;
  back.url = redirect;
  back.timeout = 20;
  EXPECT_EQ(platform::net::HttpClient::Send(back).status, 200);

  // The account-added prompt, a window of its own; after OK the
  // account's list is shown.
  const std::string card = x.WaitForWindow(walk::TitleOf("Dropbox Account Connected"), 400);
  ASSERT_FALSE(card.empty()) << s.Errors();
  const std::optional<Element> ok = s.WaitFor("push button", "OK", walk::TitleText("Dropbox Account Connected"));
  s.Shot("account-added");
  ASSERT_TRUE(ok) << Listing(s.TreeWhen([](const auto&) { return true; }, 1)) << s.Errors();
  // Clicked again while the card stays (a click before its window takes
  // input is lost), bounded.
  const auto card_shown = [&] {
    std::string found;
    RunProgram({"xdotool", "search", "--name", walk::TitleOf("Dropbox Account Connected")}, &found);
    return found.find_first_not_of(" \n") != std::string::npos;
  };
  for (int attempt = 0; attempt < 3 && card_shown(); ++attempt) {
    if (attempt > 0) std::printf("the card's OK clicked again\n");
    RunProgram({"xdotool", "mousemove", "--sync", "--window", card, Middle(ok->x, ok->width),
                Middle(ok->y, ok->height), "click", "1"});
    x.WaitFor([&] { return !card_shown(); }, 100);
  }
  ASSERT_FALSE(card_shown()) << s.Errors();
  const std::optional<Element> row = s.WaitFor("list item", "Gliederung.pdf");
  s.Shot("dropbox-list");
  ASSERT_TRUE(row) << Listing(s.TreeWhen([](const auto&) { return true; }, 1)) << s.Errors();
  EXPECT_NE(Named(s.TreeWhen([](const auto&) { return true; }, 1), "push button", "Dropbox"), nullptr)
      << Listing(s.TreeWhen([](const auto&) { return true; }, 1));
  // The card gone, the focus is the window's again, as a window manager
  // gives it back. The row is clicked where it has come to rest, again
  // while a click did not take (bounded); the page is shown once the copy
  // is down, byte for byte the server's.
  RunProgram({"xdotool", "windowfocus", "--sync", s.window()});

  // A folder two levels down, opened row by row: each row clicked where it
  // has come to rest (again while a click did not take, bounded) until the
  // folder's own rows show; Back, twice, to the account's root.
  const auto all_rows = [](const auto&) { return true; };
  const auto row_shown = [](const std::string& name) {
    return [name](const std::vector<Element>& t) { return Named(t, "list item", name) != nullptr; };
  };
  const auto click_row_until = [&](const std::string& name, const std::string& wanted) {
    for (int attempt = 0; attempt < 3 && !row_shown(wanted)(s.TreeWhen(all_rows, 1)); ++attempt) {
      const std::optional<Element> now = s.AtRest("list item", name);
      if (!now) break;
      if (attempt > 0) std::printf("the row %s clicked again\n", name.c_str());
      ClickAt(*now);
      s.TreeWhen(row_shown(wanted), 100);
    }
    return row_shown(wanted)(s.TreeWhen(row_shown(wanted)));
  };
  // A folder's row is read out as "Folder NAME".
  const std::string outer_row = std::string("Folder ") + kOuterFolder, inner_row = std::string("Folder ") + kInnerFolder;
  ASSERT_TRUE(click_row_until(outer_row, inner_row)) << Listing(s.TreeWhen(all_rows, 1)) << s.Errors();
  s.Shot("dropbox-folder");
  ASSERT_TRUE(click_row_until(inner_row, "Bericht.pdf")) << Listing(s.TreeWhen(all_rows, 1)) << s.Errors();
  s.Shot("dropbox-subfolder");
  // The server was asked for the inner folder by its own lower-case path.
  std::string listed;
  for (const auto& request : server.Requests())
    if (request.path == "/2/files/list_folder") listed += request.body + "\n";
  EXPECT_NE(listed.find("/q1 #2 (100%)\""), std::string::npos) << listed;
  EXPECT_NE(listed.find("\"/projekte & pl"), std::string::npos) << listed;
  // The back button is named by the list above; the account's root is
  // titled "Dropbox" like the source button over it, so the lower one.
  const std::vector<std::pair<std::string, std::string>> ups = {{kOuterFolder, inner_row}, {"Dropbox", outer_row}};
  for (const auto& [back_name, up] : ups) {
    if (back_name == "Dropbox") {
      // The root is listed again on the way back, and Dropbox asks that
      // listing to wait; a file arrives meanwhile.
      ASSERT_EQ(control("/_test/put", std::string(R"({"account_id": ")") + kAccount +
                                          R"(", "path": "/Neu.pdf", "data": ")" + Base64("%PDF-1.4 new") + R"("})"),
                200);
      ASSERT_EQ(control("/_test/throttle", R"({"count": 1, "retry_after": 300})"), 200);
    }
    const auto back_took = row_shown(up);
    // Pressed at least once: the list is one level down, whatever a tree
    // read while it settles may hold.
    for (int attempt = 0; attempt < 3 && (attempt == 0 || !back_took(s.TreeWhen(all_rows, 1))); ++attempt) {
      const std::vector<Element>& t = s.TreeWhen([&](const auto& t) { return Named(t, "push button", back_name) != nullptr; });
      const Element* back = nullptr;
      for (const Element& e : t)
        if (InWindow(e, "Folivo") && e.role == "push button" && e.name == back_name && e.width > 0 && (!back || e.y > back->y))
          back = &e;
      // The press before took after all, later than its wait: the list is
      // up a level and this level's back button has gone with it.
      if (!back && attempt > 0 && back_took(s.TreeWhen(all_rows, 1))) break;
      ASSERT_TRUE(back) << Listing(t);
      if (attempt > 0) std::printf("Back pressed again\n");
      ClickAt(*back);
      s.TreeWhen(back_took, 100);
    }
    ASSERT_TRUE(back_took(s.TreeWhen(back_took))) << Listing(s.TreeWhen(all_rows, 1));
  }
  s.Shot("dropbox-back-at-root");
  // The wait is said over the rows the root had, with its time; Try Now
  // lists at once, and the new file shows.
  const auto waiting = [](const std::vector<Element>& t) {
    return Named(t, "label", "Dropbox asked to wait 5 minutes. The folder is listed again at ") != nullptr &&
           Named(t, "push button", "Try Now") != nullptr;
  };
  ASSERT_TRUE(waiting(s.TreeWhen(waiting, 300))) << Listing(s.TreeWhen(all_rows, 1)) << s.Errors();
  EXPECT_TRUE(row_shown("Gliederung.pdf")(s.TreeWhen(all_rows, 1))) << "the rows went while waiting";
  s.Shot("dropbox-asked-to-wait");
  for (int attempt = 0; attempt < 3 && !row_shown("Neu.pdf")(s.TreeWhen(all_rows, 1)); ++attempt) {
    const std::optional<Element> try_now = s.WaitFor("push button", "Try Now");
    if (!try_now) break;
    if (attempt > 0) std::printf("Try Now pressed again\n");
    ClickAt(*try_now);
    s.TreeWhen(row_shown("Neu.pdf"), 100);
  }
  ASSERT_TRUE(row_shown("Neu.pdf")(s.TreeWhen(row_shown("Neu.pdf")))) << Listing(s.TreeWhen(all_rows, 1));
  EXPECT_FALSE(Named(s.TreeWhen(all_rows, 1), "push button", "Try Now")) << "the banner stayed";
  s.Shot("dropbox-listed-at-once");

  // A right click on a file's row, where it has come to rest, shows its
  // menu: Open and Share (a PDF, and no conversion service here: no
  // Create PDF). Its Share brings the copy down and shows the file's share
  // menu, closed again by its Cancel.
  // The button of that name in any window, where it stands on the screen
  // (read once; waited for).
  const auto button_shown = [&](const std::string& name) {
    for (const Element& e : AccessibleTree(s.pid(), true))
      if (e.role == "push button" && e.name == name && e.width > 0) return std::optional<Element>(e);
    return std::optional<Element>();
  };
  const auto button_at = [&](const std::string& name) {
    std::optional<Element> found;
    x.WaitFor([&] { return (found = button_shown(name)).has_value(); }, 40);
    return found;
  };
  std::optional<Element> share;
  for (int attempt = 0; attempt < 3 && !share; ++attempt) {
    const std::optional<Element> now = s.AtRest("list item", "Neu.pdf");
    if (!now) break;
    if (attempt > 0) std::printf("the row Neu.pdf right-clicked again\n");
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(now->x + now->width / 3)),
                Middle(now->y, now->height), "click", "3"});
    share = button_at("Share");
  }
  ASSERT_TRUE(share) << Listing(s.TreeWhen(all_rows, 1)) << s.Errors();
  x.WaitStill();
  s.Shot("dropbox-row-menu");
  EXPECT_TRUE(button_at("Open")) << Listing(AccessibleTree(s.pid(), true));
  EXPECT_FALSE(button_shown("Create PDF"));
  std::optional<Element> share_file;
  for (int attempt = 0; attempt < 3 && !share_file; ++attempt) {
    if (attempt > 0) std::printf("Share pressed again\n");
    if (const std::optional<Element> at_rest = button_at("Share")) share = at_rest;
    ClickAt(*share);
    share_file = button_at("Share File");
  }
  ASSERT_TRUE(share_file) << Listing(AccessibleTree(s.pid(), true)) << s.Errors();
  x.WaitStill();
  s.Shot("dropbox-share-menu");
  const std::optional<Element> cancel = button_at("Cancel");
  ASSERT_TRUE(cancel);
  ClickAt(*cancel);
  EXPECT_TRUE(x.WaitFor([&] { return !button_shown("Share File"); }, 100)) << "the share menu stayed";

  const auto shown = [&] { return s.Output().find("shown page 1 ") != std::string::npos; };
  for (int attempt = 0; attempt < 3 && !shown(); ++attempt) {
    const std::optional<Element> now = s.AtRest("list item", "Gliederung.pdf");
    if (!now) break;
    if (attempt > 0) std::printf("the document's row clicked again\n");
    ClickAt(*now);
    x.WaitFor(shown, 200);
  }
  ASSERT_TRUE(x.WaitFor(shown, 200)) << s.Output() << s.Errors();
  s.Shot("opened");

  fs::path copy;
  for (const auto& entry : fs::recursive_directory_iterator(s.home() / ".local/share/folivo/DropboxFileCacheV2"))
    if (entry.is_regular_file() && entry.path().filename() == "Gliederung.pdf") copy = entry.path();
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(Sha256(copy), Sha256(document));
  EXPECT_EQ(copy.parent_path().parent_path().filename(), kAccount);

  // An edit as a user makes one: the toolbar's Comments, its Highlight,
  // a drag over the first word (where pdftotext puts it, on the page's
  // rect as the window reports it), Done, Back to the list. Saving sends
  // the changed copy back to Dropbox through the outbox.
  const std::optional<Word> word = FirstWord(copy);
  ASSERT_TRUE(word) << "pdftotext -bbox found no word";
  const std::optional<ShownPage> shown_page = LastShownPage(s.Output());
  ASSERT_TRUE(shown_page) << s.Output();
  const auto press = [&](const std::string& name, const std::function<bool(const std::vector<Element>&)>& took) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Pressed where it has come to rest: a bar laid out anew as the
      // document opens moves its buttons.
      const std::optional<Element> control = s.AtRest("push button", name);
      if (!control) break;
      if (attempt > 0) std::printf("%s pressed again\n", name.c_str());
      ClickAt(*control);
      if (took(s.TreeWhen(took, 60))) return true;
    }
    return false;
  };
  const auto shows = [](const std::string& name) {
    return [name](const std::vector<Element>& t) { return Named(t, "push button", name) != nullptr; };
  };
  ASSERT_TRUE(press("Comments", shows("Highlight"))) << Listing(s.TreeWhen([](const auto&) { return true; }, 1));
  ASSERT_TRUE(press("Highlight", shows("Done"))) << Listing(s.TreeWhen([](const auto&) { return true; }, 1));
  const auto on_screen = [&](double px, double py) {
    return std::vector<std::string>{std::to_string(std::lround(shown_page->x + px / word->page_width * shown_page->width)),
                                    std::to_string(std::lround(shown_page->y + py / word->page_height * shown_page->height))};
  };
  const double middle = (word->y0 + word->y1) / 2;
  const std::vector<std::string> from = on_screen(word->x0 + 1, middle), till = on_screen(word->x1 - 1, middle);
  RunProgram({"xdotool", "mousemove", "--sync", from[0], from[1], "mousedown", "1"});
  for (int step = 1; step <= 4; ++step) {
    const std::vector<std::string> p = on_screen(word->x0 + (word->x1 - word->x0) * step / 5, middle);
    RunProgram({"xdotool", "mousemove", "--sync", p[0], p[1]});
  }
  RunProgram({"xdotool", "mousemove", "--sync", till[0], till[1], "mouseup", "1"});
  // The highlight shows, yellow over the word (polled: tiles are painted
  // again on the engine thread).
  const std::vector<std::string> centre = on_screen((word->x0 + word->x1) / 2, middle);
  const int cx = std::stoi(centre[0]), cy = std::stoi(centre[1]);
  const auto yellow_on_screen = [&] {
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(1100, 800);
    if (screen.rgba().empty() || cx < 20 || cy < 4 || cx + 20 >= static_cast<int>(screen.width()) ||
        cy + 4 >= static_cast<int>(screen.height()))
      return false;
    int yellow = 0;
    for (int y = cy - 4; y <= cy + 4; ++y)
      for (int x = cx - 20; x <= cx + 20; ++x) {
        const std::uint8_t* q = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
        if (q[0] > 200 && q[1] > 200 && q[2] < 120) ++yellow;
      }
    return yellow > 60;
  };
  EXPECT_TRUE(x.WaitFor(yellow_on_screen, 100)) << "the new highlight is not drawn";
  s.Shot("highlighted");
  const std::string original = ReadIfPresent(document);
  ASSERT_TRUE(press("Done", shows("Back"))) << Listing(s.TreeWhen([](const auto&) { return true; }, 1));
  ASSERT_TRUE(press("Back", [](const auto& t) { return Named(t, "list item", "Gliederung.pdf") != nullptr; }))
      << Listing(s.TreeWhen([](const auto&) { return true; }, 1));
  // The server's copy once it has changed (polled, bounded).
  std::string saved;
  const auto server_copy = [&] {
    platform::net::HttpRequest get;
    get.url = server.origin() + "/_test/get?account_id=" + kEscapedAccount + "&path=%2FGliederung.pdf";
    const platform::net::HttpResponse answer = platform::net::HttpClient::Send(get);
    if (answer.status == 200) saved = answer.body;
    return answer.status == 200 && saved != original;
  };
  ASSERT_TRUE(x.WaitFor(server_copy, 600)) << s.Errors();
  s.Shot("saved-back");
  // The unlink keeps a copy still in use, so the walk goes on once the app
  // has let go of it: the document closed (no reference counted on the
  // copy) and its store finished (the stored outbox list marks it saved).
  const auto let_go = [&] {
    const std::optional<std::string> count =
        platform::files::GetAttribute(copy.string(), "PKNDropboxFileInfodropbox_refCount");
    if (count && *count != "0") return false;
    platform::settings::UserDefaults stored({(s.home() / ".config/folivo/settings.sqlite").string(), {}});
    const std::optional<platform::settings::Value> tasks = stored.ObjectForKey("outboxTaskList");
    const platform::settings::Bytes* bytes = tasks ? tasks->bytes() : nullptr;
    const std::string list = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    return list.find("Gliederung.pdf") == std::string::npos || list.find("\"taskStatus\":3") != std::string::npos;
  };
  EXPECT_TRUE(x.WaitFor(let_go, 400)) << "the app still holds the copy";
  const fs::path server_file = s.home() / "server-copy.pdf";
  std::ofstream(server_file, std::ios::binary) << saved;
  EXPECT_EQ(RunProgram({"qpdf", "--check", server_file.string()}), 0);
  std::string json;
  RunProgram({"qpdf", "--json", server_file.string()}, &json);
  EXPECT_NE(json.find("\"/Subtype\": \"/Highlight\""), std::string::npos) << "no highlight on the server";
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are not kept first";

  // Unlinking through My Account, as a user would: the tool switcher's My
  // Account, the account's row, Disconnect, confirmed. The refresh token
  // is revoked on Dropbox and leaves the secrets; the copies and the
  // account's display data go.
  std::vector<std::string> refresh_tokens;
  {
    platform::net::HttpRequest tokens;
    tokens.url = server.origin() + "/_test/tokens";
    const std::string live = platform::net::HttpClient::Send(tokens).body;
    const std::size_t list = live.find("\"refresh\"");
    for (std::size_t at = live.find('"', live.find('[', list)); list != std::string::npos && at != std::string::npos &&
                                                                   at < live.find(']', list);
         at = live.find('"', at + 1)) {
      const std::size_t end = live.find('"', at + 1);
      if (end == std::string::npos) break;
      refresh_tokens.push_back(live.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  ASSERT_FALSE(refresh_tokens.empty());
  const auto keyring_items_holding_a_token = [&] {
    int holding = 0;
    for (const std::string& secret : s.keyring().Secrets())
      holding += std::any_of(refresh_tokens.begin(), refresh_tokens.end(),
                             [&](const std::string& t) { return secret.find(t) != std::string::npos; });
    return holding;
  };
  // Held in the keyring until the unlink, and in no file.
  EXPECT_GT(keyring_items_holding_a_token(), 0);
  EXPECT_EQ(window_test_session::SecretFiles(s.home() / ".local/share"), std::vector<fs::path>{});

  const auto all = [](const auto&) { return true; };
  const auto any_window = [](const std::vector<Element>& t, const std::string& role, const std::string& name) {
    const auto e = std::find_if(t.begin(), t.end(),
                                [&](const Element& e) { return e.role == role && e.name.rfind(name, 0) == 0 && e.width > 0; });
    return e == t.end() ? std::optional<Element>() : std::optional<Element>(*e);
  };
  const auto in_account = [](const std::string& role, const std::string& name) {
    return [role, name](const std::vector<Element>& t) { return Named(t, role, name, kMyAccount) != nullptr; };
  };
  for (int attempt = 0; attempt < 3 && !in_account("label", "Dropbox")(s.TreeWhen(all, 1)); ++attempt) {
    if (attempt > 0) std::printf("the tool switcher opened again for My Account\n");
    if (!Named(s.TreeWhen(all, 1), "list item", "My Account")) {
      const std::optional<Element> tools = s.WaitFor("push button", "Tools");
      ASSERT_TRUE(tools) << Listing(s.TreeWhen(all, 1));
      ClickAt(*tools);
    }
    // The switcher slides in: pressed once it stands where it was last seen.
    const std::optional<Element> account = s.AtRest("list item", "My Account");
    if (!account) continue;
    ClickAt(*account);
    s.TreeWhen(in_account("label", "Dropbox"), 100);
  }
  const auto disconnect_row = in_account("label", "Disconnect from This Computer");
  for (int attempt = 0; attempt < 3 && !disconnect_row(s.TreeWhen(all, 1)); ++attempt) {
    const std::optional<Element> row = s.WaitFor("label", "Dropbox", kMyAccount);
    ASSERT_TRUE(row) << Listing(s.TreeWhen(all, 1)) << s.Errors();
    if (attempt == 0) s.Shot("my-account");
    ClickAt(*row);
    s.TreeWhen(disconnect_row, 100);
  }
  // The confirmation: a dialog of its own over My Account, its buttons
  // reported in the dialog's coordinates, each named once by its label.
  const std::string kConfirm = "Disconnect from This Computer";
  const auto confirm = [&](const std::vector<Element>& t) { return any_window(t, "push button", kConfirm).has_value(); };
  for (int attempt = 0; attempt < 3 && !confirm(s.TreeWhen(all, 1)); ++attempt) {
    const std::optional<Element> row = s.WaitFor("label", "Disconnect from This Computer", kMyAccount);
    ASSERT_TRUE(row) << Listing(s.TreeWhen(all, 1)) << s.Errors();
    if (attempt == 0) s.Shot("dropbox-settings");
    ClickAt(*row);
    s.TreeWhen(confirm, 100);
  }
  ASSERT_TRUE(confirm(s.TreeWhen(confirm))) << Listing(s.TreeWhen(all, 1)) << s.Errors();
  const auto dialog_window = [&] {
    std::string ids;
    RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(s.pid())}, &ids);
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
      std::string name;
      if (id.empty() || RunProgram({"xdotool", "getwindowname", id}, &name) != 0) continue;
      while (!name.empty() && name.back() == '\n') name.pop_back();
      // Neither the app's window nor My Account's: the question's own.
      if (id != s.window() && name != kMyAccount) return id;
    }
    return std::string();
  };
  std::string dialog;
  ASSERT_TRUE(x.WaitFor([&] { return !(dialog = dialog_window()).empty(); }, 100)) << s.Errors();
  s.Shot("disconnect-prompt");
  const fs::path cache = s.home() / ".local/share/folivo/DropboxFileCacheV2" / kAccount;
  const auto revoked = [&] {
    platform::net::HttpRequest tokens;
    tokens.url = server.origin() + "/_test/tokens";
    const std::string live = platform::net::HttpClient::Send(tokens).body;
    return std::none_of(refresh_tokens.begin(), refresh_tokens.end(),
                        [&](const std::string& t) { return live.find(t) != std::string::npos; });
  };
  for (int attempt = 0; attempt < 3 && !revoked(); ++attempt) {
    const std::optional<Element> button = any_window(s.TreeWhen(confirm, 1), "push button", kConfirm);
    if (!button) break;
    if (attempt > 0) std::printf("the confirmation pressed again\n");
    RunProgram({"xdotool", "windowfocus", "--sync", dialog});
    RunProgram({"xdotool", "mousemove", "--sync", "--window", dialog, Middle(button->x, button->width),
                Middle(button->y, button->height), "click", "1"});
    x.WaitFor(revoked, 100);
  }
  EXPECT_TRUE(x.WaitFor(revoked, 200)) << "the refresh token is still live on the server";
  EXPECT_TRUE(x.WaitFor([&] { return !fs::exists(cache); }, 200)) << "the account's copies are still there";
  s.Shot("unlinked");
  // The keyring holds the token no more, nor does any file.
  EXPECT_TRUE(x.WaitFor([&] { return keyring_items_holding_a_token() == 0; }, 100));
  EXPECT_EQ(window_test_session::SecretFiles(s.home() / ".local/share"), std::vector<fs::path>{});
  // The account's display data is gone from the settings.
  {
    platform::settings::UserDefaults stored({(s.home() / ".config/folivo/settings.sqlite").string(), {}});
    for (const char* key : {"dropbox_displayNames", "dropbox_emailAddresses", "dropbox_teamNames"}) {
      const std::optional<platform::settings::Value> names = stored.ObjectForKey(key);
      const auto* dictionary = names ? names->dictionary() : nullptr;
      EXPECT_TRUE(!dictionary || !(*dictionary)->contains(kAccount)) << key;
    }
    const std::optional<platform::settings::Value> linked = stored.ObjectForKey("dropboxLinkedAccounts");
    EXPECT_TRUE(!linked || platform::settings::ToJson(*linked).find(kAccount) == std::string::npos);
  }
  // The unlinked account's screen gives way to My Account, which lists it
  // no more; its Done goes back to the browser.
  const auto account_list = [&](const std::vector<Element>& t) {
    return Named(t, "push button", "Done", kMyAccount) != nullptr &&
           Named(t, "label", "erin@example.org", kMyAccount) == nullptr;
  };
  EXPECT_TRUE(account_list(s.TreeWhen(account_list))) << Listing(s.TreeWhen(all, 1));
  s.Shot("account-after-unlink");
  if (const std::optional<Element> done = s.WaitFor("push button", "Done", kMyAccount)) ClickAt(*done);
  x.WaitFor([&] { return !Named(s.TreeWhen(all, 1), "push button", "Done", kMyAccount); }, 100);

  EXPECT_EQ(s.Close(), 0) << s.Errors();
  // Nothing but the window's reports on its output; no token in either.
  std::istringstream lines(s.Output());
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(walk::IsReportLine(line)) << line;
  platform::net::HttpRequest tokens;
  tokens.url = server.origin() + "/_test/tokens";
  const std::string live = platform::net::HttpClient::Send(tokens).body;
  const std::string err = s.Errors();
  for (std::size_t at = live.find('"'); at != std::string::npos; at = live.find('"', at + 1)) {
    const std::size_t end = live.find('"', at + 1);
    if (end == std::string::npos) break;
    const std::string token = live.substr(at + 1, end - at - 1);
    if (token.size() > 16) {
      EXPECT_EQ(err.find(token), std::string::npos);
    }
    at = end;
  }
}

}  // namespace
}  // namespace folivo::view::dropbox_window_test
