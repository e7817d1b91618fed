/*
 * Forwards reads and writes to a replaceable store and keeps the change count here, one step for
 * each write or swap.
 */
#include "platform/ui/pasteboard.h"

#include "platform/dispatch/main_loop.h"

namespace platform::ui {
namespace {

class MemoryStore final : public Pasteboard::Store {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::optional<std::string> Text() const override { return text_; }

 private:
  std::optional<std::string> text_;
};

}  // namespace

Pasteboard::Pasteboard() : store_(std::make_unique<MemoryStore>()) {}

Pasteboard& Pasteboard::General() {
  // Never deleted, so the pasteboard still works for code that runs during static destruction.
  static Pasteboard* const general = new Pasteboard();
  return *general;
}

void Pasteboard::SetString(const std::string& text) {
  store_->SetText(text);
  ++change_count_;
}

void Pasteboard::SetFileURI(const std::string& uri) {
  store_->SetFileURI(uri);
  ++change_count_;
}

std::optional<std::string> Pasteboard::String() const { return store_->Text(); }

void Pasteboard::SetStore(std::unique_ptr<Store> store) {
  // A null store becomes a fresh MemoryStore, so store_ is never null and the other methods use it
  // unchecked.
  store_ = store ? std::move(store) : std::make_unique<MemoryStore>();
  ++change_count_;
}

}  // namespace platform::ui
