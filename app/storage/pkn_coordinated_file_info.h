// A file the user picked from outside Documents (another folder, removable
// media, a share the desktop mounts): its identity is its location (a URI),
// to which access is held while the object lives. The viewer opens a
// private copy in a slot folder of the cache's "Coordinated" folder, which
// a load fills and a store writes back in one step; copies of the object
// share the slot and its reference count. The object watches its location:
// a move is followed, a change or removal is told to the open document, a
// removal also drops the file from the recents. Between runs it is kept in
// the recents archive by its URI ("bookmarkData").
//
// Transfers and watch reports run on one shared serial presenter queue;
// results and property changes reach the main loop. Every load and store
// calls exactly one of its success and failure blocks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/files/pkn_file_info.h"
#include "app/files/pkn_file_info_without_file_operations.h"
#include "app/storage/kn_file_locations.h"
#include "app/storage/pkn_coordinated_file_presenter_handler.h"

namespace app {

class PKNCoordinatedFileInfo final : public PKNFileInfoWithoutFileOperations, public PKNFileInfoRefCounting, public KNFilePresenter {
 public:
  static constexpr const char* kKind = "PKNCoordinatedFileInfo";
  static constexpr const char* cancelledKeyPath = "cancelled";
  static constexpr const char* bookmarkDataKey = "bookmarkData";
  static constexpr const char* iCloudIdentifier = "com~apple~CloudDocs";
  static constexpr const char* boxIdentifier = "box_file_id";
  static constexpr const char* boxChecksumPrefix = "box_file_checksum";
  static constexpr const char* boxReadOnlyFileAttr = "com.box.readonly";
  static constexpr const char* oneDriveReadOnlyFragment = "readonly";
  static void registerKind();

  // Made and set up (access, watch, provider, properties).
  static std::shared_ptr<PKNCoordinatedFileInfo> initWithURL(const std::string& uri);
  // None when the archive holds no usable location.
  static std::shared_ptr<PKNCoordinatedFileInfo> initWithCoder(pods::BBKeyedUnarchiver& coder);
  ~PKNCoordinatedFileInfo() override;

  // The queue of every picked file's transfers and watch reports; tests
  // install their own (null: the shared serial queue again).
  static platform::dispatch::Executor& presenterQueue();
  static void setPresenterQueue(std::shared_ptr<platform::dispatch::Executor> queue);

  std::string securityScopedURL() const;
  const std::string& providerType() const { return provider_type_; }
  // Made (with its slot folder) at the first read.
  std::string cachedFilePath() const;
  const std::shared_ptr<PKNCoordinatedFilePresenterHandler>& filePresenterHandler() const { return handler_; }
  std::uint64_t refCount() const;

  // ---- Archive
  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;

  // ---- File information
  std::string fileSystemUniqueId() const override;
  std::string name() const override;
  void setName(const std::string& name) override;
  std::string displayName() const override;
  std::string path() const override { return cachedFilePath(); }
  void setPath(const std::string&) override {}
  platform::settings::Date displayDate() const override;
  std::uint64_t size() const override;
  bool isDirectory() const override { return false; }
  std::shared_ptr<const platform::ui::Image> icon() const override;
  std::string searchableText() const override;
  std::string sourceDisplayName() const override;
  std::optional<std::string> analyticsFileSourceType() const override;
  bool isReadOnly() const override;
  bool canAddToRecents() const override { return true; }
  bool canMail() const override { return true; }
  bool canPrint() const override;
  bool canUploadToFileSystem(const KNFileSystemProtocol&) const override { return false; }
  bool fileTypeSupportedForService(KNFileServiceType service) const override;
  bool filenameHasValidCharacters(const std::string&) const override { return true; }
  bool filenameIsValidLength(const std::string&) const override { return true; }
  // The private copy written back to the location (the metadata go with
  // updateMetaData).
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress,
                        const std::shared_ptr<const KNPersistentFileMetadata>& metadata) override;
  // The location copied into the private copy (replacing an older one).
  bool loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress) override;
  // The copy's reading position written to the location (its attribute,
  // else the store of refused attributes by URI); completion on the main loop.
  bool updateMetaData(const std::shared_ptr<const KNPersistentFileMetadata>& metadata,
                      std::function<void(std::optional<platform::Error>)> completion) override;
  std::shared_ptr<PKNFileInfo> copy() const override;
  std::shared_ptr<PKNFileInfo> copyWithoutTransientState() const override;
  bool isSameFileAs(const PKNFileInfo& other) const override;
  std::optional<bool> opened() const override { return opened_.load(); }
  bool setOpened(bool opened) override {
    opened_ = opened;
    return true;
  }

  // ---- Reference counting: of the slot, shared by copies; the last
  // removal removes the slot folder.
  void addReference() override;
  void removeReference() override;
  bool isReferenced() const override { return refCount() != 0; }

  // ---- Watch reports (on the presenter queue)
  std::optional<std::string> presentedItemURL() const override { return securityScopedURL(); }
  platform::dispatch::Executor* presentedItemOperationQueue() const override { return &presenterQueue(); }
  void presentedItemDidMoveToURL(const std::string& uri) override;
  void presentedItemDidChange() override;
  void accommodatePresentedItemDeletion(std::function<void(const std::optional<platform::Error>&)> completion) override;

  // ---- Properties
  void updateProperties();
  // On the presenter queue; not called when the location cannot be asked.
  void fetchPropertiesWithCompletion(std::function<void(const KNLocationMetadata&)> completion);

  // The provider of a location, as analytics name it.
  static std::string providerForURL(const std::string& uri);

 private:
  struct Slot {
    std::mutex mutex;
    std::string path;
    std::uint64_t refCount = 0;
  };
  struct Properties {
    std::string name;
    platform::settings::Date displayDate{};
    std::uint64_t size = 0;
    std::shared_ptr<const platform::ui::Image> icon;
  };

  explicit PKNCoordinatedFileInfo(std::string uri) : url_(std::move(uri)), slot_(std::make_shared<Slot>()) {}
  void setUp();
  std::shared_ptr<PKNCoordinatedFileInfo> self() const;
  std::weak_ptr<PKNCoordinatedFileInfo> weakSelf() const;
  void removeFromRecents();
  void updateRecents();

  mutable std::mutex url_mutex_;
  std::string url_;
  std::string provider_type_;
  std::shared_ptr<Slot> slot_;
  mutable std::mutex properties_mutex_;
  mutable Properties properties_;
  std::shared_ptr<PKNCoordinatedFilePresenterHandler> handler_;
  std::atomic<bool> opened_{false};
};

}  // namespace app
