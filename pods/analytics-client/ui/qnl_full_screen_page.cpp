#include "pods/analytics-client/ui/qnl_full_screen_page.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/search/base64.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "pods/analytics-client/remote_file_cache.h"

namespace pods {

namespace ui = platform::ui;

namespace {

// The media type of an asset by its first bytes (the cache keeps no type).
std::string AssetMediaType(const std::string& bytes) {
  const auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("RIFF") && bytes.size() >= 12 && bytes.compare(8, 4, "WEBP") == 0) return "image/webp";
  return "application/octet-stream";
}

// The bytes of a regular file of the folder, none past the asset limit.
std::optional<std::string> ReadAsset(const std::string& folder, const std::string& name) {
  if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos) return std::nullopt;
  const std::string path = folder + "/" + name;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kQNLRemoteAssetLimit)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (!in.good() && !in.eof()) return std::nullopt;
  if (bytes.size() > kQNLRemoteAssetLimit) return std::nullopt;
  return bytes;
}

}  // namespace

std::string QNLInlineCachedAssets(const std::string& html, const std::string& asset_folder) {
  if (asset_folder.empty()) return html;
  const std::string prefix = "file://" + asset_folder + "/";
  std::string page;
  std::size_t from = 0;
  for (std::size_t at; (at = html.find(prefix, from)) != std::string::npos;) {
    std::size_t end = at + prefix.size();
    // The cache names its files by digest: letters and digits (and a dot
    // for an extension).
    while (end < html.size() && (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == '.' ||
                                 html[end] == '_' || html[end] == '-'))
      ++end;
    page.append(html, from, at - from);
    const auto bytes = ReadAsset(asset_folder, html.substr(at + prefix.size(), end - at - prefix.size()));
    if (bytes)
      page += "data:" + AssetMediaType(*bytes) + ";base64," + platform::search::Base64Encode(*bytes);
    else
      page.append(html, at, end - at);
    from = end;
  }
  page.append(html, from);
  return page;
}

QNLFullScreenPageController::QNLFullScreenPageController(QNLFullScreenPage page) : page_(std::move(page)) {
  modal_presentation_style = ui::PresentationStyle::kOverFullScreen;
  html_ = QNLInlineCachedAssets(page_.html, page_.assetFolder);
}

void QNLFullScreenPageController::LoadView() {
  ViewController::LoadView();
  view()->set_background_color(ui::Color::White());
  ui::WebViewConfiguration configuration;
  configuration.scripts_enabled = false;
  configuration.content_policy = ui::WebContentPolicy::kBlockNetwork;
  web_ = std::make_shared<ui::KNSafeWKWebView>(view()->bounds(), configuration);
  web_->set_accessibility_label("Message");
  web_->delegate = this;
  view()->AddSubview(web_);
  web_->PinEdges();
  close_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 88, 36});
  close_->SetTitle(kCloseTitle);
  close_->set_accessibility_label(kCloseTitle);
  close_->set_background_color(ui::Color::Gray(0.92));
  close_->set_corner_radius(8);
  std::weak_ptr<QNLFullScreenPageController> weak =
      std::static_pointer_cast<QNLFullScreenPageController>(shared_from_this());
  close_->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    // As the page's own cancel link: tracked as seen, then closed.
    if (const auto self = weak.lock(); self && self->page_.shouldStartLoad)
      self->page_.shouldStartLoad("qnlinapp://cancel");
  });
  view()->AddSubview(close_);
  close_->AddPin(ui::PinEdge::kTop, 12);
  close_->AddPin(ui::PinEdge::kRight, 12);
  close_->AddPin(ui::PinEdge::kWidth, 88);
  close_->AddPin(ui::PinEdge::kHeight, 36);
}

void QNLFullScreenPageController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // No base: the page's origin is opaque.
  web_->LoadHtml(html_, "");
}

bool QNLFullScreenPageController::ShouldStartNavigation(ui::WebView&, const ui::WebNavigationAction& action) {
  // The page's own document, once; everything after it is the message's
  // to act on, and none loads.
  if (!loaded_own_page_ && action.main_frame && !action.new_window &&
      action.url == ui::KNSafeWKWebView::kDefaultBaseUrl) {
    loaded_own_page_ = true;
    return true;
  }
  // Only what the user starts is theirs: the page runs no script, so a
  // link followed or a form sent is the user's; the page's own navigation
  // (a meta refresh to the message's link) neither counts as a click nor
  // is acted on.
  const bool by_the_user = action.type == ui::WebNavigationType::kLinkActivated ||
                           action.type == ui::WebNavigationType::kFormSubmitted;
  if (by_the_user && page_.shouldStartLoad) page_.shouldStartLoad(action.url);
  return false;
}

}  // namespace pods
