/*
 * Turns an action into a transfer, a cache lookup or a reset, and routes each outcome through
 * completeWithResult, which reports to the server when it may and then calls the completion. A
 * download takes its file from the cache or fetches it into the cache's folder, and Deliver then
 * offers it to the delegate before the shared container. The session hands its completions to
 * queue_, so the session has to end before that queue does. The blocking forms wrap the
 * asynchronous ones: they start the work and wait on a promise that the completion fulfils.
 */
#include "pods/file-staging/zfk_file_staging_actions.h"

#include <cstdio>
#include <filesystem>
#include <future>

#include "platform/files/files.h"
#include "platform/net/curl_transfer.h"
#include "platform/net/net_error.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/file-staging/zfk_file_staging_shared_container.h"
#include "pods/networking/services_configuration.h"
#include "pods/networking/zfk_url_strings.h"

namespace pods {
namespace {

namespace fs = std::filesystem;

// A path that ends in a slash gives an empty name: "/download/a.txt" gives "a.txt", "/download/"
// gives "". Callers that make a file from the result have to refuse the empty case themselves.
std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each segment of a path percent-encoded, the slashes kept.
std::string EncodedPath(const std::string& path) {
  // The slashes are split off first because encoding the path whole would leave it to
  // PercentEncoded whether they survive. A leading slash yields an empty first segment, so
  // "/download/a" is put together as "" + "/" + "download" + "/" + "a".
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = path.find('/', at);
    out += PercentEncoded(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) break;
    out += '/';
    at = slash + 1;
  }
  return out;
}

// 64-bit FNV-1a: a stable folder name for (server, path).
std::string Fingerprint(const std::string& text) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  // Sixteen hex digits and the terminating null; the zero padding keeps each folder name the same
  // length.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// The format must take a string, an int and a string in that order, since snprintf cannot check it
// here; the cast makes the long status fit %d. Text beyond 1023 characters is cut off, which a
// status message can bear.
std::string Format(const char* format, const std::string& a, long status, const std::string& b) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, a.c_str(), static_cast<int>(status), b.c_str());
  return buffer;
}

}  // namespace

std::unique_ptr<ZFKFileStagingActions> ZFKFileStagingActions::fileStagingActionsWithApplicationGroupIdentifier(
    const std::string& group, Options options) {
  return std::make_unique<ZFKFileStagingActions>(group, std::move(options));
}

// The initialisers of cache_ and allowed_ read options_, not the parameter, which has been moved
// from by then. This relies on options_ being declared before both in the class. An allow-list
// given in the options, even an empty one, takes the place of the configuration's hosts.
ZFKFileStagingActions::ZFKFileStagingActions(std::string group, Options options)
    : group_(std::move(group)),
      options_(std::move(options)),
      cache_(options_.cache ? options_.cache : &ZFKFileStagingFileCache::shared()),
      allowed_(options_.allowed_hosts ? *options_.allowed_hosts : ServicesConfiguration::Load().stagingHosts()) {
  platform::net::HttpSession::Configuration configuration;
  configuration.completion_queue = &queue_;
  // Every status is an answer here: the client tells 200 from the rest itself.
  configuration.accepted_statuses = {{100, 599}};
  session_ = std::make_unique<platform::net::HttpSession>(std::move(configuration));
  if (!options_.message_queue) options_.message_queue = &platform::dispatch::MainQueue();
  if (options_.max_download_bytes == 0) options_.max_download_bytes = kMaxDownloadBytes;
}

// The session first: its transfers end before the queue that takes their completions.
ZFKFileStagingActions::~ZFKFileStagingActions() { session_.reset(); }

bool ZFKFileStagingActions::Allowed(const std::string& server) const {
  if (server.empty() || server.find_first_of("/?#@ \\") != std::string::npos) return false;
  const std::string lower = platform::net::AsciiLower(server);
  for (const std::string& host : allowed_)
    if (platform::net::AsciiLower(host) == lower) return true;
  return false;
}

// A path that already starts with the download directory comes back unchanged, so the prefix is
// not doubled when several methods apply this in turn, as downloadFiles, listFilesAtPath and both
// downloadFile forms do.
std::string ZFKFileStagingActions::assurePath(const std::optional<std::string>& path) {
  if (!path) return ServerDownloadDirectory();
  if (path->starts_with(ServerDownloadDirectory())) return *path;
  return urlStringWithEndPoint(ServerDownloadDirectory(), *path);
}

