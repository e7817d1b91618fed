// Sharing the open document from the app's window, under the tests' X
// server in a session of its own (a session bus with its accessibility
// bus, so that the buttons are found by their names as a screen reader
// finds them), as a user does it: Share in the toolbar, then the menu's
// Open In, or Share File, the original document and the share sheet's
// Email or Open In.
//   - The mail reaches xdg-email (a fake on PATH that notes its arguments
//     and the attachment's bytes when it is run): every field one
//     argument, a subject with quotes and ";" included, the attachment the
//     document as it is on screen, and still there after the hand-over
//     (the mail program reads it later); it goes when the app ends. Where
//     the desktop's Email portal answers (a fake), it gets the mail.
//   - Open In asks the desktop portal (a fake on the session bus that
//     starts the type's default application, as a person taking the first
//     choice does): the application, a recording handler installed in the
//     test's own XDG data folder, is started with the document's copy and
//     can read it.
//   - Without a portal, GTK's application chooser lists what GIO lists
//     for the type, in its order; the one picked is started with the copy.
//   - Share Link, on a computer without the cloud services set up, says
//     so in its alert.
// FOLIVO_VIEW_TEST_SCREENSHOTS names a folder for the screens to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "platform/image/image.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::share_window_test {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;
using window_test_session::Sha256;
namespace a11y = platform::ui::gtk::testing;

const std::string kAppProgram = FOLIVO_VIEW_EXECUTABLE;
// A name a shell would split or unquote: the mail's subject carries it.
constexpr char kDocumentName[] = "Report \"Q1\"; final.pdf";

struct Node {
  std::string role, name;
  int x = 0, y = 0, width = 0, height = 0;
};

// The last line's JSON value at a path of keys and indexes, as Python's
// json reads it ("" when it has none); after "sha256:", the digest of the
// text there read as bytes (as the fake portals write files' bytes).
std::string JsonValue(const fs::path& file, const std::string& expression) {
  std::string out;
  RunProgram({"/usr/bin/python3", "-c",
              "import hashlib,json,sys\nv=json.loads(open(sys.argv[1]).read().splitlines()[-1])\n"
              "e=sys.argv[2]\nd=e.startswith('sha256:')\n"
              "try:\n  r=eval('v'+e[7:] if d else 'v'+e)\nexcept Exception:\n  r=''\n"
              "if d:\n  r=hashlib.sha256(r.encode('latin-1')).hexdigest()\n"
              "sys.stdout.write(r if isinstance(r,str) else json.dumps(r))",
              file.string(), expression},
             &out);
  return out;
}

class ShareWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    for (const char* program : {"dbus-daemon", "update-desktop-database", "xdg-mime", "sha256sum"})
      if (FindProgram(program).empty()) GTEST_SKIP() << "no " << program;
    if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
    XServer::Shared().Export();
    window_test_session::RemoveRootAccessibilityBus();
    home_ = dir_.path() / "home";
    run_ = dir_.path() / "run";
    bin_ = dir_.path() / "bin";
    window_test_session::MakeHome(home_, {"Documents", ".config"}, run_);
    fs::create_directories(bin_);
    // xdg-email as a mail program would be handed the mail: its arguments,
    // and the bytes of each attachment as they are when it runs.
    const fs::path mailer = bin_ / "xdg-email";
    std::ofstream(mailer) << "#!/usr/bin/python3\n"
                             "import hashlib, json, os, sys\n"
                             "a = sys.argv[1:]\n"
                             "files = {}\n"
                             "for i in range(len(a) - 1):\n"
                             "    if a[i] == '--attach':\n"
                             "        p = a[i + 1]\n"
                             "        files[p] = hashlib.sha256(open(p, 'rb').read()).hexdigest() if os.path.isfile(p) else ''\n"
                             "out = '"
                          << (dir_.path() / "mail.json").string()
                          << "'\n"
                             "open(out + '.part', 'w').write(json.dumps({'args': a, 'files': files}) + '\\n')\n"
                             "os.rename(out + '.part', out)\n";
    fs::permissions(mailer, fs::perms::owner_all);
    // Two applications that open PDF files, of the test's own: each notes
    // its name and the bytes of the file it was started with.
    const fs::path applications = home_ / ".local/share/applications";
    fs::create_directories(applications);
    const fs::path handler = bin_ / "record-open.sh";
    const std::string opened = (dir_.path() / "opened.txt").string();
    std::ofstream(handler) << "#!/bin/sh\n{ echo \"$1\"; echo \"$2\"; sha256sum \"$2\" 2>&1; } > '" << opened
                           << ".part'\nmv '" << opened << ".part' '" << opened << "'\n";
    fs::permissions(handler, fs::perms::owner_all);
    for (const char* which : {"A", "B"})
      std::ofstream(applications / ("test-recording-viewer-" + std::string(which) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=Recording Viewer " << which << "\nExec=" << handler.string()
          << " " << which << " %f\nMimeType=application/pdf;\n";
    std::string err;
    ASSERT_EQ(RunProgram({"update-desktop-database", applications.string()}, nullptr, {}, &err), 0) << err;
    ASSERT_EQ(RunProgram({"xdg-mime", "default", "test-recording-viewer-A.desktop", "application/pdf"}, nullptr,
                         Environment(), &err),
              0)
        << err;
    // The session's bus; its accessibility bus, started on it, keeps its
    // socket in the test's runtime folder.
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(dir_.path(), Environment(), bus_, address_));
  }
  void TearDown() override { window_test_session::EndProcesses({&app_, &portal_, &bus_}); }

  // The session's, with the test's own programs (xdg-email) first on PATH.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = window_test_session::AppEnvironment(home_, run_, address_);
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
    return env;
  }

  // A fake portal (a script of the source tree), on the session's bus,
  // until it owns its name (polled a bounded number of times).
  void StartPortal(const std::string& script = "tools/folivo-view/choosing_open_uri_portal.py",
                   const std::vector<std::string>& arguments = {}) {
    portal_record_ = dir_.path() / "portal.json";
    std::vector<std::string> argv = {"/usr/bin/python3", (folivo::testing::SourceDir() / script).string(),
                                     portal_record_.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    portal_ = StartProgram(argv,
                           ChangedEnvironment(Environment()), (dir_.path() / "portal.out").string(),
                           (dir_.path() / "portal.err").string());
    ASSERT_GT(portal_, 0);
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(portal_record_.string() + ".ready"); }, 400))
        << ReadIfPresent(dir_.path() / "portal.err");
  }

  // The app, then the document (in the test's folder, or in that one)
  // handed to it by a second folivo-view, on screen once the tree shows
  // its Share button.
  void OpenDocument(const fs::path& folder = {}) {
    FOLIVO_CORPUS_OR_SKIP(corpus);
    document_ = (folder.empty() ? dir_.path() : folder) / kDocumentName;
    fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", document_);
    std::vector<std::string> environment = Environment();
    environment.insert(environment.end(), extra_environment_.begin(), extra_environment_.end());
    app_ = StartProgram({kAppProgram}, ChangedEnvironment(environment), (dir_.path() / "out").string(),
                        (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    const std::string window = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window.empty()) << Err();
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    window_ = window;
    std::string err;
    ASSERT_EQ(RunProgram({kAppProgram, document_.string()}, nullptr, Environment(), &err), 0) << err;
    ASSERT_TRUE(Until([](const std::vector<Node>& tree) {
      return std::any_of(tree.begin(), tree.end(), [](const Node& n) { return n.name == "Share"; });
    }, 30)) << Err();
  }

  // The one-document window on the document (folivo-view --document), on
  // screen once the tree shows its Share button.
  void OpenDocumentWindow(const std::vector<std::string>& options = {}) {
    FOLIVO_CORPUS_OR_SKIP(corpus);
    document_ = dir_.path() / kDocumentName;
    fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", document_);
    std::vector<std::string> argv = {kAppProgram, "--document", document_.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    app_ = StartProgram(argv, ChangedEnvironment(Environment()),
                        (dir_.path() / "out").string(), (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    const std::string window = XServer::Shared().WaitForWindow(walk::DocumentTitle(kDocumentName), 1200);
    ASSERT_FALSE(window.empty()) << Err();
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    window_ = window;
    ASSERT_TRUE(Until([](const std::vector<Node>& tree) {
      return std::any_of(tree.begin(), tree.end(), [](const Node& n) { return n.name == "Share"; });
    }, 30)) << Err();
  }

  // The app's windows on screen: where each stands and its size.
  struct Placed {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<Placed> Windows() const {
    std::string out;
    RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_)}, &out);
    std::vector<Placed> windows;
    std::istringstream ids(out);
    for (std::string id; std::getline(ids, id);) {
      std::string geometry;
      if (id.empty() || RunProgram({"xdotool", "getwindowgeometry", "--shell", id}, &geometry) != 0) continue;
      Placed w{id};
      std::istringstream lines(geometry);
      for (std::string line; std::getline(lines, line);)
        for (const auto& [key, value] : std::initializer_list<std::pair<std::string, int*>>{
                 {"X=", &w.x}, {"Y=", &w.y}, {"WIDTH=", &w.width}, {"HEIGHT=", &w.height}})
          if (line.rfind(key, 0) == 0) *value = std::atoi(line.c_str() + key.size());
      windows.push_back(w);
    }
    return windows;
  }
  // The app's accessible tree, every window of it, in the screen's
  // coordinates: a node's extents are its window's, and the app centres
  // its alerts and sheets on the window they belong to. A window of the
  // tree is the main window for the main frame, else the one on screen of
  // its size with the least room around it (GTK's border for the shadow,
  // the same on every side).
  std::vector<Node> Tree() const {
    std::string out;
    const fs::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
    if (RunProgram({"/usr/bin/python3", script.string(), std::to_string(app_), "*"}, &out, Environment()) != 0)
      return {};
    const std::vector<Placed> windows = Windows();
    std::vector<Node> nodes;
    int dx = 0, dy = 0, windows_read = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
      f.resize(6);
      Node n;
      n.role = f[1];
      n.name = f[2];
      std::sscanf(f[5].c_str(), "%d,%d,%d,%d", &n.x, &n.y, &n.width, &n.height);
      if (f[0] == "0") {
        dx = dy = 0;
        // Every window is titled "WHAT — Folivo": the main one is the
        // tree's first.
        const bool main = n.role == "frame" && windows_read++ == 0 &&
                          walk::IsAppTitle(n.name);
        int margin = -1;
        for (const Placed& w : windows) {
          const int around = w.width - n.width;
          if (main ? w.id != window_ : (w.id == window_ || around < 0 || w.height - n.height != around)) continue;
          if (margin >= 0 && around >= margin) continue;
          margin = around;
          dx = w.x + around / 2;
          dy = w.y + around / 2;
        }
      }
      n.x += dx;
      n.y += dy;
      nodes.push_back(n);
    }
    return nodes;
  }
  bool Until(const std::function<bool(const std::vector<Node>&)>& wanted, int rounds = 40) const {
    return XServer::Shared().WaitFor([&] { return wanted(Tree()); }, rounds);
  }
  // The control of that role and label on screen (a stock button by its
  // label: walk::NamedAs); a sheet lays its buttons out in a row and in
  // a column, the one not shown narrower (or of no size).
  static const Node* Find(const std::vector<Node>& tree, const std::string& role, const std::string& name) {
    const Node* found = nullptr;
    for (const Node& n : tree)
      if (n.role == role && walk::NamedAs(n.name, name) && n.width > 0 && n.height > 0 &&
          (!found || n.width > found->width))
        found = &n;
    return found;
  }
  // Clicks the control once it is there, where it stands on screen; again,
  // a bounded number of times, until done() says the click took (a sheet
  // can be in the tree before it takes clicks).
  bool Click(const std::string& role, const std::string& name, const std::function<bool()>& done) {
    // Bounded so that a tree that never shows the control fails in minutes
    // (a read that finds no window takes the reader's own 10 s).
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Node* control = nullptr;
      std::vector<Node> tree;
      XServer::Shared().WaitFor(
          [&] {
            tree = Tree();
            control = Find(tree, role, name);
            return control != nullptr;
          },
          15);
      if (!control) continue;
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(control->x + control->width / 2),
                  std::to_string(control->y + control->height / 2), "click", "1"});
      if (XServer::Shared().WaitFor(done, 40)) return true;
    }
    return false;
  }
  bool Shows(const std::string& role, const std::string& name) const {
    return Until([&](const std::vector<Node>& tree) { return Find(tree, role, name) != nullptr; }, 1);
  }
  // Share in the toolbar, Share File, the original document: the share sheet.
  void OpenShareSheet() {
    ASSERT_TRUE(Click("push button", "Share", [&] { return Shows("push button", "Share File"); })) << Err();
    ASSERT_TRUE(Click("push button", "Share File", [&] {
      return Shows("list item", "Original Document, Comments and form fields stay editable.");
    })) << Err();
    ASSERT_TRUE(Click("list item", "Original Document, Comments and form fields stay editable.",
                      [&] { return Shows("push button", "Save a Copy"); }))
        << Err();
  }
  void Screenshot(const std::string& name) {
    if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
      RunProgram({"import", "-window", "root", (fs::path(shots) / name).string()});
  }
  // Ctrl+W into the window; the app's exit code (-1 when it did not end).
  int CloseApp() {
    int status = 0;
    bool ended = false;
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", window_});
      RunProgram({"xdotool", "key", "ctrl+w"});
      ended = XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 400);
    }
    if (!ended) return -1;
    app_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return platform::ui::testing::WithoutWebProcessLines(ReadIfPresent(dir_.path() / "err")); }
  // The app's sheet (a window of its own, over the main one) holding a
  // button of that title: its part of the tree, each node in the sheet's
  // own space, its node first. Empty when none shows.
  std::vector<a11y::Node> SheetWith(const std::string& title) const {
    std::vector<a11y::Node> part;
    XServer::Shared().WaitFor(
        [&] {
          for (std::vector<a11y::Node>& window : a11y::WindowParts(a11y::ReadTree(app_, false, Environment())))
            if (window.front().role == "dialog" &&
                std::any_of(window.begin(), window.end(), [&](const a11y::Node& n) {
                  return n.role == "push button" && walk::NamedAs(n.name, title) && n.width > 0;
                })) {
              part = std::move(window);
              return true;
            }
          return false;
        },
        60);
    return part;
  }
  // What the recording application noted: its name, the path and the
  // bytes' digest it read (or sha256sum's complaint).
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadIfPresent(dir_.path() / "opened.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_, run_, bin_, document_, portal_record_;
  std::string address_, window_;
  std::vector<std::string> extra_environment_;  // the app's alone
  pid_t bus_ = 0, app_ = 0, portal_ = 0;
};

