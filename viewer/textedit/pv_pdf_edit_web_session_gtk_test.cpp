// The paragraph editor's web session on WebKitGTK under the tests' own X
// server: the real editing page reports its size, takes typed text and a
// face change, loads nothing that markup in the paragraph names (a local
// HTTP canary hears no request), and prints twice to a PDF our store reads
// and measures.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/document/page_map.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/testing/pdf_syntax.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/web_session.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/web_view.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"
#include "viewer/comments/pv_pdf_edit_font_utils.h"
#include "viewer/textedit/pv_pdf_edit_web_session.h"

// GLib's, fontconfig's and WebKit's script engine's caches live as long as
// the process, as in the back end's own tests.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libjavascriptcoregtk-6.0.so\n";
}

#ifdef FOLIVO_WEBKIT_UBSAN_SUPPRESSIONS
extern "C" const char* __ubsan_default_options() { return "suppressions=" FOLIVO_WEBKIT_UBSAN_SUPPRESSIONS; }
#endif

namespace folivo {
namespace {

using platform::ui::testing::XServer;

bool EditorGtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    platform::ui::gtk::testing::EnsureWebSession();
    g_set_prgname("folivo-paragraph-editor-test");
    XServer::Shared().Export();
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

GtkApplication* EditorApplication() {
  static GtkApplication* application = [] {
    GtkApplication* a = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(a), nullptr, nullptr);
    return a;
  }();
  return application;
}

// A paragraph as the engine writes it: its wrapper, the hidden baseline
// marker and the editable span with one run.
std::string EditorParagraph(const std::string& extra) {
  return "<div id=\"container_wrapper\"><div id=\"container\" containerLineHeight=\"14\" "
         "style=\"font-size:14px; line-height:1;\"><div id=\"dummySpan\"><div "
         "id=\"dummy_baseline_marker\"></div></div><div id=\"container_span\" "
         "paragraphAlignment=\"left\" contenteditable=\"true\"><span class=\"as atr\" "
         "style=\"top:11px;font-family:'Nimbus Sans';font-size:14px;color:rgba(0,0,0,1.0);\">"
         "Hello paragraph</span>" + extra + "</div></div></div></body></html>";
}

struct EditorScene {
  ::folivo::testing::TemporaryDirectory cache;
  std::optional<std::string> previousCache;
  platform::dispatch::MainLoop loop{platform::dispatch::MakeGLibDriver()};
  platform::dispatch::MainLoop::ScopedMain installed{loop};
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> backEnd;
  std::vector<std::string> sizes;
  std::unique_ptr<PVPDFEditWebSession> session;

