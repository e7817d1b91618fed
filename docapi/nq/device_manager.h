// nqdev::DeviceManager: the registered device providers (not owned), and
// the listeners every device event is forwarded to in registration order.
// The process has one (get); registration happens at start-up on the main
// thread, before any look-up, and nothing removes a provider.
#pragma once

#include <cstdint>

#include "docapi/nq/device.h"
#include "docapi/nq/pointer_list.h"
#include "docapi/nq/string.h"

namespace nqdev {

class DeviceManager final : public DeviceListener {
 public:
  DeviceManager() = default;
  static DeviceManager& get();

  // The new provider's index.
  std::int32_t addProvider(DeviceProvider* provider);
  // Null outside [0, count).
  DeviceProvider* getProvider(std::int32_t index) const;
  std::int32_t providerCount() const { return static_cast<std::int32_t>(providers_.count()); }

  void addListener(DeviceListener* listener) { listeners_.append(listener); }
  void removeListener(DeviceListener* listener);

  // Asks the providers, newest first, to mount the volume; the first that
  // accepts ends the search.
  bool mountPartition(const nq::String& rootURL, const nq::String& name, const nq::String& type);
  // The first partition whose root URL is a byte prefix of the URL:
  // providers 1 to the last, then provider 0; within each, its devices and
  // their partitions in index order. The first match wins, not the
  // longest.
  nqio::Partition* findPartition(const nq::String& url) const;

  void deviceAdded(std::int32_t providerIndex, std::int32_t deviceIndex, Device* device) override;
  void deviceChanged(std::int32_t providerIndex, std::int32_t deviceIndex) override;
  void deviceRemoved(std::int32_t providerIndex, std::int32_t deviceIndex, Device* device) override;
  void deviceStateChanged(std::int32_t providerIndex, std::int32_t deviceIndex,
                          std::int32_t state) override;
  void partitionAdded(std::int32_t providerIndex, std::int32_t deviceIndex,
                      std::int32_t partitionIndex, nqio::Partition* partition) override;
  void partitionRemoved(std::int32_t providerIndex, std::int32_t deviceIndex,
                        std::int32_t partitionIndex, nqio::Partition* partition) override;

 private:
  nqutils::PointerList<DeviceProvider> providers_;
  nqutils::PointerList<DeviceListener> listeners_;
};

}  // namespace nqdev
