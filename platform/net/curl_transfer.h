// One request's libcurl handle with everything it points at (headers,
// body file, download file, the answer being read), set up by the same
// rules for the synchronous client and the sessions' network thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/net/curl_library.h"
#include "platform/net/http_client.h"

namespace platform::net {

HttpResponse FailureResponse(int error);
std::string AsciiLower(std::string_view text);

class CurlTransfer {
 public:
  // Bytes sent and to send, bytes received and to receive (0 when unknown).
  using ProgressFunction = std::function<void(std::int64_t, std::int64_t, std::int64_t, std::int64_t)>;

  CurlTransfer(const CurlLibrary& curl, HttpRequest request, const std::atomic<bool>* cancel,
               ProgressFunction progress = {});
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Makes the handle ready to perform; a NetError when the request cannot be sent.
  int Prepare();
  CURL* handle() const { return handle_; }
  const HttpRequest& request() const { return request_; }
  // The answer, once libcurl ended the transfer with code. A failed
  // download's partial file is gone before the answer is handed on.
  HttpResponse Finish(CURLcode code);
  // Ended without an answer (cancelled): the partial file goes at once.
  void Abandon();

 private:
  static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t ReadBody(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user);
  static int Progress(void* user, curl_off_t to_receive, curl_off_t received, curl_off_t to_send,
                      curl_off_t sent);

  const CurlLibrary& curl_;
  HttpRequest request_;
  const std::atomic<bool>* cancel_;
  ProgressFunction progress_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::FILE* upload_ = nullptr;
  std::FILE* download_ = nullptr;
  std::string download_partial_;
  int download_state_ = 0;  // 0 undecided, 1 to the file, 2 to the body
  std::uint64_t downloaded_ = 0;
  bool too_large_ = false;
  bool write_failed_ = false;
  HttpResponse response_;
};

}  // namespace platform::net
