/*
 * Drives a real SVLanthorRestClient against a test server that records what arrives and can be
 * told what to answer. The fixture points the standard settings at the server's CA file, seeds the
 * server's store and runs discovery, so a test starts with the six URLs in place. Many tests are
 * tables: a row starts a call with callbacks from a RestWaiter, Get blocks until the outcome
 * arrives, and only then is the last recorded request compared with the row. That order matters,
 * because the request log and the client's serializer are shared by the calls of a test. Outcomes
 * arrive on the fixture's queue, progress on the network's thread.
 */
#include "services/cloud/sv_lanthor_rest_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/files.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "services/cloud/sv_services_constants.h"
#include "tests/support/test_server.h"

namespace folivo {
namespace rest_client_test {
namespace {

using folivo::testing::TestServer;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using Constants = SVLanthorRestClientConstants;

// Undoes percent encoding so that a path can be compared with the id it was built from. Each
// escape becomes one byte, not one character, so a two-byte UTF-8 letter comes back from two
// escapes. A plus sign stays a plus sign, as this is for paths and not for form data.
std::string Decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the sign: for "%2F" the size is 3 and i is 0, so 2 < 3 holds,
    // while in "%2" the sign is copied as it stands. The two characters must begin with a hex
    // digit, or std::stoi throws.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop's own increment then steps past the sign's place. For
      // "%2Fx" i goes from 0 to 2 to 3, where the x is read.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The raw path's segments, each decoded on its own.
std::vector<std::string> Segments(const std::string& raw_path) {
  std::vector<std::string> out;
  // Starts behind the leading slash, so no empty first segment is made.
  std::size_t start = 1;
  // The equality lets a path that ends in a slash yield a last, empty segment: for "/a/" start
  // becomes 3, the size, and an empty string is added. An empty path yields no segments at all.
  while (start <= raw_path.size()) {
    const std::size_t slash = raw_path.find('/', start);
    // Splitting comes before decoding, and the order is the point: "/api/assets/a%2Fb" gives api,
    // assets and a/b, while decoding first would give four segments and hide whether the id was
    // sent as one.
    out.push_back(Decoded(raw_path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a comparison with expected content fails instead of throwing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one call ended in.
struct RestOutcome {
  bool success = false;
  // Stays -1 after a success, since the success callbacks carry no status, and also when no
  // callback came. A failure before an answer reports 0, which can therefore be told apart.
  long status = -1;
  SVRestDetail detail;
  std::optional<platform::Error> error;
  // Filled by Text, and by the tests that adapt another callback to it: a bool becomes "yes" or
  // "no", and a callback without arguments becomes "done".
  std::optional<std::string> text;
  // None is itself a result for a listing: it means that the folder has not changed.
  std::optional<Dictionary> dictionary;
  std::optional<Value> value;
  Array results;
  std::optional<std::string> page_key, etag;
  bool flag = false;
};

// Turns the client's callbacks into a blocking result. One waiter serves one call: the caller
// passes a success and Failure(), and whichever runs fills the same promise. A promise takes a
// single value, so a call that reported twice would make set_value throw instead of passing
// unnoticed.
class RestWaiter {
 public:
  // Shared, so copies of a waiter captured by value in a callback fill the promise that the
  // original waits on.
  std::shared_ptr<std::promise<RestOutcome>> promise = std::make_shared<std::promise<RestOutcome>>();
  SVRestFailure Failure() const {
    // The promise is held by value in the callback, not through the waiter, so a callback that
    // comes late, after Get gave up and the waiter went out of scope, still has somewhere to
    // write.
    return [p = promise](long status, const SVRestDetail& detail, const std::optional<platform::Error>& error) {
      RestOutcome o;
      o.status = status;
      o.detail = detail;
      o.error = error;
      p->set_value(o);
    };
  }
  SVRestStringSuccess Text() const {
    return [p = promise](const std::optional<std::string>& text) {
      RestOutcome o;
      o.success = true;
      o.text = text;
      p->set_value(o);
    };
  }
  // Always stores a dictionary, even an empty one, so the presence of the field shows that this
  // callback ran.
  SVRestDictionarySuccess Dict() const {
    return [p = promise](const Dictionary& dictionary) {
      RestOutcome o;
      o.success = true;
      o.dictionary = dictionary;
      p->set_value(o);
    };
  }
  SVRestValueSuccess Val() const {
    return [p = promise](const std::optional<Value>& value) {
      RestOutcome o;
      o.success = true;
      o.value = value;
      p->set_value(o);
    };
  }
  SVRestSearchSuccess Search() const {
    return [p = promise](const Array& results, const std::optional<std::string>& key) {
      RestOutcome o;
      o.success = true;
      o.results = results;
      o.page_key = key;
      p->set_value(o);
    };
  }
  // Keeps listing and entity tag apart, because each may be none on its own: an unchanged folder
  // has a tag without a listing, and an untagged answer has a listing without a tag.
  SVRestListingSuccess Listing() const {
    return [p = promise](const std::optional<Dictionary>& listing, const std::optional<std::string>& etag) {
      RestOutcome o;
      o.success = true;
      o.dictionary = listing;
      o.etag = etag;
      p->set_value(o);
    };
  }
  // To be called once per waiter, since a promise hands out its future only once and throws the
  // second time.
  RestOutcome Get() const {
    auto future = promise->get_future();
    // The limit turns a callback that never comes into a failed test instead of a hanging one.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "no callback";
      // The empty outcome has success false and status -1, so the caller's own checks also fail
      // but have defined values to read.
      return {};
    }
    return future.get();
  }
};

// Gives each test its own server, queue and discovered client. A test replaces the empty store
// with its own assets through Seed, and may force an answer through the server's Control.
class LanthorRestClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // Must come before the first request, Seed's included, because the server's certificate is
    // checked against this CA file.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    // The master URL ends in a slash, and the path of discovery is appended to it, as in
    // /api/base_uris. Passing the queue makes callbacks run on the fixture's queue instead of the
    // process's queue of completions.
    client_ = std::make_unique<SVLanthorRestClient>(server_.origin() + "/api/", "client-7",
                                                    SVLanthorRestClient::Options{&queue_});
    Seed(Value(Dictionary{{"assets", Value(Array{})}}));
    std::promise<std::string> ims;
    // Both callbacks fill the promise, so a failed discovery ends the wait too, with the text
    // "failed" that no URL equals. Capturing the local by reference works because the next
    // statement blocks until one of them has run.
    client_->getBaseURLsWithSuccess([&ims](const std::string& url) { ims.set_value(url); },
                                    [&ims](const platform::Error&) { ims.set_value("failed"); });
    ims_ = ims.get_future().get();
  }
  // The standard settings outlive the test, so the CA file of this server must not remain for the
  // next one.
  void TearDown() override { platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting); }

  // Posts straight through HttpClient and not through the client under test, so preparing the
  // store neither depends on that client nor touches its serializer. Send returns the answer
  // itself, so the store is ready when this returns.
  void Seed(const Value& seed) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = server_.origin() + "/_seed";
    request.body = platform::settings::ToJson(seed);
    // A fatal assertion in a helper leaves only the helper: the test is marked failed, but its
    // body goes on.
    ASSERT_EQ(platform::net::HttpClient::Send(request).status, 200);
  }