// Two files named "a.txt" in different directories or on different servers get different
// fingerprint folders, yet both keep their own name for delivery. The server is lower-cased as in
// Allowed, so a change of case still finds the cached file. The newline marks where the server
// ends, so "ab" + "c" and "a" + "bc" are hashed as different texts.
std::string ZFKFileStagingActions::localPathFor(const std::string& server, const std::string& path) const {
  return cache_->folder() + "/" + Fingerprint(platform::net::AsciiLower(server) + "\n" + path) + "/" +
         LastComponent(path);
}

void ZFKFileStagingActions::setMessage(const std::string& message) {
  const auto delegate = delegate_.lock();
  if (!delegate) return;
  // The closure holds a strong reference, so the delegate lives until its message has run, and it
  // does not touch this object, which may be gone by then.
  options_.message_queue->Async([delegate, message] { delegate->setMessage(message); }, "staging message");
}

// Reset is tested before the server check because it can work without one, while download and ping
// fail when the server is missing. The unnamed third string is ignored. An absent or unknown
// action completes as failed, so the caller still hears back.
void ZFKFileStagingActions::handleAction(const std::optional<std::string>& action,
                                         const std::optional<std::string>& path, const std::optional<std::string>&,
                                         const std::optional<std::string>& server,
                                         const std::optional<std::string>& bundle_identifier,
                                         const std::optional<std::string>& caller_identifier, Completion completion) {
  if (!action) return completeWithResult(kZFKFileStagingFailed, server, caller_identifier, std::move(completion));
  if (*action == APSPayloadActionKeyResetAction())
    return resetFileCacheForBundleIdenitifer(bundle_identifier, server, caller_identifier, std::move(completion));
  if (!server) return completeWithResult(kZFKFileStagingFailed, server, caller_identifier, std::move(completion));
  if (*action == APSPayloadActionKeyDownloadAction())
    return downloadFile(path, *server, bundle_identifier, caller_identifier, std::move(completion));
  if (*action == APSPayloadActionKeyPingAction())
    return completeWithResult(kZFKFileStagingDone, server, caller_identifier, std::move(completion));
  completeWithResult(kZFKFileStagingFailed, server, caller_identifier, std::move(completion));
}

// Without a server, a caller identifier or an allowed host there is nobody to report to, and the
// completion runs at once on the calling thread. Otherwise it runs only after the report request
// has ended. The report knows two values: results 0 and 1 are both sent as success, 2 as failure.
void ZFKFileStagingActions::completeWithResult(unsigned result, const std::optional<std::string>& server,
                                               const std::optional<std::string>& caller_identifier,
                                               Completion completion) {
  if (!server || !caller_identifier || !Allowed(*server)) {
    if (completion) completion(result);
    return;
  }
  platform::net::HttpRequest request;
  request.url = urlStringWithGetParameters(
      https() + "://" + *server + PHPCompletionScript(),
      {{PHPCompletionScriptCallerIdentifierKey(), *caller_identifier},
       {PHPCompletionScriptResultKey(), result == kZFKFileStagingFailed ? PHPCompletionScriptFailureResultValue()
                                                                        : PHPCompletionScriptSuccssResultValue()}});
  session_->Start(std::move(request), [completion, result](const platform::net::HttpResponse&) {
    // Whatever the report's outcome, the action's result stands.
    if (completion) completion(result);
  });
}

// Needs a bundle identifier, which downloadFile has checked before either call. The delegate's
// answer has three cases: true or false settles the outcome, and none, like a missing delegate,
// leaves the copy to the shared container. On success the caller's code is passed on, 1 for a
// cached file and 0 for a fetched one; a failed copy turns either into 2.
void ZFKFileStagingActions::Deliver(const std::string& local, const std::optional<std::string>& bundle_identifier,
                                    unsigned delivered, const std::string& server,
                                    const std::optional<std::string>& caller_identifier, Completion completion) {
  bool ok;
  const auto delegate = delegate_.lock();
  const std::optional<bool> taken = delegate ? delegate->copyCachedFile(local) : std::nullopt;
  if (taken) {
    ok = *taken;
  } else {
    ok = ZFKFileStagingSharedContainer::sharedContainerWithApplicationGroupIdentifier(group_, *bundle_identifier)
             ->copyToSharedContainerFromFilePaths({local});
  }
  completeWithResult(ok ? delivered : kZFKFileStagingFailed, server, caller_identifier, std::move(completion));
}

