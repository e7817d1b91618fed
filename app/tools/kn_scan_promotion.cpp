#include "app/tools/kn_scan_promotion.h"

namespace app {

namespace {

std::shared_ptr<KNScanPromotion>& Installed() {
  static auto* installed = new std::shared_ptr<KNScanPromotion>;
  return *installed;
}

}  // namespace

KNScanPromotion& KNScanPromotion::shared() {
  static KNScanPromotion fallback;
  const auto& installed = Installed();
  return installed ? *installed : fallback;
}

std::shared_ptr<KNScanPromotion> KNScanPromotion::install(std::shared_ptr<KNScanPromotion> promotion) {
  auto previous = std::move(Installed());
  Installed() = std::move(promotion);
  return previous;
}

}  // namespace app