  // Builds one asset of the server's store. The defaults describe an empty PDF, which is enough
  // for tests that look only at requests and metadata.
  static Value Asset(const std::string& id, const std::string& name, const std::string& parent,
                     const std::string& type = "application/pdf", const std::string& data = "") {
    // The size is taken from the data, so what the store lists agrees with what it serves: "docx
    // bytes" is listed with 10.
    return Value(Dictionary{{"id", id}, {"name", name}, {"parent_id", parent}, {"content_type", type},
                            {"size", static_cast<long>(data.size())}, {"modified", "2026-01-02T03:04:05"},
                            {"data", data}});
  }

  // The serializer between requests carries nothing of any request.
  void ExpectCleanSerializer() const {
    // Meaningful only once the request has been issued, so tests call it after the outcome is in.
    // A header left here would ride on the next request, for example an If-None-Match on a read
    // that never asked for one.
    const SVRequestSerializer serializer = client_->requestSerializer();
    EXPECT_TRUE(serializer.headers.empty());
    EXPECT_FALSE(serializer.json);
  }

  // The newest request the server has recorded. It names the request of a call only when that call
  // has ended and no other is under way. It returns a copy, so looking up an absent header with
  // brackets is harmless and gives an empty string.
  TestServer::Request Last() const {
    const auto requests = server_.Requests();
    // With nothing recorded an empty request is returned, since back() on an empty list is
    // undefined; the comparisons then fail in the ordinary way.
    return requests.empty() ? TestServer::Request{} : requests.back();
  }

  TestServer server_{{"file_service", true, 400, 120, "tests/support/test_server.py"}};
  // Declared before client_ and therefore destroyed after it. The client keeps a plain pointer to
  // the queue, so reversing the two would leave it pointing at a dead queue while it shuts down.
  // The server, declared first, outlives both.
  platform::dispatch::DispatchQueue queue_{"rest client test"};
  std::unique_ptr<SVLanthorRestClient> client_;
  std::string ims_;
  const std::optional<std::string> token_ = std::string("at-1");
};

// Each answer entry must land in its own field, so the six URLs are all different; two fields
// swapped by mistake would show. Discovery goes out before any token is needed, hence the check
// that no authorisation is sent.
TEST_F(LanthorRestClient, DiscoveryReplacesAllSixURLsOnce) {
  EXPECT_EQ(ims_, server_.origin() + "/ims/");
  EXPECT_EQ(client_->apiURL(), server_.origin() + "/api/");
  EXPECT_EQ(client_->uploadURL(), server_.origin() + "/upload/");
  EXPECT_EQ(client_->downloadURL(), server_.origin() + "/download/");
  EXPECT_EQ(client_->usersURL(), server_.origin() + "/users/");
  EXPECT_EQ(client_->sendURL(), server_.origin() + "/send/");
  EXPECT_EQ(client_->uiHelpersURL(), server_.origin() + "/ui/");
  TestServer::Request request = Last();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.raw_path, "/api/base_uris");
  EXPECT_EQ(request.headers["accept"], Constants::acceptHeaderValueVersion1);
  EXPECT_EQ(request.headers["x-api-client-id"], "client-7");
  EXPECT_EQ(request.headers.count("authorization"), 0u);
  ExpectCleanSerializer();
}

TEST_F(LanthorRestClient, DiscoveryWithUnusableBodiesKeepsTheURLs) {
  const std::string o = "https://x.test/";
  // Builds an answer that is complete except for the part under test. Its host differs from the
  // server's, so a URL wrongly taken over would be seen in the comparisons below.
  const auto body = [&o](const std::string& send_api, bool with_ims) {
    Dictionary d{{"api", o + "a/"}, {"upload", o + "u/"}, {"download", o + "d/"}, {"users", o + "s/"},
                 {"send_api", send_api}, {"ui_helpers", o + "h/"}};
    if (with_ims) d["ims"] = o + "i/";
    return platform::settings::ToJson(Value(d));
  };
  const struct {
    const char* name;
    std::string body;
  } rows[] = {
      {"send_api over http", body("http://x.test/send/", true)},
      {"no ims", body(o + "send/", false)},
      {"send_api a number", R"({"api":"https://a/","upload":"https://a/","download":"https://a/","ims":"https://a/",
                               "users":"https://a/","send_api":5,"ui_helpers":"https://a/"})"},
      {"an array", "[1,2]"},
      {"no body", ""},
  };
  for (const auto& row : rows) {
    // The seeded client already holds good URLs when the forced answer arrives, which makes this a
    // second discovery and lets the test see whether old values survive a bad one.
    server_.Control({{"body", row.body}});
    std::promise<std::optional<platform::Error>> done;
    client_->getBaseURLsWithSuccess([&done](const std::string&) { done.set_value(std::nullopt); },
                                    [&done](const platform::Error& e) { done.set_value(e); });
    // An empty optional stands for success here, so the assertion that follows fails when an
    // unusable body was accepted.
    const std::optional<platform::Error> error = done.get_future().get();
    ASSERT_TRUE(error) << row.name;
    EXPECT_EQ(error->domain(), SVServicesConstants::servicesErrorDomain) << row.name;
    EXPECT_EQ(error->code(), SVServicesConstants::servicesErrorCode_JSONParsingFailure) << row.name;
    // Checks that replacement is all or nothing. In the row without ims the api entry is well
    // formed, yet apiURL must not take it, because a half-replaced set would mix two services.
    EXPECT_EQ(client_->apiURL(), server_.origin() + "/api/") << row.name;
    EXPECT_EQ(client_->sendURL(), server_.origin() + "/send/") << row.name;
  }
}

