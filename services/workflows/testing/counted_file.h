// A cloud file information for task tests whose copies share one record of
// references and store calls: the test sees how a task references the file
// it wraps and finishes the stores it started.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cloudfiles/pkn_lanthor_file_info.h"

namespace folivo::testing {

// The counts belong to the shared record, not to one object: a reference added through one copy
// and removed through another cancel out, and isReferenced() answers the same for all copies of a
// file.
class CountedFile : public app::PKNLanthorFileInfo, public app::PKNFileInfoRefCounting {
 public:
  static constexpr const char* kKind = "CountedFileForTests";
  struct Shared {
    // Not held at zero: one removal too many makes it negative, which a test can see.
    int references = 0;
    struct Store {
      app::KNSuccessBlock success;
      app::KNFailureBlock failure;
      std::shared_ptr<app::KNProgress> progress;
    };
    std::vector<Store> stores;
  };

  // Call this before reading back an archive that holds this kind. The archive carries only the
  // path, so the decoded file takes its record from Registry(), and a missing path becomes an
  // empty one.
  static void registerKind() {
    pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      auto file = std::make_shared<CountedFile>(coder.decodeString("path").value_or(""), Registry());
      return file;
    });
  }
  // The record the decoder gives files read back.
  static std::shared_ptr<Shared>& Registry() {
    // Lives as long as the process and is returned by reference, so a test can put a new record in
    // its place instead of inheriting earlier counts.
    static std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    return shared;
  }

  CountedFile(const std::string& path, std::shared_ptr<Shared> shared)
      : PKNLanthorFileInfo(nullptr, std::nullopt, path), shared_(std::move(shared)) {}

  void addReference() override { ++shared_->references; }
  void removeReference() override { --shared_->references; }
  bool isReferenced() const override { return shared_->references > 0; }

  void storeWithSuccess(app::KNSuccessBlock success, app::KNFailureBlock failure, app::KNProgressBlock progress,
                        const std::shared_ptr<const app::KNPersistentFileMetadata>&) override {
    auto object = std::make_shared<app::KNProgress>();
    if (progress) progress(object);
    // Neither block is called here: the store stays open until the test calls success or failure
    // from this entry, so it can look at the state in between. The progress object is kept as
    // well, even when no progress block was given.
    shared_->stores.push_back({std::move(success), std::move(failure), object});
  }

  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override { coder.encodeString("path", path()); }
  std::shared_ptr<app::PKNFileInfo> copy() const override { return std::make_shared<CountedFile>(path(), shared_); }
  // Compares the path alone, so a file of another kind with the same path counts as the same file.
  bool isSameFileAs(const app::PKNFileInfo& other) const override { return other.path() == path(); }

  const std::shared_ptr<Shared>& shared() const { return shared_; }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace folivo::testing
