/*
 * Finds the back end through the source view's window and passes the request on, with the caller's
 * finish wrapped so that repeated answers are dropped and the call goes through the main queue.
 */
#include "platform/ui/document_picker.h"

#include <memory>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/ui/back_end.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {

// Once, on the main loop, whatever the back end does.
std::function<void(const std::optional<std::string>&)> Once(DocumentPicker::Finish finish) {
  // Copying a std::function copies its target, so the finish sits behind a shared pointer: once
  // one copy has cleared it, the others find it empty too.
  auto once = std::make_shared<DocumentPicker::Finish>(std::move(finish));
  return [once](const std::optional<std::string>& uri) {
    if (!*once) return;
    DocumentPicker::Finish finish = std::move(*once);
    *once = nullptr;
    platform::dispatch::MainQueue().Async([finish, uri] { finish(uri); }, "document picked");
  };
}

BackEnd* BackEndOf(View& source) {
  Window* window = source.window();
  return window ? window->back_end() : nullptr;
}

}  // namespace

bool DocumentPicker::Present(View& source, const std::string& title, Finish finish) {
  BackEnd* back_end = BackEndOf(source);
  return back_end && back_end->PickDocument(DocumentPickRequest{title, &source}, Once(std::move(finish)));
}

bool DocumentPicker::PresentSave(View& source, const DocumentSaveRequest& request, Finish finish) {
  BackEnd* back_end = BackEndOf(source);
  if (!back_end) return false;
  // The copy lets the source argument replace whatever view the caller's request names.
  DocumentSaveRequest asked = request;
  asked.source = &source;
  return back_end->PickSaveLocation(asked, Once(std::move(finish)));
}

}  // namespace platform::ui
