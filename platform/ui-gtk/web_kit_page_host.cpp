// The WebKitGTK page host: one WebKitWebView a toolkit web view, its
// signals turned into the view's decisions and reports.
#include "platform/ui-gtk/web_kit_page_host.h"

#include <webkit/webkit.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/net/net_error.h"

namespace platform::ui::gtk {

namespace {

// Joins one WebKitWebView to one WebView: loads, script calls and printing go in through
// WebKitPageHost, and WebKit's signals come back as calls on view_. A load enters through Start,
// which holds it while the policy's content filter compiles; OnDecidePolicy, OnLoadChanged,
// OnLoadFailed and OnTlsErrors then follow it, passing failed_, refused_type_ and retrying_ from
// one signal to the next. Compiled filters sit in a static cache shared by the hosts. Work that
// returns later checks alive_ or is cancelled, as the host may have gone. ServeBundledPage finds
// its host through this key, set on the web view.
constexpr char kWebPageHostKey[] = "folivo-web-page-host";

WebNavigationType NavigationTypeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return WebNavigationType::kLinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return WebNavigationType::kFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return WebNavigationType::kBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return WebNavigationType::kReload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return WebNavigationType::kFormResubmitted;
    // Also takes any value a newer WebKit may add, so the switch gives an answer for every input.
    default:
      return WebNavigationType::kOther;
  }
}

// WebKit's and GIO's failures in the domains the app's screens test.
platform::Error ErrorOfLoad(const GError* error, const std::string& url, bool refused_type) {
  using namespace platform::net;
  // These defaults stand for an error of a domain that no branch below names, so the view still
  // gets a net error.
  std::string domain = kNetErrorDomain;
  long code = kNetUnknown;
  if (error->domain == WEBKIT_POLICY_ERROR) {
    domain = kWebKitErrorDomain;
    // Policy codes pass through as WebKit numbers them, so such a code has a meaning only together
    // with its domain.
    code = error->code;
    // A response refused because WebKit cannot show it comes back as an
    // interrupted load: the app's screens tell the two apart.
    if (refused_type && code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
      code = kWebKitErrorCannotShowMimeType;
  } else if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        code = kNetCancelled;
        break;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        code = kNetUnsupportedURL;
        break;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        code = -1100;
        break;
      default:
        code = kNetUnknown;
    }
  } else if (error->domain == G_RESOLVER_ERROR) {
    // Every resolver failure ends here, a temporary one too: the error's own code is not looked
    // at.
    code = kNetCannotFindHost;
  } else if (error->domain == G_TLS_ERROR) {
    code = kNetSecureConnectionFailed;
  } else if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
        code = kNetCannotConnectToHost;
        break;
      case G_IO_ERROR_TIMED_OUT:
        code = kNetTimedOut;
        break;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        code = kNetNotConnectedToInternet;
        break;
      case G_IO_ERROR_CONNECTION_CLOSED:
        code = kNetConnectionLost;
        break;
      // A cancelled load may be told by GIO or by WebKit's network domain; both give
      // kNetCancelled, so callers need one test.
      case G_IO_ERROR_CANCELLED:
        code = kNetCancelled;
        break;
      default:
        code = kNetUnknown;
    }
  }
  // The URL travels with the error because the caller may have no page URL to show yet; it is
  // empty when the signal gave none.
  return platform::Error(domain, code, {{kWebErrorUrlKey, url}});
}

// Gives a script value in two forms. The string "a" has the text a and the JSON "a" with its
// quotes, while the number 3 is 3 in both. The value stays the caller's: no reference is taken or
// dropped here.
WebScriptResult ResultOfValue(JSCValue* value) {
  WebScriptResult result;
  result.ok = true;
  if (gchar* text = jsc_value_to_string(value)) {
    result.text = text;
    g_free(text);
  }
  // Undefined has no JSON form: json is left unset while text reads "undefined". A null value, by
  // contrast, gives "null" in both.
  if (!jsc_value_is_undefined(value))
    if (gchar* json = jsc_value_to_json(value, 0)) {
      result.json = json;
      g_free(json);
    }
  return result;
}

