// The sibling app's hand-off in a temporary data folder: the URL (host
// "edit", path "/" and an upper-case identifier, "plist=1"), the property
// list as plistutil and Python's plistlib read it, the copy's SHA-256;
// the start screen; nothing written without the app or on a failed copy;
// the inbox's 300 s by the files' last change; and the desktop's answer
// for the scheme from a desktop entry in a temporary XDG_DATA_HOME.
#include "app/account/kn_pennet_controller.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app/account/kn_pennet_controller_constants.h"
#include "platform/files/files.h"
#include "platform/files/property_list.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// A missing folder gives an empty list, so tests can ask about an inbox that was never created.
// The sort is there because directory order is unspecified.
std::vector<fs::path> InboxEntries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ignored;
  for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored))
    out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// Sets access and modification time to whole seconds. With AT_SYMLINK_NOFOLLOW a link's own time
// changes and its target's doesn't. A failed assertion leaves only this helper; the calling test
// runs on.
void SetLastChange(const fs::path& path, std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class PennetHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reads installed_ at the time of the call, which lets a test switch the app off after SetUp
    // has run.
    controller().setInstalledCheckForTesting([this] { return installed_; });
    controller().setOpenerForTesting([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
    document_ = folders_.root() + "/Form.pdf";
    std::ofstream(document_) << "%PDF-1.4\n1 0 obj<<>>endobj\n%%EOF\n";
  }
  void TearDown() override {
    // The hooks hold a pointer to this fixture and the controller outlives it; left in place, they
    // would be called on a destroyed object.
    controller().setInstalledCheckForTesting(nullptr);
    controller().setOpenerForTesting(nullptr);
    controller().setClockForTesting(nullptr);
  }
  static KNPennetController& controller() { return KNPennetController::shared(); }
  fs::path Inbox() const {
    return fs::path(platform::files::ApplicationGroupContainer(KNPennetControllerConstants::appGroupIdentifier())) /
           "Inbox";
  }

  pods::testing::TestFolders folders_;
  bool installed_ = true;
  std::vector<std::string> opened_;
  std::string document_;
};

TEST_F(PennetHandOff, HandsADocumentOverWithItsDisplayName) {
  FOLIVO_PROGRAM_OR_SKIP("plistutil");
  FOLIVO_PROGRAM_OR_SKIP("sha256sum");
  struct Case {
    std::optional<std::string> name;
    std::string python;  // plistlib's reading
  };
  // The second case has no display name: the property list must still exist, but as an empty
  // dictionary.
  for (const Case& c : std::vector<Case>{{"Tax form 2026", "{'displayName': 'Tax form 2026'}"}, {std::nullopt, "{}"}}) {
    SCOPED_TRACE(c.python);
    // Both cases run in one test body, so the first case's URL has to go before the count of one
    // is checked.
    opened_.clear();
    ASSERT_TRUE(controller().attemptToOpenPennetAppForDocumentPath(document_, c.name));
    ASSERT_EQ(opened_.size(), 1u);
    std::smatch match;
    // Groups of 8, 4, 4, 4 and 12 upper-case hex digits. The captured group is the name under
    // which both inbox files are then looked up.
    const std::regex form("trevix-pennet1://edit/([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\\?plist=1");
    ASSERT_TRUE(std::regex_match(opened_[0], match, form)) << opened_[0];
    const std::string id = match[1];
    const fs::path copy = Inbox() / (id + ".pdf"), plist = Inbox() / (id + ".plist");
    ASSERT_TRUE(fs::exists(copy));
    ASSERT_TRUE(fs::exists(plist));
    // The file goes in through standard input, so sha256sum prints a dash in place of a path and
    // the two outputs can be compared whole.
    const auto sum = [](const fs::path& p) { return RunCommand("sha256sum < " + ShellQuote(p.string())).out; };
    EXPECT_EQ(sum(copy), sum(document_));
    const auto xml = RunCommand("plistutil -i " + ShellQuote(plist.string()) + " -f xml -o - 2>&1");
    EXPECT_EQ(xml.exit_code, 0) << xml.out;
    if (c.name) {
      EXPECT_NE(xml.out.find("<key>displayName</key>"), std::string::npos) << xml.out;
    } else {
      EXPECT_EQ(xml.out.find("<key>"), std::string::npos) << xml.out;
    }
    // A second, independent reader: Python prints the dictionary it loaded, and the text must
    // match the case's expected line exactly, so an extra key would fail here.
    const auto python = RunCommand("python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1],\"rb\")))' " +
                                   ShellQuote(plist.string()));
    EXPECT_EQ(python.out, c.python + "\n");
  }
}

TEST_F(PennetHandOff, TheStartScreenWritesNothing) {
  EXPECT_TRUE(controller().attemptToOpenPennetApp());
  EXPECT_EQ(opened_, std::vector<std::string>{"trevix-pennet1://home"});
  // Holds whether the inbox is empty or was never created; the start screen needs neither.
  EXPECT_TRUE(InboxEntries(Inbox()).empty());
}

TEST_F(PennetHandOff, WithoutTheAppNothingIsWrittenOrOpened) {
  // Both entry points go through the same check, so one switch must stop them both before a URL or
  // a file comes about.
  installed_ = false;
  EXPECT_FALSE(controller().attemptToOpenPennetAppForDocumentPath(document_, std::string("Form")));
  EXPECT_FALSE(controller().attemptToOpenPennetApp());
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(InboxEntries(Inbox()).empty());
}

TEST_F(PennetHandOff, AFailedCopyRemovesWhatItWrote) {
  // The source doesn't exist, so the property list is written first and only the copy fails. An
  // empty inbox afterwards shows that the property list was removed again.
  EXPECT_FALSE(controller().attemptToOpenPennetAppForDocumentPath(folders_.root() + "/gone.pdf", std::string("Gone")));
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(InboxEntries(Inbox()).empty());
  // Presence is asserted first because the next line dereferences it. The text is the copy error's
  // own message, hence not empty.
  ASSERT_TRUE(controller().lastAlertMessage());
  EXPECT_FALSE(controller().lastAlertMessage()->empty());
}

TEST_F(PennetHandOff, TheInboxKeepsPlainFilesForThreeHundredSeconds) {
  // A fixed clock makes the ages exact, however long the test takes to run.
  const auto now = std::chrono::system_clock::from_time_t(2000000000);
  controller().setClockForTesting([now] { return now; });
  const fs::path inbox = Inbox();
  // Creates the inbox along with the folder in it, so the files below have a place to go.
  fs::create_directories(inbox / "folder");
  for (const char* name : {"old.pdf", "young.pdf"}) std::ofstream(inbox / name) << "x";
  fs::create_symlink(document_, inbox / "link.pdf");
  // 301 s and 299 s lie on either side of the 300 s limit.
  SetLastChange(inbox / "old.pdf", now - std::chrono::seconds(301));
  SetLastChange(inbox / "young.pdf", now - std::chrono::seconds(299));
  // The folder and the link are far over the limit, so only their type can keep them from being
  // deleted.
  SetLastChange(inbox / "folder", now - std::chrono::seconds(1000));
  SetLastChange(inbox / "link.pdf", now - std::chrono::seconds(1000));
  // The hand-off's own files are newer than the clock's now by far less.
  ASSERT_TRUE(controller().attemptToOpenPennetAppForDocumentPath(document_, std::nullopt));
  std::vector<std::string> names;
  for (const auto& entry : InboxEntries(inbox)) names.push_back(entry.filename().string());
  // The five are the young file, the folder, the link, and the new copy with its property list.
  // Those last two are written after the cleaning has run, so their age is not judged in this
  // call.
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "old.pdf"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "young.pdf"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "folder"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "link.pdf"), 1);
  // The link in the inbox points at this document; the cleaning must not reach through it.
  EXPECT_TRUE(fs::exists(document_));
}

