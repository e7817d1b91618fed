// Page edits in the document window and where they are saved: single-page
// mode's links, a page deleted, undone and saved into the file (qpdf and
// pdfinfo read it back, the original bytes first), the file the name names
// (relative, spaced, through "..", through a link), edits that cannot be
// saved keeping the window, and the last page, which is never deleted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/geometry.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::document_walk {
namespace {

std::string PeerPageText(const std::string& file, int page) {
  std::string out;
  RunProgram({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), file, "-"}, &out);
  return out.substr(0, out.find('\n'));
}

// Single-page mode on a copy of the sample: the arrows turn pages, its
// internal link (a named destination) shows page 3, its web link asks
// first; Delete then Ctrl+Z and the sheet's undo show the page again; a
// closed, edited copy passes qpdf --check with the original bytes first;
// with --read-only nothing is written.
TEST(DocumentWindow, SinglePageLinksPageEditsUndoAndSaving) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string original = Window::Read(Sample());
  // A folder of this run's own (the window's title is the file's name).
  const std::string folder = ::testing::TempDir() + "folivo-view-edits-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/folivo-view-edits.pdf";
  std::ofstream(file, std::ios::binary) << original;
  {
    // Named as a user in that folder names it.
    Window w({"folivo-view-edits.pdf", "--mode", "single"}, "", folder);
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("folivo-view-edits.pdf"))) << w.Errors();
    Shown shown;
    const auto on_page = [](int page) { return [page](const Shown& s) { return s.page == page; }; };
    // What shows, polled against the render of the file's page (a report
    // may come before the last paint, and after a deletion it stays
    // "page 1").
    const auto shows = [&](int file_page, const std::string& name, int rounds = 20) {
      return XServer::Shared().WaitFor(
          [&] {
            w.WaitShown([](const Shown&) { return true; }, &shown);
            return PageAreaPsnr(shown, Render(file, file_page, shown.dpi), false, name) >= 40;
          },
          rounds);
    };
    ASSERT_TRUE(w.WaitShown(on_page(1), &shown)) << w.Errors();
    // The whole page fits: the height between the bars.
    EXPECT_NEAR(shown.rect.height(), shown.area.height(), 16);
    EXPECT_TRUE(shows(1, "single-first"));
    Key("Right");
    ASSERT_TRUE(w.WaitShown(on_page(2), &shown)) << w.Errors();
    Key("Left");
    ASSERT_TRUE(w.WaitShown(on_page(1), &shown)) << w.Errors();
    // The fills lead to page 3 (the destination "the-end").
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 162, 620)), 0);
    ASSERT_TRUE(w.WaitShown(on_page(3), &shown)) << w.Errors();
    EXPECT_TRUE(shows(3, "single-link"));
    // The title's web address: the confirmation, cancelled.
    Key("Left");
    Key("Left");
    ASSERT_TRUE(w.WaitShown(on_page(1), &shown)) << w.Errors();
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 236, 729)), 0);
    ASSERT_TRUE(DialogShown(walk::TitleOf("Open Link"))) << w.Errors();
    XServer::Shared().WaitStill();
    if (std::getenv("FOLIVO_GTK_SHOTS"))
      SavePng(::testing::TempDir() + "single-link-alert.png", platform::ui::testing::ScreenTopLeft(800, 900));
    // The dialog lies at the screen's top left: a click in its text gives
    // it the focus, Escape cancels.
    RunProgram({"xdotool", "mousemove", "160", "20", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "Escape"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    XServer::Shared().WaitStill();
    // Delete: page 2 shows; Ctrl+Z brings page 1 back at once.
    // (The toast that says which page went lies over it a while.)
    Key("Delete");
    EXPECT_TRUE(shows(2, "single-deleted", 200)) << "the file's second page now shows first";
    Key("ctrl+z");
    XServer::Shared().WaitStill();
    EXPECT_TRUE(shows(1, "single-undone", 200)) << "page 1 again after the undo";
    // Turned and a page deleted, then closed: saved into the file.
    Key("r");
    Key("Right");
    ASSERT_TRUE(w.WaitShown(on_page(2), &shown)) << w.Errors();
    Key("Delete");
    XServer::Shared().WaitStill();
    ExpectClosedByCtrlW(w);
  }
  const std::string saved = Window::Read(file);
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  ExpectQpdfChecks(file);
  std::string info;
  RunProgram({"pdfinfo", "-f", "1", "-l", "2", file}, &info);
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 rot:   90"), std::string::npos) << info;
  EXPECT_EQ(PeerPageText(file, 2), "Page 3 of 3");

  // Read-only: the same edits leave the file as it was; the close says so,
  // and Close Without Saving ends with 2.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  {
    Window w({file, "--read-only"});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("folivo-view-edits.pdf"), &shown));
    Key("Delete");
    Key("r");
    XServer::Shared().WaitStill();
    Key("ctrl+w");
    const std::string alert = walk::TitleOf("Your Changes Could Not Be Saved");
    ASSERT_TRUE(DialogShown(alert)) << w.Errors();
    std::optional<std::pair<int, int>> button, last;
    ASSERT_TRUE(XServer::Shared().WaitFor([&] {
      button = platform::ui::testing::DestructiveButtonOf(alert);
      return button && std::exchange(last, button) == button;
    })) << "no Close Without Saving button";
    RunProgram({"xdotool", "mousemove", std::to_string(button->first), std::to_string(button->second), "click", "1"});
    EXPECT_EQ(w.Wait(), 2) << w.Errors();
  }
  EXPECT_EQ(Window::Read(file), original) << "a read-only file is never written";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The saved file: qpdf --check clean, pages pages (qpdf and pdfinfo), the
