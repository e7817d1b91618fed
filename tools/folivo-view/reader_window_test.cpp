// The reader's tools as a user uses them, under the tests' X server in a
// session of its own (a session bus with its accessibility bus, so that
// the controls are found by their names as a screen reader finds them),
// in the app's window and in the one-document window:
//   - Printing: Share, Print, GTK's print dialog, Print to File, a range
//     or the current page (and copies), Print. The file written holds the
//     document itself: its text as pdftotext reads it from the original,
//     each page drawn as pdftoppm draws the original's, once a copy.
//   - A highlight made and not saved is printed (flattened into the page)
//     while the user's file keeps its bytes until the window saves it.
//   - The paragraph editor's undo sheet offers its undo in words.
// FOLIVO_VIEW_TEST_SCREENSHOTS names a folder for the screens to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_documents.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_walk.h"
#include "tools/folivo-view/window_walk_support.h"

namespace folivo::view::reader_window_test {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::XServer;
using walk_support::Grid;
using walk_support::LastGrid;

using walk::Control;
using walk::Controls;

using walk::PageCount;

// pdftoppm's pixels of one page at 50 dpi.
std::string PagePixels(const fs::path& file, int page) {
  std::string out;
  RunProgram({"pdftoppm", "-r", "50", "-f", std::to_string(page), "-l", std::to_string(page), file.string()}, &out);
  return folivo::testing::PnmPixels(out);
}

bool Yellow(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 120; }
// Pixels of the area (clipped to the image) that pass, and that pass now
// and did not before.
int CountPixels(const platform::Image& image, int x0, int y0, int x1, int y1,
                const std::function<bool(const std::uint8_t*)>& wanted) {
  int count = 0;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min<int>(x1, static_cast<int>(image.width())), y1 = std::min<int>(y1, static_cast<int>(image.height()));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (wanted(image.rgba().data() + 4ull * (static_cast<std::size_t>(y) * image.width() + x))) ++count;
  return count;
}
int NewPixels(const platform::Image& before, const platform::Image& now, int x0, int y0, int x1, int y1,
              const std::function<bool(const std::uint8_t*)>& wanted) {
  if (before.width() != now.width() || before.height() != now.height()) return 0;
  const std::ptrdiff_t shift = now.rgba().data() - before.rgba().data();
  return CountPixels(before, x0, y0, x1, y1, [&](const std::uint8_t* p) { return !wanted(p) && wanted(p + shift); });
}
// pdftoppm's drawing of page 1 at 72 dpi as an image.
platform::Image DrawnPage(const fs::path& file, const fs::path& png_stem) {
  if (RunProgram({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-png", "-singlefile", file.string(), png_stem.string()}) !=
      0)
    return {};
  return platform::Image::Read(png_stem.string() + ".png");
}

class ReaderWindow : public ::testing::Test, protected walk::Session {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BeginSession({"pdftotext", "pdftoppm", "pdfinfo"}));
  }
  void TearDown() override { EndSession(); }

  // The document (a file of the corpus, copied as report.pdf into the
  // documents folder, where Print to File writes) in the app's window
  // (handed to it by a second folivo-view) or in the one-document window
  // at that page; on screen once Share is there. A file of the corpus
  // where there is none skips the test (called through
  // FOLIVO_ASSERT_OR_SKIPPED).
  void Open(bool app_window, int page, const std::string& file = "pdfjs/test/pdfs/issue3214.pdf") {
    fs::path source = file;
    if (!source.is_absolute()) {
      FOLIVO_CORPUS_OR_SKIP(corpus);
      source = corpus / file;
    }
    document_ = home_ / "Documents/report.pdf";
    fs::copy_file(source, document_);
    fs::permissions(document_, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> arguments;
    if (!app_window) arguments = {"--document", document_.string(), "--page", std::to_string(page)};
    ASSERT_FALSE(StartApp(arguments, app_window ? walk::AnyAppTitle() : walk::DocumentTitle(document_)).empty());
    if (app_window) {
      ASSERT_TRUE(HandToApp(document_));
    }
    ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "push button", "Share"); }, 30)) << Err();
  }

  // Share, Print, Print to File in GTK's dialog, the range chosen (empty:
  // the current page), Print; the file written, once it is whole: the
  // copy the dialog proposes beside the document, "report (printed).pdf",
  // the document's own bytes left as they were.
  // With keys, Ctrl+P opens the dialog instead; copies > 1 is typed into
  // the dialog's Copies.
  fs::path PrintToFile(const std::string& range, const std::string& shot, bool keys = false, int copies = 1) {
    if (keys) {
      RunProgram({"xdotool", "key", "ctrl+p"});
      EXPECT_TRUE(Until([](const Controls& tree) { return Find(tree, "label", "Print to File"); })) << Err();
    } else {
      EXPECT_TRUE(Click("push button", "Share", [&] { return Shows("push button", "Print"); })) << Err();
      EXPECT_TRUE(Click("push button", "Print", [&] { return Shows("label", "Print to File"); })) << Err();
    }
    EXPECT_TRUE(Click("label", "Print to File", [&] { return Shows("push button", "Print"); })) << Err();
    if (range.empty()) {
      EXPECT_TRUE(Click("check box", "Current Page", [&] { return Shows("check box", "Current Page", "checked"); }))
          << Err();
    } else {
      EXPECT_TRUE(Click("check box", "Pages:", [&] { return Shows("check box", "Pages:", "checked"); })) << Err();
      EXPECT_TRUE(Click("text", "GtkEntry", [&] { return Shows("text", "GtkEntry", "focused"); })) << Err();
      RunProgram({"xdotool", "type", "--delay", "50", range});
    }
    if (copies > 1) {
      // Its text, left of its - and + buttons, chosen whole and typed over;
      // Tab leaves it, which takes the number.
      const std::string wanted = std::to_string(copies);
      bool typed = false;
      for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        const Controls tree = Tree();
        const Control* spin = Find(tree, "spin button", "Copies:");
        EXPECT_NE(spin, nullptr) << Err();
        if (!spin) break;
        RunProgram({"xdotool", "mousemove", "--sync", std::to_string(spin->x + 10),
                    std::to_string(spin->y + spin->height / 2), "click", "1"});
        RunProgram({"xdotool", "key", "ctrl+a"});
        RunProgram({"xdotool", "type", "--delay", "50", wanted});
        RunProgram({"xdotool", "key", "Tab"});
        typed = Until([&](const Controls& now) {
          return std::any_of(now.begin(), now.end(), [&](const Control& n) {
            return n.role == "spin button" && n.name == "Copies:" && n.value == wanted;
          });
        }, 10);
      }
      EXPECT_TRUE(typed) << "the dialog's Copies did not take " << wanted;
    }
    Screenshot(shot);
    const fs::path printed = home_ / "Documents/report (printed).pdf";
    const std::string original = ReadIfPresent(document_);
    EXPECT_TRUE(Click("push button", "Print", [&] {
      return !Shows("label", "Print to File") && PageCount(printed) > 0;
    })) << Err();
    EXPECT_TRUE(ReadIfPresent(document_) == original) << "the print wrote over the open document";
    return printed;
  }

  // Ctrl+P after a print: the dialog as it was left, Print to File chosen
  // with the file it wrote (its File button shows before any click), and
  // Reverse offered.
  void ReopenAsLeft(const std::string& shot) {
    RunProgram({"xdotool", "key", "ctrl+p"});
    ASSERT_TRUE(Until([](const Controls& tree) {
      return std::any_of(tree.begin(), tree.end(), [](const Control& n) {
        return n.role == "push button" && n.name.ends_with("report (printed).pdf");
      });
    })) << "Print to File and its file were forgotten: " << Err();
    Screenshot(shot);
    EXPECT_TRUE(Shows("check box", "Reverse")) << "Reverse is not offered: " << Err();
  }

  // The printed file's pages against the original's: the same text, and
  // the same pixels (30 dB or more).
  void ExpectPages(const fs::path& printed, const std::vector<int>& pages) {
    ASSERT_EQ(PageCount(printed), static_cast<int>(pages.size()));
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const int page = static_cast<int>(i) + 1;
      EXPECT_EQ(walk::PdfText(printed, page), walk::PdfText(document_, pages[i])) << "page " << pages[i];
      EXPECT_FALSE(walk::PdfText(printed, page).empty());
      EXPECT_GE(folivo::testing::PixelPsnr(PagePixels(printed, page), PagePixels(document_, pages[i])), 30)
          << "page " << pages[i];
    }
  }

  fs::path document_;
};

