// KNStaticXFAHandler: the tool of a static XFA form without AcroForm
// fields, which the viewer cannot fill: the first tap tells the user so,
// once for the handler's life; later taps pass on to the other tools.
#pragma once

#include <cstdint>

#include "viewer/core/kn_doc_view_handler.h"

namespace folivo {

class KNStaticXFAHandler final : public folivo::KNDocViewHandler {
 public:
  static constexpr std::int32_t kGesturePriority = -300;

  // Main loop; the view manager must be given (fatal assertions).
  explicit KNStaticXFAHandler(folivo::KNDocViewManager* manager);

  std::int32_t GesturePriority() override { return kGesturePriority; }
  bool WantsTapGesture(bool wantedPreviously, folivo::GestureID id, const nqdoc::PageID& page,
                       folivo::KNPoint point) override;
  folivo::GestureResponse HandleTapGesture(bool handledPreviously, folivo::GestureID id,
                                           const nqdoc::PageID& page, folivo::KNPoint point) override;
  bool alertShown() const { return alert_shown_; }

 private:
  folivo::KNDocViewManager* manager_;
  bool alert_shown_ = false;
};

}  // namespace folivo
