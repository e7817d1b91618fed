// The document API's view of storage devices: device providers hand out
// devices, devices hold partitions (nqio::Partition), and listeners hear of
// devices and partitions coming and going. The device manager
// (device_manager.h) keeps the registered providers and listeners.
#pragma once

#include <cstdint>

#include "docapi/nq/string.h"
#include "docapi/nq/unknown.h"

namespace nqio {
class Partition;
}

namespace nqdev {

class DeviceProvider;

class Device : public nq::Unknown {
 public:
  // Tells the device manager's listeners that the device changed.
  virtual void notifyChanged() = 0;
  virtual DeviceProvider* getProvider() = 0;
  virtual std::int32_t getIndex() = 0;
  virtual nq::String getDeviceName() = 0;
  // The partition at the index, or null past the last.
  virtual nqio::Partition* getPartition(std::int32_t index) = 0;
  virtual nq::String getDeviceProperty(const nq::String& key) = 0;
};

class DeviceProvider {
 public:
  virtual ~DeviceProvider() = default;
  virtual nq::String getIdentifier() = 0;
  virtual std::int32_t getIndex() = 0;
  // The device at the index, or null past the last.
  virtual Device* getDevice(std::int32_t index) = 0;
  virtual bool mountPartition(const nq::String& url, const nq::String& name,
                              const nq::String& type) = 0;
  virtual bool unmountPartition(const nq::String& url) = 0;
};

class DeviceListener {
 public:
  virtual ~DeviceListener() = default;
  virtual void deviceAdded(std::int32_t providerIndex, std::int32_t deviceIndex, Device* device) {}
  // Sent by a device about itself, with (0, 0).
  virtual void deviceChanged(std::int32_t providerIndex, std::int32_t deviceIndex) {}
  virtual void deviceRemoved(std::int32_t providerIndex, std::int32_t deviceIndex, Device* device) {}
  virtual void deviceStateChanged(std::int32_t providerIndex, std::int32_t deviceIndex,
                                  std::int32_t state) {}
  // Sent by a device when it mounts and unmounts a partition.
  virtual void partitionAdded(std::int32_t providerIndex, std::int32_t deviceIndex,
                              std::int32_t partitionIndex, nqio::Partition* partition) {}
  virtual void partitionRemoved(std::int32_t providerIndex, std::int32_t deviceIndex,
                                std::int32_t partitionIndex, nqio::Partition* partition) {}
};

}  // namespace nqdev