// original bytes first.
void ExpectSaved(const std::string& file, const std::string& original, int pages) {
  const std::string saved = Window::Read(file);
  EXPECT_GT(saved.size(), original.size()) << file;
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << file << ": the original bytes are a prefix";
  std::string check, count, info;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  RunProgram({"qpdf", "--show-npages", file}, &count);
  EXPECT_EQ(count, std::to_string(pages) + "\n") << file;
  RunProgram({"pdfinfo", file}, &info);
  EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
}

// A page deleted and the window closed saves into the file the name
// names: relative to the folder the window runs in, with a space, through
// "..", through a link (the link stays, its target is saved).
TEST(DocumentWindow, EditsAreSavedOnCloseIntoTheFileTheNameNames) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string original = Window::Read(Sample());
  const std::string folder = TestFolder("names");
  std::filesystem::create_directories(folder + "/sub");
  const struct {
    const char* what;
    std::string cwd, name, title, file, link;
  } cases[] = {
      {"relative", folder, "rel.pdf", walk::TitleOf("rel.pdf"), folder + "/rel.pdf", ""},
      {"spaced", folder, "with space.pdf", walk::TitleOf("with space.pdf"), folder + "/with space.pdf", ""},
      {"dot-dot", folder + "/sub", "../up.pdf", walk::TitleOf("up.pdf"), folder + "/up.pdf", ""},
      {"linked", folder + "/sub", "link.pdf", walk::TitleOf("link.pdf"), folder + "/target.pdf", folder + "/sub/link.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(c.file, std::ios::binary) << original;
    if (!c.link.empty()) std::filesystem::create_symlink("../target.pdf", c.link);
    {
      Window w({c.name}, "", c.cwd);
      WaitForFirstPage(w, c.title);
      Key("Delete");
      XServer::Shared().WaitStill();
      ExpectClosedQuietlyByCtrlW(w);
    }
    ExpectSaved(c.file, original, 2);
    if (!c.link.empty()) {
      EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << "the link is kept";
    }
  }
  // No temporary file is left behind anywhere.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".folivo-"), std::string::npos) << entry.path();
  std::filesystem::remove_all(folder);
}

