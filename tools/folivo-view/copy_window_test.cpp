// Copies and changes through the windows as a user starts them (the app's,
// `folivo-view FILE` as `folivo view FILE` opens it, and `folivo-view
// --document FILE`), under the tests' X server in
// a session of the test's own (a session bus with its accessibility bus,
// so that the controls are found by their names as a screen reader finds
// them), with real keys and clicks:
//   - every way to a copy (Ctrl+S, Share's Save a Copy, the close alert's
//     "Save a Copy…", the changed file's "Save My Edits as a Copy…"),
//     read-only and not, after the window followed a changed file and
//     not: the copy, read back with pikepdf, holds the window's page edits;
//     the open file and the other program's file keep their bytes
//     (sha256); the name proposed is the copy's own, and the open file
//     chosen (or a link to it) is refused in words;
//   - a document whose rights forbid changes, in both windows: R, Delete,
//     E and the page grid each refused in the lock's words, the file's
//     bytes as they were;
//   - a document opened with its password printed to a file: its pages;
//   - a file that cannot show (cut short, empty) handed over, and the open
//     file emptied: the document stays on show, and the window follows
//     the file once it is whole again;
//   - attachments of one name: each row opens its own file.
// FOLIVO_VIEW_TEST_SCREENSHOTS names a folder for the screens to look at.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::copy_window_test {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::RunProgram;
using platform::ui::testing::XServer;
using window_test_session::Sha256;

// count pages of width x height points, each "Page N of COUNT" (the size
// and the count tell the files apart).
std::string NumberedPages(int count, int width = 612, int height = 792) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string ops = "BT /F1 36 Tf 72 " + std::to_string(height - 120) + " Td (Page " + std::to_string(i + 1) +
                            " of " + std::to_string(count) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return folivo::testing::WritePdf(objects);
}

void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// What a "shown page" line says.
struct Shown {
  int page = 0;
  double width = 0, height = 0;
  bool landscape() const { return width > height; }
};

class CopyWindow : public ::testing::Test, protected walk::Session {
 protected:
  void SetUp() override {
    reports_ = true;
    FOLIVO_ASSERT_OR_SKIPPED(BeginSession({"sha256sum", "qpdf", "pdftotext"}, {"Documents"}));
    python_ = folivo::testing::PythonWith("pikepdf").value_or("");
    if (python_.empty()) GTEST_SKIP() << "no Python with pikepdf to read the copies back";
  }
  void TearDown() override { EndSession(); }

