// One HTTP exchange with a service: built by a request serializer, sent as
// a data task, a multipart upload (constructBodyBlock) or a download
// (downloadFile), and ended by one completion (error, task, decoded answer)
// on the session manager's completion queue. The request keeps itself alive
// while its task runs.
//
// Every status of 300 or more is an error: errorFromAPIResponse builds it
// (here a plain service error with the status; ZFKDEXRequest reads the
// maker's error body), and the decoded answer is not passed on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/net/http_session.h"
#include "platform/net/multipart_form_body.h"
#include "platform/settings/value.h"
#include "pods/networking/zfk_http_session_manager.h"

namespace pods {

class ZFKHTTPRequest : public std::enable_shared_from_this<ZFKHTTPRequest> {
 public:
  using Completion = std::function<void(const std::optional<platform::Error>& error,
                                        const std::shared_ptr<platform::net::HttpTask>& task,
                                        const std::optional<platform::settings::Value>& response)>;
  // Appends the form's parts; false when one could not be.
  using ConstructBody = std::function<bool(platform::net::MultipartFormBody&)>;

  // serializer: none takes the session manager's at the first use.
  template <class T = ZFKHTTPRequest>
  static std::shared_ptr<T> initWithSession(std::shared_ptr<ZFKHTTPSessionManager> session,
                                            std::optional<ZFKRequestSerializer> serializer = std::nullopt) {
    auto request = std::shared_ptr<T>(new T());
    request->session_ = std::move(session);
    request->serializer_ = std::move(serializer);
    return request;
  }
  virtual ~ZFKHTTPRequest() = default;

  void GET(const std::string& url, const std::optional<platform::settings::Value>& parameters, Completion completion);
  void POST(const std::string& url, const std::optional<platform::settings::Value>& parameters, Completion completion);
  void PUT(const std::string& url, const std::optional<platform::settings::Value>& parameters, Completion completion);
  void DELETE(const std::string& url, const std::optional<platform::settings::Value>& parameters,
              Completion completion);
  void issueRequestWithMethod(const std::string& method, const std::string& url,
                              const std::optional<platform::settings::Value>& parameters, Completion completion);
  void cancel();

  // The error of an answer of 300 or more; error_body is the decoded answer
  // when it is a dictionary.
  virtual platform::Error errorFromAPIResponse(const std::optional<platform::settings::Value>& error_body,
                                               const platform::net::HttpResponse& response) const;

  const std::shared_ptr<ZFKHTTPSessionManager>& session() const { return session_; }
  ZFKRequestSerializer& requestSerializer();
  void setRequestSerializer(ZFKRequestSerializer serializer) { serializer_ = std::move(serializer); }
  bool cancelled() const { return cancelled_; }
  void setConstructBodyBlock(ConstructBody block) { construct_body_ = std::move(block); }
  void setDownloadFile(std::string path) { download_file_ = std::move(path); }
  // A download longer than this (when not 0) fails as too large.
  void setMaxDownloadBytes(std::uint64_t bytes) { max_download_bytes_ = bytes; }
  // The answer is an image: its bytes are the decoded answer (Value of
  // Bytes), and an answer below 300 of another media type (JSON, HTML) is
  // an error, never a decoded object.
  void setImageAnswer(bool image) { image_answer_ = image; }
  const std::string& downloadFile() const { return download_file_; }
  std::shared_ptr<platform::net::HttpTask> task() const;
  // The bytes moved so far by an upload or a download (none for a data task).
  std::optional<platform::net::HttpProgress> progress() const;

 protected:
  ZFKHTTPRequest() = default;

 private:
  void Complete(const Completion& completion, const platform::net::HttpResponse& response);

  std::shared_ptr<ZFKHTTPSessionManager> session_;
  std::optional<ZFKRequestSerializer> serializer_;
  bool cancelled_ = false;
  ConstructBody construct_body_;
  std::string download_file_;
  std::uint64_t max_download_bytes_ = 0;
  bool image_answer_ = false;
  mutable std::mutex mutex_;  // task_, progress_, retain_self_: set here, read anywhere
  std::shared_ptr<platform::net::HttpTask> task_;
  std::optional<platform::net::HttpProgress> progress_;
  std::shared_ptr<ZFKHTTPRequest> retain_self_;
};

// A request to a maker REST service, whose error answers carry
// {"error": {"code", "message", "details"}}.
class ZFKDEXRequest : public ZFKHTTPRequest {
 public:
  platform::Error errorFromAPIResponse(const std::optional<platform::settings::Value>& error_body,
                                       const platform::net::HttpResponse& response) const override;

 protected:
  friend class ZFKHTTPRequest;
  ZFKDEXRequest() = default;
};

}  // namespace pods