TEST_F(ShareWindow, TheShareSheetsMailReachesXdgEmailWithTheDocumentAttached) {
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocument());
  ASSERT_NO_FATAL_FAILURE(OpenShareSheet());
  Screenshot("share-sheet.png");
  // The sheet's window names what it shares.
  EXPECT_FALSE(
      XServer::Shared().WaitForWindow(walk::TitleOf(std::string("Share \u201c") + kDocumentName + "\u201d"), 100).empty());
  const fs::path mail = dir_.path() / "mail.json";
  ASSERT_TRUE(Click("push button", "Email", [&] { return fs::exists(mail); })) << Err();
  const std::string attachment = JsonValue(mail, "['args'][4]");
  // Each field one argument, the quotes and ";" of the subject kept.
  EXPECT_EQ(JsonValue(mail, "['args'][:4]"),
            "[\"--utf8\", \"--subject\", \"Emailing Report \\\"Q1\\\"; final.pdf\", \"--attach\"]");
  EXPECT_EQ(JsonValue(mail, "['args'][2]"), std::string("Emailing ") + kDocumentName);
  EXPECT_EQ(JsonValue(mail, "[\"args\"].__len__()"), "5");
  EXPECT_EQ(fs::path(attachment).filename(), kDocumentName);
  EXPECT_EQ(attachment.rfind((home_ / ".cache/folivo/").string(), 0), 0u) << attachment;
  // The document as it is open, when xdg-email ran and after it returned.
  EXPECT_EQ(JsonValue(mail, "['files'][v['args'][4]]"), Sha256(document_));
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !Shows("push button", "Save a Copy"); }, 40));
  ASSERT_TRUE(fs::exists(attachment));
  EXPECT_EQ(Sha256(attachment), Sha256(document_));
  EXPECT_EQ(CloseApp(), 0) << Err();
  EXPECT_FALSE(fs::exists(attachment));
  EXPECT_TRUE(fs::is_empty(home_ / "Documents"));
}