// Refusals come before any file or network work. A cache hit is delivered straight away; otherwise
// the transfer's callback finishes the job, so this returns while the download is still running.
void ZFKFileStagingActions::downloadFile(const std::optional<std::string>& path, const std::string& server,
                                         const std::optional<std::string>& bundle_identifier,
                                         const std::optional<std::string>& caller_identifier, Completion completion) {
  if (!path) {
    setMessage("Unable to download because filePath is nil");
    return completeWithResult(kZFKFileStagingFailed, server, caller_identifier, std::move(completion));
  }
  if (!bundle_identifier) {
    setMessage("Unable to download because bundleIdentifier is nil");
    return completeWithResult(kZFKFileStagingFailed, server, caller_identifier, std::move(completion));
  }
  const std::string name = LastComponent(*path);
  // The name becomes a file of ours: one component, never "..", never empty.
  if (!isSinglePathComponent(name) || !Allowed(server) || cache_->folder().empty())
    return completeWithResult(kZFKFileStagingFailed, server, caller_identifier, std::move(completion));
  // The prefixed path serves both as the cache key and as the request path, so "a.txt" and its
  // form below the download directory share one cached file. It stays unencoded here; only the URL
  // gets the encoded form.
  const std::string remote = assurePath(*path);
  const std::string local = localPathFor(server, remote);
  if (cache_->cacheContainsFileURL(local))
    return Deliver(local, bundle_identifier, kZFKFileStagingDone, server, caller_identifier, std::move(completion));

  setMessage("Downloading " + name);
  // The fingerprint folder belongs to this server and path and may not exist yet, so it is made
  // before the transfer has to put a file there.
  platform::files::PrivateFolder(fs::path(local).parent_path().string());
  platform::net::HttpRequest request;
  request.url = https() + "://" + server + EncodedPath(remote);
  request.download_file = local;
  request.max_download_bytes = options_.max_download_bytes;
  session_->Start(std::move(request), [this, local, name, bundle_identifier, server, caller_identifier,
                                       completion](const platform::net::HttpResponse& response) {
    // This branch is for transfers that failed as such. An HTTP error like 404 is an accepted
    // status and is handled by the status check below.
    if (!response.ok()) {
      if (response.error == platform::net::kNetCannotWriteToFile)
        setMessage("Unable to copy to " + name + " (" + platform::net::DescriptionOfError(response.error) + ")");
      else
        setMessage(Format("Unable to download %s (Status-code=%d) (%s)", name, response.status,
                          platform::net::DescriptionOfError(response.error)));
      return completeWithResult(kZFKFileStagingFailed, server, caller_identifier, completion);
    }
    if (response.status != 200) {
      std::error_code ignore;
      // A 2xx other than 200, such as 206, counts as failure although its body may have been
      // stored, so the file is removed and no unlisted leftover stays at the cache path. The
      // removal's own error does not change the result.
      if (response.status < 300) fs::remove(local, ignore);
      setMessage(Format("Unable to download %s (Status-code=%d) (%s)", name, response.status, ""));
      return completeWithResult(kZFKFileStagingFailed, server, caller_identifier, completion);
    }
    setMessage("Downloaded " + name);
    // Listed before delivery, so a failed copy does not cost the download: the next request for
    // the same file finds it in the cache and only delivers again.
    cache_->addFileURL(local);
    Deliver(local, bundle_identifier, kZFKFileStagingDownloaded, server, caller_identifier, completion);
  });
}

// The shared container is erased only when a bundle identifier names it, the staging cache in
// either case. The result is done regardless of what the erasing achieved.
void ZFKFileStagingActions::resetFileCacheForBundleIdenitifer(const std::optional<std::string>& bundle_identifier,
                                                              const std::optional<std::string>& server,
                                                              const std::optional<std::string>& caller_identifier,
                                                              Completion completion) {
  setMessage("Erasing files on shared container with bundle identifier " + bundle_identifier.value_or("<none>"));
  if (bundle_identifier)
    ZFKFileStagingSharedContainer::sharedContainerWithApplicationGroupIdentifier(group_, *bundle_identifier)
        ->eraseAllFilesOnSharedContainer();
  cache_->eraseAllFilesInFileCache();
  completeWithResult(kZFKFileStagingDone, server, caller_identifier, std::move(completion));
}

