/*
 * Generates one predicate per row of the header's code list.
 */
#include "pods/vrc/zfk_vrc_error_codes.h"

#include "pods/networking/zfk_service_error.h"

namespace pods {

// Comparing two optionals makes an error without a service code answer false to each question.
#define ZFK_VRC_DEFINE_PREDICATE(name, code) \
  bool name(const platform::Error& error) { return serviceErrorCode(error) == std::optional<std::string>(code); }
ZFK_VRC_ERROR_CODES(ZFK_VRC_DEFINE_PREDICATE)
#undef ZFK_VRC_DEFINE_PREDICATE

bool isPermanentConversionError(const platform::Error& error) {
  const std::optional<std::string> code = serviceErrorCode(error);
  return code && !code->empty();
}

}  // namespace pods