  // folivo-view started with arguments as a user starts it (a file alone:
  // the app's window, as `folivo view FILE` opens it), its window (titled
  // as title matches) at the screen's origin, and a page shown.
  void Start(const std::vector<std::string>& arguments, const std::string& title) {
    mark_ = 0;
    window_ = StartApp(arguments, title);
    ASSERT_FALSE(window_.empty()) << Err();
    ASSERT_TRUE(WaitShown([](const Shown&) { return true; })) << Err();
    // The first line is the caller's to weigh too.
    mark_ = 0;
  }
  // A "shown page" line past the last one waited for that meets the test.
  bool WaitShown(const std::function<bool(const Shown&)>& test) {
    return walk::WaitUntil(
        [&] {
          const std::string out = Out();
          for (std::size_t at = out.find("shown page ", mark_); at != std::string::npos;
               at = out.find("shown page ", at + 1)) {
            Shown s;
            double zoom, dpi, x, y, left, top;
            if (std::sscanf(out.c_str() + at, "shown page %d zoom %lf dpi %lf offset %lf %lf rect %lf %lf %lf %lf",
                            &s.page, &zoom, &dpi, &x, &y, &left, &top, &s.width, &s.height) == 9 &&
                test(s)) {
              mark_ = at + 1;
              return true;
            }
          }
          return false;
        },
        1200);
  }
  void Keys(std::initializer_list<const char*> keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    for (const char* key : keys) walk::PressKeys(key);
  }
  // A node of the tree named text, whatever its role (an alert's message).
  bool ShowsText(const std::string& text) const {
    return Until([&](const walk::Controls& tree) { return walk::Named(tree, text); });
  }
  // A click on the control once it stands still where it is drawn (two
  // reads of the tree alike: an alert is centred on its window after it
  // shows, and a click before lands beside); again, a bounded number of
  // times, until done says the click took.
  bool ClickStill(const std::string& role, const std::string& label, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::optional<walk::Control> control, last;
      walk::WaitUntil(
          [&] {
            const walk::Controls tree = Tree();
            const walk::Control* found = Find(tree, role, label);
            const bool still = found && last && found->x == last->x && found->y == last->y;
            last = found ? std::optional<walk::Control>(*found) : std::nullopt;
            if (still) control = last;
            return still;
          },
          40);
      if (control && walk::ClickOn(*control) && walk::WaitUntil(done, 100)) return true;
    }
    return false;
  }
  // Whether an alert (or dialog) of that title shows: now, or within a
  // wait. Its window is titled by it, "— Folivo" after it or not.
  static std::string AlertTitle(const std::string& title) {
    std::string pattern = walk::TitleOf(title);
    return pattern.substr(0, pattern.size() - std::string(walk::kTitleEnd).size() - 1) + "(" + walk::kTitleEnd + ")?$";
  }
  static bool Gone(const std::string& title) { return XServer::Shared().WaitForWindow(AlertTitle(title), 1).empty(); }
  static bool Up(const std::string& title) { return !XServer::Shared().WaitForWindow(AlertTitle(title), 600).empty(); }
  // The alert titled so, its message said, taken away by its button.
  void Answer(const std::string& title, const std::string& message, const std::string& button) {
    if (!Up(title)) Screenshot("copies-no-alert.png");
    ASSERT_TRUE(Up(title)) << "no alert " << title << ": " << Err();
    if (!message.empty()) {
      EXPECT_TRUE(ShowsText(message)) << title << " does not say: " << message;
    }
    Screenshot("copies-" + title.substr(0, title.find(' ')) + ".png");
    ASSERT_TRUE(ClickStill("push button", button, [&] { return Gone(title); })) << "no " << button << " in " << title;
  }

  // In the save chooser once it shows: the name typed over the one it
  // proposes (none typed: the proposal kept), then Return; a file of that
  // name already there is replaced when the chooser asks.
  void SaveCopyAs(const std::string& name, bool replace = false) {
    const std::string dialog = XServer::Shared().WaitForWindow(AlertTitle("Save a Copy"), 600);
    if (dialog.empty()) Screenshot("copies-no-chooser.png");
    ASSERT_FALSE(dialog.empty()) << "no save chooser: " << Err();
    RunProgram({"xdotool", "windowfocus", "--sync", dialog});
    XServer::Shared().WaitStill(1280, 1024);
    Screenshot("copies-save-chooser.png");
    if (!name.empty()) {
      walk::PressKeys("ctrl+a");
      walk::Type(name, 20);
    }
    walk::PressKeys("Return");
    if (replace) {
      ASSERT_TRUE(ClickStill("push button", "Replace", [] { return Gone("Save a Copy"); }))
          << "the chooser asked nothing";
    } else {
      ASSERT_TRUE(walk::WaitUntil([] { return Gone("Save a Copy"); }, 600)) << "the chooser stayed";
    }
  }
  // Each page's /Rotate (0 where it has none) of the file as pikepdf reads
  // it ("" when it cannot be read).
  std::string Rotations(const fs::path& pdf) const {
    const std::string out = walk::Pikepdf(
        python_, "p = pikepdf.open(sys.argv[1])\nprint(' '.join(str(int(g.obj.get('/Rotate', 0))) for g in p.pages))",
        pdf);
    return out.substr(0, out.find('\n'));
  }
  // The rotations a copy waited for holds (read once the file is whole).
  bool CopyHolds(const fs::path& copy, const std::string& rotations) const {
    return walk::WaitUntil([&] { return Rotations(copy) == rotations; }, 400);
  }
  // The app's exit code (-1 when it did not end).
  int Exit() {
    int status = 0;
    if (!walk::WaitUntil([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 600)) return -1;
    app_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path documents_ = home_ / "Documents";
  std::string window_, python_;
  std::size_t mark_ = 0;
};

constexpr char kSaveFailed[] = "Your Changes Could Not Be Saved";
constexpr char kChanged[] = "The File Changed on Disk";

// folivo-view --document x.pdf --read-only, its first page turned: Ctrl+S
// proposes "x (copy).pdf" in Documents, and Return writes it with the
// turn; x.pdf itself and a link to it, chosen as the copy's place, are
// refused in words; the close's alert offers "Save a Copy…", whose copy
// holds the turn too. x.pdf keeps its bytes throughout.
TEST_F(CopyWindow, AReadOnlyWindowsCopiesHoldItsEditsAndNeverLandOnItsFile) {
  const fs::path file = documents_ / "x.pdf";
  Write(file, NumberedPages(5));
  fs::create_symlink(file, documents_ / "link.pdf");
  const std::string before = Sha256(file);
  ASSERT_NO_FATAL_FAILURE(
      Start({"--document", file.string(), "--read-only"}, walk::DocumentTitle(file)));
  Keys({"r"});
  ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 1 && s.landscape(); })) << Out();
  Keys({"ctrl+s"});
  ASSERT_NO_FATAL_FAILURE(SaveCopyAs(""));
  EXPECT_TRUE(CopyHolds(documents_ / "x (copy).pdf", "90 0 0 0 0")) << Rotations(documents_ / "x (copy).pdf");
  EXPECT_EQ(Sha256(file), before);
  for (const char* open : {"x.pdf", "link.pdf"}) {
    SCOPED_TRACE(open);
    Keys({"ctrl+s"});
    ASSERT_NO_FATAL_FAILURE(SaveCopyAs(open, true));
    ASSERT_NO_FATAL_FAILURE(Answer("Unable to Save",
                                   std::string("The copy could not be written to ~/Documents: ") + open +
                                       " is the document open here, which a copy never replaces. Save the copy "
                                       "under another name.",
                                   "OK"));
    EXPECT_EQ(Sha256(file), before);
    EXPECT_TRUE(fs::is_symlink(documents_ / "link.pdf"));
  }
  Keys({"ctrl+w"});
  ASSERT_TRUE(Up(kSaveFailed)) << Err();
  ASSERT_TRUE(ClickStill("push button", "Save a Copy\u2026", [] { return Gone(kSaveFailed); })) << Err();
  ASSERT_NO_FATAL_FAILURE(SaveCopyAs("closing.pdf"));
  EXPECT_TRUE(CopyHolds(documents_ / "closing.pdf", "90 0 0 0 0")) << Rotations(documents_ / "closing.pdf");
  Keys({"ctrl+w"});
  ASSERT_NO_FATAL_FAILURE(Answer(kSaveFailed, "", "Close Without Saving"));
  EXPECT_EQ(Exit(), 2) << Err();
  EXPECT_EQ(Sha256(file), before) << "the read-only file was written";
}

