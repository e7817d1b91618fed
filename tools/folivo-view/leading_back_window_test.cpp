// The ways back out of the reader's screens, tried as a user would, under
// the tests' X server in a session of its own (a session bus with its
// accessibility bus, so that the controls are found by their names as a
// screen reader finds them):
//   - A document's attachments: the list over the pages, an attachment's
//     preview over the list; Back, Escape and Alt+Left go one level up
//     (preview to list, list to pages) and never close the window. The
//     one-document window is titled by its file, the app's window by the
//     attachment it previews, each then the app; the preview's Share is
//     drawn where it answers.
//   - The tools chosen with no document open: each page says "No PDF
//     Open", has Tools and Back in its bar and leaves by Back, Escape or
//     Alt+Left for the home screen. The one-document window offers no Tools.
//   - The outline menu: an entry's arrow opens its children only (the menu
//     stays, the page too); a click on an entry shows its page and closes
//     the menu. Each row shows its page's label.
//   - The lock of a document that forbids something says what it forbids,
//     as `folivo permissions` lists the document's refusals, and the
//     window keeps to it: printing and copying refused in words.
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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tools/folivo-view/window_test_documents.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_walk.h"
#include "tools/folivo-view/window_walk_support.h"

namespace folivo::view::leading_back_window_test {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

using walk::Control;
using walk::Controls;
using walk::Find;
using walk::Named;

// The top bar of the screen on show: Back at its left (after Tools, where
// the window has a tool switcher: the app's), the title beside it.
bool BarShows(const Controls& tree, const std::string& title) {
  const Control* tools = Find(tree, "push button", "Tools");
  const Control* back = Find(tree, "push button", "Back");
  const Control* label = Find(tree, "label", title);
  return back && label && back->y < 10 && label->y < 10 && label->x > back->x &&
         (!tools || (tools->y < 10 && back->x > tools->x));
}

class LeadingBackWindow : public ::testing::Test, protected walk::Session {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(BeginSession()); }
  void TearDown() override { EndSession(); }

  // folivo-view with these arguments, its window (of that title) at the
  // screen's top left, once the control named shows.
  void Start(const std::vector<std::string>& arguments, const std::string& title, const std::string& shown) {
    ASSERT_FALSE(StartApp(arguments, title).empty());
    ASSERT_TRUE(Until([&](const Controls& tree) { return Find(tree, "push button", shown); }, 60)) << Err();
  }
  // One click on the list's row of that name, where the tree says it is,
  // then the wait (long: the attachment is extracted, then opened) for the
  // screen it leads to. Never a second click: it would hide a first one
  // that was lost, and a click on an extraction under way cancels it.
  bool OpenRow(const std::string& name, const std::function<bool(const Controls&)>& leads_to) {
    Controls tree;
    const Control* row = nullptr;
    if (!XServer::Shared().WaitFor(
            [&] {
              tree = Tree();
              row = Find(tree, "list item", name);
              return row != nullptr;
            },
            40))
      return false;
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(row->x + row->width / 2),
                std::to_string(row->y + row->height / 2), "click", "1"});
    return Until(leads_to, 200);
  }
  // Ends the window started last.
  void Stop() { StopApp(); }
  bool Running() {
    siginfo_t info{};
    return waitid(P_PID, app_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  // The page the window last reported on show (with reports_), from 1; 0
  // before any.
  int ShownPage() const {
    const std::string out = ReadIfPresent(dir_.path() / "out");
    const std::size_t at = out.rfind("shown page ");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 11);
  }
};

// What each level shows: the pages (their toolbar), the list (its bar's
// title and the attachment's row), the preview (the attachment's name as
// the bar's title).
bool PagesShow(const Controls& tree) {
  return Find(tree, "push button", "Attachments") && Find(tree, "push button", "View mode") &&
         !Find(tree, "list", "Attachments");
}
bool ListShows(const Controls& tree) {
  return BarShows(tree, "Attachments") && Find(tree, "list item", "image.png") &&
         !Find(tree, "push button", "View mode");
}
bool PreviewShows(const Controls& tree) { return BarShows(tree, "image.png") && !Find(tree, "list", "Attachments"); }

