#include "pods/analytics-client/remote_file_cache.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "engine/store/security/md5.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/files.h"
#include "platform/net/http_client.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/shared_defaults.h"

namespace pods {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string folderOf(const std::optional<std::string>& subfolder, const std::optional<std::string>& root) {
  std::string folder = QNLDownloadCacheDirectory(root);
  if (subfolder && !subfolder->empty()) folder += "/" + *subfolder;
  return folder;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A temporary beside the file, then renamed over it.
bool writeAtomically(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool ok = written == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::mutex& urlLocksMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<std::mutex> lockOfURL(const std::string& url) {
  static auto* locks = new std::map<std::string, std::weak_ptr<std::mutex>>;
  std::lock_guard guard(urlLocksMutex());
  std::shared_ptr<std::mutex> lock = (*locks)[url].lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    (*locks)[url] = lock;
  }
  return lock;
}

bool startsWithHttp(const std::string& url) {
  return url.size() >= 4 && std::tolower(static_cast<unsigned char>(url[0])) == 'h' &&
         std::tolower(static_cast<unsigned char>(url[1])) == 't' &&
         std::tolower(static_cast<unsigned char>(url[2])) == 't' &&
         std::tolower(static_cast<unsigned char>(url[3])) == 'p';
}

bool isHttps(const std::string& url) {
  std::string scheme = url.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

}  // namespace

std::string QNLDownloadCacheDirectory(const std::optional<std::string>& root) {
  return root.value_or(QNLCacheDirectory()) + "/" + kQNLDownloadCacheFolder;
}

std::string QNLMD5HexString(const std::string& text) {
  mvk::md5_context context;
  mvk::md5_init(context);
  mvk::md5_update(context, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::string out;
  char hex[3];
  for (std::uint8_t byte : mvk::md5_digest(context)) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    out += hex;
  }
  return out;
}

std::string QNLHTTPDate(std::int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  struct tm utc {};
  if (!::gmtime_r(&time, &utc)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kWeekdays[utc.tm_wday % 7], utc.tm_mday,
                kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::optional<std::int64_t> QNLParseHTTPDate(const std::string& text) {
  char weekday[4] = {}, month[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
  if (std::sscanf(text.c_str(), "%3[A-Za-z], %d %3[A-Za-z] %d %d:%d:%d GMT%n", weekday, &day, month, &year, &hour,
                  &minute, &second, &used) != 7 ||
      used != static_cast<int>(text.size()) || std::string(weekday).size() != 3)
    return std::nullopt;
  int month_index = -1;
  for (int i = 0; i < 12; ++i)
    if (std::string(month) == kMonths[i]) month_index = i;
  if (month_index < 0 || day < 1 || day > 31 || year < 1970 || year > 9999 || hour > 23 || minute > 59 ||
      second > 60)
    return std::nullopt;
  struct tm utc {};
  utc.tm_year = year - 1900;
  utc.tm_mon = month_index;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return static_cast<std::int64_t>(::timegm(&utc));
}

std::optional<std::string> QNLCachedFilePath(const std::string& url, const std::optional<std::string>& subfolder,
                                             const std::optional<std::string>& root) {
  if (url.empty()) return std::nullopt;
  const std::string folder = folderOf(subfolder, root);
  const std::string digest = QNLMD5HexString(url);
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    QNLLogDebug("Cached Files - No cached file for url (" + url + ").");
    return std::nullopt;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name.substr(0, name.find('.')) == digest && name.find(".tmp-") == std::string::npos)
      return it->path().string();
  }
  return std::nullopt;
}

std::optional<std::string> QNLCachedFileData(const std::string& url, const std::optional<std::string>& subfolder) {
  if (url.empty()) {
    QNLLogDebug("Cached Files - No URL for cached file.");
    return std::nullopt;
  }
  const std::optional<std::string> path = QNLCachedFilePath(url, subfolder);
  return path ? readFile(*path) : std::nullopt;
}

void QNLDownloadRemoteFileSync(const std::string& url, const std::optional<std::string>& subfolder,
                               const QNLDownloadCompletion& completion) {
  const auto done = [&completion](bool downloaded, const std::optional<std::string>& data) {
    if (completion) completion(downloaded, data);
  };
  QNLLogDebug("Cached Files - Attempting to download and cache data at " + url);
  if (url.empty()) {
    QNLLogDebug("Cached Files - No URL for remote file.");
    done(false, std::nullopt);
    return;
  }
  const std::shared_ptr<std::mutex> lock = lockOfURL(url);
  std::lock_guard guard(*lock);
  const std::optional<std::string> cached = QNLCachedFilePath(url, subfolder);
  const auto cachedData = [&cached] { return cached ? readFile(*cached) : std::nullopt; };
  if (!startsWithHttp(url)) {
    QNLLogDebug("Cached Files - Will not attempt to download " + url + ", may be a local file.");
    done(false, cachedData());
    return;
  }
  // Nothing is asked of any server without the user's consent, and only
  // over TLS (in clear text to this machine alone).
  if (QNLMobileConfig::sharedInstance().privacyStatus() != QNLMobilePrivacyStatusOptIn) {
    QNLLogDebug("Cached Files - Not downloading " + url + " without the user's consent.");
    done(false, cachedData());
    return;
  }
  if (!isHttps(url) && !platform::net::IsLoopbackURL(url)) {
    QNLLogWarning("Cached Files - Will not download " + url + " without https.");
    done(false, cachedData());
    return;
  }
  platform::net::HttpRequest request;
  request.url = url;
  request.timeout = 10;
  request.max_response_bytes = subfolder && !subfolder->empty() ? kQNLRemoteAssetLimit : kQNLRemoteDocumentLimit;
  if (cached) {
    const std::string name = fs::path(*cached).filename().string();
    const std::string extension = name.substr(name.find('.') + 1);
    const std::size_t underscore = extension.find('_');
    std::optional<std::string> modified, tag;
    if (name.find('.') == std::string::npos || underscore == std::string::npos ||
        extension.find('_', underscore + 1) != std::string::npos) {
      QNLLogError("Cached File - Invalid Extension on Cache File (" + name + ")");
    } else {
      modified = extension.substr(0, underscore);
      tag = QNLStringFromHexString(extension.substr(underscore + 1));
    }
    std::int64_t seconds = 0;
    if (modified) {
      char* end = nullptr;
      const long long value = std::strtoll(modified->c_str(), &end, 10);
      if (end && *end == '\0' && !modified->empty()) seconds = value;
    }
    request.headers.emplace_back("If-Modified-Since", QNLHTTPDate(seconds));
    if (tag) request.headers.emplace_back("If-None-Match", *tag);
  }
  const platform::net::HttpResponse response = platform::net::HttpClient::Send(request);
  if (response.ok() && response.status == 200 && !response.body.empty()) {
    if (cached) {
      std::error_code error;
      if (!fs::remove(*cached, error) && error)
        QNLLogWarning("Cached Files - Unable to delete " + *cached + " (" + error.message() + ")");
    }
    const std::optional<std::int64_t> modified = QNLParseHTTPDate(response.Header("Last-Modified"));
    const std::string etag = response.Header("ETag");
    const std::optional<std::string> hex = etag.empty() ? std::nullopt : QNLHexStringFromCString(etag);
    if (modified && hex) {
      const std::string folder = folderOf(subfolder, std::nullopt);
      std::error_code error;
      const fs::file_status status = fs::status(folder, error);
      bool ready = fs::is_directory(status);
      if (!ready && fs::exists(status)) {
        QNLLogError("Cached Files - Unable to create download cache directory, it's a file!");
      } else if (!ready) {
        ready = !platform::files::PrivateFolder(folder).empty();
        if (!ready) QNLLogError("Cached Files - Unable to create download cache directory (" + error.message() + ")");
      }
      if (ready) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%lld", static_cast<long long>(*modified));
        writeAtomically(folder + "/" + QNLMD5HexString(url) + "." + seconds + "_" + *hex, response.body);
      }
    } else {
      QNLLogWarning("Cached Files - Unable to cache data for " + url +
                    ". Server must support a conditional GET. (last modified data: " +
                    response.Header("Last-Modified") + " / Etag: " + etag + ")");
    }
    done(true, response.body);
    return;
  }
  if (response.ok() && response.status == 200) {
    QNLLogError("Cached Files - Unable to download url " + url + " (unknown)");
  } else if (!response.ok()) {
    QNLLogError("Cached Files - Unable to download url " + url + " (" + response.error_description + ")");
  } else {
    QNLLogDebug("Cached Files - Remote server returned " + std::to_string(response.status) + " when requesting URL (" +
                url + ")");
  }
  done(false, cachedData());
}

void QNLDownloadRemoteFile(const std::string& url, const std::optional<std::string>& subfolder,
                           QNLDownloadCompletion completion) {
  platform::dispatch::DispatchQueue::Global().Async(
      [url, subfolder, completion = std::move(completion)] { QNLDownloadRemoteFileSync(url, subfolder, completion); },
      "remote file");
}

void QNLDeleteCachedFilesExcept(const std::vector<std::string>& keep, const std::optional<std::string>& subfolder) {
  const std::string folder = folderOf(subfolder, std::nullopt);
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    QNLLogDebug("Cached Files - Nothing to be removed in folder " + subfolder.value_or(""));
    return;
  }
  std::vector<std::string> digests;
  for (const std::string& url : keep) digests.push_back(QNLMD5HexString(url));
  std::vector<fs::path> doomed;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    const std::string digest = name.substr(0, name.find('.'));
    if (std::find(digests.begin(), digests.end(), digest) == digests.end()) doomed.push_back(it->path());
  }
  for (const fs::path& path : doomed) {
    std::error_code removal;
    if (!fs::remove(path, removal) && removal)
      QNLLogWarning("Cached Files - Unable to delete " + path.filename().string() + " (" + removal.message() + ")");
  }
}

}  // namespace pods