// Walks the plain reads through one table. Each row holds the call, the path and Accept version it
// must produce, whether it carries the bearer token, and a check of the value handed to the
// success callback.
TEST_F(LanthorRestClient, ReadsSendTheirRequestsAndReadTheirAnswers) {
  Seed(Value(Dictionary{{"assets", Value(Array{Asset("f1", "a.pdf", "root-id")})}}));
  const std::string v1 = Constants::acceptHeaderValueVersion1, v2 = Constants::acceptHeaderValueVersion2;
  const struct {
    const char* name;
    std::function<void(const RestWaiter&)> call;
    std::string path, accept;
    bool bearer;
    std::function<void(const RestOutcome&)> check;
  } rows[] = {
      {"root id", [&](const RestWaiter& w) { client_->getRootIDForAccessToken(token_, w.Text(), w.Failure()); },
       "/api/root", v1, true, [](const RestOutcome& o) { EXPECT_EQ(o.text, "root-id"); }},
      {"system folders",
       [&](const RestWaiter& w) { client_->getSystemFoldersForAccessToken(token_, w.Dict(), w.Failure()); },
       "/api/system_folders", v2, true,
       [](const RestOutcome& o) { ASSERT_TRUE(o.dictionary); EXPECT_TRUE(o.dictionary->count("system_folders")); }},
      {"download token",
       [&](const RestWaiter& w) { client_->getDownloadTokenForAccessToken(token_, w.Text(), w.Failure()); },
       "/api/session/download_token", v1, true, [](const RestOutcome& o) { EXPECT_EQ(o.text, "dt-1"); }},
      {"connectors", [&](const RestWaiter& w) { client_->getConnectorUIHelpersWithSuccess(w.Dict(), w.Failure()); },
       "/ui/ui_helpers/connectors", v1, false,
       [](const RestOutcome& o) { ASSERT_TRUE(o.dictionary); EXPECT_TRUE(o.dictionary->count("connectors")); }},
      {"source",
       [&](const RestWaiter& w) {
         // The success callback takes a plain string, so a lambda adapts it to Text. It captures
         // the waiter by value and thereby shares the promise.
         client_->getSourceForAsset("f1", token_, [w](const std::string& s) { w.Text()(s); }, w.Failure());
       },
       "/api/assets/f1/metadata/source", v1, true, [](const RestOutcome& o) { EXPECT_EQ(o.text, "native"); }},
      {"rooted",
       [&](const RestWaiter& w) {
         // The flag is turned into text so that the row can use the common outcome; "yes" shows
         // both that the callback ran and that the value was true.
         client_->getRootedForAsset("f1", token_, [w](bool r) { w.Text()(r ? "yes" : "no"); }, w.Failure());
       },
       "/api/assets/f1/rooted", v1, true, [](const RestOutcome& o) { EXPECT_EQ(o.text, "yes"); }},
  };
  for (const auto& row : rows) {
    RestWaiter waiter;
    row.call(waiter);
    const RestOutcome outcome = waiter.Get();
    EXPECT_TRUE(outcome.success) << row.name;
    row.check(outcome);
    TestServer::Request request = Last();
    EXPECT_EQ(request.method, "GET") << row.name;
    EXPECT_EQ(request.raw_path, row.path) << row.name;
    EXPECT_EQ(request.headers["accept"], row.accept) << row.name;
    // An absent header reads as an empty string, so the connectors row, which takes no token,
    // asserts that none was sent.
    EXPECT_EQ(request.headers["authorization"], row.bearer ? "Bearer at-1" : "") << row.name;
    EXPECT_EQ(request.headers["x-api-client-id"], "client-7") << row.name;
    ExpectCleanSerializer();
  }
}

TEST_F(LanthorRestClient, ListingsRevalidateWithTheirEntityTag) {
  Seed(Value(Dictionary{{"assets", Value(Array{Asset("f1", "a.pdf", "root-id")})}}));
  RestWaiter first;
  // The first listing has no tag to offer, so the request must go out without If-None-Match and
  // the whole listing comes back.
  client_->listFolder("root-id", token_, std::nullopt, first.Listing(), first.Failure());
  const RestOutcome full = first.Get();
  ASSERT_TRUE(full.success);
  // Both are dereferenced below, which is why this is a fatal assertion.
  ASSERT_TRUE(full.dictionary && full.etag);
  const auto* members = full.dictionary->at("members").array();
  ASSERT_TRUE(members);
  EXPECT_EQ((*members)->size(), 1u);
  TestServer::Request request = Last();
  EXPECT_EQ(request.headers.count("if-none-match"), 0u);
  EXPECT_EQ(request.query, std::string("metadata=") + Constants::listingMetadata);
  ExpectCleanSerializer();

  RestWaiter second;
  // Sends the tag just received. The folder has not changed, so the server can answer 304, which
  // the client reports as success with no listing and the same tag. A caller must read a missing
  // listing as "keep what you have", not as an empty folder.
  client_->listFolder("root-id", token_, full.etag, second.Listing(), second.Failure());
  const RestOutcome unchanged = second.Get();
  EXPECT_TRUE(unchanged.success);
  EXPECT_FALSE(unchanged.dictionary);
  EXPECT_EQ(unchanged.etag, full.etag);
  EXPECT_EQ(Last().headers["if-none-match"], *full.etag);
  ExpectCleanSerializer();

  // A listing without an entity tag, and one whose body is not a listing.
  server_.Control({{"body", R"({"members": []})"}});
  RestWaiter untagged;
  client_->listFolder("root-id", token_, std::nullopt, untagged.Listing(), untagged.Failure());
  const RestOutcome no_tag = untagged.Get();
  EXPECT_TRUE(no_tag.success && no_tag.dictionary);
  EXPECT_FALSE(no_tag.etag);
  server_.Control({{"body", "[]"}});
  RestWaiter array;
  client_->listFolder("root-id", token_, std::nullopt, array.Listing(), array.Failure());
  const RestOutcome refused = array.Get();
  EXPECT_FALSE(refused.success);
  // Status 0 marks a failure found while reading the body, although the server did answer. The
  // same convention holds for the other reads and for the writes.
  EXPECT_EQ(refused.status, 0);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), SVServicesConstants::servicesErrorCode_JSONParsingFailure);
}

// Separates three kinds of bad answer to a read. A missing or mistyped id in a proper dictionary
// is success with none. A body that is no dictionary is a parsing failure with status 0. A refused
// status or media type is a network error with the server's status.
TEST_F(LanthorRestClient, UnusableBodiesAndStatuses) {
  const struct {
    const char* name;
    nlohmann::json control;
    bool success;
    std::optional<std::string> text;
    long status;
    std::optional<long> code;  // none: no error
  } rows[] = {
      {"id a number", {{"body", R"({"id": 5})"}}, true, std::nullopt, 0, std::nullopt},
      {"an array", {{"body", "[1]"}}, false, std::nullopt, 0, SVServicesConstants::servicesErrorCode_JSONParsingFailure},
      {"empty 304", {{"body", ""}, {"status", 304}}, false, std::nullopt, 0,
       SVServicesConstants::servicesErrorCode_JSONParsingFailure},
      {"305", {{"status", 305}}, false, std::nullopt, 305, platform::net::kNetBadServerResponse},
      {"403", {{"status", 403}}, false, std::nullopt, 403, platform::net::kNetBadServerResponse},
      {"text/html", {{"body", R"({"id": "x"})"}, {"content_type", "text/html"}}, false, std::nullopt, 200,
       platform::net::kNetCannotDecodeContentData},
  };
  for (const auto& row : rows) {
    server_.Control(row.control);
    RestWaiter waiter;
    // The root id read stands for the shared read path. An empty 304 gets past the status check
    // here but fails at parsing, because only a listing gives 304 a meaning of its own; 305 is
    // already refused by its status.
    client_->getRootIDForAccessToken(token_, waiter.Text(), waiter.Failure());
    const RestOutcome outcome = waiter.Get();
    EXPECT_EQ(outcome.success, row.success) << row.name;
    if (row.success) {
      EXPECT_EQ(outcome.text, row.text) << row.name;
      // Rows that succeed have no code, so they must leave before the code is dereferenced below.
      // A new row that fails must therefore name one.
      continue;
    }
    EXPECT_EQ(outcome.status, row.status) << row.name;
    // The response is passed along exactly when the status is not 0. The text/html row shows that
    // this holds for a 200 too: the answer arrived but its type was refused.
    EXPECT_EQ(outcome.detail.response.has_value(), row.status != 0) << row.name;
    ASSERT_TRUE(outcome.error) << row.name;
    EXPECT_EQ(outcome.error->code(), *row.code) << row.name;
    ExpectCleanSerializer();
  }
  // The rooted flag as a string is no flag; an empty answer to the write is success with none.
  server_.Control({{"body", R"({"rooted": "true"})"}});
  RestWaiter rooted;
  // If a string were taken for a flag, the callback would run and the outcome would be a success,
  // which the next check refuses.
  client_->getRootedForAsset("f1", token_, [rooted](bool) { rooted.Text()("flag"); }, rooted.Failure());
  const RestOutcome flag = rooted.Get();
  EXPECT_FALSE(flag.success);
  ASSERT_TRUE(flag.error);
  EXPECT_EQ(flag.error->code(), SVServicesConstants::servicesErrorCode_JSONParsingFailure);
  server_.Control({{"body", ""}});
  RestWaiter put;
  client_->putRootedForAsset("f1", false, token_, put.Text(), put.Failure());
  const RestOutcome written = put.Get();
  EXPECT_TRUE(written.success);
  EXPECT_FALSE(written.text);
  EXPECT_EQ(Last().method, "PUT");
  EXPECT_EQ(Last().headers["content-type"], Constants::contentTypeHeaderValue);
  // Bodies are compared after parsing, so spacing and the order of keys do not matter. It also
  // shows that the flag travels as a JSON boolean and not as text.
  EXPECT_EQ(platform::settings::ParseJson(Last().body), Value(Dictionary{{"rooted", false}}));
  ExpectCleanSerializer();
}

