/*
 * Keeps the process's one set of connector labels, read and swapped under a single mutex. The base
 * class here ignores which connector is asked for and puts in the same short label each time.
 */
#include "services/workflows/kn_connector_labels.h"

#include <mutex>

#include "app/strings/kn_string.h"

namespace folivo {

namespace {

std::mutex& LabelsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const KNConnectorLabels>& Installed() {
  static std::shared_ptr<const KNConnectorLabels> labels = std::make_shared<KNConnectorLabels>();
  return labels;
}

}  // namespace

std::string KNConnectorLabels::stringReplacingLabelForConnector(const std::string& text, const std::string&) const {
  const std::string label = app::KNString::IDS_ZEFIRA_SHORT_LABEL();
  return app::replacingTokens(text, {{"$CONNECTOR_NAME$", label}});
}

const KNConnectorLabels& KNInstalledConnectorLabels() {
  std::lock_guard<std::mutex> guard(LabelsMutex());
  return *Installed();
}

void KNSetConnectorLabels(std::shared_ptr<const KNConnectorLabels> labels) {
  std::lock_guard<std::mutex> guard(LabelsMutex());
  // Null installs a fresh default, so the shared pointer is never empty and the getter can
  // dereference it unchecked.
  Installed() = labels ? std::move(labels) : std::make_shared<KNConnectorLabels>();
}

}  // namespace folivo