  EditorScene() {
    if (const char* old = getenv("XDG_CACHE_HOME")) previousCache = old;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    backEnd = std::make_unique<platform::ui::gtk::GtkBackEnd>(EditorApplication(),
                                                              platform::ui::Size{640, 240},
                                                              "paragraph editor test");
    backEnd->Present();
    const PVPDFEditFontUtils& fonts = PVPDFEditFontUtils::shared();
    session = std::make_unique<PVPDFEditWebSession>(
        PVPDFEditWebSession::Client{
            {},
            [this](double w, double h, bool first) {
              sizes.push_back(std::to_string(static_cast<int>(w)) + "x" +
                              std::to_string(static_cast<int>(h)) + (first ? " first" : ""));
            },
            {},
            {}},
        fonts, fonts.getInstalledFontTable(morvane::pdf::authoring::InstalledPlatformFonts()));
  }
  ~EditorScene() {
    session.reset();
    backEnd.reset();
    Pump([] { return false; }, 20);
    // The back end made WebKit the host of every view; the other tests of
    // this program script theirs.
    platform::ui::WebView::SetHostFactory(nullptr);
    if (previousCache)
      setenv("XDG_CACHE_HOME", previousCache->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
  }
  void Open(const std::string& paragraph) {
    const auto bundle = platform::files::ResourceBundle::Named("PDFViewerResources");
    ASSERT_TRUE(bundle);
    const std::optional<std::string> page = PVPDFEditWebSession::ReadEditingPage(bundle->folder());
    ASSERT_TRUE(page);
    session->open(bundle->folder(), *page, paragraph, 0, 600, true);
    backEnd->window()->AddSubview(session->webView());
    backEnd->Sync();
  }
  bool Pump(const std::function<bool()>& condition, int rounds = -1) {
    return platform::ui::gtk::testing::PumpUntil(condition, [this] { loop.RunUntilIdle(); }, rounds);
  }
  platform::ui::WebScriptResult Evaluate(const std::string& script) {
    std::optional<platform::ui::WebScriptResult> result;
    session->webView()->EvaluateScript(script, [&](const platform::ui::WebScriptResult& r) { result = r; });
    Pump([&] { return result.has_value(); });
    return result.value_or(platform::ui::WebScriptResult{.error = "no answer"});
  }
};

#define SKIP_WITHOUT_EDITOR_X() \
  if (!EditorGtkOpen()) GTEST_SKIP() << "no X server (Xvfb needed)"

TEST(PDFEditWebSessionGtk, TheEditingPageReportsTakesTextAndPrints) {
  SKIP_WITHOUT_EDITOR_X();
  ::folivo::testing::TestServer::Options options;
  options.max_requests = 20;
  options.max_seconds = 60;
  ::folivo::testing::TestServer canary(options);
  if (!canary.skip_reason().empty()) GTEST_SKIP() << canary.skip_reason();
  EditorScene scene;
  // Markup naming the canary in the paragraph (as a paste might leave it).
  scene.Open(EditorParagraph("<img src=\"" + canary.origin() + "/pasted.png\"><iframe src=\"" +
                             canary.origin() + "/frame.html\"></iframe><iframe srcdoc=\"<script>"
                             "parent.gFrameRan = true; window.webkit.messageHandlers.pdfedit"
                             ".postMessage('pdfedit:sizeChanged');</script>\"></iframe>"));
  ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
  ASSERT_FALSE(scene.sizes.empty());
  EXPECT_NE(scene.sizes[0].find(" first"), std::string::npos);
  EXPECT_GT(scene.session->height(), 28);
  // No inner frame loads, so none can speak for the page.
  EXPECT_EQ(scene.Evaluate("typeof gFrameRan").text, "undefined");

  scene.session->setState(PDFEditState::Typing);
  scene.session->setCursorAtEnd();
  EXPECT_TRUE(scene.Evaluate("document.execCommand('insertText', false, ' typed'); true").ok);
  ASSERT_TRUE(scene.Pump([&] { return scene.session->inputDetected(); })) << "input not seen";
  EXPECT_NE(scene.Evaluate("document.getElementById('container_span').textContent").text.find("typed"),
            std::string::npos);

  // Paste takes text only: pasted markup never reaches the paragraph.
  EXPECT_EQ(scene.Evaluate("(function(){var d=new DataTransfer();d.setData('text/html','<img src=\"" +
                           canary.origin() + "/paste2.png\">');d.setData('text/plain','plain');"
                           "var e=new ClipboardEvent('paste',{clipboardData:d,cancelable:true});"
                           "document.getElementById('container_span').dispatchEvent(e);"
                           "return document.querySelectorAll('#container_span img').length;})()")
                .text,
            "1");

  std::optional<std::optional<PDFEditPrintedParagraph>> printed;
  scene.session->printParagraph({72, 600, 372, 640}, 0, 1,
                                [&](std::optional<PDFEditPrintedParagraph> p) { printed = std::move(p); });
  ASSERT_TRUE(scene.Pump([&] { return printed.has_value(); })) << "no print";
  ASSERT_TRUE(*printed) << "the print measured no scale";
  EXPECT_GT((*printed)->bytes.size(), 100u);
  EXPECT_GT((*printed)->placement.a, 0);

  scene.Pump([] { return false; }, 100);
  EXPECT_TRUE(canary.Requests().empty()) << canary.Requests().front().path;
}

// The engine's HTML of the one paragraph of a page, at scale pixels a
// point: by default two lines of 10 pt Helvetica 12 pt apart, the first
// baseline at y 700.
std::string EngineParagraphHtml(
    double scale,
    const std::string& content =
        "BT /F1 10 Tf 12 TL 50 700 Td (A paragraph of two) Tj T* (short lines) Tj ET",
    const std::vector<std::string>& fontObjects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}) {
  morvane::pdf::render::InstallDocumentFonts();
  empdf::testing::RecordingClient client;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      morvane::pdf::store::testing::StreamObject("", content),
  };
  objects.insert(objects.end(), fontObjects.begin(), fontObjects.end());
  client.bytes = ::folivo::testing::WritePdf(objects);
  empdf::testing::DocumentPointer document = empdf::testing::OpenDocument(client, "file:///one.pdf");
  auto* renderer = static_cast<empdf::PDFRenderer*>(document->createRenderer(nullptr));
  const std::shared_ptr<mvk::pdf::document> engine = *document->getEngineDocument();
  const nqdoc::PageID page =
      morvane::pdf::document::GetPageMap(engine->caches(), engine->store()).GetPageIDForIndex(0);
  std::string html;
  nq::RealRect box, area;
  renderer->getParagraphHtml(
      page, PVPDFEditFontUtils::shared().getInstalledFontTable(morvane::pdf::authoring::InstalledPlatformFonts()),
      0, box, area, html, false, 60, 703, scale, 0);
  renderer->release();
  return html;
}