TEST_F(LanthorRestClient, WithoutATokenNothingIsSent) {
  // Counted after the fixture's own seeding and discovery, so the comparison at the end of the
  // test covers only the calls made here.
  const std::size_t before = server_.Requests().size();
  const std::optional<std::string> none;
  const std::vector<std::function<void(const RestWaiter&)>> calls = {
      [&](const RestWaiter& w) { client_->getRootIDForAccessToken(none, w.Text(), w.Failure()); },
      [&](const RestWaiter& w) { client_->listFolder("x", none, std::nullopt, w.Listing(), w.Failure()); },
      [&](const RestWaiter& w) { client_->postSearchWithJSONQuery(Value(Dictionary{}), none, w.Search(), w.Failure()); },
      [&](const RestWaiter& w) { client_->postFolderWithName("n", "p", none, w.Text(), w.Failure()); },
      [&](const RestWaiter& w) { client_->deleteAsset("x", false, none, w.Val(), w.Failure()); },
      [&](const RestWaiter& w) { client_->putMetadataWithKey("name", "x", false, "n", true, none, w.Text(), w.Failure()); },
      [&](const RestWaiter& w) { client_->deleteMetadataWithKey("last_access", {"x"}, none, w.Val(), w.Failure()); },
      [&](const RestWaiter& w) {
        client_->postPublicParcelWithAssetID("x", std::nullopt, std::nullopt, 1, "", none, w.Text(), w.Failure());
      },
      [&](const RestWaiter& w) {
        // An access token is given and the download token is missing: for a download it is the
        // latter that decides, so the call must fail like the others.
        client_->getAsset("x", "/nonexistent/x", {}, none, token_, [w] { w.Text()("done"); }, w.Failure());
      },
  };
  for (const auto& call : calls) {
    RestWaiter waiter;
    call(waiter);
    // The refusal must still come through the failure callback, so a caller that waits for an
    // outcome is not left hanging when nothing is sent.
    const RestOutcome outcome = waiter.Get();
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(outcome.detail.response || outcome.detail.body);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), SVServicesConstants::servicesNetworkErrorDomain);
    EXPECT_EQ(outcome.error->code(), SVServicesConstants::servicesErrorCode_authenticationFailure);
    ExpectCleanSerializer();
  }
  // Metadata of no assets asks nothing and still answers.
  RestWaiter metadata;
  // An empty list of ids is not an error: the failure has status 0 and no error, unlike a missing
  // token, which has one. Callers need that difference to avoid asking the user to sign in.
  client_->getMetadata(Array{"name"}, {}, std::nullopt, token_, metadata.Search(), metadata.Failure());
  const RestOutcome empty = metadata.Get();
  EXPECT_FALSE(empty.success);
  EXPECT_EQ(empty.status, 0);
  EXPECT_FALSE(empty.error);
  EXPECT_EQ(server_.Requests().size(), before);
}

TEST_F(LanthorRestClient, ConnectorDescriptionsBeforeDiscoverySendNothing) {
  // A second client, because the fixture's has been through discovery. This one has an empty UI
  // helpers URL, so there is no address to ask, and the call fails with status 0 and no error.
  SVLanthorRestClient fresh(server_.origin() + "/api/", "client-7", {&queue_});
  const std::size_t before = server_.Requests().size();
  RestWaiter waiter;
  fresh.getConnectorUIHelpersWithSuccess(waiter.Dict(), waiter.Failure());
  const RestOutcome outcome = waiter.Get();
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(server_.Requests().size(), before);
}

TEST_F(LanthorRestClient, IdsArriveWholeAsOneSegment) {
  // Each id would change the request if it were pasted into the path unescaped: a slash adds a
  // segment, a question mark or hash ends the path, dots may be folded away, and a bare percent
  // sign reads as the start of an escape.
  const std::vector<std::string> ids = {"a/b", "a?b=c", "a#b", "..", ".", "50%", "a b", "\xc3\xa9t\xc3\xa9", "x/../y"};
  Array assets;
  for (const std::string& id : ids) assets.push_back(Asset(id, "n", "root-id"));
  Seed(Value(Dictionary{{"assets", Value(assets)}}));
  // Three calls per id, because the id stands in a different place in each: in the middle of a
  // read's path, in the middle of a write's path, and at the very end of a listing's path, where a
  // lone ".." is easiest to lose.
  for (const std::string& id : ids) {
    RestWaiter source;
    client_->getSourceForAsset(id, token_, [source](const std::string& s) { source.Text()(s); }, source.Failure());
    EXPECT_TRUE(source.Get().success) << id;
    // Segments splits the raw path first, so "x/../y" has to arrive as a single element of the
    // list. Comparing the whole list also catches an added or a dropped segment.
    EXPECT_EQ(Segments(Last().raw_path), (std::vector<std::string>{"api", "assets", id, "metadata", "source"})) << id;
    RestWaiter write;
    client_->putMetadataWithKey("name", id, false, "renamed", true, token_, write.Text(), write.Failure());
    EXPECT_TRUE(write.Get().success) << id;
    EXPECT_EQ(Segments(Last().raw_path), (std::vector<std::string>{"api", "assets", id, "metadata", "name"})) << id;
    RestWaiter listing;
    client_->listFolder(id, token_, std::nullopt, listing.Listing(), listing.Failure());
    EXPECT_TRUE(listing.Get().success) << id;
    EXPECT_EQ(Segments(Last().raw_path), (std::vector<std::string>{"api", "folders", id})) << id;
  }
}

