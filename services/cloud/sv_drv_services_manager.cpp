/*
 * Runs the conversion service's operations for the app on top of the REST client. An operation
 * first passes Gate, which has the sign-in manager admit it and discovers the service's URLs if
 * the client holds none, and then sends its request. Failures of that request come back through
 * Mapped, which turns HTTP statuses into service errors; a job's answer goes through
 * parseConvertResponse and a rename before the caller gets the file's metadata. Callbacks that use
 * the manager hold a weak pointer to alive_ and do nothing once it has expired. The error-reason
 * tables turn service codes into text for the user.
 */
#include "services/cloud/sv_drv_services_manager.h"

#include <map>
#include <mutex>
#include <utility>

#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/services_configuration.h"
#include "pods/networking/zfk_url_strings.h"
#include "services/cloud/kn_json_response_serializer.h"
#include "services/cloud/sv_bookmark_utils.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_services_manager.h"

namespace folivo {

using app::KNString;
using platform::settings::Dictionary;
using platform::settings::Value;
using lanthor_rest::AsDictionary;
using lanthor_rest::Member;
using lanthor_rest::StringMember;

std::string SVDRVServicesManager::drvMasterBaseURI() {
  if (auto name = SVServices::drvServerName()) return *name;
  const std::string host = pods::ServicesConfiguration::Load().hosts().conversion;
  if (host.empty()) return "";
  return host.back() == '/' ? host + "dravo/api/" : host + "/dravo/api/";
}

SVDRVServicesManager::SVDRVServicesManager(SVServicesAuthManager& auth, std::shared_ptr<SVDRVRenamer> renamer,
                                           std::string master_uri, Options options)
    : auth_(auth), renamer_(std::move(renamer)), options_(std::move(options)) {
  if (!options_.now) options_.now = SVCurrentTime;
  // Filled in before the client is made, because the client is given options_.rest as it is at
  // that moment. The lambda holds a reference to auth, so the sign-in manager must outlive this
  // object.
  if (!options_.rest.access_token) options_.rest.access_token = [&auth] { return auth.accessToken(); };
  rest_ = std::make_unique<SVDRVRestClient>(std::move(master_uri), SVServicesConstants::productAPIClientID(),
                                            options_.rest);
  // A weak copy, so that the observer doesn't itself keep alive_ from expiring.
  std::weak_ptr<bool> alive = alive_;
  background_observer_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      kSVApplicationDidEnterBackground, nullptr, nullptr, [this, alive](const platform::dispatch::Notification&) {
        if (!alive.expired()) applicationDidEnterBackground();
      });
}

SVDRVServicesManager::~SVDRVServicesManager() { *alive_ = false; }

// Wraps a caller's failure callback in the form the REST client expects. If the manager is gone by
// the time the failure arrives, the caller hears nothing, since the mapping needs the sign-in
// manager held here.
SVRestFailure SVDRVServicesManager::Mapped(Failure failure) {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, failure](long status, const SVRestDetail& detail, const std::optional<platform::Error>& error) {
    if (alive.expired()) return;
    apiFailedWithStatusCode(status, detail, error, failure);
  };
}

void SVDRVServicesManager::apiFailedWithStatusCode(long status, const SVRestDetail& detail,
                                                   const std::optional<platform::Error>& error,
                                                   const Failure& failure) {
  // A failure that brings no error still has to reach the caller as one, so it becomes an unknown
  // network error.
  const platform::Error received = error ? *error : platform::net::NetErrorObject(platform::net::kNetUnknown);
  // The status is looked at just for errors of these two domains. Others, such as a cancelled
  // request or a missing token, already say what happened and are passed on unchanged.
  const bool mapped = received.domain() == kResponseSerializationErrorDomain ||
                      received.domain() == platform::kCocoaErrorDomain;
  if (!mapped) {
    if (failure) failure(received);
    return;
  }
  switch (status) {
    case 401:
      // The token is refreshed first; only a refused refresh signs out.
      auth_.refreshAfterRefusedToken(failure);
      // The failure callback was handed to the sign-in manager above, so it must not be called
      // here as well.
      return;
    case 400: case 403: case 404: case 405: case 406: case 415: case 500: case 501: case 503: {
      const Dictionary* body = AsDictionary(detail.body);
      if (!failure) return;
      // Without a readable body there is no service code to pass on, so the original error goes
      // through.
      if (!body) {
        failure(received);
        return;
      }
      platform::Error::UserInfo info;
      // The body's top-level members become the error's user info. A 404 with
      // {"error":{"code":"ObjectNotFound"}} gives a service error with code 404 whose "error"
      // entry holds that code, a key that both reason tables know.
      for (const auto& [key, value] : *body) info[key] = value;
      failure(platform::Error(SVServicesConstants::servicesErrorDomain, status, std::move(info)));
      return;
    }
    case 504: {
      platform::Error::UserInfo info;
      // Built in the same shape as a service body, so that code reading error.code needs no
      // special case for 504. "TimeOut" is a key in both reason tables, and whatever body came
      // with the answer is not used.
      info["error"] = Value(Dictionary{{"code", "TimeOut"}});
      if (failure) failure(platform::Error(SVServicesConstants::servicesErrorDomain, 504, std::move(info)));
      return;
    }
    default:
      if (failure) failure(received);
  }
}

