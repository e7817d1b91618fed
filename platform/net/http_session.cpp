#include "platform/net/http_session.h"

#include <deque>
#include <map>
#include <thread>

#include "platform/net/curl_library.h"
#include "platform/net/curl_transfer.h"
#include "platform/net/net_error.h"

namespace platform::net {

// The session's tasks under way, so that its destructor can cancel them and
// wait until the network thread is done with them.
struct HttpSession::Tracker {
  std::mutex mutex;
  std::condition_variable released;
  std::vector<std::shared_ptr<HttpTask>> running;
  void Release(const HttpTask* task) {
    {
      const std::lock_guard lock(mutex);
      std::erase_if(running, [task](const auto& t) { return t.get() == task; });
    }
    released.notify_all();
  }
};

namespace {

struct Job {
  std::shared_ptr<HttpTask> task;
  std::unique_ptr<CurlTransfer> transfer;
  std::function<void(HttpResponse)> finish;  // delivers and releases
};

// The process's one network thread, started at the first request; it waits
// on a condition while no transfer runs.
class NetworkThread {
 public:
  static NetworkThread* Shared() {
    static NetworkThread* thread = [] () -> NetworkThread* {
      const CurlLibrary* curl = CurlLibraryTable().get();
      return curl ? new NetworkThread(*curl) : nullptr;
    }();
    return thread;
  }

  void Add(Job job) {
    {
      const std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(job));
    }
    Wake();
  }

  void Wake() {
    ready_.notify_one();
    curl_.curl_multi_wakeup(multi_);
  }

 private:
  explicit NetworkThread(const CurlLibrary& curl) : curl_(curl), multi_(curl.curl_multi_init()) {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    for (;;) {
      std::deque<Job> arrived;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !incoming_.empty() || !running_.empty(); });
        arrived.swap(incoming_);
      }
      for (Job& job : arrived) {
        const int error = job.transfer->Prepare();
        if (error != kNetOk) {
          job.finish(FailureResponse(error));
          continue;
        }
        CURL* handle = job.transfer->handle();
        curl_.curl_multi_add_handle(multi_, handle);
        running_.emplace(handle, std::move(job));
      }
      // Cancelled between two turns: ended now, not at libcurl's next progress call.
      for (auto it = running_.begin(); it != running_.end();) {
        if (!it->second.task->cancelled()) {
          ++it;
          continue;
        }
        curl_.curl_multi_remove_handle(multi_, it->first);
        Job job = std::move(it->second);
        it = running_.erase(it);
        job.transfer->Abandon();
        job.finish(FailureResponse(kNetCancelled));
      }
      int still_running = 0;
      curl_.curl_multi_perform(multi_, &still_running);
      int left = 0;
      while (CURLMsg* message = curl_.curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        curl_.curl_multi_remove_handle(multi_, handle);
        const auto it = running_.find(handle);
        if (it == running_.end()) continue;
        Job job = std::move(it->second);
        running_.erase(it);
        if (job.task->cancelled()) job.transfer->Abandon();
        job.finish(job.task->cancelled() ? FailureResponse(kNetCancelled) : job.transfer->Finish(code));
      }
      if (!running_.empty()) curl_.curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
  }

  const CurlLibrary& curl_;
  CURLM* multi_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> incoming_;
  std::map<CURL*, Job> running_;  // only the network thread touches it
};

std::atomic<std::uint64_t> next_task_identifier{1};

bool IsPlainHttp(std::string_view url) { return AsciiLower(url.substr(0, 7)) == "http://"; }

std::string MediaTypeOf(const HttpResponse& response) {
  std::string type = response.Header("content-type");
  if (const std::size_t semicolon = type.find(';'); semicolon != std::string::npos) type.resize(semicolon);
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return AsciiLower(type);
}

}  // namespace

void HttpTask::Cancel() {
  if (cancelled_.exchange(true)) return;
  if (NetworkThread* thread = NetworkThread::Shared()) thread->Wake();
}

HttpSession::HttpSession(Configuration configuration)
    : configuration_(std::move(configuration)), tracker_(std::make_shared<Tracker>()) {
  // One queue for every session that names none, of the process: the last
  // holder of a session may be one of its completions, and a queue cannot
  // be ended from its own thread.
  static auto* shared_queue = new dispatch::DispatchQueue("network completions");
  queue_ = configuration_.completion_queue ? configuration_.completion_queue : shared_queue;
}

