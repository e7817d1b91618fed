// libFuzzer harness of what the cloud store's file service sends back: the
// input is read as JSON and taken as a listing (its members made into
// metadata records, the listing written to and read back from a property
// list), a search answer (its results made into records), a system-folders
// answer, a connector descriptions answer (every connector it names read
// through the app's cache), and as the cached-file list's archive. Hostile answers must end
// in records with their fallbacks or in nothing, never in a crash or
// undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files/property_list.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/keyed_archive.h"
#include "services/cloud/sv_lanthor_connector_ui_cache.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_services_manager.h"

namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

void Records(const Value* list) {
  if (!list || !list->array()) return;
  for (const Value& member : **list->array())
    if (const auto* attributes = member.dictionary()) {
      const auto record = folivo::SVLanthorFileMetadata::initWithAttributes(**attributes, 0);
      (void)pods::BBKeyedArchiver::archivedDataWithRootObject(record);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  folivo::SVRegisterServicesArchiveKinds();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)pods::BBKeyedUnarchiver::unarchiveRootObjects(text);
  const std::optional<Value> value = platform::settings::ParseJson(text);
  if (!value || !value->dictionary()) return 0;
  const Dictionary& answer = **value->dictionary();
  for (const char* key : {"members", "results"}) {
    const auto it = answer.find(key);
    Records(it == answer.end() ? nullptr : &it->second);
  }
  (void)folivo::SVServicesManager::systemFolderIDs(answer);
  folivo::KNLanthorConnectorUICache connectors(
      [&answer](folivo::SVRestDictionarySuccess success, folivo::SVRestFailure) { success(answer); });
  connectors.fetchConnectorUIDataForName("native", nullptr, nullptr);
  if (const auto it = answer.find("connectors"); it != answer.end() && it->second.dictionary())
    for (const auto& [name, description] : **it->second.dictionary())
      if (const auto data = connectors.connectorUIDataForName(name)) (void)data->supportsTrackedSend();
  if (const auto xml = platform::files::PropertyListXML(*value)) (void)platform::files::ValueFromPropertyList(*xml);
  return 0;
}
