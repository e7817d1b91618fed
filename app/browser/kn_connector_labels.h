// The label of a cloud-store connector (another provider's storage reached
// through the cloud store, or the store's own) put into user-facing texts
// in place of "$CONNECTOR_NAME$". The services know the connectors; until
// they tell (KNSetConnectorDirectory), every connector reads as the cloud
// store's own short label.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings/value.h"

namespace app {

class SVLanthorConnectorConstants {
 public:
  SVLanthorConnectorConstants() = delete;
  // The cloud store's own storage.
  static std::string connectorNameNative() { return "native"; }
  // The key of a connector record's display label.
  static std::string connectorLabel() { return "label"; }
};

// What the services know of the connectors.
class KNConnectorDirectory {
 public:
  virtual ~KNConnectorDirectory() = default;
  // A list of connector records has been fetched.
  virtual bool connectorInfoAvailable() const = 0;
  // The record of that connector, none when the services do not know it.
  virtual std::optional<platform::settings::Dictionary> connectorInfoForName(const std::string& name) const = 0;
};

// Installs the services' directory (null: none); answers the previous one.
std::shared_ptr<const KNConnectorDirectory> KNSetConnectorDirectory(std::shared_ptr<const KNConnectorDirectory> directory);

inline constexpr std::string_view kConnectorNamePlaceholder = "$CONNECTOR_NAME$";

// The text with every "$CONNECTOR_NAME$" replaced by the connector's label.
std::string stringReplacingLabelForConnector(std::string_view text, const std::optional<std::string>& connector);
// The same with the cloud store's own short label.
std::string stringReplacingLabelForZefira(std::string_view text);
std::string stringReplacingLabelForConnectorCommon(std::string_view text, const std::optional<std::string>& connector);

}  // namespace app