TEST_F(LeadingBackWindow, AnAttachmentsPreviewAndListLeadBackOneLevelAtATime) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path document = dir_.path() / "attached.pdf";
  fs::copy_file(corpus / "pypdf/025-attachment/with-attachment.pdf", document);
  ASSERT_NO_FATAL_FAILURE(Start({"--document", document.string(), "--page", "1"}, walk::TitleOf("attached.pdf"), "Attachments"));
  // The one-document window has no tool switcher: its bar offers no Tools.
  EXPECT_FALSE(Find(Tree(), "push button", "Tools")) << "Tools offered, with nothing to open";
  // Each way back: the bar's Back, Escape and Alt+Left, from the preview
  // to the list, then from the list to the pages.
  struct Way {
    std::string name;
    std::function<bool(const std::function<bool(const Controls&)>&)> back;
  };
  const std::vector<Way> ways = {
      {"Back", [&](const auto& to) { return Click("push button", "Back", to); }},
      {"Escape", [&](const auto& to) { return Press("Escape", to); }},
      {"Alt+Left", [&](const auto& to) { return Press("alt+Left", to); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(Click("push button", "Attachments", ListShows)) << Err();
    Screenshot("attachments-list-" + way.name + ".png");
    // The list takes the click from the moment it shows (the pages it
    // covers, still there while its push ends, take none).
    ASSERT_TRUE(OpenRow("image.png", PreviewShows)) << "the first click did not open the attachment: " << Err();
    Screenshot("attachments-preview-" + way.name + ".png");
    if (&way == &ways.front()) {
      // The preview's Share is drawn where it answers: ink within its
      // frame, its menu at a press there. The bar takes its Share once the
      // preview has its file, which a loaded machine may bring after the
      // title.
      Controls tree;
      const Control* share = nullptr;
      ASSERT_TRUE(Until([&](const Controls& now) {
        tree = now;
        share = Find(tree, "push button", "Share");
        return share != nullptr;
      }, 200)) << Err();
      const platform::Image screen = platform::ui::testing::ScreenTopLeft(share->x + share->width, share->y + share->height);
      int inked = 0;
      for (int y = share->y; y < share->y + share->height; ++y)
        for (int x = share->x; x < share->x + share->width; ++x)
          inked += platform::ui::testing::PixelAt(screen, x, y) != platform::ui::testing::PixelAt(screen, share->x, share->y);
      EXPECT_GT(inked, 10) << "nothing drawn where Share answers, at " << share->x << "," << share->y;
      const auto menu = [](const Controls& t) { return Find(t, "push button", "Share File") && Find(t, "push button", "Open In"); };
      ASSERT_TRUE(Click("push button", "Share", menu)) << Err();
      ASSERT_TRUE(Click("push button", "Cancel", [&](const Controls& t) { return !menu(t) && PreviewShows(t); })) << Err();
    }
    ASSERT_TRUE(way.back(ListShows)) << "the preview did not lead back to the list: " << Err();
    ASSERT_TRUE(way.back(PagesShow)) << "the list did not lead back to the pages: " << Err();
    Screenshot("attachments-back-" + way.name + ".png");
    ASSERT_TRUE(Running()) << "the window closed: " << Err();
  }
  EXPECT_EQ(Err(), "");
}

// A PDF attachment, in the app started on the file as a user starts it and
// in the one-document window: the first click on its row opens it (no
// second click needed, even while the list is still coming in), under a
// bar that says the attachment's name; Escape leads back one level at a
// time, to the list, then to the document's pages, and the window stays.
TEST_F(LeadingBackWindow, APdfAttachmentOpensAtTheFirstClickUnderItsNameAndEscapeLeadsBack) {
  if (FindProgram("qpdf").empty()) GTEST_SKIP() << "no qpdf";
  struct Launch {
    std::vector<std::string> arguments;
    std::string title, shots;
  };
  const fs::path document = window_test_documents::SampleWithAttachments(dir_.path(), "attached.pdf", {"minutes.pdf", "notes.txt"});
  ASSERT_FALSE(document.empty());
  const std::vector<Launch> starts = {{{document.string()}, walk::AnyAppTitle(), "app"},
                                      {{"--document", document.string()}, walk::TitleOf("attached.pdf"), "document"}};
  const auto pages = [](const Controls& tree) { return PagesShow(tree) && BarShows(tree, "attached.pdf"); };
  const auto list = [](const Controls& tree) {
    return BarShows(tree, "Attachments") && Find(tree, "list item", "minutes.pdf") && !Find(tree, "push button", "View mode");
  };
  const auto preview = [](const Controls& tree) {
    return BarShows(tree, "minutes.pdf") && Find(tree, "push button", "View mode") && !Find(tree, "list", "Attachments");
  };
  for (const Launch& start : starts) {
    SCOPED_TRACE(start.title);
    ASSERT_NO_FATAL_FAILURE(Start(start.arguments, start.title, "Attachments"));
    ASSERT_TRUE(Until(pages)) << Err();
    ASSERT_TRUE(Click("push button", "Attachments", list)) << Err();
    Screenshot(start.shots + "-pdf-attachment-list.png");
    ASSERT_TRUE(OpenRow("minutes.pdf", preview)) << "the first click on the row did not open the attachment under its name: " << Err();
    Screenshot(start.shots + "-pdf-attachment-preview.png");
    RunProgram({"xdotool", "mousemove", "--sync", "400", "400", "key", "Escape"});
    ASSERT_TRUE(Until(list)) << "Escape did not lead back to the list: " << Err();
    ASSERT_TRUE(Running()) << "the window closed: " << Err();
    Screenshot(start.shots + "-pdf-attachment-escaped.png");
    // At once, while the list comes back: the click opens it again.
    ASSERT_TRUE(OpenRow("minutes.pdf", preview)) << "the first click on the row did not open the attachment again: " << Err();
    RunProgram({"xdotool", "key", "Escape"});
    ASSERT_TRUE(Until(list)) << Err();
    RunProgram({"xdotool", "key", "Escape"});
    ASSERT_TRUE(Until(pages)) << "Escape did not lead back from the list to the pages: " << Err();
    ASSERT_TRUE(Running()) << "the window closed: " << Err();
    Screenshot(start.shots + "-pdf-attachment-pages.png");
    if (start.shots == "app") {
      // A file the app previews (not a PDF) titles the app's window by its
      // name, then the app's, as a document does.
      const auto text = [](const Controls& t) { return BarShows(t, "notes.txt") && !Find(t, "list", "Attachments"); };
      ASSERT_TRUE(Click("push button", "Attachments", list)) << Err();
      ASSERT_TRUE(OpenRow("notes.txt", text)) << Err();
      EXPECT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("notes.txt"), 100).empty()) << Err();
      Screenshot("app-text-attachment-preview.png");
      RunProgram({"xdotool", "key", "Escape"});
      ASSERT_TRUE(Until(list)) << Err();
      RunProgram({"xdotool", "key", "Escape"});
      ASSERT_TRUE(Until(pages)) << Err();
    }
    EXPECT_EQ(Err(), "");
    Stop();
  }
}