// The engine's paragraph on the real page: the first report gives the
// text's width (the view opens five times wider), and the shift the page
// asks for puts the first line's baseline where the engine placed it (its
// first run's offset and one line height below the text's top).
TEST(PDFEditWebSessionGtk, TheFirstReportGivesTheTextsWidthAndTheShiftPutsTheBaselineBack) {
  SKIP_WITHOUT_EDITOR_X();
  for (const double scale : {1.0, 1.75}) {
    SCOPED_TRACE(scale);
    const std::string html = EngineParagraphHtml(scale);
    ASSERT_NE(html.find("container_span"), std::string::npos);
    EditorScene scene;
    scene.Open(html);
    ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
    const double textWidth = std::stod(scene.Evaluate("gWidth").text);
    EXPECT_GT(textWidth, 60 * scale);
    EXPECT_LT(textWidth, 120 * scale);
    EXPECT_DOUBLE_EQ(scene.session->width(), textWidth) << "the view kept its opening width";
    ASSERT_NE(scene.sizes.at(0).find(" first"), std::string::npos);
    // Where the engine put the first baseline: its run's top offset plus a
    // line (both written in the paragraph's markup), below the text's top.
    const double runTop = std::stod(scene.Evaluate(
        "parseFloat(document.querySelector('#container_span .atr').style.top)").text);
    const double lineHeight = std::stod(scene.Evaluate(
        "parseFloat(document.getElementById('container').getAttribute('containerLineHeight'))").text);
    // Where the page shows it: a zero-height box on the first run's baseline.
    const double shown = std::stod(scene.Evaluate(
        "(function(){var s=document.querySelector('#container_span .atr');"
        "var m=document.createElement('span');m.style.display='inline-block';"
        "m.style.width='0';m.style.height='0';s.insertBefore(m,s.firstChild);"
        "var b=m.getBoundingClientRect().bottom-document.getElementById('container')"
        ".getBoundingClientRect().top;m.remove();return b;})()").text);
    EXPECT_GT(scene.session->downwardShift(), 0);
    EXPECT_NEAR(shown + scene.session->downwardShift(), runTop + lineHeight, 0.5);
  }
}