// Compiled content filters, one a policy, shared by every view; views
// made while one compiles wait for it.
struct FilterCache {
  // Replaced when its folder has gone; otherwise one store serves all policies.
  WebKitUserContentFilterStore* store = nullptr;
  std::string store_folder;
  // Holds the reference that the save's finish call returned. Only filters that compiled are
  // entered, so a policy that is missing may be new, compiling or failed.
  std::map<WebContentPolicy, WebKitUserContentFilter*> filters;
  // A policy has an entry here just while a compile of it runs. That is how a later caller knows
  // not to start another.
  std::map<WebContentPolicy, std::vector<std::function<void(WebKitUserContentFilter*)>>> waiting;
};

// Built at first use and never torn down before exit. There is no lock, so it must be used from
// the main loop's thread only.
FilterCache& Filters() {
  static FilterCache cache;
  return cache;
}

// Hands the policy's filter to use. With a cached filter this happens before the function returns;
// otherwise it happens later from the main loop, so callers must cope with both and guard what use
// captures. The argument is null when the compile failed. The filter is borrowed: use must take
// its own reference to keep it.
void WithContentFilter(WebContentPolicy policy, std::function<void(WebKitUserContentFilter*)> use) {
  FilterCache& cache = Filters();
  if (auto it = cache.filters.find(policy); it != cache.filters.end()) {
    use(it->second);
    return;
  }
  auto& queue = cache.waiting[policy];
  queue.push_back(std::move(use));
  // Only the first caller starts a compile. A second one finds two in the queue, returns, and is
  // served by the first one's completion.
  if (queue.size() > 1) return;
  // A store whose folder went (the caches cleared) would compile a filter
  // that blocks nothing: a new one in the folder as it is now.
  std::error_code ignored;
  if (cache.store && !std::filesystem::is_directory(cache.store_folder, ignored)) {
    g_object_unref(cache.store);
    cache.store = nullptr;
  }
  if (!cache.store) {
    std::string folder = files::CachesFolder();
    if (folder.empty()) folder = files::TemporaryFolder();
    // Made here, the owner's alone: the engine would make it open to all.
    cache.store_folder = files::PrivateFolder(folder + "/web-content-filters");
    cache.store = webkit_user_content_filter_store_new(cache.store_folder.c_str());
  }
  // g_bytes_new copies the text, so the local string may go while the save is still running.
  const std::string rules = ContentFilterRules(policy);
  GBytes* bytes = g_bytes_new(rules.data(), rules.size());
  // One name a policy: enum value 1 is stored as "policy-1", and a later save for the same policy
  // replaces that entry rather than adding one.
  const std::string identifier = "policy-" + std::to_string(static_cast<int>(policy));
  webkit_user_content_filter_store_save(
      cache.store, identifier.c_str(), bytes, nullptr,
      [](GObject* store, GAsyncResult* result, gpointer data) {
        // The policy is carried in the pointer's own bits, so there is no user data to free.
        const auto policy = static_cast<WebContentPolicy>(GPOINTER_TO_INT(data));
        WebKitUserContentFilter* filter =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
        FilterCache& cache = Filters();
        // A filter that would not compile leaves the views unable to load
        // (null): they fail closed.
        if (filter) cache.filters[policy] = filter;
        // The queue is taken out and its entry erased before any callback runs. A callback that
        // asks again thus cannot change the vector being walked, and after a failure the next
        // request starts a fresh compile.
        auto waiting = std::move(cache.waiting[policy]);
        cache.waiting.erase(policy);
        for (auto& use : waiting) use(filter);
      },
      GINT_TO_POINTER(static_cast<int>(policy)));
  g_bytes_unref(bytes);
}

// Every certificate of the text: GLib's reader of PEM text takes only the
// first one (and what follows as its issuers), so that an authority second
// in the file would go untrusted.
std::vector<GTlsCertificate*> AuthoritiesOf(const std::string& pem) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  // The caller owns one reference to each entry and must drop it. Text without a certificate gives
  // an empty list.
  std::vector<GTlsCertificate*> authorities;
  // The search resumes one character past the last begin marker, so it lands on the next block.
  // Text between blocks is passed over.
  for (std::size_t begin = pem.find(kBegin); begin != std::string::npos; begin = pem.find(kBegin, begin + 1)) {
    const std::size_t end = pem.find(kEnd, begin);
    // A begin marker with no end after it means the text was cut short; the blocks already read
    // are kept.
    if (end == std::string::npos) break;
    const std::string one = pem.substr(begin, end + kEnd.size() - begin);
    // A block GLib cannot parse is skipped and does not spoil the ones after it.
    if (GTlsCertificate* authority = g_tls_certificate_new_from_pem(one.c_str(), static_cast<gssize>(one.size()), nullptr))
      authorities.push_back(authority);
  }
  return authorities;
}

