// libFuzzer harness of what the analytics client reads from outside: its
// configuration file (parsed and applied over an in-memory store), hit
// bodies taken back from its files through the merge of new context data
// and the time-stamp rewrite, the collector's identifier answers, and the
// identity service's answers and the customer ids stored beside them. The
// first byte picks which; the rest is the input. Hostile text must give
// defaults or nothing, never a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/settings/user_defaults.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/network_object.h"
#include "pods/analytics-client/visitor_id_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  using platform::settings::Dictionary;
  using platform::settings::Value;
  switch (data[0] % 4) {
    case 0: {
      static platform::settings::UserDefaults store({"", {}});
      if (auto root = platform::settings::ParseJson(input)) {
        const auto config = pods::QNLMobileConfig::fromFile(*root, store);
        (void)config->schemeForServer(config->trackingServer());
        (void)config->privacyStatus();
      }
      break;
    }
    case 1: {
      // "DICTIONARY-JSON\nBODY", or a body alone.
      const std::size_t line = input.find('\n');
      Dictionary merged;
      std::string body = input;
      if (line != std::string::npos) {
        if (auto parsed = platform::settings::ParseJson(input.substr(0, line)); parsed && parsed->dictionary())
          merged = **parsed->dictionary();
        body = input.substr(line + 1);
      }
      const std::string out = pods::QNLMergeContextDataIntoHitURL(merged, body);
      (void)pods::QNLAnalyticsWorker::RewriteTimestamp(out, 90, 101);
      (void)pods::QNLSerializeContextData(pods::QNLCleanContextDataKeys(merged));
      (void)pods::QNLURLDecode(body);
      break;
    }
    case 2: {
      using Service = pods::QNLVisitorIDService;
      (void)Service::readIdentityAnswer(input, "");
      const auto stored = Service::parseCustomerIdString(input);
      const auto declared =
          Service::generateCustomerIds(Dictionary{{input, Value(input)}, {"email", Value(input)}}, data[0]);
      const auto merged = Service::mergeNewCustomerIDs(declared.value_or(std::vector<pods::QNLVisitorID>{}),
                                                       stored.value_or(std::vector<pods::QNLVisitorID>{}));
      (void)Service::generateAnalyticsCustomerIdStringFromIds(merged);
      (void)Service::generateCustomerVisitorIDString(merged, true);
      break;
    }
    default:
      (void)pods::QNLIdentifierOfResponse(input);
      (void)pods::QNLDataFromBase64String(input);
      (void)pods::QNLStringFromHexString(input);
      break;
  }
  return 0;
}
