// The label of a cloud connector in user-facing texts: "$CONNECTOR_NAME$"
// replaced by the connector's label. The file lists install the real
// labels (KNSetConnectorLabels); until then every connector reads as the
// cloud store's short label. The label is inserted as literal text.
#pragma once

#include <memory>
#include <string>

namespace folivo {

class KNConnectorLabels {
 public:
  virtual ~KNConnectorLabels() = default;
  virtual std::string stringReplacingLabelForConnector(const std::string& text, const std::string& connector) const;
};

const KNConnectorLabels& KNInstalledConnectorLabels();
// None: the cloud store's short label again.
void KNSetConnectorLabels(std::shared_ptr<const KNConnectorLabels> labels);

}  // namespace folivo