using PrintWindow = ReaderWindow;

TEST_F(PrintWindow, TheAppsWindowPrintsARangeToAFileAsTheDocumentItself) {
  FOLIVO_ASSERT_OR_SKIPPED(Open(true, 1));
  const fs::path printed = PrintToFile("2-3", "print-app-range.png");
  ASSERT_NO_FATAL_FAILURE(ExpectPages(printed, {2, 3}));
  ASSERT_NO_FATAL_FAILURE(ReopenAsLeft("print-app-again.png"));
  EXPECT_TRUE(Click("push button", "Cancel", [&] { return !Shows("label", "Print to File"); })) << Err();
}

// Print to File aimed by the user at the open document itself, through
// GTK's file chooser and its Replace: the print is refused in words, the
// document keeps its bytes, and the window, which watches its file, sees
// no change to take.
TEST_F(PrintWindow, APrintAimedAtTheOpenDocumentIsRefusedAndTheFileKeepsItsBytes) {
  FOLIVO_ASSERT_OR_SKIPPED(Open(true, 1));
  const std::string original = ReadIfPresent(document_);
  const auto listing = [&] {
    std::string text;
    for (const Control& n : Tree()) text += n.role + " \"" + n.name + "\"\n";
    return text;
  };
  RunProgram({"xdotool", "key", "ctrl+p"});
  ASSERT_TRUE(Until([](const Controls& tree) { return Find(tree, "label", "Print to File"); })) << Err();
  ASSERT_TRUE(Click("label", "Print to File", [&] { return Shows("push button", "Print"); })) << Err();
  // The file's button, named by the file it proposes, opens the chooser
  // with that name chosen in its Name field; the open file's name is
  // typed over it.
  // (Its name is the file's path, shortened at its start to fit.)
  bool chooser = false;
  for (int attempt = 0; attempt < 3 && !chooser; ++attempt) {
    const Controls tree = Tree();
    const auto file = std::find_if(tree.begin(), tree.end(), [](const Control& n) {
      return n.role == "push button" && n.name.ends_with("report (printed).pdf") && n.width > 0;
    });
    if (file == tree.end()) continue;
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(file->x + file->width / 2),
                std::to_string(file->y + file->height / 2), "click", "1"});
    chooser = Until([](const Controls& t) { return Find(t, "push button", "Select") != nullptr; }, 40);
  }
  ASSERT_TRUE(chooser) << listing() << Err();
  RunProgram({"xdotool", "key", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "50", "report.pdf"});
  RunProgram({"xdotool", "key", "Return"});
  ASSERT_TRUE(Click("push button", "Replace", [&] {
    return Until(
        [](const Controls& t) {
          return std::any_of(t.begin(), t.end(), [](const Control& n) {
            return n.role == "push button" && (n.name == "report.pdf" || n.name.ends_with("/report.pdf")) &&
                   n.width > 0;
          });
        },
        1);
  })) << listing() << Err();
  Screenshot("print-over-open-file.png");
  // Print, and GTK's own question whether to replace the file, answered
  // Replace as the user means it.
  const std::string refused =
      "The printed copy cannot replace a document that is open. Print to a file of another name.";
  ASSERT_TRUE(Click("push button", "Print", [&] { return Shows("push button", "Replace"); }))
      << listing() << Err();
  ASSERT_TRUE(Click("push button", "Replace", [&] { return Shows("label", refused); })) << listing() << Err();
  Screenshot("print-over-open-file-refused.png");
  EXPECT_TRUE(ReadIfPresent(document_) == original) << "the print wrote over the open document";
  EXPECT_FALSE(Shows("label", "The File Changed on Disk")) << Err();
}

