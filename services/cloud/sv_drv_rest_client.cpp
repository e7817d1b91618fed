/*
 * Talks to the conversion service over HTTP: it discovers base URLs, reads locale and format
 * lists, posts conversion jobs, and reads or writes the user's preferences. The public calls
 * describe a request as a Call and pass it to Send, which adds token and headers, starts the task
 * and later hands status, parsed object and error to the call's own lambda. Calls built on the api
 * or users URL need a successful getBaseURLsWithSuccess first; until then their URL is empty and
 * they fail unsent. mutex_ guards the URLs, the lists and the serializer, while Tasks has its own
 * mutex for the running requests.
 */
#include "services/cloud/sv_drv_rest_client.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "platform/files/files.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "pods/networking/services_configuration.h"
#include "pods/networking/zfk_url_strings.h"
#include "services/cloud/kn_json_response_serializer.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_url_reference.h"

namespace folivo {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using lanthor_rest::AsDictionary;
using lanthor_rest::Member;
using lanthor_rest::StringMember;
using Constants = SVDRVRestClientConstants;

// The running requests with what they were made from: what cancellation compares.
struct SVDRVRestClient::Tasks {
  // One started request. The key tells apart requests with equal method and URL, and the probe
  // flag separates a mere check of the base URIs from a real discovery, which asks for the same
  // address.
  struct Entry {
    std::uint64_t key;
    std::string method, url;
    bool probe;
    // Weak, so that this list does not keep a finished task alive; an expired pointer marks an
    // entry that can be swept out.
    std::weak_ptr<platform::net::HttpTask> task;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
  std::uint64_t next_key = 1;
};

// The list in use until getOlvexLocalesWithCompletion replaces it with the service's own.
const std::vector<std::string>& SVDRVRestClientConstants::builtInExportLocales() {
  static const std::vector<std::string> locales = {"da-dk", "de-de", "en-gb", "en-us", "es-es", "fi-fi", "fr-fr",
                                                   "it-it", "ja-jp", "nb-no", "nl-nl", "pt-br", "sv-se"};
  return locales;
}

// In lower case and without a dot, because supportsFileExtension lowers the extension it is given
// and then looks for an exact match.
const std::set<std::string>& SVDRVRestClientConstants::builtInDravoFileFormats() {
  // The last three are the service maker's own image, drawing and layout formats.
  static const std::set<std::string> formats = {
      "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odf", "odt", "odp", "ods", "odg", "sxd", "sxc", "sxi", "sxw", "stw",
      "pub", "ps",   "txt", "rtf",  "bmp", "gif",  "jpg", "jpeg", "png", "tif", "tiff", "form", "qpx", "qdw", "qly"};
  return formats;
}

namespace drv_rest {

// The parameter is an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string LowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace drv_rest

using drv_rest::LowerCased;

// Starts with the built-in lists, so the format and locale getters have answers before any request
// has been made.
SVDRVRestClient::SVDRVRestClient(std::string master_url, std::string client_id, Options options)
    : master_url_(std::move(master_url)),
      client_id_(std::move(client_id)),
      options_(std::move(options)),
      export_locales_(Constants::builtInExportLocales()),
      dravo_formats_(Constants::builtInDravoFileFormats()),
      tasks_(std::make_shared<Tasks>()) {
  platform::net::HttpSession::Configuration configuration;
  configuration.headers = {{SVServicesConstants::XAPIClientID, client_id_}};
  configuration.accepted_statuses = {{200, 304}};
  // The queue that Deliver uses as well, so failures found before sending are reported on the same
  // queue as answers from the network.
  configuration.completion_queue = options_.completion_queue;
  session_ = std::make_unique<platform::net::HttpSession>(configuration);
}

// Releasing tasks_ lets the weak pointers held by pending completions expire. An answer that
// arrives after that is dropped, and neither its success nor its failure callback runs.
SVDRVRestClient::~SVDRVRestClient() = default;

std::string SVDRVRestClient::apiURL() const {
  const std::lock_guard lock(mutex_);
  return api_url_;
}

std::string SVDRVRestClient::usersURL() const {
  const std::lock_guard lock(mutex_);
  return users_url_;
}

bool SVDRVRestClient::dravoFileFormatsCached() const {
  const std::lock_guard lock(mutex_);
  return dravo_formats_cached_;
}

bool SVDRVRestClient::exportLocalesCached() const {
  const std::lock_guard lock(mutex_);
  return export_locales_cached_;
}

std::vector<std::string> SVDRVRestClient::supportedExportLocales() const {
  const std::lock_guard lock(mutex_);
  return export_locales_;
}

std::set<std::string> SVDRVRestClient::supportedDravoFileFormats() const {
  const std::lock_guard lock(mutex_);
  return dravo_formats_;
}

// Returns a copy. Send puts a fresh serializer in place after starting a request, so between
// requests no token is found in it.
SVRequestSerializer SVDRVRestClient::requestSerializer() const {
  const std::lock_guard lock(mutex_);
  return serializer_;
}

// When the option is set its result is final: an empty one counts as having no token, and the
// shared auth manager is not asked.
std::optional<std::string> SVDRVRestClient::Token() const {
  if (options_.access_token) return options_.access_token();
  return SVServicesAuthManager::shared().accessToken();
}

// Without a queue the task runs at once on the calling thread, before the public call returns.
// Callers must therefore not hold mutex_ here, since the callback may call back into this client.
void SVDRVRestClient::Deliver(std::function<void()> task) const {
  if (options_.completion_queue)
    options_.completion_queue->Async(std::move(task), "conversion client");
  else
    task();
}

// Reports a failure found without an answer from the service. The callback is copied into the
// task, because with a queue it runs after this call has returned; an empty callback is skipped.
void SVDRVRestClient::Fail(const SVRestFailure& failure, long status, SVRestDetail detail,
                           platform::Error error) const {
  if (!failure) return;
  Deliver([failure, status, detail = std::move(detail), error = std::move(error)] { failure(status, detail, error); });
}

// The common path of the requests. The answer callback receives the outcome of a started request,
// while no_token is used for both reasons not to start one: no token, or no URL. The token is
// checked first, so a signed-out caller hears of the authentication failure even before discovery.
void SVDRVRestClient::Send(Call call, Answer answer, const SVRestFailure& no_token) {
  std::optional<std::string> token;
  if (call.bearer) {
    token = Token();
    if (!token) {
      Fail(no_token, 0, {}, lanthor_rest::AuthenticationFailure());
      return;
    }
  }
  // A request before discovery has no base: nothing is sent.
  if (call.url.empty()) {
    Fail(no_token, 0, {}, lanthor_rest::NotDiscovered());
    return;
  }
  // The completion gets a weak pointer to this, so a running request does not keep Tasks alive
  // after the client is gone.
  std::shared_ptr<Tasks> tasks = tasks_;
  std::uint64_t key = 0;
  {
    const std::lock_guard lock(tasks->mutex);
    // Drawn before the request starts, because the completion has to carry the key that finds its
    // entry.
    key = tasks->next_key++;
  }
  auto done = [weak = std::weak_ptr<Tasks>(tasks), key,
               answer = std::move(answer)](const platform::net::HttpResponse& response) {
    // Locked for the whole completion, including the answer callback below.
    const std::shared_ptr<Tasks> alive = weak.lock();
    if (!alive) return;
    {
      const std::lock_guard lock(alive->mutex);
      // Removed under the lock but before the answer callback, which runs with the lock released
      // and may start or cancel requests itself.
      std::erase_if(alive->entries, [key](const Tasks::Entry& entry) { return entry.key == key; });
    }
    std::optional<platform::Error> error;
    KNJSONResponseSerializer::Result result;
    // Two kinds of error end up in one variable: a failed transport or status, and an accepted
    // answer whose body the serializer could not use.
    if (!response.ok()) {
      error = KNJSONResponseSerializer::errorForFailedResponse(response);
    } else {
      result = KNJSONResponseSerializer::responseObjectForResponse(response);
      error = result.error;
    }
    // On an error the body may still be JSON that explains it. It is parsed here so that callers
    // can pass it on in the failure's detail.
    if (error && !result.object) result.object = platform::settings::ParseJson(response.body);
    answer(response.status, response, result.object, error);
  };
  std::shared_ptr<platform::net::HttpTask> task;
  {
    // Held from the first header to the reset below: the serializer is shared, and two threads
    // building requests at once would otherwise mix their tokens and headers.
    const std::lock_guard lock(mutex_);
    if (call.json) serializer_ = SVRequestSerializer{true, {}};
    if (token) serializer_.setValue(lanthor_rest::Bearer(*token), "Authorization");
    serializer_.setValue(std::string(Constants::kAcceptHeaderValue), "Accept");
    for (const auto& [name, value] : call.headers) serializer_.setValue(value, name);
    platform::net::HttpRequest request;
    request.method = call.method;
    request.url = call.url;
    request.headers = serializer_.headers;
    // Zero means the call has no limit of its own, and the request keeps its default.
    if (call.timeout > 0) request.timeout = call.timeout;
    // A GET's parameters go into the query whichever serializer is in place.
    if (call.parameters && serializer_.json && call.method != "GET") {
      // Reached by the job posts and the preference PUT, whose parameters travel as a JSON body.
      request.body = platform::settings::ToJson(*call.parameters);
      // The JSON serializer's own type, unless the call names another.
      if (std::none_of(call.headers.begin(), call.headers.end(),
                       [](const auto& header) { return header.first == "Content-Type"; }))
        request.headers.emplace_back("Content-Type", "application/json");
    } else if (call.parameters) {
      // Here the parameters become the query: the target formats call, with validated set to 1,
      // asks for its URL with validated=1 appended. Parameters that are not a dictionary are not
      // sent.
      if (const auto* dictionary = call.parameters->dictionary())
        request.url = pods::urlStringWithGetParameters(request.url, **dictionary);
    }
    task = session_->Start(std::move(request), std::move(done));
    // Clean again: no token and no media type outlive the request.
    serializer_ = SVRequestSerializer{};
  }
  // An answer may come in before its entry is added, and its completion then finds nothing to
  // erase. Such an entry stays behind until its task has expired and a later request sweeps it out
  // here.
  const std::lock_guard lock(tasks->mutex);
  std::erase_if(tasks->entries, [](const Tasks::Entry& entry) { return entry.task.expired(); });
  // Keeps the URL as the caller resolved it, without the query added above, because Cancel
  // compares it with a URL resolved in the same way.
  tasks->entries.push_back({key, call.method, call.url, call.probe, task});
}

namespace {

// A null pointer, which stands for an absent member, counts as not https.
bool IsHttps(const std::string* url) { return url && pods::IsHttpsURL(*url); }

// Gives the discovery callbacks an error to pass on even when the failure came without one; they
// take a plain error, not an optional.
platform::Error TransportError(const std::optional<platform::Error>& error) {
  return error ? *error : platform::net::NetErrorObject(platform::net::kNetUnknown);
}

}  // namespace

// All or nothing: if one of the three URLs is absent, not a string or not https, the whole answer
// is refused and the URLs known so far stay in use.
std::optional<SVDRVRestClient::BaseURLs> SVDRVRestClient::baseURLsFromAnswer(const std::optional<Value>& answer) {
  const Dictionary* dictionary = AsDictionary(answer);
  const auto api = StringMember(dictionary, "api"), ims = StringMember(dictionary, "ims"),
             users = StringMember(dictionary, "users");
  // Every one of them is sent tokens: only https is taken, in every environment.
  if (!IsHttps(api ? &*api : nullptr) || !IsHttps(ims ? &*ims : nullptr) || !IsHttps(users ? &*users : nullptr))
    return std::nullopt;
  return BaseURLs{*api, *ims, *users};
}

// Elements without a string under "code" are skipped. An empty array gives an empty list, while
// nullopt is kept for an answer that has no array at all.
std::optional<std::vector<std::string>> SVDRVRestClient::localesFromAnswer(const std::optional<Value>& answer) {
  const Value* locales = Member(AsDictionary(answer), "locales");
  const auto* array = locales ? locales->array() : nullptr;
  if (!array) return std::nullopt;
  std::vector<std::string> codes;
  for (const Value& element : **array)
    if (auto code = StringMember(AsDictionary(&element), "code")) codes.push_back(*code);
  return codes;
}

// Puts the names for docx, doc, rtf and xlsx first, in that order, and then the rest in the
// dictionary's own order. A format without a usable name is left out, so the list can be shorter
// than the answer.
std::optional<std::vector<std::string>> SVDRVRestClient::formatNamesFromAnswer(const std::optional<Value>& answer,
                                                                               const std::string& locale_code) {
  const Dictionary* dictionary = AsDictionary(answer);
  if (!dictionary) return std::nullopt;
  static const char* const kFirst[] = {"docx", "doc", "rtf", "xlsx"};
  std::vector<std::string> names;
  for (const char* key : kFirst) extractLocalizedStringFrom(Member(dictionary, key), locale_code, names);
  // The four keys handled above are passed over here, or their names would appear twice.
  for (const auto& [key, value] : *dictionary)
    if (std::find(std::begin(kFirst), std::end(kFirst), key) == std::end(kFirst))
      extractLocalizedStringFrom(&value, locale_code, names);
  return names;
}

// The extensions are the member names of the array's dictionaries, not their values: [{"DOCX": 1},
// {"Png": 1}] gives docx and png. The set drops duplicates that differ in case alone.
std::optional<std::set<std::string>> SVDRVRestClient::fileFormatsFromAnswer(const std::optional<Value>& answer) {
  const Value* formats = Member(AsDictionary(answer), "file_formats");
  const auto* array = formats ? formats->array() : nullptr;
  if (!array) return std::nullopt;
  std::set<std::string> extensions;
  for (const Value& element : **array)
    if (const Dictionary* entry = AsDictionary(&element))
      for (const auto& member : *entry) extensions.insert(LowerCased(member.first));
  return extensions;
}

// The pair is enabled first, allowed second. Both must be present and numeric, so half an answer
// is refused instead of being filled up with a default.
std::optional<std::pair<bool, bool>> SVDRVRestClient::rfePrefsFromAnswer(const std::optional<Value>& answer) {
  const Dictionary* dictionary = AsDictionary(answer);
  const Value* enabled = Member(dictionary, Constants::rfeUserPrefEnabled);
  const Value* allowed = Member(dictionary, Constants::rfeUserPrefAutoUploadAllowed);
  if (!enabled || !allowed || !enabled->is_number() || !allowed->is_number()) return std::nullopt;
  return std::pair(enabled->AsBool(), allowed->AsBool());
}

// Stores the api and users URLs but hands the ims URL to the caller without keeping it. An answer
// that cannot be used is reported as a JSON parsing failure.
void SVDRVRestClient::getBaseURLsWithSuccess(std::function<void(const std::string&)> success,
                                             std::function<void(const platform::Error&)> failure) {
  Call call{"GET", ResolveURLReference(master_url_, "base_uris")};
  Send(std::move(call),
       [this, success, failure](long, const platform::net::HttpResponse&, const std::optional<Value>& object,
                                const std::optional<platform::Error>& error) {
         if (error) {
           if (failure) failure(*error);
           return;
         }
         const auto urls = baseURLsFromAnswer(object);
         if (!urls) {
           if (failure) failure(JSONParsingFailure());
           return;
         }
         {
           // Stored before success is called, so that callback can go straight on to calls that
           // need these URLs. The lock ends first, because those calls take it again.
           const std::lock_guard lock(mutex_);
           api_url_ = urls->api;
           users_url_ = urls->users;
         }
         if (success) success(urls->ims);
       },
       [failure](long, const SVRestDetail&, const std::optional<platform::Error>& error) {
         if (failure) failure(TransportError(error));
       });
}

// Sends the same request as discovery but leaves the stored URLs alone and passes the parsed
// answer on unchecked.
void SVDRVRestClient::dummyGetBaseURLsWithSuccess(std::function<void(const std::optional<Value>&)> success,
                                                  std::function<void(const platform::Error&)> failure) {
  Call call{"GET", ResolveURLReference(master_url_, "base_uris")};
  // Lets cancelBaseURIRequests stop this request and spare a discovery to the same address.
  call.probe = true;
  Send(std::move(call),
       [success, failure](long, const platform::net::HttpResponse&, const std::optional<Value>& object,
                          const std::optional<platform::Error>& error) {
         if (error) {
           if (failure) failure(*error);
         } else if (success) {
           success(object);
         }
       },
       [failure](long, const SVRestDetail&, const std::optional<platform::Error>& error) {
         if (failure) failure(TransportError(error));
       });
}

// Cancels the running requests whose method and URL match exactly; with probes_only set, just
// those marked as probes.
void SVDRVRestClient::Cancel(const std::string& method, const std::string& url, bool probes_only) {
  std::vector<std::shared_ptr<platform::net::HttpTask>> matching;
  {
    const std::lock_guard lock(tasks_->mutex);
    for (const Tasks::Entry& entry : tasks_->entries)
      if (entry.method == method && entry.url == url && (entry.probe || !probes_only))
        if (auto task = entry.task.lock()) matching.push_back(std::move(task));
  }
  // Done after the lock is released, because a completion takes the same mutex to remove its
  // entry. The shared pointers collected above keep the tasks alive until then.
  for (const auto& task : matching) task->Cancel();
}

void SVDRVRestClient::cancelBaseURIRequests() {
  // Only probes: a discovery under way is what a job waits for.
  Cancel("GET", ResolveURLReference(master_url_, "base_uris"), true);
}

// Stops the conversion jobs; list, identity and preference requests go on. Without an api URL no
// job can have been sent, as Send refuses an empty URL.
void SVDRVRestClient::cancelAllRequests() {
  const std::string api = apiURL();
  if (api.empty()) return;
  Cancel("POST", ResolveURLReference(api, "dravo"), false);
  Cancel("POST", ResolveURLReference(api, "olvex"), false);
}

// Passes true just when this call has replaced the list. A list already cached gives false, and so
// does a failure, so false alone does not mean that something went wrong.
void SVDRVRestClient::getOlvexLocalesWithCompletion(std::function<void(bool)> completion) {
  if (exportLocalesCached()) {
    if (completion) Deliver([completion] { completion(false); });
    return;
  }
  Send(Call{"GET", ResolveURLReference(master_url_, "olvex/locales")},
       [this, completion](long, const platform::net::HttpResponse&, const std::optional<Value>& object,
                          const std::optional<platform::Error>& error) {
         std::optional<std::vector<std::string>> codes;
         if (!error) codes = localesFromAnswer(object);
         if (!codes) {
           if (completion) completion(false);
           return;
         }
         {
           // A scope of its own, so that the completion can read supportedExportLocales without
           // meeting a lock that is still held.
           const std::lock_guard lock(mutex_);
           export_locales_ = std::move(*codes);
           export_locales_cached_ = true;
         }
         if (completion) completion(true);
       },
       [completion](long, const SVRestDetail&, const std::optional<platform::Error>&) {
         if (completion) completion(false);
       });
}

// Expects a bare language code in lower case. "en" leads to en-us although en-gb is among the
// built-in locales, and a language that is not in the table gives nullopt.
std::optional<std::string> SVDRVRestClient::languageWithDominantRegionFromLanguage(const std::string& language) {
  static const std::map<std::string, std::string> regions = {
      {"da", "da-dk"}, {"de", "de-de"}, {"en", "en-us"}, {"es", "es-es"}, {"fi", "fi-fi"}, {"fr", "fr-fr"},
      {"it", "it-it"}, {"ja", "ja-jp"}, {"nb", "nb-no"}, {"nl", "nl-nl"}, {"pt", "pt-br"}, {"sv", "sv-se"}};
  const auto it = regions.find(language);
  return it == regions.end() ? std::nullopt : std::optional(it->second);
}

// Tries the text as it stands, then its language part, and ends at en-us, so there is a code for
// any input.
std::string SVDRVRestClient::localeCodeForLocalization(const std::string& localization) {
  if (auto code = languageWithDominantRegionFromLanguage(localization)) return *code;
  // Every locale of the system names a region ("pt_BR.UTF-8", "en-GB"): its language still counts.
  const std::string language = LowerCased(localization.substr(0, localization.find_first_of("_-.@")));
  // "pt_BR.UTF-8" is cut at the underscore to "pt" and gives pt-br. "en-GB" is cut to "en" and
  // gives en-us: the region in the text has no influence.
  if (auto code = languageWithDominantRegionFromLanguage(language)) return *code;
  return "en-us";
}

// Adds at most one name: the one for the language, else the en-us one. If neither is a string, or
// names is not a dictionary, out stays as it was.
void SVDRVRestClient::extractLocalizedStringFrom(const Value* names, const std::string& language,
                                                 std::vector<std::string>& out) {
  const Dictionary* dictionary = AsDictionary(names);
  if (!dictionary) return;
  if (auto name = StringMember(dictionary, language))
    out.push_back(*name);
  else if (auto fallback = StringMember(dictionary, "en-us"))
    out.push_back(*fallback);
}

// Needs a token but no discovery, since the address is built on the master URL.
void SVDRVRestClient::getOlvexFormatsWithSuccess(std::function<void(const std::vector<std::string>&)> success,
                                                 SVRestFailure failure) {
  Call call{"GET", ResolveURLReference(master_url_, "olvex/target_formats")};
  call.bearer = true;
  call.json = true;
  call.parameters = Value(Dictionary{{"validated", 1}});
  call.headers = {{SVServicesConstants::XAPIClientID, client_id_}, {"Content-Type", Constants::kContentTypeHeaderValue}};
  // The option wins; otherwise the first preferred language of the system counts, and "en" if that
  // list is empty. Read before sending, so the answer is matched to the language at the time of
  // the request.
  const std::string localization = options_.localization
                                       ? *options_.localization
                                       : [] {
                                           const auto languages = platform::files::PreferredLanguages();
                                           return languages.empty() ? std::string("en") : languages.front();
                                         }();
  Send(std::move(call),
       [success, failure, localization](long status, const platform::net::HttpResponse&,
                                        const std::optional<Value>& object, const std::optional<platform::Error>& error) {
         if (error) {
           if (failure) failure(status, {std::nullopt, object}, error);
           return;
         }
         const auto names = formatNamesFromAnswer(object, localeCodeForLocalization(localization));
         if (!names) {
           // Status 0 here although the service did answer. A caller cannot take 0 to mean that
           // there was no connection and has to look at the error.
           if (failure) failure(0, {}, JSONParsingFailure());
           return;
         }
         if (success) success(*names);
       },
       failure);
}

namespace {

// The body for both kinds of job. With a format it adds format and ocrLang, the language being an
// empty string if none is given; without one it asks for a synchronous job. The flags are the
// strings "true" and "false", not JSON booleans.
Value JobBody(const std::string& asset_id, const std::string& name, const std::optional<std::string>& format,
              const std::optional<std::string>& language) {
  Dictionary body{{"name", name},
                  {"doOCR", "true"},
                  {"sendEmailOnError", "false"},
                  {"asset", Value(Dictionary{{"source", asset_id}})},
                  {"output_mode", "asset"}};
  if (format) {
    body["format"] = *format;
    body["ocrLang"] = language.value_or("");
  } else {
    body["synchronous"] = "true";
  }
  return Value(std::move(body));
}

}  // namespace

// Before discovery the URL is left empty, which Send turns into a not-discovered failure, provided
// there is a token. On an error the detail carries the parsed body.
void SVDRVRestClient::postOlvexWithAssetID(const std::string& asset_id, const std::string& converted_filename,
                                           const std::string& export_format, const std::string& export_language,
                                           SVRestValueSuccess success, SVRestFailure failure) {
  Call call{"POST", apiURL().empty() ? "" : ResolveURLReference(apiURL(), "olvex")};
  call.bearer = true;
  call.json = true;
  call.timeout = Constants::kOLXTimeoutValue;
  call.parameters = JobBody(asset_id, converted_filename, export_format, export_language);
  // Jobs name the product's client id, where the target formats request uses the id this client
  // was constructed with.
  call.headers = {{SVServicesConstants::XAPIClientID, SVServicesConstants::productAPIClientID()},
                  {"Content-Type", Constants::kContentTypeHeaderValue}};
  Send(std::move(call),
       [success, failure](long status, const platform::net::HttpResponse&, const std::optional<Value>& object,
                          const std::optional<platform::Error>& error) {
         if (error) {
           if (failure) failure(status, {std::nullopt, object}, error);
         } else if (success) {
           success(object);
         }
       },
       failure);
}

// The same path as the olvex post with its own timeout. No format or language is passed, so
// JobBody makes the job synchronous.
void SVDRVRestClient::postDravoWithAssetID(const std::string& asset_id, const std::string& converted_filename,
                                           SVRestValueSuccess success, SVRestFailure failure) {
  Call call{"POST", apiURL().empty() ? "" : ResolveURLReference(apiURL(), "dravo")};
  call.bearer = true;
  call.json = true;
  call.timeout = Constants::kDRVTimeoutValue;
  call.parameters = JobBody(asset_id, converted_filename, std::nullopt, std::nullopt);
  call.headers = {{SVServicesConstants::XAPIClientID, SVServicesConstants::productAPIClientID()},
                  {"Content-Type", Constants::kContentTypeHeaderValue}};
  Send(std::move(call),
       [success, failure](long status, const platform::net::HttpResponse&, const std::optional<Value>& object,
                          const std::optional<platform::Error>& error) {
         if (error) {
           if (failure) failure(status, {std::nullopt, object}, error);
         } else if (success) {
           success(object);
         }
       },
       failure);
}

// The completion carries no result: it runs alike for a cached list, a new one and a failure.
// Callers read the formats afterwards from the getters.
void SVDRVRestClient::getDravoFileFormatsWithCompletion(std::function<void()> completion) {
  if (dravoFileFormatsCached()) {
    if (completion) Deliver(completion);
    return;
  }
  std::weak_ptr<Tasks> alive = tasks_;
  Send(Call{"GET", ResolveURLReference(master_url_, "dravo/file_formats")},
       [this, alive, completion](long, const platform::net::HttpResponse&, const std::optional<Value>& object,
                                 const std::optional<platform::Error>& error) {
         std::optional<std::set<std::string>> extensions;
         if (!error) extensions = fileFormatsFromAnswer(object);
         // A failed or malformed answer leaves the earlier list in place and the cached flag
         // unset, so the next call asks the service again.
         if (extensions && !alive.expired()) {
           const std::lock_guard lock(mutex_);
           dravo_formats_ = std::move(*extensions);
           dravo_formats_cached_ = true;
         }
         if (completion) completion();
       },
       [completion](long, const SVRestDetail&, const std::optional<platform::Error>&) {
         if (completion) completion();
       });
}

// "PNG" matches png, while ".png" does not, as the entries have no dot. Until the service's list
// has arrived, the built-in one decides.
bool SVDRVRestClient::supportsFileExtension(const std::optional<std::string>& extension) const {
  if (!extension || extension->empty()) return false;
  const std::lock_guard lock(mutex_);
  return dravo_formats_.count(LowerCased(*extension)) > 0;
}

void SVDRVRestClient::getUsersIdentityWithSuccess(SVRestValueSuccess success, SVRestFailure failure) {
  Call call{"GET", usersURL().empty() ? "" : ResolveURLReference(usersURL(), "users/me/identity")};
  call.bearer = true;
  Send(std::move(call),
       [success, failure](long status, const platform::net::HttpResponse& response, const std::optional<Value>& object,
                          const std::optional<platform::Error>& error) {
         if (error) {
           // Here the detail carries the response itself instead of a parsed body. With status 0
           // there was no HTTP answer, and the response is left out.
           if (failure) failure(status, {status ? std::optional(response) : std::nullopt, std::nullopt}, error);
         } else if (success) {
           success(object);
         }
       },
       failure);
}

// Success receives three flags in the order visible, enabled, allowed. An answer without both
// preferences ends in the failure callback with status 0.
void SVDRVRestClient::getUsersRFEPrefsWithSuccess(RFESuccess success, SVRestFailure failure) {
  Call call{"GET", usersURL().empty() ? "" : ResolveURLReference(usersURL(), "users/me/prefs/rfe")};
  call.bearer = true;
  Send(std::move(call),
       [success, failure](long status, const platform::net::HttpResponse& response, const std::optional<Value>& object,
                          const std::optional<platform::Error>& error) {
         if (error) {
           if (failure) failure(status, {status ? std::optional(response) : std::nullopt, std::nullopt}, error);
           return;
         }
         const auto prefs = rfePrefsFromAnswer(object);
         if (!prefs) {
           if (failure) failure(0, {}, JSONParsingFailure());
           return;
         }
         // Read anew for each answer, so a changed setting takes effect with the next fetch. It
         // affects visibility alone: allowed true with hidden set gives visible false, and allowed
         // is still passed on as true.
         const bool hidden = platform::settings::UserDefaults::Standard().BoolForKey(Constants::rfeForceHiddenKey);
         if (success) success(prefs->second && !hidden, prefs->first, prefs->second);
       },
       failure);
}

// Sends the dictionary as given, so the caller decides which preferences are in it. The service's
// answer is not handed on: success means just that no error was found, and new values have to be
// fetched.
void SVDRVRestClient::putUsersRFEPrefs(const Dictionary& prefs, std::function<void()> success,
                                       SVRestFailure failure) {
  Call call{"PUT", usersURL().empty() ? "" : ResolveURLReference(usersURL(), "users/me/prefs/rfe")};
  call.bearer = true;
  call.json = true;
  call.parameters = Value(prefs);
  Send(std::move(call),
       [success, failure](long status, const platform::net::HttpResponse& response, const std::optional<Value>&,
                          const std::optional<platform::Error>& error) {
         if (error) {
           if (failure) failure(status, {status ? std::optional(response) : std::nullopt, std::nullopt}, error);
         } else if (success) {
           success();
         }
       },
       failure);
}

}  // namespace folivo
