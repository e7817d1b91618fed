// The search hit on screen: turns the document's reports of its search
// highlight into the overlay view over the hit's page. In continuous mode
// the overlay is attached at once and scrolls with its page; in a paged
// mode it is attached only while its page is the current one, and paging
// away drops it until the next report.
#pragma once

#include <memory>

#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/ui/kn_text_highlight_view.h"

namespace folivo {

class KNTextHighlightHandler final : public KNDocViewHandler {
 public:
  static constexpr std::int32_t kGesturePriority = 1002;

  ~KNTextHighlightHandler() override = default;
  // A report with no rectangles or an empty box clears the overlay.
  void UpdateTextHighlightView(const KNSelectionRangeBounds& bounds, std::int32_t colour) override;
  void DidGoToPage(const nqdoc::PageID& page, bool animate) override;
  std::int32_t GesturePriority() override { return kGesturePriority; }

  // The overlay held, attached or waiting for its page; null for none.
  const std::shared_ptr<KNTextHighlightView>& highlightView() const { return view_; }

 private:
  void detach();
  std::shared_ptr<KNTextHighlightView> view_;
};

}  // namespace folivo