TEST_F(LeadingBackWindow, AToolChosenWithNoDocumentShowsToolsAndBackAndLeadsHome) {
  // The home screen: the file list of this computer.
  const auto home = [](const Controls& tree) {
    return Find(tree, "push button", "On This Computer") && !Find(tree, "push button", "Back");
  };
  ASSERT_NO_FATAL_FAILURE(Start({}, walk::AnyAppTitle(), "On This Computer"));
  struct Case {
    std::string tool, way;
  };
  const std::vector<Case> cases = {
      {"Comment", "Escape"}, {"Export PDF", "Alt+Left"}, {"Organise Pages", "Back"}, {"Fill & Sign", "Escape"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(Click("push button", "Tools", [](const Controls& tree) { return Find(tree, "list item", "Home"); }))
        << Err();
    // Each says in words that no PDF is open, under Tools and Back.
    ASSERT_TRUE(Click("list item", c.tool, [&](const Controls& tree) {
      return BarShows(tree, c.tool) && Find(tree, "push button", "Tools") && Named(tree, "No PDF Open");
    })) << "no Tools, Back and \"No PDF Open\" over " << c.tool << ": " << Err();
    Screenshot("no-document-" + c.tool + ".png");
    if (c.way == "Back")
      ASSERT_TRUE(Click("push button", "Back", home)) << Err();
    else
      ASSERT_TRUE(Press(c.way == "Escape" ? "Escape" : "alt+Left", home)) << c.way << ": " << Err();
    ASSERT_TRUE(Running()) << Err();
  }
  EXPECT_EQ(Err(), "");
}

// Whether the pixel is of the popover's frame: the solid grey edge a
// popover has without a compositor (#c0bfbc), on a line of it five pixels
// long across or down, so that no grey of a letter's edge passes for it.
bool Frame(const platform::Image& shot, int x, int y) {
  const auto edge = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= static_cast<int>(shot.width()) || py >= static_cast<int>(shot.height())) return false;
    const std::uint8_t* p = shot.rgba().data() + 4ull * (static_cast<std::size_t>(py) * shot.width() + px);
    return std::abs(p[0] - 0xc0) <= 8 && std::abs(p[1] - 0xbf) <= 8 && std::abs(p[2] - 0xbc) <= 8;
  };
  if (!edge(x, y)) return false;
  bool across = true, down = true;
  for (int d = -2; d <= 2; ++d) {
    across = across && edge(x + d, y);
    down = down && edge(x, y + d);
  }
  return across || down;
}

