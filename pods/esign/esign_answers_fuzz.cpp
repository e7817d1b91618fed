// libFuzzer harness of the e-sign service's answers: the input is a JSON
// body read into every generated model (every field through its typed
// accessor, nested models walked, written back and serialised, described
// for logs), through the REST and OAuth error mappings and the predicates,
// as a session archive, and as the query of an authorisation redirect.
// Hostile answers must end in empty models or errors, never in a crash or
// undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/settings/value.h"
#include "pods/esign/zfk_esign_models.h"
#include "pods/esign/zfk_esign_oauth_api.h"
#include "pods/esign/zfk_esign_oauth_authorization.h"
#include "pods/esign/zfk_esign_oauth_session.h"
#include "pods/esign/zfk_esign_request.h"
#include "pods/networking/zfk_service_error.h"

namespace {

using platform::settings::Value;

void Walk(pods::BBDictionaryBackedProperties& model, const pods::ZFKESignModelInfo& info, int depth) {
  for (const pods::ZFKESignFieldInfo& field : info.fields) {
    const std::optional<Value> value = field.read(model);
    if (depth > 4 || !value) continue;
    const pods::ZFKESignModelInfo* nested = pods::ZFKESignModelNamed(field.wrapper);
    if (!nested) continue;
    if (const auto* dictionary = value->dictionary()) {
      pods::BBModelPtr inner = nested->make(dictionary->get());
      Walk(*inner, *nested, depth + 1);
    }
  }
  for (const pods::ZFKESignFieldInfo& field : info.fields) {
    const std::optional<Value> value = field.read(model);
    field.write(model, value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<Value> parsed = platform::settings::ParseJson(text);
  const auto* dictionary = parsed ? parsed->dictionary() : nullptr;
  for (const pods::ZFKESignModelInfo& info : pods::ZFKESignModels()) {
    pods::BBModelPtr model = info.make(dictionary ? dictionary->get() : nullptr);
    Walk(*model, info, 0);
    (void)model->ToJson();
    (void)pods::ZFKESignLogDescription(*model);
  }
  static const auto session = std::make_shared<pods::ZFKHTTPSessionManager>("");
  platform::net::HttpResponse response;
  response.status = size > 0 ? 300 + data[0] : 404;
  auto rest = pods::ZFKHTTPRequest::initWithSession<pods::ZFKESignRequest>(session);
  const platform::Error error = rest->errorFromAPIResponse(parsed, response);
  (void)pods::isSignatureNotFoundError(error);
  (void)pods::isInvalidAPIAccessPointError(error);
  auto oauth = pods::ZFKHTTPRequest::initWithSession<pods::ZFKESignOAuthRequest>(session);
  (void)pods::serviceErrorMessage(oauth->errorFromAPIResponse(parsed, response));
  if (auto archived = pods::ZFKESignOAuthSession::unarchive(text)) (void)archived->resourceAvailable();
  (void)pods::ZFKESignOAuthAuthorization::QueryItems("https://r.example/done?" + text);
  (void)pods::ZFKESignOAuthAuthorization::IsRedirect(text, "https://r.example/done");
  return 0;
}