// GTK's print to file puts the printed file among the desktop's recent
// files when its stream is closed, which may come after the print
// operation finished; a page printed for the app is no document of the
// user's. Taken out whenever it shows up there within a minute.
void KeepOutOfRecentFiles(const std::string& path) {
  // Owned by the timeout below, which deletes it; the signal handler only borrows it.
  struct Watch {
    std::string uri;
    gulong handler = 0;
    guint timeout = 0;
  };
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // GLib makes no URI from a relative path, and then there is nothing to look for in the list.
  if (!uri) return;
  auto* watch = new Watch{uri};
  g_free(uri);
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  // From the loop, not inside the manager's own emission, which would
  // swallow the change (the list would stay written with the file).
  watch->handler = g_signal_connect(recent, "changed", G_CALLBACK(+[](GtkRecentManager* manager, gpointer data) {
                                      auto* w = static_cast<Watch*>(data);
                                      // (has_item asserts on a list never loaded.)
                                      GtkRecentInfo* item = gtk_recent_manager_lookup_item(manager, w->uri.c_str(), nullptr);
                                      // The signal tells of any change to the list, most of them
                                      // about other files.
                                      if (!item) return;
                                      gtk_recent_info_unref(item);
                                      // The idle call gets its own copy of the URI, freed by
                                      // g_free, because the timeout may delete the watch before
                                      // the call runs. Once the file is out, the lookup above
                                      // finds nothing, so the "changed" that the removal causes
                                      // queues no further call.
                                      g_idle_add_full(
                                          G_PRIORITY_DEFAULT,
                                          +[](gpointer uri) -> gboolean {
                                            gtk_recent_manager_remove_item(gtk_recent_manager_get_default(),
                                                                           static_cast<const char*>(uri), nullptr);
                                            return G_SOURCE_REMOVE;
                                          },
                                          g_strdup(w->uri.c_str()), g_free);
                                    }),
                                    watch);
  // Ends the watch. The handler is disconnected before the delete, since the recent manager
  // outlives the watch and would otherwise call it with a dangling pointer.
  watch->timeout = g_timeout_add_seconds(60, +[](gpointer data) -> gboolean {
    auto* w = static_cast<Watch*>(data);
    g_signal_handler_disconnect(gtk_recent_manager_get_default(), w->handler);
    delete w;
    return G_SOURCE_REMOVE;
  }, watch);
}

class WebKitPageHost;

// Bundled pages for the views that have a folder, and only for pages of
// the same scheme.
void ServeBundledPage(WebKitURISchemeRequest* request, gpointer);

// The scheme belongs to the default context, which all the hosts' web views share, and WebKit
// takes a scheme only once for a context; hence the static flag. The pages can be told apart only
// by the web view of each request.
void RegisterBundledScheme() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kBundledPageScheme, ServeBundledPage, nullptr, nullptr);
  // Without this WebKit would count the scheme's resources as mixed content inside a page of a
  // secure origin.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        kBundledPageScheme);
}

