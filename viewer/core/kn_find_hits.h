// The hits of a collecting search: every range found between two pages as
// the renderer bounds it, how many there are, and whether the length the
// caller aims at goes past the document laid out (continuous, zoom 1).
#pragma once

#include <cstdint>
#include <vector>

#include "docapi/nq/range_info.h"

namespace folivo {

class KNDocument;

struct KNFindHitList {
  // Filled by the document's collecting search, in its order.
  std::vector<nq::SelectionRangeBounds> hits;
  // Set by buildFindHits.
  std::int32_t count = 0;
  std::int64_t laidOutLength = 0;
  bool targetExceedsLayout = false;
};

// Counts the hits and measures the document's height at zoom 1, its pages
// one under the other without gutters (engine thread: it reads the
// document's page sizes).
void buildFindHits(KNFindHitList& list, KNDocument& document, std::int32_t target_length);

}  // namespace folivo
