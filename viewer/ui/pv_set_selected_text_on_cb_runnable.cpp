/*
 * Clears the selection before copying the text it carries; without a selector, nothing is cleared
 * or copied.
 */
#include "viewer/ui/pv_set_selected_text_on_cb_runnable.h"

#include "viewer/ui/pv_grabber_text_selector.h"

namespace folivo {

void PVSetSelectedTextOnCBRunnable::operator()() {
  if (!textSelector_) return;
  textSelector_->clearSelection();
  const nq::String copy = text_;
  textSelector_->copyToClipboard(copy);
}

}  // namespace folivo
