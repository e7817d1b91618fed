/*
 * Checks the device manager's search order, provider indexes, mount order and event forwarding
 * against fakes that live on each test's stack. A FakeProvider owns its FakeDevices and those own
 * their partitions, so a pointer a look-up returns stays good as long as the fakes do. A test
 * fills the fakes, registers them by address, then reads the manager's answer or what a fake
 * recorded. The order of the addProvider calls matters, since it sets the indexes and through them
 * both searches.
 */
#include "docapi/nq/device_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/filesystem_partition.h"

namespace nqdev {
namespace {

class FakeDevice final : public Device {
 public:
  void* queryInterface(const char*) override { return nullptr; }
  void notifyChanged() override {}
  DeviceProvider* getProvider() override { return nullptr; }
  std::int32_t getIndex() override { return 0; }
  nq::String getDeviceName() override { return nq::String("fake"); }
  nqio::Partition* getPartition(std::int32_t index) override {
    // The index is checked while still signed: -1 cast straight to size_t would become a huge
    // position.
    if (index < 0 || index >= static_cast<std::int32_t>(partitions.size())) return nullptr;
    return partitions[static_cast<std::size_t>(index)].get();
  }
  nq::String getDeviceProperty(const nq::String&) override { return nq::String(); }
  void add(const char* root) {
    // size() is read before push_back grows the vector, so the first partition gets index 0 and
    // the next 1.
    partitions.push_back(std::make_unique<nqio::FilesystemPartition>(
        this, static_cast<std::int32_t>(partitions.size()), nq::String("p"),
        nq::String("Fixed"), nq::String(root), nq::String(root)));
  }
  std::vector<std::unique_ptr<nqio::FilesystemPartition>> partitions;
};

class FakeProvider final : public DeviceProvider {
 public:
  explicit FakeProvider(bool mounts) : mounts_(mounts) {}
  nq::String getIdentifier() override { return nq::String("fake"); }
  // 0 for every fake, even one registered second: the indexes the tests check come from
  // addProvider, not from here.
  std::int32_t getIndex() override { return 0; }
  Device* getDevice(std::int32_t index) override {
    if (index < 0 || index >= static_cast<std::int32_t>(devices.size())) return nullptr;
    return devices[static_cast<std::size_t>(index)].get();
  }
  bool mountPartition(const nq::String& url, const nq::String&, const nq::String&) override {
    // Recorded before answering, so a provider that refuses still shows it was asked.
    mounted.emplace_back(url.view());
    return mounts_;
  }
  bool unmountPartition(const nq::String&) override { return false; }
  // Makes a new device at each call. The reference survives later calls, because a growing vector
  // moves the unique_ptrs and not the devices they own.
  FakeDevice& device() {
    devices.push_back(std::make_unique<FakeDevice>());
    return *devices.back();
  }
  std::vector<std::unique_ptr<FakeDevice>> devices;
  std::vector<std::string> mounted;

 private:
  bool mounts_;
};

TEST(DeviceManager, FindPartitionTakesTheFirstInSearchOrderNotTheLongest) {
  DeviceManager manager;
  FakeProvider first(false), second(false);
  first.device().add("file:///Volumes/CARD/Leafbook");  // provider 0: searched last
  second.device().add("file:///");
  manager.addProvider(&first);
  manager.addProvider(&second);
  const nq::String url("file:///Volumes/CARD/Leafbook/a.pdf");
  // Both roots are prefixes of the URL, 29 bytes in provider 0 and 8 in provider 1. Provider 1 is
  // searched first, so the shorter one is found.
  nqio::Partition* found = manager.findPartition(url);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getRootURL().view(), "file:///");
  // Within a device, partitions in index order.
  FakeProvider only(false);
  FakeDevice& device = only.device();
  device.add("file:///Volumes/");
  device.add("file:///Volumes/CARD/");
  // With a single provider the pass from 1 to the last is empty, and the match must come from the
  // closing look at provider 0.
  DeviceManager single;
  single.addProvider(&only);
  // The 16-byte root at index 0 hides the 21-byte one at index 1, though both match.
  EXPECT_EQ(single.findPartition(url)->getRootURL().view(), "file:///Volumes/");
  EXPECT_EQ(single.findPartition(nq::String("http://h/x")), nullptr);
}

TEST(DeviceManager, ProvidersByIndex) {
  DeviceManager manager;
  FakeProvider a(false), b(false);
  EXPECT_EQ(manager.addProvider(&a), 0);
  EXPECT_EQ(manager.addProvider(&b), 1);
  EXPECT_EQ(manager.getProvider(1), &b);
  EXPECT_EQ(manager.getProvider(2), nullptr);
  EXPECT_EQ(manager.getProvider(-1), nullptr);
  EXPECT_EQ(&DeviceManager::get(), &DeviceManager::get());
}

TEST(DeviceManager, MountAsksTheNewestProviderFirst) {
  DeviceManager manager;
  FakeProvider older(true), newer(false), newest(true);
  manager.addProvider(&older);
  manager.addProvider(&newer);
  manager.addProvider(&newest);
  EXPECT_TRUE(manager.mountPartition(nq::String("file:///Volumes/X"), nq::String("X"),
                                     nq::String("Removable")));
  // The oldest would accept too, so a search from the wrong end would show up in its record
  // instead.
  EXPECT_EQ(newest.mounted.size(), 1u);
  EXPECT_TRUE(newer.mounted.empty());
  EXPECT_TRUE(older.mounted.empty());
  DeviceManager none;
  FakeProvider refuses(false);
  none.addProvider(&refuses);
  EXPECT_FALSE(none.mountPartition(nq::String("x"), nq::String(), nq::String()));
}

// Turns events into text so that a whole sequence compares at once. Events it does not override
// leave no entry.
class RecordingListener final : public DeviceListener {
 public:
  void deviceChanged(std::int32_t p, std::int32_t d) override {
    events.push_back("changed " + std::to_string(p) + " " + std::to_string(d));
  }
  void partitionAdded(std::int32_t p, std::int32_t d, std::int32_t i, nqio::Partition*) override {
    events.push_back("added " + std::to_string(p) + " " + std::to_string(d) + " " +
                     std::to_string(i));
  }
  void partitionRemoved(std::int32_t, std::int32_t, std::int32_t i, nqio::Partition*) override {
    events.push_back("removed " + std::to_string(i));
  }
  std::vector<std::string> events;
};

TEST(DeviceManager, ForwardsEventsToListenersInOrder) {
  DeviceManager manager;
  RecordingListener one, two;
  manager.addListener(&one);
  manager.addListener(&two);
  manager.deviceChanged(0, 0);
  // The listener ignores the partition pointer, so null will do here.
  manager.partitionAdded(0, 0, 2, nullptr);
  manager.removeListener(&one);
  manager.partitionRemoved(0, 0, 2, nullptr);
  // The first listener keeps the two events from before its removal; only the second sees the
  // third.
  EXPECT_EQ(one.events, (std::vector<std::string>{"changed 0 0", "added 0 0 2"}));
  EXPECT_EQ(two.events, (std::vector<std::string>{"changed 0 0", "added 0 0 2", "removed 2"}));
}

}  // namespace
}  // namespace nqdev