std::vector<std::string> ZFKFileStagingActions::namesOfListing(const std::string& body) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at <= body.size()) {
    // With no newline left, find gives npos and min turns it into the body's size, so the last
    // line needs no terminator. For "a\n\nb" the ends are 1, 2 and 4: "a" is kept, the empty line
    // is skipped, "b" is kept, and at becomes 5, past the size of 4, which ends the loop.
    const std::size_t end = std::min(body.find('\n', at), body.size());
    if (end > at) names.push_back(body.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

unsigned ZFKFileStagingActions::Wait(const std::function<void(Completion)>& start) {
  // Shared with the completion because that may still arrive after the wait has given up, when
  // this frame is gone. The completion may run once only: a second set_value would throw.
  auto promise = std::make_shared<std::promise<unsigned>>();
  std::future<unsigned> result = promise->get_future();
  start([promise](unsigned value) { promise->set_value(value); });
  // Every request ends by its own time-out; this bound only guards against a lost completion.
  if (result.wait_for(std::chrono::seconds(600)) != std::future_status::ready) return kZFKFileStagingFailed;
  return result.get();
}

// None stands for a refused host, a time-out, a failed transfer, a status other than 200 or an
// empty body. A body of nothing but newlines gives an empty list instead; downloadFiles treats
// both as failure.
std::optional<std::vector<std::string>> ZFKFileStagingActions::listFilesAtPath(const std::optional<std::string>& path,
                                                                               const std::string& server) {
  if (!Allowed(server)) return std::nullopt;
  platform::net::HttpRequest request;
  // Escaped here and once more by the URL builder: the script decodes the value once.
  request.url = urlStringWithGetParameters(https() + "://" + server + PHPDirectoryScript(),
                                           {{PHPDirectoryScriptPathKey(), PercentEncoded(assurePath(path))}});
  auto promise = std::make_shared<std::promise<platform::net::HttpResponse>>();
  std::future<platform::net::HttpResponse> answer = promise->get_future();
  session_->Start(std::move(request), [promise](const platform::net::HttpResponse& response) { promise->set_value(response); });
  if (answer.wait_for(std::chrono::seconds(600)) != std::future_status::ready) return std::nullopt;
  const platform::net::HttpResponse response = answer.get();
  if (!response.ok() || response.status != 200 || response.body.empty()) return std::nullopt;
  return namesOfListing(response.body);
}

// With no caller identifier passed on, no completion report is sent. Both 0 and 1 count as
// success, so a file that was already cached also returns true.
bool ZFKFileStagingActions::handleAction(const std::string& action, const std::optional<std::string>& path,
                                         const std::optional<std::string>& server) {
  return Wait([&](Completion done) {
           handleAction(action, path, std::nullopt, server, options_.main_bundle_identifier, std::nullopt, done);
         }) != kZFKFileStagingFailed;
}

bool ZFKFileStagingActions::downloadFile(const std::string& path, const std::string& server) {
  return handleAction(APSPayloadActionKeyDownloadAction(), assurePath(path), server);
}

// Files are fetched one after another, and the first bad name or failed download ends the run with
// false; the files before it stay cached and delivered. Each name is checked before it is joined
// to the directory, so a listing cannot lead to another one.
bool ZFKFileStagingActions::downloadFiles(const std::string& directory, const std::string& server) {
  const std::string prefixed = assurePath(directory);
  const std::optional<std::vector<std::string>> names = listFilesAtPath(prefixed, server);
  if (!names || names->empty()) return false;
  for (const std::string& name : *names)
    if (!isSinglePathComponent(name) || !downloadFile(urlStringWithEndPoint(prefixed, name), server)) return false;
  return true;
}

// Without a server the completion runs inside the start call, so the wait finds its result ready.
void ZFKFileStagingActions::resetFileCache() {
  Wait([&](Completion done) {
    handleAction(APSPayloadActionKeyResetAction(), std::nullopt, std::nullopt, std::nullopt,
                 options_.main_bundle_identifier, std::nullopt, done);
  });
}

bool ZFKFileStagingActions::copyToDocumentsDirectoryWithFileURL(const std::optional<std::string>& path) {
  if (!path) return false;
  const std::string documents = platform::files::DocumentsFolder();
  if (documents.empty()) return false;
  const std::optional<std::string> target = uniquePathInDirectoryPath(documents, LastComponent(*path));
  if (!target) return false;
  std::error_code error;
  // Without an overwrite option copy_file fails when the target exists, so a file that appears
  // after the free name was chosen is not replaced.
  return fs::copy_file(*path, *target, error) && !error;
}

}  // namespace pods