// GIO's answer, in a process of its own whose data folder holds a
// recording handler's desktop entry (or none); the URL reaches the
// recording back end.
TEST(PennetScheme, TheDesktopsHandlerDecidesAndReceivesTheURL) {
  // In this style the child process runs the test binary afresh up to the statement below, so it
  // doesn't inherit state that earlier tests built up in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool with_handler : {true, false}) {
    SCOPED_TRACE(with_handler);
    // The statement runs in the child, and only its exit code comes back. Code 0 means that all
    // four checks held; a code of 6, for example, is 2 and 4: the opening result and the number of
    // written files were both wrong.
    EXPECT_EXIT(
        {
          pods::testing::TestFolders folders;
          const std::string data = folders.root() + "/data";
          fs::create_directories(data + "/applications");
          if (with_handler) {
            // The handler writes down what it was given.
            const std::string record = folders.root() + "/record";
            // The temporary stream closes at the end of this statement, so the script is complete
            // before it is made executable.
            std::ofstream(record) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\n";
            // GIO passes over a desktop entry whose program can't be found as an executable, so
            // without this the handler would count as missing.
            fs::permissions(record, fs::perms::owner_all);
            // The x-scheme-handler type is what ties the entry to the URL scheme, and %u is where
            // the URL goes on the command line.
            std::ofstream(data + "/applications/pennet.desktop")
                << "[Desktop Entry]\nType=Application\nName=Pennet\nExec=" << folders.root()
                << "/record %u\nMimeType=x-scheme-handler/trevix-pennet1;\n";
            // GIO looks up which entry serves a type in this cache, normally built by
            // update-desktop-database; here it is written by hand.
            std::ofstream(data + "/applications/mimeinfo.cache")
                << "[MIME Cache]\nx-scheme-handler/trevix-pennet1=pennet.desktop;\n";
          }
          setenv("XDG_DATA_DIRS", (folders.root() + "/none").c_str(), 1);
          platform::ui::testing::ManualMainLoop loop;
          platform::ui::RecordingBackEnd screen({800, 600});
          platform::ui::Application::Shared().set_key_window(screen.window());
          const std::string document = folders.root() + "/Form.pdf";
          std::ofstream(document) << "%PDF-1.4\n%%EOF\n";
          const bool installed = KNPennetController::shared().pennetAppIsInstalled();
          const bool opened = KNPennetController::shared().attemptToOpenPennetAppForDocumentPath(document, std::nullopt);
          const fs::path inbox = fs::path(platform::files::ApplicationGroupContainer("org.folivo.shared")) / "Inbox";
          const std::size_t written = InboxEntries(inbox).size();
          const auto& urls = screen.opened_urls();
          const bool url_ok =
              with_handler ? urls.size() == 1 && urls[0].rfind("trevix-pennet1://edit/", 0) == 0 : urls.empty();
          platform::ui::Application::Shared().set_key_window(nullptr);
          // Which check failed, as bits of the exit code.
          _exit((installed == with_handler ? 0 : 1) | (opened == with_handler ? 0 : 2) |
                (written == (with_handler ? 2u : 0u) ? 0 : 4) | (url_ok ? 0 : 8));
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace app
