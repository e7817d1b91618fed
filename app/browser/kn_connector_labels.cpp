/*
 * Replaces the placeholder in a text with a connector's label, looked up in the installed
 * directory. The text functions meet in stringReplacingLabelForConnectorCommon, and a lookup that
 * fails at any step falls back to the short label. The directory pointer is shared state, read and
 * replaced under one mutex.
 */
#include "app/browser/kn_connector_labels.h"

#include <mutex>
#include <utility>

#include "app/strings/kn_string.h"

namespace app {

namespace {

std::mutex& directoryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const KNConnectorDirectory>& installedDirectory() {
  static std::shared_ptr<const KNConnectorDirectory> directory;
  return directory;
}

// Only the pointer is copied under the lock: the directory itself is asked unlocked, and the copy
// keeps it alive if another is installed meanwhile.
std::shared_ptr<const KNConnectorDirectory> connectorDirectory() {
  const std::lock_guard lock(directoryMutex());
  return installedDirectory();
}

std::string labelForConnector(const std::optional<std::string>& connector) {
  std::string label = KNString::IDS_ZEFIRA_SHORT_LABEL();
  // The native name ends here, so a directory's record for "native" would not be consulted.
  if (!connector || connector->empty() || *connector == SVLanthorConnectorConstants::connectorNameNative()) return label;
  const auto directory = connectorDirectory();
  if (!directory || !directory->connectorInfoAvailable()) return label;
  const auto record = directory->connectorInfoForName(*connector);
  if (!record) return label;
  const auto entry = record->find(SVLanthorConnectorConstants::connectorLabel());
  if (entry == record->end()) return label;
  if (const std::string* text = entry->second.string(); text && !text->empty()) return *text;
  return label;
}

}  // namespace

std::shared_ptr<const KNConnectorDirectory> KNSetConnectorDirectory(std::shared_ptr<const KNConnectorDirectory> directory) {
  const std::lock_guard lock(directoryMutex());
  return std::exchange(installedDirectory(), std::move(directory));
}

std::string stringReplacingLabelForConnectorCommon(std::string_view text, const std::optional<std::string>& connector) {
  // A text without the placeholder needs no label, so the directory is not asked.
  if (text.find(kConnectorNamePlaceholder) == std::string_view::npos) return std::string(text);
  const std::string label = labelForConnector(connector);
  return replacingTokens(text, {{kConnectorNamePlaceholder, label}});
}

std::string stringReplacingLabelForConnector(std::string_view text, const std::optional<std::string>& connector) {
  return stringReplacingLabelForConnectorCommon(text, connector);
}

std::string stringReplacingLabelForZefira(std::string_view text) {
  return stringReplacingLabelForConnectorCommon(text, std::nullopt);
}

}  // namespace app