// Covers the life of a download: any media type is accepted, missing folders are made, an existing
// file is replaced, the waiting folder is left private and empty of these files, and failures
// leave the destination alone.
TEST_F(LanthorRestClient, DownloadsAnyMediaTypeIntoPlace) {
  // The length 8 is given for the signature explicitly. With the padding the file has 300008
  // bytes.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300000, 'p');
  // XDG_CACHE_HOME has to be set when the tests run, since a path cannot be built from a null
  // pointer.
  const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "rest-downloads";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "served.png", std::ios::binary) << png;
  // The first byte, 0x89, cannot begin a UTF-8 character, so these bytes cannot travel inside the
  // seed's JSON text. The asset names a file that holds them instead.
  Value image = Asset("p1", "b.png", "root-id", "image/png");
  (**image.dictionary())["data_file"] = (folder / "served.png").string();
  Seed(Value(Dictionary{
      {"assets", Value(Array{Asset("d1", "a.docx", "root-id",
                                   "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx bytes"),
                             image})}}));
  const struct {
    const char* id;
    std::filesystem::path to;
    std::string bytes;
    bool existing;
  } rows[] = {
      {"d1", folder / "new" / "deeper" / "a.docx", "docx bytes", false},
      {"p1", folder / "b.png", png, true},
  };
  std::filesystem::create_directories(folder);
  // Gives the second row a file to replace; if the old one were kept or appended to, the
  // comparison of bytes would show it.
  std::ofstream(folder / "b.png") << "old";
  // Only what this test's downloads leave in the folder they wait in
  // counts (an earlier test of the program may have left a file there).
  const auto names_in = [](const std::string& path) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename());
    return names;
  };
  // Taken before the first download, so that left_behind reports only names that appeared
  // afterwards.
  const std::set<std::string> there_before = names_in(SVLanthorRestClient::temporaryDownloadDirPath());
  const auto left_behind = [&](const std::string& path) {
    std::string left;
    for (const std::string& name : names_in(path)) {
      if (!there_before.count(name)) left += name + " ";
    }
    return left;
  };
  for (const auto& row : rows) {
    std::mutex mutex;
    std::int64_t last_total = 0, steps = 0;
    RestWaiter waiter;
    client_->getAsset(
        row.id, row.to.string(),
        [&](std::int64_t step, std::int64_t total, std::int64_t) {
          const std::lock_guard lock(mutex);
          // Ties the three numbers together: each total must be the previous one plus this step,
          // so a step lost, repeated or taken from another download breaks the chain at once.
          EXPECT_EQ(total, last_total + step);
          last_total = total;
          ++steps;
        },
        std::string("dt-1"), token_, [waiter] { waiter.Text()("done"); }, waiter.Failure());
    // The progress handler refers to locals of this loop pass by reference, so the pass must not
    // end before the download has.
    const RestOutcome outcome = waiter.Get();
    ASSERT_TRUE(outcome.success) << row.id << " " << (outcome.error ? outcome.error->code() : 0);
    EXPECT_EQ(ReadFile(row.to), row.bytes) << row.id;
    // Downloads use their own scheme with the download token, not the bearer token, although both
    // tokens were passed.
    EXPECT_EQ(Last().headers["authorization"], "Download dt-1");
    EXPECT_NE(Last().headers["accept"], Constants::acceptHeaderValueVersion1);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(last_total, static_cast<std::int64_t>(row.bytes.size())) << row.id;
    EXPECT_GE(steps, 1) << row.id;
    ExpectCleanSerializer();
  }
  // The private folder downloads wait in keeps nothing of them.
  const std::string temporary = SVLanthorRestClient::temporaryDownloadDirPath();
  struct stat info {};
  ASSERT_EQ(stat(temporary.c_str(), &info), 0);
  // Read, write and search for the owner and nothing for others, as files wait here before they
  // reach their place.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(left_behind(temporary), "");

  // A refused token and a missing asset fail with their status and answer.
  for (const auto& [id, token, status] :
       std::vector<std::tuple<std::string, std::string, long>>{{"d1", "stale", 401}, {"nothing", "dt-1", 404}}) {
    RestWaiter waiter;
    // Same call, two refusals: a wrong token for an asset that exists, and a good token for one
    // that does not. The body of such an answer must not end up as the file, hence the check that
    // x was not created.
    client_->getAsset(id, (folder / "x").string(), {}, token, token_, [waiter] { waiter.Text()("done"); },
                      waiter.Failure());
    const RestOutcome outcome = waiter.Get();
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.status, status);
    EXPECT_TRUE(outcome.detail.response);
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
  }

  // A destination that cannot be replaced is a failure, and stays as it was.
  std::filesystem::create_directories(folder / "taken" / "inside");
  RestWaiter blocked;
  client_->getAsset("d1", (folder / "taken").string(), {}, std::string("dt-1"), token_,
                    [blocked] { blocked.Text()("done"); }, blocked.Failure());
  const RestOutcome refused = blocked.Get();
  EXPECT_FALSE(refused.success);
  // The transfer itself worked, so the server's 200 is passed although the call fails. A caller
  // must not conclude from a 2xx status alone that the file is in place.
  EXPECT_EQ(refused.status, 200);
  EXPECT_TRUE(refused.error);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken" / "inside"));
  EXPECT_EQ(left_behind(temporary), "");
  std::filesystem::remove_all(folder);
}

