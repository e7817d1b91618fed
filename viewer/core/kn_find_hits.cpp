// The hit list's count and the document's laid-out length.
#include "viewer/core/kn_find_hits.h"

#include <cmath>
#include <memory>

#include "viewer/core/kn_document.h"

namespace folivo {

void buildFindHits(KNFindHitList& list, KNDocument& document, std::int32_t target_length) {
  list.count = static_cast<std::int32_t>(list.hits.size());
  std::shared_ptr<std::vector<nq::RealSize>> sizes;
  std::shared_ptr<std::vector<nq::PageGeometry>> geometries;
  document.getPagesGeometry(sizes, geometries, false);
  std::int64_t length = 0;
  if (sizes && !sizes->empty()) {
    const std::int64_t pages = document.GetNumPages();
    // One entry stands for every page when all pages agree.
    if (sizes->size() == 1) {
      length = static_cast<std::int64_t>(std::llround(sizes->front().height)) * pages;
    } else {
      for (const nq::RealSize& size : *sizes) length += std::llround(size.height);
    }
  }
  list.laidOutLength = length;
  list.targetExceedsLayout = target_length > length;
}

}  // namespace folivo
