/*
 * Sends real requests through HttpSession to a TestServer made for each test and checks the error,
 * status, body, fields and progress that come back. SendAndWait blocks the test's thread on a
 * future that the completion fills from the session's queue; tests about cancelling or threads
 * call Start themselves. The fixture puts the server's CA file in the user defaults before a
 * request goes out and takes it away afterwards. The last test does without the fixture, as it
 * needs no server.
 */
#include "platform/net/http_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "tests/support/test_server.h"

namespace platform::net {
namespace {

using folivo::testing::TestServer;
using settings::UserDefaults;

// Starts the request and waits for its completion, 30 seconds at most.
HttpResponse SendAndWait(HttpSession& session, HttpRequest request, std::vector<HttpProgress>* progress = nullptr,
                         std::shared_ptr<HttpTask>* started = nullptr) {
  // Shared with the completion, so that one arriving after the wait was given up still has a
  // promise to fill.
  auto promise = std::make_shared<std::promise<HttpResponse>>();
  std::future<HttpResponse> done = promise->get_future();
  // Progress and completion run on one queue, and the completion empties the session's hold on
  // this handler. Once the future is ready nothing more is pushed, and the caller may read the
  // vector without a lock.
  auto on_progress = [progress](const HttpProgress& p) { progress->push_back(p); };
  auto task = session.Start(std::move(request), [promise](const HttpResponse& r) { promise->set_value(r); },
                            progress ? HttpSession::ProgressHandler(on_progress) : HttpSession::ProgressHandler());
  if (started) *started = task;
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // A request that never completes comes back as kNetUnknown, so the test fails on its
    // expectation instead of hanging.
    HttpResponse none;
    none.error = kNetUnknown;
    return none;
  }
  return done.get();
}

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once, but TearDown still runs, with folder_ empty and so nothing to
    // remove.
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    UserDefaults::Standard().SetObject(kCAFileSetting, server_.ca_file());
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("folivo-session-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    UserDefaults::Standard().RemoveObject(kCAFileSetting);
    std::filesystem::remove_all(folder_);
  }
  // The time-out is in seconds and holds as given while the session's configuration leaves its own
  // at 0; a larger one there would replace it.
  HttpRequest Get(const std::string& path, double timeout = 10) {
    HttpRequest request;
    request.url = server_.origin() + path;
    request.timeout = timeout;
    return request;
  }

  // Each test gets a new fixture object and with it a new server, so the request counts that tests
  // expect start from zero.
  TestServer server_{{"", true, 100, 90, "tests/support/test_server.py"}};
  std::filesystem::path folder_;
};

TEST_F(Sessions, StatusesOutsideTheAcceptedRangesAreErrorsThatKeepTheAnswer) {
  HttpSession::Configuration configuration;
  // Both ends belong to the range: 304 is still an answer and 305 the first error above it.
  configuration.accepted_statuses = {{200, 304}};
  HttpSession session(configuration);
  const struct {
    int status;
    int error;
  } rows[] = {{200, kNetOk}, {299, kNetOk}, {300, kNetOk}, {304, kNetOk}, {305, kNetBadServerResponse},
              {401, kNetBadServerResponse}, {503, kNetBadServerResponse}};
  for (const auto& row : rows) {
    server_.Control({{"status", row.status}});
    const HttpResponse got = SendAndWait(session, Get("/status"));
    EXPECT_EQ(got.error, row.error) << row.status;
    EXPECT_EQ(got.status, row.status);
    // By the rules of HTTP a 304 carries no body, so there is none to compare.
    if (row.status != 304) {
      EXPECT_EQ(got.body, "controlled") << row.status;
    }
  }
}

TEST_F(Sessions, FailuresMapToTheClientCodes) {
  HttpSession session({});
  // The answer would take 3 seconds and the request gives up after 0.3. The delay stays in force
  // for /held below, which leaves time to cancel it.
  server_.Control({{"delay", 3}});
  EXPECT_EQ(SendAndWait(session, Get("/silent", 0.3)).error, kNetTimedOut);

  // Cancelled while the server holds its answer back: the one completion says so.
  std::shared_ptr<HttpTask> task;
  auto promise = std::make_shared<std::promise<HttpResponse>>();
  auto count = std::make_shared<std::atomic<int>>(0);
  task = session.Start(Get("/held"), [promise, count](const HttpResponse& r) {
    // Setting a promise twice throws; counting first lets a second completion show up in the count
    // checked at the end.
    if ((*count)++ == 0) promise->set_value(r);
  });
  // /silent was the first request and /held is the second: the cancel must hit a transfer the
  // server already has, not one still waiting to be sent.
  ASSERT_TRUE(server_.WaitForRequests(2));
  task->Cancel();
  // The second call finds the flag already set and returns, and must not cause another completion.
  task->Cancel();
  auto done = promise->get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(done.get().error, kNetCancelled);

  server_.Control({});
  UserDefaults::Standard().RemoveObject(kCAFileSetting);
  const HttpResponse untrusted = SendAndWait(session, Get("/"));
  EXPECT_EQ(untrusted.error, kNetServerCertificateUntrusted);
  EXPECT_EQ(untrusted.error_description, "The server's certificate is not trusted.");
  // Checked last, after another whole request, so that a stray second completion has had time to
  // arrive.
  EXPECT_EQ(count->load(), 1);
}

