// WebView: a view showing a web page. It loads a URL, an HTML string or
// bytes with a base URL, or a file; every navigation (the app's own loads,
// links, forms, redirects, sub-frames) is first put to the delegate, which
// allows or refuses it; starts, finishes and failures (a domain and a code,
// before or after the page committed) come back to the delegate on the main
// loop. Scripts are evaluated asynchronously; the page talks to the app
// through named script-message handlers
// (window.webkit.messageHandlers.NAME.postMessage(body)); the page prints
// to a PDF file in a private folder under the caches folder, with no
// dialog.
//
// What the page may do is fixed when the view is made (the configuration):
// whether scripts run, which subresources load, the authority a refused
// server certificate may still verify against, and a folder of bundled
// pages served under the app's own scheme.
//
// The work is done by a page host the back end supplies: WebKit on the
// desktop, a scripted host on the recording back end (the default), whose
// tests say what the page answers and does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/ui/view.h"

namespace platform::ui {

// The web engine's own failures (a page of a type it cannot show, a load
// interrupted by a policy decision); network failures are of
// platform::net::kNetErrorDomain ("NSURLErrorDomain", cancelled is -999).
inline constexpr char kWebKitErrorDomain[] = "WebKitErrorDomain";
inline constexpr long kWebKitErrorCannotShowMimeType = 100;
inline constexpr long kWebKitErrorCannotShowUrl = 101;
inline constexpr long kWebKitErrorFrameLoadInterrupted = 102;
// The error's entry naming the URL that failed (a string).
inline constexpr char kWebErrorUrlKey[] = "NSErrorFailingURLStringKey";

// The scheme of the pages bundled with the app: "folivo-page:///NAME" is
// NAME in the configuration's bundled-pages folder.
inline constexpr char kBundledPageScheme[] = "folivo-page";

enum class WebNavigationType : int {
  kOther = -1,
  kLinkActivated = 0,
  kFormSubmitted = 1,
  kBackForward = 2,
  kReload = 3,
  kFormResubmitted = 4,
};

struct WebNavigationAction {
  std::string url{};
  WebNavigationType type = WebNavigationType::kOther;
  // The page's top frame, not an inner frame's document. WebKitGTK does
  // not tell them apart: on the desktop every navigation and message says
  // true (the stricter case for a delegate); content policies that block
  // subresources block inner frames there all the same.
  bool main_frame = true;
  // The page asked for a new window (a link's target, window.open): the
  // view never opens one, whatever the answer; the delegate may open the
  // address elsewhere.
  bool new_window = false;
};

// What an evaluated script gave: its value as JavaScript's String() writes
// it ("true", "320", "Caret") and as JSON ("null" for undefined), or the
// exception it threw.
struct WebScriptResult {
  bool ok = false;
  std::string text{};
  std::string json = "null";
  std::string error{};
};

struct WebScriptMessage {
  std::string name{};
  WebScriptResult body{};
  bool main_frame = true;
};

// Which loads other than the page's own navigations may happen.
enum class WebContentPolicy {
  kAllowAll,
  // Nothing over the network (http, https, ws, wss); files, data and
  // bundled pages still load.
  kBlockNetwork,
  // No subresource at all and no inner frame: the page shows only itself.
  kBlockSubresources,
};

struct WebViewConfiguration {
  // The page's own scripts (script elements, handlers, javascript: links).
  // Off, EvaluateScript answers an error and messages are not delivered.
  bool scripts_enabled = true;
  WebContentPolicy content_policy = WebContentPolicy::kAllowAll;
  // Authorities as PEM text (every certificate of it, as the network layer
  // read them): a server certificate the system refuses is accepted, for
  // that host only, when it verifies against one of them. Empty: none.
  std::string authorities_pem{};
  // The folder of the pages served under kBundledPageScheme (nothing
  // outside it, no link leading out); empty: that scheme serves nothing.
  std::string bundled_pages_folder{};
};

class WebView;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Asked once before each navigation, at once: false refuses it.
  virtual bool ShouldStartNavigation(WebView& view, const WebNavigationAction& action) { return true; }
  virtual void DidStartNavigation(WebView& view, const std::string& url) {}
  virtual void DidFinishNavigation(WebView& view, const std::string& url) {}
  // provisional: the failure came before the page committed (nothing of it
  // is shown).
  virtual void DidFailNavigation(WebView& view, const platform::Error& error, bool provisional) {}
  // A secondary click or a long press on the page at the point (the
  // view's points): true when the delegate showed a menu of its own, and
  // the page's own menu does not show.
  virtual bool ShowContextMenu(WebView& view, Point point) { return false; }
};

