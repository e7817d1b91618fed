#include "docapi/nq/local_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docapi/nq/device_manager.h"

namespace nqdev {
namespace {

namespace fs = std::filesystem;

// Writes down the partitions the device manager hears of.
class PartitionLog final : public DeviceListener {
 public:
  void partitionAdded(std::int32_t provider, std::int32_t device, std::int32_t index,
                      nqio::Partition* partition) override {
    events.push_back("+" + std::to_string(provider) + "." + std::to_string(device) + "." +
                     std::to_string(index) + " " + std::string(partition->getName().view()));
  }
  void partitionRemoved(std::int32_t provider, std::int32_t device, std::int32_t index,
                        nqio::Partition* partition) override {
    events.push_back("-" + std::to_string(provider) + "." + std::to_string(device) + "." +
                     std::to_string(index) + " " + std::string(partition->getName().view()));
  }
  std::vector<std::string> events;
};

TEST(MacDevice, FixedPartitionAndRemovablesComingAndGoing) {
  MacDevice device(nq::String("file://localhost/home/u/Documents/"));
  ASSERT_EQ(device.partitionCount(), 1);
  nqio::Partition* fixed = device.getPartition(0);
  EXPECT_EQ(fixed->getType().view(), "Fixed");
  EXPECT_EQ(fixed->getRootURL().view(), "file:///");
  EXPECT_EQ(fixed->getDocumentFolderURL().view(), "file:///home/u/Documents/Leafbook");
  EXPECT_EQ(device.getPartition(-1), nullptr);
  EXPECT_EQ(device.getPartition(1), nullptr);

  PartitionLog log;
  DeviceManager::get().addListener(&log);
  EXPECT_FALSE(device.mount(nq::String("http://example.org/a"), nq::String("a"),
                            nq::String("Removable")));
  for (const char* name : {"A", "B", "C"})
    ASSERT_TRUE(device.mount(nq::String(("file:///media/" + std::string(name)).c_str()),
                             nq::String(name), nq::String("Removable")));
  EXPECT_EQ(device.getPartition(2)->getDocumentFolderURL().view(), "file:///media/B/Leafbook");
  EXPECT_FALSE(device.unmount(nq::String("file:///")));  // the fixed one stays
  EXPECT_TRUE(device.unmount(nq::String("file:///media/B")));
  EXPECT_FALSE(device.unmount(nq::String("file:///media/B")));
  ASSERT_EQ(device.partitionCount(), 3);
  EXPECT_EQ(device.getPartition(2)->getName().view(), "C");
  EXPECT_EQ(device.getPartition(2)->getIndex(), 2);
  DeviceManager::get().removeListener(&log);
  EXPECT_EQ(log.events, (std::vector<std::string>{"+0.0.1 A", "+0.0.2 B", "+0.0.3 C", "-0.0.2 B"}));

  // No usable Documents folder: no fixed partition.
  EXPECT_EQ(MacDevice(nq::String()).partitionCount(), 0);
  EXPECT_EQ(MacDevice(nq::String(("file:///" + std::string(3000, 'a') + "/").c_str()))
                .partitionCount(),
            0);

  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(device.getDeviceName().view(), host);
}

TEST(MacDevice, ProviderRegisteredMountsTheFatVolumesOfTheMountTable) {
  // The process's device takes its Documents folder from a home of the
  // test's own, once.
  std::string pattern = (fs::temp_directory_path() / "folivo-device-XXXXXX").string();
  const std::string root = mkdtemp(pattern.data());
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", root.c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);

  EXPECT_FALSE(initDocumentRuntime());
  EXPECT_TRUE(initDocumentRuntime());
  registerMacDeviceProvider();
  registerMacDeviceProvider();  // once only
  DeviceManager& manager = DeviceManager::get();
  ASSERT_EQ(manager.providerCount(), 1);
  DeviceProvider* provider = manager.getProvider(0);
  EXPECT_EQ(provider->getIdentifier().view(), "primary");
  EXPECT_EQ(provider->getDevice(1), nullptr);
  Device* device = provider->getDevice(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(provider->getDevice(0), device);
  EXPECT_EQ(documentsFolderURL().view(), "file://" + root + "/Documents/");
  EXPECT_TRUE(fs::is_directory(root + "/Documents"));
  EXPECT_EQ(device->getPartition(0)->getDocumentFolderURL().view(),
            "file://" + root + "/Documents/Leafbook");

  const std::string table = root + "/mtab";
  std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                          "/dev/sdb1 /Volumes/CARD vfat rw 0 0\n"
                          "/dev/sdc1 /media/old msdos rw 0 0\n"
                          "server:/x /mnt/x nfs rw 0 0\n";
  mountRemovableVolumes(table);
  nqio::Partition* card = device->getPartition(1);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->getName().view(), "CARD");
  EXPECT_EQ(card->getType().view(), "Removable");
  EXPECT_EQ(card->getDocumentFolderURL().view(), "file:///Volumes/CARD/Leafbook");
  EXPECT_EQ(device->getPartition(2)->getName().view(), "old");
  EXPECT_EQ(device->getPartition(3), nullptr);
  EXPECT_FALSE(provider->mountPartition(nq::String("ftp://x/y"), nq::String("y"),
                                        nq::String("Removable")));
  EXPECT_TRUE(provider->unmountPartition(nq::String("file:///Volumes/CARD")));
  EXPECT_EQ(device->getPartition(1)->getName().view(), "old");
  fs::remove_all(root);
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace nqdev
