#include "platform/ui-gtk/gtk_pasteboard.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>

#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/clipboard.h"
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

TEST(GtkPasteboardTest, CopiedTextIsOnTheDesktopClipboard) {
  if (!ClipboardDisplayOpen()) GTEST_SKIP() << "no X server for GTK";
  if (!folivo::testing::HaveProgram("xclip")) GTEST_SKIP() << "xclip not installed";
  InstallPasteboard();
  Pasteboard& board = Pasteboard::General();
  const std::int64_t count = board.ChangeCount();
  board.SetString("sample document \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(board.ChangeCount(), count + 1);
  EXPECT_EQ(board.String(), "sample document \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(platform::ui::gtk::testing::ClipboardAsAnotherProgramReadsIt(), "sample document \xc3\xa9t\xc3\xa9");
  board.SetString("second");
  EXPECT_EQ(platform::ui::gtk::testing::ClipboardAsAnotherProgramReadsIt(), "second");
}

// A file copied is pasted as a file where files are taken: a URI list and
// GNOME's copied-files list (a copy), and as its URI where text is.
TEST(GtkPasteboardTest, ACopiedFileIsOfferedAsAFileAndAsItsURI) {
  if (!ClipboardDisplayOpen()) GTEST_SKIP() << "no X server for GTK";
  if (!folivo::testing::HaveProgram("xclip")) GTEST_SKIP() << "xclip not installed";
  InstallPasteboard();
  Pasteboard& board = Pasteboard::General();
  const std::string uri = "file:///home/erin/.cache/folivo/mail/R%C3%A9sum%C3%A9%20%231.pdf";
  const std::int64_t count = board.ChangeCount();
  board.SetFileURI(uri);
  EXPECT_EQ(board.ChangeCount(), count + 1);
  using platform::ui::gtk::testing::ClipboardAsAnotherProgramReadsIt;
  EXPECT_EQ(ClipboardAsAnotherProgramReadsIt("text/uri-list"), uri + "\r\n");
  EXPECT_EQ(ClipboardAsAnotherProgramReadsIt("x-special/gnome-copied-files"), "copy\n" + uri);
  EXPECT_EQ(ClipboardAsAnotherProgramReadsIt(), uri);
}

}  // namespace
}  // namespace platform::ui::gtk
