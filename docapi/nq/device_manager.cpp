/*
 * Keeps the registered providers and listeners as plain pointers, finds partitions by asking the
 * providers, and passes events on to the listeners. A provider is known by its position in the
 * list, which addProvider returns and getProvider accepts. Searches walk provider, device and
 * partition in turn, taking a null answer as the end of a level. Events go out on the calling
 * thread, in list order, and nothing here takes a lock.
 */
#include "docapi/nq/device_manager.h"

#include "docapi/nq/partition.h"

namespace nqdev {

// Built on the first call, which the language makes thread-safe, so static initialisers elsewhere
// may use it too.
DeviceManager& DeviceManager::get() {
  static DeviceManager manager;
  return manager;
}

std::int32_t DeviceManager::addProvider(DeviceProvider* provider) {
  // The count before appending is the new provider's index: the first gets 0.
  const auto index = static_cast<std::int32_t>(providers_.count());
  providers_.append(provider);
  return index;
}

DeviceProvider* DeviceManager::getProvider(std::int32_t index) const {
  if (index < 0 || index >= providerCount()) return nullptr;
  return providers_[static_cast<std::size_t>(index)];
}

void DeviceManager::removeListener(DeviceListener* listener) {
  // indexOf answers a negative number for a listener that isn't registered, and the call then does
  // nothing.
  const std::ptrdiff_t index = listeners_.indexOf(listener);
  if (index >= 0) listeners_.remove(static_cast<std::size_t>(index));
}

bool DeviceManager::mountPartition(const nq::String& rootURL, const nq::String& name,
                                   const nq::String& type) {
  // The newest provider is asked first: with three, the order is 2, 1, 0. The first to accept ends
  // the search, so a later provider can take over a mount from an earlier one.
  for (std::int32_t i = providerCount(); i-- > 0;)
    if (getProvider(i)->mountPartition(rootURL, name, type)) return true;
  return false;
}

// Returns the first partition whose root URL begins the given URL, not the one with the longest
// match, so the search order decides between nested roots.
nqio::Partition* DeviceManager::findPartition(const nq::String& url) const {
  const std::string_view text = url.view();
  const std::int32_t count = providerCount();
  for (std::int32_t n = 1; n <= count; ++n) {
    // With three providers the order is 1, 2, 0, which leaves provider 0 as the fallback; with
    // one, 1 % 1 is 0. With none the loop never runs, so there is no division by zero.
    DeviceProvider* provider = getProvider(n % count);  // 1, 2, ..., last, then 0
    for (std::int32_t d = 0;; ++d) {
      Device* device = provider->getDevice(d);
      if (!device) break;
      for (std::int32_t p = 0;; ++p) {
        nqio::Partition* partition = device->getPartition(p);
        if (!partition) break;
        if (text.starts_with(partition->getRootURL().view())) return partition;
      }
    }
  }
  return nullptr;
}

void DeviceManager::deviceAdded(std::int32_t providerIndex, std::int32_t deviceIndex,
                                Device* device) {
  // The count is read again on each turn, so a listener appended by a callback is also told, and a
  // list that shrinks isn't read past its end.
  for (std::size_t i = 0; i < listeners_.count(); ++i)
    listeners_[i]->deviceAdded(providerIndex, deviceIndex, device);
}

void DeviceManager::deviceChanged(std::int32_t providerIndex, std::int32_t deviceIndex) {
  for (std::size_t i = 0; i < listeners_.count(); ++i)
    listeners_[i]->deviceChanged(providerIndex, deviceIndex);
}

void DeviceManager::deviceRemoved(std::int32_t providerIndex, std::int32_t deviceIndex,
                                  Device* device) {
  for (std::size_t i = 0; i < listeners_.count(); ++i)
    listeners_[i]->deviceRemoved(providerIndex, deviceIndex, device);
}

void DeviceManager::deviceStateChanged(std::int32_t providerIndex, std::int32_t deviceIndex,
                                       std::int32_t state) {
  for (std::size_t i = 0; i < listeners_.count(); ++i)
    listeners_[i]->deviceStateChanged(providerIndex, deviceIndex, state);
}

void DeviceManager::partitionAdded(std::int32_t providerIndex, std::int32_t deviceIndex,
                                   std::int32_t partitionIndex, nqio::Partition* partition) {
  for (std::size_t i = 0; i < listeners_.count(); ++i)
    listeners_[i]->partitionAdded(providerIndex, deviceIndex, partitionIndex, partition);
}

// The indexes and the pointer are passed on unchecked, so the partition must stay alive until the
// last listener returns.
void DeviceManager::partitionRemoved(std::int32_t providerIndex, std::int32_t deviceIndex,
                                     std::int32_t partitionIndex, nqio::Partition* partition) {
  for (std::size_t i = 0; i < listeners_.count(); ++i)
    listeners_[i]->partitionRemoved(providerIndex, deviceIndex, partitionIndex, partition);
}

}  // namespace nqdev
