/*
 * Keeps one process-wide count of holders per URI behind a mutex, and calls the installed access
 * hooks only for a first start and a last stop. A move carries the count over to another URI
 * without calling either hook. Both hooks run with the mutex held, so a hook must not call back
 * into this object.
 */
#include "app/storage/pkn_security_scoped_url_accessor.h"

#include "app/storage/kn_document_picker_analytics.h"

namespace app {

PKNSecurityScopedURLAccessor& PKNSecurityScopedURLAccessor::shared() {
  static auto* accessor = new PKNSecurityScopedURLAccessor;
  return *accessor;
}

PKNSecurityScopedURLAccessor::AccessCalls PKNSecurityScopedURLAccessor::setAccessCalls(AccessCalls calls) {
  const std::lock_guard lock(mutex_);
  std::swap(calls, calls_);
  return calls;
}

void PKNSecurityScopedURLAccessor::startAccessingURL(const std::string& uri) {
  {
    const std::lock_guard lock(mutex_);
    if (auto held = urls_.find(uri); held != urls_.end()) {
      ++held->second;
      return;
    }
    if (!calls_.start || calls_.start(uri)) {
      urls_[uri] = 1;
      return;
    }
  }
  // Reached only after a refused start. The inner block has released the mutex by then, so the
  // tracking runs unlocked.
  KNDocumentPickerAnalytics::trackEvent(KNDocumentPickerAnalytics::DOCUMENT_PICKER_ACCESS_UNABLE);
}

void PKNSecurityScopedURLAccessor::stopAccessingURL(const std::string& uri) {
  const std::lock_guard lock(mutex_);
  auto held = urls_.find(uri);
  if (held == urls_.end()) return;
  // After two starts the count is 2: the first stop leaves 1 and returns here, the second reaches
  // 0 and goes on to end the access.
  if (--held->second > 0) return;
  urls_.erase(held);
  if (calls_.stop) calls_.stop(uri);
}

void PKNSecurityScopedURLAccessor::swapOldURL(const std::string& old_uri, const std::string& new_uri) {
  const std::lock_guard lock(mutex_);
  auto held = urls_.find(old_uri);
  if (held == urls_.end() || urls_.count(new_uri)) return;
  const std::uint64_t count = held->second;
  urls_.erase(held);
  urls_[new_uri] = count;
}

std::uint64_t PKNSecurityScopedURLAccessor::count(const std::string& uri) const {
  const std::lock_guard lock(mutex_);
  auto held = urls_.find(uri);
  return held == urls_.end() ? 0 : held->second;
}

std::map<std::string, std::uint64_t> PKNSecurityScopedURLAccessor::urls() const {
  const std::lock_guard lock(mutex_);
  return urls_;
}

}  // namespace app
