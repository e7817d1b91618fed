/*
 * Exercises WebView on top of the scripted page host, along with the free functions that judge and
 * resolve URLs. Most tests make a view through the fixture, act on it, and check that nothing was
 * reported inside the call. They then run the manual main loop until it is idle and compare what
 * the delegate recorded and what the host lists in calls(). The order matters: results looked at
 * before the loop has run are expected to be empty. Tests that print first point XDG_CACHE_HOME at
 * a folder of their own, since the print folder lies under it.
 */
#include "platform/ui/web_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/net/net_error.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"

namespace platform::ui {
namespace {

namespace fs = std::filesystem;

// Answers from a table and writes down what it was asked and told.
class RecordingDelegate : public WebViewDelegate {
 public:
  bool ShouldStartNavigation(WebView&, const WebNavigationAction& action) override {
    // Written down before answering, so a refused navigation counts as asked too.
    asked.push_back(action.url);
    return allow;
  }
  void DidStartNavigation(WebView&, const std::string& url) override { events.push_back("start " + url); }
  void DidFinishNavigation(WebView&, const std::string& url) override { events.push_back("finish " + url); }
  void DidFailNavigation(WebView&, const platform::Error& error, bool provisional) override {
    // Flattens a failure into one comparable string, such as "fail NSURLErrorDomain -1004
    // provisional".
    events.push_back("fail " + error.domain() + " " + std::to_string(error.code()) +
                     (provisional ? " provisional" : " committed"));
  }
  bool allow = true;
  // Kept apart from events because the two fill at different times: asked during the load call
  // itself, events once the loop runs.
  std::vector<std::string> asked;
  std::vector<std::string> events;
};

// The view holds only a raw pointer to delegate. Tests keep their view in a local variable, so it
// is gone before the fixture's members are.
struct WebViewFixture : ::testing::Test {
  testing::ManualMainLoop main;
  RecordingDelegate delegate;
  std::shared_ptr<WebView> Make(WebViewConfiguration configuration = {}) {
    auto view = std::make_shared<WebView>(Rect{0, 0, 320, 480}, std::move(configuration));
    view->delegate = &delegate;
    return view;
  }
};

using WebViewTest = WebViewFixture;

TEST(WebContentPolicyTest, WhatEachPolicyLetsAPageLoad) {
  struct Row {
    WebContentPolicy policy;
    const char* url;
    bool allowed;
  };
  // The upper-case "HTTPS" row depends on UrlScheme lowering the scheme. "img/local.png" has no
  // scheme at all and passes as relative to its page.
  const Row rows[] = {
      {WebContentPolicy::kAllowAll, "http://127.0.0.1/x.png", true},
      {WebContentPolicy::kBlockNetwork, "http://127.0.0.1/x.png", false},
      {WebContentPolicy::kBlockNetwork, "HTTPS://example.org/a.css", false},
      {WebContentPolicy::kBlockNetwork, "wss://example.org/socket", false},
      {WebContentPolicy::kBlockNetwork, "ws://example.org/socket", false},
      {WebContentPolicy::kBlockNetwork, "file:///usr/share/a.png", true},
      {WebContentPolicy::kBlockNetwork, "data:image/png;base64,AAAA", true},
      {WebContentPolicy::kBlockNetwork, "folivo-page:///style.css", true},
      {WebContentPolicy::kBlockNetwork, "img/local.png", true},
      {WebContentPolicy::kBlockSubresources, "file:///usr/share/a.png", false},
      {WebContentPolicy::kBlockSubresources, "data:image/png;base64,AAAA", false},
  };
  for (const Row& row : rows) EXPECT_EQ(ContentPolicyAllows(row.policy, row.url), row.allowed) << row.url;
}

// Each row tells apart two kinds of refusal: allowed false with delegate_asked true is the
// delegate's own, and with delegate_asked false the view refused before asking.
TEST_F(WebViewTest, NavigationDecisionsPutTheContentPolicyBeforeTheDelegate) {
  struct Row {
    WebContentPolicy policy;
    WebNavigationAction action;
    bool delegate_allows;
    bool allowed;
    bool delegate_asked;
  };
  const Row rows[] = {
      // The main frame is the delegate's to decide, whatever it loads.
      {WebContentPolicy::kBlockSubresources, {.url = "https://example.org/"}, true, true, true},
      {WebContentPolicy::kBlockSubresources, {.url = "https://example.org/"}, false, false, true},
      // Inner frames are subresources.
      {WebContentPolicy::kBlockSubresources, {.url = "file:///tmp/a.html", .main_frame = false}, true, false, false},
      {WebContentPolicy::kBlockNetwork, {.url = "http://127.0.0.1/f.html", .main_frame = false}, true, false, false},
      {WebContentPolicy::kBlockNetwork, {.url = "file:///tmp/a.html", .main_frame = false}, true, true, true},
      {WebContentPolicy::kAllowAll, {.url = "http://127.0.0.1/f.html", .main_frame = false}, false, false, true},
      // A new window is asked (the delegate may open it elsewhere).
      {WebContentPolicy::kBlockSubresources,
       {.url = "https://example.org/", .main_frame = false, .new_window = true}, true, true, true},
      // The bundled scheme serves nothing without its folder.
      {WebContentPolicy::kAllowAll, {.url = "folivo-page:///editor.html"}, true, false, false},
  };
  for (const Row& row : rows) {
    // The configuration is fixed when a view is made, so every row needs a new one. The delegate
    // is shared between rows, hence the clearing.
    auto view = Make({.content_policy = row.policy});
    delegate.asked.clear();
    delegate.allow = row.delegate_allows;
    EXPECT_EQ(view->DecideNavigation(row.action), row.allowed) << row.action.url;
    // Comparing the count also catches a delegate that is asked twice for one navigation.
    EXPECT_EQ(delegate.asked.size(), row.delegate_asked ? 1u : 0u) << row.action.url;
  }
}

TEST_F(WebViewTest, LoadsAreDecidedAndReportedLaterOnTheMainLoop) {
  auto view = Make();
  view->LoadUrl("https://example.org/start");
  // Nothing is reported inside the call: callers may still be setting up.
  EXPECT_TRUE(delegate.events.empty());
  // The decision is taken within LoadUrl, while the start and finish events wait for the loop.
  EXPECT_EQ(delegate.asked, std::vector<std::string>{"https://example.org/start"});
  EXPECT_TRUE(view->loading());
  main.loop.RunUntilIdle();
  EXPECT_EQ(delegate.events,
            (std::vector<std::string>{"start https://example.org/start", "finish https://example.org/start"}));
  EXPECT_FALSE(view->loading());
  EXPECT_EQ(view->url(), "https://example.org/start");

  delegate.events.clear();
  // A refused load is silent: no start, finish or failure is reported, and the address stays that
  // of the page before.
  delegate.allow = false;
  view->LoadUrl("http://example.org/refused");
  main.loop.RunUntilIdle();
  EXPECT_TRUE(delegate.events.empty());
  EXPECT_EQ(view->url(), "https://example.org/start");
}

TEST_F(WebViewTest, FailuresCarryTheirDomainCodeAndWhetherThePageCommitted) {
  auto view = Make();
  ScriptedWebPageHost& page = *ScriptedWebPageHost::Of(*view);
  // The last argument is the provisional flag: true here gives "provisional" in the event, false
  // in the next call gives "committed".
  page.FailLoads("https://example.org/down", platform::Error(net::kNetErrorDomain, net::kNetCannotConnectToHost),
                 true);
  page.FailLoads("https://example.org/pdf", platform::Error(kWebKitErrorDomain, kWebKitErrorCannotShowMimeType),
                 false);
  view->LoadUrl("https://example.org/down");
  main.loop.RunUntilIdle();
  view->LoadUrl("https://example.org/pdf");
  main.loop.RunUntilIdle();
  view->LoadUrl("https://example.org/slow");
  // Stopped before the loop has run, so this load never reports a start. Its only trace is the
  // cancelled failure, -999, which counts as provisional.
  view->StopLoading();
  main.loop.RunUntilIdle();
  EXPECT_EQ(delegate.events,
            (std::vector<std::string>{"start https://example.org/down", "fail NSURLErrorDomain -1004 provisional",
                                      "start https://example.org/pdf", "fail WebKitErrorDomain 100 committed",
                                      "fail NSURLErrorDomain -999 provisional"}));
}

TEST_F(WebViewTest, ThePageNavigatesWithItsTypesAndNewWindowsNeverLoad) {
  auto view = Make();
  ScriptedWebPageHost& page = *ScriptedWebPageHost::Of(*view);
  // The empty base URL becomes "about:blank" in LoadData, which is the address GoBack returns to
  // further down.
  view->LoadHtml("<a href='https://example.org/next'>next</a>", "");
  EXPECT_EQ(page.loaded_data(), "<a href='https://example.org/next'>next</a>");
  main.loop.RunUntilIdle();
  EXPECT_TRUE(page.Navigate({.url = "https://example.org/next", .type = WebNavigationType::kLinkActivated}));
  // The answer is true because the delegate allowed it, yet the address stays at /next: being
  // allowed does not make a new window load in this view.
  EXPECT_TRUE(page.Navigate({.url = "https://example.org/popup", .new_window = true}));
  main.loop.RunUntilIdle();
  EXPECT_EQ(view->url(), "https://example.org/next");
  EXPECT_TRUE(view->can_go_back());
  view->GoBack();
  main.loop.RunUntilIdle();
  EXPECT_EQ(view->url(), "about:blank");
  // The two navigations are listed with their decisions, and going back has an entry of its own.
  EXPECT_EQ(page.calls(), (std::vector<std::string>{"load data text/html about:blank",
                                                    "navigate https://example.org/next allowed",
                                                    "navigate https://example.org/popup allowed", "back"}));
  EXPECT_EQ(delegate.events.back(), "finish about:blank");
}

TEST_F(WebViewTest, ScriptsAnswerAsThePageWasScriptedAndNeverInsideTheCall) {
  auto view = Make();
  ScriptedWebPageHost& page = *ScriptedWebPageHost::Of(*view);
  page.AnswerText("gWidth", "320.5");
  page.AnswerText("window.getSelection().type", "Caret");
  page.AnswerText("gInputDetected", "true");
  int changes = 0;
  // A callback in place of a fixed answer lets the test count how often the script really ran.
  page.OnScript("handleHeightChange(true)", [&] {
    ++changes;
    return WebScriptResult{.ok = true, .text = "undefined"};
  });
  std::vector<WebScriptResult> results;
  // "gHeight" is the one script without a prepared answer, so it has to come back as a
  // ReferenceError. The order of this list is the order of results below.
  for (const char* script : {"gWidth", "window.getSelection().type", "gInputDetected", "handleHeightChange(true)",
                             "gHeight"})
    view->EvaluateScript(script, [&](const WebScriptResult& r) { results.push_back(r); });
  EXPECT_TRUE(results.empty());
  main.loop.RunUntilIdle();
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0].text, "320.5");
  // text and json differ by type: 320.5 and true look the same in both, while the string Caret
  // gains quotes in JSON.
  EXPECT_EQ(results[0].json, "320.5");
  EXPECT_EQ(results[1].json, "\"Caret\"");
  EXPECT_EQ(results[2].json, "true");
  EXPECT_TRUE(results[3].ok);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(results[4].ok);
  EXPECT_NE(results[4].error.find("ReferenceError"), std::string::npos);
  // The script that failed is counted as well, since it did reach the host.
  EXPECT_EQ(page.calls().size(), 5u);
  EXPECT_EQ(page.calls()[0], "evaluate gWidth");
}

