/*
 * Builds the error for a tool that cannot work on what is open, and gives the length of each
 * transition between primary screens.
 */
#include "app/tools/kn_tools_aware_protocol.h"

namespace app {

platform::Error KNToolUnavailableError(const std::string& description, const std::string& failure_reason) {
  return platform::Error(KNAppErrorDomain, KNAppErrorToolUnavailable,
                         {{KNLocalizedDescriptionKey, description}, {KNLocalizedFailureReasonKey, failure_reason}});
}

double KNPrimaryViewControllerTransitionDuration(KNPrimaryViewControllerTransition transition) {
  using T = KNPrimaryViewControllerTransition;
  switch (transition) {
    case T::KNPrimaryViewControllerTransitionCrossDissolve:
    case T::KNPrimaryViewControllerTransitionSlideFromRight:
    case T::KNPrimaryViewControllerTransitionSlideFromLeft:
      return 0.35;
    // Takes None as well as values without an enumerator, such as 7.
    default:
      return 0;
  }
}

}  // namespace app