// On a desktop without a mail program, xdg-email fails as it does there
// (its words on its error output, exit 3): the alert says no mail program
// is set up, in xdg-email's words, and its Save a Copy… saves the document
// where the save dialog says.
TEST_F(ShareWindow, TheShareSheetsMailWithoutAMailProgramSaysWhyAndOffersSaveACopy) {
  const std::string said = "xdg-email: no method available for opening 'mailto:?subject=Emailing'";
  std::ofstream(bin_ / "xdg-email") << "#!/bin/sh\necho 'www-browser: not found' >&2\necho \"" << said
                                    << "\" >&2\nexit 3\n";
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocument());
  ASSERT_NO_FATAL_FAILURE(OpenShareSheet());
  const auto alert = [&] {
    return Until([&](const std::vector<Node>& tree) {
      return std::any_of(tree.begin(), tree.end(), [&](const Node& n) { return n.name == "No mail application is set up."; });
    }, 1);
  };
  ASSERT_TRUE(Click("push button", "Email", alert)) << Err();
  XServer::Shared().WaitStill();
  Screenshot("no-mail-program.png");
  EXPECT_TRUE(Until([&](const std::vector<Node>& tree) {
    return std::any_of(tree.begin(), tree.end(), [&](const Node& n) { return n.name.find(said) != std::string::npos; });
  }, 20)) << "the alert does not name xdg-email's failure";
  std::string dialog;
  ASSERT_TRUE(Click("push button", "Save a Copy\u2026", [&] {
    dialog = XServer::Shared().WaitForWindow("^Save a Copy$", 1);
    return !dialog.empty();
  })) << Err();
  XServer::Shared().WaitStill();
  Screenshot("no-mail-program-save-a-copy.png");
  // The name typed there is where the copy goes, the document's bytes.
  const fs::path copy = home_ / "Documents" / "Not mailed.pdf";
  RunProgram({"xdotool", "windowfocus", "--sync", dialog});
  RunProgram({"xdotool", "key", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "20", "Not mailed.pdf"});
  RunProgram({"xdotool", "key", "Return"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(copy); }, 200)) << Err();
  EXPECT_EQ(Sha256(copy), Sha256(document_));
  EXPECT_EQ(CloseApp(), 0) << Err();
}