// Keeps the view by reference and gives itself as a bare pointer to WebKit's signals. The view
// must therefore outlive the host, and the destructor must cut each of those connections. It has
// the web view's main loop thread to itself: no member is locked.
class WebKitPageHost final : public WebPageHost {
 public:
  explicit WebKitPageHost(WebView& view) : view_(view) {
    RegisterBundledScheme();
    // An ephemeral session keeps cookies, cache and storage in memory only. Each host makes its
    // own, so two views share no log-in, and a certificate exception made in one does not reach
    // another.
    session_ = webkit_network_session_new_ephemeral();
    const WebViewConfiguration& config = view.configuration();
    WebKitSettings* settings = webkit_settings_new();
    // The first script setting governs running scripts, the second makes the parser drop script
    // elements and attributes, so both follow scripts_enabled. Turning image loading off for
    // kBlockSubresources comes on top of that policy's filter rules.
    g_object_set(settings, "enable-javascript", config.scripts_enabled, "enable-javascript-markup",
                 config.scripts_enabled, "javascript-can-open-windows-automatically", FALSE,
                 "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
                 "allow-top-navigation-to-data-urls", FALSE, "enable-developer-extras", FALSE,
                 "enable-dns-prefetching", FALSE, "hardware-acceleration-policy",
                 WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "auto-load-images",
                 config.content_policy != WebContentPolicy::kBlockSubresources, nullptr);
    widget_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session_, "settings", settings,
                                      "web-context", webkit_web_context_get_default(), nullptr));
    g_object_unref(settings);
    // A new widget's reference is floating, and the first container would take it. Sinking it here
    // gives the host a reference of its own, so the web view lives on when it is taken out of its
    // parent.
    g_object_ref_sink(widget_);
    g_object_set_data(G_OBJECT(widget_), kWebPageHostKey, this);
    web_ = WEBKIT_WEB_VIEW(widget_);
    if (!view.accessibility_label().empty())
      gtk_accessible_update_property(GTK_ACCESSIBLE(widget_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     view.accessibility_label().c_str(), -1);
    cancellable_ = g_cancellable_new();
    // Every handler gets this as its data, which is what lets the destructor disconnect them all
    // by data.
    g_signal_connect(web_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(web_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(web_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(web_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), this);
    g_signal_connect(web_, "permission-request", G_CALLBACK(OnPermission), this);
    g_signal_connect(web_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(web_, "context-menu", G_CALLBACK(OnContextMenu), this);
    authorities_ = AuthoritiesOf(config.authorities_pem);
    if (config.content_policy == WebContentPolicy::kAllowAll) {
      ready_ = true;
    } else {
      // The callback may sit in the static cache's queue after this host is deleted, so it must
      // test alive before it touches any member.
      std::weak_ptr<int> alive = alive_;
      WithContentFilter(config.content_policy, [this, alive](WebKitUserContentFilter* filter) {
        if (!alive.lock()) return;
        filter_failed_ = !filter;
        if (filter) webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(web_), filter);
        ready_ = true;
        auto pending = std::move(pending_);
        for (auto& load : pending) load();
      });
    }
  }

  ~WebKitPageHost() override {
    // Scripts still running then finish as cancelled, and EvaluateScript's completion drops their
    // callbacks unrun.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_);
    // Script message handlers are connected to the content manager, not to the web view, so it
    // needs a disconnect of its own.
    g_signal_handlers_disconnect_by_data(manager, this);
    g_signal_handlers_disconnect_by_data(web_, this);
    // The web view can outlive the host. A bundled request that comes after this finds no host and
    // is answered with an error instead of reading a deleted object.
    g_object_set_data(G_OBJECT(widget_), kWebPageHostKey, nullptr);
    // Stopping comes after the disconnects: the failure it may signal would otherwise call into a
    // host half destroyed.
    webkit_web_view_stop_loading(web_);
    // The widget may still be shown by the view's widget, which lets go of
    // it when it goes.
    g_object_unref(widget_);
    g_object_unref(session_);
    for (GTlsCertificate* authority : authorities_) g_object_unref(authority);
  }

  GtkWidget* widget() const { return widget_; }
  const WebViewConfiguration& configuration() const { return view_.configuration(); }

  void LoadUrl(const std::string& url) override {
    // The URL is captured by value, as the load may run long after the caller's string has gone.
    Start([this, url] { webkit_web_view_load_uri(web_, url.c_str()); });
  }
  void LoadData(const std::string& bytes, const std::string& mime_type, const std::string& encoding,
                const std::string& base_url) override {
    Start([this, bytes, mime_type, encoding, base_url] {
      GBytes* data = g_bytes_new(bytes.data(), bytes.size());
      // A null encoding leaves the choice to WebKit, whereas an empty string would be passed on as
      // a name.
      webkit_web_view_load_bytes(web_, data, mime_type.c_str(), encoding.empty() ? nullptr : encoding.c_str(),
                                 base_url.c_str());
      g_bytes_unref(data);
    });
  }
  // WebKit has no read-access scope of its own: file pages may not read
  // other files from script (no file access from file URLs), and what
  // their subresources reach is the content policy's.
  void LoadFile(const std::string& file_url, const std::string&) override { LoadUrl(file_url); }
  void StopLoading() override {
    // Loads still held for the filter are dropped too, or they would start after the stop.
    pending_.clear();
    webkit_web_view_stop_loading(web_);
  }
  void Reload() override { webkit_web_view_reload(web_); }
  void TakeKeyboardFocus() override { gtk_widget_grab_focus(GTK_WIDGET(web_)); }
  void GoBack() override { webkit_web_view_go_back(web_); }
  // A load held for the filter counts as loading, though WebKit has not heard of it yet.
  bool loading() const override { return !pending_.empty() || webkit_web_view_is_loading(web_); }
  bool can_go_back() const override { return webkit_web_view_can_go_back(web_); }
  std::string url() const override {
    const char* uri = webkit_web_view_get_uri(web_);
    // WebKit gives null before the first load; std::string must not be built from that.
    return uri ? uri : "";
  }

  // Runs the script in the page and answers through done, later and once, with either the value or
  // an error's message. When the host is destroyed first, done is not called at all, so callers
  // must not count on it to free something.
  void EvaluateScript(const std::string& script, std::function<void(const WebScriptResult&)> done) override {
    // The C callback carries one pointer only, so the function moves to the heap; the completion
    // below takes it back into a unique_ptr, which frees it on every path.
    auto* pending = new std::function<void(const WebScriptResult&)>(std::move(done));
    webkit_web_view_evaluate_javascript(
        web_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(const WebScriptResult&)>> done(
              static_cast<std::function<void(const WebScriptResult&)>*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          // Cancelled: the view went, and its callers with it.
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;
          }
          WebScriptResult answer;
          // The value is null when the script threw or could not be parsed; error then says why.
          if (value) {
            answer = ResultOfValue(value);
            g_object_unref(value);
          } else {
            answer.error = error ? error->message : "the script failed";
          }
          if (error) g_error_free(error);
          (*done)(answer);
        },
        pending);
  }

  void AddScriptMessageHandler(const std::string& name) override {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_);
    // Refused when the name is already registered; the first registration and its entry in
    // message_handlers_ then stay as they are.
    if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str(), nullptr)) return;
    // The name is the signal's detail, so this connection runs for that handler's messages only,
    // and OnScriptMessage reads the name back from it.
    message_handlers_[name] = g_signal_connect(manager, ("script-message-received::" + name).c_str(),
                                               G_CALLBACK(OnScriptMessage), this);
  }
  void RemoveScriptMessageHandler(const std::string& name) override {
    auto it = message_handlers_.find(name);
    if (it == message_handlers_.end()) return;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_);
    // Disconnected by its id: doing it by data, as the destructor does, would silence the other
    // names as well.
    g_signal_handler_disconnect(manager, it->second);
    webkit_user_content_manager_unregister_script_message_handler(manager, name.c_str(), nullptr);
    message_handlers_.erase(it);
  }

  // Prints through GTK's file printer without a dialog. It returns at once; done gets its answer
  // when the operation signals "finished", and is dropped when the host has gone by then.
  void PrintToPdf(const std::string& path, std::function<void(bool)> done) override {
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    WebKitPrintOperation* operation = webkit_print_operation_new(web_);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    // What the two signal handlers share. It cannot live in the host, which may be deleted while
    // the print runs, so it holds alive_ weakly and is freed by "finished".
    struct Job {
      std::function<void(bool)> done;
      bool failed = false;
      std::string path;
      std::weak_ptr<int> alive;
    };
    auto* job = new Job{std::move(done), false, path, alive_};
    // Only noted here: WebKit emits "finished" after "failed" too, and the answer and the clean-up
    // happen there once.
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
                       static_cast<Job*>(data)->failed = true;
                     }),
                     job);
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                       std::unique_ptr<Job> job(static_cast<Job*>(data));
                       // Both handlers hold the job, which is freed when this function ends, so
                       // neither may stay connected.
                       g_signal_handlers_disconnect_by_data(operation, data);
                       KeepOutOfRecentFiles(job->path);
                       // The view went meanwhile: nobody takes the file.
                       if (job->alive.expired()) {
                         std::error_code ignored;
                         std::filesystem::remove(job->path, ignored);
                       } else {
                         job->done(!job->failed);
                       }
                       // Drops the reference from webkit_print_operation_new, kept until now so
                       // that the operation lives through the print.
                       g_object_unref(operation);
                     }),
                     job);
    webkit_print_operation_print(operation);
  }

 private:
  // Loads wait for the content filter; a filter that failed to compile
  // fails them instead of loading unfiltered.
  void Start(std::function<void()> load) {
    if (!ready_) {
      pending_.push_back(std::move(load));
      return;
    }
    if (filter_failed_) {
      // Told from the loop, so the view does not get HostDidFail while it is still inside its own
      // call to load. The host may go before that, hence the weak reference.
      std::weak_ptr<int> alive = alive_;
      dispatch::MainLoop::Main().Post(
          [this, alive] {
            if (alive.lock())
              view_.HostDidFail(platform::Error(kWebKitErrorDomain, kWebKitErrorFrameLoadInterrupted), true);
          },
          "web page");
      return;
    }
    // The mark belongs to a single load. Left set, it would turn a later load's plain interruption
    // into kWebKitErrorCannotShowMimeType in ErrorOfLoad.
    refused_type_ = false;
    load();
  }

  // The view's delegate may show its own menu instead of the page's.
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer data) {
    auto* self = static_cast<WebKitPageHost*>(data);
    // The point stays {0, 0} when the menu carries no event.
    double x = 0, y = 0;
    if (GdkEvent* event = webkit_context_menu_get_event(menu)) gdk_event_get_position(event, &x, &y);
    // TRUE tells WebKit not to show its own menu.
    return self->view_.HostWantsContextMenu({x, y}) ? TRUE : FALSE;
  }

  // Settles two questions: whether a response can be shown, and whether a navigation may go ahead.
  // Each path uses or ignores the decision before it returns TRUE, which tells WebKit not to apply
  // its default. A link that wants a new window is put to the view with new_window set, but is
  // ignored here whatever the view answers, as this web view must not load it in place of its
  // page.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<WebKitPageHost*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // An unsupported type in the main frame sets refused_type_, which OnLoadFailed hands to
      // ErrorOfLoad for the interruption that follows. In a subframe it is just ignored, and the
      // page itself carries on.
      if (webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_use(decision);
      } else {
        // Never a download: what cannot be shown is not loaded.
        if (webkit_response_policy_decision_is_main_frame_main_resource(response)) self->refused_type_ = true;
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebNavigationAction asked;
    asked.url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    asked.type = NavigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    asked.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    asked.main_frame = !asked.new_window;
    const bool allowed = self->view_.DecideNavigation(asked);
    if (allowed && !asked.new_window)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Reports each load's start and end. Traced for a certificate tried again: the first start is
  // reported, OnTlsErrors sets failed_ and retrying_, the failed load's finish is passed over, the
  // second start clears both flags silently, and its finish is reported. The view sees one start
  // and one finish.
  static void OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitPageHost*>(data);
    const char* uri = webkit_web_view_get_uri(web);
    if (event == WEBKIT_LOAD_STARTED) {
      self->failed_ = false;
      if (self->retrying_)
        self->retrying_ = false;
      else
        self->view_.HostDidStart(uri ? uri : "");
    } else if (event == WEBKIT_LOAD_FINISHED) {
      // WebKit also finishes a load that failed.
      if (!self->failed_) self->view_.HostDidFinish(uri ? uri : "");
    }
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<WebKitPageHost*>(data);
    // One load gives one failure: a load that OnTlsErrors or an earlier signal has already marked
    // is not reported again.
    if (self->failed_) return TRUE;
    self->failed_ = true;
    // Before the commit the earlier page is still in place, so the failure is provisional. After
    // it, part of the new page may already show.
    const bool provisional = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
    self->view_.HostDidFail(ErrorOfLoad(error, uri ? uri : "", self->refused_type_), provisional);
    // No page of WebKit's own in its place: the app's screens show theirs.
    return TRUE;
  }

  // Gives the authorities from the configuration a say when the system's check has refused a
  // certificate. If one of them vouches for it, the load is tried again with an exception;
  // otherwise the view gets kNetServerCertificateUntrusted.
  static gboolean OnTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                              gpointer data) {
    auto* self = static_cast<WebKitPageHost*>(data);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    // A URL that does not parse, or has no host, leaves this empty, and then no authority is
    // asked.
    const std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    const int port = parsed ? g_uri_get_port(parsed) : -1;
    if (parsed) g_uri_unref(parsed);
    bool trusted = false;
    // The exception reaches the network process by another way than the
    // load tried again, which may come first and be refused once more: the
    // load is tried again a bounded number of times, then a refusal is a
    // failure.
    if (!self->authorities_.empty() && !host.empty() && self->tls_tries_[host] < kTlsTries) {
      // The identity makes the check cover the host's name as well as the chain. A URL without a
      // port reports -1 and 443 is used, while 8443 stays 8443. A result of 0 means no flag was
      // raised, and one authority with that result is enough.
      GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port > 0 ? port : 443));
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      for (GTlsCertificate* authority : self->authorities_)
        trusted = trusted || g_tls_certificate_verify(certificate, identity, authority) == 0;
      G_GNUC_END_IGNORE_DEPRECATIONS
      g_object_unref(identity);
    }
    if (trusted) {
      // Counted for each host as long as this object lives and never reset. With kTlsTries at 3,
      // the counts 0, 1 and 2 allow another try, and the fourth error for that host is reported as
      // a failure.
      ++self->tls_tries_[host];
      // The exception holds for this very certificate at this host, in this view's own session.
      webkit_network_session_allow_tls_certificate_for_host(self->session_, certificate, host.c_str());
      // The failed load ends first (its finish is not the page's); the
      // load is tried again from the loop, its start not reported twice.
      self->failed_ = true;
      self->retrying_ = true;
      std::weak_ptr<int> alive = self->alive_;
      // The signal's string is gone by the time the loop runs the retry, so it is copied.
      const std::string again = uri;
      dispatch::MainLoop::Main().Post(
          [self, alive, again] {
            if (alive.lock()) webkit_web_view_load_uri(self->web_, again.c_str());
          },
          "web page");
      return TRUE;
    }
    self->failed_ = true;
    self->view_.HostDidFail(
        platform::Error(platform::net::kNetErrorDomain, platform::net::kNetServerCertificateUntrusted,
                        {{kWebErrorUrlKey, std::string(uri)}}),
        true);
    return TRUE;
  }

  // Whatever a page asks for, such as location or camera, is denied without asking the view. TRUE
  // marks the request as handled.
  static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  // Null tells WebKit that no window was made. The view hears of new windows through
  // DecideNavigation instead.
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void OnScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* self = static_cast<WebKitPageHost*>(data);
    // The detail of the signal that ran is the handler's name.
    GSignalInvocationHint* hint = g_signal_get_invocation_hint(webkit_web_view_get_user_content_manager(self->web_));
    if (!hint) return;
    WebScriptMessage message;
    message.name = g_quark_to_string(hint->detail);
    message.body = ResultOfValue(value);
    self->view_.HostDidReceiveMessage(message);
  }

  friend void ServeBundledPage(WebKitURISchemeRequest* request, gpointer);

  // Borrowed, never freed here.
  WebView& view_;
  GtkWidget* widget_ = nullptr;
  WebKitWebView* web_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  std::vector<GTlsCertificate*> authorities_;  // owned
  GCancellable* cancellable_ = nullptr;
  // The number is never read. This is the only lasting strong reference, so the weak copies held
  // by queued work expire when the host is destroyed.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Handler name to signal id, needed to disconnect one name alone.
  std::map<std::string, gulong> message_handlers_;
  std::vector<std::function<void()>> pending_;
  // False only while the filter is being compiled; with kAllowAll it is set in the constructor.
  bool ready_ = false;
  bool filter_failed_ = false;
  bool failed_ = false;
  bool refused_type_ = false;
  bool retrying_ = false;
  // The loads tried again of each host after its certificate verified.
  static constexpr int kTlsTries = 3;
  std::map<std::string, int> tls_tries_;
};