// Runs work once the service is admitted and the job URL is known. The lambdas passed as work hold
// a raw pointer to the manager, and the checks of alive before the calls are what keep them from
// running after it is gone. The failure passed here is the caller's own, not the mapped one,
// because these errors come without an HTTP status.
void SVDRVServicesManager::Gate(SVServiceType service, std::function<void()> work, Failure failure) {
  std::weak_ptr<bool> alive = alive_;
  auth_.executeForService(
      service,
      [this, alive, work, failure] {
        if (alive.expired()) return;
        // The gate counts the URLs found once a run; a client made since
        // (a new manager) asks for its own before its first call.
        if (!rest_->apiURL().empty()) {
          work();
          return;
        }
        // Work waits inside the success callback, so a failed discovery ends in failure and the
        // operation's request is never sent.
        getBaseURLsWithSuccess(
            [alive, work](const std::string&) {
              if (!alive.expired()) work();
            },
            failure);
      },
      failure);
}

void SVDRVServicesManager::getBaseURLsWithSuccess(std::function<void(const std::string&)> success, Failure failure) {
  // Checked before a request is made: with no master URL there is nothing to ask, and the caller
  // gets the "not set up" error at once.
  if (rest_->masterURL().empty()) {
    if (failure) failure(pods::NotSetUpError(SVServicesConstants::conversionServiceNotSetUpText));
    return;
  }
  rest_->getBaseURLsWithSuccess(std::move(success), std::move(failure));
}

void SVDRVServicesManager::getOlvexFormatsWithSuccess(std::function<void(const std::vector<std::string>&)> success,
                                                      Failure failure) {
  // Failure is used twice, plain for the gate and mapped for the request. One of the two paths
  // ends the operation, depending on how far it got.
  Gate(1, [this, success, failure] { rest_->getOlvexFormatsWithSuccess(success, Mapped(failure)); }, failure);
}

void SVDRVServicesManager::postOlvexWithAssetID(const std::string& asset_id, const std::string& converted_filename,
                                                const std::string& export_format, const std::string& export_language,
                                                const std::optional<std::string>& source, ConversionSuccess success,
                                                Failure failure) {
  std::weak_ptr<bool> alive = alive_;
  Gate(
      1,
      [=, this] {
        rest_->postOlvexWithAssetID(
            asset_id, converted_filename, export_format, export_language,
            [this, alive, source, success, failure](const std::optional<Value>& answer) {
              // An answer that arrives after the manager has gone is dropped, because parsing it
              // goes on to the renamer and the clock held here.
              if (!alive.expired()) parseConvertResponse(answer, source, success, failure);
            },
            Mapped(failure));
      },
      failure);
}

void SVDRVServicesManager::postDravoWithAssetID(const std::string& asset_id, const std::string& converted_filename,
                                                const std::optional<std::string>& source, ConversionSuccess success,
                                                Failure failure) {
  std::weak_ptr<bool> alive = alive_;
  Gate(
      1,
      [=, this] {
        // Sends no format or language, as the result is a PDF; from the answer on, the path is the
        // same as for an export.
        rest_->postDravoWithAssetID(
            asset_id, converted_filename,
            [this, alive, source, success, failure](const std::optional<Value>& answer) {
              if (!alive.expired()) parseConvertResponse(answer, source, success, failure);
            },
            Mapped(failure));
      },
      failure);
}

void SVDRVServicesManager::getUsersIdentityWithCompletion(std::function<void(const SVUserIdentityModel&)> completion,
                                                          Failure failure) {
  Gate(
      -1,
      [this, completion, failure] {
        rest_->getUsersIdentityWithSuccess(
            [completion, failure](const std::optional<Value>& answer) {
              // An answer that is not a dictionary counts as a parsing failure, though the request
              // itself succeeded. This callback uses nothing of the manager, so it needs no check
              // of alive.
              if (const Dictionary* dictionary = AsDictionary(answer)) {
                if (completion) completion(SVUserIdentityModel(*dictionary));
              } else if (failure) {
                failure(JSONParsingFailure());
              }
            },
            Mapped(failure));
      },
      failure);
}

void SVDRVServicesManager::getUsersRFEPrefsWithSuccess(SVDRVRestClient::RFESuccess success, Failure failure) {
  Gate(-1, [this, success, failure] { rest_->getUsersRFEPrefsWithSuccess(success, Mapped(failure)); }, failure);
}