using OutlineMenuWindow = LeadingBackWindow;

TEST_F(OutlineMenuWindow, TheArrowOpensAnEntrysChildrenAndTheEntryShowsItsPage) {
  const fs::path document = dir_.path() / "outlined.pdf";
  std::ofstream(document, std::ios::binary) << window_test_documents::OutlinedPdf();
  reports_ = true;
  ASSERT_NO_FATAL_FAILURE(Start({"--document", document.string(), "--page", "1"}, walk::TitleOf("outlined.pdf"), "Bookmarks"));
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return ShownPage() == 1; }, 200)) << Err();
  // The popover's content reads as one node of the menu's size; GTK gives
  // screen readers its place within the popover only. It hangs over the
  // Bookmarks button, framed by a grey line: its place on screen is the
  // frame's, found from the button upwards, then leftwards.
  Controls tree;
  int dx = 0, dy = 0;
  const auto menu_shows = [&](const std::vector<std::string>& labels) {
    tree = Tree();
    for (const std::string& label : labels)
      if (!Find(tree, "label", label)) return false;
    const Control* button = Find(tree, "push button", "Bookmarks");
    const Control* content = nullptr;
    for (const Control& n : tree)
      if (n.name == "GtkPopoverContent") content = &n;
    if (!button || !content) return false;
    const platform::Image shot = platform::ui::testing::ScreenTopLeft(800, 900);
    const int cx = button->x + button->width / 2;
    int bottom = button->y - 1;
    while (bottom > 0 && !Frame(shot, cx, bottom)) --bottom;
    int left = cx;
    while (left > 0 && !Frame(shot, left, bottom - 10)) --left;
    dx = left + 1 - content->x;
    dy = bottom - content->height - content->y;
    return bottom > 0 && left > 0;
  };
  const auto click_node = [&](const std::string& role, const std::string& name) {
    const Control* node = Find(tree, role, name);
    if (!node) return;
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(node->x + dx + node->width / 2),
                std::to_string(node->y + dy + node->height / 2), "click", "1"});
  };
  // The top entries with their pages' labels; then the arrow of Chapter
  // One: its sections with theirs, the menu open, the page as it was.
  // (Under the tests' X server, without a window manager, a press now and
  // then reaches the window behind the popover, which closes it as a click
  // beside it does: the menu is opened and the arrow clicked once more then.)
  bool down = false;
  for (int attempt = 0; attempt < 3 && !down; ++attempt) {
    ASSERT_TRUE(Click("push button", "Bookmarks", [&](const Controls&) {
      return menu_shows({"Preface", "ii", "Chapter One", "1"});
    })) << Err();
    Screenshot("outline-top.png");
    XServer::Shared().WaitStill();
    click_node("push button", "Show bookmarks nested in Chapter One");
    down = XServer::Shared().WaitFor([&] { return menu_shows({"Section Two", "2", "Section Five", "4"}); }, 40);
  }
  ASSERT_TRUE(down) << "the arrow did not open Chapter One's sections: " << Err();
  XServer::Shared().WaitStill();
  Screenshot("outline-sections.png");
  EXPECT_FALSE(Find(Tree(), "label", "Preface"));
  EXPECT_EQ(ShownPage(), 1) << "the arrow moved the pages";
  // A click on an entry: its page, and the menu goes. (A press that went
  // behind closed the menu, which opens again where it was.)
  bool went = false;
  for (int attempt = 0; attempt < 3 && !went; ++attempt) {
    if (attempt > 0) {
      ASSERT_TRUE(Click("push button", "Bookmarks", [&](const Controls&) { return menu_shows({"Section Five", "4"}); }))
          << Err();
    }
    XServer::Shared().WaitStill();
    click_node("label", "Section Five");
    went = XServer::Shared().WaitFor([&] { return ShownPage() == 6; }, 100);
    if (!went) Screenshot("outline-not-went-" + std::to_string(attempt) + ".png");
  }
  EXPECT_TRUE(went) << Err();
  EXPECT_TRUE(Until([](const Controls& t) { return !Find(t, "label", "Section Five"); })) << "the menu stayed";
  Screenshot("outline-went.png");
  EXPECT_EQ(Err(), "");
}

