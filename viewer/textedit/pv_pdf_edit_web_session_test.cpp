/*
 * Runs the paragraph editing session against a scripted web page host, so scripts, messages,
 * navigations and prints can be checked as recorded calls. The fixture opens a session, scripts
 * the page's answers, posts messages as the page would, and runs the manual main loop until idle
 * before looking at results. What the session reports comes back through callbacks that append to
 * the fixture's own vectors and counter. The remaining tests need no session: they check the
 * change flags worked out from two rectangles and the reading of the editing page from a folder.
 */
#include "viewer/textedit/pv_pdf_edit_web_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/store/testing/pdf_syntax.h"
#include "platform/files/files.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/comments/pv_pdf_edit_font_utils.h"

namespace folivo {
namespace {

using platform::ui::ScriptedWebPageHost;

// Prints land in a cache folder of the test's own.
struct EditSessionCache {
  EditSessionCache() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable string
    // rather than a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-edit-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    // The old value is copied before setenv runs, because the pointer from getenv may stop being
    // valid once the variable changes. An unset variable stays nullopt, which the destructor tells
    // apart from one set to an empty string.
    if (const char* old = getenv("XDG_CACHE_HOME")) previous = old;
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  // The environment is process wide, so it is put back for the tests that run later in the same
  // binary. Removal uses the error_code overload, since a throw from a destructor would end the
  // process.
  ~EditSessionCache() {
    if (previous)
      setenv("XDG_CACHE_HOME", previous->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::optional<std::string> previous;
};

// Builds a one-page PDF, 300 by 60 points, whose content stream is object 4. Callers vary just the
// drawing operators, as those are what the session must find its scale in.
std::string PrintWithContent(const std::string& content) {
  return ::folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 60] /Contents 4 0 R >>",
      morvane::pdf::store::testing::StreamObject("", content),
  });
}

struct WebSessionTest : ::testing::Test {
  // Member order matters from here to the session: members are destroyed in reverse, so the
  // session goes first, while the loop, the cache folder, the fonts and the vectors its callbacks
  // write to are still alive.
  platform::ui::testing::ManualMainLoop main;
  EditSessionCache cache;
  PVPDFEditFontUtils fonts{{{"Sans-Regular", "Sans", 0},
                            {"Sans-Bold", "Sans", 0},
                            {"Sans-Italic", "Sans", 0},
                            {"Sans-BoldItalic", "Sans", 0}}};
  std::vector<bool> gestureCalls;
  std::vector<std::string> sizes;
  int toolbarUpdates = 0;
  // The callbacks capture the fixture and record what they are given; the fourth is left empty.
  // The numbers beside the faces follow the order of the faces in fonts above.
  PVPDFEditWebSession session{
      {[this](bool disabled) { gestureCalls.push_back(disabled); },
       [this](double w, double h, bool first) {
         sizes.push_back(std::to_string(static_cast<int>(w)) + "x" +
                         std::to_string(static_cast<int>(h)) + (first ? " first" : ""));
       },
       [this](const PDFEditToolbarState&) { ++toolbarUpdates; },
       {}},
      fonts,
      {{"Sans-Regular", 0}, {"Sans-Bold", 1}, {"Sans-Italic", 2}, {"Sans-BoldItalic", 3}}};