// Completions wait here until the test runs them, as a busy main loop
// holds an answer that came in while the user pressed Cancel.
class HeldQueue final : public dispatch::Executor {
 public:
  // Runs on the network thread when an answer is in; the label is not needed here.
  void Async(std::function<void()> task, std::string) override {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    arrived_.notify_all();
  }
  bool WaitForOne() {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [this] { return !tasks_.empty(); });
  }
  // The tasks are taken out under the lock and run without it, so a task may itself call Async
  // without a deadlock.
  void RunAll() {
    std::vector<std::function<void()>> tasks;
    {
      const std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (const auto& task : tasks) RunTask(task, "held completion");
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::function<void()>> tasks_;
};

TEST_F(Sessions, AnAnswerAlreadyInIsNotDeliveredOnceCancelled) {
  // Declared before the session so that it outlives it: the session's destructor waits for the
  // network thread, which may still be handing over a completion.
  HeldQueue queue;
  HttpSession::Configuration configuration;
  configuration.completion_queue = &queue;
  HttpSession session(configuration);
  for (const bool cancel : {true, false}) {
    std::optional<HttpResponse> got;
    auto task = session.Start(Get("/"), [&got](const HttpResponse& r) { got = r; });
    ASSERT_TRUE(queue.WaitForOne());
    // The answer is already in the queue. The delivery looks at the flag only when it runs, so a
    // cancel here still turns a good answer into kNetCancelled; the second round, without it, gets
    // the answer.
    if (cancel) task->Cancel();
    queue.RunAll();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->error, cancel ? kNetCancelled : kNetOk) << "cancelled: " << cancel;
    EXPECT_EQ(got->ok(), !cancel);
  }
}

TEST_F(Sessions, MediaTypesAndFieldsBothWays) {
  HttpSession::Configuration configuration;
  configuration.headers = {{"X-Api-Client-Id", "reader"}};
  configuration.accepted_media_types = {"application/json"};
  HttpSession session(configuration);
  HttpRequest request = Get("/fields");
  request.headers = {{"Accept", "application/json"}};
  const HttpResponse got = SendAndWait(session, request);
  EXPECT_EQ(got.error, kNetCannotDecodeContentData);  // the server says text/plain
  EXPECT_EQ(got.status, 200);
  // Only the start is compared, as a charset may follow the type; the session too cuts the type at
  // the semicolon before it compares.
  EXPECT_EQ(got.Header("Content-Type").rfind("text/plain", 0), 0u);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.at("x-api-client-id"), "reader");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
}

// The answer states a length, but no body follows. A client that waited for one would run into the
// 10 second time-out instead of ending well.
TEST_F(Sessions, AHeadRequestEndsWithTheFields) {
  HttpSession session({});
  HttpRequest head = Get("/head");
  head.method = "HEAD";
  const HttpResponse got = SendAndWait(session, head);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(got.status, 200);
  EXPECT_TRUE(got.body.empty());
  EXPECT_FALSE(got.Header("content-length").empty());
}

TEST_F(Sessions, PlainHttpIsRefusedUnlessToThisMachineByChoice) {
  TestServer plain({"", false, 10, 60, "tests/support/test_server.py"});
  if (!plain.skip_reason().empty()) GTEST_SKIP() << plain.skip_reason();
  HttpRequest request;
  request.url = plain.origin() + "/clear";
  HttpSession strict({});
  EXPECT_EQ(SendAndWait(strict, request).error, kNetSecureConnectionRequired);
  // The refusal comes before the job reaches the network thread, so the server must have seen
  // nothing.
  EXPECT_TRUE(plain.Requests().empty());
  HttpSession::Configuration configuration;
  configuration.allow_loopback_http = true;
  HttpSession loopback(configuration);
  EXPECT_TRUE(SendAndWait(loopback, request).ok());
  EXPECT_EQ(plain.Requests().size(), 1u);
}