// The app's window on x.pdf, its first page turned: Share, Share File, the
// original document, Save a Copy proposes "x (copy).pdf", written with the
// turn while x.pdf keeps its bytes (nothing is saved into it first).
// Another program then copies other.pdf over x.pdf: "Save My Edits as a
// Copy…" writes the window's document with its turn, not other.pdf's
// bytes, and says no failure; the close asks, x.pdf stays other.pdf.
TEST_F(CopyWindow, ShareAndTheChangedFilesCopiesHoldTheEditsAndSaveNothing) {
  const fs::path file = documents_ / "x.pdf";
  Write(file, NumberedPages(5));
  const std::string before = Sha256(file);
  ASSERT_NO_FATAL_FAILURE(Start({file.string()}, walk::DocumentTitle(file)));
  Keys({"r"});
  ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 1 && s.landscape(); })) << Out();
  ASSERT_TRUE(Click("push button", "Share", [&] { return Shows("push button", "Share File"); })) << Err();
  const std::string original = "Original Document, Comments and form fields stay editable.";
  ASSERT_TRUE(Click("push button", "Share File", [&] { return Shows("list item", original); })) << Err();
  ASSERT_TRUE(Click("list item", original, [&] { return Shows("push button", "Save a Copy"); })) << Err();
  ASSERT_TRUE(Click("push button", "Save a Copy", [] { return !Gone("Save a Copy"); })) << Err();
  ASSERT_NO_FATAL_FAILURE(SaveCopyAs(""));
  EXPECT_TRUE(CopyHolds(documents_ / "x (copy).pdf", "90 0 0 0 0")) << Rotations(documents_ / "x (copy).pdf");
  EXPECT_EQ(Sha256(file), before) << "the copy saved the edits into the open file first";

  const fs::path other = dir_.path() / "other.pdf";
  Write(other, NumberedPages(8, 842, 595));
  ASSERT_EQ(RunProgram({"cp", other.string(), file.string()}), 0);
  ASSERT_TRUE(Up(kChanged)) << Err();
  Screenshot("copies-changed-on-disk.png");
  ASSERT_TRUE(ClickStill("push button", "Save My Edits as a Copy\u2026", [] { return Gone(kChanged); })) << Err();
  ASSERT_NO_FATAL_FAILURE(SaveCopyAs("edits.pdf"));
  EXPECT_TRUE(CopyHolds(documents_ / "edits.pdf", "90 0 0 0 0")) << Rotations(documents_ / "edits.pdf");
  EXPECT_TRUE(Gone("Unable to Save") && Gone("Error")) << "a failure was said beside the copy";
  EXPECT_EQ(Sha256(file), Sha256(other));
  Keys({"ctrl+w"});
  ASSERT_NO_FATAL_FAILURE(Answer(kSaveFailed, "", "Close Without Saving"));
  EXPECT_EQ(Exit(), 2) << Err();
  EXPECT_NE(Err().find("another program changed the file since it opened here"), std::string::npos) << Err();
  EXPECT_EQ(Sha256(file), Sha256(other)) << "the other program's file was written over";
}

