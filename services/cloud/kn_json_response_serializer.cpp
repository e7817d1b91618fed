/*
 * Turns an HTTP response into a JSON value or an error by checking the status, a blank body, the
 * media type and the text, in that order. The first check that fails decides the error. A refused
 * status or type is noted on a copy of the response, from which errorForFailedResponse chooses the
 * error's domain.
 */
#include "services/cloud/kn_json_response_serializer.h"

#include "platform/net/net_error.h"

namespace folivo {
namespace {

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string MediaType(const platform::net::HttpResponse& response) {
  std::string type = response.Header("content-type");
  // Drops the parameters: "Application/JSON ; charset=utf-8" ends as "application/json". Without a
  // semicolon the whole text is kept.
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  return Lower(type);
}

bool IsBlank(const std::string& body) { return body.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

const std::vector<std::string>& KNJSONResponseSerializer::acceptableContentTypes() {
  static const std::vector<std::string> types = {
      "application/vnd.quendal.cirrion+json",
      "application/json",
      "application/pdf",
      "application/vnd.quendal.cirrion+json;version=1; charset=utf-8",
      "application/vnd.quendal.dex+json",
      "application/vnd.quendal.dex+json;version=1;charset=utf-8 ",
      "application/msword",
      "application/octet-stream",
      "application/mspowerpoint",
      "application/vnd.ms-excel",
      "text/rtf",
      "image/jpeg",
  };
  return types;
}

platform::Error KNJSONResponseSerializer::errorForFailedResponse(const platform::net::HttpResponse& response) {
  // Both codes refuse an answer that did arrive, which a status other than 0 shows; everything
  // else stays a plain network error.
  if (response.status != 0 && (response.error == platform::net::kNetBadServerResponse ||
                               response.error == platform::net::kNetCannotDecodeContentData))
    return platform::Error(kResponseSerializationErrorDomain, response.error,
                           {{"NSLocalizedDescription", platform::net::DescriptionOfError(response.error)}});
  return platform::net::NetErrorObject(response.error);
}

KNJSONResponseSerializer::Result KNJSONResponseSerializer::responseObjectForResponse(
    const platform::net::HttpResponse& response) {
  if (!acceptsStatus(response.status)) {
    platform::net::HttpResponse refused = response;
    refused.error = platform::net::kNetBadServerResponse;
    return {std::nullopt, errorForFailedResponse(refused)};
  }
  // Comes before the type check, so a blank answer needs no content type. The caller gets neither
  // value nor error and must expect that.
  if (IsBlank(response.body)) return {};
  const std::string type = MediaType(response);
  bool acceptable = false;
  for (const std::string& accepted : acceptableContentTypes()) acceptable = acceptable || Lower(accepted) == type;
  if (!acceptable) {
    platform::net::HttpResponse refused = response;
    refused.error = platform::net::kNetCannotDecodeContentData;
    return {std::nullopt, errorForFailedResponse(refused)};
  }
  // Status and type have passed by now, so unreadable text gets an error in the Cocoa domain
  // instead of the serialization one.
  std::optional<platform::settings::Value> object = platform::settings::ParseJson(response.body);
  if (!object)
    return {std::nullopt,
            platform::Error(platform::kCocoaErrorDomain, 3840,
                            {{"NSLocalizedDescription", std::string("The answer could not be read.")}})};
  return {std::move(object), std::nullopt};
}

}  // namespace folivo