// The share sheet's Copy puts the document on the clipboard as a file (a
// URI list and GNOME's copied-files list, as another program reads them),
// a copy of its own that is still there once the sheet has ended and goes
// when the app ends. The document is one of the documents folder's, which
// the menu offers a link to: on a computer without the cloud services set
// up, Share Link says so.
TEST_F(ShareWindow, TheShareSheetsCopyPutsAFileLastingTheSessionOnTheClipboard) {
  if (FindProgram("xclip").empty()) GTEST_SKIP() << "no xclip";
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocument(home_ / "Documents"));
  ASSERT_NO_FATAL_FAILURE(OpenShareSheet());
  const auto read = [](const std::string& target) {
    std::string out;
    RunProgram({"timeout", "10", "xclip", "-o", "-selection", "clipboard", "-t", target}, &out);
    return out;
  };
  std::string list;
  ASSERT_TRUE(Click("push button", "Copy", [&] { return (list = read("text/uri-list")).rfind("file://", 0) == 0; }))
      << Err();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list.substr(list.size() - 2), "\r\n");
  const std::string uri = list.substr(0, list.find('\r'));
  EXPECT_EQ(read("x-special/gnome-copied-files"), "copy\n" + uri);
  std::string path;
  for (std::size_t i = 7; i < uri.size(); ++i)
    if (uri[i] == '%' && i + 2 < uri.size()) {
      path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += uri[i];
    }
  EXPECT_EQ(fs::path(path).filename(), kDocumentName);
  EXPECT_EQ(path.rfind((home_ / ".cache/folivo/").string(), 0), 0u) << path;
  // The sheet has ended; the file pasted is still there, the document's bytes.
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !Shows("push button", "Save a Copy"); }, 40));
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(Sha256(path), Sha256(document_));
  // Share Link, its alert read, then OK.
  const auto says = [&](const std::string& words) {
    return Until([&](const std::vector<Node>& tree) {
      return std::any_of(tree.begin(), tree.end(), [&](const Node& n) { return n.name.rfind(words, 0) == 0; });
    }, 1);
  };
  ASSERT_TRUE(Click("push button", "Share", [&] { return Shows("push button", "Share Link"); })) << Err();
  ASSERT_TRUE(
      Click("push button", "Share Link", [&] { return says("Cloud services are not set up on this computer"); }))
      << Err();
  XServer::Shared().WaitStill();
  Screenshot("share-link-not-set-up.png");
  EXPECT_TRUE(says("Unable to Create Link"));
  ASSERT_TRUE(Click("push button", "OK", [&] { return !says("Cloud services are not set up"); })) << Err();
  EXPECT_EQ(CloseApp(), 0) << Err();
  EXPECT_FALSE(fs::exists(path));
}

// Where the desktop's Email portal answers, it gets the mail instead: the
// same subject, the attachment passed open with the document's bytes.
TEST_F(ShareWindow, TheShareSheetsMailGoesToTheEmailPortalWhereItAnswers) {
  ASSERT_NO_FATAL_FAILURE(StartPortal("platform/ui-gtk/testing/fake_email_portal.py"));
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocument());
  ASSERT_NO_FATAL_FAILURE(OpenShareSheet());
  ASSERT_TRUE(Click("push button", "Email", [&] { return fs::exists(portal_record_); })) << Err();
  EXPECT_EQ(JsonValue(portal_record_, "['subject']"), std::string("Emailing ") + kDocumentName);
  EXPECT_EQ(JsonValue(portal_record_, "['attachment_fds'].__len__()"), "1");
  EXPECT_EQ(JsonValue(portal_record_, "sha256:['attachment_fds'][0]"), Sha256(document_));
  EXPECT_FALSE(fs::exists(dir_.path() / "mail.json"));
  EXPECT_EQ(CloseApp(), 0) << Err();
}

