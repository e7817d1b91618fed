// The web views the app's own screens make: they never load a page or an
// HTML string without an origin. A load given no base URL gets
// safe_base_url ("about:blank" unless changed) in its place, and a URL
// that is only a relative reference is resolved against it, so nothing is
// loaded with an empty origin. The older web view the legacy screens
// named is the same class: one web view serves both.
#pragma once

#include <string>

#include "platform/ui/web_view.h"

namespace platform::ui {

class KNSafeWKWebView : public WebView {
 public:
  static constexpr char kDefaultBaseUrl[] = "about:blank";
  explicit KNSafeWKWebView(const Rect& frame = {}, WebViewConfiguration configuration = {})
      : WebView(frame, std::move(configuration)) {}
  std::string DebugName() const override { return "KNSafeWKWebView"; }

  const std::string& safe_base_url() const { return safe_base_url_; }
  void set_safe_base_url(std::string url) { safe_base_url_ = std::move(url); }

  void LoadUrl(const std::string& url) override;
  void LoadHtml(const std::string& html, const std::string& base_url) override;
  void LoadData(const std::string& bytes, const std::string& mime_type, const std::string& encoding,
                const std::string& base_url) override;
  void LoadFile(const std::string& file_url, const std::string& read_access_url) override;

 private:
  std::string safe_base_url_ = kDefaultBaseUrl;
};

using KNSafeUIWebView = KNSafeWKWebView;

// reference resolved against base as RFC 3986 resolves it; a reference with
// a scheme is returned as it is.
std::string ResolveUrlReference(const std::string& base, const std::string& reference);

}  // namespace platform::ui
