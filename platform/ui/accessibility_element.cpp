/*
 * Posts one notification on the default center, passing the element as the object that observers
 * receive.
 */
#include "platform/ui/accessibility_element.h"

#include "platform/dispatch/notification_center.h"

namespace platform::ui {

void PostAccessibilityScreenChanged(const AccessibilityElement* element) {
  dispatch::NotificationCenter::Default().Post(kAccessibilityScreenChangedNotification, element);
}

}  // namespace platform::ui
