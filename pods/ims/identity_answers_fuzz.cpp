// libFuzzer harness of what servers and the sign-in page send back: the
// input is an answer (two bytes of status, header lines, a blank line, the
// body) read through the request layer's error hook, the kept headers, the
// JSON decoder, the URL builders and the services configuration, and as a
// redirect of the identity page. Hostile answers must end in an error or a
// refusal, never in a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/settings/value.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/services_configuration.h"
#include "pods/networking/zfk_http_request.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/networking/zfk_url_strings.h"

namespace {

pods::QuendalUXAuthManager& Identity() {
  static auto* queue = new platform::dispatch::DispatchQueue("fuzz");
  static auto* store = new platform::secrets::SecretStore(
      {false, (std::filesystem::temp_directory_path() / "folivo-fuzz-secrets").string()});
  static pods::QuendalUXAuthManager* manager = [] {
    pods::QuendalUXAuthManager::Options options;
    options.store = store;
    options.queue = queue;
    auto* made = new pods::QuendalUXAuthManager(std::move(options));
    made->setAuthenticationEndpoint("https://id.invalid/ims");
    made->setAuthenticationParametersWithClientID("client", "secret");
    made->setRedirectURL("https://signin.invalid/done");
    return made;
  }();
  return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
  platform::net::HttpResponse response;
  response.status = 100 + (data[0] | (data[1] << 8)) % 500;
  const std::size_t blank = input.find("\n\n");
  const std::string head = input.substr(0, blank);
  response.body = blank == std::string::npos ? "" : input.substr(blank + 2);
  for (std::size_t start = 0; start < head.size();) {
    const std::size_t end = std::min(head.find('\n', start), head.size());
    const std::string line = head.substr(start, end - start);
    if (const std::size_t colon = line.find(':'); colon != std::string::npos)
      response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    start = end + 1;
  }

  const std::optional<platform::settings::Value> body = platform::settings::ParseJson(response.body);
  std::optional<platform::settings::Value> error_body;
  if (body && body->dictionary()) error_body = body;
  auto request = pods::ZFKHTTPRequest::initWithSession<pods::ZFKDEXRequest>(nullptr);
  const platform::Error error = request->errorFromAPIResponse(error_body, response);
  (void)pods::serviceErrorCode(error);
  (void)pods::serviceErrorMessage(error);
  (void)pods::localizedDescription(error);
  (void)pods::httpResponseHeaders(error);
  if (body && body->dictionary()) (void)pods::urlStringWithGetParameters(head, **body->dictionary());
  (void)pods::urlStringWithEndPoint(head, response.body);
  (void)pods::ServicesConfiguration::Parse(response.body).hosts();

  // As the page's redirect: refused unless it is exactly the page's own.
  pods::QuendalUXAuthManager& identity = Identity();
  (void)identity.authorizeURL("en");
  (void)identity.handleRedirect(input, [](const std::optional<platform::Error>&) {});
  return 0;
}
