// Status codes of the image-cleaning library. Every operation inside the
// library returns one of these; what the library's surface and its shims
// report instead is ToPublicStatus of it (cleaning_support.h).
#pragma once

#include <cstdint>

namespace Brightwash {

// Success.
inline constexpr std::int32_t kStatusOk = 0;
// Memory could not be obtained (or a size is beyond the library's limits).
inline constexpr std::int32_t kStatusNoMemory = 1;
// Invalid argument: missing object, empty region, zero factor, unknown job.
inline constexpr std::int32_t kStatusInvalidArgument = 2;
// Not possible on this data: empty or invalid bitmap, mismatched sizes, a
// failing step.
inline constexpr std::int32_t kStatusNoData = 3;
// Rejected or failed externally: a bad image buffer at import, a failing
// kernel, a cleaning level above 6.
inline constexpr std::int32_t kStatusFailed = 4;

}  // namespace Brightwash
