// WebView: the calls a back end's page host answers, the navigation
// decision with the content policy in front of the delegate, and the
// private folder printed pages go to.
#include "platform/ui/web_view.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>

#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/ui/scripted_web_page_host.h"

namespace platform::ui {

namespace {

// The static is built on first use, so a factory can be set even while other files' statics are
// still being initialised. The reference lets SetHostFactory replace it in place.
WebView::HostFactory& WebHostFactory() {
  static WebView::HostFactory factory;
  return factory;
}

}  // namespace

WebView::HostFactory WebView::SetHostFactory(HostFactory factory) {
  // The old factory has to be moved out before the new one is assigned; handing it back lets a
  // caller restore it.
  HostFactory previous = std::move(WebHostFactory());
  WebHostFactory() = std::move(factory);
  return previous;
}

WebView::WebView(const Rect& frame, WebViewConfiguration configuration)
    : View(frame), configuration_(std::move(configuration)) {
  set_accessibility_label("Web page");
  // The factory runs inside the constructor: it sees the configuration, but no delegate or
  // handlers, and a subclass's overrides are not in effect yet.
  if (WebHostFactory()) host_ = WebHostFactory()(*this);
  // No factory, or one that answers null, ends here, so host_ is never null and the other methods
  // use it unchecked.
  if (!host_) host_ = std::make_unique<ScriptedWebPageHost>(*this);
}

WebView::~WebView() = default;

void WebView::LoadUrl(const std::string& url) { host_->LoadUrl(url); }

void WebView::LoadHtml(const std::string& html, const std::string& base_url) {
  // LoadData is virtual, so a subclass that overrides it also gets the HTML loads.
  LoadData(html, "text/html", "UTF-8", base_url);
}

void WebView::LoadData(const std::string& bytes, const std::string& mime_type, const std::string& encoding,
                       const std::string& base_url) {
  host_->LoadData(bytes, mime_type, encoding, base_url.empty() ? "about:blank" : base_url);
}

void WebView::LoadFile(const std::string& file_url, const std::string& read_access_url) {
  host_->LoadFile(file_url, read_access_url);
}

void WebView::EvaluateScript(const std::string& script, std::function<void(const WebScriptResult&)> done) {
  if (!configuration_.scripts_enabled) {
    // Answered later all the same: callers are written for a completion
    // that never runs inside their own call.
    dispatch::MainLoop::Main().Post(
        [done = std::move(done)] { done({.ok = false, .error = "scripts are off in this view"}); },
        "web script");
    return;
  }
  host_->EvaluateScript(script, std::move(done));
}

void WebView::AddScriptMessageHandler(const std::string& name,
                                      std::function<void(const WebScriptMessage&)> handler) {
  // Looked up before operator[] creates the entry. The host hears of a name once; a second handler
  // only replaces the function here.
  const bool known = handlers_.count(name) != 0;
  handlers_[name] = std::move(handler);
  if (!known) host_->AddScriptMessageHandler(name);
}

void WebView::RemoveScriptMessageHandler(const std::string& name) {
  if (handlers_.erase(name)) host_->RemoveScriptMessageHandler(name);
}

void WebView::HostDidReceiveMessage(const WebScriptMessage& message) {
  if (!configuration_.scripts_enabled) return;
  auto it = handlers_.find(message.name);
  if (it == handlers_.end()) return;
  // A handler may remove itself.
  auto handler = it->second;
  handler(message);
}

std::string WebView::PrintFolder() {
  const std::string caches = files::CachesFolder();
  // Without this the path would become "/web-prints" at the root of the file system.
  if (caches.empty()) return "";
  const std::string folder = caches + "/web-prints";
  // EEXIST is no failure yet: whatever already has that name is examined below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // Pages of the user's documents land here: nobody else may read them or
  // put a link in their place.
  struct stat info {};
  // lstat looks at the name itself, so a link to a folder fails S_ISDIR where stat would have
  // followed it.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return "";
  // Narrows an older folder of the same user: 0755 & 077 is 055, so it is set to 0700.
  if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return "";
  return folder;
}

void WebView::PrintToPdf(std::function<void(std::optional<std::string> path)> done) {
  const std::string folder = PrintFolder();
  std::string path = folder + "/page-XXXXXX.pdf";
  // The 4 is the length of ".pdf", which follows the X's. mkstemps creates the file and writes the
  // chosen name into path.
  int fd = folder.empty() ? -1 : mkstemps(path.data(), 4);
  if (fd < 0) {
    dispatch::MainLoop::Main().Post([done = std::move(done)] { done(std::nullopt); }, "web print");
    return;
  }
  close(fd);
  host_->PrintToPdf(path, [path, done = std::move(done)](bool ok) {
    if (ok) {
      struct stat info {};
      // The file has existed since mkstemps, at zero bytes, so only its size shows that the host
      // wrote something.
      ok = stat(path.c_str(), &info) == 0 && info.st_size > 0;
    }
    if (!ok) unlink(path.c_str());
    done(ok ? std::optional<std::string>(path) : std::nullopt);
  });
}

bool WebView::HostWantsContextMenu(Point point) { return delegate && delegate->ShowContextMenu(*this, point); }

// The checks run from the configuration to the delegate and the first refusal ends them, so a
// delegate never hears of a navigation that was refused before it. New windows skip the two
// content-policy checks.
bool WebView::DecideNavigation(const WebNavigationAction& action) {
  if (!action.main_frame && !action.new_window &&
      configuration_.content_policy == WebContentPolicy::kBlockSubresources)
    return false;
  if (!action.main_frame && !action.new_window &&
      !ContentPolicyAllows(configuration_.content_policy, action.url))
    return false;
  // This holds for main frames too: a bundled address that names no servable file is refused here.
  if (UrlScheme(action.url) == kBundledPageScheme &&
      BundledPagePath(configuration_.bundled_pages_folder, action.url).empty())
    return false;
  return delegate ? delegate->ShouldStartNavigation(*this, action) : true;
}

void WebView::HostDidStart(const std::string& url) {
  if (delegate) delegate->DidStartNavigation(*this, url);
}

void WebView::HostDidFinish(const std::string& url) {
  if (delegate) delegate->DidFinishNavigation(*this, url);
}

void WebView::HostDidFail(const platform::Error& error, bool provisional) {
  if (delegate) delegate->DidFailNavigation(*this, error, provisional);
}

std::string UrlScheme(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  std::string scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return "";
  for (char& c : scheme) {
    // The cast matters: the cctype functions are undefined for negative char values.
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return "";
    c = static_cast<char>(std::tolower(u));
  }
  return scheme;
}

bool ContentPolicyAllows(WebContentPolicy policy, const std::string& url) {
  switch (policy) {
    case WebContentPolicy::kAllowAll:
      return true;
    case WebContentPolicy::kBlockSubresources:
      return false;
    case WebContentPolicy::kBlockNetwork: {
      const std::string scheme = UrlScheme(url);
      // A URL without a scheme is relative to the page, whose own scheme
      // the page's navigation already passed.
      return scheme != "http" && scheme != "https" && scheme != "ws" && scheme != "wss" && scheme != "ftp";
    }
  }
  // Each enumerator returned above; a value outside the enum is refused.
  return false;
}

std::string BundledPagePath(const std::string& folder, const std::string& url) {
  const std::string prefix = std::string(kBundledPageScheme) + ":";
  if (folder.empty() || UrlScheme(url) != kBundledPageScheme) return "";
  // Cutting by length also suits "FOLIVO-PAGE:", since UrlScheme compares without regard to case.
  std::string rest = url.substr(prefix.size());
  // "folivo-page:///a/b.html" or "folivo-page:a/b.html"; no host, query or
  // fragment takes part.
  if (rest.rfind("///", 0) == 0)
    rest.erase(0, 3);
  else if (rest.rfind("//", 0) == 0)
    return "";
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Escapes are refused, not decoded, so "%2e%2e" cannot stand for "..".
  if (rest.empty() || rest.find('%') != std::string::npos || rest.find('\\') != std::string::npos) return "";
  // The <= lets a trailing slash be seen: for "css/" the last round starts at 4, finds an empty
  // part and refuses.
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find('/', start), rest.size());
    const std::string part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return "";
    start = end + 1;
  }
  char root[PATH_MAX], file[PATH_MAX];
  // Both paths go through realpath so that the prefix comparison below sees links resolved on
  // either side. It also fails for a missing file.
  if (!realpath(folder.c_str(), root)) return "";
  const std::string joined = std::string(root) + "/" + rest;
  if (!realpath(joined.c_str(), file)) return "";
  const std::string resolved = file, inside = std::string(root) + "/";
  struct stat info {};
  // The slash ending inside keeps a sibling such as "/x/pages-old/a" from matching "/x/pages".
  if (resolved.compare(0, inside.size(), inside) != 0 || stat(file, &info) != 0 || !S_ISREG(info.st_mode))
    return "";
  return resolved;
}

}  // namespace platform::ui
