/*
 * Keeps one process-wide presenter in a function-local static, empty until install fills it;
 * installed returns a reference to that same slot, so a later install shows through it.
 */
#include "services/cloud/ui/kn_export_options_presenting.h"

namespace folivo {

namespace {

std::shared_ptr<KNExportOptionsPresenting>& Installed() {
  static std::shared_ptr<KNExportOptionsPresenting> presenter;
  return presenter;
}

}  // namespace

void KNExportOptionsPresenting::install(std::shared_ptr<KNExportOptionsPresenting> presenter) {
  Installed() = std::move(presenter);
}

const std::shared_ptr<KNExportOptionsPresenting>& KNExportOptionsPresenting::installed() { return Installed(); }

}  // namespace folivo