using LockWindow = LeadingBackWindow;

TEST_F(LockWindow, TheLockSaysWhatTheDocumentForbids) {
  if (FindProgram("qpdf").empty()) GTEST_SKIP() << "no qpdf";
  struct Case {
    std::vector<std::string> refusals;  // qpdf's
    std::string forbidden;              // the "no" answers of folivo permissions
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"--print=none", "--extract=n"},
       "document: copy print-high print;",
       "This document does not allow printing or copying its text."},
      {{"--print=low"}, "document: print-high;", "This document does not allow printing at full quality."},
      {{"--annotate=n", "--form=n"},
       "annotations: create delete modify; fields: create delete modify fill-in;",
       "This document does not allow commenting, filling in its form or changing its form fields."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path file = dir_.path() / ("locked-" + std::to_string(++n) + ".pdf");
    std::vector<std::string> qpdf = {"qpdf", "--encrypt", "", "owner", "256"};
    qpdf.insert(qpdf.end(), c.refusals.begin(), c.refusals.end());
    qpdf.insert(qpdf.end(), {"--", (folivo::testing::SourceDir() / "samples/sample.pdf").string(), file.string()});
    ASSERT_EQ(RunProgram(qpdf), 0);
    // What the document refuses, as the command lists it.
    std::string listed, forbidden;
    ASSERT_EQ(RunProgram({FOLIVO_EXECUTABLE, "permissions", file.string()}, &listed), 0);
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string object, operation, answer, refused;
      words >> object;
      while (words >> operation >> answer)
        if (answer == "no") refused += " " + operation;
      if (!refused.empty()) forbidden += (forbidden.empty() ? "" : " ") + object + refused + ";";
    }
    EXPECT_EQ(forbidden, c.forbidden);
    ASSERT_NO_FATAL_FAILURE(Start({"--document", file.string(), "--page", "1"}, walk::TitleOf(file.filename().string()),
                                  "Protected"));
    EXPECT_TRUE(Click("push button", "Protected", [&](const Controls& tree) { return Find(tree, "label", c.text); }))
        << Err();
    Screenshot("lock-" + std::to_string(n) + ".png");
    Stop();
  }
}