// Where the screen's top-left shows the most of the destructive button's
// red (libadwaita's), or nothing.
std::optional<platform::ui::Point> RedButton() {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  double x = 0, y = 0, n = 0;
  for (std::uint32_t j = 0; j < screen.height(); ++j)
    for (std::uint32_t i = 0; i < screen.width(); ++i) {
      const std::uint8_t* p = screen.rgba().data() + 4ull * (j * screen.width() + i);
      if (p[0] > 150 && p[1] < 60 && p[2] < 70) x += i, y += j, ++n;
    }
  if (n < 20) return std::nullopt;
  return platform::ui::Point{x / n, y / n};
}

// Edits that cannot be saved (the file moved away meanwhile) keep the
// window open behind an alert that says why: keeping on editing and closing
// once the file is back saves; closing without saving ends with 2 and the
// reason on stderr, the file as it was.
TEST(DocumentWindow, EditsThatCannotBeSavedKeepTheWindowUntilTheUserDropsThem) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string original = Window::Read(Sample());
  const std::string folder = TestFolder("unsaved");
  const std::string file = folder + "/gone.pdf", away = folder + "/away.pdf";
  std::ofstream(file, std::ios::binary) << original;
  const std::string alert_title = walk::TitleOf("Your Changes Could Not Be Saved");
  {
    Window w({file});
    WaitForFirstPage(w, walk::TitleOf("gone.pdf"));
    Key("Delete");
    XServer::Shared().WaitStill();
    std::filesystem::rename(file, away);
    Key("ctrl+w");
    ASSERT_TRUE(DialogShown(alert_title)) << w.Errors();
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "save-failed-alert.png", platform::ui::testing::ScreenTopLeft(800, 900));
    EXPECT_TRUE(w.Running());
    // Escape in the alert: keep editing.
    RunProgram({"xdotool", "mousemove", "160", "20", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "Escape"});
    XServer::Shared().WaitStill();
    EXPECT_TRUE(w.Running());
    std::filesystem::rename(away, file);
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    XServer::Shared().WaitStill();
    ExpectClosedByCtrlW(w);
  }
  ExpectSaved(file, original, 2);

  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  {
    Window w({file});
    WaitForFirstPage(w, walk::TitleOf("gone.pdf"));
    Key("Delete");
    XServer::Shared().WaitStill();
    std::filesystem::rename(file, away);
    Key("Escape");
    ASSERT_TRUE(DialogShown(alert_title)) << w.Errors();
    XServer::Shared().WaitStill();
    const std::optional<platform::ui::Point> button = RedButton();
    ASSERT_TRUE(button) << "no Close Without Saving button";
    // The file back before the choice: it is still left alone.
    std::filesystem::rename(away, file);
    RunProgram({"xdotool", "mousemove", std::to_string(std::lround(button->x)), std::to_string(std::lround(button->y)),
                "click", "1"});
    EXPECT_EQ(w.Wait(), 2) << w.Errors();
    EXPECT_EQ(w.Errors(), "folivo: " + file + ": the edits could not be saved: the file is no longer there\n");
  }
  EXPECT_EQ(Window::Read(file), original) << "closed without saving";
  std::filesystem::remove_all(folder);
}

// Delete on the only page: a toast says it cannot go; the file is
// untouched.
TEST(DocumentWindow, TheLastPageIsNotDeleted) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string folder = TestFolder("one-page");
  const std::string file = folder + "/one.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--empty", "--pages", Sample(), "1", "--", file}), 0);
  const std::string original = Window::Read(file);
  {
    Window w({file});
    WaitForFirstPage(w, walk::TitleOf("one.pdf"));
    const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
    Key("Delete");
    // The toast, caught as it is posted, then drawn over the page's bottom.
    EXPECT_TRUE(w.WaitForToast("The last page cannot be deleted.")) << w.Output();
    platform::Image after;
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&] {
          after = platform::ui::testing::ScreenTopLeft(800, 900);
          return platform::ui::testing::RegionPsnr(before, after, 200, 780, 400, 90) < 25;
        },
        60))
        << "the toast is not drawn over the page's bottom";
    SavePng(::testing::TempDir() + "last-page-toast.png", after);
    ExpectClosedByCtrlW(w);
  }
  EXPECT_EQ(Window::Read(file), original);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folivo::view::document_walk
