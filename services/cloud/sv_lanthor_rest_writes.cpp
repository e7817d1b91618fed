// The file service's search and writes: search with a JSON query, folder
// creation, deletion, one metadata key written or deleted, public links
// (parcels of the send service) and the anonymous cohorts.
#include "platform/net/net_error.h"
#include "services/cloud/sv_lanthor_rest_client.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_url_reference.h"

namespace folivo {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using Constants = SVLanthorRestClientConstants;
using namespace lanthor_rest;

namespace {







std::string FolderOrAsset(bool is_folder) { return is_folder ? "folders/" : "assets/"; }

}  // namespace

void SVLanthorRestClient::postSearchWithJSONQuery(const Value& query, const std::optional<std::string>& token,
                                                  SVRestSearchSuccess success, SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"POST", ResolveURLReference(api, "search")};
  call.json = true;
  call.parameters = query;
  call.max_bytes = Constants::maxListingBytes;
  call.headers = {{"Authorization", Bearer(*token)},
                  {"Accept", Constants::acceptHeaderValueVersion1},
                  {"Content-Type", Constants::contentTypeHeaderValue}};
  Write(
      std::move(call),
      [success, failure](const std::optional<Value>& body) {
        const Value* results = Member(AsDictionary(body), "results");
        if (!results || !results->array()) {
          if (failure) failure(0, {}, JSONParsingFailure());
          return;
        }
        if (success) success(**results->array(), StringMember(AsDictionary(body), "next_pagekey"));
      },
      failure);
}

void SVLanthorRestClient::postFolderWithName(const std::string& name, const std::string& parent_id,
                                             const std::optional<std::string>& token, SVRestStringSuccess success,
                                             SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"POST", ResolveURLReference(api, "folders/" + URLPathSegment(parent_id))};
  call.raw_body = platform::settings::ToJson(Value(Dictionary{{"name", name}, {"on_dup_name", "error"}}));
  call.headers = {{"Authorization", Bearer(*token)},
                  {"Content-Type", Constants::contentTypeHeaderValue},
                  {"Accept", Constants::acceptHeaderValueVersion1}};
  Write(
      std::move(call),
      [success, failure](const std::optional<Value>& body) {
        const Dictionary* dictionary = AsDictionary(body);
        if (!dictionary) {
          if (failure) failure(0, {}, JSONParsingFailure());
        } else if (success) {
          success(StringMember(dictionary, "id"));
        }
      },
      failure);
}

void SVLanthorRestClient::deleteAsset(const std::string& asset_id, bool is_folder,
                                      const std::optional<std::string>& token, SVRestValueSuccess success,
                                      SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"DELETE", ResolveURLReference(api, FolderOrAsset(is_folder) + URLPathSegment(asset_id))};
  call.headers = {{"Authorization", Bearer(*token)}};
  Read(
      std::move(call),
      [success](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        if (success) success(body);
      },
      failure);
}

void SVLanthorRestClient::putMetadataWithKey(const std::string& key, const std::string& asset_id, bool is_folder,
                                             const Value& value, bool allow_auto_rename,
                                             const std::optional<std::string>& token, SVRestStringSuccess success,
                                             SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"PUT", ResolveURLReference(api, FolderOrAsset(is_folder) + URLPathSegment(asset_id) + "/metadata/" +
                                               URLPathSegment(key))};
  call.json = true;
  call.parameters = Value(Dictionary{{"value", value}, {"on_dup_name", allow_auto_rename ? "auto_rename" : "error"}});
  call.headers = {{"Authorization", Bearer(*token)}, {"Content-Type", Constants::contentTypeHeaderValue}};
  const std::optional<std::string> sent = value.string() ? std::optional(*value.string()) : std::nullopt;
  Write(
      std::move(call),
      [success, allow_auto_rename, sent](const std::optional<Value>& body) {
        if (!success) return;
        if (!allow_auto_rename) return success(std::nullopt);
        const std::optional<std::string> renamed = StringMember(AsDictionary(body), "renamed_to");
        success(renamed ? renamed : sent);
      },
      failure);
}

void SVLanthorRestClient::deleteMetadataWithKey(const std::string& key, const std::vector<std::string>& asset_ids,
                                                const std::optional<std::string>& token, SVRestValueSuccess success,
                                                SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Array resources;
  for (const std::string& id : asset_ids) resources.push_back(Value(Dictionary{{"asset_id", id}, {"key", key}}));
  Call call{"POST", ResolveURLReference(api, "batch/metadata")};
  call.raw_body =
      platform::settings::ToJson(Value(Dictionary{{"operation", "DELETE"}, {"resources", Value(std::move(resources))}}));
  call.headers = {{"Authorization", Bearer(*token)},
                  {"Content-Type", Constants::contentTypeHeaderValue},
                  {"Accept", Constants::acceptHeaderValueVersion1}};
  Write(
      std::move(call),
      [success](const std::optional<Value>& body) {
        if (success) success(body);
      },
      failure);
}

void SVLanthorRestClient::postPublicParcelWithAssetID(const std::string& asset_id,
                                                      const std::optional<std::string>& file_name,
                                                      const std::optional<std::string>& content_type,
                                                      std::uint64_t file_size, const std::string& email_subject,
                                                      const std::optional<std::string>& token,
                                                      SVRestStringSuccess success, SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string send = sendURL();
  if (send.empty()) return Fail(failure, 0, {}, NotDiscovered());
  const Value file(Dictionary{{"id", asset_id},
                              {"name", file_name ? Value(*file_name) : Value()},
                              {"size", Value(static_cast<unsigned long>(file_size))},
                              {"content_type", content_type ? Value(*content_type) : Value()}});
  Call call{"POST", send + "parcels"};
  call.raw_body = platform::settings::ToJson(Value(Dictionary{{"files", Value(Array{file})},
                                                              {"recipients", Value(Array{"PARCEL_PUBLIC_SHARING"})},
                                                              {"email_subject", email_subject}}));
  call.headers = {{"Authorization", Bearer(*token)},
                  {"Content-Type", "application/json; charset=UTF-8"},
                  {"Accept", Constants::acceptHeaderValueVersion1}};
  Write(
      std::move(call),
      [success, failure](const std::optional<Value>& body) {
        const Value* parcel = Member(AsDictionary(body), "parcel");
        const Value* invitations = parcel && parcel->dictionary() ? Member(parcel->dictionary()->get(), "invitations")
                                                                  : nullptr;
        const Array* list = invitations && invitations->array() ? invitations->array()->get() : nullptr;
        const Value* first = list && !list->empty() ? &list->front() : nullptr;
        const std::optional<std::string> link =
            first && first->dictionary() ? StringMember(first->dictionary()->get(), "preview_url") : std::nullopt;
        if (!link) {
          if (failure) failure(0, {}, JSONParsingFailure());
          return;
        }
        // Only an absolute URL counts as a link.
        const bool url = link->find("://") != std::string::npos && link->find_first_of(" \t\r\n") == std::string::npos;
        if (success) success(url ? link : std::nullopt);
      },
      failure);
}

void SVLanthorRestClient::getUsersAnonCohortsWithSuccess(SVRestValueSuccess success, SVRestFailure failure) {
  const std::string users = usersURL();
  if (users.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"GET", ResolveURLReference(users, "users/anon/cohorts")};
  call.headers = {{"Accept", Constants::acceptHeaderValueVersion1}};
  Read(
      std::move(call),
      [success](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        if (success) success(body && body->dictionary() ? body : std::nullopt);
      },
      failure);
}

}  // namespace folivo
