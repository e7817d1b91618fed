// The watcher registered for a picked file: it watches the file's location
// and hands each move, change and removal, on the presenter queue, to its
// delegate (the file information, held weakly, so that the registration
// keeps no file alive). Without a delegate it answers nothing and ignores
// changes and moves; a removal's completion still runs, at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/storage/kn_file_locations.h"
#include "platform/dispatch/executor.h"
#include "platform/error.h"

namespace app {

// What a watched file's model answers and is told.
class KNFilePresenter {
 public:
  virtual ~KNFilePresenter() = default;
  virtual std::optional<std::string> presentedItemURL() const = 0;
  virtual platform::dispatch::Executor* presentedItemOperationQueue() const = 0;
  virtual void presentedItemDidMoveToURL(const std::string& uri) = 0;
  virtual void presentedItemDidChange() = 0;
  virtual void accommodatePresentedItemDeletion(std::function<void(const std::optional<platform::Error>&)> completion) = 0;
};

class PKNCoordinatedFilePresenterHandler final : public KNFilePresenter,
                                                 public std::enable_shared_from_this<PKNCoordinatedFilePresenterHandler> {
 public:
  explicit PKNCoordinatedFilePresenterHandler(std::weak_ptr<KNFilePresenter> delegate) : delegate_(std::move(delegate)) {}

  std::shared_ptr<KNFilePresenter> delegate() const { return delegate_.lock(); }

  std::optional<std::string> presentedItemURL() const override;
  platform::dispatch::Executor* presentedItemOperationQueue() const override;
  void presentedItemDidMoveToURL(const std::string& uri) override;
  void presentedItemDidChange() override;
  void accommodatePresentedItemDeletion(std::function<void(const std::optional<platform::Error>&)> completion) override;

  // Registration: watches the delegate's location through the installed
  // file locations (a location without a watch reports nothing).
  void addFilePresenter();
  void removeFilePresenter();
  bool isRegistered() const { return registered_; }

  // The next change of the location was our own write: the watch's report
  // of it is not passed on.
  void expectOwnChange(const KNLocationMetadata& written);

 private:
  void watch(const std::string& uri);
  void deliver(const KNLocationEvent& event);

  std::weak_ptr<KNFilePresenter> delegate_;
  std::unique_ptr<KNLocationWatch> watch_;
  bool registered_ = false;
  std::optional<KNLocationMetadata> own_change_;
};

}  // namespace app
