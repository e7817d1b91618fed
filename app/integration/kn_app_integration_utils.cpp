/*
 * Turns a URL handed to the app into an opened document when its sender is the scan app, and
 * otherwise leaves it to the next handler. handleOpenURL picks the route by scheme: an asset id
 * goes to the host's cloud store once the launch is over, while a shared-container path is
 * resolved, copied into Documents and opened at once. Either route may record a title and a URL
 * back in return_info_, which the strip and the way back read and the document-closed notification
 * erases. That table has no lock, so the calls and the notification must share one thread.
 */
#include "app/integration/kn_app_integration_utils.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/net/reachability.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/workflows/kn_connector_labels.h"
#include "viewer/ui/pkn_toast.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// A URL handed over is one short line; longer is no URL of ours.
constexpr std::size_t kMaxURLLength = 64 * 1024;
// One second in nanoseconds; showToastWithMessage divides by 1e9 because the main loop counts in
// seconds.
constexpr std::int64_t kToastDelayNs = 1'000'000'000;

// Gives 0 to 15 for a hex digit of either case ('b' and 'B' give 11) and -1 for another character,
// which PercentDecoded takes as a broken escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded ("+" stays itself); nothing for a broken
// escape or an encoded NUL.
std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist before they are read: in "%4" the size is 2, so i + 2 reaches the end
    // and the text is refused, while "%41" has size 3 and passes.
    if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return std::nullopt;
    // For "%2F" this is 2 * 16 + 15 = 47, a slash.
    const char c = static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

// Refuses spaces and control characters, so a text such as "not a url?a=1" has no scheme and no
// query. The loop takes unsigned bytes: as signed ones, UTF-8 bytes from 0x80 up would be negative
// and fail the test for 0x20.
bool IsURLText(std::string_view text) {
  if (text.empty() || text.size() > kMaxURLLength) return false;
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

std::shared_ptr<KNAppIntegrationUtils> KNAppIntegrationUtils::shared() {
  // Made on the first call; the language runs this initialization once even when threads arrive
  // together.
  static const auto instance = make();
  return instance;
}

std::shared_ptr<KNAppIntegrationUtils> KNAppIntegrationUtils::make() {
  // The constructor is private, out of reach of std::make_shared. The object must live in a
  // shared_ptr, since the asset route hands weak_from_this() to its callbacks.
  return std::shared_ptr<KNAppIntegrationUtils>(new KNAppIntegrationUtils);
}

// The default host is there from the start, so host_ can be used before setHost is called.
KNAppIntegrationUtils::KNAppIntegrationUtils() : host_(std::make_shared<KNAppIntegrationHost>()) {
  // Closing a document ends its strip; an attachment opened out of it
  // leaves the strip of the document it came from. Taken as it is posted
  // (the loader closes on the main loop): the file object named is the
  // closing loader's, gone soon after.
  observers_.addManagedObserverForName(
      folivo::PKNDocLoaderManagerReaderNotifications::notificationDocumentClosed(), nullptr, nullptr,
      [this](const platform::dispatch::Notification& note) {
        const auto* file = static_cast<const PKNFileInfo*>(note.sender);
        // A file that does not know whether it is an attachment counts as a document, and its
        // strip ends.
        if (!file || file->isAttachment().value_or(false)) return;
        return_info_.erase(keyForPath(file->path()));
      });
}

// Members go in reverse order of declaration, so observers_ is destroyed before the return_info_
// its block writes to.
KNAppIntegrationUtils::~KNAppIntegrationUtils() = default;

// The scheme comes back with its case unchanged and callers compare it exactly, so an upper-case
// spelling of one of our schemes does not match. The empty result equals none of those schemes,
// which lets callers compare without a separate test for failure.
std::string KNAppIntegrationUtils::schemeOfURL(const std::string& text) {
  if (!IsURLText(text)) return "";
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return "";
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return text.substr(0, colon);
}

// A request without a sender fails here, as does one made before the managed features are
// installed or while scanning is switched off.
bool KNAppIntegrationUtils::isAppIntegrationSupported(const std::optional<std::string>& bundle_id) {
  if (!bundle_id || *bundle_id != scanAppBundleID()) return false;
  const KNEMMFeatureTrevix* features = KNEMMFeatureTrevix::installed();
  return features && features->scanIsEnabled();
}

// The result says whose request it was, not whether something opened: it is true with the cloud
// store switched off or with a malformed query, so that no later handler takes up the scan app's
// URL.
bool KNAppIntegrationUtils::handleOpenURL(const std::string& url,
                                          const std::optional<std::string>& source_app_bundle_id) {
  if (!isAppIntegrationSupported(source_app_bundle_id)) return false;
  const std::string scheme = schemeOfURL(url);
  if (scheme == customURLScheme_openWithLanthorAssetID()) {
    const KNEMMFeatureTrevix* features = KNEMMFeatureTrevix::installed();
    if (features && features->lanthorStorageIsEnabled()) handleLanthorOpenURL(url);
    return true;
  }
  if (scheme == customURLScheme_openFromSharedContainer()) {
    handleSharedContainerOpenURL(url, source_app_bundle_id);
    return true;
  }
  return false;
}

std::map<std::string, std::string> KNAppIntegrationUtils::queryParamsFromURL(const std::string& url) {
  std::map<std::string, std::string> params;
  if (schemeOfURL(url).empty()) return params;
  const std::size_t question = url.find('?');
  if (question == std::string::npos) return params;
  const std::size_t hash = url.find('#', question);
  const std::string_view query =
      std::string_view(url).substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
  std::size_t start = 0;
  // The bound includes the size, so an empty query or a trailing "&" gives one empty item, which
  // has no "=" and is dropped; the step past the end then stops the loop.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view item = query.substr(start, end - start);
    // Items are split before they are decoded, so an encoded "&" or "=" stays part of its value.
    // The first "=" divides: "a=1=2" gives a the value "1=2".
    const std::size_t equals = item.find('=');
    if (equals != std::string_view::npos) {
      const std::optional<std::string> name = PercentDecoded(item.substr(0, equals));
      const std::optional<std::string> value = PercentDecoded(item.substr(equals + 1));
      // A broken escape drops its own item and leaves the others.
      if (name && value && !name->empty() && !value->empty()) params[*name] = *value;
    }
    start = end + 1;
  }
  return params;
}

