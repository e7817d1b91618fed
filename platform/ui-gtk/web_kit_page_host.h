// The desktop's page host: a WebKitGTK 6 web view, its web process in
// WebKit's sandbox. Each view has a network session of its own, held in
// memory only (its cookies and caches die with it). What the toolkit's
// view promises, WebKit is made to keep:
// - every navigation, the app's loads included, goes through
//   WebView::DecideNavigation; a page's wish for a new window is asked and
//   never opens one; a response WebKit cannot show is refused, not
//   downloaded;
// - the content policy is a content filter compiled by WebKit's filter
//   store (in the caches folder) and installed before the first load, so
//   the web process never sends the request;
// - with scripts off, neither the page's scripts nor the app's run;
// - permissions (camera, location, notifications...) are denied;
// - a server certificate the system refuses is allowed, for its host
//   only, when it verifies against the configured authority, and the load
//   tried again once (WebKit keeps such an exception for the process's
//   network, not for the one view: that certificate for that host, which
//   the app's authority vouched for);
// - bundled pages are served from the configuration's folder under the
//   app's scheme, only to pages of that scheme.
// WebKitGTK does not tell a sub-frame's navigation or message from the
// main frame's: both are reported as the main frame's, the stricter case
// for the delegate; the content policies that block subresources block
// inner frames in the filter.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/ui/web_view.h"

namespace platform::ui::gtk {

// The host of a view made while the GTK back end is in use.
std::unique_ptr<WebPageHost> NewWebKitPageHost(WebView& view);
// The WebKit widget showing a view of that host; null for another host.
GtkWidget* WebKitWidgetOf(WebView& view);

// The JSON rules of WebKit's content filter for a policy (empty for
// kAllowAll).
std::string ContentFilterRules(WebContentPolicy policy);

}  // namespace platform::ui::gtk
