/*
 * Checks the conversion manager from its pure text helpers up to whole jobs. The first tests need
 * no environment: they compare file names and failure reasons with tables, and look at the shared
 * client object. The fixture's tests run a manager inside a conversion environment that is seeded
 * with files or scripted to fail, and turn the event loop by hand until a callback has stored its
 * result. Parsing and failure mapping are also called directly with made-up answers, so a broken
 * rule shows there apart from the gate and the transport. Tests that sign out do so as their last
 * step, because later calls in the same environment would stop at the gate.
 */
#include "services/cloud/sv_drv_services_manager.h"

#include <gtest/gtest.h>

#include <variant>

#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "services/cloud/kn_ims.h"
#include "services/cloud/kn_json_response_serializer.h"
#include "services/cloud/kn_vrc.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/testing/conversion_environment.h"

namespace folivo {
namespace drv_manager_test {
namespace {

using app::KNString;
using platform::settings::Dictionary;
using platform::settings::Value;
using Outcome = std::variant<std::monostate, SVLanthorFileMetadata, platform::Error>;

// The service's failure code an error carries ("error"."code"), or empty.
std::string ErrorCode(const platform::Error& error) {
  // Each level is checked before it is read: the entry, its being a dictionary, the key, and the
  // value's being a string. A miss at any of them gives the empty string, which the tests read as
  // "no code carried".
  const Value* entry = error.UserInfoEntry<Value>("error");
  const auto* dictionary = entry ? entry->dictionary() : nullptr;
  if (!dictionary) return "";
  const auto it = (*dictionary)->find("code");
  return it != (*dictionary)->end() && it->second.string() ? *it->second.string() : "";
}

TEST(DRVServicesManagerNames, PlainNameTakesOffTheTag) {
  // The rule goes by position, not by what the tag looks like. In Plan.X9.2019.xlsx the last two
  // dots enclose 2019, so that part goes and X9 stays, although X9 looks more like a tag.
  // Plain.pdf has one dot and NoExtension has none, so neither has a tag to lose and both come
  // back unchanged.
  const std::pair<const char*, const char*> rows[] = {
      {"Report.A1B2.docx", "Report.docx"},
      {"my.notes.A1B2.pdf", "my.notes.pdf"},
      {"Plan.X9.2019.xlsx", "Plan.X9.xlsx"},
      {"Plain.pdf", "Plain.pdf"},
      {"NoExtension", "NoExtension"},
      {"Tagged name with spaces.asset-71790000000.rtf", "Tagged name with spaces.rtf"},
  };
  for (const auto& [converted, plain] : rows) EXPECT_EQ(SVDRVServicesManager::plainFilename(converted), plain);
}

TEST(DRVServicesManagerReasons, BothTablesAndTheirFallbacks) {
  // Codes match by exact case: "TimeOut" has its own text while "timeout" falls back to the
  // general one. The two services know different codes, so their tables can't be merged:
  // PDFIsPortfolio is specific for an export and general for a creation, and UnsupportedType is
  // the other way round. A missing code, an empty one and an unknown one must all still give a
  // text.
  const struct {
    bool olvex;
    std::optional<std::string> code;
    std::string text;
  } rows[] = {
      {true, std::nullopt, KNString::IDS_EXPORT_FAILED_ERROR()},
      {true, "", KNString::IDS_EXPORT_FAILED_ERROR()},
      {true, "timeout", KNString::IDS_EXPORT_FAILED_ERROR()},
      {true, "TimeOut", KNString::IDS_EXPORT_FAILED_TIME_OUT()},
      {true, "CloudError", KNString::IDS_EXPORT_FAILED_ERROR()},
      {true, "StorageLimitExceeded", KNString::IDS_EXPORT_FAILED_STORAGE_QUOTA_EXCEEDED()},
      {true, "DocumentCorrupted", KNString::IDS_EXPORT_FAILED_DOCUMENT_CORRUPTED()},
      {true, "PDFIsPortfolio", KNString::IDS_EXPORT_FAILED_PDF_PORTFOLIO()},
      {true, "PDFNoTables", KNString::IDS_EXPORT_FAILED_PDF_NOTABLES()},
      {true, "SourceIsEncrypted", KNString::IDS_EXPORT_FAILED_PASSWORD_PROTECTED()},
      {true, "PDFIsEncryptedOrForm", KNString::IDS_EXPORT_FAILED_ENCRYPTED_OR_FORM()},
      {true, "PDFPolicyProtected", KNString::IDS_EXPORT_FAILED_POLICY_PROTECTED()},
      {true, "PDFIsXFAForm", KNString::IDS_EXPORT_FAILED_XFA_FORM()},
      {true, "UploadTooLarge", KNString::IDS_EXPORT_FAILED_TOO_LARGE()},
      {true, "VirusDetected", KNString::IDS_EXPORT_FAILED_VIRUS_DETECTED()},
      {true, "MissingParameter", KNString::IDS_EXPORT_FAILED_FILE_NOT_FOUND()},
      {true, "ObjectNotFound", KNString::IDS_EXPORT_FAILED_FILE_NOT_FOUND()},
      {true, "UnsupportedType", KNString::IDS_EXPORT_FAILED_ERROR()},
      {false, std::nullopt, KNString::IDS_CREATE_FAILED_ERROR()},
      {false, "Error", KNString::IDS_CREATE_FAILED_ERROR()},
      {false, "StorageLimitExceeded", KNString::IDS_CREATE_FAILED_STORAGE_QUOTA_EXCEEDED()},
      {false, "SourceIsEncrypted", KNString::IDS_CREATE_FAILED_PASSWORD_PROTECTED()},
      {false, "TimeOut", KNString::IDS_CREATE_FAILED_TIME_OUT()},
      {false, "UploadTooLarge", KNString::IDS_CREATE_FAILED_TOO_LARGE()},
      {false, "VirusDetected", KNString::IDS_CREATE_FAILED_VIRUS_DETECTED()},
      {false, "UnsupportedType", KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE()},
      {false, "MissingParameter", KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND()},
      {false, "ObjectNotFound", KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND()},
      {false, "PDFIsPortfolio", KNString::IDS_CREATE_FAILED_ERROR()},
  };
  for (const auto& row : rows) {
    const std::string text = row.olvex ? SVDRVServicesManager::olvexErrorReasonFromCode(row.code)
                                       : SVDRVServicesManager::dravoErrorReasonFromCode(row.code);
    EXPECT_EQ(text, row.text) << row.code.value_or("(none)");
    // The comparison above would also hold if a string resource were empty on both sides, so
    // emptiness is checked on its own.
    EXPECT_FALSE(text.empty());
  }
}

TEST(KNVRCClient, OneInstanceWithTheAppsIdentityAndClientID) {
  KNVRC& client = KNVRC::shared();
  // Addresses are compared, since two equal clients would not prove that there is one instance.
  EXPECT_EQ(&client, &KNVRC::shared());
  EXPECT_EQ(client.ims(), &KNIMS::shared());
  EXPECT_EQ(client.configuration().clientID, SVServicesConstants::productAPIClientID());
  // No services configuration here: no host is built in.
  EXPECT_TRUE(client.configuration().masterURL.empty());
}

class DRVServicesManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies may
    // use env_ without checking it. googletest builds a new fixture object for each test, and env_
    // with it.
    if (!env_.skip_reason().empty()) GTEST_SKIP() << env_.skip_reason();
    ASSERT_TRUE(env_.SetUp());
  }

