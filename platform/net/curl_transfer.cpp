/*
 * Carries one HTTP exchange through a libcurl easy handle, from request to HttpResponse. Prepare
 * sets the options and registers this object as the user pointer of the static callbacks. While
 * the transfer runs, these fill response_, stream the files and note in too_large_ or
 * write_failed_ why they stopped it. Finish turns libcurl's code and those notes into the answer,
 * so it belongs after a Prepare that returned kNetOk and after the end of the transfer. Abandon
 * takes its place when no answer is wanted, and the destructor releases what is left.
 */
#include "platform/net/curl_transfer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

#include "platform/net/net_error.h"

namespace platform::net {
namespace {

// Line ends come off the back because libcurl hands header lines over with their CR LF: "
// text/html\r\n" becomes "text/html". The result points into the caller's memory.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

HttpResponse FailureResponse(int error) {
  HttpResponse response;
  response.error = error;
  response.error_description = DescriptionOfError(error);
  return response;
}

// ReadHeader stored the names in lower case, so lowering the asked name is enough. An empty result
// means a missing field or one with an empty value.
std::string HttpResponse::Header(std::string_view name) const {
  const std::string lower = AsciiLower(name);
  for (const auto& [field, value] : headers)
    if (field == lower) return value;
  return "";
}

// The function table and the cancel flag are borrowed and must outlive the transfer. The request
// is held by value because libcurl reads the body straight out of request_.
CurlTransfer::CurlTransfer(const CurlLibrary& curl, HttpRequest request, const std::atomic<bool>* cancel,
                           ProgressFunction progress)
    : curl_(curl), request_(std::move(request)), cancel_(cancel), progress_(std::move(progress)) {}

// The handle goes first, as it still points at the header list, the files and this object. A
// partial path still set here was settled by neither Finish nor Abandon.
CurlTransfer::~CurlTransfer() {
  if (handle_) curl_.curl_easy_cleanup(handle_);
  if (headers_) curl_.curl_slist_free_all(headers_);
  if (upload_) std::fclose(upload_);
  if (download_) std::fclose(download_);
  if (!download_partial_.empty()) unlink(download_partial_.c_str());
}

std::size_t CurlTransfer::WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* self = static_cast<CurlTransfer*>(user);
  const std::size_t length = size * count;
  // The target is chosen at the first chunk, when the status is already known: for a download, 200
  // leads to state 1 and 404 to state 2.
  if (self->download_state_ == 0) {
    long status = 0;
    self->curl_.curl_easy_getinfo(self->handle_, CURLINFO_RESPONSE_CODE, &status);
    self->download_state_ = 2;
    if (!self->request_.download_file.empty() && status < 300) {
      // Beside the destination, renamed over it once complete: a broken
      // download never replaces a good file.
      self->download_partial_ = self->request_.download_file + ".part";
      self->download_ = std::fopen(self->download_partial_.c_str(), "wb");
      if (!self->download_) {
        self->download_partial_.clear();
        self->write_failed_ = true;
        return 0;
      }
      self->download_state_ = 1;
    }
  }
  if (self->download_state_ == 1) {
    // Tested before writing: with a limit of 1000 and 900 bytes written, a chunk of 200 is refused
    // whole, while one of 100 still fits.
    if (self->request_.max_download_bytes != 0 && self->downloaded_ + length > self->request_.max_download_bytes) {
      self->too_large_ = true;
      return 0;
    }
    self->downloaded_ += length;
    if (std::fwrite(data, 1, length, self->download_) != length) {
      self->write_failed_ = true;
      return 0;
    }
    return length;
  }
  if (self->response_.body.size() + length > self->request_.max_response_bytes) {
    self->too_large_ = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  self->response_.body.append(data, length);
  return length;
}

std::size_t CurlTransfer::ReadBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* self = static_cast<CurlTransfer*>(user);
  const std::size_t n = std::fread(data, 1, size * count, self->upload_);
  // fread gives 0 both at the end and on an error. A plain 0 would tell libcurl that the body is
  // complete, so an error needs the abort code.
  return n == 0 && std::ferror(self->upload_) ? CURL_READFUNC_ABORT : n;
}

std::size_t CurlTransfer::ReadHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* self = static_cast<CurlTransfer*>(user);
  const std::string_view line(data, size * count);
  // A new status line starts the fields of the answer after an interim one.
  if (line.starts_with("HTTP/")) {
    self->response_.headers.clear();
  } else if (const std::size_t colon = line.find(':'); colon != line.npos && colon > 0) {
    if (self->response_.headers.size() < 200)
      self->response_.headers.emplace_back(AsciiLower(Trimmed(line.substr(0, colon))),
                                           std::string(Trimmed(line.substr(colon + 1))));
  }
  // The line counts as taken even when nothing was stored, such as a field past the first 200; a
  // smaller count would end the transfer.
  return size * count;
}

int CurlTransfer::Progress(void* user, curl_off_t to_receive, curl_off_t received, curl_off_t to_send,
                           curl_off_t sent) {
  const auto* self = static_cast<CurlTransfer*>(user);
  // A non-zero return makes libcurl abort, which is how a flag set on another thread reaches a
  // running transfer.
  if (self->cancel_ && self->cancel_->load()) return 1;
  // libcurl passes the received counts first, ProgressFunction expects the sent ones first.
  if (self->progress_) self->progress_(sent, to_send, received, to_receive);
  return 0;
}

