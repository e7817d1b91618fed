// The conversion service's refusal codes: one question per known code
// (whole, case-sensitive comparison with the error's service code), and
// whether the service itself refused (any code) rather than the way to it.
#pragma once

#include "platform/error.h"

namespace pods {

#define ZFK_VRC_ERROR_CODES(X)                                                                         \
  X(isQuotaExceeded, "QuotaExceeded") X(isUnrecognizedParameter, "UnrecognizedParameter")              \
  X(isCloudError, "CloudError") X(isCrossCloudConversionNotAllowed, "CrossCloudConversionNotAllowed")  \
  X(isUnsupportedMimeType, "UnsupportedMimeType") X(isUnsupportedVersion, "UnsupportedVersion")        \
  X(isDocumentCorrupted, "DocumentCorrupted") X(isPDFIsPortfolio, "PDFIsPortfolio")                    \
  X(isPDFNoTables, "PDFNoTables") X(isSourceIsEncrypted, "SourceIsEncrypted") X(isTimeOut, "TimeOut")  \
  X(isFileCountLimitExceeded, "FileCountLimitExceeded") X(isPDFIsEncryptedOrForm, "PDFIsEncryptedOrForm") \
  X(isPDFPolicyProtected, "PDFPolicyProtected") X(isStorageLimitExceeded, "StorageLimitExceeded")      \
  X(isUnsupportedCharset, "UnsupportedCharset") X(isUnknown, "Unknown")                                \
  X(isUnsupportedParameterValueForOutsideCloud, "UnsupportedParameterValueForOutsideCloud")            \
  X(isSourceIsEmpty, "SourceIsEmpty") X(isSourceTooLarge, "SourceTooLarge")                            \
  X(isVirusDetected, "VirusDetected") X(isInvalidPageRange, "InvalidPageRange")                        \
  X(isGeneralFormError, "GeneralFormError") X(isPDFIsCertified, "PDFIsCertified")                      \
  X(isPDFIsXFAForm, "PDFIsXFAForm") X(isMissingCloudAuthHeader, "MissingCloudAuthHeader")

#define ZFK_VRC_DECLARE_PREDICATE(name, code) bool name(const platform::Error& error);
ZFK_VRC_ERROR_CODES(ZFK_VRC_DECLARE_PREDICATE)
#undef ZFK_VRC_DECLARE_PREDICATE

// The service refused: the error carries a non-empty service code.
bool isPermanentConversionError(const platform::Error& error);

}  // namespace pods
