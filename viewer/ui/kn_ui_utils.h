// The viewer's presentation helpers: the controller to present from, and
// an error shown as an alert.
#pragma once

#include "platform/error.h"

namespace platform::ui {
class ViewController;
}

namespace folivo::utils {

// User-info keys of a platform error the alert reads (std::string values).
inline constexpr char kLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr char kLocalizedFailureReasonKey[] = "NSLocalizedFailureReason";

// From the key window's root controller along what each presents, stopping
// before an alert or a popover; null without a window.
platform::ui::ViewController* topPresentingViewController();
// An alert with the error's description and failure reason (the viewer's
// generic texts where it has none) and an OK button, presented from
// topPresentingViewController; nothing without one.
void presentErrorAlert(const platform::Error& error);

}  // namespace folivo::utils
