#include "viewer/core/kn_pdf_link_gesture_handler.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "docapi/empdf/pdf_renderer.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"

namespace folivo {
namespace {

bool sameWithoutCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

KNLinkURLDecision decideLinkURL(std::string_view url) {
  KNLinkURLDecision decision;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return decision;
  const std::string_view scheme = url.substr(0, colon);
  for (const char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return decision;
  if (sameWithoutCase(scheme, "mailto") || sameWithoutCase(scheme, "tel")) {
    decision.action = KNLinkURLDecision::Action::kOpenNow;
    return decision;
  }
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return decision;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return decision;
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else if (const std::size_t p = authority.rfind(':'); p != std::string_view::npos) {
    host = authority.substr(0, p);
    port = authority.substr(p + 1);
  }
  if (host.empty()) return decision;
  for (const char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return decision;  // not a URL
  decision.action = KNLinkURLDecision::Action::kAsk;
  decision.shownAddress = std::string(scheme) + "://" + std::string(host);
  if (!port.empty()) decision.shownAddress += ":" + std::string(port);
  return decision;
}

bool KNPDFLinkGestureHandler::WantsTapGesture(bool, GestureID, const nqdoc::PageID& page, KNPoint point) {
  KNDocViewManager* manager = getOwner();
  if (!manager || !manager->getDocument()) return false;
  double x = 0, y = 0;
  manager->convertCanvasToPage(x, y, page, point.x, point.y);
  if (hit_test_pending_) {
    link_.reset();
    link_info_ = {};
  }
  auto runnable = std::make_shared<KNPDFLinkHitTestRunnable>(manager->getDocument(), this,
                                                             KNDocPoint{{x, y}, page}, manager->getZoom(), &link_info_);
  KNThreadManager::postToBackgroundThreadAndWait(runnable);
  hit_test_pending_ = true;
  return link_ && link_->kind != -1;
}

void KNPDFLinkGestureHandler::hitTestForPDFLinks(const KNDocPoint& point, double zoom, empdf::LinkHitResult& info) {
  link_.reset();
  KNDocViewManager* manager = getOwner();
  KNDocument* document = manager ? manager->getDocument() : nullptr;
  if (!document || !document->hasRendererClient() || zoom <= 0) return;
  auto* renderer = dynamic_cast<empdf::PDFRenderer*>(document->GetRenderer());
  if (!renderer) return;
  link_ = empdf::hitTestForPDFLinks(*renderer, nq::DocPoint{point.point.x, point.point.y, point.page}, &info, zoom);
  destination_ = {};
  destination_.page = link_ ? link_->page : nqdoc::PageID{};
  if (link_ && link_->destination) destination_ = destinationOf(*renderer, *link_->destination);
}

GestureResponse KNPDFLinkGestureHandler::HandleTapGesture(bool, GestureID, const nqdoc::PageID& page, KNPoint) {
  hit_test_pending_ = false;
  if (!link_ || link_->kind == -1) return GestureResponse::NotHandled;
  const nq::DocRect& r = link_info_.rect;
  const nq::DocRect rect{std::min(r.xMin, r.xMax), std::min(r.yMin, r.yMax), std::max(r.xMin, r.xMax),
                         std::max(r.yMin, r.yMax)};
  showLinkHighlight(rect, nqdoc::PageID{page.m_map, link_info_.pageNumber});
  if (link_->kind == empdf::PDFLinkTarget::kURI) {
    const nq::String url(link_info_.uri.data(), link_info_.uri.size());
    if (utils::hasKnownURLScheme(url))
      openURL(url);
    else
      linkNotFollowed();
  } else if (link_->kind == empdf::PDFLinkTarget::kNotFollowed) {
    linkNotFollowed();
  } else if (KNDocViewManager* manager = getOwner(); manager && manager->getDocument()) {
    // After the gesture's dispatch has returned; the handler is found again
    // through the document's view, so one gone meanwhile is not reached.
    KNDocument* document = manager->getDocument();
    KNThreadManager::postFunctionToUIThreadDelayed(
        document,
        [document, this] {
          KNDocViewManager* now = document->getViewManager();
          if (!now) return;
          const auto& handlers = now->getHandlers();
          if (std::find(handlers.begin(), handlers.end(), this) != handlers.end()) navigateToLink();
        },
        0);
  }
  link_info_ = {};
  return GestureResponse::HandledAndStop;
}

void KNPDFLinkGestureHandler::navigateToLink() {
  KNDocViewManager* manager = getOwner();
  if (!manager) return;
  const KNNavigationPosition position = manager->getNavigationPosition();
  if (position.viewMode != static_cast<std::int32_t>(PDFViewMode::Reflow)) manager->savedNavigationPosition() = position;
  if (link_ && link_->kind != -1 && link_->kind != empdf::PDFLinkTarget::kMissingPage)
    manager->navigateToDestination(destination_);
  link_.reset();
}

}  // namespace folivo
