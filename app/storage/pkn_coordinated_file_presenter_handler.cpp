#include "app/storage/pkn_coordinated_file_presenter_handler.h"

namespace app {

std::optional<std::string> PKNCoordinatedFilePresenterHandler::presentedItemURL() const {
  const auto delegate = delegate_.lock();
  return delegate ? delegate->presentedItemURL() : std::nullopt;
}

platform::dispatch::Executor* PKNCoordinatedFilePresenterHandler::presentedItemOperationQueue() const {
  const auto delegate = delegate_.lock();
  return delegate ? delegate->presentedItemOperationQueue() : nullptr;
}

void PKNCoordinatedFilePresenterHandler::presentedItemDidMoveToURL(const std::string& uri) {
  if (const auto delegate = delegate_.lock()) delegate->presentedItemDidMoveToURL(uri);
}

void PKNCoordinatedFilePresenterHandler::presentedItemDidChange() {
  if (const auto delegate = delegate_.lock()) delegate->presentedItemDidChange();
}

void PKNCoordinatedFilePresenterHandler::accommodatePresentedItemDeletion(
    std::function<void(const std::optional<platform::Error>&)> completion) {
  if (const auto delegate = delegate_.lock()) {
    delegate->accommodatePresentedItemDeletion(std::move(completion));
  } else if (completion) {
    completion(std::nullopt);
  }
}

void PKNCoordinatedFilePresenterHandler::addFilePresenter() {
  registered_ = true;
  const std::optional<std::string> uri = presentedItemURL();
  if (uri) watch(*uri);
}

void PKNCoordinatedFilePresenterHandler::watch(const std::string& uri) {
  // The watch may report from any thread; the delegate hears it on its queue.
  watch_ = KNFileLocations::shared().watch(uri, [weak = weak_from_this()](const KNLocationEvent& event) {
    const auto self = weak.lock();
    platform::dispatch::Executor* queue = self ? self->presentedItemOperationQueue() : nullptr;
    if (!queue) return;
    queue->Async(
        [weak, event] {
          if (const auto handler = weak.lock()) handler->deliver(event);
        },
        "picked file watch");
  });
}

void PKNCoordinatedFilePresenterHandler::removeFilePresenter() {
  registered_ = false;
  watch_.reset();
}

void PKNCoordinatedFilePresenterHandler::expectOwnChange(const KNLocationMetadata& written) { own_change_ = written; }

void PKNCoordinatedFilePresenterHandler::deliver(const KNLocationEvent& event) {
  if (!registered_) return;
  switch (event.kind) {
    case KNLocationEvent::Kind::kMoved:
      presentedItemDidMoveToURL(event.newURI);
      // A watch follows a name: the new one is watched from now on.
      if (!event.newURI.empty()) watch(event.newURI);
      return;
    case KNLocationEvent::Kind::kDeleted:
      accommodatePresentedItemDeletion(nullptr);
      return;
    case KNLocationEvent::Kind::kChanged:
      if (own_change_) {
        // Our own write is not news to us; what others wrote after it is.
        const std::optional<std::string> uri = presentedItemURL();
        const std::optional<KNLocationMetadata> now = uri ? KNFileLocations::shared().metadata(*uri, nullptr) : std::nullopt;
        if (now && now->modified == own_change_->modified && now->size == own_change_->size) return;
        own_change_.reset();
      }
      presentedItemDidChange();
      return;
  }
}

}  // namespace app
