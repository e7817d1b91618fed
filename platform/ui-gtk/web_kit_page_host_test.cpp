// The toolkit's web view on WebKitGTK under the tests' own X server: a
// page loaded, drawn (its pixels on the screen), scripts evaluated, a
// message received, the page printed to a PDF file (qpdf and pdftotext
// read it), and a local HTTP canary that the page names in every way a
// page fetches receiving no request. Navigations refused, certificates of
// a configured authority, scripts off, bundled pages and failures with
// their domains and codes.
#include "platform/ui-gtk/web_kit_page_host.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/main_loop.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/web_session.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

#ifdef FOLIVO_WEBKIT_UBSAN_SUPPRESSIONS
extern "C" const char* __ubsan_default_options() { return "suppressions=" FOLIVO_WEBKIT_UBSAN_SUPPRESSIONS; }
#endif

namespace platform::ui::gtk {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using platform::ui::testing::XServer;

bool WebGtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    platform::ui::gtk::testing::EnsureWebSession();
    g_set_prgname("folivo-web-view-test");
    XServer::Shared().Export();
    return OpenDisplay(nullptr);
  }();
  return open;
}

class Recorder : public WebViewDelegate {
 public:
  bool ShouldStartNavigation(WebView&, const WebNavigationAction& action) override {
    asked.push_back(action);
    return !refuse || !refuse(action);
  }
  void DidStartNavigation(WebView&, const std::string& url) override { events.push_back("start " + url); }
  void DidFinishNavigation(WebView&, const std::string& url) override {
    events.push_back("finish " + url);
    ++finished;
  }
  void DidFailNavigation(WebView&, const platform::Error& error, bool provisional) override {
    events.push_back("fail " + error.domain() + " " + std::to_string(error.code()) +
                     (provisional ? " provisional" : " committed"));
    ++failed;
  }
  std::function<bool(const WebNavigationAction&)> refuse;
  std::vector<WebNavigationAction> asked;
  std::vector<std::string> events;
  int finished = 0, failed = 0;
};

// A window of the back end with one web view filling it, on GLib's loop,
// its caches (the content filters, the prints) in a folder of the test's.
struct WebScene {
  folivo::testing::TemporaryDirectory cache;
  std::optional<std::string> previous_cache;
  dispatch::MainLoop loop{dispatch::MakeGLibDriver()};
  dispatch::MainLoop::ScopedMain installed{loop};
  std::unique_ptr<GtkBackEnd> back_end;
  Recorder recorder;
  std::shared_ptr<WebView> view;

  static GtkApplication* Application() {
    static GtkApplication* application = [] {
      GtkApplication* a = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
      g_application_register(G_APPLICATION(a), nullptr, nullptr);
      return a;
    }();
    return application;
  }

