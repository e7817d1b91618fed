/*
 * Checks the generated e-sign models and the errors built from the service's answers. The first
 * tests walk the model table, writing a sample through each field, passing the dictionary through
 * JSON and reading it back in a new model of the same class. Later ones feed literal JSON to
 * chosen models to pin down wrong types, nesting, dates and what a log description may show. The
 * error tests build an answer by hand, run it through the request's mapping and ask the predicates
 * about the result, so no network is needed.
 */
#include "pods/esign/zfk_esign_models.h"

#include <gtest/gtest.h>

#include <set>

#include "pods/building-blocks/categories.h"
#include "pods/esign/zfk_esign_request.h"
#include "pods/networking/zfk_service_error.h"

namespace pods {
namespace {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::ParseJson;
using platform::settings::Value;

// A value of the field's kind, as the service would send it.
Value SampleOf(const ZFKESignFieldInfo& field) {
  // There is no default case, so a kind without a sample falls through to the null value after the
  // switch.
  switch (field.kind) {
    case ZFKESignFieldKind::kString:
    // The field's name is part of the text, so "email" gets "v-email" and a value stored under a
    // neighbour's key shows up as a mismatch.
    case ZFKESignFieldKind::kSecret: return Value("v-" + field.name);
    case ZFKESignFieldKind::kBool: return Value(true);
    case ZFKESignFieldKind::kInteger: return Value(42);
    // 1.5 has an exact binary form, so it can be compared for equality after the trip through JSON
    // text.
    case ZFKESignFieldKind::kDouble: return Value(1.5);
    case ZFKESignFieldKind::kNumber: return Value(1);
    case ZFKESignFieldKind::kArray: return Value(Array{Value("a"), Value("b")});
    case ZFKESignFieldKind::kObject: return Value(Dictionary{{"k", Value("v")}});
    // An empty object is enough here, because the wrapped class has to be in the table itself and
    // so gets its own pass with its own fields.
    case ZFKESignFieldKind::kModel: return Value(Dictionary{});
    case ZFKESignFieldKind::kModels: return Value(Array{Value(Dictionary{})});
  }
  return Value();
}

TEST(ESignModels, EveryModelRoundTripsItsKeysThroughItsAccessors) {
  // Guards the loop below: with an empty or cut-off table it would check little or nothing and
  // still pass.
  ASSERT_GT(ZFKESignModels().size(), 60u);
  for (const ZFKESignModelInfo& info : ZFKESignModels()) {
    SCOPED_TRACE(info.name);
    BBModelPtr model = info.make(nullptr);
    EXPECT_TRUE(model->dict()->empty());
    std::set<std::string> keys;
    for (const ZFKESignFieldInfo& field : info.fields) {
      SCOPED_TRACE(field.name);
      // The set's insert reports false for a key already seen in this model. Two fields sharing a
      // key would overwrite each other's value in the dictionary.
      EXPECT_TRUE(keys.insert(field.name).second) << "a key twice";
      if (field.kind == ZFKESignFieldKind::kModel || field.kind == ZFKESignFieldKind::kModels) {
        // The wrapper is looked up by name, so a nested field has to point to a class that is in
        // the table too.
        EXPECT_NE(ZFKESignModelNamed(field.wrapper), nullptr) << field.wrapper;
      }
      const Value sample = SampleOf(field);
      field.write(*model, sample);
      // Looks at the dictionary directly before reading back. An accessor pair that agreed on a
      // wrong key would pass the read but fail this count.
      ASSERT_EQ(model->dict()->count(field.name), 1u);
      EXPECT_EQ(field.read(*model), std::optional(sample));
    }
    // Through JSON and back into a model of the same class: the same keys and values.
    const std::optional<Value> parsed = ParseJson(model->ToJson());
    // An assertion rather than an expectation, since the next line dereferences both the parse
    // result and its dictionary.
    ASSERT_TRUE(parsed && parsed->dictionary());
    BBModelPtr again = info.make(parsed->dictionary()->get());
    // Comparing whole dictionaries also catches keys that were added or lost on the way, which the
    // reads field by field would miss.
    EXPECT_EQ(Value(again->dict()), Value(model->dict()));
    for (const ZFKESignFieldInfo& field : info.fields) {
      EXPECT_EQ(field.read(*again), std::optional(SampleOf(field))) << field.name;
      // Writing nothing has to erase the key, not leave a null behind. That is why the count must
      // be 0 here and the dictionary empty after the loop.
      field.write(*again, std::nullopt);
      EXPECT_EQ(again->dict()->count(field.name), 0u) << field.name;
    }
    EXPECT_TRUE(again->dict()->empty());
  }
}

// Covers answers whose values have an unexpected type. The accessors have to treat them like
// missing keys, with no conversion: 3 does not become the text "3".
TEST(ESignModels, ValuesOfAnotherTypeReadAsNothing) {
  const std::optional<Value> json = ParseJson(
      R"({"url": 3, "pageNumber": "x"})");
  auto page = BBDictionaryBackedProperties::Make<ZFKESignPageUrl>(**json->dictionary());
  EXPECT_EQ(page->url.get(), std::nullopt);
  // An integer property has no empty state to return, so "x" reads as 0, the same as a missing
  // page number.
  EXPECT_EQ(page->pageNumber.get(), 0);
  const std::optional<Value> nested = ParseJson(R"({"render": "no object", "updatedOn": []})");
  auto info = BBDictionaryBackedProperties::Make<ZFKESignSignatureInfo>(**nested->dictionary());
  EXPECT_EQ(info->render.get(), nullptr);
  EXPECT_EQ(info->updateOnDate(), std::nullopt);
  const std::optional<Value> list = ParseJson(R"({"userAgreementList": {"agreementId": "a"}})");
  auto agreements = BBDictionaryBackedProperties::Make<ZFKESignUserAgreements>(**list->dictionary());
  // A lone object is not taken for a list of one; the property reads as nothing.
  EXPECT_EQ(agreements->userAgreementList.get(), std::nullopt);
  const std::optional<Value> mixed = ParseJson(R"({"userAgreementList": [1, {"agreementId": "a"}, null]})");
  agreements = BBDictionaryBackedProperties::Make<ZFKESignUserAgreements>(**mixed->dictionary());
  ASSERT_TRUE(agreements->userAgreementList.get());
  // Of the three entries just the object survives. The 1 and the null are dropped rather than kept
  // as null pointers, so "a" moves from index 1 to index 0.
  ASSERT_EQ(agreements->userAgreementList.get()->size(), 1u);
  EXPECT_EQ(agreements->userAgreementList.get()->at(0)->agreementId.get(), "a");
}

// The text must be a JSON object: both the parse result and its dictionary are dereferenced
// unchecked. ZFKESignModelFromAnswer is the variant that turns anything else into an empty model.
template <class T>
std::shared_ptr<T> FromJson(const char* json) {
  const std::optional<Value> parsed = ParseJson(json);
  return BBDictionaryBackedProperties::Make<T>(**parsed->dictionary());
}

// Follows chains of nested models, single and in arrays, down to a plain value. Each step depends
// on the wrapper class registered for its key.
TEST(ESignModels, NestedObjectsReadAsTheirModels) {
  auto agreement = FromJson<ZFKESignAgreement>(
      R"({"initialsValue": {"initialsName": "TU", "initialsContent": {"image": {"assetId": "td-1"}}}})");
  ASSERT_TRUE(agreement->initialsValue.get());
  EXPECT_EQ(agreement->initialsValue.get()->initialsName.get(), "TU");
  EXPECT_EQ(agreement->initialsValue.get()->initialsContent.get()->image.get()->assetId.get(), "td-1");

  auto event = FromJson<ZFKESignDocumentHistoryEvent>(R"({"deviceLocation": {"latitude": 48.5, "longitude": -2}})");
  EXPECT_DOUBLE_EQ(event->deviceLocation.get()->latitude.get(), 48.5);
  // The JSON holds the whole number -2, yet a double property has to accept it and give -2.0.
  EXPECT_DOUBLE_EQ(event->deviceLocation.get()->longitude.get(), -2.0);

  auto participant = FromJson<ZFKEParticipantInfo>(
      R"({"alternateParticipants": [{"participantSetId": "s", "participantSetMemberInfos": [{"email": "e@x"}]}]})");
  const auto sets = participant->alternateParticipants.get();
  ASSERT_TRUE(sets && sets->size() == 1);
  EXPECT_EQ((*sets)[0]->participantSetMemberInfos.get()->at(0)->email.get(), "e@x");

  auto library = FromJson<ZFKESignLibraryDocumentInfo>(R"({"events": [{"deviceLocation": {"latitude": 1.25}}]})");
  EXPECT_DOUBLE_EQ(library->events.get()->at(0)->deviceLocation.get()->latitude.get(), 1.25);

  EXPECT_EQ(FromJson<ZFKESignPageUrl>(R"({"pageNumber": 3})")->pageNumber.get(), 3);
  EXPECT_EQ(FromJson<ZFKESignPageUrl>("{}")->pageNumber.get(), 0);
  // Unlike the page number, a missing list can be told from an empty one: it reads as nothing, not
  // as an array of size 0.
  EXPECT_EQ(FromJson<ZFKESignUserAgreements>("{}")->userAgreementList.get(), std::nullopt);
}

TEST(ESignModels, ASigningBodySendsItsSignatureValueNested) {
  auto value = BBDictionaryBackedProperties::Make<ZFKESignSignatureValue>();
  value->fullName.set("Test User");
  auto body = BBDictionaryBackedProperties::Make<ZFKESignAgreement>();
  body->signatureValue.set(value);
  body->status.set(ZFKESignAgreement::STATUS_SIGNED());
  // Both sides are parsed before the comparison, so neither key order nor spacing in the written
  // JSON matters.
  EXPECT_EQ(ParseJson(body->ToJson()),
            ParseJson(R"({"signatureValue": {"fullName": "Test User"}, "status": "SIGNED"})"));
}

// Several getters return a string that differs from their name: LIBRARY_BOX() gives "BOXNET" and
// PASSWORD_STRENGTH_NONE() gives "EMPTY". Deriving the value from the name would break those rows.
TEST(ESignModels, VocabularyTable) {
  const std::pair<std::string, std::string> rows[] = {
      {ZFKESignAgreementSigningKeyRequest::FEATURE_FLAG_KBA_REQUIRED(), "KBA"},
      {ZFKESignAgreementSigningKeyRequest::FEATURE_FLAG_WEB_IDENTITY_REQUIRED(), "WEB_IDENTITY"},
      {ZFKESignAgreementSigningKeyRequest::FEATURE_FLAG_TRANSMIT_LOCATION(), "TRANSMIT_LOCATION"},
      {ZFKESignUserSettings::PASSWORD_STRENGTH_NONE(), "EMPTY"},
      {ZFKESignUserSettings::LIBRARY_BOX(), "BOXNET"},
      {ZFKESignUserSettings::SIGNATURE_TYPE(), "ESIGN"},
      {ZFKESignAgreementStatusUpdateInfo::STATUS_CANCEL(), "CANCEL"},
      {ZFKEIdentityFieldValue::SIGNER_COMPANY(), "SIGNER_COMPANY"},
      {ZFKESignAgreement::STATUS_WIDGET_WAITING_FOR_VERIFICATION(), "WIDGET_WAITING_FOR_VERIFICATION"},
      {ZFKESignUserAgreement::STATUS_WAITING_FOR_MY_ACKNOWLEDGEMENT(), "WAITING_FOR_MY_ACKNOWLEDGEMENT"},
      {ZFKESignRecipientSecurityOption::AUTH_METHOD_INHERITED_FROM_DOCUMENT(), "INHERITED_FROM_DOCUMENT"},
      {ZFKESignDocumentCreationInfo::SIGNATURE_FLOW_SENDER_SIGNATURE_NOT_REQUIRED(), "SENDER_SIGNATURE_NOT_REQUIRED"},
      {ZFKESignUserDetailsInfo::CAPABILITY_FLAG_VAULT_PER_AGREEMENT(), "VAULT_PER_AGREEMENT"},
  };
  for (const auto& [value, expected] : rows) {
    EXPECT_EQ(value, expected);
  }
}

TEST(ESignModels, ProfileDatesReadAndWriteISO8601) {
  auto info = FromJson<ZFKESignSignatureInfo>(R"({"updatedOn": "2024-03-07T21:15:00+05:30"})");
  // 21:15 at offset +05:30 is 15:45 UTC on the same day, which is 1709826300 seconds since 1970.
  // Ignoring the offset would give a moment 19800 seconds later.
  EXPECT_EQ(info->updateOnDate(), std::optional(platform::settings::Date{1709826300}));
  EXPECT_EQ(FromJson<ZFKESignSignatureInfo>("{}")->updateOnDate(), std::nullopt);
  info->setUpdatedOnDate(platform::settings::Date{1709826345.75});
  // The written text keeps whole seconds, so 1709826345.75 comes back as 1709826345. The offset is
  // written along with the time, so the result does not depend on the machine's time zone.
  EXPECT_EQ(info->updateOnDate(), std::optional(platform::settings::Date{1709826345}));
}

// Puts secrets one object deep, inside an array within an array, and at the top level, so hiding
// just the outermost keys would fail.
TEST(ESignModels, LogDescriptionsHidePasswordsAndTokensAtAnyDepth) {
  auto option = FromJson<ZFKESignDocumentCreationInfo>(
      R"({"name": "Lease", "securityOptions": {"openPassword": "hunter2", "protectOpen": 1},
          "recipientSetInfos": [{"recipientSetMemberInfos": [{"email": "a@x",
              "securityOptions": [{"password": "sesame", "authenticationMethod": "PASSWORD"}]}]}]})");
  const std::string text = ZFKESignLogDescription(*option);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("sesame"), std::string::npos);
  EXPECT_NE(text.find("Lease"), std::string::npos);
  // The value "PASSWORD" names an authentication method and has to stay visible. The search is
  // case-sensitive, so the key openPassword cannot satisfy it by accident.
  EXPECT_NE(text.find("PASSWORD"), std::string::npos);
  auto token = FromJson<ZFKESignOAuthIMSTokenExchangeResponse>(R"({"access_token": "at-1", "refresh_token": "rt-1"})");
  const std::string tokens = ZFKESignLogDescription(*token);
  EXPECT_EQ(tokens.find("at-1"), std::string::npos);
  EXPECT_EQ(tokens.find("rt-1"), std::string::npos);
}