  // Runs one call to its end and returns what its callback stored. If no callback came, the count
  // check fails and the outcome is still monostate, so callers assert the alternative they expect
  // before std::get, which would throw on the wrong one.
  Outcome Wait(const std::function<void(SVDRVServicesManager::ConversionSuccess, SVDRVServicesManager::Failure)>& call,
               int* successes = nullptr) {
    // Outcome and counter are shared with the callbacks by value, so a callback that arrives after
    // this function has returned still writes to live memory.
    auto outcome = std::make_shared<Outcome>();
    auto count = std::make_shared<int>(0);
    call(
        [outcome, count](const SVLanthorFileMetadata& metadata) {
          ++*count;
          *outcome = metadata;
        },
        [outcome, count](const platform::Error& error) {
          ++*count;
          *outcome = error;
        });
    env_.Pump([outcome] { return !std::holds_alternative<std::monostate>(*outcome); });
    // The condition never holds, so this pump runs to its limit and gives a second callback the
    // time to be counted.
    env_.Pump([] { return false; }, 10);  // a second callback would have come by now
    if (successes) *successes = *count;
    // Has to be an EXPECT: googletest's fatal assertions return without a value, which does not
    // compile in a function that returns one.
    EXPECT_EQ(*count, 1);
    return *outcome;
  }