// A line whose PDF has no space characters, its words set apart by a TJ
// number and by a second show: the editor's text reads the words apart,
// and the spaces written for the gaps move no word from where the gap's
// margin alone puts it.
TEST(PDFEditWebSessionGtk, WordGapsReadAsSpacesAndKeepTheWordsInPlace) {
  SKIP_WITHOUT_EDITOR_X();
  const std::string html = EngineParagraphHtml(
      1.5, "BT /F1 10 Tf 50 700 Td [(Two-Column)-300(Document)] TJ 110 0 Td (with) Tj ET");
  ASSERT_NE(html.find("class=\"ws\""), std::string::npos) << html;
  EditorScene scene;
  scene.Open(html);
  ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
  EXPECT_EQ(scene.Evaluate("document.getElementById('container_span').innerText"
                           ".replace(/\\ufeff/g, '')")
                .text,
            "Two-Column Document with");
  // Each word after a gap's space: where it starts, then where it starts
  // with the spaces gone.
  const std::string moved = scene.Evaluate(
      "(function(){var s=Array.prototype.slice.call("
      "document.querySelectorAll('#container_span span.ws'));"
      "var words=s.map(function(w){return w.nextSibling;});var r=document.createRange();"
      "var starts=function(){return words.map(function(t){r.setStart(t,0);r.setEnd(t,1);"
      "return r.getBoundingClientRect().left;}).join(' ');};"
      "var with_=starts();s.forEach(function(w){w.remove();});"
      "return with_+' | '+starts();})()").text;
  std::istringstream read(moved);
  std::vector<double> with, without;
  std::string word;
  bool after = false;
  while (read >> word) {
    if (word == "|")
      after = true;
    else
      (after ? without : with).push_back(std::stod(word));
  }
  ASSERT_EQ(with.size(), 2u) << moved;
  ASSERT_EQ(without.size(), 2u) << moved;
  for (std::size_t i = 0; i < with.size(); ++i)
    EXPECT_NEAR(with[i], without[i], 0.5) << "word " << i << " moved by its space: " << moved;
}

// The paragraph names faces by their PostScript names, as the engine
// writes them; the web engine draws those faces, not its fallback font
// (wider: the edit printed larger than the text it replaced).
TEST(PDFEditWebSessionGtk, FacesNamedAsTheDocumentNamesThemDrawThoseFaces) {
  SKIP_WITHOUT_EDITOR_X();
  const PVPDFEditFontUtils& fonts = PVPDFEditFontUtils::shared();
  if (fonts.familyOf("NimbusSans-Regular") != "Nimbus Sans" || fonts.familyOf("NimbusSans-Bold") != "Nimbus Sans")
    GTEST_SKIP() << "Nimbus Sans is not installed";
  EditorScene scene;
  scene.Open("<div id=\"container_wrapper\"><div id=\"container\" containerLineHeight=\"24\" "
             "style=\"font-size:24px; line-height:1;\"><div id=\"dummySpan\"><div "
             "id=\"dummy_baseline_marker\"></div></div><div id=\"container_span\" "
             "contenteditable=\"true\"><span class=\"as atr\" id=\"run\" "
             "style=\"top:0px;font-family:NimbusSans-Regular;font-size:20px;\">Rotated page "
             "paragraph</span></div></div></div></body></html>");
  ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
  // The same words in a family, weight and slant the web engine knows.
  const auto widthIn = [&](const std::string& family, const std::string& weight) {
    return std::stod(scene.Evaluate(
        "(function(){var s=document.createElement('span');s.style.fontFamily=" +
        PDFEditScriptLiteral(family) + ";s.style.fontWeight='" + weight +
        "';s.style.fontSize='20px';s.textContent='Rotated page paragraph';"
        "document.body.appendChild(s);var w=s.getBoundingClientRect().width;s.remove();return w;})()").text);
  };
  const auto runWidth = [&] {
    return std::stod(scene.Evaluate("document.getElementById('run').getBoundingClientRect().width").text);
  };
  const double regular = widthIn("Nimbus Sans", "400");
  ASSERT_GT(std::abs(widthIn("DejaVu Sans", "400") - regular), 2) << "the fallback is no wider here";
  EXPECT_NEAR(runWidth(), regular, 0.25);
  // The caret's font is still the face's name (the toolbar shows it).
  scene.session->setCursorAtEnd();
  EXPECT_EQ(scene.Evaluate("document.queryCommandValue('fontName')").text.rfind("NimbusSans-Regular", 0), 0u);
  scene.session->updateToolbarState();
  EXPECT_TRUE(scene.Pump([&] { return scene.session->toolbarState().fontName == "NimbusSans-Regular"; }, 300))
      << scene.session->toolbarState().fontName;
}