bool KNAppIntegrationUtils::isReturnURLValid(const std::string& text) {
  // Exactly the scan app's scheme: one that merely begins with it may be
  // another program's.
  return schemeOfURL(text) == scanAppURLScheme();
}

// The title and the URL stand or fall together: with one missing, or a URL of another scheme, the
// document still opens but gets no strip.
std::optional<std::pair<std::string, std::string>> KNAppIntegrationUtils::pendingReturnValue(
    const std::map<std::string, std::string>& query) {
  const auto title = query.find(returnTitleBar());
  const auto url = query.find(returnURL());
  if (title == query.end() || url == query.end() || !isReturnURLValid(url->second)) return std::nullopt;
  return std::make_pair(title->second, url->second);
}

std::string KNAppIntegrationUtils::keyForPath(const std::string& path) {
  std::error_code error;
  // Resolving links needs an existing file. For one that is gone the fallback just tidies the
  // text, "/d/./a.pdf" becoming "/d/a.pdf", so a document deleted while open can still be looked
  // up if its path held no links.
  const fs::path canonical = fs::canonical(path, error);
  if (!error) return canonical.string();
  return fs::absolute(path, error).lexically_normal().string();
}

void KNAppIntegrationUtils::handleLanthorOpenURL(const std::string& url) {
  // A request that started the app waits for the end of the launch.
  host_->dispatchPostLaunch([weak = weak_from_this(), url] {
    // The queued block does not keep this object alive. Suppression is asked here, when the block
    // runs, because it may have changed since the request came.
    auto self = weak.lock();
    if (!self || self->host_->shouldSuppressExternalOpenRequests()) return;
    self->openWithLanthorURL(url);
  });
}

void KNAppIntegrationUtils::openWithLanthorURL(const std::string& url) {
  const auto query = queryParamsFromURL(url);
  const auto asset = query.find(assetID());
  if (asset == query.end()) return;
  const auto pending = pendingReturnValue(query);
  // The old strip ends before the open starts: the host may call back at once, and clearing
  // afterwards would wipe the entry just made. A request without a return pair leaves the table
  // alone.
  if (pending) return_info_.clear();
  host_->openLanthorFileWithAssetID(asset->second,
                                    [weak = weak_from_this(), pending](const std::optional<std::string>& path) {
                                      auto self = weak.lock();
                                      if (!self) return;
                                      if (!path) {
                                        self->showGetMetadataError();
                                        return;
                                      }
                                      if (pending) self->return_info_[keyForPath(*path)] = *pending;
                                    });
}

// Offline, the cloud's own message names the connector; when the network is reachable the general
// open error is shown.
void KNAppIntegrationUtils::showGetMetadataError() {
  const std::string message =
      platform::net::Reachability::Shared().IsReachable()
          ? KNString::IDS_OPEN_DOCUMENT_ERROR()
          : folivo::KNInstalledConnectorLabels().stringReplacingLabelForConnector(KNString::IDS_CLOUD_OFFLINE(),
                                                                                 "lanthor");
  showToastWithMessage(message, kToastDelayNs);
}

std::optional<std::string> KNAppIntegrationUtils::containerForApplicationGroup(const std::string& group) {
  // The name is checked before it becomes part of a path, so "../Containers" never reaches the
  // file system.
  if (!platform::files::IsReverseDNSName(group)) return std::nullopt;
  const std::string support = platform::files::ApplicationSupportFolder();
  if (support.empty()) return std::nullopt;
  const std::string folder = support + "/Containers/" + group;
  struct stat info {};
  // lstat does not follow links, so a link standing in the folder's place is refused even if it
  // leads to a directory.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return folder;
}

