/*
 * Sends one request to a service and turns whatever comes back into a single completion. The verb
 * methods all lead to issueRequestWithMethod, which lets the serializer build the request, writes
 * a multipart form to a temporary file when a body block is set, and starts the task. Complete
 * then sorts the answer into a transport error, an image, a status error, a downloaded file or
 * decoded JSON, and asks the virtual errorFromAPIResponse to describe a status error. The body
 * block, download file and image flag must be set before the request is issued. The mutex covers
 * the state that the caller and the task's handlers share.
 */
#include "pods/networking/zfk_http_request.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/net/curl_transfer.h"
#include "platform/net/net_error.h"
#include "pods/networking/zfk_dex_error_response_data.h"
#include "pods/networking/zfk_service_error.h"

namespace pods {
namespace {

using platform::settings::Value;

// Together with the process id this keeps form names apart: the first form of process 812 is
// form-812-0.multipart. It is atomic because requests may be issued on several threads at once.
std::atomic<unsigned> next_form_number{0};

std::string NewFormPath() {
  return platform::files::TemporaryFolder() + "/form-" + std::to_string(getpid()) + "-" +
         std::to_string(next_form_number++) + ".multipart";
}

}  // namespace

void ZFKHTTPRequest::GET(const std::string& url, const std::optional<Value>& parameters, Completion completion) {
  issueRequestWithMethod("GET", url, parameters, std::move(completion));
}
void ZFKHTTPRequest::POST(const std::string& url, const std::optional<Value>& parameters, Completion completion) {
  issueRequestWithMethod("POST", url, parameters, std::move(completion));
}
void ZFKHTTPRequest::PUT(const std::string& url, const std::optional<Value>& parameters, Completion completion) {
  issueRequestWithMethod("PUT", url, parameters, std::move(completion));
}
void ZFKHTTPRequest::DELETE(const std::string& url, const std::optional<Value>& parameters, Completion completion) {
  issueRequestWithMethod("DELETE", url, parameters, std::move(completion));
}

// The manager's serializer is copied at first use, so headers changed through this reference stay
// with this request, and later changes to the manager's serializer no longer reach it.
ZFKRequestSerializer& ZFKHTTPRequest::requestSerializer() {
  if (!serializer_) serializer_ = session_->requestSerializer;
  return *serializer_;
}

std::shared_ptr<platform::net::HttpTask> ZFKHTTPRequest::task() const {
  const std::lock_guard lock(mutex_);
  return task_;
}

std::optional<platform::net::HttpProgress> ZFKHTTPRequest::progress() const {
  const std::lock_guard lock(mutex_);
  return progress_;
}

// The flag is set before the task is looked up: with no task yet, issueRequestWithMethod finds the
// flag and cancels the task it has just started.
void ZFKHTTPRequest::cancel() {
  cancelled_ = true;
  if (const auto running = task()) running->Cancel();
}

void ZFKHTTPRequest::issueRequestWithMethod(const std::string& method, const std::string& url,
                                            const std::optional<Value>& parameters, Completion completion) {
  const std::string absolute = session_->resolve(url);
  const ZFKRequestSerializer& serializer = requestSerializer();
  auto built = construct_body_ ? serializer.multipartRequestWithMethod(method, absolute, parameters)
                               : serializer.requestWithMethod(method, absolute, parameters);
  std::string form_path;
  if (auto* request = std::get_if<platform::net::HttpRequest>(&built); request && construct_body_) {
    form_path = NewFormPath();
    platform::net::MultipartFormBody body(form_path);
    bool ok = true;
    // Parameters become form fields ahead of the block's own parts. A string goes as it is and
    // other values as JSON, so true is sent as true here but as 1 in a URL-encoded form. After the
    // first failure the remaining parts are skipped.
    if (parameters && parameters->dictionary())
      for (const auto& [name, value] : **parameters->dictionary())
        ok = ok && body.AppendField(name, value.string() ? *value.string() : platform::settings::ToJson(value));
    ok = ok && construct_body_(body);
    const std::optional<std::string> type = body.Finish();
    if (ok && type) {
      request->body_file = form_path;
      request->headers.emplace_back("Content-Type", *type);
    } else {
      // No task will start on this path, so its handler cannot remove the file. Replacing the
      // built request with an error sends control into the failure branch below.
      std::filesystem::remove(form_path);
      built = platform::Error(platform::kCocoaErrorDomain, 3840,
                              {{"NSLocalizedDescription", std::string("The form to send could not be written.")}});
    }
  }
  // A building failure goes through the completion queue like other endings, with no task. Nothing
  // has been retained yet, so there is nothing to release.
  if (const auto* failure = std::get_if<platform::Error>(&built)) {
    if (completion)
      session_->completionQueue().Async([completion, error = *failure] { completion(error, nullptr, std::nullopt); },
                                        "request building failed");
    return;
  }
  platform::net::HttpRequest request = std::get<platform::net::HttpRequest>(std::move(built));
  const bool transfer = construct_body_ || !download_file_.empty();
  // A body block takes precedence: with both set, the download file is ignored and the answer is
  // decoded from memory.
  if (!construct_body_ && !download_file_.empty()) {
    request.download_file = download_file_;
    request.max_download_bytes = max_download_bytes_;
  }

  auto self = shared_from_this();
  platform::net::HttpSession::ProgressHandler on_progress;
  if (transfer) {
    // A weak reference, so that a progress handler outliving the exchange does not keep the
    // request alive.
    std::weak_ptr<ZFKHTTPRequest> weak = self;
    on_progress = [weak](const platform::net::HttpProgress& now) {
      if (const auto request = weak.lock()) {
        const std::lock_guard lock(request->mutex_);
        request->progress_ = now;
      }
    };
  }
  // Held across Start so that a fast answer on another thread waits in Complete until task_ is
  // set. The mutex is not recursive, so Start and Cancel must not run a handler on this thread
  // before they return.
  const std::lock_guard lock(mutex_);
  retain_self_ = self;
  if (transfer) progress_ = platform::net::HttpProgress{};
  task_ = session_->session().Start(
      std::move(request),
      [self, completion, form_path](const platform::net::HttpResponse& response) {
        // Removed before Complete runs, so the form's file is already gone when the caller's
        // completion is called.
        if (!form_path.empty()) std::filesystem::remove(form_path);
        self->Complete(completion, response);
      },
      on_progress);
  if (cancelled_) task_->Cancel();
}

void ZFKHTTPRequest::Complete(const Completion& completion, const platform::net::HttpResponse& response) {
  // Released at the end whatever happens: a completion may drop the last holder.
  std::shared_ptr<ZFKHTTPRequest> released;
  std::shared_ptr<platform::net::HttpTask> task;
  {
    const std::lock_guard lock(mutex_);
    // Taking the self reference out ends the cycle that kept the request alive; left in place, the
    // request would never be freed. This comes before the check for a missing completion so that
    // such requests are released too.
    released.swap(retain_self_);
    task = task_;
  }
  if (!completion) return;
  if (!response.ok()) {
    platform::Error error = platform::net::NetErrorObject(response.error);
    completion(error, nullptr, std::nullopt);
    return;
  }
  // Image bytes are never parsed as JSON. A 200 of type text/html ends as undecodable, while a 404
  // falls through to the status check so that its error body is still read.
  if (image_answer_ && response.status < 300 && download_file_.empty()) {
    const std::string type = platform::net::AsciiLower(response.Header("content-type"));
    if (!type.starts_with("image/")) {
      completion(platform::net::NetErrorObject(platform::net::kNetCannotDecodeContentData), nullptr, std::nullopt);
      return;
    }
    completion(std::nullopt, task, Value(platform::settings::Bytes(response.body.begin(), response.body.end())));
    return;
  }
  std::optional<Value> decoded;
  if (!response.body.empty()) decoded = platform::settings::ParseJson(response.body);
  // Checked before the decoding failure below, so a 500 with an HTML page is reported by its
  // status and not as undecodable. A body such as [1,2] is not a dictionary and is not handed on.
  if (response.status >= 300) {
    std::optional<Value> error_body;
    if (decoded && decoded->dictionary()) error_body = decoded;
    completion(errorFromAPIResponse(error_body, response), task, std::nullopt);
    return;
  }
  if (!download_file_.empty() && !construct_body_) {
    completion(std::nullopt, task, Value(platform::files::FileURLForPath(download_file_)));
    return;
  }
  // An empty body is no failure: a 204 completes with neither an error nor a response.
  if (!response.body.empty() && !decoded) {
    completion(platform::net::NetErrorObject(platform::net::kNetCannotDecodeContentData), nullptr, std::nullopt);
    return;
  }
  completion(std::nullopt, task, decoded);
}

platform::Error ZFKHTTPRequest::errorFromAPIResponse(const std::optional<Value>&,
                                                     const platform::net::HttpResponse& response) const {
  return errorForServiceWithDomain(platform::net::kNetErrorDomain, platform::net::kNetBadServerResponse,
                                   static_cast<std::uint64_t>(response.status), response.headers, std::nullopt,
                                   std::nullopt, nullptr);
}

// An "error" member that is not a dictionary, as in {"error":"bad"}, leaves data null, and the
// error then carries just the status and headers. A dictionary whose code is a number gives no
// code text but is still attached as the payload.
platform::Error ZFKDEXRequest::errorFromAPIResponse(const std::optional<Value>& error_body,
                                                    const platform::net::HttpResponse& response) const {
  std::shared_ptr<ZFKDEXErrorResponseData> data;
  if (error_body && error_body->dictionary()) {
    const auto& body = **error_body->dictionary();
    const auto member = body.find("error");
    if (member != body.end() && member->second.dictionary())
      data = BBDictionaryBackedProperties::Make<ZFKDEXErrorResponseData>(**member->second.dictionary());
  }
  return errorForServiceWithDomain(kDEXIErrorDomain, kZFKDEXIErrorCodeServiceFailure,
                                   static_cast<std::uint64_t>(response.status), response.headers,
                                   data ? data->codeText() : std::nullopt, data ? data->messageText() : std::nullopt,
                                   data);
}

}  // namespace pods