TEST(ESignErrors, TheHundredCodeGettersEqualTheirNamesInTheServicesOrder) {
  const auto& codes = ZFKESignErrorResponse::knownCodes();
  ASSERT_EQ(codes.size(), 100u);
  std::set<std::string> names;
  for (const auto& code : codes) {
    EXPECT_EQ(code.getter(), code.name);
    names.insert(code.name);
  }
  // A set of 100 names from 100 entries proves there are no duplicates. The checks at index 0, 29
  // and 99 then pin the order.
  EXPECT_EQ(names.size(), 100u);
  EXPECT_STREQ(codes.front().name, "AGREEMENT_DELETED");
  EXPECT_STREQ(codes[29].name, "INVALID_ACCESS_TOKEN");
  EXPECT_STREQ(codes.back().name, "WIDGET_REMOVED");
  EXPECT_EQ(ZFKESignErrorResponse::NO_ACCESS_TOKEN_HEADER(), "NO_ACCESS_TOKEN_HEADER");
  // NOT_FOUND is not in the table of known codes, although isSignatureNotFoundError recognises it
  // in the next test.
  EXPECT_EQ(names.count("NOT_FOUND"), 0u);
}

// Runs the API request's error mapping on a made-up answer without sending anything. A null body
// stands for an answer that had no JSON.
platform::Error Mapped(long status, const char* body) {
  auto session = std::make_shared<ZFKHTTPSessionManager>("");
  auto request = ZFKHTTPRequest::initWithSession<ZFKESignRequest>(session);
  platform::net::HttpResponse response;
  response.status = status;
  std::optional<Value> parsed = body ? ParseJson(body) : std::nullopt;
  return request->errorFromAPIResponse(parsed, response);
}