// folivo-view --document x.pdf --page 3: another program writes a 17-page
// file into x.pdf, which the window shows at page 3; that page turned,
// another copies a third file over x.pdf: "Save My Edits as a Copy…" and,
// at the close, "Save a Copy…" each write the 17 pages with page 3 turned,
// and only where chosen: x.pdf stays the other program's, and the close
// still asks after the copies.
TEST_F(CopyWindow, AfterTheWindowFollowedAChangedFileItsCopiesLandOnlyWhereChosen) {
  const fs::path file = documents_ / "x.pdf";
  Write(file, NumberedPages(5));
  ASSERT_NO_FATAL_FAILURE(
      Start({"--document", file.string(), "--page", "3"}, walk::DocumentTitle(file)));
  ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 3; })) << Out();
  {
    std::ofstream in_place(file, std::ios::binary | std::ios::trunc);
    in_place << NumberedPages(17, 842, 595);
  }
  ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 3 && s.landscape(); })) << Out() << Err();
  Keys({"r"});
  ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 3 && !s.landscape(); })) << Out();
  const fs::path other = dir_.path() / "other.pdf";
  Write(other, NumberedPages(55));
  ASSERT_EQ(RunProgram({"cp", other.string(), file.string()}), 0);
  ASSERT_TRUE(Up(kChanged)) << Err();
  ASSERT_TRUE(ClickStill("push button", "Save My Edits as a Copy\u2026", [] { return Gone(kChanged); })) << Err();
  ASSERT_NO_FATAL_FAILURE(SaveCopyAs("edits.pdf"));
  std::string expected = "0 0 90";
  for (int page = 4; page <= 17; ++page) expected += " 0";
  EXPECT_TRUE(CopyHolds(documents_ / "edits.pdf", expected)) << Rotations(documents_ / "edits.pdf");
  EXPECT_EQ(Sha256(file), Sha256(other));
  Keys({"ctrl+w"});
  ASSERT_TRUE(Up(kSaveFailed)) << Err();
  ASSERT_TRUE(ClickStill("push button", "Save a Copy\u2026", [] { return Gone(kSaveFailed); })) << Err();
  ASSERT_NO_FATAL_FAILURE(SaveCopyAs("closing.pdf"));
  EXPECT_TRUE(CopyHolds(documents_ / "closing.pdf", expected)) << Rotations(documents_ / "closing.pdf");
  EXPECT_EQ(Sha256(file), Sha256(other));
  Keys({"ctrl+w"});
  ASSERT_NO_FATAL_FAILURE(Answer(kSaveFailed, "", "Close Without Saving"));
  EXPECT_EQ(Exit(), 2) << Err();
  EXPECT_EQ(Sha256(file), Sha256(other)) << "the other program's file was written over";
}