// A face switched to bold (the toolbar's B, Ctrl+B) draws the family's bold
// face over the whole selection.
TEST(PDFEditWebSessionGtk, ASwitchToTheBoldFaceDrawsIt) {
  SKIP_WITHOUT_EDITOR_X();
  if (PVPDFEditFontUtils::shared().familyOf("DejaVuSans-Bold") != "DejaVu Sans")
    GTEST_SKIP() << "DejaVu Sans Bold is not installed";
  EditorScene scene;
  scene.Open("<div id=\"container_wrapper\"><div id=\"container\" containerLineHeight=\"14\" "
             "style=\"font-size:14px; line-height:1;\"><div id=\"dummySpan\"><div "
             "id=\"dummy_baseline_marker\"></div></div><div id=\"container_span\" "
             "contenteditable=\"true\"><span class=\"as atr\" style=\"top:-3px;font-family:DejaVuSans;"
             "font-size:10.00px;\">Lorem ipsum dolor </span><br class='as' style=\"top:-3px;\">"
             "<span class=\"as atr\" style=\"top:-3px;font-family:DejaVuSans;font-size:10.00px;\">"
             "sit amet</span></div></div></div></body></html>");
  ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
  const auto textWidth = [&] {
    const platform::ui::WebScriptResult r = scene.Evaluate(
        "(function(){var r=document.createRange();r.selectNodeContents(document."
        "getElementById('container_span'));return r.getBoundingClientRect().width;})()");
    return r.ok ? std::stod(r.text) : 0.0;
  };
  const double before = textWidth();
  scene.session->selectAllText();
  scene.session->applyBold();
  ASSERT_TRUE(scene.Pump([&] { return scene.session->toolbarState().fontName == "DejaVuSans-Bold"; }, 400))
      << scene.session->toolbarState().fontName;
  EXPECT_TRUE(scene.Pump([&] { return textWidth() > before * 1.05; }, 400))
      << before << " wide before, " << textWidth() << " after: "
      << scene.Evaluate("document.getElementById('container_span').innerHTML").text;
}

// After a zoom the page is drawn at the view's new scale and laid out as
// before: its reports keep their pixels, the view takes the scaled size,
// and the print drops the scale (it is placed by the page's own pixels).
TEST(PDFEditWebSessionGtk, AZoomDrawsThePageScaledAndItsReportsStayInItsOwnPixels) {
  SKIP_WITHOUT_EDITOR_X();
  EditorScene scene;
  scene.Open(EditorParagraph(""));
  ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
  const double textWidth = std::stod(scene.Evaluate("gWidth").text);
  const double textHeight = std::stod(scene.Evaluate("gHeight").text);
  ASSERT_GT(textWidth, 20);
  const std::optional<PDFEditRelayout> layout =
      PDFEditRelayoutAt(2, 1, scene.session->pageWidth(), scene.session->pageHeight(),
                        scene.session->insetX(), scene.session->insetY(), {0, 0});
  ASSERT_TRUE(layout);
  scene.sizes.clear();
  scene.session->relayout(*layout);
  ASSERT_TRUE(scene.Pump([&] { return !scene.sizes.empty(); })) << "no report at the new scale";
  EXPECT_NEAR(std::stod(scene.Evaluate("gWidth").text), textWidth, 1);
  EXPECT_NEAR(std::stod(scene.Evaluate("gHeight").text), textHeight, 1);
  EXPECT_NEAR(scene.session->width(), 2 * textWidth, 2);
  EXPECT_NEAR(scene.session->height(), 2 * (textHeight + 14), 2);
  // Drawn twice as wide, the inset 14 of the page's pixels (28 points).
  EXPECT_NEAR(std::stod(scene.Evaluate("editable().getBoundingClientRect().width").text), 2 * textWidth, 2);
  EXPECT_NEAR(std::stod(scene.Evaluate("editable().getBoundingClientRect().top").text), 28, 1);
  EXPECT_EQ(scene.Evaluate("document.body.classList.add('printing');"
                           "var t=getComputedStyle(document.body).transform;"
                           "document.body.classList.remove('printing');t").text,
            "none");
}