// Two copies of pages 2-3 to a file, collated as the dialog offers: the
// file holds the pages twice, 2, 3, 2, 3, each its page's text and
// drawing (GTK's file printer leaves the copies to the job, which puts
// them in the file once, not twice over), and once the job ends the share
// and print folders in the cache are empty.
TEST_F(PrintWindow, TwoCopiesPrintedToAFileGiveTheirPagesTwice) {
  FOLIVO_ASSERT_OR_SKIPPED(Open(true, 1));
  const fs::path printed = PrintToFile("2-3", "print-two-copies.png", false, 2);
  ASSERT_NO_FATAL_FAILURE(ExpectPages(printed, {2, 3, 2, 3}));
  const auto empty = [](const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder)) return true;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
      if (entry.is_regular_file() || (entry.is_directory() && entry.path().filename().string().rfind("share-", 0) == 0))
        return false;
    return !error;
  };
  EXPECT_TRUE(XServer::Shared().WaitFor([&] {
    return empty(home_ / ".cache/folivo/tmp/flattening_temp_dir") && empty(home_ / ".cache/folivo/print");
  })) << "the job left its files in the cache";
  Screenshot("print-two-copies-done.png");
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"pdftoppm", "-r", "30", "-png", printed.string(), (fs::path(shots) / "print-two-copies-page").string()});
}