// Meant for one call per object. On an early return, whatever was already opened stays in the
// members for the destructor.
int CurlTransfer::Prepare() {
  if (HostOfURL(request_.url).empty()) return kNetBadURL;
  if (cancel_ && cancel_->load()) return kNetCancelled;
  handle_ = curl_.curl_easy_init();
  if (!handle_) return kNetUnknown;
  CURL* h = handle_;
  // The bound of at least 0.1 s gives at least 100 ms here; libcurl would read 0 as no time limit.
  const long timeout_ms = static_cast<long>(HttpClient::BoundedTimeout(request_.timeout) * 1000);
  const long connect_ms = static_cast<long>(HttpClient::ConnectTimeout(request_.timeout) * 1000);
  curl_.curl_easy_setopt(h, CURLOPT_URL, request_.url.c_str());
  curl_.curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_.curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Without this libcurl may use signals for time-outs, which act on the whole process and not
  // just on the calling thread.
  curl_.curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_.curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_.curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  // Always verified; a test authority is trusted in addition, never instead.
  curl_.curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_.curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // From memory: the file as it was read, not as it is now.
  const std::shared_ptr<const TrustedAuthorities> authorities = CurrentTrustedAuthorities();
  if (!authorities->pem.empty()) {
    // libcurl has to copy the PEM text, since the reference held by authorities ends when Prepare
    // returns.
    curl_blob blob{const_cast<char*>(authorities->pem.data()), authorities->pem.size(), CURL_BLOB_COPY};
    curl_.curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  // No proxy the environment names: the user's traffic goes where asked.
  curl_.curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_.curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_.curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_.curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_.curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  // Progress callbacks are off by default; without this the cancel flag would go unread once the
  // transfer runs.
  curl_.curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_.curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_.curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  // Lets libcurl refuse an announced length before the body arrives; WriteBody does the counting
  // when none was announced. Downloads are left out because max_response_bytes bounds the body
  // kept in memory.
  if (request_.download_file.empty())
    curl_.curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request_.max_response_bytes));

  const std::string method = request_.method.empty() ? "GET" : request_.method;
  // A body file takes precedence over body. Its size comes from the open descriptor, so it belongs
  // to the file being streamed even if the path is replaced meanwhile.
  if (!request_.body_file.empty()) {
    upload_ = std::fopen(request_.body_file.c_str(), "rb");
    struct stat info {};
    if (!upload_ || fstat(fileno(upload_), &info) != 0) return kNetUnknown;
    curl_.curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadBody);
    curl_.curl_easy_setopt(h, CURLOPT_READDATA, this);
    if (method == "PUT") {
      curl_.curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
      curl_.curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    } else {
      curl_.curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_.curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    }
  } else if (method == "POST" || !request_.body.empty()) {
    curl_.curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so request_.body must not change until the
    // transfer ends. The explicit size on the next line allows zero bytes inside the body.
    curl_.curl_easy_setopt(h, CURLOPT_POSTFIELDS, request_.body.data());
    curl_.curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
  }
  if (method == "HEAD")
    curl_.curl_easy_setopt(h, CURLOPT_NOBODY, 1L);  // else libcurl would wait for a body that never comes
  else if (method != "GET" && method != "POST")
    curl_.curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());

  // libcurl's own "Expect: 100-continue" would add a round trip to every post.
  headers_ = curl_.curl_slist_append(headers_, "Expect:");
  for (const auto& [name, value] : request_.headers) {
    // A header holding a line end would smuggle another one in.
    if (name.empty() || name.find_first_of("\r\n: ") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      continue;
    headers_ = curl_.curl_slist_append(headers_, (name + ": " + value).c_str());
  }
  // The list is not copied either, so it is freed in the destructor, after the handle.
  curl_.curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
  return kNetOk;
}

// Resetting both members makes a second call do nothing and leaves the destructor nothing to close
// or delete.
void CurlTransfer::Abandon() {
  if (download_) std::fclose(download_);
  download_ = nullptr;
  if (!download_partial_.empty()) unlink(download_partial_.c_str());
  download_partial_.clear();
}

HttpResponse CurlTransfer::Finish(CURLcode code) {
  if (download_) {
    if (std::fclose(download_) != 0) write_failed_ = true;
    download_ = nullptr;
  }
  if (code == CURLE_OK && !download_partial_.empty()) {
    if (rename(download_partial_.c_str(), request_.download_file.c_str()) != 0) write_failed_ = true;
    else download_partial_.clear();
  } else if (code == CURLE_OK && !request_.download_file.empty() && download_state_ == 0) {
    // An empty answer below 300 is an empty file.
    long status = 0;
    // No chunk came, so WriteBody chose no target. A 204 thus creates or empties the destination,
    // while a 404 without a body leaves it alone.
    curl_.curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    if (status < 300) {
      std::FILE* empty = std::fopen(request_.download_file.c_str(), "wb");
      if (!empty || std::fclose(empty) != 0) write_failed_ = true;
    }
  }
  // The caller may look for the file as soon as it has the answer.
  if (write_failed_ || code != CURLE_OK) Abandon();
  // Tested before code, because a failed write also reaches libcurl as an error and would
  // otherwise be reported as a transfer failure.
  if (write_failed_) return FailureResponse(kNetCannotWriteToFile);
  if (code != CURLE_OK) {
    // libcurl reports the same write error whatever made WriteBody stop; too_large_ carries the
    // reason.
    HttpResponse failure = FailureResponse(ErrorForCurlCode(code, too_large_));
    // A deployment's authority that was refused at start is the likely
    // cause: the person is told which file and why.
    if (const std::string refused = RefusedCAFileReason();
        failure.error == kNetServerCertificateUntrusted && !refused.empty())
      failure.error_description += " The" + refused.substr(3) + ".";
    return failure;
  }
  curl_.curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &response_.status);
  // The answer is moved out, so Finish serves one call. A status such as 503 is still an answer
  // and leaves error at 0.
  return std::move(response_);
}

}  // namespace platform::net
