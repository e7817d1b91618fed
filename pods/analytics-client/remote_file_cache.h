// The analytics client's small disk cache of remote files (the messages
// document, the points-of-interest list, the assets of full-screen
// messages): one file per URL and folder, named by the URL's MD5 digest
// and carrying the server's Last-Modified time and ETag, so the next
// download is a conditional GET. Remote files are fetched only while the
// user has opted in, over https (http to this machine only), and only up
// to a size: documents (no subfolder) 1 MiB, assets 8 MiB. Failures are
// log lines; the callers get the cached copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pods {

inline constexpr char kQNLDownloadCacheFolder[] = "qnldownloadcache";
inline constexpr char kQNLMessageAssetsFolder[] = "qnlmessagecachedassets";
inline constexpr std::size_t kQNLRemoteDocumentLimit = 1u << 20;
inline constexpr std::size_t kQNLRemoteAssetLimit = 8u << 20;

using QNLDownloadCompletion = std::function<void(bool downloaded, const std::optional<std::string>& data)>;

// (root or none: the client's cache folder) + "/qnldownloadcache".
std::string QNLDownloadCacheDirectory(const std::optional<std::string>& root = std::nullopt);
// 32 lower-case hex digits of the MD5 of the text's bytes.
std::string QNLMD5HexString(const std::string& text);
// "EEE, dd MMM yyyy HH:mm:ss GMT" in English; and back (none when it is not one).
std::string QNLHTTPDate(std::int64_t seconds);
std::optional<std::int64_t> QNLParseHTTPDate(const std::string& text);

std::optional<std::string> QNLCachedFilePath(const std::string& url, const std::optional<std::string>& subfolder,
                                             const std::optional<std::string>& root = std::nullopt);
std::optional<std::string> QNLCachedFileData(const std::string& url, const std::optional<std::string>& subfolder);
// Downloads of one URL run one at a time.
void QNLDownloadRemoteFileSync(const std::string& url, const std::optional<std::string>& subfolder,
                               const QNLDownloadCompletion& completion);
// The same on the global queue.
void QNLDownloadRemoteFile(const std::string& url, const std::optional<std::string>& subfolder,
                           QNLDownloadCompletion completion);
void QNLDeleteCachedFilesExcept(const std::vector<std::string>& keep, const std::optional<std::string>& subfolder);

}  // namespace pods