// A document whose rights forbid changing it (qpdf --modify=none, no
// password to open it), in the one-document window and the app's: R,
// Delete, E (the paragraph editor) and Ctrl+Shift+O (the page grid) are
// each refused in the lock's words, and the file keeps its bytes.
TEST_F(CopyWindow, ADocumentWhoseRightsForbidChangesRefusesEachInWords) {
  const fs::path report = dir_.path() / "report.pdf";
  const fs::path locked = documents_ / "locked.pdf";
  Write(report, NumberedPages(3));
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "", "own", "256", "--modify=none", "--", report.string(), locked.string()}), 0);
  const std::string before = Sha256(locked);
  const std::string refused = "This document does not allow changing it.";
  const struct {
    const char* window;
    std::vector<std::string> arguments;
    std::vector<const char*> keys;
    const char* close;
    int exit;
  } windows[] = {
      {"document window", {"--document", locked.string()}, {"r", "Delete", "e", "ctrl+shift+o"},
       "Escape", 0},
      {"app window", {locked.string()}, {"r", "Delete", "e"}, "ctrl+w", 0},
  };
  for (const auto& window : windows) {
    SCOPED_TRACE(window.window);
    ASSERT_NO_FATAL_FAILURE(Start(window.arguments, walk::DocumentTitle(locked)));
    for (const char* key : window.keys) {
      SCOPED_TRACE(key);
      Keys({key});
      ASSERT_NO_FATAL_FAILURE(Answer("Document Permissions", refused, "OK"));
    }
    Keys({window.close});
    EXPECT_EQ(Exit(), window.exit) << Err();
    EXPECT_EQ(Sha256(locked), before) << "the locked file was changed";
  }
}

// A document opened with its password (qpdf, user password "view"),
// printing at low quality only or with every right: Ctrl+P, Print to File,
// Print writes "NAME (printed).pdf" in Documents with its pages, as
// pdftotext reads them with that password.
TEST_F(CopyWindow, ADocumentOpenedWithItsPasswordPrintsToAFileWithItsPages) {
  const fs::path report = dir_.path() / "report.pdf";
  Write(report, NumberedPages(3));
  for (const char* rights : {"low", "all"}) {
    SCOPED_TRACE(rights);
    const fs::path file = documents_ / (std::string(rights) + ".pdf");
    std::vector<std::string> encrypt = {"qpdf", "--encrypt", "view", "master", "256"};
    if (std::string(rights) == "low") encrypt.push_back("--print=low");
    encrypt.insert(encrypt.end(), {"--", report.string(), file.string()});
    ASSERT_EQ(RunProgram(encrypt), 0);
    ASSERT_NO_FATAL_FAILURE(Start({"--document", file.string(), "--password", "view"}, walk::DocumentTitle(file)));
    Keys({"ctrl+p"});
    ASSERT_TRUE(Click("label", "Print to File", [&] { return Shows("push button", "_Print Print"); }))
        << "no print dialog: " << Err();
    Screenshot(std::string("copies-print-") + rights + ".png");
    const fs::path printed = documents_ / (std::string(rights) + " (printed).pdf");
    std::string text;
    ASSERT_TRUE(Click("push button", "_Print Print", [&] {
      return RunProgram({"pdftotext", "-upw", "view", printed.string(), "-"}, &text) == 0 &&
             text.find("Page 3 of 3") != std::string::npos;
    })) << "no pages printed: " << text << Err();
    for (const char* page : {"Page 1 of 3", "Page 2 of 3"}) EXPECT_NE(text.find(page), std::string::npos) << text;
    EXPECT_TRUE(Gone("Unable to Save") && Gone("Print")) << "a failure was said";
    Keys({"Escape"});
    EXPECT_EQ(Exit(), 0) << Err();
  }
}

// The app's window on b.pdf, then files handed to it that would show nothing (cut
// short before its pages, empty): each is refused in an alert that names
// it, and b.pdf stays on show, its pages drawn.
TEST_F(CopyWindow, AHandedOverFileThatWouldShowNothingLeavesTheOpenDocumentOnShow) {
  const fs::path file = documents_ / "b.pdf";
  const std::string pages = NumberedPages(5);
  Write(file, pages);
  ASSERT_NO_FATAL_FAILURE(Start({file.string()}, walk::DocumentTitle(file)));
  const struct {
    const char* name;
    std::string bytes;
    const char* title;
    const char* message;
  } handed[] = {{"trunc.pdf", pages.substr(0, pages.find("4 0 obj")), "\u201ctrunc.pdf\u201d Cannot Be Shown",
                 "The document is damaged: none of its pages can be read. b.pdf stays open."},
                {"empty.pdf", "", "empty.pdf is not a PDF document.", ""}};
  for (const auto& each : handed) {
    SCOPED_TRACE(each.name);
    Write(dir_.path() / each.name, each.bytes);
    EXPECT_TRUE(HandToApp(dir_.path() / each.name));
    ASSERT_NO_FATAL_FAILURE(Answer(each.title, each.message, "OK"));
    EXPECT_FALSE(XServer::Shared().WaitForWindow(walk::DocumentTitle(file), 1).empty()) << "b.pdf went";
    Keys({"End"});
    ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 5; })) << Out().substr(mark_);
    Keys({"Home"});
    ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 1; })) << Out().substr(mark_);
  }
  Keys({"ctrl+w"});
  EXPECT_EQ(Exit(), 0) << Err();
}