// Answers a request for a bundled file. The path stays empty unless the request has a web view
// with a living host and the page showing is itself of the bundled scheme; so a page from the
// network that names such a URL gets the error below.
void ServeBundledPage(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request);
  auto* host = web ? static_cast<WebKitPageHost*>(g_object_get_data(G_OBJECT(web), kWebPageHostKey)) : nullptr;
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  const char* page = web ? webkit_web_view_get_uri(web) : nullptr;
  // Empty stands for every kind of refusal from here on: no host, wrong page, no such path or a
  // file that could not be read.
  std::string path;
  if (host && page && UrlScheme(page) == kBundledPageScheme)
    path = BundledPagePath(host->configuration().bundled_pages_folder, url);
  std::string bytes;
  if (!path.empty()) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    // The input stream is tested rather than the output: an empty file leaves the input good and
    // is served as a page of 0 bytes, while a file that did not open clears the path.
    if (in) bytes = out.str();
    else path.clear();
  }
  if (path.empty()) {
    GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST,
                                        "No such page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Guessed from the name's ending alone, as no data is passed. When nothing comes of it the reply
  // is sent as text/html.
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), mime ? mime : "text/html");
  // The stream holds its own reference to the bytes, and WebKit one to the stream, so ours can be
  // dropped before the reply has been read.
  g_object_unref(stream);
  g_bytes_unref(data);
  g_free(mime);
  g_free(type);
}

}  // namespace