void SVDRVServicesManager::putUsersRFEPrefs(const Dictionary& prefs, std::function<void()> success, Failure failure) {
  // prefs is copied into the lambda, because the caller's dictionary may be gone when the gate
  // opens.
  Gate(-1, [this, prefs, success, failure] { rest_->putUsersRFEPrefs(prefs, success, Mapped(failure)); }, failure);
}

// Takes the job's result from the "assets" list. The entry
// {"name":"R.src-1.docx","asset":{"source":"a-9"},"size":1200} leads to a file with the id "a-9"
// and 1200 bytes that is then renamed to "R.docx". A missing, empty or unusable list ends in a
// parsing failure.
void SVDRVServicesManager::parseConvertResponse(const std::optional<Value>& answer,
                                                const std::optional<std::string>& source, ConversionSuccess success,
                                                Failure failure) {
  const Value* assets = Member(AsDictionary(answer), "assets");
  const auto* array = assets ? assets->array() : nullptr;
  if (array) {
    for (const Value& element : **array) {
      const Dictionary* entry = AsDictionary(&element);
      const auto name = StringMember(entry, "name");
      const Dictionary* asset = AsDictionary(Member(entry, "asset"));
      // An entry without a name or an asset dictionary is passed over, so it doesn't spoil a
      // usable one further on.
      if (!name || !asset) continue;
      const Value* size = Member(entry, "size");
      // The sign is tested before the cast, as a negative number would turn into a huge unsigned
      // one. A size that is missing, not a number or not positive becomes 0.
      const std::uint64_t bytes =
          size && size->is_number() && size->AsReal() > 0 ? static_cast<std::uint64_t>(size->AsInteger()) : 0;
      // The caller waits for one outcome: the first usable result is the job's.
      renameFileWithOldFilename(*name, StringMember(asset, "source").value_or(""), StringMember(entry, "parent_id"),
                                bytes, source, std::move(success));
      // Needed for correctness as well: success was moved away in the call above, so another pass
      // would hand on an empty callback.
      return;
    }
  }
  // Status 0 matches no case of the mapping, so the parsing error reaches the caller as it is.
  apiFailedWithStatusCode(0, {}, JSONParsingFailure(), failure);
}

// Takes the middle part out of a name built as base, id and extension: "R.src-1.docx" loses
// "docx", then "src-1", and gets its extension back as "R.docx". "Plan.docx" has no middle part
// and stays the same. Whatever stands between the last two dots is dropped, whether it is an id or
// not.
std::string SVDRVServicesManager::plainFilename(const std::string& converted_name) {
  const auto last_component = [](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  };
  const auto extension_of = [](const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A dot in first place starts a hidden file's name and no extension, so ".profile" has none.
    // without_extension keeps the same rule, and the two must agree or the rebuilt name would lose
    // or repeat a part.
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
  };
  const auto without_extension = [](const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  };
  const std::string name = last_component(converted_name);
  const std::string extension = extension_of(name);
  // The first cut removes the extension and the second the id. A name with nothing left to cut
  // comes through unchanged, so "R" stays "R".
  const std::string base = last_component(without_extension(last_component(without_extension(name))));
  // Adds the dot only with an extension, so that a name without one doesn't end in a dot.
  return extension.empty() ? base : base + "." + extension;
}

void SVDRVServicesManager::renameFileWithOldFilename(const std::string& old_name, const std::string& asset_id,
                                                     const std::optional<std::string>& parent_id, std::uint64_t size,
                                                     const std::optional<std::string>& source,
                                                     ConversionSuccess success) {
  std::weak_ptr<bool> alive = alive_;
  // The single exit of the rename, reached with the recorded name or, if the renamer failed or
  // reported none, with the job's own. It holds copies of the file's details, as the renamer may
  // answer long after this function returned.
  auto finish = [this, alive, asset_id, parent_id, size, source, success](const std::string& name) {
    if (alive.expired() || !success) return;
    success(SVLanthorFileMetadata(asset_id, parent_id, name, std::nullopt, size, false, -1,
                                  SVBookmarkUtils::shared().emptyUserBookmarkString(), false, source, Now()));
  };
  // Without a renamer the caller gets its result right away, inside this call, under the name the
  // job gave.
  if (!renamer_) {
    finish(old_name);
    return;
  }
  // A failed rename is no failure: the file keeps the name the job gave it.
  renamer_->putName(
      asset_id, plainFilename(old_name),
      [finish, old_name](const std::optional<std::string>& recorded) { finish(recorded.value_or(old_name)); },
      [finish, old_name](const platform::Error&) { finish(old_name); });
}

