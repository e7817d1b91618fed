// The one storage device of this machine as the document API sees it:
// nqdev::MacDevice, handed out by nqdev::MacDeviceProvider and registered
// with the device manager at start-up. It always holds the "Fixed"
// partition, which serves every file URL and keeps the app's documents in
// the folder "Leafbook" of the user's Documents folder, and gains a
// "Removable" partition for each FAT volume that is mounted. Its name is
// the host name. Used from the application's main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/device.h"
#include "docapi/nq/filesystem_partition.h"

namespace nqdev {

class MacDevice final : public Device {
 public:
  // documentsURL: the Documents folder as an absolute file URL ending with
  // "/"; null (or too long, or not text) makes no fixed partition.
  explicit MacDevice(const nq::String& documentsURL);
  ~MacDevice() override;

  void* queryInterface(const char*) override { return nullptr; }
  void notifyChanged() override;
  DeviceProvider* getProvider() override;
  std::int32_t getIndex() override { return 0; }
  nq::String getDeviceName() override;
  nqio::Partition* getPartition(std::int32_t index) override;
  nq::String getDeviceProperty(const nq::String& key) override;

  // A partition for the volume at url (a file URL), rooted at its folder
  // "Leafbook", told to the device manager's listeners. False for any
  // other URL.
  bool mount(const nq::String& url, const nq::String& name, const nq::String& type);
  // The removable partition mounted at url (the fixed one never goes);
  // later partitions move down one index.
  bool unmount(const nq::String& url);
  std::int32_t partitionCount() const { return static_cast<std::int32_t>(partitions_.size()); }

 private:
  std::vector<std::unique_ptr<nqio::FilesystemPartition>> partitions_;
  nq::String name_;
};

class MacDeviceProvider final : public DeviceProvider {
 public:
  static MacDeviceProvider& instance();

  nq::String getIdentifier() override { return nq::String("primary"); }
  std::int32_t getIndex() override { return 0; }
  // The process's device for index 0 (made on first use), else null.
  Device* getDevice(std::int32_t index) override;
  bool mountPartition(const nq::String& url, const nq::String& name,
                      const nq::String& type) override;
  bool unmountPartition(const nq::String& url) override;
};

// Once per process: the runtime initialised, the provider made and added
// to the device manager. Called at start, before mountRemovableVolumes.
void registerMacDeviceProvider();
// Once per process initialises the document API runtime; true when that
// had been done already.
bool initDocumentRuntime();
// Each FAT volume of the mount table (vfat, msdos) mounted through the
// device manager as a "Removable" partition named after its folder.
void mountRemovableVolumes(const std::string& mountTable = "/proc/self/mounts");
// The user's Documents folder as an absolute file URL ending with "/",
// computed once per process.
nq::String documentsFolderURL();

}  // namespace nqdev