// Writes the policy as JSON in WebKit's content blocker format. The empty text for kAllowAll is
// never compiled, because the constructor asks for no filter under that policy.
std::string ContentFilterRules(WebContentPolicy policy) {
  // Every kind of subresource; the page's own document is a navigation,
  // which the view decides.
  constexpr char kKinds[] =
      R"("image","style-sheet","script","font","raw","svg-document","media","popup","ping","fetch","websocket","other")";
  switch (policy) {
    case WebContentPolicy::kAllowAll:
      return "";
    case WebContentPolicy::kBlockNetwork: {
      // WebKit's filters take no alternatives ("a|b"): a rule a scheme. A
      // rule it cannot parse is dropped with a log line, and then nothing
      // would be blocked.
      std::string rules = "[";
      for (const char* scheme : {"^https?:", "^wss?:", "^ftp:"}) {
        // The text starts as "[", one character long, so a comma goes before the second and third
        // schemes but not the first.
        if (rules.size() > 1) rules += ",";
        // Each scheme makes two rules, six in all: one for subresources, one for documents in
        // child frames. The load-context keeps the second off the top document; without it the
        // filter would also block pages that DecideNavigation allowed.
        rules += std::string(R"({"trigger":{"url-filter":")") + scheme + R"(","resource-type":[)" + kKinds +
                 R"(]},"action":{"type":"block"}},)" + R"({"trigger":{"url-filter":")" + scheme +
                 R"(","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"block"}})";
      }
      return rules + "]";
    }
    // The same pair of rules with a pattern that matches every URL, so the scheme makes no
    // difference: a page's own bundled or inlined subresources are covered as well as those from
    // the network.
    case WebContentPolicy::kBlockSubresources:
      return std::string(R"([{"trigger":{"url-filter":".*","resource-type":[)") + kKinds +
             R"(]},"action":{"type":"block"}},)"
             R"({"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["child-frame"]},)"
             R"("action":{"type":"block"}}])";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

std::unique_ptr<WebPageHost> NewWebKitPageHost(WebView& view) { return std::make_unique<WebKitPageHost>(view); }

// Null for a view whose host is of another class. The widget is borrowed: the host keeps its
// reference, so a caller that must outlast the host takes one of its own.
GtkWidget* WebKitWidgetOf(WebView& view) {
  auto* host = dynamic_cast<WebKitPageHost*>(&view.host());
  return host ? host->widget() : nullptr;
}

}  // namespace platform::ui::gtk