// A document that forbids printing and copying its text, as its lock
// says, in both windows: Ctrl+P says the document does not allow printing
// (no print dialog comes) and Share's Print is greyed; a word selected by
// a long press and Ctrl+C says the document does not allow copying.
TEST_F(LockWindow, PrintingAndCopyingADocumentThatForbidsThemAreRefusedInWords) {
  if (FindProgram("qpdf").empty()) GTEST_SKIP() << "no qpdf";
  const fs::path file = dir_.path() / "locked.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "", "owner", "256", "--print=none", "--extract=n", "--",
                        (folivo::testing::SourceDir() / "samples/sample.pdf").string(), file.string()}),
            0);
  reports_ = true;
  // The alert's text over its OK (whose button reads its label twice).
  const auto alert_says = [&](const std::string& text) {
    return [text](const Controls& tree) { return Named(tree, text) && Find(tree, "label", "OK"); };
  };
  const auto dismiss = [&](const std::string& text) {
    return Click("label", "OK", [&](const Controls& tree) { return !Named(tree, text); });
  };
  for (const bool app_window : {false, true}) {
    SCOPED_TRACE(app_window ? "the app's window" : "the one-document window");
    const std::string shot = app_window ? "app" : "window";
    if (app_window)
      ASSERT_NO_FATAL_FAILURE(Start({file.string(), "--page", "1"}, walk::AnyAppTitle(), "Protected"));
    else
      ASSERT_NO_FATAL_FAILURE(Start({"--document", file.string(), "--page", "1"}, walk::TitleOf("locked.pdf"), "Protected"));
    const std::string printing = "This document does not allow printing.";
    EXPECT_TRUE(Press("ctrl+p", alert_says(printing))) << Err();
    EXPECT_FALSE(Named(Tree(), "Print to File")) << "the print dialog came";
    Screenshot("lock-refused-print-" + shot + ".png");
    EXPECT_TRUE(dismiss(printing)) << Err();
    EXPECT_TRUE(Click("push button", "Share", [](const Controls& tree) {
      return std::any_of(tree.begin(), tree.end(), [](const Control& n) {
        return n.role == "push button" && n.name == "Print" && n.states.find("disabled") != std::string::npos;
      });
    })) << "Share's Print is not greyed: " << Err();
    Screenshot("lock-greyed-print-" + shot + ".png");
    EXPECT_TRUE(Click("label", "Cancel", [](const Controls& tree) { return !Find(tree, "label", "Open In"); })) << Err();
    // "document" in the title, held until it shows selected.
    std::optional<walk_support::ShownPage> page;
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] { return (page = walk_support::LastShownPage(ReadIfPresent(dir_.path() / "out"))).has_value(); }, 200))
        << Err();
    const int x = static_cast<int>(page->x + page->width * 300 / 612);
    const int y = static_cast<int>(page->y + page->height * 64 / 792);
    const platform::Image before = XServer::Shared().WaitStill(1280, 1024);
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "mousedown", "1"});
    const bool selected = XServer::Shared().WaitFor(
        [&] {
          return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(1280, 1024), before, x - 60,
                                                   y - 15, 120, 30) < 30;
        },
        200);
    Screenshot("lock-held-" + shot + ".png");
    RunProgram({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(selected) << "the long press at " << x << "," << y << " selected nothing: " << Err();
    XServer::Shared().WaitStill(1280, 1024);
    const std::string copying = "This document does not allow copying its text.";
    EXPECT_TRUE(Press("ctrl+c", alert_says(copying))) << Err();
    Screenshot("lock-refused-copy-" + shot + ".png");
    EXPECT_TRUE(dismiss(copying)) << Err();
    Stop();
  }
  // The owner password lifts the refusal, though the file opens without
  // one: Print offered, Ctrl+P brings the print dialog.
  ASSERT_NO_FATAL_FAILURE(
      Start({"--document", file.string(), "--password", "owner", "--page", "1"}, walk::TitleOf("locked.pdf"), "Share"));
  EXPECT_TRUE(Press("ctrl+p", [](const Controls& tree) { return Find(tree, "label", "Print to File"); })) << Err();
  Screenshot("lock-owner-print-dialog.png");
  EXPECT_TRUE(Click("push button", "Cancel", [](const Controls& tree) { return !Find(tree, "label", "Print to File"); }))
      << Err();
  EXPECT_TRUE(Click("push button", "Share", [](const Controls& tree) {
    return std::any_of(tree.begin(), tree.end(), [](const Control& n) {
      return n.role == "push button" && n.name == "Print" && n.states.find("disabled") == std::string::npos;
    });
  })) << "Share's Print is greyed for the owner: " << Err();
  Screenshot("lock-owner-print-offered.png");
  Stop();
}

}  // namespace
}  // namespace folivo::view::leading_back_window_test