TEST_F(PrintWindow, TheDocumentWindowPrintsTheCurrentPageToAFile) {
  FOLIVO_ASSERT_OR_SKIPPED(Open(false, 3));
  const fs::path printed = PrintToFile("", "print-window-current.png");
  ASSERT_NO_FATAL_FAILURE(ExpectPages(printed, {3}));
  // Ctrl+P again, the dialog as it was left: Reverse checked, pages 2-3
  // come out 3, 2 (over the last copy, which GTK asks to replace).
  ASSERT_NO_FATAL_FAILURE(ReopenAsLeft("print-again.png"));
  ASSERT_TRUE(Click("check box", "Reverse", [&] { return Shows("check box", "Reverse", "checked"); }))
      << "Reverse is not offered: " << Err();
  ASSERT_TRUE(Click("check box", "Pages:", [&] { return Shows("check box", "Pages:", "checked"); })) << Err();
  ASSERT_TRUE(Click("text", "GtkEntry", [&] { return Shows("text", "GtkEntry", "focused"); })) << Err();
  RunProgram({"xdotool", "type", "--delay", "50", "2-3"});
  Screenshot("print-again-reversed.png");
  const std::string original = ReadIfPresent(document_);
  ASSERT_TRUE(Click("push button", "Print", [&] { return Shows("push button", "Replace"); })) << Err();
  EXPECT_TRUE(Click("push button", "Replace", [&] {
    return !Shows("label", "Print to File") && PageCount(printed) == 2 &&
           walk::PdfText(printed, 1) == walk::PdfText(document_, 3);
  })) << Err();
  ASSERT_NO_FATAL_FAILURE(ExpectPages(printed, {3, 2}));
  EXPECT_TRUE(ReadIfPresent(document_) == original) << "the print wrote over the open document";
}

// A highlight dragged over the title and not saved: Ctrl+P, Print to File
// prints it (flattened into the page: pdftoppm draws it yellow where it
// was made, with the page's text as before), the print saves nothing (the
// file keeps its bytes and the cache keeps no copy), and the document
// still has the highlight to save: the window saves it as it closes.
TEST_F(PrintWindow, AHighlightNotYetSavedIsPrintedAndTheFileIsLeftAlone) {
  const std::optional<std::string> python = folivo::testing::PythonWith("pikepdf");
  if (!python) GTEST_SKIP() << "python3-pikepdf is not installed";
  ASSERT_NO_FATAL_FAILURE(Open(false, 1, (folivo::testing::SourceDir() / "samples/sample.pdf").string()));
  const std::string original = ReadIfPresent(document_);
  ASSERT_TRUE(Click("push button", "Comments", [&] { return Shows("push button", "Highlight"); })) << Err();
  ASSERT_TRUE(Click("push button", "Highlight", [&] { return Shows("label", "Select text to highlight it"); }))
      << Err();
  const platform::Image before = XServer::Shared().WaitStill();
  RunProgram({"xdotool", "mousemove", "--sync", "100", "125", "mousedown", "1"});
  for (int x = 150; x <= 450; x += 50) RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), "125"});
  RunProgram({"xdotool", "mouseup", "1"});
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] { return NewPixels(before, ScreenTopLeft(800, 900), 100, 105, 450, 145, Yellow) > 300; }, 60))
      << "the words were not highlighted: " << Err();
  Screenshot("print-highlight-made.png");
  XServer::Shared().WaitStill();
  const fs::path printed = PrintToFile("", "print-highlight-dialog.png", true);
  ASSERT_EQ(PageCount(printed), 1) << Err();
  EXPECT_EQ(walk::PdfText(printed, 1), walk::PdfText(document_, 1));
  // Yellow where the title is, over the original's drawing; nothing new
  // anywhere else.
  const platform::Image drawn = DrawnPage(printed, dir_.path() / "printed");
  const platform::Image plain = DrawnPage(document_, dir_.path() / "original");
  ASSERT_FALSE(drawn.empty());
  ASSERT_FALSE(plain.empty());
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    fs::copy_file(dir_.path() / "printed.png", fs::path(shots) / "print-highlight-printed.png",
                  fs::copy_options::overwrite_existing);
  const int width = static_cast<int>(drawn.width()), height = static_cast<int>(drawn.height());
  EXPECT_GT(NewPixels(plain, drawn, 0, 0, width, height / 8, Yellow), 300);
  EXPECT_LT(NewPixels(plain, drawn, 0, height / 8, width, height, Yellow), 20);
  EXPECT_TRUE(ReadIfPresent(document_) == original) << "printing saved the file";
  EXPECT_TRUE(XServer::Shared().WaitFor([&] {
    std::error_code error;
    const fs::path cache = home_ / ".cache/folivo/print";
    return !fs::exists(cache) || fs::is_empty(cache, error);
  })) << "the printed copy was left in the cache";
  // Still to save: the window's close saves the highlight, with its
  // appearance.
  RunProgram({"xdotool", "key", "ctrl+w"});
  int status = 0;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 400)) << Err();
  app_ = 0;
  std::string out, err;
  RunProgram({*python, "-c",
              "import pikepdf, sys\n"
              "pdf = pikepdf.open(sys.argv[1])\n"
              "for a in pdf.pages[0].obj.get('/Annots', []):\n"
              "    if str(a.get('/Subtype')) != '/Highlight': continue\n"
              "    ap = a.get('/AP')\n"
              "    print(str(a.get('/Subtype')), ap is not None and isinstance(ap.get('/N'), pikepdf.Stream))\n",
              document_.string()},
             &out, {}, &err);
  EXPECT_EQ(out, "/Highlight True\n") << err;
}

