#include "services/cloud/sv_lanthor_connector_ui_cache.h"

#include <gtest/gtest.h>

#include "platform/settings/value.h"

namespace folivo {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

// The descriptions request, answered when the test says.
struct FakeService {
  // Rises once per request and not per caller, so it shows whether callers shared a request.
  int requests = 0;
  // Holds the latest request's callbacks only: a second request replaces them, also when it comes
  // from another cache.
  SVRestDictionarySuccess success;
  SVRestFailure failure;
  // The returned function keeps a pointer to this object, so the service has to be declared before
  // the caches that use it and outlive them.
  SVLanthorConnectorUICache::Fetch fetch() {
    return [this](SVRestDictionarySuccess s, SVRestFailure f) {
      ++requests;
      success = std::move(s);
      failure = std::move(f);
    };
  }
};

// Text that does not parse, or whose top level is no object, gives an empty dictionary; a typing
// error in a test's JSON thus shows up as descriptions not found.
Dictionary Parsed(const std::string& json) {
  const auto value = platform::settings::ParseJson(json);
  return value && value->dictionary() ? **value->dictionary() : Dictionary{};
}

// One entry for each case: "root" and a stale "native" compete for one name, "dropbox" has a label
// of the wrong kind and an explicit false, "box" has "supported" without the tracked-send key, and
// "broken" is no object at all.
const char kAnswer[] = R"({"connectors": {
  "root": {"name": "root", "label": "My Store", "supported": {"tracked_send": true}},
  "native": {"name": "native", "label": "Stale"},
  "dropbox": {"name": "dropbox", "label": 7, "icon_sm": "s.png", "whitelist_domains": ["a.test"],
              "supported": {"tracked_send": false}},
  "box": {"name": "box", "label": "Box", "supported": {"other": true}},
  "broken": "not a description"}})";

TEST(ConnectorUICache, CallersWaitingForOneRequestAreServedInOrder) {
  FakeService service;
  KNLanthorConnectorUICache cache(service.fetch());
  std::vector<std::string> served;
  for (const std::string name : {"box", "dropbox", "native"})
    cache.fetchConnectorUIDataForName(
        name, [&served, name](const auto&) { served.push_back(name); },
        [](long, const SVRestDetail&, const auto&) { FAIL() << "no failure expected"; });
  // The first turn of the loop starts the request and the other two only join the queue, hence 1
  // and not 3.
  EXPECT_EQ(service.requests, 1);
  EXPECT_TRUE(cache.requestActive());
  EXPECT_TRUE(served.empty());
  service.success(Parsed(kAnswer));
  EXPECT_FALSE(cache.requestActive());
  EXPECT_EQ(served, (std::vector<std::string>{"box", "dropbox", "native"}));

  // Held now: served before the call returns, with no request.
  bool at_once = false;
  // A null failure block is allowed, here and in the tests below, as is a null success block.
  cache.fetchConnectorUIDataForName("box", [&at_once](const auto&) { at_once = true; }, nullptr);
  EXPECT_TRUE(at_once);
  EXPECT_EQ(service.requests, 1);
}

TEST(ConnectorUICache, TheDescriptionsRead) {
  FakeService service;
  KNLanthorConnectorUICache cache(service.fetch());
  EXPECT_EQ(cache.connectorUIDataForName("box"), nullptr) << "nothing held yet";
  EXPECT_EQ(service.requests, 0) << "a look-up never asks the service";
  cache.fetchConnectorUIDataForName("box", nullptr, nullptr);
  service.success(Parsed(kAnswer));

  // The user's own store is listed as "root" and read as "native".
  const auto native = cache.connectorUIDataForName("native");
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->label, "My Store");
  EXPECT_TRUE(native->supportsTrackedSend());
  // Renaming moves the entry and leaves no copy under the old name.
  EXPECT_EQ(cache.connectorUIDataForName("root"), nullptr);

  const auto dropbox = cache.connectorUIDataForName("dropbox");
  ASSERT_NE(dropbox, nullptr);
  EXPECT_EQ(dropbox->name, "dropbox");
  EXPECT_FALSE(dropbox->label) << "a number is no label";
  EXPECT_EQ(dropbox->icon_sm, "s.png");
  EXPECT_FALSE(dropbox->icon_lg);
  ASSERT_TRUE(dropbox->whitelist_domains);
  EXPECT_EQ(dropbox->whitelist_domains->size(), 1u);
  EXPECT_FALSE(dropbox->supportsTrackedSend());
  // Compares pointers, not contents: the second look-up has to return the very object made by the
  // first.
  EXPECT_EQ(cache.connectorUIDataForName("dropbox"), dropbox) << "made once per name";

  EXPECT_FALSE(cache.connectorUIDataForName("box")->supportsTrackedSend());
  EXPECT_FALSE(SVLanthorConnectorUIData(Dictionary{}).supportsTrackedSend()) << "no \"supported\"";

  // A missing name or an entry that is no description fails with (0, none, none); the data stays.
  for (const std::string name : {"broken", "gone"}) {
    int failures = 0;
    // The descriptions are held by now, so the failure block runs inside this call and the count
    // can be checked right after it.
    cache.fetchConnectorUIDataForName(
        name, [](const auto&) { FAIL() << "no description expected"; },
        [&failures](long status, const SVRestDetail& detail, const std::optional<platform::Error>& error) {
          ++failures;
          EXPECT_EQ(status, 0);
          EXPECT_FALSE(detail.body);
          EXPECT_FALSE(error);
        });
    EXPECT_EQ(failures, 1) << name;
  }
  EXPECT_NE(cache.connectorUIDataForName("box"), nullptr);
  EXPECT_EQ(service.requests, 1);

  // Cleared: the next fetch asks again.
  cache.clearCache();
  EXPECT_EQ(cache.connectorUIDataForName("box"), nullptr);
  cache.fetchConnectorUIDataForName("box", nullptr, nullptr);
  EXPECT_EQ(service.requests, 2);
}

