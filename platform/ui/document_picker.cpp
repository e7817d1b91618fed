#include "platform/ui/document_picker.h"

#include <memory>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/ui/back_end.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::ui {

bool DocumentPicker::Present(View& source, const std::string& title, Finish finish) {
  Window* window = source.window();
  BackEnd* back_end = window ? window->back_end() : nullptr;
  if (!back_end) return false;
  // Once, on the main loop, whatever the back end does.
  auto once = std::make_shared<Finish>(std::move(finish));
  return back_end->PickDocument(DocumentPickRequest{title, &source}, [once](const std::optional<std::string>& uri) {
    if (!*once) return;
    Finish finish = std::move(*once);
    *once = nullptr;
    platform::dispatch::MainQueue().Async([finish, uri] { finish(uri); }, "document picked");
  });
}

}  // namespace platform::ui