// A box made narrower than its text: the text wraps at the new width and
// the page reports the taller text.
TEST(PDFEditWebSessionGtk, ANarrowedBoxWrapsTheText) {
  SKIP_WITHOUT_EDITOR_X();
  EditorScene scene;
  scene.Open(EditorParagraph(""));
  ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
  const double textWidth = std::stod(scene.Evaluate("gWidth").text);
  const double textHeight = std::stod(scene.Evaluate("gHeight").text);
  ASSERT_GT(textWidth, 60);
  scene.sizes.clear();
  scene.session->setTextWidth(textWidth * 0.6);
  ASSERT_TRUE(scene.Pump([&] { return !scene.sizes.empty(); })) << "no report after the resize";
  EXPECT_LE(std::stod(scene.Evaluate("gWidth").text), std::ceil(textWidth * 0.6) + 1);
  EXPECT_GE(std::stod(scene.Evaluate("gHeight").text), 1.8 * textHeight);
  EXPECT_GE(scene.session->height(), 1.8 * textHeight + 28);
}

// A paragraph of a real document (pypdf 002, written by an office suite)
// opened as the window opens one: the caret put at the end and typing
// started. The toolbar then has the paragraph's font and its size step
// from the page (1 to 7), never the 0 of a size nobody read.
TEST(PDFEditWebSessionGtk, TheToolbarHasTheParagraphsFontAndSizeStep) {
  SKIP_WITHOUT_EDITOR_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path sample = corpus / "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "pypdf 002 is not in the corpus";
  morvane::pdf::render::InstallDocumentFonts();
  empdf::testing::RecordingClient client;
  client.bytes = ::folivo::testing::ReadFile(sample);
  empdf::testing::DocumentPointer document = empdf::testing::OpenDocument(client, "file:///002.pdf");
  auto* renderer = static_cast<empdf::PDFRenderer*>(document->createRenderer(nullptr));
  const std::shared_ptr<mvk::pdf::document> engine = *document->getEngineDocument();
  const nqdoc::PageID page =
      morvane::pdf::document::GetPageMap(engine->caches(), engine->store()).GetPageIDForIndex(0);
  for (const double scale : {1.0, 1.75}) {
    SCOPED_TRACE(scale);
    std::string html;
    nq::RealRect box, area;
    // On the first paragraph's first line (its words 58 to 70 points down).
    renderer->getParagraphHtml(
        page, PVPDFEditFontUtils::shared().getInstalledFontTable(morvane::pdf::authoring::InstalledPlatformFonts()),
        0, box, area, html, false, 60, 841.89 - 65, scale, 0);
    ASSERT_NE(html.find("container_span"), std::string::npos);
    EditorScene scene;
    scene.Open(html);
    ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
    scene.session->setCursorAtEnd();
    scene.session->setState(PDFEditState::Typing);
    ASSERT_TRUE(scene.Pump([&] { return !scene.session->toolbarState().fontName.empty(); }, 400));
    const std::int32_t step = scene.session->toolbarState().fontSize;
    EXPECT_GE(step, 1);
    EXPECT_LE(step, 7);
    EXPECT_EQ(std::to_string(step), scene.Evaluate("document.queryCommandValue('fontSize')").text);
    EXPECT_EQ(scene.session->toolbarState().sizeUpEnabled, step < 7);
    EXPECT_EQ(scene.session->toolbarState().sizeDownEnabled, step > 1);
  }
  renderer->release();
}

// What pdftotext reads of a printed paragraph (-raw: in the order drawn,
// each line as it breaks), and with -bbox the left edge of each line's
// first word.
struct PrintedText {
  std::string text;
  std::vector<double> lineStarts;
};

PrintedText ReadPrint(const std::string& bytes) {
  ::folivo::testing::TemporaryDirectory folder;
  const std::string file = (folder.path() / "print.pdf").string();
  std::ofstream(file, std::ios::binary) << bytes;
  PrintedText read;
  std::string boxes;
  platform::ui::testing::RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", file, "-"}, &read.text);
  platform::ui::testing::RunProgram({"pdftotext", "-bbox-layout", file, "-"}, &boxes);
  for (std::size_t at = boxes.find("<line"); at != std::string::npos; at = boxes.find("<line", at + 1)) {
    const std::size_t word = boxes.find("<word xMin=\"", at);
    if (word != std::string::npos) read.lineStarts.push_back(std::stod(boxes.substr(word + 12)));
  }
  while (!read.text.empty() && (read.text.back() == '\n' || read.text.back() == '\f')) read.text.pop_back();
  return read;
}