TEST_F(ShareWindow, OpenInThroughThePortalStartsItsChoiceWithTheDocument) {
  ASSERT_NO_FATAL_FAILURE(StartPortal());
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocument());
  const fs::path opened = dir_.path() / "opened.txt";
  // The menu's Open In.
  ASSERT_TRUE(Click("push button", "Share", [&] { return Shows("push button", "Open In"); })) << Err();
  ASSERT_TRUE(Click("push button", "Open In", [&] { return fs::exists(opened); })) << Err();
  EXPECT_EQ(JsonValue(portal_record_, "['ask']"), "true");
  EXPECT_EQ(JsonValue(portal_record_, "['application']"), "test-recording-viewer-A.desktop");
  const std::string copy = JsonValue(portal_record_, "['path']");
  EXPECT_EQ(fs::path(copy).filename(), kDocumentName);
  // The application read the copy, which is the document; the copy stays
  // while the app runs.
  std::vector<std::string> seen = Opened();
  ASSERT_EQ(seen.size(), 3u) << ReadIfPresent(opened);
  EXPECT_EQ(seen[0], "A");
  EXPECT_EQ(seen[1], copy);
  EXPECT_EQ(seen[2].substr(0, 64), Sha256(document_)) << seen[2];
  EXPECT_TRUE(fs::exists(copy));

  // The share sheet's Open In, the same way.
  fs::remove(opened);
  ASSERT_NO_FATAL_FAILURE(OpenShareSheet());
  ASSERT_TRUE(Click("push button", "Open In", [&] { return fs::exists(opened); })) << Err();
  seen = Opened();
  ASSERT_EQ(seen.size(), 3u) << ReadIfPresent(opened);
  EXPECT_EQ(seen[0], "A");
  EXPECT_NE(seen[1], copy);
  EXPECT_EQ(fs::path(seen[1]).filename(), kDocumentName);
  EXPECT_EQ(seen[2].substr(0, 64), Sha256(document_)) << seen[2];
  const std::string second = seen[1];
  EXPECT_EQ(CloseApp(), 0) << Err();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(ShareWindow, WithoutAPortalTheChooserListsWhatGioListsAndStartsThePick) {
  // What GIO recommends for PDF files here: the test's two applications
  // first (A the default), then the machine's.
  std::string listed;
  ASSERT_EQ(RunProgram({"gio", "mime", "application/pdf"}, &listed, Environment()), 0);
  const std::string recommended = listed.substr(listed.find("Recommended applications:"));
  EXPECT_EQ(recommended.find("\ttest-recording-viewer-A.desktop\n\ttest-recording-viewer-B.desktop\n"),
            recommended.find('\t'))
      << listed;
  // GTK's chooser leaves GIO's type tables, read first by the app's own
  // question of the file's type, unreachable when it reloads them: the
  // leak checker of a sanitizer build names only GIO for them (GLib is
  // built without frame pointers), so this run of the app leaves GIO's
  // blocks be.
  const fs::path suppressions = dir_.path() / "gio.supp";
  std::ofstream(suppressions) << "leak:libgio-2.0.so\n";
  const char* lsan = std::getenv("LSAN_OPTIONS");
  extra_environment_ = {"LSAN_OPTIONS=" + std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                        "suppressions=" + suppressions.string()};
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocument());
  ASSERT_TRUE(Click("push button", "Share", [&] { return Shows("push button", "Open In"); })) << Err();
  ASSERT_TRUE(Click("push button", "Open In", [&] { return Shows("dialog", "Select Application"); })) << Err();
  const std::string chooser = XServer::Shared().WaitForWindow("^Select Application$", 200);
  ASSERT_FALSE(chooser.empty());
  // The list draws its rows after the dialog shows.
  XServer::Shared().WaitStill();
  Screenshot("open-with-chooser.png");
  // The first row is the default; one down is GIO's second, B.
  RunProgram({"xdotool", "windowfocus", "--sync", chooser});
  RunProgram({"xdotool", "key", "Down"});
  const fs::path opened = dir_.path() / "opened.txt";
  ASSERT_TRUE(Click("push button", "Select", [&] { return fs::exists(opened); })) << Err();
  const std::vector<std::string> seen = Opened();
  ASSERT_EQ(seen.size(), 3u) << ReadIfPresent(opened);
  EXPECT_EQ(seen[0], "B");
  EXPECT_EQ(fs::path(seen[1]).filename(), kDocumentName);
  EXPECT_EQ(seen[2].substr(0, 64), Sha256(document_)) << seen[2];
  EXPECT_EQ(CloseApp(), 0) << Err();
  EXPECT_FALSE(fs::exists(seen[1]));
}

// The one-document window's Share File leads to the same what-to-share
// choice and share sheet as the app's window; its Save a Copy asks the
// desktop's file-chooser portal where (a name of the copy's own in
// Documents proposed), writes the copy where the portal answers, and says
// so.
TEST_F(ShareWindow, TheDocumentWindowsSaveACopyGoesWhereThePortalAnswers) {
  const fs::path chosen = home_ / "Saved copies";
  fs::create_directories(chosen);
  ASSERT_NO_FATAL_FAILURE(StartPortal("platform/ui-gtk/testing/fake_file_chooser_portal.py", {chosen.string()}));
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocumentWindow());
  ASSERT_NO_FATAL_FAILURE(OpenShareSheet());
  Screenshot("document-window-share-sheet.png");
  const std::string copy_name = "Report \"Q1\"; final (copy).pdf";
  const fs::path copy = chosen / copy_name;
  ASSERT_TRUE(Click("push button", "Save a Copy", [&] { return fs::exists(copy); })) << Err();
  EXPECT_EQ(JsonValue(portal_record_, "['title']"), "Save a Copy");
  EXPECT_EQ(JsonValue(portal_record_, "['current_name']"), copy_name);
  EXPECT_EQ(JsonValue(portal_record_, "['current_folder']"), (home_ / "Documents").string());
  EXPECT_EQ(Sha256(copy), Sha256(document_));
  // Said in a toast, the folder as its user reads it.
  const std::string said = "Copy saved as " + copy_name + " in ~/Saved copies";
  EXPECT_TRUE(Until([&](const std::vector<Node>& tree) {
    return std::any_of(tree.begin(), tree.end(), [&](const Node& n) { return n.name == said; });
  }, 20)) << Err();
  Screenshot("document-window-copy-saved.png");
  EXPECT_EQ(CloseApp(), 0) << Err();
  // Nothing went into Documents behind the user's back.
  EXPECT_TRUE(fs::is_empty(home_ / "Documents"));
  EXPECT_EQ(Sha256(copy), Sha256(document_));
}

