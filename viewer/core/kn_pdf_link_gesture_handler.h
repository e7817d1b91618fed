// Links under a tap: the handler asks the renderer, on the engine thread
// while the main loop waits, which link lies under the tapped point (each
// link's rectangle grown by 5 / zoom page units); a handled tap flashes the
// link's rectangle and either opens its address (web, mail and telephone
// links; other schemes are ignored) or goes to its destination (its page,
// the place and zoom the destination gives), keeping the place before the
// jump. Showing the flash and opening an address are the
// toolkit's half (a subclass); decideLinkURL says what opening means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "docapi/empdf/page_links.h"
#include "docapi/nq/range_info.h"
#include "docapi/nq/string.h"
#include "viewer/core/kn_destination.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/core/kn_runnable.h"

namespace folivo {

// A point of a page in page space.
struct KNDocPoint {
  nq::RealPoint point;
  nqdoc::PageID page;
};

// What opening a link's address does.
struct KNLinkURLDecision {
  enum class Action {
    kIgnore,   // no scheme, no host for a web address
    kOpenNow,  // mail and telephone
    kAsk,      // a web address, after the user confirms
  };
  Action action = Action::kIgnore;
  // For kAsk: "scheme://host" or "scheme://host:port" (path and query are
  // not shown).
  std::string shownAddress;
};
KNLinkURLDecision decideLinkURL(std::string_view url);

class KNPDFLinkGestureHandler : public KNDocViewHandler {
 public:
  static constexpr std::int32_t kPriority = -400;

  void UpdateZoom(double, nq::IntegralSize, nq::IntegralPoint, bool) override {}
  std::int32_t GesturePriority() override { return kPriority; }
  bool WantsTapGesture(bool wanted_previously, GestureID id, const nqdoc::PageID& page,
                       KNPoint point) override;
  GestureResponse HandleTapGesture(bool handled_previously, GestureID id, const nqdoc::PageID& page,
                                   KNPoint point) override;

  // The toolkit's half: open the address (only the four known schemes
  // reach it), flash the link's rectangle (page space), and say that a
  // link was not followed (one to a file of this computer, another scheme,
  // or a program).
  virtual void openURL(const nq::String& url) {}
  virtual void showLinkHighlight(const nq::DocRect& rect, const nqdoc::PageID& page) {}
  virtual void linkNotFollowed() {}
  // Main loop: the place before the jump is kept (not in reflow), then the
  // view goes to the link's destination.
  virtual void navigateToLink();

  // Engine thread: the renderer's hit test, its answer kept as the link
  // with the destination it leads to.
  void hitTestForPDFLinks(const KNDocPoint& point, double zoom, empdf::LinkHitResult& info);
  bool isHitTestPending() const { return hit_test_pending_; }
  const std::optional<empdf::PDFLinkTarget>& getLink() const { return link_; }

 private:
  empdf::LinkHitResult link_info_;
  bool hit_test_pending_ = false;
  std::optional<empdf::PDFLinkTarget> link_;
  KNDestination destination_;
};

// The hit test of a tap, run on the engine thread while the main loop waits.
class KNPDFLinkHitTestRunnable final : public KNRunnable {
 public:
  KNPDFLinkHitTestRunnable(KNDocument* document, KNPDFLinkGestureHandler* handler, KNDocPoint point,
                           double zoom, empdf::LinkHitResult* info)
      : KNRunnable(document), handler_(handler), point_(point), zoom_(zoom), info_(info) {}
  void operator()() override { handler_->hitTestForPDFLinks(point_, zoom_, *info_); }

 private:
  KNPDFLinkGestureHandler* handler_;
  KNDocPoint point_;
  double zoom_;
  empdf::LinkHitResult* info_;
};

}  // namespace folivo