// Checks which bound applies to a download and what happens beyond it. A listed size sets the
// bound, and the setting counts only when no size is known.
TEST_F(LanthorRestClient, ADownloadLargerThanItsListingIsStoppedAndSaidSo) {
  // 3 << 20 is 3145728 bytes: above the 1 MiB cap of 1048576 and below the default cap of
  // 1073741824, so the rows without a size fall on either side.
  const std::string bytes(3u << 20, 'x');
  Seed(Value(Dictionary{{"assets", Value(Array{Asset("big", "big.pdf", "r", "application/pdf", bytes)})}}));
  const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "rest-bounded";
  std::filesystem::create_directories(folder);
  auto& settings = platform::settings::UserDefaults::Standard();
  const struct {
    const char* name;
    std::optional<std::uint64_t> listed;
    std::int64_t cap;  // the setting; 0: absent
    bool whole;
  } rows[] = {
      {"listed at its size", bytes.size(), 0, true},
      {"listed a little smaller (changed since)", bytes.size() - 1000, 0, true},
      {"listed at 30 kB", 30000, 0, false},
      {"no size, the default cap", std::nullopt, 0, true},
      {"no size, a cap of 1 MiB", std::nullopt, 1 << 20, false},
      {"listed, a cap that does not apply", bytes.size(), 1 << 20, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes the setting when the row has none, or the cap of an earlier row would still be in
    // force.
    if (row.cap > 0)
      settings.SetInteger(Constants::downloadCapSetting, row.cap);
    else
      settings.RemoveObject(Constants::downloadCapSetting);
    const std::filesystem::path to = folder / "big.pdf";
    std::filesystem::remove(to);
    RestWaiter waiter;
    // For a listed size of 30000 the bound is 37500 plus the margin, so the 3145728 bytes exceed
    // it as long as the margin is below 3108228. A listing that is 1000 bytes short is covered by
    // the quarter alone.
    client_->getAsset("big", to.string(), {}, std::string("dt-1"), token_, [waiter] { waiter.Text()("done"); },
                      waiter.Failure(), row.listed);
    const RestOutcome outcome = waiter.Get();
    EXPECT_EQ(outcome.success, row.whole);
    if (row.whole) {
      EXPECT_EQ(ReadFile(to), bytes);
      continue;
    }
    // The partial bytes must never appear under the final name, where they would pass for a
    // complete document.
    EXPECT_FALSE(std::filesystem::exists(to)) << "a part of the file was kept";
    // Waiting on disk in the cache folder, never in the runtime folder
    // (memory on a desktop); nothing of it is left in either.
    const std::string staging = SVLanthorRestClient::temporaryDownloadDirPath();
    EXPECT_EQ(std::filesystem::path(staging).parent_path(), platform::files::CachesFolder());
    EXPECT_TRUE(std::filesystem::is_empty(staging));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::files::TemporaryFolder()) /
                                         Constants::lanthorTempDownloadsPath));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), platform::kCocoaErrorDomain) << "said as no network failure";
    EXPECT_EQ(outcome.error->code(), Constants::downloadTooLargeErrorCode);
    const auto* text = outcome.error->UserInfoEntry<std::string>("NSLocalizedDescription");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, Constants::downloadTooLargeText);
  }
  // Also needed by the check of the default cap further down, which reads the setting.
  settings.RemoveObject(Constants::downloadCapSetting);
  // A quarter of 30000 is 7500, and the margin comes on top of it.
  EXPECT_EQ(SVLanthorRestClient::downloadBound(30000), 30000u + 7500u + Constants::downloadMarginBytes);
  // The sum would pass the largest 64-bit value and wrap round to a small bound that stops nearly
  // every download; it stays at the maximum instead.
  EXPECT_EQ(SVLanthorRestClient::downloadBound(UINT64_MAX - 1), UINT64_MAX);
  EXPECT_EQ(SVLanthorRestClient::downloadBound(std::nullopt), Constants::defaultDownloadCapBytes);
  std::filesystem::remove_all(folder);
}

TEST_F(LanthorRestClient, TwoDownloadsEachReportTheirOwnProgress) {
  // Different sizes, so that totals credited to the wrong download cannot look right.
  const std::string a(400000, 'a'), b(200000, 'b');
  Seed(Value(Dictionary{{"assets", Value(Array{Asset("a", "a.pdf", "r", "application/pdf", a),
                                               Asset("b", "b.pdf", "r", "application/pdf", b)})}}));
  const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "rest-progress";
  std::mutex mutex;
  // Both downloads write here from the network's thread, so the map is touched only under the
  // mutex, also when it is read at the end.
  std::map<std::string, std::int64_t> totals;
  RestWaiter first, second;
  for (const auto& [id, waiter] : {std::pair<std::string, RestWaiter*>{"a", &first}, {"b", &second}})
    client_->getAsset(
        id, (folder / id).string(),
        [&mutex, &totals, id = id](std::int64_t, std::int64_t total, std::int64_t) {
          const std::lock_guard lock(mutex);
          totals[id] = total;
        },
        std::string("dt-1"), token_, [w = *waiter] { w.Text()("done"); }, waiter->Failure());
  EXPECT_TRUE(first.Get().success);
  EXPECT_TRUE(second.Get().success);
  const std::lock_guard lock(mutex);
  EXPECT_EQ(totals["a"], static_cast<std::int64_t>(a.size()));
  EXPECT_EQ(totals["b"], static_cast<std::int64_t>(b.size()));
  std::filesystem::remove_all(folder);
}

TEST_F(LanthorRestClient, CancellationStopsOnlyWhatItNames) {
  Seed(Value(Dictionary{{"assets", Value(Array{Asset("a", "a.pdf", "r", "application/pdf", "aaa"),
                                               Asset("b", "b.pdf", "r", "application/pdf", "bbb")})}}));
  const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "rest-cancel";
  // Keeps the answers back long enough for the cancellation to find the download of a still under
  // way; otherwise it might already have finished.
  server_.Control({{"delay", 1.0}});
  std::atomic<int> a_calls{0};
  // Both callbacks add to the same counter, since a cancelled download is expected to report
  // neither success nor failure.
  client_->getAsset("a", (folder / "a").string(), {}, std::string("dt-1"), token_, [&a_calls] { ++a_calls; },
                    [&a_calls](long, const SVRestDetail&, const std::optional<platform::Error>&) { ++a_calls; });
  RestWaiter b, listing;
  // The second download and the listing must survive the cancellation: one differs from the
  // cancelled request only in its asset id, the other is a GET of another kind.
  client_->getAsset("b", (folder / "b").string(), {}, std::string("dt-1"), token_, [b] { b.Text()("done"); },
                    b.Failure());
  client_->listFolder("r", token_, std::nullopt, listing.Listing(), listing.Failure());
  client_->cancelGetRequestsForAsset("a");
  EXPECT_TRUE(b.Get().success);
  EXPECT_TRUE(listing.Get().success);
  // Whatever the cancelled download would report has reached the queue by now.
  client_.reset();
  std::promise<void> drained;
  // The block is queued behind the callbacks already waiting, so once it has run, they have too.
  // That makes the zero below conclusive, and no callback is left that refers to the local
  // counter.
  queue_.Async([&drained] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_EQ(a_calls.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "a"));
  std::filesystem::remove_all(folder);
}