// Without a portal, GTK's save dialog asks, the document's name proposed;
// the name typed there is where the copy goes.
TEST_F(ShareWindow, WithoutAPortalSaveACopyAsksInTheSaveDialog) {
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocumentWindow());
  ASSERT_NO_FATAL_FAILURE(OpenShareSheet());
  std::string dialog;
  ASSERT_TRUE(Click("push button", "Save a Copy", [&] {
    dialog = XServer::Shared().WaitForWindow("^Save a Copy$", 1);
    return !dialog.empty();
  })) << Err();
  XServer::Shared().WaitStill();
  Screenshot("save-a-copy-dialog.png");
  const fs::path copy = home_ / "Documents" / "Kept copy.pdf";
  RunProgram({"xdotool", "windowfocus", "--sync", dialog});
  RunProgram({"xdotool", "key", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "20", "Kept copy.pdf"});
  RunProgram({"xdotool", "key", "Return"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(copy); }, 200)) << Err();
  EXPECT_EQ(Sha256(copy), Sha256(document_));
  EXPECT_TRUE(Until([&](const std::vector<Node>& tree) {
    return std::any_of(tree.begin(), tree.end(),
                       [&](const Node& n) { return n.name == "Copy saved as Kept copy.pdf in ~/Documents"; });
  }, 20)) << Err();
  EXPECT_EQ(CloseApp(), 0) << Err();
  EXPECT_EQ(std::distance(fs::directory_iterator(home_ / "Documents"), fs::directory_iterator()), 1);
}

// The tool switcher's Export PDF with a PDF open exports that PDF: its
// export sheet comes up (the conversion service, not configured here, then
// says so in words), where it once said the file was not a PDF.
TEST_F(ShareWindow, ExportPDFFromTheToolsExportsTheOpenDocument) {
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocument());
  ASSERT_TRUE(Click("push button", "Tools", [&] { return Shows("list item", "Export PDF"); })) << Err();
  const auto named = [](const std::vector<Node>& tree, const std::string& role, const std::string& name) {
    return std::any_of(tree.begin(), tree.end(), [&](const Node& n) { return n.role == role && n.name == name; });
  };
  std::vector<Node> seen;
  ASSERT_TRUE(Click("list item", "Export PDF", [&] {
    return Until([&](const std::vector<Node>& tree) {
      seen = tree;
      return named(tree, "list", "Export PDF") || named(tree, "label", "Not a PDF");
    }, 1);
  })) << Err();
  EXPECT_FALSE(named(seen, "label", "Not a PDF"));
  ASSERT_TRUE(Until([&](const std::vector<Node>& tree) {
    return named(tree, "label", "Cloud services are not set up on this computer");
  })) << Err();
  XServer::Shared().WaitStill();
  Screenshot("export-pdf-with-a-document.png");
  ASSERT_TRUE(Click("push button", "OK", [&] {
    return !Shows("label", "Cloud services are not set up on this computer");
  })) << Err();
  ASSERT_TRUE(Click("push button", "Cancel", [&] { return !Shows("list", "Export PDF"); })) << Err();
  EXPECT_EQ(CloseApp(), 0) << Err();
}

// A read-only document's copy (the read-only alert's Create Copy) shows in
// the file browser by its first page as the original did: the copy gets
// the first-page thumbnail the original had.
TEST_F(ShareWindow, TheCopyOfAReadOnlyDocumentGetsItsFirstPageThumbnail) {
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocumentWindow({"--read-only"}));
  const fs::path thumbnails = home_ / ".cache/folivo/thumbnails";
  const fs::path original = thumbnails / fs::relative(document_, "/");
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(original); }, 400)) << Err();
  ASSERT_TRUE(Click("push button", "Comments", [&] { return Shows("push button", "Create Copy"); })) << Err();
  Screenshot("read-only-alert.png");
  const fs::path copy = home_ / "Documents" / kDocumentName;
  ASSERT_TRUE(Click("push button", "Create Copy", [&] { return fs::exists(copy); })) << Err();
  const fs::path copied = thumbnails / fs::relative(copy, "/");
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(copied) && fs::file_size(copied) > 0; }, 400)) << Err();
  // A picture of the page (PNG), as the original's.
  const std::string png = ReadIfPresent(copied);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(Sha256(copy), Sha256(document_));
  EXPECT_EQ(CloseApp(), 0) << Err();
}