  explicit WebScene(WebViewConfiguration configuration = {}) {
    if (const char* old = getenv("XDG_CACHE_HOME")) previous_cache = old;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    back_end = std::make_unique<GtkBackEnd>(Application(), Size{480, 320}, "web view test");
    back_end->Present();
    view = std::make_shared<WebView>(Rect{0, 0, 480, 320}, std::move(configuration));
    view->delegate = &recorder;
    back_end->window()->AddSubview(view);
    back_end->Sync();
  }
  ~WebScene() {
    view.reset();
    back_end.reset();
    Pump([] { return false; }, 20);
    if (previous_cache)
      setenv("XDG_CACHE_HOME", previous_cache->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
  }
  // Iterates GLib's context (and the toolkit's loop on it) until condition
  // holds, a bounded number of turns, each woken by a short timer.
  bool Pump(const std::function<bool()>& condition, int rounds = -1) {
    return platform::ui::gtk::testing::PumpUntil(condition, [this] { loop.RunUntilIdle(); }, rounds);
  }
  bool Loaded(int count = 1) {
    return Pump([&] { return recorder.finished + recorder.failed >= count; });
  }
  WebScriptResult Evaluate(const std::string& script) {
    std::optional<WebScriptResult> result;
    view->EvaluateScript(script, [&](const WebScriptResult& r) { result = r; });
    Pump([&] { return result.has_value(); });
    return result.value_or(WebScriptResult{.error = "no answer"});
  }
};

// A server of the test's on 127.0.0.1, bounded in requests and time.
folivo::testing::TestServer::Options ServerOptions(bool https) {
  folivo::testing::TestServer::Options options;
  options.https = https;
  options.max_requests = 50;
  options.max_seconds = 60;
  return options;
}

#define SKIP_WITHOUT_WEB_X() \
  if (!WebGtkOpen()) GTEST_SKIP() << "no X server (Xvfb needed)"

// Every way a page reaches for another address.
std::string CanaryPage(const std::string& origin) {
  return "<html><head><title>Canary</title><link rel='stylesheet' href='" + origin +
         "/style.css'><link rel='prefetch' href='" + origin + "/prefetch'></head>"
         "<body style='margin:0;background:#fff'>"
         "<div style='width:200px;height:100px;background:#d01010'></div>"
         "<p style='font-size:24px'>Canary page text</p>"
         "<img src='" + origin + "/image.png'>"
         "<iframe src='" + origin + "/frame.html'></iframe>"
         "<video src='" + origin + "/video.webm'></video>"
         "<script src='" + origin + "/script.js'></script>"
         "<script>fetch('" + origin + "/fetch').catch(function(){});"
         "try { new WebSocket('" + std::string("ws") + origin.substr(4) + "/socket'); } catch (e) {}"
         "navigator.sendBeacon && navigator.sendBeacon('" + origin + "/beacon', 'x');"
         "window.webkit.messageHandlers.app.postMessage({ready: true, title: document.title});</script>"
         "</body></html>";
}

TEST(WebKitPageHost, APageIsShownAnsweredPrintedAndItsCanaryHearsNothing) {
  SKIP_WITHOUT_WEB_X();
  folivo::testing::TestServer canary(ServerOptions(false));
  if (!canary.skip_reason().empty()) GTEST_SKIP() << canary.skip_reason();
  WebScene scene({.content_policy = WebContentPolicy::kBlockSubresources});
  ASSERT_TRUE(WebKitWidgetOf(*scene.view));
  std::vector<WebScriptMessage> messages;
  scene.view->AddScriptMessageHandler("app", [&](const WebScriptMessage& m) { messages.push_back(m); });
  scene.view->LoadHtml(CanaryPage(canary.origin()), "");
  ASSERT_TRUE(scene.Loaded());
  EXPECT_EQ(scene.recorder.events, (std::vector<std::string>{"start about:blank", "finish about:blank"}));
  ASSERT_TRUE(scene.Pump([&] { return !messages.empty(); }));
  EXPECT_EQ(messages[0].name, "app");
  EXPECT_EQ(messages[0].body.json, R"({"ready":true,"title":"Canary"})");

  const WebScriptResult answer = scene.Evaluate("document.title + ':' + (6 * 7)");
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.text, "Canary:42");
  EXPECT_EQ(answer.json, "\"Canary:42\"");
  EXPECT_EQ(scene.Evaluate("document.images[0].naturalWidth").text, "0");
  const WebScriptResult thrown = scene.Evaluate("nosuchfunction()");
  EXPECT_FALSE(thrown.ok);
  EXPECT_NE(thrown.error.find("nosuchfunction"), std::string::npos) << thrown.error;
  EXPECT_EQ(scene.Evaluate("undefined").json, "null");

  // The page on the screen: the red block at the top left.
  const auto red_shown = [&] {
    const platform::Image shot = platform::ui::testing::ScreenTopLeft(480, 320);
    if (shot.width() < 480) return false;
    const platform::ui::testing::Rgb red = platform::ui::testing::PixelAt(shot, 100, 50);
    return red.r > 180 && red.g < 60 && red.b < 60;
  };
  bool shown = scene.Pump(red_shown, 150);
  if (!shown) {
    // Under a loaded bare X server WebKit at times never draws a page's
    // first frame; the same page loaded again is drawn.
    scene.view->LoadHtml(CanaryPage(canary.origin()), "");
    ASSERT_TRUE(scene.Loaded(2));
    shown = scene.Pump(red_shown, 250);
  }
  ASSERT_TRUE(shown);
  if (const char* folder = getenv("FOLIVO_TEST_SCREENSHOTS"))
    RunCommand("import -window root -crop 480x320+0+0 " + ShellQuote(std::string(folder) + "/web_view.png"));

