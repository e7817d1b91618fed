// The services layer's fixed vocabulary: header and error names, the two
// error domains and their codes, the file service's error codes, limits,
// and the schemes the service pages may open.
#pragma once

#include <string>

#include "platform/files/files.h"

namespace folivo {

struct SVServicesConstants {
  static constexpr const char* XAPIClientID = "x-api-client-id";
  // The value of that header: the product's id and its version.
  static std::string productAPIClientID() { return "api_trevix_mobile_ios_" + platform::files::ShortVersion(); }
  static constexpr const char* servicesErrorDomain = "org.folivo.services.error";
  static constexpr const char* servicesNetworkErrorDomain = "org.folivo.services.network";
  static constexpr long servicesErrorCode_authenticationFailure = 0;
  static constexpr long servicesErrorCode_networkFailure = 1;
  static constexpr long servicesErrorCode_networkAuthenticationFailure = 2;
  static constexpr long servicesErrorCode_promotionFailure = 3;
  static constexpr long servicesErrorCode_JSONParsingFailure = 4;
  // What a call to a service the configuration names no host for says
  // (pods::NotSetUpError), instead of going to the network.
  static constexpr const char* fileServiceNotSetUpText =
      "Zefira is not set up on this computer: services.json names no \"file\" host";
  static constexpr const char* conversionServiceNotSetUpText =
      "Conversions are not set up on this computer: services.json names no \"conversion\" host";
  static constexpr const char* errorCodeDuplicateName = "DuplicateName";
  static constexpr const char* errorCodeIllegalName = "IllegalName";
  static constexpr const char* errorCodeStorageLimitExceeded = "StorageLimitExceeded";
  static constexpr const char* errorCodeQuotaExceeded = "QuotaExceeded";
  static constexpr const char* servicesHtmlExtension = "html";
  static constexpr int servicesBatchUploadMaxCount = 6;
  static constexpr const char* lanthorMetadataPlist = "LanthorMetadata.plist";
};

struct SVServicesUtilsConstants {
  static constexpr const char* servicesFileScheme = "file";
  static constexpr const char* servicesAboutScheme = "about";
  static constexpr const char* servicesHttpsScheme = "https";
  static constexpr const char* servicesProductScheme = "zuvareruzivo";
  static constexpr float serviceAccountSignInOutButtonCornerRadius = 6.0f;
};

}  // namespace folivo