// Walks the writes through one table, plus the cohorts read, which uses no token. The rows share
// one seeded store and run in order: f2 and d1 are deleted and f1 is renamed along the way, so
// moving a row can change what later ones find.
TEST_F(LanthorRestClient, WritesSendTheirRequestsAndReadTheirAnswers) {
  Seed(Value(Dictionary{{"assets", Value(Array{Asset("f1", "a.pdf", "root-id"), Asset("f2", "b.pdf", "root-id"),
                                               Asset("d1", "Docs", "root-id", "application/vnd.quendal.cirrion.folder")})}}));
  const std::string v1 = Constants::acceptHeaderValueVersion1, json = Constants::contentTypeHeaderValue;
  const Value query(Dictionary{{"q", Value(Dictionary{{"name", "a"}})}, {"page_size", 10}});
  const struct {
    const char* name;
    std::function<void(const RestWaiter&)> call;
    std::string method, path, accept, content_type;
    std::optional<Value> body;  // compared parsed
    std::function<void(const RestOutcome&)> check;
  } rows[] = {
      {"search", [&](const RestWaiter& w) { client_->postSearchWithJSONQuery(query, token_, w.Search(), w.Failure()); },
       "POST", "/api/search", v1, json, query,
       [](const RestOutcome& o) {
         // One of the three seeded assets matches. With a page size of 10 nothing is left for a
         // second page, so no key is expected.
         ASSERT_EQ(o.results.size(), 1u);
         EXPECT_FALSE(o.page_key);
       }},
      {"folder", [&](const RestWaiter& w) { client_->postFolderWithName("New", "root-id", token_, w.Text(), w.Failure()); },
       "POST", "/api/folders/root-id", v1, json, Value(Dictionary{{"name", "New"}, {"on_dup_name", "error"}}),
       [](const RestOutcome& o) { EXPECT_TRUE(o.text && o.text->starts_with("folder-")); }},
      {"delete file", [&](const RestWaiter& w) { client_->deleteAsset("f2", false, token_, w.Val(), w.Failure()); },
       "DELETE", "/api/assets/f2", "", "", std::nullopt, [](const RestOutcome& o) { EXPECT_FALSE(o.value); }},
      {"delete folder", [&](const RestWaiter& w) { client_->deleteAsset("d1", true, token_, w.Val(), w.Failure()); },
       "DELETE", "/api/folders/d1", "", "", std::nullopt, [](const RestOutcome&) {}},
      {"rename",
       [&](const RestWaiter& w) {
         // With renaming allowed the body says auto_rename, and the success callback receives the
         // name the asset now has.
         client_->putMetadataWithKey("name", "f1", false, "c.pdf", true, token_, w.Text(), w.Failure());
       },
       "PUT", "/api/assets/f1/metadata/name", "", json,
       Value(Dictionary{{"value", "c.pdf"}, {"on_dup_name", "auto_rename"}}),
       [](const RestOutcome& o) { EXPECT_EQ(o.text, "c.pdf"); }},
      {"page index",
       [&](const RestWaiter& w) {
         // The rename mode is sent for other keys too, but the value is a number, so there is no
         // name to hand back and the text is none.
         client_->putMetadataWithKey("last_pagenum", "f1", false, 3, true, token_, w.Text(), w.Failure());
       },
       "PUT", "/api/assets/f1/metadata/last_pagenum", "", json,
       Value(Dictionary{{"value", 3}, {"on_dup_name", "auto_rename"}}), [](const RestOutcome& o) { EXPECT_FALSE(o.text); }},
      {"move without rename",
       [&](const RestWaiter& w) {
         // With renaming refused the mode is error, so a clash of names is reported by the server
         // instead of being settled silently, and no name is handed back.
         client_->putMetadataWithKey("parent_id", "f1", false, "root-id", false, token_, w.Text(), w.Failure());
       },
       "PUT", "/api/assets/f1/metadata/parent_id", "", json,
       Value(Dictionary{{"value", "root-id"}, {"on_dup_name", "error"}}), [](const RestOutcome& o) { EXPECT_FALSE(o.text); }},
      {"metadata delete",
       [&](const RestWaiter& w) {
         // One entry per id, in the order given. The id x was never seeded and f2 is already
         // deleted, yet the batch as a whole is expected to succeed.
         client_->deleteMetadataWithKey("last_access", {"f1", "x", "f2"}, token_, w.Val(), w.Failure());
       },
       "POST", "/api/batch/metadata", v1, json,
       Value(Dictionary{{"operation", "DELETE"},
                        {"resources", Value(Array{Value(Dictionary{{"asset_id", "f1"}, {"key", "last_access"}}),
                                                  Value(Dictionary{{"asset_id", "x"}, {"key", "last_access"}}),
                                                  Value(Dictionary{{"asset_id", "f2"}, {"key", "last_access"}})})}}),
       [](const RestOutcome& o) { EXPECT_TRUE(o.value); }},
      {"metadata delete of none",
       [&](const RestWaiter& w) { client_->deleteMetadataWithKey("last_access", {}, token_, w.Val(), w.Failure()); },
       "POST", "/api/batch/metadata", v1, json,
       Value(Dictionary{{"operation", "DELETE"}, {"resources", Value(Array{})}}), [](const RestOutcome&) {}},
      {"parcel",
       [&](const RestWaiter& w) {
         // A file name or content type that is not given is sent as an explicit null and not left
         // out of the entry, as the expected body shows.
         client_->postPublicParcelWithAssetID("f1", std::nullopt, std::nullopt, 1234, "Subject", token_, w.Text(),
                                              w.Failure());
       },
       "POST", "/send/parcels", v1, "application/json; charset=UTF-8",
       Value(Dictionary{{"files", Value(Array{Value(Dictionary{{"id", "f1"}, {"name", Value()}, {"size", 1234},
                                                               {"content_type", Value()}})})},
                        {"recipients", Value(Array{"PARCEL_PUBLIC_SHARING"})},
                        {"email_subject", "Subject"}}),
       [](const RestOutcome& o) { EXPECT_EQ(o.text, "https://share.example/f1"); }},
      {"cohorts", [&](const RestWaiter& w) { client_->getUsersAnonCohortsWithSuccess(w.Val(), w.Failure()); },
       "GET", "/users/users/anon/cohorts", v1, "", std::nullopt,
       [](const RestOutcome& o) { EXPECT_TRUE(o.value && o.value->dictionary()); }},
  };
  for (const auto& row : rows) {
    RestWaiter waiter;
    row.call(waiter);
    const RestOutcome outcome = waiter.Get();
    EXPECT_TRUE(outcome.success) << row.name << " " << outcome.status;
    row.check(outcome);
    TestServer::Request request = Last();
    EXPECT_EQ(request.method, row.method) << row.name;
    EXPECT_EQ(request.raw_path, row.path) << row.name;
    // An empty entry does not mean that no Accept header is sent, only that it is not the
    // service's version 1 type.
    if (!row.accept.empty()) {
      EXPECT_EQ(request.headers["accept"], row.accept) << row.name;
    } else {
      EXPECT_NE(request.headers["accept"], Constants::acceptHeaderValueVersion1) << row.name;
    }
    // An empty string here asserts that the header is absent, as for the deletions, which have no
    // body.
    EXPECT_EQ(request.headers["content-type"], row.content_type) << row.name;
    // The method can stand for the rule only because the table's single GET, the cohorts row, is
    // also its only call without a token. A GET row with a token would need a field of its own.
    EXPECT_EQ(request.headers["authorization"], row.method == "GET" ? "" : "Bearer at-1") << row.name;
    EXPECT_EQ(request.headers["x-api-client-id"], "client-7") << row.name;
    if (row.body) {
      EXPECT_EQ(platform::settings::ParseJson(request.body), row.body) << row.name << " " << request.body;
    }
    ExpectCleanSerializer();
  }
}