TEST_F(WebViewTest, AViewWithScriptsOffEvaluatesNothingAndHearsNoMessage) {
  auto view = Make({.scripts_enabled = false});
  ScriptedWebPageHost& page = *ScriptedWebPageHost::Of(*view);
  // An answer is prepared so that a failure can only come from the scripts setting, not from an
  // unknown script.
  page.AnswerText("1+1", "2");
  std::optional<WebScriptResult> result;
  view->EvaluateScript("1+1", [&](const WebScriptResult& r) { result = r; });
  int messages = 0;
  view->AddScriptMessageHandler("pdfedit", [&](const WebScriptMessage&) { ++messages; });
  page.PostMessage("pdfedit", "sizeChanged");
  main.loop.RunUntilIdle();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(messages, 0);
  // The evaluation is missing because the view answers it without the host. The handler is still
  // registered, as the setting is checked when a message arrives and not when a handler is added.
  EXPECT_EQ(page.calls(), std::vector<std::string>{"add handler pdfedit"});
}

TEST_F(WebViewTest, MessagesReachOnlyTheHandlerOfTheirName) {
  auto view = Make();
  ScriptedWebPageHost& page = *ScriptedWebPageHost::Of(*view);
  std::vector<std::string> got;
  view->AddScriptMessageHandler("pdfedit", [&](const WebScriptMessage& m) {
    got.push_back(m.name + ":" + m.body.text + (m.main_frame ? "" : " (inner frame)"));
  });
  // Replaces the handler above. The two write different texts, so a message that reached the old
  // one would show up as "pdfedit:sizeChanged".
  view->AddScriptMessageHandler("pdfedit", [&](const WebScriptMessage& m) { got.push_back("new " + m.body.text); });
  page.PostMessage("pdfedit", "sizeChanged");
  page.PostMessage("pdfedit", "heightChanged", false);
  page.PostMessage("other", "ignored");
  // The loop runs before the removal because a handler is looked up only at delivery; a message
  // still waiting would find none.
  main.loop.RunUntilIdle();
  view->RemoveScriptMessageHandler("pdfedit");
  page.PostMessage("pdfedit", "late");
  main.loop.RunUntilIdle();
  EXPECT_EQ(got, (std::vector<std::string>{"new sizeChanged", "new heightChanged"}));
  // There is a single "add handler" for two registrations: the view tells the host only about
  // names it did not have yet.
  EXPECT_EQ(page.calls(), (std::vector<std::string>{"add handler pdfedit", "remove handler pdfedit"}));
  EXPECT_TRUE(page.handlers().empty());
}

