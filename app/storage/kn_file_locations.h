// Where picked files live: locations named by URI (file:// for local
// disks and removable media, the desktop's mounted shares through GIO),
// and what picked files ask of them: their metadata, whether they are
// still there, a copy of their bytes into a local file, their content
// replaced in one step by a local file's, their user attributes, and a
// watch that reports moves, changes and removals. GIO answers in the
// program (KNGioFileLocations); tests install a script.
//
// Every call is synchronous and runs on the caller's thread (the presenter
// queue of picked files); none is made on the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/settings/value.h"

namespace app {

struct KNLocationMetadata {
  std::optional<platform::settings::Date> modified;
  std::optional<std::uint64_t> size;
  // A thumbnail the desktop keeps of the file (a local PNG path).
  std::optional<std::string> thumbnailPath;
};

// What a watch reports. A move names the new location.
struct KNLocationEvent {
  enum class Kind { kMoved, kChanged, kDeleted };
  Kind kind = Kind::kChanged;
  std::string newURI;
};

// Which step of a transfer failed: reaching the location (it could not be
// opened or read), the local file (it could not be read or written), or
// writing the location's new content.
struct KNTransferResult {
  enum class Failed { kNone, kLocation, kLocal, kWrite };
  Failed failed = Failed::kNone;
  std::optional<platform::Error> error;
  bool ok() const { return failed == Failed::kNone; }
  static KNTransferResult success() { return {}; }
  static KNTransferResult location(platform::Error error) { return {Failed::kLocation, std::move(error)}; }
  static KNTransferResult local(platform::Error error) { return {Failed::kLocal, std::move(error)}; }
  static KNTransferResult write(platform::Error error) { return {Failed::kWrite, std::move(error)}; }
};

class KNLocationWatch {
 public:
  virtual ~KNLocationWatch() = default;
};

class KNFileLocations {
 public:
  // The installed locations (GIO's unless a test installed others).
  static KNFileLocations& shared();
  static std::shared_ptr<KNFileLocations> install(std::shared_ptr<KNFileLocations> locations);

  enum class Presence {
    kPresent,
    kGone,     // the location answered: no such file
    kUnknown,  // it did not answer (an unmounted share, a server that is down)
  };

  virtual ~KNFileLocations() = default;
  // None (error set when asked) when the location cannot be asked.
  virtual std::optional<KNLocationMetadata> metadata(const std::string& uri, std::optional<platform::Error>* error) = 0;
  virtual Presence presence(const std::string& uri) = 0;
  // The location's bytes into local_path, which is replaced. A local
  // location is held under a shared flock while it is read.
  virtual KNTransferResult copyIn(const std::string& uri, const std::string& local_path) = 0;
  // The location's content replaced by local_path's in one step: the new
  // bytes go to a temporary file beside it, which then takes its name; a
  // failure leaves the old content whole. A local location is held under an
  // exclusive flock meanwhile (a writer holding one makes this wait).
  virtual KNTransferResult replace(const std::string& uri, const std::string& local_path) = 0;
  // The user attributes of the location ("user." names without the prefix).
  virtual std::map<std::string, std::string> userAttributes(const std::string& uri) = 0;
  virtual bool setUserAttribute(const std::string& uri, const std::string& name, const std::string& value) = 0;
  // Reports events while the watch lives, on any thread; none for a
  // location that cannot be watched (the caller checks again at each load).
  virtual std::unique_ptr<KNLocationWatch> watch(const std::string& uri, std::function<void(const KNLocationEvent&)> report) = 0;
};

// The URI as it may be logged or shown: without user information.
std::string KNURIWithoutUserInfo(const std::string& uri);
// The last component of the URI's path, percent-decoded.
std::string KNURILastPathComponent(const std::string& uri);
// The URI's path, percent-decoded, and its fragment (none when it has none).
std::string KNURIPath(const std::string& uri);
std::optional<std::string> KNURIFragment(const std::string& uri);

}  // namespace app