std::optional<std::string> KNAppIntegrationUtils::fileInContainer(const std::string& container,
                                                                  const std::string& relative_path) {
  // The C file calls end a path at a NUL, so a name holding one would be checked as one text and
  // opened as another.
  if (relative_path.empty() || relative_path[0] == '/' || relative_path.find('\0') != std::string::npos)
    return std::nullopt;
  // Refused by spelling, even where the path would end inside, as "sub/../scan.pdf" does.
  for (const auto& part : fs::path(relative_path))
    if (part == "..") return std::nullopt;
  std::error_code error;
  const fs::path root = fs::canonical(container, error);
  if (error) return std::nullopt;
  const fs::path file = fs::canonical(fs::path(container) / relative_path, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  // A link inside may still point out of the container.
  const std::string inside = root.string() + "/";
  if (file.string().compare(0, inside.size(), inside) != 0) return std::nullopt;
  return file.string();
}

bool KNAppIntegrationUtils::moveCheckingCopy(const std::string& from, const std::string& to) {
  std::error_code error;
  // Never over a file already there (the name was free a moment ago).
  fs::copy_file(from, to, fs::copy_options::none, error);
  bool same = !error;
  if (same) {
    std::ifstream a(from, std::ios::binary), b(to, std::ios::binary);
    char x[65536], y[65536];
    // A file of exactly 65536 bytes fills the first read without reaching its end; the second read
    // gets 0 bytes and sets eof on both streams. Different lengths show up as different counts.
    while (same && a && b) {
      a.read(x, sizeof x);
      b.read(y, sizeof y);
      same = a.gcount() == b.gcount() && std::memcmp(x, y, static_cast<std::size_t>(a.gcount())) == 0;
    }
    same = same && a.eof() && b.eof();
  }
  if (!same) {
    // After a failed copy_file the name may be held by somebody else's file, so only a copy made
    // here is removed.
    if (!error) fs::remove(to, error);
    return false;
  }
  fs::remove(from, error);
  return true;
}

void KNAppIntegrationUtils::handleSharedContainerOpenURL(const std::string& url,
                                                         const std::optional<std::string>& source) {
  const auto query = queryParamsFromURL(url);
  const auto group = query.find(appGroupID());
  const auto relative = query.find(relativePath());
  // A request that names no group or path, or no existing container, ends without a toast; from
  // here on a failure is shown to the user.
  if (group == query.end() || relative == query.end()) return;
  const std::optional<std::string> container = containerForApplicationGroup(group->second);
  if (!container) return;
  const std::optional<std::string> file = fileInContainer(*container, relative->second);
  const std::optional<std::string> destination =
      file ? FileOpenUtils::shared().availablePathInDocumentsForFileNamed(
                 pods::normalizedFilename(pods::lastPathComponent(*file)))
           : std::nullopt;
  // A destination exists only if the file was found, so the test order makes *file valid here.
  if (!destination || !moveCheckingCopy(*file, *destination)) {
    showToastWithMessage(KNString::IDS_OPEN_DOCUMENT_ERROR(), kToastDelayNs);
    return;
  }
  // The key is taken after the move, when the path exists and its links can be resolved, and
  // stored before the host opens the document, so the strip's title can already be found.
  if (const auto pending = pendingReturnValue(query)) {
    return_info_.clear();
    return_info_[keyForPath(*destination)] = *pending;
  }
  host_->handleOpenFileAtURL(platform::files::FileURLForPath(*destination), source);
}

std::optional<std::string> KNAppIntegrationUtils::topAuxiliaryBarTitleForFileInfo(const PKNFileInfo& file) const {
  const auto it = return_info_.find(keyForPath(file.path()));
  if (it == return_info_.end()) return std::nullopt;
  return it->second.first;
}

void KNAppIntegrationUtils::returnToSourceAppForFile(const std::string& path) {
  const auto it = return_info_.find(keyForPath(path));
  if (it == return_info_.end()) return;
  // The entry stays: the document is still open.
  const std::string url = it->second.second;
  if (host_->canOpenURL(url)) openURL(url);
}

// Asks the desktop alone; the managed scanning switch does not count here, though it does for
// launching.
bool KNAppIntegrationUtils::isScanAppInstalled() const {
  return host_->canOpenURL(customURLForApp(scanAppURLScheme()));
}

void KNAppIntegrationUtils::launchScanApp() { launchAppByBundleID(scanAppBundleID()); }

void KNAppIntegrationUtils::launchAppByBundleID(const std::string& bundle_id) {
  if (!isAppIntegrationSupported(bundle_id)) return;
  // The bundle id serves as the scheme, which works because the scan app's two strings are equal
  // and the test above lets no other id through.
  const std::string url = customURLForApp(bundle_id);
  if (host_->canOpenURL(url)) openURL(url);
}

void KNAppIntegrationUtils::openURL(const std::string& url) { host_->openURL(url); }

void KNAppIntegrationUtils::showToastWithMessage(const std::string& text, std::int64_t delay_ns) {
  // The text is captured by value because the caller's string may be gone when the toast is made.
  platform::dispatch::MainLoop::Main().PostAfter(
      static_cast<double>(delay_ns) / 1e9,
      [text] {
        const auto toast = folivo::PKNToast::initWithText(text);
        toast->style = folivo::PKNToast::kStyleInstructional;
        toast->show();
      },
      "integration toast");
}

}  // namespace app