  ScriptedWebPageHost& page() { return *ScriptedWebPageHost::Of(*session.webView()); }
  // Brings the session to a loaded page with a known state: content 300 by 40, an initial width of
  // 500, no input yet, and black Sans-Regular at size 3. It posts no message, so the session is
  // not yet shown when it returns.
  void Open(bool pasteAllowed = true, std::int32_t startMode = 0) {
    session.open(std::filesystem::temp_directory_path().string(), "<html><body>", "<div id=\"container_span\">text</div></body></html>", startMode,
                 500, pasteAllowed);
    main.loop.RunUntilIdle();
    page().AnswerText("gWidth", "300");
    page().AnswerText("gHeight", "40");
    page().AnswerText("gInputDetected", "false");
    page().AnswerText("document.queryCommandValue(\"fontName\")", "Sans-Regular");
    page().AnswerText("document.queryCommandValue(\"fontSize\")", "3");
    // Answers are matched on the script's exact text. The session asks for the font size with both
    // kinds of quotes, so a test can give the toolbar and the size commands different answers.
    page().AnswerText("document.queryCommandValue('fontSize')", "3");
    page().AnswerText("document.queryCommandValue(\"foreColor\")", "rgb(0, 0, 0)");
  }
  // Keeps the order of evaluation and strips the nine-character "evaluate " prefix, leaving the
  // bare script.
  std::vector<std::string> Evaluated() {
    std::vector<std::string> scripts;
    for (const std::string& call : page().calls())
      if (call.rfind("evaluate ", 0) == 0) scripts.push_back(call.substr(9));
    return scripts;
  }
  // Counts exact matches since the page was created, so a test that repeats an action has to
  // compare against an earlier count.
  long Count(const std::string& script) {
    const std::vector<std::string> scripts = Evaluated();
    return std::count(scripts.begin(), scripts.end(), script);
  }
};

TEST_F(WebSessionTest, LoadsOnlyItsOwnPageAndNothingElse) {
  Open(/*pasteAllowed=*/false);
  ASSERT_FALSE(page().calls().empty());
  // The handler has to be in place before the load, or a message sent while the page loads would
  // have no receiver.
  EXPECT_EQ(page().calls()[0], "add handler pdfedit");
  EXPECT_EQ(page().calls()[1], std::string("load data text/html ") + PVPDFEditWebSession::kPageUrl);
  // The paste setting and the face list go in between the page's upper half and the paragraph's
  // HTML, so both are set before the paragraph is parsed. Faces are expected sorted by name, each
  // with its family, weight and italic flag.
  EXPECT_EQ(page().loaded_data(),
            "<html><body><script>setPasteAllowed(false);</script>"
            "<script>setFaceStyles([[\"Sans-Bold\",\"Sans\",700,false],"
            "[\"Sans-BoldItalic\",\"Sans\",700,true],[\"Sans-Italic\",\"Sans\",400,true],"
            "[\"Sans-Regular\",\"Sans\",400,false]]);</script>"
            "<div id=\"container_span\">text</div></body></html>");
  struct Case {
    platform::ui::WebNavigationAction action;
    bool allowed;
  };
  // Even the page's own address is refused here: the load in Open has already happened, and a
  // later navigation would replace the text being edited.
  const Case cases[] = {
      {{.url = "http://127.0.0.1:9/x", .type = platform::ui::WebNavigationType::kLinkActivated}, false},
      {{.url = PVPDFEditWebSession::kPageUrl}, false},
      {{.url = "about:blank", .main_frame = false}, false},
      {{.url = "file:///etc/passwd"}, false},
      {{.url = "pdfedit:sizeChanged"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(page().Navigate(c.action), c.allowed) << c.action.url;
  // Pasted markup naming a server loads nothing.
  EXPECT_FALSE(page().RequestSubresource("http://127.0.0.1:9/canary.png"));
  EXPECT_FALSE(page().RequestSubresource("file:///tmp/x.png"));
}

TEST_F(WebSessionTest, HeightMessagesKeepTheWidthSizeMessagesTakeIt) {
  Open();
  page().PostMessage("pdfedit", "pdfedit:heightChanged");
  main.loop.RunUntilIdle();
  page().AnswerText("gWidth", "320");
  page().AnswerText("gHeight", "60");
  page().PostMessage("pdfedit", "pdfedit:sizeChanged");
  main.loop.RunUntilIdle();
  // Not from the main frame, or another text: nothing.
  page().PostMessage("pdfedit", "pdfedit:sizeChanged", /*main_frame=*/false);
  page().PostMessage("pdfedit", "sizeChanged");
  page().PostMessage("other", "pdfedit:sizeChanged");
  main.loop.RunUntilIdle();
  // The inset of 28 is added to the page's height: 40 gives 68 and 60 gives 88. The first message
  // concerns height, so the width stays at the 500 passed to open although the page answers 300;
  // the size message then takes 320.
  EXPECT_EQ(sizes, (std::vector<std::string>{"500x68 first", "320x88"}));
  EXPECT_TRUE(session.shown());
  // The adjustment belongs to the first display, while the scheduled flag is cleared for each of
  // the two accepted messages. The three ignored messages add to neither count.
  EXPECT_EQ(Count("makeAdjustmentsAfterDisplay()"), 1);
  EXPECT_EQ(Count("gHeightChangedScheduled=false"), 2);
  EXPECT_EQ(session.webView()->frame().size.width, 320);
  EXPECT_GE(toolbarUpdates, 2);
}

// The page's lines put the text higher than the document has it: the
// shift it asks for is read once, before the editor is first shown, and
// an unreadable one is none.
TEST_F(WebSessionTest, TheDownwardShiftIsReadOnceBeforeTheFirstShow) {
  struct Case {
    const char* answer;
    double shift;
  };
  for (const Case& c : {Case{"2.25", 2.25}, Case{"-1", -1}, Case{"NaN", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.answer);
    WebSessionTest* t = this;
    // The shift is read once per session, so each case needs a fresh one. Its callbacks are all
    // empty, which the session must tolerate.
    PVPDFEditWebSession other{{{}, {}, {}, {}}, fonts, {{"Sans-Regular", 0}}};
    other.open(std::filesystem::temp_directory_path().string(), "<html><body>", "<div>x</div>", 0,
               500, true);
    t->main.loop.RunUntilIdle();
    ScriptedWebPageHost& host = *ScriptedWebPageHost::Of(*other.webView());
    host.AnswerText("gWidth", "300");
    host.AnswerText("gHeight", "40");
    // For the empty case the script gets no answer at all, and the shift falls back to 0.
    if (*c.answer) host.AnswerText("gGSVDownwardShiftNeeded", c.answer);
    host.PostMessage("pdfedit", "pdfedit:sizeChanged");
    t->main.loop.RunUntilIdle();
    EXPECT_TRUE(other.shown());
    EXPECT_DOUBLE_EQ(other.downwardShift(), c.shift);
    // A changed answer shows whether the value is read again: had the height message fetched it,
    // the shift would become 9.
    host.AnswerText("gGSVDownwardShiftNeeded", "9");
    host.PostMessage("pdfedit", "pdfedit:heightChanged");
    t->main.loop.RunUntilIdle();
    EXPECT_DOUBLE_EQ(other.downwardShift(), c.shift);
    long reads = 0;
    for (const std::string& call : host.calls()) reads += call == "evaluate gGSVDownwardShiftNeeded";
    EXPECT_EQ(reads, 1);
  }
}

// The page's keyboard bold and italic arrive as requests read on its next
// message: each switches to the family's face, once; anything else
// switches nothing.
TEST_F(WebSessionTest, KeyboardBoldAndItalicSwitchFaces) {
  Open();
  struct Case {
    const char* request;
    const char* face;
  };
  // The current face stays Sans-Regular throughout, because the scripted answer does not follow
  // the font command. The italic case therefore expects Sans-Italic, not Sans-BoldItalic, even
  // though bold was requested just before.
  for (const Case& c : {Case{"bold", "Sans-Bold"}, Case{"italic", "Sans-Italic"}, Case{"", nullptr},
                        Case{"underline", nullptr}}) {
    SCOPED_TRACE(c.request);
    const long bold = Count(PDFEditFontNameScript("Sans-Bold"));
    const long italic = Count(PDFEditFontNameScript("Sans-Italic"));
    page().AnswerText("takeFormatRequest()", c.request);
    page().PostMessage("pdfedit", "pdfedit:heightChanged");
    main.loop.RunUntilIdle();
    const long newBold = Count(PDFEditFontNameScript("Sans-Bold")) - bold;
    const long newItalic = Count(PDFEditFontNameScript("Sans-Italic")) - italic;
    EXPECT_EQ(newBold + newItalic, c.face ? 1 : 0);
    if (c.face) {
      EXPECT_EQ(std::string(c.face) == "Sans-Bold" ? newBold : newItalic, 1);
    }
  }
}

TEST_F(WebSessionTest, UnreadableSizesChangeNothing) {
  Open();
  // The height remains a valid 40, so the width alone causes the refusal. 1e300 does parse as a
  // number but is far out of range, so parsing by itself is not enough.
  for (const char* bad : {"NaN", "-5", "undefined", "1e300"}) {
    page().AnswerText("gWidth", bad);
    page().PostMessage("pdfedit", "pdfedit:sizeChanged");
    main.loop.RunUntilIdle();
  }
  EXPECT_TRUE(sizes.empty());
  EXPECT_FALSE(session.shown());
}

TEST_F(WebSessionTest, StartModeOnePutsTheCaretAtTheEndOnFirstDisplay) {
  Open(true, 1);
  // Both messages are queued before the loop runs, so the second arrives close behind the first
  // display and must not move the caret again.
  page().PostMessage("pdfedit", "pdfedit:sizeChanged");
  page().PostMessage("pdfedit", "pdfedit:sizeChanged");
  main.loop.RunUntilIdle();
  EXPECT_EQ(Count("setCursorAtEnd()"), 1);
}

TEST_F(WebSessionTest, TypingDisablesGesturesOnceUntilClosed) {
  Open();
  session.setState(PDFEditState::Resize);
  EXPECT_TRUE(session.shouldAutorotate());
  session.setState(PDFEditState::Typing);
  // Move turns off the web view's own interaction, and returning to Typing turns it on again. The
  // gesture callback is not repeated on that second entry.
  session.setState(PDFEditState::Move);
  EXPECT_FALSE(session.webView()->user_interaction_enabled());
  session.setState(PDFEditState::Typing);
  EXPECT_TRUE(session.webView()->user_interaction_enabled());
  EXPECT_FALSE(session.shouldAutorotate());
  EXPECT_TRUE(session.typingStarted());
  session.close();
  // One call with true when typing first starts and one with false from close; autorotation is
  // allowed again at the same point.
  EXPECT_EQ(gestureCalls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(session.shouldAutorotate());
}

TEST(PDFEditPendingChanges, AMoveUnderOneUnitIsNoChange) {
  const nq::RealRect start{100, 100, 300, 140};
  struct Case {
    nq::RealRect now;
    bool moved, resized, typing, input;
    std::uint64_t flags;
  };
  // The limit is one whole unit and includes it: a shift of 0.9 gives no flags even with moved
  // set, while exactly 1 gives both moved and box changed. Text counts as changed when typing and
  // input are both set.
  const Case cases[] = {
      {{100.9, 99.1, 300.9, 139.1}, true, false, false, false, 0},
      {{101, 100, 301, 140}, true, false, false, false, kEditMoved | kEditBoxChanged},
      {{100, 100, 300, 180}, false, true, false, false, kEditResized | kEditBoxChanged},
      {{100, 100, 300, 140}, false, false, true, true, kEditTextChanged},
      // Input before typing began does not count.
      {{100, 100, 300, 140}, false, false, false, true, 0},
      {{100, 100, 300, 140}, false, false, true, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PDFEditPendingChanges(start, c.now, c.moved, c.resized, c.typing, c.input), c.flags)
        << c.now.xMin;
}

TEST_F(WebSessionTest, FormattingCommands) {
  Open();
  session.applyBold();
  main.loop.RunUntilIdle();
  EXPECT_EQ(Count(R"(document.execCommand("fontName", false, "Sans-Bold");)"), 1);
  EXPECT_EQ(Count("handleHeightChange(true)"), 1);

  // The page may return the name in quotes. They must be stripped for the face to be recognised as
  // bold, which makes the second applyBold go back to Sans-Regular.
  page().AnswerText("document.queryCommandValue(\"fontName\")", "'Sans-Bold'");
  session.applyBold();
  main.loop.RunUntilIdle();
  EXPECT_EQ(Count(R"(document.execCommand("fontName", false, "Sans-Regular");)"), 1);

  // Sizes run from 1 to 7, so up at 7 and down at 1 send no command. Up from 3 sends 4, which
  // leaves a single size command in the whole record.
  page().AnswerText("document.queryCommandValue('fontSize')", "7");
  session.fontSizeUp();
  page().AnswerText("document.queryCommandValue('fontSize')", "1");
  session.fontSizeDown();
  main.loop.RunUntilIdle();
  page().AnswerText("document.queryCommandValue('fontSize')", "3");
  session.fontSizeUp();
  main.loop.RunUntilIdle();
  const std::vector<std::string> scripts = Evaluated();
  EXPECT_EQ(std::count_if(scripts.begin(), scripts.end(),
                          [](const std::string& s) { return s.rfind("document.execCommand('fontSize'", 0) == 0; }),
            1);
  EXPECT_EQ(Count("document.execCommand('fontSize', false, '4')"), 1);

  // Components from 0 to 1 are scaled to 255 and rounded: 0.5 gives 127.5, then 128, written as
  // 80.
  session.applyFontColor(0.5, 0, 1);
  main.loop.RunUntilIdle();
  EXPECT_EQ(Count(R"(document.execCommand("foreColor",false,"#8000FF"))"), 1);

  page().AnswerText("document.queryCommandValue(\"fontName\")", "Sans-Italic");
  page().AnswerText("document.queryCommandValue(\"fontSize\")", "7");
  page().AnswerText("document.queryCommandValue(\"foreColor\")", "rgb(128, 0, 255)");
  session.updateToolbarState();
  main.loop.RunUntilIdle();
  const PDFEditToolbarState& toolbar = session.toolbarState();
  EXPECT_EQ(toolbar.fontName, "Sans-Italic");
  EXPECT_TRUE(toolbar.italicEnabled && toolbar.italicSelected);
  EXPECT_TRUE(toolbar.boldEnabled && !toolbar.boldSelected);
  // Size 7 is the largest, so just the downward step stays enabled.
  EXPECT_FALSE(toolbar.sizeUpEnabled);
  EXPECT_TRUE(toolbar.sizeDownEnabled);
  EXPECT_EQ(toolbar.color, (PDFEditRGB{128, 0, 255}));
  EXPECT_EQ(session.disallowedFontFamilies().at(7), "Zapf Dingbats");
}

TEST_F(WebSessionTest, ACommitPrintsTwiceAndPlacesTheSecondPrint) {
  Open();
  // The cm operator carries the scale the session looks for: 0.5 point per CSS pixel, with y
  // flipped from the page's top at 60.
  page().set_printed_pdf(PrintWithContent("0 0 0 rg q 0.5 0 0 -0.5 0 60 cm Q"));
  std::optional<PDFEditPrintedParagraph> printed;
  bool called = false;
  session.printParagraph({100, 200, 300, 260}, 90, 2, [&](std::optional<PDFEditPrintedParagraph> p) {
    called = true;
    printed = std::move(p);
  });
  main.loop.RunUntilIdle();
  ASSERT_TRUE(called);
  ASSERT_TRUE(printed);
  const std::vector<std::string>& calls = page().calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "print"), 2);
  // The print's CSS pixels (half a point each in its space) become half a
  // unit of a page shown at twice its size; a quarter turn puts the text's
  // top left (below the 28-pixel inset) at xMin, yMin and screen right
  // along the page's y.
  EXPECT_EQ(printed->placement.a, 0);
  // Traced for the text's top left, CSS pixel (0, 28): the print has it at x 0 and y 60 - 14 = 46.
  // The placement then gives x = -46 + 146 = 100 and y = 0 + 200 = 200, the rectangle's xMin and
  // yMin.
  EXPECT_EQ(printed->placement.b, 1);
  EXPECT_EQ(printed->placement.c, -1);
  EXPECT_EQ(printed->placement.d, 0);
  EXPECT_EQ(printed->placement.tx, 146);
  EXPECT_EQ(printed->placement.ty, 200);
  EXPECT_EQ(Count("adjustWebviewBeforeCommitToPDF(0.000000);"), 1);
  EXPECT_EQ(Count("adjustWebviewAfterCommitToPDF()"), 1);
  // The prints' files are gone.
  EXPECT_TRUE(std::filesystem::is_empty(platform::ui::WebView::PrintFolder()));
}

TEST_F(WebSessionTest, AProbeWithoutAScaleCommitsNothing) {
  struct Case {
    std::optional<std::string> print;
  };
  // In turn: no matrix at all, a matrix with a negative horizontal scale, bytes that do not parse
  // as a PDF, and a print that yields no file.
  const Case cases[] = {
      {PrintWithContent("BT ET")},
      {PrintWithContent("0 0 0 rg q -1 0 0 1 0 0 cm")},
      {std::string("%PDF-1.4 garbage")},
      {std::nullopt},
  };
  Open();
  // The same session serves all four cases, so a failed commit must leave it able to print again,
  // and the callback must still run, with nullopt.
  for (const Case& c : cases) {
    page().set_printed_pdf(c.print);
    bool called = false;
    std::optional<PDFEditPrintedParagraph> printed;
    session.printParagraph({0, 0, 10, 10}, 0, 1, [&](std::optional<PDFEditPrintedParagraph> p) {
      called = true;
      printed = std::move(p);
    });
    main.loop.RunUntilIdle();
    EXPECT_TRUE(called);
    EXPECT_FALSE(printed);
  }
  // One restore per failed commit: the page goes back to its editing layout even when nothing is
  // printed into the document.
  EXPECT_EQ(Count("adjustWebviewAfterCommitToPDF()"), 4);
}

TEST(PDFEditEditingPage, TheBundledPageHoldsWhatTheEditorCalls) {
  const std::optional<platform::files::ResourceBundle> bundle =
      platform::files::ResourceBundle::Named("PDFViewerResources");
  ASSERT_TRUE(bundle);
  const std::optional<std::string> text = PVPDFEditWebSession::ReadEditingPage(bundle->folder());
  ASSERT_TRUE(text);
  // The session reaches these by name in script text, so renaming one in the page would break the
  // editor without any compile error.
  for (const char* name :
       {"var gWidth", "var gHeight", "var gInputDetected", "var gGSVDownwardShiftNeeded",
        "var gHeightChangedScheduled", "gSelectionX", "gSelectionHeight",
        "function setCursorAtEnd(", "function handleHeightChange(", "function setViewportScale(",
        "function adjustWebviewCSS(", "function setContainerTextDimensions(",
        "function resetScroll(", "function getApproximateHeight(", "function selectAllText(",
        "function updateWebkitSelectionInfo(", "function makeAdjustmentsAfterDisplay(",
        "function doUndo(", "function doRedo(", "function adjustWebviewBeforeCommitToPDF(",
        "function adjustWebviewAfterCommitToPDF(", "function setPasteAllowed(",
        "handlers.pdfedit.postMessage", "\"pdfedit:\" + kind"})
    EXPECT_NE(text->find(name), std::string::npos) << name;
  // The paragraph's HTML follows directly: the page ends inside its body.
  EXPECT_EQ(text->substr(text->size() - 7), "<body>\n");
  EXPECT_FALSE(PVPDFEditWebSession::ReadEditingPage("/nonexistent"));
}

// The page is read whole, exactly, and only while within its bound.
TEST(PDFEditEditingPage, ThePageIsReadWholeWithinItsBound) {
  const ::folivo::testing::TemporaryDirectory temporary;
  const std::filesystem::path& folder = temporary.path();
  const std::filesystem::path page = folder / "pdfedit_upperHTML_optimized.html";
  std::string binary = "<html>";
  // The zero byte is appended on its own, because a literal holding it would be cut short there
  // when appended as a C string.
  binary += '\0';
  binary += "\r\n\xff</html>";
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    bool read;
  };
  // An empty file reads as an empty string, which is distinct from no file. The bound is 1,048,576
  // bytes inclusive; one byte more is refused outright rather than cut to fit.
  const Case cases[] = {
      {"no file", std::nullopt, false},
      {"empty", std::string(), true},
      {"bytes of every kind", binary, true},
      {"at the bound", std::string(std::size_t{1} << 20, 'a'), true},
      {"past the bound", std::string((std::size_t{1} << 20) + 1, 'a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the previous case, so a case without bytes really finds none.
    std::filesystem::remove(page);
    if (c.bytes) {
      // The stream's scope ends before the read below, which flushes and closes the file. Binary
      // mode keeps the line endings exactly as given.
      std::ofstream out(page, std::ios::binary);
      out.write(c.bytes->data(), static_cast<std::streamsize>(c.bytes->size()));
    }
    const std::optional<std::string> read = PVPDFEditWebSession::ReadEditingPage(folder.string());
    ASSERT_EQ(read.has_value(), c.read);
    if (c.read) {
      EXPECT_EQ(*read, *c.bytes);
    }
  }
  // A folder by the page's name is no page.
  std::filesystem::remove(page);
  std::filesystem::create_directory(page);
  EXPECT_FALSE(PVPDFEditWebSession::ReadEditingPage(folder.string()));
}

}  // namespace
}  // namespace folivo