TEST(ESignErrors, ErrorAnswersAndThePredicates) {
  const platform::Error empty404 = Mapped(404, nullptr);
  EXPECT_EQ(empty404.domain(), kZFKESignServicesErrorDomain);
  EXPECT_EQ(empty404.code(), ZFKESignErrorCodeService);
  EXPECT_EQ(serviceHTTPStatusCode(empty404), 404u);
  EXPECT_EQ(serviceErrorCode(empty404), std::nullopt);
  // The status alone is enough here: a 404 without a body carries no service code and still counts
  // as not found.
  EXPECT_TRUE(isSignatureNotFoundError(empty404));

  const platform::Error coded = Mapped(400, R"({"code": "NOT_FOUND", "message": "none", "updatedOn": "2024-01-02T03:04:05Z"})");
  // Now the code decides, since the status is 400.
  EXPECT_TRUE(isSignatureNotFoundError(coded));
  EXPECT_EQ(serviceErrorMessage(coded), "none");
  auto payload = std::dynamic_pointer_cast<ZFKESignErrorResponse>(serviceErrorPayload(coded));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->updatedOnDate(), std::optional(platform::settings::Date{1704164645}));

  // The same NOT_FOUND under the OAuth code must not count, or a failed token call would be taken
  // for a missing signature.
  const platform::Error oauth =
      errorForServiceWithDomain(kZFKESignServicesErrorDomain, ZFKESignErrorCodeOAuth, 400, "NOT_FOUND", std::nullopt, nullptr);
  EXPECT_FALSE(isSignatureNotFoundError(oauth));

  const platform::Error point = Mapped(403, R"({"code": "INVALID_API_ACCESS_POINT"})");
  EXPECT_TRUE(isInvalidAPIAccessPointError(point));
  // This predicate, by contrast, accepts the OAuth code as well, even with status 0. It does
  // insist on the e-sign domain, as the next check shows.
  EXPECT_TRUE(isInvalidAPIAccessPointError(errorForServiceWithDomain(
      kZFKESignServicesErrorDomain, ZFKESignErrorCodeOAuth, 0, "INVALID_API_ACCESS_POINT", std::nullopt, nullptr)));
  EXPECT_FALSE(isInvalidAPIAccessPointError(
      errorForServiceWithDomain("OtherDomain", 1, 403, "INVALID_API_ACCESS_POINT", std::nullopt, nullptr)));
  EXPECT_EQ(errorCodeInvalidAPIAccessPoint(), "INVALID_API_ACCESS_POINT");

  // A 304 without a body is mapped to a service error too and keeps its status, so callers can
  // tell it from a real failure.
  const platform::Error not_modified = Mapped(304, nullptr);
  EXPECT_EQ(not_modified.code(), ZFKESignErrorCodeService);
  EXPECT_EQ(serviceHTTPStatusCode(not_modified), 304u);
  // A body of the wrong shape reads as no code.
  EXPECT_EQ(serviceErrorCode(Mapped(400, R"({"code": 17})")), std::nullopt);
}

}  // namespace
}  // namespace pods