namespace {

using Reasons = std::map<std::string, std::string (*)()>;

// Looks up the text for a service code. The tables hold functions, not strings, so a text is
// fetched when it is asked for and not when the static table is first built. A missing or unknown
// code gives the fallback; codes must match exactly, including case.
std::string Reason(const Reasons& table, std::string (*fallback)(), const std::optional<std::string>& code) {
  const auto it = code ? table.find(*code) : table.end();
  return it == table.end() ? fallback() : it->second();
}

}  // namespace

// Codes with the same meaning for the user share a text, such as "MissingParameter" and
// "ObjectNotFound". A code added on the service's side shows the general export failure until it
// gets a row here.
std::string SVDRVServicesManager::olvexErrorReasonFromCode(const std::optional<std::string>& code) {
  static const Reasons table = {
      {"Error", KNString::IDS_EXPORT_FAILED_ERROR},
      {"CloudError", KNString::IDS_EXPORT_FAILED_ERROR},
      {"StorageLimitExceeded", KNString::IDS_EXPORT_FAILED_STORAGE_QUOTA_EXCEEDED},
      {"DocumentCorrupted", KNString::IDS_EXPORT_FAILED_DOCUMENT_CORRUPTED},
      {"PDFIsPortfolio", KNString::IDS_EXPORT_FAILED_PDF_PORTFOLIO},
      {"PDFNoTables", KNString::IDS_EXPORT_FAILED_PDF_NOTABLES},
      {"SourceIsEncrypted", KNString::IDS_EXPORT_FAILED_PASSWORD_PROTECTED},
      {"TimeOut", KNString::IDS_EXPORT_FAILED_TIME_OUT},
      {"PDFIsEncryptedOrForm", KNString::IDS_EXPORT_FAILED_ENCRYPTED_OR_FORM},
      {"PDFPolicyProtected", KNString::IDS_EXPORT_FAILED_POLICY_PROTECTED},
      {"PDFIsXFAForm", KNString::IDS_EXPORT_FAILED_XFA_FORM},
      {"UploadTooLarge", KNString::IDS_EXPORT_FAILED_TOO_LARGE},
      {"VirusDetected", KNString::IDS_EXPORT_FAILED_VIRUS_DETECTED},
      {"MissingParameter", KNString::IDS_EXPORT_FAILED_FILE_NOT_FOUND},
      {"ObjectNotFound", KNString::IDS_EXPORT_FAILED_FILE_NOT_FOUND},
  };
  return Reason(table, KNString::IDS_EXPORT_FAILED_ERROR, code);
}

// Has its own texts and its own set of codes: "UnsupportedType" is known here alone, while
// "PDFNoTables", known for exports, gives the general creation failure.
std::string SVDRVServicesManager::dravoErrorReasonFromCode(const std::optional<std::string>& code) {
  static const Reasons table = {
      {"Error", KNString::IDS_CREATE_FAILED_ERROR},
      {"CloudError", KNString::IDS_CREATE_FAILED_ERROR},
      {"StorageLimitExceeded", KNString::IDS_CREATE_FAILED_STORAGE_QUOTA_EXCEEDED},
      {"SourceIsEncrypted", KNString::IDS_CREATE_FAILED_PASSWORD_PROTECTED},
      {"TimeOut", KNString::IDS_CREATE_FAILED_TIME_OUT},
      {"UploadTooLarge", KNString::IDS_CREATE_FAILED_TOO_LARGE},
      {"VirusDetected", KNString::IDS_CREATE_FAILED_VIRUS_DETECTED},
      {"UnsupportedType", KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE},
      {"MissingParameter", KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND},
      {"ObjectNotFound", KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND},
  };
  return Reason(table, KNString::IDS_CREATE_FAILED_ERROR, code);
}

// Running jobs end with a cancelled error in their callers' failure callbacks; requests for
// identity or preferences are left to finish.
void SVDRVServicesManager::applicationDidEnterBackground() { rest_->cancelAllRequests(); }

// Stops the jobs started for the user who is leaving. The client and the URLs it has found are
// kept for the next sign-in.
void SVDRVServicesManager::signOut() { rest_->cancelAllRequests(); }

// Writes the name as a metadata value through the facade. The string that comes back is the name
// actually recorded, which renameFileWithOldFilename prefers to the one it asked for.
void SVServicesManagerRenamer::putName(const std::string& asset_id, const std::string& name,
                                       std::function<void(const std::optional<std::string>&)> success,
                                       std::function<void(const platform::Error&)> failure) {
  facade_.putMetadataWithKey(SVLanthorFileMetadataConstants::name, asset_id, false, Value(name), true,
                             std::move(success), std::move(failure));
}

void SVDRVServicesManagerDiscovery::getLanthorBaseURLs(std::function<void(const std::string&)> success,
                                                       SVFailure failure) {
  facade_.getLanthorBaseURLsWithSuccess(std::move(success), std::move(failure));
}

}  // namespace folivo
