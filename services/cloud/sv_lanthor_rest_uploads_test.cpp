/*
 * Runs the client's three uploads against a local test server and checks both what callers hear
 * and what the server received. The fixture trusts the server's certificate, seeds one asset and
 * waits for discovery, because uploads are refused before that. Callbacks fill a shared promise
 * with a Result, and the test thread waits for it with a time limit. The server's record of
 * requests and parts is then compared with expected values, or with what curl sends for the same
 * files. Most tests end by checking that no body file stayed on disk.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/files.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "services/cloud/sv_lanthor_rest_client.h"
#include "services/cloud/sv_services_constants.h"
#include "tests/support/test_server.h"

namespace folivo {
namespace uploads_test {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TestServer;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using Constants = SVLanthorRestClientConstants;

// Runs a command and returns its standard output, or "" if the pipe cannot be opened. The exit
// status is dropped, so a failing command shows only through its output.
std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// One shape for the outcome of any upload. The defaults double as the timeout answer: status -1
// without an error differs from a call that failed before sending, which reports 0.
struct Result {
  bool success = false;
  long status = -1;
  std::optional<platform::Error> error;
  // For a new document these are the id and the name the service chose; the other uploads fill at
  // most the first.
  std::optional<std::string> first, second;
};

Result Succeeded() {
  Result result;
  result.success = true;
  return result;
}

// Each test gets its own server, client and sample file.
class LanthorUploads : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // This setting is shared by the whole process, so it is made before the client's first request
    // and removed again in TearDown.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    client_ = std::make_unique<SVLanthorRestClient>(server_.origin() + "/api/", "client-7",
                                                    SVLanthorRestClient::Options{&queue_});
    // The seeded asset has the name and parent that the tests upload with, which forces the
    // service to rename a new document.
    Post("/_seed", R"({"assets": [{"id": "f1", "name": "taken.pdf", "parent_id": "root-id"}]})");
    // Both callbacks release the wait, so a failed discovery shows up as failing uploads instead
    // of a test that hangs.
    std::promise<void> found;
    client_->getBaseURLsWithSuccess([&found](const std::string&) { found.set_value(); },
                                    [&found](const platform::Error&) { found.set_value(); });
    found.get_future().wait();
    folder_ = fs::path(std::getenv("XDG_CACHE_HOME")) / "uploads-test";
    fs::create_directories(folder_);
    pdf_ = folder_ / "taken.pdf";
    // The file is 9 + 200000 + 7 = 200016 bytes long, which gives the progress test a known lower
    // bound.
    std::ofstream(pdf_, std::ios::binary) << std::string("%PDF-1.4\n") + std::string(200000, '\x01') + "\n%%EOF\n";
  }
  // GoogleTest calls this after a skipped SetUp as well; folder_ is then still empty and there is
  // nothing to remove.
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    fs::remove_all(folder_);
  }

  // Talks to the server directly, past the client under test, with whatever method is given.
  platform::net::HttpResponse Post(const std::string& path, const std::string& body, const std::string& method = "POST") {
    platform::net::HttpRequest request;
    request.method = method;
    request.url = server_.origin() + path;
    request.body = body;
    return platform::net::HttpClient::Send(request);
  }
  // Fetches the server's list of received uploads, which grows over a test, so it has to be read
  // again after each new upload.
  Value Uploads() { return *platform::settings::ParseJson(Post("/_uploads", "", "GET").body); }
  // The reference points into the value passed in. Keep the result of Uploads() in a variable for
  // as long as the upload or its parts are in use.
  const Dictionary& UploadAt(const Value& uploads, std::size_t i) { return **(**uploads.array())[i].dictionary(); }
  static const Array& PartsOf(const Dictionary& upload) { return **upload.at("parts").array(); }
  static const Dictionary& Part(const Dictionary& upload, std::size_t i) { return **PartsOf(upload)[i].dictionary(); }

  // Shares its promise with the success callback. A promise can be set only once, so a call that
  // reported both ways would throw.
  SVRestFailure Failure(std::shared_ptr<std::promise<Result>> p) {
    return [p](long status, const SVRestDetail&, const std::optional<platform::Error>& error) {
      p->set_value({false, status, error, {}, {}});
    };
  }
  // Can be used once per promise, because get_future throws the second time. After 30 seconds it
  // gives the default Result; the callbacks hold the promise too, so a late one still has
  // somewhere to write.
  static Result Get(const std::shared_ptr<std::promise<Result>>& p) {
    auto future = p->get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {};
    return future.get();
  }
  // Passes a marked bookmark string along with each upload so that a test can look for it in the
  // requests.
  Result PostAsset(const fs::path& path, std::int64_t page, const std::optional<std::string>& description = {},
                   SVRestProgress progress = {}) {
    auto p = std::make_shared<std::promise<Result>>();
    client_->postAssetFromPath(
        path.string(), "root-id", page, std::string("[{\"bookmark\": \"secret-bookmark\"}]"), description,
        std::move(progress), token_,
        [p](const std::optional<std::string>& id, const std::optional<std::string>& renamed) {
          p->set_value({true, 0, std::nullopt, id, renamed});
        },
        Failure(p));
    return Get(p);
  }
  // Bodies wait on disk in the cache folder, never in the runtime folder
  // (memory on a desktop).
  bool UploadsFolderEmpty() const {
    // A folder that was never made counts as empty.
    const fs::path uploads = fs::path(platform::files::CachesFolder()) / Constants::lanthorTempUploadsPath;
    return (!fs::exists(uploads) || fs::is_empty(uploads)) &&
           !fs::exists(fs::path(platform::files::TemporaryFolder()) / Constants::lanthorTempUploadsPath);
  }

  TestServer server_{{"file_service", true, 200, 120, "tests/support/test_server.py"}};
  // Declared before client_ and so destroyed after it, which matters because the client is given a
  // pointer to this queue.
  platform::dispatch::DispatchQueue queue_{"uploads test"};
  std::unique_ptr<SVLanthorRestClient> client_;
  const std::optional<std::string> token_ = std::string("at-1");
  fs::path folder_, pdf_;
};

// Covers the metadata, the file part, the headers and the renamed answer of a new document.
TEST_F(LanthorUploads, NewDocumentsSendMetadataAndFile) {
  const struct {
    // Page 0 has its own row because it is a real page and must be sent, while -1 must leave the
    // key out.
    std::int64_t page;
    std::optional<Value> sent_page;
  } rows[] = {{-1, std::nullopt}, {0, Value(0)}, {7, Value(7)}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Result result = PostAsset(pdf_, rows[i].page);
    ASSERT_TRUE(result.success) << i;
    EXPECT_TRUE(result.first && result.first->starts_with("asset-"));
    // The folder held that name: the service's choice comes back.
    EXPECT_EQ(result.second, "taken (1).pdf");
    // Each pass adds one upload, so row i is found at index i.
    const auto uploads = Uploads();
    const Dictionary& upload = UploadAt(uploads, i);
    ASSERT_EQ(PartsOf(upload).size(), 2u);
    const Dictionary& metadata = Part(upload, 0);
    EXPECT_EQ(metadata.at("name"), Value("metadata"));
    EXPECT_EQ(metadata.at("type"), Value("application/vnd.quendal.cirrion+json"));
    const std::string text = *metadata.at("text").string();
    // The server reports the part's length header as text, hence the comparison with a string.
    EXPECT_EQ(metadata.at("length"), Value(std::to_string(text.size())));
    Dictionary expected{{"name", "taken.pdf"}, {"parent_id", "root-id"}, {"on_dup_name", "auto_rename"}};
    if (rows[i].sent_page) expected["last_pagenum"] = *rows[i].sent_page;
    EXPECT_EQ(platform::settings::ParseJson(text), Value(expected)) << text;
    const Dictionary& file = Part(upload, 1);
    EXPECT_EQ(file.at("filename"), Value("taken.pdf"));
    EXPECT_EQ(file.at("type"), Value("application/pdf"));
    // Hashes the file on disk independently, so equal sums show that the contents arrived
    // unchanged.
    EXPECT_EQ(file.at("sha256"), Value(Shell("sha256sum '" + pdf_.string() + "' | cut -c1-64 | tr -d '\\n'")));
  }
  const auto requests = server_.Requests();
  for (const auto& request : requests) {
    // Checked on all requests, before the path filter, so the bookmarks cannot slip out in another
    // call either.
    EXPECT_EQ(request.body.find("secret-bookmark"), std::string::npos);
    if (request.path != "/upload/assets") continue;
    EXPECT_EQ(request.headers.at("authorization"), "Bearer at-1");
    EXPECT_EQ(request.headers.at("accept"), Constants::acceptHeaderValueVersion1);
    EXPECT_EQ(request.headers.at("x-api-client-id"), "client-7");
    EXPECT_TRUE(request.headers.at("content-type").starts_with("multipart/form-data; boundary="));
  }
  EXPECT_TRUE(UploadsFolderEmpty());
  // The token and the other headers belong to the single call and must not stay in the client's
  // shared serializer.
  EXPECT_TRUE(client_->requestSerializer().headers.empty());
}

// Replacing contents takes one request without a page and two with one.
TEST_F(LanthorUploads, ReplacementsWriteTheirPageIndexOnlyWhenKnown) {
  for (const std::int64_t page : {std::int64_t{-1}, std::int64_t{4}}) {
    // The requests made so far give the index of this pass's PUT, so requests[before] is the
    // upload and requests[before + 1] the metadata call.
    const std::size_t before = server_.Requests().size();
    auto p = std::make_shared<std::promise<Result>>();
    client_->putAsset("f1", pdf_.string(), page, std::nullopt, token_, {},
                      [p](const std::optional<std::string>& value) { p->set_value({true, 0, std::nullopt, value, {}}); },
                      Failure(p));
    const Result result = Get(p);
    ASSERT_TRUE(result.success) << page;
    EXPECT_FALSE(result.first);
    const auto requests = server_.Requests();
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(requests.size(), before + 1);
    EXPECT_EQ(requests[before].method, "PUT");
    EXPECT_EQ(requests[before].raw_path, "/upload/assets/f1");
    EXPECT_NE(requests[before].headers.at("accept"), Constants::acceptHeaderValueVersion1);
    if (page < 0) {
      EXPECT_EQ(requests.size(), before + 1);  // no "last_pagenum" -1
    } else {
      ASSERT_EQ(requests.size(), before + 2);
      EXPECT_EQ(requests[before + 1].raw_path, "/api/assets/f1/metadata/last_pagenum");
      EXPECT_EQ(platform::settings::ParseJson(requests[before + 1].body),
                Value(Dictionary{{"value", 4}, {"on_dup_name", "error"}}));
    }
  }
  const auto uploads = Uploads();
  // A replacement sends the file alone, without a metadata part.
  EXPECT_EQ(PartsOf(UploadAt(uploads, 0)).size(), 1u);
  EXPECT_TRUE(UploadsFolderEmpty());
}

// An answer must be an object with the stored id; anything else is a parsing failure.
TEST_F(LanthorUploads, UnmanagedFilesAnswerTheirStoredID) {
  const struct {
    std::optional<std::string> control_body;
    // The row without a control body comes first, so it runs before any answer is overridden.
    bool success;
  } rows[] = {{std::nullopt, true}, {std::string(R"({"id": "x"})"), false}, {std::string("[]"), false}};
  for (const auto& row : rows) {
    if (row.control_body) server_.Control({{"body", *row.control_body}});
    auto p = std::make_shared<std::promise<Result>>();
    client_->postUnmanagedFile(pdf_.string(), token_,
                               [p](const std::string& id) { p->set_value({true, 0, std::nullopt, id, {}}); },
                               Failure(p));
    const Result result = Get(p);
    EXPECT_EQ(result.success, row.success);
    if (row.success) {
      EXPECT_TRUE(result.first && result.first->starts_with("sc-"));
    } else {
      // The server did answer, but a body that cannot be used is reported with status 0.
      EXPECT_EQ(result.status, 0);
      ASSERT_TRUE(result.error);
      EXPECT_EQ(result.error->code(), SVServicesConstants::servicesErrorCode_JSONParsingFailure);
    }
    EXPECT_EQ(server_.Requests().back().headers.at("accept"), Constants::acceptHeaderValueVersion1);
  }
  EXPECT_TRUE(UploadsFolderEmpty());
}

// Sends the same three uploads through the client and through curl, then compares the parts the
// server read.
TEST_F(LanthorUploads, BodiesReadAsCurlsFormsDo) {
  if (Shell("command -v curl").empty()) GTEST_SKIP() << "curl is not installed";
  // Without an extension the client finds no media type; the curl call below shows that the part
  // must then read as application/octet-stream.
  std::ofstream(folder_ / "noext", std::ios::binary) << "plain bytes";
  ASSERT_TRUE(PostAsset(pdf_, 3).success);
  auto p = std::make_shared<std::promise<Result>>();
  client_->putAsset("f1", (folder_ / "noext").string(), -1, std::nullopt, token_, {},
                    [p](const std::optional<std::string>&) { p->set_value(Succeeded()); }, Failure(p));
  ASSERT_TRUE(Get(p).success);
  auto q = std::make_shared<std::promise<Result>>();
  client_->postUnmanagedFile(pdf_.string(), token_, [q](const std::string&) { q->set_value(Succeeded()); }, Failure(q));
  ASSERT_TRUE(Get(q).success);

  const auto ours = Uploads();
  // Curl gets the very metadata text that the client sent, so the two metadata parts can be
  // compared byte for byte.
  const std::string metadata = *Part(UploadAt(ours, 0), 0).at("text").string();
  std::ofstream(folder_ / "metadata.json", std::ios::binary) << metadata;
  const std::string curl = "cd '" + folder_.string() + "' && curl -s -o /dev/null --cacert '" + server_.ca_file() +
                           "' -H 'Authorization: Bearer at-1' ";
  Shell(curl + "-F 'metadata=<metadata.json;type=application/vnd.quendal.cirrion+json' "
               "-F 'file=@taken.pdf;type=application/pdf' " + server_.origin() + "/upload/assets");
  Shell(curl + "-X PUT -F 'file=@noext;type=application/octet-stream' " + server_.origin() + "/upload/assets/f1");
  Shell(curl + "-F 'file=@taken.pdf;type=application/pdf' " + server_.origin() + "/upload/unmanaged");
  const auto all = Uploads();
  // The client's three uploads come first and curl's follow in the same order, so upload i is
  // paired with i + 3.
  ASSERT_EQ((*all.array())->size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Array& mine = PartsOf(UploadAt(all, i));
    const Array& theirs = PartsOf(UploadAt(all, i + 3));
    ASSERT_EQ(mine.size(), theirs.size()) << i;
    for (std::size_t k = 0; k < mine.size(); ++k) {
      Dictionary a = **mine[k].dictionary(), b = **theirs[k].dictionary();
      // The client gives a length on the metadata part only. That is checked here, and then the
      // key is dropped from both sides so that the rest can be compared.
      EXPECT_TRUE(a.at("length").is_null() == (a.at("name") != Value("metadata"))) << i;
      a.erase("length");
      b.erase("length");
      EXPECT_EQ(Value(a), Value(b)) << i << " " << k;
    }
  }
}

// Two uploads run side by side, followed by calls that fail at different stages.
TEST_F(LanthorUploads, EachUploadReportsItsOwnProgressAndFailuresLeaveNothing) {
  // Progress callbacks run away from the test thread and write to the same map, so each access
  // takes this lock.
  std::mutex mutex;
  std::map<int, std::int64_t> totals;
  auto p1 = std::make_shared<std::promise<Result>>(), p2 = std::make_shared<std::promise<Result>>();
  // Both uploads start before either is waited for, which would expose a counter or body file
  // shared between them.
  for (const auto& [n, p] : {std::pair{1, p1}, std::pair{2, p2}})
    client_->postAssetFromPath(
        pdf_.string(), "root-id", -1, std::nullopt, std::nullopt,
        [&mutex, &totals, n = n](std::int64_t, std::int64_t total, std::int64_t) {
          const std::lock_guard lock(mutex);
          totals[n] = total;
        },
        token_, [p = p](const std::optional<std::string>&, const std::optional<std::string>&) { p->set_value(Succeeded()); },
        Failure(p));
  ASSERT_TRUE(Get(p1).success);
  ASSERT_TRUE(Get(p2).success);
  {
    const std::lock_guard lock(mutex);
    // The total covers the whole multipart body and so exceeds the file's filler. Both uploads
    // have the same file and metadata, hence equal totals.
    EXPECT_GT(totals[1], 200000);
    EXPECT_EQ(totals[1], totals[2]);
  }
  // No token: nothing written or sent. A refused upload leaves no body file.
  const std::size_t before = server_.Requests().size();
  auto none = std::make_shared<std::promise<Result>>();
  client_->postUnmanagedFile(pdf_.string(), std::nullopt, [none](const std::string&) { none->set_value(Succeeded()); },
                             Failure(none));
  const Result refused = Get(none);
  EXPECT_FALSE(refused.success);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->domain(), SVServicesConstants::servicesNetworkErrorDomain);
  // An unchanged count shows that the call without a token never reached the server.
  EXPECT_EQ(server_.Requests().size(), before);
  server_.Control({{"status", 507}});
  const Result full = PostAsset(pdf_, -1);
  EXPECT_FALSE(full.success);
  // A status from the server is passed through as it is, unlike failures found before sending.
  EXPECT_EQ(full.status, 507);
  // The file part cannot be appended, so Upload removes the body it had begun and reports status
  // 0.
  const Result missing = PostAsset(folder_ / "missing.pdf", -1);
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.status, 0);
  EXPECT_TRUE(UploadsFolderEmpty());
}

// Two uploads of the same file differ only in their descriptions, and just the named one may stop.
TEST_F(LanthorUploads, CancellingByDescriptionStopsThatUploadOnly) {
  // The delay keeps both uploads unfinished while the cancel call is made.
  server_.Control({{"delay", 1.5}});
  std::atomic<int> cancelled_failures{0};
  auto kept = std::make_shared<std::promise<Result>>();
  auto cancelled = std::make_shared<std::promise<Result>>();
  // The success callback leaves the promise unset. If the cancel had no effect, Get would time out
  // and return no error, and the assertion on the error would fail.
  client_->postAssetFromPath(pdf_.string(), "root-id", -1, std::nullopt, std::string("upload one"), {}, token_,
                             [](const std::optional<std::string>&, const std::optional<std::string>&) {},
                             Failure(cancelled));
  client_->postAssetFromPath(pdf_.string(), "root-id", -1, std::nullopt, std::string("upload two"), {}, token_,
                             [kept](const std::optional<std::string>&, const std::optional<std::string>&) {
                               kept->set_value(Succeeded());
                             },
                             Failure(kept));
  client_->cancelPostAssetTaskWithDescription("upload one");
  const Result one = Get(cancelled);
  EXPECT_FALSE(one.success);
  ASSERT_TRUE(one.error);
  // Cancelling still calls failure, with an error code of its own, so the caller is not left
  // waiting.
  EXPECT_EQ(one.error->code(), platform::net::kNetCancelled);
  server_.Control({});
  EXPECT_TRUE(Get(kept).success);
  // The cancelled upload has to remove its body file just like the finished one.
  EXPECT_TRUE(UploadsFolderEmpty());
}

}  // namespace
}  // namespace uploads_test
}  // namespace folivo
