#include "viewer/ui/string_source.h"

#include <memory>
#include <mutex>

namespace folivo {
namespace {

std::mutex& SourceMutex() {
  static auto* mutex = new std::mutex;  // for the whole run
  return *mutex;
}

std::shared_ptr<const StringSource>& Source() {
  static auto* source = new std::shared_ptr<const StringSource>;
  return *source;
}

}  // namespace

void setViewerStringSource(StringSource source) {
  auto installed = source ? std::make_shared<const StringSource>(std::move(source)) : nullptr;
  std::lock_guard lock(SourceMutex());
  Source() = std::move(installed);
}

std::optional<std::string> stringFromViewerStringSource(std::string_view key) {
  std::shared_ptr<const StringSource> source;
  {
    std::lock_guard lock(SourceMutex());
    source = Source();
  }
  // Asked outside the lock: the source may be slow, or install another.
  return source ? (*source)(key) : std::nullopt;
}

}  // namespace folivo
