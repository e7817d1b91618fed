#include "engine/tessellator/tessellator.h"

void Tessellator::fillByShapes(const BTESS::sTypedMatrix&, std::uint64_t, const BTESS::sPoint*,
                               const std::uint32_t*, const BTESS::sTessRequest&) {}