TEST_F(Sessions, DownloadsAndUploadsGoThroughFilesWithProgress) {
  HttpSession session({});
  server_.Control({{"body_size", 300000}});
  HttpRequest download = Get("/file");
  download.download_file = (folder_ / "got.bin").string();
  download.max_response_bytes = 1000;  // the limit is of bodies kept in memory
  std::vector<HttpProgress> progress;
  const HttpResponse got = SendAndWait(session, download, &progress);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_TRUE(got.body.empty());
  EXPECT_EQ(std::filesystem::file_size(folder_ / "got.bin"), 300000u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "got.bin.part"));
  ASSERT_FALSE(progress.empty());
  // Reports are queued before the completion, so the last one is here by now and must show the
  // whole size.
  EXPECT_EQ(progress.back().received, 300000);

  // An error answer comes back in the body and leaves the file as it was.
  server_.Control({{"status", 404}});
  // The same request again, now answered with an error. Its 10 byte body is kept in memory, within
  // the limit of 1000.
  const HttpResponse missing = SendAndWait(session, download);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "controlled");
  EXPECT_EQ(std::filesystem::file_size(folder_ / "got.bin"), 300000u);

  server_.Control({});
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before the upload reads it.
  std::ofstream(folder_ / "up.txt") << std::string(200000, 'u');
  HttpRequest upload = Get("/upload");
  upload.method = "PUT";
  upload.body_file = (folder_ / "up.txt").string();
  // Reports left from the download would let the check for an empty list pass without any from the
  // upload.
  progress.clear();
  ASSERT_TRUE(SendAndWait(session, upload, &progress).ok());
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "PUT");
  EXPECT_EQ(requests.back().body, std::string(200000, 'u'));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().sent, 200000);
  EXPECT_EQ(progress.back().to_send, 200000);
}

TEST_F(Sessions, ManyAtOnceEachCompleteOnceAndTheSessionWaitsForItsOwn) {
  std::atomic<int> completed{0};
  {
    HttpSession session({});
    for (int i = 0; i < 20; ++i)
      session.Start(Get("/many/" + std::to_string(i)), [&completed](const HttpResponse& r) {
        // How many requests end before the session goes is a matter of timing, so an answer and a
        // cancellation count alike.
        if (r.ok() || r.error == kNetCancelled) ++completed;
      });
  }
  // The destructor cancelled what had not ended; every completion still comes, once.
  for (int i = 0; i < 2000 && completed.load() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(completed.load(), 20);
}

// A caller's callbacks often hold a screen waiting for its answer: what
// they hold is let go on the completion queue, where they are called,
// never on the network thread (a view torn down there aborts the web
// engine). Nothing listens on port 9, so each request ends at once, and
// the network thread is done with its job while the queue runs.
TEST(SessionCallbacks, AreLetGoWhereTheyAreCalledNeverOnTheNetworkThread) {
  struct Witness {
    Witness(std::mutex& mutex, std::vector<std::thread::id>& ends) : mutex(mutex), ends(ends) {}
    // Runs on whichever thread drops the last reference, which is what the test wants to know.
    ~Witness() {
      const std::lock_guard lock(mutex);
      ends.push_back(std::this_thread::get_id());
    }
    std::mutex& mutex;
    std::vector<std::thread::id>& ends;
  };
  std::mutex mutex;
  std::vector<std::thread::id> ends, called;
  constexpr std::size_t kRequests = 60;
  HttpSession::Configuration configuration;
  // Without this the plain http address would be refused inside Start, and the network thread
  // would never hold a job.
  configuration.allow_loopback_http = true;
  HttpSession session(configuration);
  for (std::size_t i = 0; i < kRequests; ++i) {
    auto witness = std::make_shared<Witness>(mutex, ends);
    HttpRequest request;
    request.url = "http://127.0.0.1:9/";
    request.timeout = 10;
    // The test keeps no reference of its own.
    auto progress = [witness](const HttpProgress&) {};
    // The progress handler has copied the witness by now, so it can be moved; in the other order
    // that copy would be null.
    auto completion = [witness = std::move(witness), &mutex, &called](const HttpResponse&) {
      const std::lock_guard lock(mutex);
      called.push_back(std::this_thread::get_id());
    };
    session.Start(request, std::move(completion), std::move(progress));
  }
  for (int i = 0; i < 4000; ++i) {
    {
      const std::lock_guard lock(mutex);
      // Waits for the ends, not the calls: a witness goes only after its completion has returned.
      // The limit is 4000 turns of 5 ms, 20 seconds.
      if (ends.size() == kRequests) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::lock_guard lock(mutex);
  ASSERT_EQ(ends.size(), kRequests);
  ASSERT_EQ(called.size(), kRequests);
  // The queue does not tell its thread, so the threads that ran completions stand for it.
  for (const std::thread::id& end : ends)
    EXPECT_NE(std::find(called.begin(), called.end(), end), called.end()) << "let go off the completion queue";
}

}  // namespace
}  // namespace platform::net