  std::optional<std::optional<std::string>> printed;
  scene.view->PrintToPdf([&](std::optional<std::string> path) { printed = path; });
  ASSERT_TRUE(scene.Pump([&] { return printed.has_value(); }));
  ASSERT_TRUE(*printed);
  const std::string pdf = **printed;
  EXPECT_EQ(std::filesystem::path(pdf).parent_path(), scene.cache.path() / "folivo" / "web-prints");
  if (folivo::testing::HaveProgram("qpdf")) {
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(pdf) + " >/dev/null 2>&1").exit_code, 0);
  }
  if (folivo::testing::HaveProgram("pdftotext")) {
    EXPECT_NE(RunCommand("pdftotext " + ShellQuote(pdf) + " -").out.find("Canary page text"), std::string::npos);
  }
  // Not among the desktop's recent files, in memory or written (GTK puts
  // it there, then writes the list a quarter of a second after a change).
  gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
  const std::string list = std::string(getenv("XDG_DATA_HOME")) + "/recently-used.xbel";
  const auto listed = [&] {
    std::ifstream recent(list);
    const std::string text((std::istreambuf_iterator<char>(recent)), {});
    return text.find("web-prints") != std::string::npos;
  };
  scene.Pump([] { return false; }, 100);
  EXPECT_TRUE(scene.Pump([&] { return !listed(); }, 400));
  GtkRecentInfo* item = gtk_recent_manager_lookup_item(gtk_recent_manager_get_default(), uri, nullptr);
  EXPECT_FALSE(item);
  if (item) gtk_recent_info_unref(item);
  g_free(uri);
  std::filesystem::remove(pdf);

  // Whatever the page tried has had its chance by now.
  scene.Pump([] { return false; }, 100);
  EXPECT_TRUE(canary.Requests().empty()) << canary.Requests().front().path;
  // The inner frame was asked about (WebKit reports it as the page's) and
  // blocked all the same.
  bool frame_asked = false;
  for (const WebNavigationAction& action : scene.recorder.asked) frame_asked |= action.url.find("frame.html") != std::string::npos;
  EXPECT_TRUE(frame_asked);
}

// A page that takes no touches (a box dragged by its content) lets the
// pointer through to the views beneath; taking them again, it is a target.
TEST(WebKitPageHost, APageThatTakesNoTouchesLetsThePointerThrough) {
  SKIP_WITHOUT_WEB_X();
  WebScene scene;
  GtkWidget* page = WebKitWidgetOf(*scene.view);
  ASSERT_TRUE(page);
  EXPECT_TRUE(gtk_widget_get_can_target(page));
  scene.view->set_user_interaction_enabled(false);
  scene.back_end->Sync();
  EXPECT_FALSE(gtk_widget_get_can_target(page));
  scene.view->set_user_interaction_enabled(true);
  scene.back_end->Sync();
  EXPECT_TRUE(gtk_widget_get_can_target(page));
}

// A page in a sheet, there from the start or put in once the sheet is up
// (a page pushed onto it): drawn in the sheet's own window, not held by the
// window's copy of the sheet's views, which is never shown.
TEST(WebKitPageHost, APageInASheetIsShownInTheSheetsWindow) {
  SKIP_WITHOUT_WEB_X();
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "put in once the sheet is up" : "there from the start");
    WebScene scene;
    auto root = std::make_shared<ViewController>();
    scene.back_end->window()->set_root_view_controller(root);
    auto sheet = std::make_shared<ViewController>();
    sheet->modal_presentation_style = PresentationStyle::kFormSheet;
    sheet->set_preferred_content_size({300, 200});
    auto web = std::make_shared<WebView>(Rect{0, 0, 300, 200});
    if (!later) sheet->view()->AddSubview(web);
    root->Present(sheet, false);
    GtkWindow* modal = scene.back_end->ModalWindowOf(*sheet);
    ASSERT_TRUE(modal);
    ASSERT_TRUE(scene.Pump([&] { return gtk_widget_get_mapped(GTK_WIDGET(modal)); }));
    if (later) sheet->view()->AddSubview(web);
    web->LoadHtml("<body style='background:#d01010'></body>", "");
    GtkWidget* page = WebKitWidgetOf(*web);
    ASSERT_TRUE(page);
    EXPECT_TRUE(scene.Pump([&] {
      scene.back_end->Sync();
      return gtk_widget_is_ancestor(page, GTK_WIDGET(modal)) && gtk_widget_get_mapped(page);
    }));
    sheet->Dismiss(false);
    scene.Pump([&] { return root->presented_view_controller() == nullptr; });
  }
}