TEST(ConnectorUICache, OnlyNativeListedLeavesNoNativeAndOtherAnswersPassUnchanged) {
  FakeService service;
  KNLanthorConnectorUICache cache(service.fetch());
  cache.fetchConnectorUIDataForName("native", nullptr, nullptr);
  service.success(Parsed(R"({"connectors": {"native": {"label": "Old"}, "box": {"label": "Box"}}})"));
  // A listed "native" is dropped even when no "root" is there to take its place.
  EXPECT_EQ(cache.connectorUIDataForName("native"), nullptr);
  // Found by its key in "connectors": this entry has no "name" member of its own.
  EXPECT_NE(cache.connectorUIDataForName("box"), nullptr);

  // "connectors" that is no dictionary: held as it came, and nothing is found in it.
  SVLanthorConnectorUICache base(service.fetch());
  base.fetchConnectorUIDataForName("root", nullptr, nullptr);
  // Answers the base cache, whose fetch has replaced the callbacks of the first one.
  service.success(Parsed(R"({"connectors": ["root"]})"));
  EXPECT_EQ(base.connectorUIDataForName("root"), nullptr);
  // One request for each of the two caches, which share this counter; the look-ups added none.
  EXPECT_EQ(service.requests, 2);
  // The base class keeps "root" as it is.
  SVLanthorConnectorUICache plain(service.fetch());
  plain.fetchConnectorUIDataForName("root", nullptr, nullptr);
  service.success(Parsed(R"({"connectors": {"root": {"label": "Mine"}}})"));
  EXPECT_NE(plain.connectorUIDataForName("root"), nullptr);
}

TEST(ConnectorUICache, AFailedRequestFailsEveryCallerAndTheNextFetchAsksAgain) {
  FakeService service;
  KNLanthorConnectorUICache cache(service.fetch());
  std::vector<long> failures;
  bool rejoined = false;
  cache.fetchConnectorUIDataForName("box", nullptr, [&](long status, const SVRestDetail&, const auto& error) {
    failures.push_back(status);
    EXPECT_TRUE(error);
    // Asking again from the callback joins a new request.
    cache.fetchConnectorUIDataForName("box", [&rejoined](const auto&) { rejoined = true; }, nullptr);
  });
  cache.fetchConnectorUIDataForName("dropbox", nullptr, nullptr);  // no failure block: skipped
  cache.fetchConnectorUIDataForName("box", nullptr,
                                    [&](long status, const SVRestDetail&, const auto&) { failures.push_back(-status); });
  service.failure(503, {}, platform::Error("test", 503));
  // The first and third callers are told in the order they asked, and the second, which has no
  // failure block, does not stop the run.
  EXPECT_EQ(failures, (std::vector<long>{503, -503}));
  EXPECT_EQ(service.requests, 2);
  // The request begun inside the callback is still under way, so ending the failed one must not
  // clear the flag after its callbacks have run.
  EXPECT_TRUE(cache.requestActive());
  // These are the second request's callbacks, stored when the failure block asked again.
  service.success(Parsed(kAnswer));
  EXPECT_TRUE(rejoined);
}

TEST(ConnectorUICache, TheSharedCacheIsTheAppsOne) {
  // Both accessors have to yield one object, or descriptions fetched through one would be missing
  // from the other.
  EXPECT_EQ(&SVLanthorConnectorUICache::shared(), &KNLanthorConnectorUICache::shared());
  EXPECT_NE(dynamic_cast<KNLanthorConnectorUICache*>(&SVLanthorConnectorUICache::shared()), nullptr);
}

}  // namespace
}  // namespace folivo