HttpSession::~HttpSession() {
  std::unique_lock lock(tracker_->mutex);
  for (const auto& task : tracker_->running) task->Cancel();
  tracker_->released.wait(lock, [this] { return tracker_->running.empty(); });
}

bool HttpSession::Accepts(const HttpResponse& response, int* error) const {
  bool status_ok = false;
  for (const auto& [low, high] : configuration_.accepted_statuses)
    status_ok = status_ok || (response.status >= low && response.status <= high);
  if (!status_ok) {
    if (error) *error = kNetBadServerResponse;
    return false;
  }
  if (configuration_.accepted_media_types.empty()) return true;
  const std::string type = MediaTypeOf(response);
  for (const std::string& accepted : configuration_.accepted_media_types)
    if (AsciiLower(accepted) == type) return true;
  if (error) *error = kNetCannotDecodeContentData;
  return false;
}

std::shared_ptr<HttpTask> HttpSession::Start(HttpRequest request, Completion completion, ProgressHandler progress) {
  auto task = std::shared_ptr<HttpTask>(new HttpTask(next_task_identifier++));
  dispatch::Executor* queue = queue_;
  // The caller's callbacks often hold screens (a view controller waiting
  // for its answer): they are called and let go on the completion queue,
  // never on the network thread, where dropping the last reference to a
  // view would tear it down off the main thread. The network thread holds
  // them only through this box, which the completion empties.
  struct Callbacks {
    std::mutex mutex;
    Completion completion;
    ProgressHandler progress;
  };
  auto callbacks = std::make_shared<Callbacks>();
  callbacks->completion = std::move(completion);
  callbacks->progress = std::move(progress);
  const bool reports_progress = static_cast<bool>(callbacks->progress);
  // A task cancelled before its completion runs completes as cancelled,
  // even when its answer was already in: a caller that cancels on the
  // completion queue (a download the user stopped) is never handed the
  // answer afterwards.
  auto deliver = [queue, callbacks, task](HttpResponse response) {
    queue->Async(
        [callbacks, task, response = std::move(response)]() mutable {
          if (task->cancelled() && response.error != kNetCancelled) response = FailureResponse(kNetCancelled);
          Completion completion;
          ProgressHandler progress;
          {
            const std::lock_guard lock(callbacks->mutex);
            completion = std::exchange(callbacks->completion, nullptr);
            progress = std::exchange(callbacks->progress, nullptr);
          }
          if (completion) completion(response);
        },
        "network completion");
  };
  NetworkThread* thread = NetworkThread::Shared();
  if (!thread) {
    deliver(FailureResponse(kNetCannotConnectToHost));
    return task;
  }
  if (IsPlainHttp(request.url) && !(configuration_.allow_loopback_http && IsLoopbackURL(request.url))) {
    deliver(FailureResponse(kNetSecureConnectionRequired));
    return task;
  }
  HttpHeaders headers = configuration_.headers;
  headers.insert(headers.end(), request.headers.begin(), request.headers.end());
  request.headers = std::move(headers);
  if (configuration_.timeout > 0) request.timeout = configuration_.timeout;

  CurlTransfer::ProgressFunction on_progress;
  if (reports_progress) {
    auto last = std::make_shared<HttpProgress>();
    on_progress = [queue, callbacks, last](std::int64_t sent, std::int64_t to_send, std::int64_t received,
                                           std::int64_t to_receive) {
      const HttpProgress now{sent, to_send, received, to_receive};
      if (now.sent == last->sent && now.to_send == last->to_send && now.received == last->received &&
          now.to_receive == last->to_receive)
        return;
      *last = now;
      queue->Async(
          [callbacks, now] {
            ProgressHandler progress;
            {
              const std::lock_guard lock(callbacks->mutex);
              progress = callbacks->progress;
            }
            if (progress) progress(now);
          },
          "network progress");
    };
  }
  {
    const std::lock_guard lock(tracker_->mutex);
    tracker_->running.push_back(task);
  }
  Job job;
  job.task = task;
  job.transfer = std::make_unique<CurlTransfer>(*CurlLibraryTable().get(), std::move(request), &task->cancelled_,
                                                std::move(on_progress));
  job.finish = [tracker = tracker_, raw = task.get(), deliver,
                session = this](HttpResponse response) {
    int error = kNetOk;
    if (response.ok() && !session->Accepts(response, &error)) {
      response.error = error;
      response.error_description = DescriptionOfError(error);
    }
    deliver(std::move(response));
    tracker->Release(raw);
  };
  thread->Add(std::move(job));
  return task;
}

}  // namespace platform::net
