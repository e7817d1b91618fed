// libFuzzer harness of the remote messages and of the audience,
// targeting and acquisition services' answers. Messages: a messages
// document, a line end, and a hit's data as JSON ({"v": variables, "c":
// context data, "l": lifecycle data}); every definition is made, offered
// the hit, and its templates, page and links expanded. An input that is
// no messages document is read as an audience, a targeting and a referrer
// answer. Hostile documents, hits and answers must give refusals, never a
// crash, a hang or undefined behaviour. The profile is a private
// temporary folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "pods/analytics-client/acquisition.h"
#include "pods/analytics-client/audience.h"
#include "pods/analytics-client/qnl_message.h"
#include "pods/analytics-client/qnl_message_full_screen.h"
#include "pods/analytics-client/qnl_target.h"
#include "pods/analytics-client/qnl_template_callback_message.h"

namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

Dictionary HitPart(const std::optional<Value>& hit, const char* name) {
  if (!hit || !hit->dictionary()) return {};
  const auto found = (*hit->dictionary())->find(name);
  if (found == (*hit->dictionary())->end() || !found->second.dictionary()) return {};
  return **found->second.dictionary();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "folivo-messages-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()))
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
      setenv(name, (pattern + "/" + name).c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  const auto document = platform::settings::ParseJson(input.substr(0, line));
  const auto hit = line == std::string::npos ? std::nullopt : platform::settings::ParseJson(input.substr(line + 1));
  const auto messages = document && document->dictionary() ? (*document->dictionary())->find("messages")
                                                           : platform::settings::Dictionary::const_iterator();
  if (!document || !document->dictionary() || messages == (*document->dictionary())->end() ||
      !messages->second.array()) {
    (void)pods::QNLAudienceParseResponse(input);
    (void)pods::QNLTarget::handleResponse("fuzz", "default", 200, input);
    pods::QNLAcquisitionProcessReferrerResponse(input);
    return 0;
  }
  const Dictionary variables = pods::QNLLowercaseKeys(HitPart(hit, "v"));
  const Dictionary context = pods::QNLLowercaseKeys(HitPart(hit, "c"));
  const Dictionary lifecycle = pods::QNLLowercaseKeys(HitPart(hit, "l"));
  for (const Value& element : **messages->second.array()) {
    const auto message = pods::QNLMessage::messageWithDictionary(element);
    if (!message) continue;
    (void)message->shouldShowForVariables(variables, context, lifecycle, false);
    if (message->isTemplate()) {
      const auto& postback = static_cast<const pods::QNLTemplateCallbackMessage&>(*message);
      (void)postback.getExpandedUrl();
      (void)postback.getExpandedBody();
    }
    if (message->kind() == pods::QNLMessageKind::kFullScreen) {
      auto& page = static_cast<pods::QNLMessageFullScreen&>(*message);
      (void)page.resolvedHTML();
      for (const auto& [key, value] : variables)
        if (value.is_string()) (void)page.shouldStartLoadWithRequest(*value.string());
    }
  }
  return 0;
}
