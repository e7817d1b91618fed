#include "platform/ui-gtk/gtk_pasteboard.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/pasteboard.h"
#include "tests/support/testing.h"

namespace platform::ui::gtk {
namespace {

using platform::ui::testing::XServer;

// GTK on the tests' own X server, once a process; false when none starts.
bool ClipboardDisplayOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    return OpenDisplay(nullptr);
  }();
  return open;
}

// Another program's reading of the clipboard, answered by this process's
// main context while it waits.
std::string ReadWithXclip() {
  std::atomic<bool> done{false};
  folivo::testing::CommandResult result;
  std::thread reader([&] {
    result = folivo::testing::RunCommand("timeout 10 xclip -o -selection clipboard");
    done = true;
  });
  // Bounded: xclip itself gives up after ten seconds.
  platform::ui::gtk::testing::PumpUntil([&] { return done.load(); });
  reader.join();
  return result.exit_code == 0 ? result.out : "<xclip failed>";
}

TEST(GtkPasteboardTest, CopiedTextIsOnTheDesktopClipboard) {
  if (!ClipboardDisplayOpen()) GTEST_SKIP() << "no X server for GTK";
  if (!folivo::testing::HaveProgram("xclip")) GTEST_SKIP() << "xclip not installed";
  InstallPasteboard();
  Pasteboard& board = Pasteboard::General();
  const std::int64_t count = board.ChangeCount();
  board.SetString("sample document \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(board.ChangeCount(), count + 1);
  EXPECT_EQ(board.String(), "sample document \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(ReadWithXclip(), "sample document \xc3\xa9t\xc3\xa9");
  board.SetString("second");
  EXPECT_EQ(ReadWithXclip(), "second");
}

}  // namespace
}  // namespace platform::ui::gtk
