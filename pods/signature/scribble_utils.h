// Trimming a drawn signature to its ink, with the content stream of the
// trimmed drawing: what the fetch hands the signing tools. The work is
// done here at once, on the caller's thread; completions are called before
// the call returns (there is no page to wait for, so no time-out).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "pods/signature/signature_vector_data.h"

namespace pods {

class ZFScribbleUtils {
 public:
  static const char* trimPolicyAll() { return "TRIM_POLICY_ALL"; }
  static const char* trimPolicyNone() { return "TRIM_POLICY_NONE"; }
  static const char* trimPolicyWidth() { return "TRIM_POLICY_WIDTH"; }
  static const char* trimPolicyHeight() { return "TRIM_POLICY_HEIGHT"; }
  static const char* errorDomain() { return ""; }
  static constexpr long unknownErrorCode = 1;
  static constexpr long javascriptTimeoutErrorCode = 2;

  using TrimCompletion = std::function<void(std::optional<platform::Error>, std::shared_ptr<ZFSignatureVectorData>,
                                            std::shared_ptr<ZFSignaturePDFStreamData>)>;

  // The drawing cut to the box of its points, grown on every trimmed side
  // by the padding ratio times the drawing's height plus half the pen's
  // width, so round caps stay inside; the width policy trims only left and
  // right, the height policy only top and bottom, none nothing. The stream
  // draws in the pen colour of the record. A record without a usable
  // drawing area, or an unknown policy, is the unknown error.
  static void trimVectorData(const std::shared_ptr<ZFSignatureVectorData>& data, const std::string& policy,
                             double padding_ratio, const TrimCompletion& completion);
};

}  // namespace pods