TEST(WebKitPageHost, NavigationsTheDelegateRefusesSendNothing) {
  SKIP_WITHOUT_WEB_X();
  folivo::testing::TestServer canary(ServerOptions(false));
  if (!canary.skip_reason().empty()) GTEST_SKIP() << canary.skip_reason();
  WebScene scene;
  scene.recorder.refuse = [](const WebNavigationAction& a) { return a.url.rfind("http:", 0) == 0; };
  scene.view->LoadHtml("<a id='link' href='" + canary.origin() + "/link'>link</a>"
                       "<form id='form' method='post' action='" + canary.origin() + "/form'></form>"
                       "<a id='blank' target='_blank' href='https://example.invalid/'>new</a>",
                       "https://example.invalid/page");
  ASSERT_TRUE(scene.Loaded());
  scene.Evaluate("document.getElementById('link').click()");
  scene.Evaluate("document.getElementById('form').submit()");
  scene.Evaluate("document.getElementById('blank').click()");
  scene.view->LoadUrl(canary.origin() + "/direct");
  scene.Pump([&] { return scene.recorder.asked.size() >= 5; });
  scene.Pump([] { return false; }, 50);
  ASSERT_GE(scene.recorder.asked.size(), 5u);
  EXPECT_EQ(scene.recorder.asked[0].url, "https://example.invalid/page");
  // The web process asks about each in its own time: each is found by
  // where it leads.
  const auto asked = [&](const std::string& url) -> const WebNavigationAction* {
    for (const WebNavigationAction& action : scene.recorder.asked)
      if (action.url == url) return &action;
    return nullptr;
  };
  const WebNavigationAction* link = asked(canary.origin() + "/link");
  const WebNavigationAction* form = asked(canary.origin() + "/form");
  const WebNavigationAction* blank = asked("https://example.invalid/");
  const WebNavigationAction* direct = asked(canary.origin() + "/direct");
  ASSERT_TRUE(link && form && blank && direct);
  EXPECT_EQ(link->type, WebNavigationType::kLinkActivated);
  EXPECT_EQ(form->type, WebNavigationType::kFormSubmitted);
  EXPECT_TRUE(blank->new_window);
  EXPECT_EQ(direct->type, WebNavigationType::kOther);
  EXPECT_EQ(scene.view->url(), "https://example.invalid/page");
  EXPECT_TRUE(canary.Requests().empty());
}

TEST(WebKitPageHost, ARefusedCertificateIsAllowedWhenItVerifiesAgainstTheConfiguredAuthority) {
  SKIP_WITHOUT_WEB_X();
  folivo::testing::TestServer server(ServerOptions(true));
  if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
  folivo::testing::TestServer other(ServerOptions(true));
  const std::string authority = folivo::testing::ReadFile(server.ca_file());
  {
    WebScene plain;
    plain.view->LoadUrl(server.origin() + "/plain");
    ASSERT_TRUE(plain.Loaded());
    EXPECT_EQ(plain.recorder.events.back(), "fail NSURLErrorDomain -1202 provisional");
  }
  {
    // The server's authority second of two: every one of them is trusted.
    const std::string first = other.skip_reason().empty() ? folivo::testing::ReadFile(other.ca_file()) : "";
    WebScene trusting({.authorities_pem = first + authority});
    trusting.view->LoadUrl(server.origin() + "/trusted");
    ASSERT_TRUE(trusting.Loaded());
    EXPECT_EQ(trusting.recorder.events.back(), "finish " + server.origin() + "/trusted");
  }
  // For its host only: the same server under another name is refused.
  WebScene again;
  again.view->LoadUrl("https://localhost:" + std::to_string(server.port()) + "/again");
  ASSERT_TRUE(again.Loaded());
  EXPECT_EQ(again.recorder.events.back(), "fail NSURLErrorDomain -1202 provisional");
  // Another authority's certificate does not verify against this one.
  if (other.skip_reason().empty()) {
    WebScene wrong({.authorities_pem = authority});
    wrong.view->LoadUrl(other.origin() + "/wrong");
    ASSERT_TRUE(wrong.Loaded());
    EXPECT_EQ(wrong.recorder.events.back(), "fail NSURLErrorDomain -1202 provisional");
    EXPECT_TRUE(other.Requests().empty());
  }
  std::vector<std::string> paths;
  for (const auto& request : server.Requests()) paths.push_back(request.path);
  EXPECT_EQ(paths, std::vector<std::string>{"/trusted"});
}

