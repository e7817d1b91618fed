// Requests sent without waiting. Every session's transfers run on one
// network thread of the process (libcurl's multi interface); completions
// and progress are delivered on the session's completion queue. The rules
// of http_client.h hold for each request, and a session adds its own:
// - plain http is refused (kNetSecureConnectionRequired) unless the
//   configuration lets it reach this machine (tests' servers);
// - an answer whose status or media type the session does not accept is
//   an error (kNetBadServerResponse, kNetCannotDecodeContentData) that
//   keeps the status, fields and body for the caller to read;
// - a cancelled task completes once, with kNetCancelled.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_client.h"

namespace platform::net {

struct HttpProgress {
  std::int64_t sent = 0, to_send = 0;          // to_send: 0 when unknown
  std::int64_t received = 0, to_receive = 0;  // to_receive: 0 when unknown
};

// One request under way; Cancel may be called from any thread, at any time.
// A completion that has not yet run when Cancel is called reports
// kNetCancelled, whatever the server answered.
class HttpTask {
 public:
  void Cancel();
  bool cancelled() const { return cancelled_.load(); }
  std::uint64_t identifier() const { return identifier_; }

 private:
  friend class HttpSession;
  explicit HttpTask(std::uint64_t identifier) : identifier_(identifier) {}
  std::atomic<bool> cancelled_{false};
  std::uint64_t identifier_;
};

class HttpSession {
 public:
  using Completion = std::function<void(const HttpResponse&)>;
  using ProgressHandler = std::function<void(const HttpProgress&)>;

  struct Configuration {
    HttpHeaders headers;  // sent before each request's own
    double timeout = 0;   // > 0: every request's time-out, else the request's own
    // Inclusive ranges of the statuses that are answers, not errors.
    std::vector<std::pair<long, long>> accepted_statuses = {{200, 299}};
    std::vector<std::string> accepted_media_types;  // empty: any
    bool allow_loopback_http = false;
    // Where completions run; null: the process's serial queue of completions.
    dispatch::Executor* completion_queue = nullptr;
  };

  explicit HttpSession(Configuration configuration);
  // Cancels what is under way and returns once the network thread let go of
  // it; completions already given to the queue still run.
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Starts the request (an upload when body_file is set, a download when
  // download_file is): completion runs once, progress as bytes move.
  std::shared_ptr<HttpTask> Start(HttpRequest request, Completion completion, ProgressHandler progress = {});

  const Configuration& configuration() const { return configuration_; }
  dispatch::Executor& completion_queue() { return *queue_; }

  // Whether the status or the media type is one the configuration accepts.
  bool Accepts(const HttpResponse& response, int* error) const;

 private:
  struct Tracker;
  Configuration configuration_;
  dispatch::Executor* queue_;
  std::shared_ptr<Tracker> tracker_;
};

}  // namespace platform::net
