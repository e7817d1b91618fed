// A picked file on a share the desktop mounts: a WebDAV server of the
// test's own (rclone) on 127.0.0.1, mounted through GVfs inside a session
// bus of the test's own (dbus-run-session, which runs this program again
// for the inner test). A corpus PDF opened, edited and saved lands on the
// server byte for byte; with the server stopped the recents keep it; once
// deleted on the server it leaves at the next validation.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/testing/local_files_environment.h"
#include "app/storage/kn_coordinated_file_system_manager.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/storage/testing/picked_support.h"
#include "app/storage/testing/scripted_locations.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

using app::testing::HaveCommand;
using app::testing::Quoted;
using app::testing::Sha256;

// Runs a test in two processes: the outer test starts this same program again inside a private
// session bus, and the inner one does the work there and reports through its printed output. This
// variable tells the two apart; the outer test skips when it is set, the inner one when it is not.
// The inner test picks a free port, keeps a DavServer on it, mounts it and takes one file through
// load, store and recents validation. It checks results in the served folder directly, so the
// mount cannot vouch for itself.
constexpr const char* kInBus = "FOLIVO_PICKED_SHARE_IN_BUS";

TEST(PickedShare, AWebDAVShareMountedThroughGVfs) {
  if (std::getenv(kInBus)) GTEST_SKIP() << "the inner run";
  for (const char* command : {"dbus-run-session", "rclone", "gio", "qpdf"})
    if (!HaveCommand(command)) GTEST_SKIP() << command << " is not installed";
  if (!std::filesystem::exists("/usr/libexec/gvfsd-dav")) GTEST_SKIP() << "GVfs's WebDAV back end is not installed";
  if (app::testing::CorpusPDF().empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  // The link names the running binary whatever the working directory or the name it was started
  // by.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string output = pods::testing::CommandOutput(
      std::string("timeout 300 dbus-run-session -- env ") + kInBus + "=1 " + Quoted(self) +
      " --gtest_also_run_disabled_tests --gtest_filter='PickedShareInBus.*' 2>&1");
  // Looked for first, because an inner skip prints "PASSED" with 0 tests and would fail the check
  // below. A crash or the 300 second timeout prints no line with 1 passed test and does fail it.
  if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << "GVfs cannot start here:\n" << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back.
// Returns 0 when either call fails; the caller must check for it.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// True as soon as a TCP connection is accepted; no request is sent.
bool Answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// rclone serving folder on 127.0.0.1:port while it lives.
class DavServer {
 public:
  DavServer(const std::string& folder, int port) {
    pid_ = ::fork();
    // execlp returns only on failure, for instance when rclone is missing. The _exit then keeps
    // the child from running on as a second copy of the test.
    if (pid_ == 0) {
      const std::string address = "127.0.0.1:" + std::to_string(port);
      ::freopen("/dev/null", "w", stdout);
      ::freopen("/dev/null", "w", stderr);
      ::execlp("rclone", "rclone", "serve", "webdav", folder.c_str(), "--addr", address.c_str(), nullptr);
      ::_exit(127);
    }
    // Waits up to 400 times 25 ms, about 10 seconds, and returns even if nothing answers, so the
    // caller checks Answers itself.
    for (int round = 0; round < 400 && !Answers(port); ++round) usleep(25000);
  }
  ~DavServer() { Stop(); }
  void Stop() {
    // Stop may run twice, by hand and from the destructor. Once stopped, pid_ is -1, and kill with
    // -1 would signal every process the user may signal. The waitpid in between also makes sure
    // the server is gone on return.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(PickedShareInBus, DISABLED_ASavedEditLandsOnTheServer) {
  if (!std::getenv(kInBus)) GTEST_SKIP() << "runs inside the share test's own session bus";
  auto& environment = app::testing::LocalFilesEnvironment::shared();
  platform::ui::testing::ManualMainLoop main;
  auto queue = std::make_shared<app::testing::ManualQueue>();
  auto drain = [&] {
    for (int round = 0; round < 20; ++round) {
      const int ran = queue->RunAll();
      main.loop.RunUntilIdle();
      if (ran == 0) break;
    }
  };
  PKNCoordinatedFileInfo::registerKind();
  KNRecentFilesEntry::registerKind();
  PKNCoordinatedFileInfo::setPresenterQueue(queue);
  KNFileLocations::install(nullptr);
  const std::string served = environment.root() + "/served";
  std::filesystem::create_directories(served);
  std::filesystem::create_directories(environment.root() + "/share-recents");
  const std::string on_server = served + "/Report.pdf";
  std::filesystem::copy_file(app::testing::CorpusPDF(), on_server, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(on_server, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const int port = FreePort();
  ASSERT_GT(port, 0);
  auto server = std::make_unique<DavServer>(served, port);
  ASSERT_TRUE(Answers(port));
  const std::string share = "dav://127.0.0.1:" + std::to_string(port) + "/";
  // Input comes from /dev/null so that a question from gio cannot wait for an answer. A failed
  // mount becomes a skip, which the outer test passes on.
  if (std::system(("timeout 60 gio mount " + Quoted(share) + " </dev/null >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "GVfs cannot mount the share";

  KNFileSystemRegistry::shared().resetForTesting();
  auto manager = std::make_shared<KNCoordinatedFileSystemManager>(environment.root() + "/share-recents");
  KNFileSystemRegistry::shared().registerFileSystemManager(manager);

  auto info = PKNCoordinatedFileInfo::initWithURL(share + "Report.pdf");
  bool loaded = false;
  info->loadWithSuccess([&] { loaded = true; }, [](const platform::Error& e) { FAIL() << e.domain() << e.code(); }, nullptr);
  drain();
  ASSERT_TRUE(loaded);
  // The right-hand side is read from the served folder on disk, past the mount.
  EXPECT_EQ(Sha256(info->path()), Sha256(on_server));
  EXPECT_GT(info->size(), 0u);
  info->addReference();
  ASSERT_TRUE(app::testing::AddNoteAsTheViewerDoes(info->path()));
  bool stored = false;
  info->storeWithSuccess([&] { stored = true; }, [](const platform::Error& e) { FAIL() << e.domain() << e.code(); }, nullptr,
                         nullptr);
  drain();
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::system(("cmp -s " + Quoted(on_server) + " " + Quoted(info->path())).c_str()), 0);
  EXPECT_EQ(std::system(("qpdf --check " + Quoted(on_server) + " >/dev/null").c_str()), 0);

  auto recents = manager->recentFilesHandler();
  recents->addFileInfo(info);
  // The server stopped: the share answers nothing, the entry stays.
  server->Stop();
  // Called for the validation it starts, not for its result; the list is looked at after the
  // drain. A location that cannot be asked counts as unknown, not gone.
  recents->recentEntries();
  drain();
  EXPECT_EQ(std::static_pointer_cast<KNStandardRecentFilesHandler>(recents)->cachedEntries().size(), 1u);
  // Back, without the file: the next validation drops it.
  std::filesystem::remove(on_server);
  // The new server starts before the old object is destroyed, which works because Stop has already
  // freed the port. The same port keeps the entry's location valid.
  server = std::make_unique<DavServer>(served, port);
  recents->recentEntries();
  drain();
  EXPECT_TRUE(std::static_pointer_cast<KNStandardRecentFilesHandler>(recents)->cachedEntries().empty());

  // Balances the addReference made before the edit. The info is let go before the share is
  // unmounted, and the server still runs while that happens.
  info->removeReference();
  info.reset();
  drain();
  std::system(("timeout 60 gio mount -u " + Quoted(share) + " >/dev/null 2>&1").c_str());
  KNFileSystemRegistry::shared().resetForTesting();
  // The queue is a local of this test, so the shared one is put back before it goes.
  PKNCoordinatedFileInfo::setPresenterQueue(nullptr);
}

}  // namespace
}  // namespace app