TEST_F(WebViewTest, SubresourcesFollowTheViewsContentPolicy) {
  // The policy is given to the view alone, so the host's answers below show that it takes the
  // policy from its view.
  auto view = Make({.content_policy = WebContentPolicy::kBlockNetwork});
  ScriptedWebPageHost& page = *ScriptedWebPageHost::Of(*view);
  EXPECT_FALSE(page.RequestSubresource("http://127.0.0.1:9/x.png"));
  EXPECT_TRUE(page.RequestSubresource("file:///tmp/x.png"));
  EXPECT_EQ(page.calls(), (std::vector<std::string>{"subresource http://127.0.0.1:9/x.png blocked",
                                                    "subresource file:///tmp/x.png loaded"}));
}

// Points XDG_CACHE_HOME at a new folder for one scope. The environment belongs to the whole
// process, so the destructor must put it back for later tests. Declare it before the view, so that
// the folder outlives the view.
struct TemporaryCache {
  TemporaryCache() {
    std::string pattern = (fs::temp_directory_path() / "folivo-webview-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern's own buffer and returns that buffer; folder keeps a
    // copy.
    folder = mkdtemp(pattern.data());
    const char* old = getenv("XDG_CACHE_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. An unset variable leaves
    // previous empty, so it is unset again later instead of being set to "".
    if (old) previous = old;
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  ~TemporaryCache() {
    if (previous)
      setenv("XDG_CACHE_HOME", previous->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    // The overload with an error code does not throw on a file system error, as suits a
    // destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string folder;
  std::optional<std::string> previous;
};

TEST_F(WebViewTest, PrintsGoToNewFilesOfAPrivateCacheFolder) {
  TemporaryCache cache;
  auto view = Make();
  std::vector<std::optional<std::string>> paths;
  view->PrintToPdf([&](std::optional<std::string> path) { paths.push_back(path); });
  view->PrintToPdf([&](std::optional<std::string> path) { paths.push_back(path); });
  // Set after two prints were asked for, yet only the third is expected to fail: a print keeps to
  // the PDF that was in force when it was requested.
  ScriptedWebPageHost::Of(*view)->set_printed_pdf(std::nullopt);
  view->PrintToPdf([&](std::optional<std::string> path) { paths.push_back(path); });
  EXPECT_TRUE(paths.empty());
  main.loop.RunUntilIdle();
  ASSERT_EQ(paths.size(), 3u);
  ASSERT_TRUE(paths[0] && paths[1]);
  // mkstemps picks a new name for each print, so the second cannot overwrite the first.
  EXPECT_NE(*paths[0], *paths[1]);
  EXPECT_EQ(fs::path(*paths[0]).parent_path(), fs::path(cache.folder) / "folivo" / "web-prints");
  std::ifstream in(*paths[0], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, ScriptedWebPageHost::OnePagePdf());
  // The PDF's structure is checked only on machines that have qpdf; the byte comparison above runs
  // everywhere.
  if (folivo::testing::HaveProgram("qpdf")) {
    EXPECT_EQ(folivo::testing::RunCommand("qpdf --check " + folivo::testing::ShellQuote(*paths[0]) + " >/dev/null 2>&1")
                  .exit_code,
              0);
  }
  struct stat info {};
  ASSERT_EQ(stat(fs::path(*paths[0]).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A failed print leaves no empty file behind.
  EXPECT_FALSE(paths[2]);
  // Three files were created, one per print, and the failed one was unlinked, which leaves two.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(*paths[0]).parent_path()), fs::directory_iterator()), 2);
}

TEST_F(WebViewTest, APrintOfAViewThatWentLeavesNoFileAndCallsNobody) {
  TemporaryCache cache;
  auto view = Make();
  int calls = 0;
  view->PrintToPdf([&](std::optional<std::string>) { ++calls; });
  // The file already exists at this point, because PrintToPdf creates it before handing over to
  // the host. Dropping the only reference before the loop runs therefore leaves a file that must
  // be cleaned up.
  view.reset();
  main.loop.RunUntilIdle();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(fs::is_empty(WebView::PrintFolder()));
}

TEST_F(WebViewTest, NoPrintWhenThePrintFolderIsALink) {
  TemporaryCache cache;
  fs::create_directories(cache.folder + "/folivo");
  fs::create_directories(cache.folder + "/elsewhere");
  // The link leads to a real folder of the same user, so its being a link is the only ground for
  // refusal: mkdir reports EEXIST and lstat then sees no directory.
  fs::create_directory_symlink(cache.folder + "/elsewhere", cache.folder + "/folivo/web-prints");
  EXPECT_EQ(WebView::PrintFolder(), "");
  auto view = Make();
  // The outer optional tells whether done ran at all, the inner one is its answer. Only both
  // together show that a failed print still calls back.
  std::optional<std::optional<std::string>> result;
  view->PrintToPdf([&](std::optional<std::string> path) { result = path; });
  main.loop.RunUntilIdle();
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  // Nothing may have been written through the link.
  EXPECT_TRUE(fs::is_empty(cache.folder + "/elsewhere"));
}

TEST(BundledPageTest, OnlyFilesInsideTheFolderAreServed) {
  // Used here only for its scratch folder; the cache variable plays no part in BundledPagePath.
  TemporaryCache scratch;
  const std::string folder = scratch.folder + "/pages";
  fs::create_directories(folder + "/css");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // looked up.
  std::ofstream(folder + "/editor.html") << "<p>";
  std::ofstream(folder + "/css/a.css") << "p{}";
  std::ofstream(scratch.folder + "/secret.txt") << "secret";
  // The link's own name lies inside the folder, so only resolving it with realpath reveals that it
  // leads out.
  fs::create_symlink(scratch.folder + "/secret.txt", folder + "/link.txt");
  // BundledPagePath answers resolved paths, and the temporary folder may itself be reached through
  // a link, so the expected paths need the canonical root.
  const std::string root = fs::canonical(folder).string();
  struct Row {
    const char* url;
    std::string path;
  };
  // "css/../editor.html" would end inside the folder but is refused all the same, as any ".." part
  // is. "css" exists but is a folder, not a regular file.
  const Row rows[] = {
      {"folivo-page:///editor.html", root + "/editor.html"},
      {"folivo-page:editor.html?x=1#top", root + "/editor.html"},
      {"folivo-page:///css/a.css", root + "/css/a.css"},
      {"folivo-page:///../secret.txt", ""},
      {"folivo-page:///css/../editor.html", ""},
      {"folivo-page:///%2e%2e/secret.txt", ""},
      {"folivo-page:///link.txt", ""},
      {"folivo-page:///css", ""},
      {"folivo-page://host/editor.html", ""},
      {"folivo-page:///missing.html", ""},
      {"file:///etc/passwd", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(BundledPagePath(folder, row.url), row.path) << row.url;
  EXPECT_EQ(BundledPagePath("", "folivo-page:///editor.html"), "");
}

TEST(UrlReferenceTest, ResolvesAsTheStandardsExamplesDo) {
  // The last path segment, "d;p", gives way to a relative path, while an empty reference keeps
  // both it and the query.
  const std::string base = "http://a/b/c/d;p?q";
  struct Row {
    const char* reference;
    const char* resolved;
  };
  const Row rows[] = {
      {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},            {"//g", "http://g"},            {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},     {"#s", "http://a/b/c/d;p?q#s"}, {"", "http://a/b/c/d;p?q"},
      {"..", "http://a/b/"},           {"../g", "http://a/b/g"},       {"../../../g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"https://x.org/p", "https://x.org/p"},
  };
  for (const Row& row : rows) EXPECT_EQ(ResolveUrlReference(base, row.reference), row.resolved) << row.reference;
  // A base without a hierarchy does no harm when the reference is absolute, because nothing is
  // taken from the base.
  EXPECT_EQ(ResolveUrlReference("about:blank", "https://example.org/a?b"), "https://example.org/a?b");
}

TEST_F(WebViewTest, TheSafeViewNeverLoadsWithoutAnOrigin) {
  // Made without the fixture's Make, so it has no delegate and DecideNavigation allows what passes
  // its own checks.
  auto view = std::make_shared<KNSafeWKWebView>(Rect{0, 0, 100, 100});
  ScriptedWebPageHost& page = *ScriptedWebPageHost::Of(*view);
  view->LoadHtml("<p>a", "");
  view->LoadHtml("<p>b", "https://example.org/base/");
  view->LoadData("%PDF", "application/pdf", "", "");
  view->LoadUrl("https://example.org/page?x=1");
  view->set_safe_base_url("https://example.org/dir/");
  view->LoadUrl("page.html");
  view->LoadFile("file:///tmp/a.txt", "file:///tmp/a.txt");
  // The loop never runs in this test; calls() is filled while each load is being asked for.
  EXPECT_EQ(page.calls(),
            (std::vector<std::string>{"load data text/html about:blank", "load data text/html https://example.org/base/",
                                      "load data application/pdf about:blank", "load https://example.org/page?x=1",
                                      "load https://example.org/dir/page.html",
                                      "load file file:///tmp/a.txt file:///tmp/a.txt"}));
  // The implicit conversion is part of the check: code written against KNSafeUIWebView has to
  // accept this view and see the same base URL.
  KNSafeUIWebView* legacy = view.get();
  EXPECT_EQ(legacy->safe_base_url(), "https://example.org/dir/");
  EXPECT_EQ(KNSafeWKWebView().safe_base_url(), "about:blank");
}

}  // namespace
}  // namespace platform::ui
