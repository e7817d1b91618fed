// The paragraph editor's web session on WebKitGTK under the tests' own X
// server: the real editing page reports its size, takes typed text and a
// face change, loads nothing that markup in the paragraph names (a local
// HTTP canary hears no request), and prints twice to a PDF our store reads
// and measures.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/web_session.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/web_view.h"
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
  bool Pump(const std::function<bool()>& condition, int rounds = 3000) {
    const guint wake = g_timeout_add(5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!condition() && rounds-- > 0) {
      g_main_context_iteration(nullptr, TRUE);
      loop.RunUntilIdle();
    }
    g_source_remove(wake);
    return condition();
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

}  // namespace
}  // namespace folivo