  testing::ConversionEnvironment env_;
};

TEST_F(DRVServicesManager, OneResultPerJobFromTheFirstUsableAsset) {
  // The first element has a name but no asset and must be passed over. The second is usable
  // although its size is a string, and the third is complete, so choosing it would show that a bad
  // size had wrongly disqualified the second.
  const Value usable_two(Dictionary{
      {"assets", Value(platform::settings::Array{
                     Value(Dictionary{{"name", "skipped.pdf"}}),
                     Value(Dictionary{{"name", "First.t1.docx"}, {"asset", Value(Dictionary{{"source", "a1"}})},
                                      {"size", "12"}, {"parent_id", "p1"}}),
                     Value(Dictionary{{"name", "Second.t2.docx"}, {"asset", Value(Dictionary{{"source", "a2"}})},
                                      {"size", 40}}),
                 })}});
  // The file must exist in the store under the converted name, because parsing a usable answer
  // goes on to rename it there. First.t1.docx loses t1 and is recorded as First.docx.
  ASSERT_TRUE(env_.Seed({{{"id", "a1"}, {"name", "First.t1.docx"}, {"parent_id", "p1"}}}));
  const Outcome first = Wait([&](auto success, auto failure) {
    env_.manager->parseConvertResponse(usable_two, std::string("native"), success, failure);
  });
  ASSERT_TRUE(std::holds_alternative<SVLanthorFileMetadata>(first));
  const auto& record = std::get<SVLanthorFileMetadata>(first);
  EXPECT_EQ(record.assetID, "a1");
  EXPECT_EQ(record.parentID, "p1");
  EXPECT_EQ(record.name, "First.docx");  // renamed in the store
  EXPECT_EQ(record.size, 0u);            // a size that is not a number
  EXPECT_EQ(record.lastPageIndex, -1);
  EXPECT_EQ(record.source, "native");

  // One row per way to have no usable element: no answer, an answer that is not a dictionary, an
  // empty list, a list whose elements are a name without an asset and a bare number, and "assets"
  // that is not a list. All end in the same parsing failure, and none may leave the caller without
  // a callback.
  const std::optional<Value> unusable[] = {
      std::nullopt,
      Value(platform::settings::Array{}),
      Value(Dictionary{{"assets", Value(platform::settings::Array{})}}),
      Value(Dictionary{{"assets", Value(platform::settings::Array{Value(Dictionary{{"name", "n"}}), Value(5)})}}),
      Value(Dictionary{{"assets", "x"}}),
  };
  for (const auto& answer : unusable) {
    const Outcome outcome =
        Wait([&](auto success, auto failure) { env_.manager->parseConvertResponse(answer, {}, success, failure); });
    ASSERT_TRUE(std::holds_alternative<platform::Error>(outcome));
    EXPECT_EQ(std::get<platform::Error>(outcome).domain(), SVServicesConstants::servicesErrorDomain);
    EXPECT_EQ(std::get<platform::Error>(outcome).code(), SVServicesConstants::servicesErrorCode_JSONParsingFailure);
  }
}

TEST_F(DRVServicesManager, FailureMapping) {
  // This stands for the error that arrives with a refused answer. Rows that expect its domain and
  // code 0 back check that the mapping passed it through untouched.
  const platform::Error refused(kResponseSerializationErrorDomain, 0);
  const platform::Error cancelled(platform::net::kNetErrorDomain, platform::net::kNetCancelled);
  const Value body(Dictionary{{"error", Value(Dictionary{{"code", "DocumentCorrupted"}})}});
  // A 403 or 500 becomes a services error only when the body can supply a code; a 403 without a
  // body keeps the original error. A 504 is mapped either way and its reason is TimeOut even when
  // the body says DocumentCorrupted. A 409 passes through despite its body. A cancelled request
  // stays a cancellation whatever the status, so callers can tell it from a failed job.
  const struct {
    long status;
    bool with_body;
    platform::Error error;
    std::string domain;
    long code;
    std::string reason_code;  // the "error"."code" of the user info; empty: none
  } rows[] = {
      {403, true, refused, SVServicesConstants::servicesErrorDomain, 403, "DocumentCorrupted"},
      {403, false, refused, kResponseSerializationErrorDomain, 0, ""},
      {500, true, refused, SVServicesConstants::servicesErrorDomain, 500, "DocumentCorrupted"},
      {504, true, refused, SVServicesConstants::servicesErrorDomain, 504, "TimeOut"},
      {504, false, refused, SVServicesConstants::servicesErrorDomain, 504, "TimeOut"},
      {409, true, refused, kResponseSerializationErrorDomain, 0, ""},
      {403, true, cancelled, platform::net::kNetErrorDomain, platform::net::kNetCancelled, ""},
  };
  for (const auto& row : rows) {
    std::optional<platform::Error> got;
    int calls = 0;
    SVRestDetail detail;
    if (row.with_body) detail.body = body;
    // Nothing is pumped before the checks, so for these statuses the mapping has to call back
    // before it returns. The lambda holds references to locals of this loop pass, which a later
    // callback would outlive.
    env_.manager->apiFailedWithStatusCode(row.status, detail, row.error, [&](const platform::Error& error) {
      got = error;
      ++calls;
    });
    EXPECT_EQ(calls, 1) << row.status;
    ASSERT_TRUE(got) << row.status;
    EXPECT_EQ(got->domain(), row.domain) << row.status;
    EXPECT_EQ(got->code(), row.code) << row.status;
    const std::string code = ErrorCode(*got);
    EXPECT_EQ(code, row.reason_code) << row.status;
  }
}

TEST_F(DRVServicesManager, A401RefreshesBeforeAnySignOut) {
  // A refresh the identity service grants keeps the session.
  std::optional<platform::Error> got;
  // The detail is empty, yet the result is a services error with code 401, unlike a 403 without a
  // body. The answer is pumped for because the token refresh comes first.
  env_.manager->apiFailedWithStatusCode(401, {}, platform::Error(kResponseSerializationErrorDomain, 0),
                                        [&got](const platform::Error& error) { got = error; });
  ASSERT_TRUE(env_.Pump([&got] { return got.has_value(); }));
  EXPECT_EQ(got->domain(), SVServicesConstants::servicesErrorDomain);
  EXPECT_EQ(got->code(), 401);
  EXPECT_TRUE(env_.auth->isSignedIn());

  // A refused refresh signs out and reports the authentication failure once.
  env_.identity_server.Control({{"status", 400}});
  // Without the reset the next pump would end at once on the first half's error.
  got.reset();
  int calls = 0;
  env_.manager->apiFailedWithStatusCode(401, {}, platform::Error(kResponseSerializationErrorDomain, 0),
                                        [&](const platform::Error& error) {
                                          got = error;
                                          ++calls;
                                        });
  ASSERT_TRUE(env_.Pump([&got] { return got.has_value(); }));
  env_.Pump([] { return false; }, 10);
  EXPECT_EQ(calls, 1);
  // The domain tells the two endings apart: a granted refresh reports the refused call itself, a
  // refused one reports the lost session.
  EXPECT_EQ(got->domain(), SVServicesConstants::servicesNetworkErrorDomain);
  EXPECT_EQ(got->code(), SVServicesConstants::servicesErrorCode_authenticationFailure);
  EXPECT_FALSE(env_.auth->isSignedIn());
}

TEST_F(DRVServicesManager, JobsThroughTheGate) {
  ASSERT_TRUE(env_.Seed({{{"id", "src"}, {"name", "Report.pdf"}, {"parent_id", "root-id"}, {"data", "%PDF-1.4"}}}));
  const Outcome exported = Wait([&](auto success, auto failure) {
    // The name sent carries the tag src, and the record comes back as Report.docx in the source's
    // own folder, so this covers the gate, the job, the parsing and the rename in one pass.
    env_.manager->postOlvexWithAssetID("src", "Report.src.docx", "docx", "en-us", std::string("native"), success,
                                       failure);
  });
  ASSERT_TRUE(std::holds_alternative<SVLanthorFileMetadata>(exported));
  EXPECT_EQ(std::get<SVLanthorFileMetadata>(exported).name, "Report.docx");
  EXPECT_EQ(std::get<SVLanthorFileMetadata>(exported).parentID, "root-id");

  // The same name again: the store picks a free one.
  const Outcome again = Wait([&](auto success, auto failure) {
    env_.manager->postOlvexWithAssetID("src", "Report.src2.docx", "docx", "en-us", std::nullopt, success, failure);
  });
  ASSERT_TRUE(std::holds_alternative<SVLanthorFileMetadata>(again));
  // The plain name Report.docx is already taken by the first export. The record must therefore
  // carry the name the store reports back, not the one that was asked for.
  EXPECT_EQ(std::get<SVLanthorFileMetadata>(again).name, "Report.docx (1)");

  // The 504 script gives no code, so its text depends on the mapping adding TimeOut. The 415 code
  // has to travel from the answer's body into the error.
  const struct {
    nlohmann::json script;
    long code;
    std::string reason;
  } failures[] = {
      {{{"dravo", {{"status", 504}}}}, 504, KNString::IDS_CREATE_FAILED_TIME_OUT()},
      {{{"dravo", {{"status", 415}, {"code", "UnsupportedType"}}}}, 415, KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE()},
      {{{"dravo", nullptr}}, 404, KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND()},  // no such source
  };
  for (const auto& row : failures) {
    ASSERT_TRUE(env_.Script(row.script));
    const Outcome outcome = Wait([&](auto success, auto failure) {
      // The 404 row asks for an id that was never seeded; the other rows use the seeded file and
      // fail by script.
      env_.manager->postDravoWithAssetID(row.code == 404 ? "gone" : "src", "Report.src.pdf", std::nullopt, success,
                                         failure);
    });
    ASSERT_TRUE(std::holds_alternative<platform::Error>(outcome)) << row.code;
    const platform::Error& error = std::get<platform::Error>(outcome);
    EXPECT_EQ(error.domain(), SVServicesConstants::servicesErrorDomain) << row.code;
    EXPECT_EQ(error.code(), row.code);
    // Joins the two halves that a caller joins: the code is read out of the mapped error and
    // turned into the text for the user.
    EXPECT_EQ(SVDRVServicesManager::dravoErrorReasonFromCode(ErrorCode(error)), row.reason) << row.code;
  }
}

TEST_F(DRVServicesManager, IdentityAndPreferencesThroughTheGate) {
  std::optional<SVUserIdentityModel> identity;
  env_.manager->getUsersIdentityWithCompletion([&identity](const SVUserIdentityModel& model) { identity = model; },
                                               {});
  ASSERT_TRUE(env_.Pump([&identity] { return identity.has_value(); }));
  EXPECT_EQ(identity->user_id, "u-1");

  bool put = false;
  env_.manager->putUsersRFEPrefs({{"enabled", true}}, [&put] { put = true; }, {});
  // The write must have finished before the read starts, or the read could return the earlier
  // preference.
  ASSERT_TRUE(env_.Pump([&put] { return put; }));
  std::optional<bool> enabled;
  env_.manager->getUsersRFEPrefsWithSuccess([&enabled](bool, bool on, bool) { enabled = on; }, {});
  ASSERT_TRUE(env_.Pump([&enabled] { return enabled.has_value(); }));
  EXPECT_TRUE(*enabled);

  // Signed out: the gate answers, nothing is sent.
  env_.auth->signOut();
  std::optional<platform::Error> refused;
  // The refusal carries the network error domain, which sets a call stopped at the gate apart from
  // one a service turned down.
  env_.manager->getUsersRFEPrefsWithSuccess({}, [&refused](const platform::Error& error) { refused = error; });
  ASSERT_TRUE(env_.Pump([&refused] { return refused.has_value(); }));
  EXPECT_EQ(refused->domain(), SVServicesConstants::servicesNetworkErrorDomain);
}

}  // namespace
}  // namespace drv_manager_test
}  // namespace folivo
