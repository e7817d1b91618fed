/*
 * Answers the first tap with an alert and an analytics event, then steps aside. The two tap
 * methods share alert_shown_, which starts false and is never reset here. Once it is set,
 * WantsTapGesture declines.
 */
#include "viewer/forms/kn_static_xfa_handler.h"

#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pv_string.h"


namespace folivo {

KNStaticXFAHandler::KNStaticXFAHandler(folivo::KNDocViewManager* manager) : manager_(manager) {
  KN_ASSERT(KNThreadManager::isUIThread());
  KN_ASSERT(manager_);
}

bool KNStaticXFAHandler::WantsTapGesture(bool, folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint) {
  KN_ASSERT(KNThreadManager::isUIThread());
  return !alert_shown_;
}

folivo::GestureResponse KNStaticXFAHandler::HandleTapGesture(bool, folivo::GestureID,
                                                             const nqdoc::PageID&, folivo::KNPoint) {
  KN_ASSERT(KNThreadManager::isUIThread());
  // Repeats the test of WantsTapGesture, so a direct call after the alert neither shows it again
  // nor counts a second event.
  if (alert_shown_) return folivo::GestureResponse::NotHandled;
  folivo::KNAlert("", folivo::viewerString("IDS_ERR_UNSUPPORTED_XFA")).show();
  alert_shown_ = true;
  folivo::KNAnalytics::getInstance().trackEvent("Forms:Static XFA Form Tapped", {});
  return folivo::GestureResponse::HandledAndStop;
}

}  // namespace folivo