// What a back end implements for a view. Loads, scripts and prints are
// asked here; the host answers through the view's Host* calls on the main
// loop. Navigation decisions go through WebView::DecideNavigation.
class WebPageHost {
 public:
  virtual ~WebPageHost() = default;
  virtual void LoadUrl(const std::string& url) = 0;
  virtual void LoadData(const std::string& bytes, const std::string& mime_type, const std::string& encoding,
                        const std::string& base_url) = 0;
  virtual void LoadFile(const std::string& file_url, const std::string& read_access_url) = 0;
  virtual void StopLoading() = 0;
  virtual void Reload() = 0;
  virtual void GoBack() = 0;
  virtual void EvaluateScript(const std::string& script, std::function<void(const WebScriptResult&)> done) = 0;
  virtual void AddScriptMessageHandler(const std::string& name) = 0;
  virtual void RemoveScriptMessageHandler(const std::string& name) = 0;
  // Writes the page as a PDF file at path: done(true) once it is whole.
  virtual void PrintToPdf(const std::string& path, std::function<void(bool)> done) = 0;
  virtual bool loading() const = 0;
  virtual bool can_go_back() const = 0;
  virtual std::string url() const = 0;
  // The keyboard's typing goes to the page from now on.
  virtual void TakeKeyboardFocus() {}
};

class WebView : public View {
 public:
  using HostFactory = std::function<std::unique_ptr<WebPageHost>(WebView&)>;
  // The back end's hosts from now on (null: the scripted host); answers
  // the previous factory.
  static HostFactory SetHostFactory(HostFactory factory);

  explicit WebView(const Rect& frame = {}, WebViewConfiguration configuration = {});
  ~WebView() override;
  std::string DebugName() const override { return "WebView"; }

  const WebViewConfiguration& configuration() const { return configuration_; }
  // Not owned; may be null (every navigation allowed).
  WebViewDelegate* delegate = nullptr;

  // ---- Loading
  virtual void LoadUrl(const std::string& url);
  // The base URL is the page's address (its origin, where relative links
  // go); empty: "about:blank".
  virtual void LoadHtml(const std::string& html, const std::string& base_url);
  virtual void LoadData(const std::string& bytes, const std::string& mime_type, const std::string& encoding,
                        const std::string& base_url);
  // A file:// URL, the page allowed to read read_access_url. On the desktop
  // WebKit has no such scope of its own: a file page's scripts read no
  // other file, and its subresources follow the content policy.
  virtual void LoadFile(const std::string& file_url, const std::string& read_access_url);
  void StopLoading() { host_->StopLoading(); }
  void Reload() { host_->Reload(); }
  void GoBack() { host_->GoBack(); }
  bool loading() const { return host_->loading(); }
  bool can_go_back() const { return host_->can_go_back(); }
  // The address of the page shown (or being loaded).
  std::string url() const { return host_->url(); }

  // ---- Scripts. done runs once, later, on the main loop; never once the
  // view is gone.
  void EvaluateScript(const std::string& script, std::function<void(const WebScriptResult&)> done);
  // handler gets every message the page posts under name (one handler a
  // name; a new one replaces it).
  void AddScriptMessageHandler(const std::string& name, std::function<void(const WebScriptMessage&)> handler);
  void RemoveScriptMessageHandler(const std::string& name);

  // ---- Printing: the page into a new file of the folder PrintFolder();
  // done gets its path (the caller's to read and remove), or none when the
  // page could not be printed; never once the view is gone (the file is
  // then removed).
  void PrintToPdf(std::function<void(std::optional<std::string> path)> done);
  // $XDG_CACHE_HOME/folivo/web-prints, mode 0700; empty when it cannot be
  // made safely (a link, another owner).
  static std::string PrintFolder();

  // ---- The host's side.
  WebPageHost& host() { return *host_; }
  // Whether the navigation may go on: the delegate's answer, after the
  // content policy (no inner frames when subresources are blocked). The
  // host asks once per navigation and honours the answer.
  bool DecideNavigation(const WebNavigationAction& action);
  // The page's context menu was asked for: true when the delegate showed
  // one of its own instead.
  bool HostWantsContextMenu(Point point);
  void HostDidStart(const std::string& url);
  void HostDidFinish(const std::string& url);
  void HostDidFail(const platform::Error& error, bool provisional);
  void HostDidReceiveMessage(const WebScriptMessage& message);

 private:
  WebViewConfiguration configuration_;
  std::unique_ptr<WebPageHost> host_;
  std::map<std::string, std::function<void(const WebScriptMessage&)>> handlers_;

 public:
  // The keyboard's typing goes to the page (an editor opened in it).
  void TakeKeyboardFocus() { host_->TakeKeyboardFocus(); }
};

// Whether the content policy lets a page load a subresource (not one of
// its own navigations) at url.
bool ContentPolicyAllows(WebContentPolicy policy, const std::string& url);
// The URL's scheme in lower case ("" when it has none).
std::string UrlScheme(const std::string& url);
// The path of a bundled page's URL inside folder (realpath, links
// followed): empty when the URL is not of kBundledPageScheme, climbs out,
// or names no file there.
std::string BundledPagePath(const std::string& folder, const std::string& url);

}  // namespace platform::ui