// The app's window on b.pdf, emptied by another program: it stays on show, its
// pages still drawn, no alert; once another writes it whole again the
// window shows the new file.
TEST_F(CopyWindow, AFileEmptiedUnderTheWindowStaysOnShowUntilWholeAgain) {
  const fs::path file = documents_ / "b.pdf";
  Write(file, NumberedPages(5));
  ASSERT_NO_FATAL_FAILURE(Start({file.string()}, walk::DocumentTitle(file)));
  { std::ofstream emptied(file, std::ios::binary | std::ios::trunc); }
  Keys({"End"});
  ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 5 && !s.landscape(); })) << Out().substr(mark_);
  Keys({"Home"});
  ASSERT_TRUE(WaitShown([](const Shown& s) { return s.page == 1 && !s.landscape(); })) << Out().substr(mark_);
  XServer::Shared().WaitStill(1280, 1024);
  Screenshot("copies-emptied-file-still-shown.png");
  {
    std::ofstream whole(file, std::ios::binary | std::ios::trunc);
    whole << NumberedPages(8, 842, 595);
  }
  ASSERT_TRUE(WaitShown([](const Shown& s) { return s.landscape(); })) << "the whole file was not followed: " << Err();
  Screenshot("copies-whole-again.png");
  EXPECT_TRUE(Gone("Error")) << Err();
  Keys({"ctrl+w"});
  EXPECT_EQ(Exit(), 0) << Err();
}

// A document embedding three files named dup.txt ("payload 0", 1, 2):
// its Attachments list a row for each, "dup.txt", "dup (1).txt" and
// "dup (2).txt", and each row opens its own file.
TEST_F(CopyWindow, AttachmentsOfOneNameEachOpenAsThemselves) {
  const fs::path file = documents_ / "clash.pdf";
  Write(dir_.path() / "plain.pdf", NumberedPages(1));
  std::vector<std::string> attach = {"qpdf", (dir_.path() / "plain.pdf").string()};
  for (int i = 0; i < 3; ++i) {
    const fs::path payload = dir_.path() / ("payload" + std::to_string(i) + ".txt");
    Write(payload, "payload " + std::to_string(i));
    attach.insert(attach.end(), {"--add-attachment", payload.string(), "--key=" + std::to_string(i), "--filename=dup.txt",
                                 "--"});
  }
  attach.push_back(file.string());
  ASSERT_EQ(RunProgram(attach), 0);
  ASSERT_NO_FATAL_FAILURE(Start({"--document", file.string()}, walk::DocumentTitle(file)));
  ASSERT_TRUE(Click("push button", "Attachments", [&] { return Shows("list item", "dup (2).txt"); })) << Err();
  Screenshot("copies-attachments.png");
  const std::vector<std::string> rows = {"dup (1).txt", "dup (2).txt", "dup.txt"};
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(Click("list item", row, [&] { return !Shows("list item", "dup (2).txt"); })) << Err();
    // The file the preview shows, written out under the row's name.
    const std::string payload = row == "dup.txt" ? "payload 0" : row == "dup (1).txt" ? "payload 1" : "payload 2";
    EXPECT_TRUE(XServer::Shared().WaitFor([&] {
      std::error_code error;
      for (auto it = fs::recursive_directory_iterator(home_ / ".cache", error); it != fs::recursive_directory_iterator();
           it.increment(error))
        if (it->path().filename() == row && folivo::testing::ReadIfPresent(it->path()) == payload) return true;
      return false;
    })) << "no " << row << " holding " << payload;
    Keys({"Escape"});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Shows("list item", "dup (2).txt"); })) << Err();
  }
  Keys({"Escape", "Escape"});
  EXPECT_EQ(Exit(), 0) << Err();
}

}  // namespace
}  // namespace folivo::view::copy_window_test