// The page grid's toolbar in both windows, as a user meets it (Ctrl+Shift+O
// into the grid, a click on a page): Rotate Left and Rotate Right turn the
// selected page (the grid's grey shows above it, where the upright page
// stood), Delete deletes it, and Ctrl+Z takes each back. A last Rotate Left
// is saved as the window closes: the file has its pages, that one turned
// counter-clockwise (270) and the others upright.
using OrganiseButtonsWindow = ReaderWindow;

TEST_F(OrganiseButtonsWindow, EachToolbarButtonEditsTheSelectedPageAndCtrlZTakesItBack) {
  const std::optional<std::string> python = folivo::testing::PythonWith("pikepdf");
  if (!python) GTEST_SKIP() << "python3-pikepdf is not installed";
  const fs::path source = dir_.path() / "letters.pdf";
  std::ofstream(source, std::ios::binary) << window_test_documents::OutlinedPdf();
  reports_ = true;
  for (const bool app_window : {true, false}) {
    SCOPED_TRACE(app_window ? "the app's window" : "the one-document window");
    ASSERT_NO_FATAL_FAILURE(Open(app_window, 1, source.string()));
    Grid grid;
    const std::string out = (dir_.path() / "out").string();
    const auto until = [&](const std::function<bool(const Grid&)>& wanted) {
      return XServer::Shared().WaitFor([&] { return LastGrid(ReadIfPresent(out), &grid) && wanted(grid); }, 300);
    };
    RunProgram({"xdotool", "key", "ctrl+shift+o"});
    ASSERT_TRUE(until([](const Grid& g) { return g.pages == 6 && g.centres.size() == 6; })) << Err();
    // The second page lies on its side, or stands upright.
    const auto grey_above = [&] {
      return walk_support::GreyAboveThumbnail(platform::ui::testing::ScreenTopLeft(1280, 1024), grid.centres.at(1));
    };
    const auto turned = [&] { return grey_above() > 81 * 40 * 9 / 10; };
    const auto upright = [&] { return grey_above() < 81 * 40 / 10; };
    const auto select_second = [&] {
      const auto [x, y] = grid.centres.at(1);
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
      return until([](const Grid& g) { return g.selected == "1"; });
    };
    ASSERT_TRUE(select_second()) << ReadIfPresent(out);
    ASSERT_TRUE(XServer::Shared().WaitFor(upright, 200)) << "the page does not stand upright at first";
    for (const char* button : {"Rotate Left", "Rotate Right"}) {
      SCOPED_TRACE(button);
      ASSERT_TRUE(Click("push button", button, turned)) << Err();
      Screenshot(std::string("organise-") + (app_window ? "app-" : "window-") + button + ".png");
      RunProgram({"xdotool", "key", "ctrl+z"});
      ASSERT_TRUE(XServer::Shared().WaitFor(upright, 200)) << "Ctrl+Z did not turn the page back";
    }
    ASSERT_TRUE(Click("push button", "Delete", [&] { return LastGrid(ReadIfPresent(out), &grid) && grid.pages == 5; }))
        << Err();
    Screenshot(std::string("organise-") + (app_window ? "app" : "window") + "-deleted.png");
    RunProgram({"xdotool", "key", "ctrl+z"});
    ASSERT_TRUE(until([](const Grid& g) { return g.pages == 6; })) << "Ctrl+Z did not bring the page back";
    ASSERT_TRUE(select_second()) << ReadIfPresent(out);
    ASSERT_TRUE(Click("push button", "Rotate Left", turned)) << Err();
    XServer::Shared().WaitStill();
    // Closed, the window saves the edit.
    RunProgram({"xdotool", "key", "ctrl+w"});
    int status = 0;
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 400)) << Err();
    app_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Err();
    std::string rotations, err;
    RunProgram({*python, "-c",
                "import pikepdf, sys\n"
                "pdf = pikepdf.open(sys.argv[1])\n"
                "print(' '.join(str(int(p.obj.get('/Rotate', 0))) for p in pdf.pages))\n",
                document_.string()},
               &rotations, {}, &err);
    EXPECT_EQ(rotations, "0 270 0 0 0 0\n") << err;
    fs::remove(document_);
  }
}

