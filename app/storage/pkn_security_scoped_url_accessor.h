// How many holders need access to each picked location: access starts for
// the first holder and stops when the last lets go, and follows the file
// when its provider moves it. Linux needs no start; the platform hook
// (setAccessCalls) stays for systems and tests that refuse one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace app {

class PKNSecurityScopedURLAccessor {
 public:
  static PKNSecurityScopedURLAccessor& shared();

  struct AccessCalls {
    std::function<bool(const std::string& uri)> start;  // none: always granted
    std::function<void(const std::string& uri)> stop;
  };
  // Answers the calls it replaces.
  AccessCalls setAccessCalls(AccessCalls calls);

  // A refused start sends "Document Picker:Access Unable" and records nothing.
  void startAccessingURL(const std::string& uri);
  // The last stop stops access; a URL never started is ignored.
  void stopAccessingURL(const std::string& uri);
  // The new URL takes the old one's count when the old is held and the new is not.
  void swapOldURL(const std::string& old_uri, const std::string& new_uri);

  // The holders of a URL (0 when none).
  std::uint64_t count(const std::string& uri) const;
  std::map<std::string, std::uint64_t> urls() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::uint64_t> urls_;
  AccessCalls calls_;
};

}  // namespace app
