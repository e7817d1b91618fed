#include "docapi/nq/local_device.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "docapi/nq/device_manager.h"
#include "docapi/nq/utilities.h"
#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"
#include "platform/files/files.h"

namespace nqdev {

namespace {

constexpr const char* kAppFolder = "Leafbook";

// The URL as a runtime string: UTF-8 of at most 2,047 bytes, else null.
uft::String BoundedURL(const nq::String& url) {
  if (url.isNull() || url.view().size() > 2047 || std::memchr(url.view().data(), 0, url.view().size()))
    return uft::String();
  return url.toUFTString();
}

}  // namespace

MacDevice::MacDevice(const nq::String& documentsURL) {
  const uft::String documents = BoundedURL(documentsURL);
  if (documents.isNull()) return;
  const uft::String root =
      documents.replaceAll(uft::String("file://localhost/"), uft::String("file:///"));
  partitions_.push_back(std::make_unique<nqio::FilesystemPartition>(
      this, 0, nq::String(""), nq::String("Fixed"), nq::String("file:///"),
      nq::String((std::string(root.view()) + kAppFolder).c_str())));
}

MacDevice::~MacDevice() = default;

void MacDevice::notifyChanged() { DeviceManager::get().deviceChanged(0, 0); }

DeviceProvider* MacDevice::getProvider() { return &MacDeviceProvider::instance(); }

nq::String MacDevice::getDeviceName() {
  if (name_.view().empty()) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
      host[sizeof host - 1] = '\0';
      name_ = nq::String(host);
    }
  }
  return name_.isNull() ? nq::String("") : name_;
}

nqio::Partition* MacDevice::getPartition(std::int32_t index) {
  if (index < 0 || index >= partitionCount()) return nullptr;
  return partitions_[static_cast<std::size_t>(index)].get();
}

nq::String MacDevice::getDeviceProperty(const nq::String& key) {
  return nq::getGlobalProperty(key);
}

bool MacDevice::mount(const nq::String& url, const nq::String& name, const nq::String& type) {
  if (!url.view().starts_with("file://")) return false;
  const std::int32_t index = partitionCount();
  partitions_.push_back(std::make_unique<nqio::FilesystemPartition>(
      this, index, name, type, url,
      nq::String((std::string(url.view()) + "/" + kAppFolder).c_str())));
  DeviceManager::get().partitionAdded(getProvider()->getIndex(), 0, index,
                                      partitions_.back().get());
  return true;
}

bool MacDevice::unmount(const nq::String& url) {
  for (std::size_t i = 1; i < partitions_.size(); ++i) {
    if (partitions_[i]->getRootURL().view() != url.view()) continue;
    std::unique_ptr<nqio::FilesystemPartition> gone = std::move(partitions_[i]);
    partitions_.erase(partitions_.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::size_t j = i; j < partitions_.size(); ++j)
      partitions_[j]->setIndex(static_cast<std::int32_t>(j));
    DeviceManager::get().partitionRemoved(getProvider()->getIndex(), 0,
                                          static_cast<std::int32_t>(i), gone.get());
    return true;
  }
  return false;
}

MacDeviceProvider& MacDeviceProvider::instance() {
  static MacDeviceProvider provider;
  return provider;
}

namespace {

MacDevice& TheDevice() {
  // Made once, kept until the process ends (partitions may be handed out
  // up to then).
  static MacDevice* device = new MacDevice(documentsFolderURL());
  return *device;
}

}  // namespace

Device* MacDeviceProvider::getDevice(std::int32_t index) {
  return index == 0 ? &TheDevice() : nullptr;
}

bool MacDeviceProvider::mountPartition(const nq::String& url, const nq::String& name,
                                       const nq::String& type) {
  if (!url.view().starts_with("file://")) return false;
  return TheDevice().mount(url, name, type);
}

bool MacDeviceProvider::unmountPartition(const nq::String& url) {
  return TheDevice().unmount(url);
}

bool initDocumentRuntime() {
  static std::atomic<bool> done{false};
  static std::once_flag once;
  bool first = false;
  std::call_once(once, [&] {
    uft::Runtime::current();
    first = true;
    done = true;
  });
  return !first;
}

void registerMacDeviceProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    initDocumentRuntime();
    DeviceManager::get().addProvider(&MacDeviceProvider::instance());
  });
}

void mountRemovableVolumes(const std::string& mountTable) {
  for (const platform::files::MountedFileSystem& mount :
       platform::files::MountedFileSystems(mountTable)) {
    if (mount.type != "vfat" && mount.type != "msdos") continue;
    const std::string url = "file://" + mount.mountPoint;
    const std::string name = url.substr(url.rfind('/') + 1);
    DeviceManager::get().mountPartition(nq::String(url.c_str()), nq::String(name.c_str()),
                                        nq::String("Removable"));
  }
}

nq::String documentsFolderURL() {
  static const nq::String url = [] {
    const std::string folder = platform::files::DocumentsFolder();
    return folder.empty() ? nq::String() : nq::String(("file://" + folder + "/").c_str());
  }();
  return url;
}

}  // namespace nqdev
