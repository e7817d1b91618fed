// libFuzzer harness of what the conversion services send back: the input is
// read as JSON and taken as every answer the two conversion clients read
// (discovery, export locales, target formats in two locales, create
// formats, the documents-streaming preference, a conversion answer and its
// result files, the user's identity). Hostile answers must end in a value
// or in nothing, never in a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/settings/value.h"
#include "pods/vrc/zfk_vrc_models.h"
#include "services/cloud/sv_drv_rest_client.h"
#include "services/cloud/sv_drv_services_manager.h"
#include "services/cloud/sv_user_identity_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using folivo::SVDRVRestClient;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<platform::settings::Value> value = platform::settings::ParseJson(text);
  if (!value) return 0;
  (void)SVDRVRestClient::baseURLsFromAnswer(value);
  (void)SVDRVRestClient::localesFromAnswer(value);
  (void)SVDRVRestClient::formatNamesFromAnswer(value, "fr-fr");
  (void)SVDRVRestClient::formatNamesFromAnswer(value, "en-us");
  (void)SVDRVRestClient::fileFormatsFromAnswer(value);
  (void)SVDRVRestClient::rfePrefsFromAnswer(value);
  const auto* dictionary = value->dictionary();
  if (!dictionary) return 0;
  (void)folivo::SVUserIdentityModel(**dictionary);
  const pods::ZFKVRCConversionResponse response(**dictionary);
  (void)response.job();
  for (const pods::ZFKVRCAssetInfo& asset : response.assets()) {
    (void)asset.size();
    if (auto spec = asset.asset()) (void)spec->source();
    if (auto name = asset.name()) (void)folivo::SVDRVServicesManager::plainFilename(*name);
  }
  const pods::ZFKVRCBaseUrisResponse uris(**dictionary);
  (void)uris.api();
  return 0;
}