TEST(WebKitPageHost, WithScriptsOffNothingRunsAndFailuresCarryTheirCodes) {
  SKIP_WITHOUT_WEB_X();
  WebScene scene({.scripts_enabled = false, .content_policy = WebContentPolicy::kBlockSubresources});
  int messages = 0;
  scene.view->AddScriptMessageHandler("app", [&](const WebScriptMessage&) { ++messages; });
  scene.view->LoadHtml("<title>t</title><script>window.webkit.messageHandlers.app.postMessage(1);"
                       "document.title='ran'</script><img src=x onerror=\"document.title='ran'\">",
                       "");
  ASSERT_TRUE(scene.Loaded());
  EXPECT_FALSE(scene.Evaluate("document.title").ok);
  scene.Pump([] { return false; }, 50);
  EXPECT_EQ(messages, 0);
  // A type WebKit cannot show is refused (never downloaded).
  folivo::testing::TemporaryFile program(".bin", std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00", 12));
  const std::string program_url = "file://" + program.path().string();
  scene.view->LoadFile(program_url, program_url);
  ASSERT_TRUE(scene.Loaded(2));
  EXPECT_EQ(scene.recorder.events.back(), "fail WebKitErrorDomain 100 provisional");
  // A server that went away: the connection is refused.
  std::string origin;
  {
    folivo::testing::TestServer gone(ServerOptions(false));
    if (!gone.skip_reason().empty()) GTEST_SKIP() << gone.skip_reason();
    origin = gone.origin();
  }
  scene.view->LoadUrl(origin + "/gone");
  ASSERT_TRUE(scene.Loaded(3));
  EXPECT_EQ(scene.recorder.events.back(), "fail NSURLErrorDomain -1004 provisional");
}

TEST(WebKitPageHost, BundledPagesComeFromTheirFolderOnly) {
  SKIP_WITHOUT_WEB_X();
  folivo::testing::TemporaryDirectory pages;
  std::ofstream(pages.path() / "editor.html") << "<title>bundled</title><p>editor";
  std::ofstream(pages.path().parent_path() / "outside.html") << "<title>outside</title>";
  WebScene scene({.bundled_pages_folder = pages.path().string()});
  scene.view->LoadUrl("folivo-page:///editor.html");
  ASSERT_TRUE(scene.Loaded());
  EXPECT_EQ(scene.recorder.events.back(), "finish folivo-page:///editor.html");
  EXPECT_EQ(scene.Evaluate("document.title").text, "bundled");
  // Not asked: the view refuses what the folder does not hold.
  scene.view->LoadUrl("folivo-page:///../outside.html");
  scene.Pump([] { return false; }, 50);
  EXPECT_EQ(scene.Evaluate("document.title").text, "bundled");
  EXPECT_EQ(scene.recorder.asked.size(), 1u);
  std::filesystem::remove(pages.path().parent_path() / "outside.html");
}

// Without network loads the page's subresources from a server (an image,
// a frame, a script, a fetch, a socket, a beacon) are never asked for,
// while a data: image still shows; the rules hold no alternatives, which
// WebKit would drop with every rule holding one.
TEST(WebKitPageHost, WithoutNetworkTheCanaryHearsNothingAndDataStillLoads) {
  SKIP_WITHOUT_WEB_X();
  folivo::testing::TestServer canary(ServerOptions(false));
  if (!canary.skip_reason().empty()) GTEST_SKIP() << canary.skip_reason();
  EXPECT_EQ(ContentFilterRules(WebContentPolicy::kBlockNetwork).find('|'), std::string::npos);
  WebScene scene({.content_policy = WebContentPolicy::kBlockNetwork});
  std::vector<WebScriptMessage> messages;
  scene.view->AddScriptMessageHandler("app", [&](const WebScriptMessage& m) { messages.push_back(m); });
  std::string page = CanaryPage(canary.origin());
  // A 1 x 1 PNG.
  page.insert(page.find("</body>"),
              "<img id='inline' src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='>");
  scene.view->LoadHtml(page, "");
  ASSERT_TRUE(scene.Loaded());
  ASSERT_TRUE(scene.Pump([&] { return !messages.empty(); }));
  EXPECT_TRUE(scene.Pump([&] { return scene.Evaluate("document.getElementById('inline').naturalWidth").text == "1"; }));
  EXPECT_EQ(scene.Evaluate("document.images[0].naturalWidth").text, "0");
  scene.Pump([] { return false; }, 100);
  std::vector<std::string> paths;
  for (const auto& request : canary.Requests()) paths.push_back(request.path);
  EXPECT_TRUE(paths.empty()) << ::testing::PrintToString(paths);
}

TEST(WebKitPageHost, FilterRulesBlockEverySubresourceKind) {
  EXPECT_EQ(ContentFilterRules(WebContentPolicy::kAllowAll), "");
  for (WebContentPolicy policy : {WebContentPolicy::kBlockNetwork, WebContentPolicy::kBlockSubresources}) {
    const std::string rules = ContentFilterRules(policy);
    for (const char* kind : {"\"image\"", "\"script\"", "\"fetch\"", "\"websocket\"", "\"child-frame\"", "\"ping\""})
      EXPECT_NE(rules.find(kind), std::string::npos) << kind;
  }
}

}  // namespace
}  // namespace platform::ui::gtk