// Text nobody typed prints as the page had it: a hyphen and a soft hyphen
// at a line's end keep their hyphen (the soft one drew one on the page), a
// word deleted at a line's start or end takes its space with it (the line
// still starts where the others do), and the rest of the paragraph reads
// as before, by pdftotext.
TEST(PDFEditWebSessionGtk, TextNobodyTypedPrintsAsThePageHadIt) {
  SKIP_WITHOUT_EDITOR_X();
  if (platform::ui::testing::FindProgram("pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  // Helvetica whose hyphen (WinAnsi's code 173) reads as a soft hyphen, as
  // office suites map the hyphen they break a word with.
  const std::vector<std::string> softHyphenFont = {
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
      morvane::pdf::store::testing::StreamObject(
          "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Shy def "
              "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> <0020> endbfrange "
              "1 beginbfchar <AD> <00AD> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")};
  // Three lines of 10 pt Helvetica, 12 pt apart, all starting at x 50.
  const std::string content =
      "BT /F1 10 Tf 12 TL 50 700 Td (Words that fol\\255) Tj T* (low a break and one-) Tj T* "
      "(word more to end) Tj ET";
  const std::string caretAtStart =
      "var s=window.getSelection();var r=document.createRange();r.selectNodeContents(editable());"
      "r.collapse(true);s.removeAllRanges();s.addRange(r);";
  // The caret after a line's last word: before the line break that follows.
  const std::string caretAtFirstLineEnd =
      "var s=window.getSelection();var b=editable().querySelector('br');var r=document.createRange();"
      "r.setStartBefore(b);r.collapse(true);s.removeAllRanges();s.addRange(r);";
  struct Row {
    const char* label;
    std::string edit;
    std::string read;
  };
  const Row rows[] = {
      {"nothing changed", "", "Words that fol-\nlow a break and one-\nword more to end"},
      {"a word typed at the end",
       "setCursorAtEnd();document.execCommand('insertText', false, ' now');",
       "Words that fol-\nlow a break and one-\nword more to end now"},
      {"the first word deleted",
       caretAtStart + "s.modify('extend','forward','word');document.execCommand('delete');",
       "that fol-\nlow a break and one-\nword more to end"},
      {"the second line's first word deleted",
       caretAtFirstLineEnd + "s.modify('move','forward','character');s.modify('extend','forward','word');"
                             "document.execCommand('delete');",
       "Words that fol-\na break and one-\nword more to end"},
      {"the first line's last word deleted",
       caretAtFirstLineEnd + "s.modify('extend','backward','word');document.execCommand('delete');",
       "Words that\nlow a break and one-\nword more to end"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string html = EngineParagraphHtml(1, content, softHyphenFont);
    ASSERT_NE(html.find("container_span"), std::string::npos);
    EditorScene scene;
    scene.Open(html);
    ASSERT_TRUE(scene.Pump([&] { return scene.session->shown(); })) << "no size message";
    if (!row.edit.empty()) {
      scene.session->setState(PDFEditState::Typing);
      const platform::ui::WebScriptResult edited = scene.Evaluate("(function(){" + row.edit + "return true;})()");
      ASSERT_TRUE(edited.ok) << edited.error;
      ASSERT_TRUE(scene.Pump([&] { return scene.session->inputDetected(); })) << "input not seen";
    }
    std::optional<std::optional<PDFEditPrintedParagraph>> printed;
    scene.session->printParagraph({50, 670, 300, 712}, 0, 1,
                                  [&](std::optional<PDFEditPrintedParagraph> p) { printed = std::move(p); });
    ASSERT_TRUE(scene.Pump([&] { return printed.has_value(); })) << "no print";
    ASSERT_TRUE(*printed) << "the print measured no scale";
    const PrintedText read = ReadPrint((*printed)->bytes);
    EXPECT_EQ(read.text, row.read) << scene.Evaluate("editable().innerHTML").text;
    ASSERT_EQ(read.lineStarts.size(), 3u) << read.text;
    for (std::size_t i = 1; i < read.lineStarts.size(); ++i)
      EXPECT_NEAR(read.lineStarts[i], read.lineStarts[0], 0.5) << "line " << i + 1 << " of\n" << read.text;
  }
}

}  // namespace
}  // namespace folivo