// Run with the paragraph editor's window tests (FOLIVO_EDIT_WINDOW_TEST):
// a paragraph edited, Done, then Ctrl+Z: the toast says "Undid Text Edit",
// not the text's key.
class ParagraphUndoWindow : public ReaderWindow {};

TEST_F(ParagraphUndoWindow, TheUndoneEditIsNamedInWords) {
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit a paragraph in the window";
  // With the report lines: the toast is caught as it is posted.
  reports_ = true;
  FOLIVO_ASSERT_OR_SKIPPED(
      Open(false, 1, "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf"));
  RunProgram({"xdotool", "mousemove", "--sync", "400", "700", "click", "1"});
  RunProgram({"xdotool", "key", "e"});
  ASSERT_TRUE(Until([](const Controls& tree) {
    return std::any_of(tree.begin(), tree.end(), [](const Control& n) { return n.name == "Edit PDF"; });
  })) << Err();
  // The first paragraph, near the page's top: the editor's toolbar comes
  // up at the bottom once it is open, and goes with Done.
  const auto editor_open = [](const Controls& tree) {
    return walk::Named(tree, "Paragraph editor") && walk::FindShown(tree, "push button", "Bold");
  };
  // The editing mode's name shows before its page takes taps: the tap
  // goes again (a bounded number of times) while no editor came; a second
  // tap in an open editor only places the caret.
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    RunProgram({"xdotool", "mousemove", "--sync", "300", "130", "click", "1"});
    opened = Until(editor_open, 200);
  }
  ASSERT_TRUE(opened) << "no editor opened over the paragraph: " << Err();
  // The editor's web page takes the keys once it has drawn (it tells no
  // screen reader it is ready).
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "type", "--delay", "40", " newword"});
  XServer::Shared().WaitStill();
  // A commit under way takes no second Done, so Done is asked again while
  // the editor is still up.
  bool done = false;
  for (int attempt = 0; attempt < 3 && !done; ++attempt) {
    RunProgram({"xdotool", "key", "ctrl+Return"});
    done = Until([&](const Controls& tree) { return !editor_open(tree); }, 200);
  }
  ASSERT_TRUE(done) << "the editor stayed open: " << Err();
  RunProgram({"xdotool", "key", "ctrl+z"});
  ASSERT_TRUE(WaitForReport("toast Undid Text Edit\n")) << Out() << Err();
  Screenshot("paragraph-undone.png");
  for (const Control& n : Tree()) EXPECT_EQ(n.name.find("IDS"), std::string::npos) << n.name;
}

}  // namespace
}  // namespace folivo::view::reader_window_test