// The documents list shows a PDF the viewer never showed by its first
// page, made for its row off the main thread into the thumbnail cache; a
// damaged PDF keeps its type icon.
TEST_F(ShareWindow, TheDocumentsListShowsAPDFByItsFirstPage) {
  // Left half red, right half blue.
  const std::string ops = "1 0 0 rg 0 0 300 600 re f 0 0 1 rg 300 0 300 600 re f";
  std::ofstream(home_ / "Documents" / "Halves.pdf", std::ios::binary)
      << folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R >>",
                                    "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream"});
  std::ofstream(home_ / "Documents" / "Broken.pdf") << "%PDF-1.7\nnothing here\n";
  app_ = StartProgram({kAppProgram}, ChangedEnvironment(Environment()), (dir_.path() / "out").string(),
                      (dir_.path() / "err").string());
  ASSERT_GT(app_, 0);
  window_ = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
  ASSERT_FALSE(window_.empty()) << Err();
  RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
  const fs::path thumbnails = home_ / ".cache/folivo/thumbnails" / fs::relative(home_ / "Documents", "/");
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(thumbnails / "Halves.pdf"); }, 400)) << Err();
  // The row's picture: left of its name's label, red on the left and blue
  // on the right.
  const Node* row = nullptr;
  std::vector<Node> tree;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    tree = Tree();
    row = nullptr;
    for (const Node& n : tree)
      if (n.role == "label" && n.name == "Halves.pdf" && n.width > 0) row = &n;
    return row != nullptr;
  }, 40)) << Err();
  ASSERT_TRUE(XServer::Shared().WaitFor([&] {
    const platform::Image shot = platform::ui::testing::ScreenTopLeft(1280, 1024);
    const auto pixel = [&](int x, int y) { return shot.rgba().data() + 4ull * (static_cast<std::size_t>(y) * shot.width() + x); };
    // The icon: 48 points square, 13 points left of the name, the page
    // fitted in it.
    const int cy = row->y + 16;
    const std::uint8_t* left = pixel(row->x - 48, cy);
    const std::uint8_t* right = pixel(row->x - 24, cy);
    return left[0] > 180 && left[2] < 90 && right[2] > 180 && right[0] < 90;
  }, 100)) << "row at " << row->x << "," << row->y << ": " << Err();
  Screenshot("documents-list-thumbnails.png");
  EXPECT_FALSE(fs::exists(thumbnails / "Broken.pdf"));
  EXPECT_EQ(CloseApp(), 0) << Err();
}

// Share in the toolbar opens a sheet of its actions alone: no heading
// stands over its buttons (they lie as far from its top as from its
// foot, in a row or in a column), each is named, whole in it and over no
// other, and a press at its centre reaches it and no other.
TEST_F(ShareWindow, TheShareMenusSheetIsItsButtonsEachAnsweringWhereDrawn) {
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocumentWindow());
  ASSERT_TRUE(Click("push button", "Share", [&] { return Shows("push button", "Share File"); })) << Err();
  const std::vector<a11y::Node> sheet = SheetWith("Share File");
  ASSERT_FALSE(sheet.empty()) << "the Share menu's sheet did not show\n" << Err();
  Screenshot("share-menu-sheet.png");
  // Its window is named as the app's others are.
  EXPECT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("Share"), 100).empty());
  const double height = sheet.front().height;
  int buttons = 0;
  double top = height, foot = height;
  for (const a11y::Node& n : sheet) {
    if (n.role != "push button" || n.width <= 0) continue;
    ++buttons;
    top = std::min(top, n.y);
    foot = std::min(foot, height - (n.y + n.height));
  }
  EXPECT_EQ(buttons, 4) << a11y::Listing(sheet);
  EXPECT_LE(top, foot + 2) << "a band of " << top << " px stands over the buttons of a sheet " << height
                           << " high, " << foot << " px under them\n"
                           << a11y::Listing(sheet);
  EXPECT_EQ(a11y::WindowAnswersWhereDrawn(app_, Environment(), sheet), 4) << a11y::Listing(sheet);
  // Nothing acted: the sheet is there still.
  EXPECT_FALSE(SheetWith("Share File").empty()) << "a press that left its button acted";
}

// A page turned (r over the page), then Undo in the top bar: the undo
// sheet offers the turn's undo by name; its buttons are named, whole in
// it and over no other, and each answers a press at its centre.
TEST_F(ShareWindow, TheUndoSheetsButtonsAreNamedAndAnswerWhereDrawn) {
  FOLIVO_ASSERT_OR_SKIPPED(OpenDocumentWindow());
  // The pointer over the page (away from its number: the keys go where it
  // is; a click there would hide the bars, Undo with them), then the
  // turn, once the page stands still; the turn shows as a change of the
  // page's picture.
  RunProgram({"xdotool", "mousemove", "--sync", "200", "300"});
  const platform::Image before = XServer::Shared().WaitStill();
  RunProgram({"xdotool", "key", "r"});
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        const platform::Image now = platform::ui::testing::ScreenTopLeft(800, 900);
        return now.width() == before.width() && now.rgba() != before.rgba();
      },
      100))
      << "the page did not turn\n" << Err();
  XServer::Shared().WaitStill();
  ASSERT_TRUE(Click("push button", "Undo", [&] { return Shows("push button", "Undo Rotate Page"); })) << Err();
  const std::vector<a11y::Node> sheet = SheetWith("Undo Rotate Page");
  ASSERT_FALSE(sheet.empty()) << "the undo sheet did not show\n" << Err();
  Screenshot("undo-sheet.png");
  EXPECT_EQ(a11y::WindowAnswersWhereDrawn(app_, Environment(), sheet), 2) << a11y::Listing(sheet);
  EXPECT_FALSE(SheetWith("Undo Rotate Page").empty()) << "a press that left its button acted";
}

}  // namespace
}  // namespace folivo::view::share_window_test