// Fixes how a forced answer is read once the request was right: which missing parts make the call
// fail and which only leave the result empty. A search without results or a parcel without a link
// has nothing to offer and fails; a folder without an id still exists, so it succeeds with none.
TEST_F(LanthorRestClient, WriteAnswersTheirBodiesDecide) {
  const long json_failure = SVServicesConstants::servicesErrorCode_JSONParsingFailure;
  const struct {
    const char* name;
    std::string body;
    long status;
    std::function<void(const RestWaiter&)> call;
    bool success;
    std::optional<std::string> text;
    std::optional<long> code;
  } rows[] = {
      {"search without results", R"({"next_pagekey": "2"})", 200,
       [&](const RestWaiter& w) { client_->postSearchWithJSONQuery(Value(Dictionary{}), token_, w.Search(), w.Failure()); },
       false, std::nullopt, json_failure},
      {"search page key a number", R"({"results": [], "next_pagekey": 2})", 200,
       [&](const RestWaiter& w) { client_->postSearchWithJSONQuery(Value(Dictionary{}), token_, w.Search(), w.Failure()); },
       true, std::nullopt, std::nullopt},
      {"folder without id", R"({"name": "x"})", 201,
       [&](const RestWaiter& w) { client_->postFolderWithName("x", "p", token_, w.Text(), w.Failure()); }, true,
       std::nullopt, std::nullopt},
      {"folder answer an array", "[]", 201,
       [&](const RestWaiter& w) { client_->postFolderWithName("x", "p", token_, w.Text(), w.Failure()); }, false,
       std::nullopt, json_failure},
      {"rename without renamed_to", "{}", 200,
       [&](const RestWaiter& w) { client_->putMetadataWithKey("name", "f", false, "sent", true, token_, w.Text(), w.Failure()); },
       true, "sent", std::nullopt},
      {"renamed_to with rename off", R"({"renamed_to": "other"})", 200,
       [&](const RestWaiter& w) { client_->putMetadataWithKey("name", "f", false, "sent", false, token_, w.Text(), w.Failure()); },
       true, std::nullopt, std::nullopt},
      {"renamed_to with rename on", R"({"renamed_to": "other"})", 200,
       [&](const RestWaiter& w) { client_->putMetadataWithKey("name", "f", false, "sent", true, token_, w.Text(), w.Failure()); },
       true, "other", std::nullopt},
      {"parcel without invitations", R"({"parcel": {"invitations": []}})", 200,
       [&](const RestWaiter& w) {
         // The link is looked up in the first invitation, so an empty list must end in a parsing
         // failure and not in a read past its end.
         client_->postPublicParcelWithAssetID("f", "a.pdf", "application/pdf", 1, "", token_, w.Text(), w.Failure());
       },
       false, std::nullopt, json_failure},
      {"parcel link not a string", R"({"parcel": {"invitations": [{"preview_url": 3}]}})", 200,
       [&](const RestWaiter& w) {
         // A link that is a number is refused as well: the caller gets a string or a failure.
         client_->postPublicParcelWithAssetID("f", "a.pdf", "application/pdf", 1, "", token_, w.Text(), w.Failure());
       },
       false, std::nullopt, json_failure},
      {"duplicate name", R"({"error": {"code": "DuplicateName"}})", 409,
       [&](const RestWaiter& w) { client_->postFolderWithName("x", "p", token_, w.Text(), w.Failure()); }, false,
       std::nullopt, platform::net::kNetBadServerResponse},
  };
  for (const auto& row : rows) {
    server_.Control({{"body", row.body}, {"status", row.status}});
    RestWaiter waiter;
    row.call(waiter);
    const RestOutcome outcome = waiter.Get();
    EXPECT_EQ(outcome.success, row.success) << row.name;
    if (row.success) {
      // For the name rows: with renaming on, renamed_to wins and the name sent is used when it is
      // missing; with renaming off the result is none, even if the server sends renamed_to.
      EXPECT_EQ(outcome.text, row.text) << row.name;
      continue;
    }
    ASSERT_TRUE(outcome.error) << row.name;
    EXPECT_EQ(outcome.error->code(), *row.code) << row.name;
    // Two kinds of failure part here. A refused status such as 409 is passed on with the decoded
    // body, from which a caller can read the reason, DuplicateName for example. A 2xx answer with
    // an unusable body gives status 0.
    if (row.status >= 400) {
      EXPECT_EQ(outcome.status, row.status) << row.name;
      // A write's failure carries the server's decoded answer.
      EXPECT_EQ(outcome.detail.body, platform::settings::ParseJson(row.body)) << row.name;
    } else {
      EXPECT_EQ(outcome.status, 0) << row.name;
    }
  }
}

// Follows the page key from answer to answer until none comes, then checks the body that a
// metadata read builds for its search.
TEST_F(LanthorRestClient, SearchPagesThroughEveryResult) {
  Array assets;
  for (int i = 0; i < 25; ++i) assets.push_back(Asset("id" + std::to_string(100 + i), "n", "r"));
  Seed(Value(Dictionary{{"assets", Value(assets)}}));
  std::optional<std::string> key;
  std::size_t found = 0;
  // With 25 assets and a page size of 10 the pages hold 10, 10 and 5. The limit ends the loop if a
  // key were returned for ever.
  for (int page = 0; page < 10; ++page) {  // bounded: three pages expected
    Dictionary query{{"q", Value(Dictionary{})}, {"page_size", 10}};
    // The first query has no page_key at all; later ones return the key exactly as it was
    // received.
    if (key) query["page_key"] = *key;
    RestWaiter waiter;
    client_->postSearchWithJSONQuery(Value(query), token_, waiter.Search(), waiter.Failure());
    const RestOutcome outcome = waiter.Get();
    ASSERT_TRUE(outcome.success);
    found += outcome.results.size();
    key = outcome.page_key;
    // A missing key, not a short or empty page, marks the end.
    if (!key) break;
  }
  // A page fetched twice would push the sum above 25, and a skipped one would leave it below.
  EXPECT_EQ(found, 25u);
  // The metadata read is a search by ids, with sources only when given.
  RestWaiter metadata;
  client_->getMetadata(Array{"name", "size"}, {"id101", "id102"}, std::nullopt, token_, metadata.Search(),
                       metadata.Failure());
  EXPECT_EQ(metadata.Get().results.size(), 2u);
  // The comparison is of the whole body, so it also shows that no sources entry is sent when none
  // was given, not even an empty one.
  EXPECT_EQ(platform::settings::ParseJson(Last().body),
            Value(Dictionary{{"metadata", Value(Array{"name", "size"})},
                             {"q", Value(Dictionary{{"object_id", Value(Dictionary{{"$in", Value(Array{"id101", "id102"})}})}})}}));
  RestWaiter sourced;
  client_->getMetadata(Array{"name"}, {"id101"}, std::vector<std::string>{"native"}, token_, sourced.Search(),
                       sourced.Failure());
  EXPECT_TRUE(sourced.Get().success);
  const auto body = platform::settings::ParseJson(Last().body);
  ASSERT_TRUE(body && body->dictionary());
  // The given sources arrive as an array next to the query.
  EXPECT_EQ((**body->dictionary())["sources"], Value(Array{"native"}));
}

}  // namespace
}  // namespace rest_client_test
}  // namespace folivo
