// The client of a file-staging server: an https host that offers files
// below "/download", lists a directory through "/directory.php" and takes
// completion reports at "/completion.php". An action ("download", "reset",
// "ping") fetches one staged file into the staging cache (unless it is
// cached already) and hands it to the receiving app's outbox folder in the
// app-group container, or to the delegate; a report of the outcome follows
// when the server and a caller identifier are known. Synchronous forms let
// a background thread download a file or a whole directory and wait.
//
// Only hosts on the allow-list (the services configuration's
// "staging_hosts", empty by default) are ever contacted. Hardened: names
// from paths and listings must be one path component; downloads stream to
// a temporary file renamed into place and stop at kMaxDownloadBytes; empty
// listing lines are skipped; the cache is keyed by server and full path;
// a copy into the documents folder never replaces the user's file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_session.h"
#include "pods/file-staging/zfk_file_staging_file_cache.h"

namespace pods {

class ZFKFileStagingActionsDelegate {
 public:
  virtual ~ZFKFileStagingActionsDelegate() = default;
  // A status text for display.
  virtual void setMessage(const std::string& message) { (void)message; }
  // Whether the delegate takes the cached file instead of the outbox copy
  // (its success), or none to leave it to the outbox.
  virtual std::optional<bool> copyCachedFile(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
};

// 0 downloaded and delivered; 1 done without a download; 2 failed.
enum ZFKFileStagingResult : unsigned { kZFKFileStagingDownloaded = 0, kZFKFileStagingDone = 1, kZFKFileStagingFailed = 2 };

struct ZFKFileStagingOptions {
  ZFKFileStagingFileCache* cache = nullptr;  // the process's one when null
  // The hosts (with a port when one is used) that may be contacted; none:
  // the services configuration's.
  std::optional<std::vector<std::string>> allowed_hosts;
  std::uint64_t max_download_bytes = 0;  // 0: kMaxDownloadBytes
  std::string main_bundle_identifier = "org.folivo.View";
  platform::dispatch::Executor* message_queue = nullptr;  // status texts; the main queue when null
};

class ZFKFileStagingActions {
 public:
  using Completion = std::function<void(unsigned result)>;

  using Options = ZFKFileStagingOptions;

  static constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{512} << 20;

  static std::string https() { return "https"; }
  static std::string ServerDownloadDirectory() { return "/download"; }
  static std::string ServerUploadDirectory() { return "/upload"; }
  static std::string PHPDirectoryScript() { return "/directory.php"; }
  static std::string PHPDirectoryScriptPathKey() { return "path"; }
  static std::string PHPCompletionScript() { return "/completion.php"; }
  static std::string PHPCompletionScriptCallerIdentifierKey() { return "callerIdentifier"; }
  static std::string PHPCompletionScriptResultKey() { return "result"; }
  static std::string PHPCompletionScriptSuccssResultValue() { return "success"; }
  static std::string PHPCompletionScriptFailureResultValue() { return "fail"; }
  static std::string PHPWaitScript() { return "/wait.php"; }
  static std::string PHPWaitScriptCallerIdentifierKey() { return "callerIdentifier"; }
  static std::string APSPayloadKey() { return "aps"; }
  static std::string APSPayloadActionKey() { return "action"; }
  static std::string APSPayloadActionKeyDownloadAction() { return "download"; }
  static std::string APSPayloadActionKeySwitchAction() { return "switch"; }
  static std::string APSPayloadActionKeyResetAction() { return "reset"; }
  static std::string APSPayloadActionKeyPingAction() { return "ping"; }
  static std::string APSPayloadKeyServerKey() { return "server"; }
  static std::string APSPayloadKeyPathKey() { return "path"; }
  static std::string APSPayloadKeyBundleIdentifierKey() { return "CFBundleIdentifier"; }
  static std::string APSPayloadKeyCallerdentifierKey() { return "callerIdentifier"; }
  static std::string APSPayloadKeyURLSchemeKey() { return "urlscheme"; }

  static std::unique_ptr<ZFKFileStagingActions> fileStagingActionsWithApplicationGroupIdentifier(
      const std::string& group, Options options = {});
  ZFKFileStagingActions(std::string group, Options options);
  ~ZFKFileStagingActions();

  void setActionsDelegate(std::weak_ptr<ZFKFileStagingActionsDelegate> delegate) { delegate_ = std::move(delegate); }
  ZFKFileStagingFileCache& fileCache() { return *cache_; }
  const std::string& applicationGroupIdentifier() const { return group_; }

  void handleAction(const std::optional<std::string>& action, const std::optional<std::string>& path,
                    const std::optional<std::string>& url_scheme, const std::optional<std::string>& server,
                    const std::optional<std::string>& bundle_identifier,
                    const std::optional<std::string>& caller_identifier, Completion completion);
  void downloadFile(const std::optional<std::string>& path, const std::string& server,
                    const std::optional<std::string>& bundle_identifier,
                    const std::optional<std::string>& caller_identifier, Completion completion);
  void resetFileCacheForBundleIdenitifer(const std::optional<std::string>& bundle_identifier,
                                         const std::optional<std::string>& server,
                                         const std::optional<std::string>& caller_identifier, Completion completion);
  void completeWithResult(unsigned result, const std::optional<std::string>& server,
                          const std::optional<std::string>& caller_identifier, Completion completion);

  // The synchronous forms: they block the calling thread (never the main one).
  std::optional<std::vector<std::string>> listFilesAtPath(const std::optional<std::string>& path,
                                                          const std::string& server);
  bool handleAction(const std::string& action, const std::optional<std::string>& path,
                    const std::optional<std::string>& server);
  bool downloadFile(const std::string& path, const std::string& server);
  bool downloadFiles(const std::string& directory, const std::string& server);
  void resetFileCache();

  static std::string assurePath(const std::optional<std::string>& path);
  void setMessage(const std::string& message);
  // A free name in the documents folder: the user's files are never replaced.
  static bool copyToDocumentsDirectoryWithFileURL(const std::optional<std::string>& path);
  // The names of a listing body: its lines, empty ones left out.
  static std::vector<std::string> namesOfListing(const std::string& body);
  // Where the staged file of (server, path) is cached.
  std::string localPathFor(const std::string& server, const std::string& path) const;

 private:
  bool Allowed(const std::string& server) const;
  void Deliver(const std::string& local, const std::optional<std::string>& bundle_identifier, unsigned downloaded,
               const std::string& server, const std::optional<std::string>& caller_identifier, Completion completion);
  unsigned Wait(const std::function<void(Completion)>& start);

  std::string group_;
  Options options_;
  ZFKFileStagingFileCache* cache_;
  std::vector<std::string> allowed_;
  std::weak_ptr<ZFKFileStagingActionsDelegate> delegate_;
  platform::dispatch::DispatchQueue queue_{"file staging"};
  std::unique_ptr<platform::net::HttpSession> session_;
};

}  // namespace pods
