/*
 * Sends the file service's requests over two HTTP sessions, foreground and background, and turns
 * their responses into JSON values or errors. Read and Write wrap their callbacks around Issue,
 * which builds the request, starts it and lists it in Tasks so that Cancel can find it by method,
 * URL and description. The service's base URLs come from getBaseURLsWithSuccess, and the URL
 * getters and cancel methods work with what it stored last. One mutex guards those URLs and the
 * shared serializer, another the task list.
 */
#include "services/cloud/sv_lanthor_rest_client.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "platform/files/files.h"
#include "platform/net/net_error.h"
#include "pods/networking/zfk_url_strings.h"
#include "services/cloud/kn_json_response_serializer.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_url_reference.h"

namespace folivo {

using platform::settings::Value;

// The tasks of both sessions while they run, with the request each was
// made from: what cancellation compares.
struct SVLanthorRestClient::Tasks {
  // Written by Issue and removed by the response handler with the same key.
  struct Entry {
    // Known before the task exists, so the handler can carry it; the task pointer could not serve
    // for this.
    std::uint64_t key;
    bool background;
    std::string method, url, description;
    // Weak, so that the list does not keep a finished task alive.
    std::weak_ptr<platform::net::HttpTask> task;
  };
  // Guards the entries and next_key, apart from the client's own mutex, because response handlers
  // reach this struct without going through the client.
  std::mutex mutex;
  std::vector<Entry> entries;
  std::uint64_t next_key = 1;
};

platform::Error JSONParsingFailure() {
  return platform::Error(SVServicesConstants::servicesErrorDomain,
                         SVServicesConstants::servicesErrorCode_JSONParsingFailure);
}

// Replaces every header of that name, or just removes it when the value is absent. Names are
// compared letter by letter, so "Accept" and "accept" would be two headers.
void SVRequestSerializer::setValue(const std::optional<std::string>& value, const std::string& name) {
  std::erase_if(headers, [&name](const auto& header) { return header.first == name; });
  if (value) headers.emplace_back(name, *value);
}

namespace {

platform::net::HttpSession::Configuration SessionConfiguration(const std::string& client_id,
                                                               platform::dispatch::Executor* queue, double timeout) {
  platform::net::HttpSession::Configuration configuration;
  configuration.headers = {{SVServicesConstants::XAPIClientID, client_id}};
  // The statuses the JSON serializer takes for answers; media types are
  // judged per request (a download's are not).
  configuration.accepted_statuses = {{200, 304}};
  configuration.timeout = timeout;
  configuration.completion_queue = queue;
  return configuration;
}

bool IsHttps(const std::string& url) {
  const std::size_t colon = url.find("://");
  return colon != std::string::npos && url.substr(0, colon) == SVLanthorRestClientConstants::Https && colon + 3 < url.size();
}

}  // namespace

// The sessions are built from the members, since the parameters have been moved from by then.
SVLanthorRestClient::SVLanthorRestClient(std::string master_url, std::string client_id, Options options)
    : master_url_(std::move(master_url)),
      client_id_(std::move(client_id)),
      queue_(options.completion_queue),
      tasks_(std::make_shared<Tasks>()) {
  foreground_ = std::make_unique<platform::net::HttpSession>(SessionConfiguration(client_id_, queue_, 0));
  // Transfers of the background session get the long time-out (the
  // platform's network layer bounds every request's time-out).
  background_ = std::make_unique<platform::net::HttpSession>(
      SessionConfiguration(client_id_, queue_, SVLanthorRestClientConstants::resourceTimeoutValue));
}

// Letting go of tasks_ is what silences late answers: a response handler that runs afterwards
// finds its weak pointer expired and returns.
SVLanthorRestClient::~SVLanthorRestClient() = default;

// Returns a copy taken under the lock, as a new set of base URLs may be stored at any moment. Two
// getters called in turn may therefore see different sets.
std::string SVLanthorRestClient::Base(std::string SVLanthorRestClient::*field) const {
  const std::lock_guard lock(mutex_);
  return this->*field;
}

std::string SVLanthorRestClient::apiURL() const { return Base(&SVLanthorRestClient::api_url_); }
std::string SVLanthorRestClient::uploadURL() const { return Base(&SVLanthorRestClient::upload_url_); }
std::string SVLanthorRestClient::downloadURL() const { return Base(&SVLanthorRestClient::download_url_); }
std::string SVLanthorRestClient::usersURL() const { return Base(&SVLanthorRestClient::users_url_); }
std::string SVLanthorRestClient::sendURL() const { return Base(&SVLanthorRestClient::send_url_); }
std::string SVLanthorRestClient::uiHelpersURL() const { return Base(&SVLanthorRestClient::ui_helpers_url_); }

SVRequestSerializer SVLanthorRestClient::requestSerializer() const {
  const std::lock_guard lock(mutex_);
  return serializer_;
}

// Reads serializer_ without locking, so the caller has to hold mutex_, as Issue does.
platform::net::HttpRequest SVLanthorRestClient::BuildRequest(const Call& call) const {
  platform::net::HttpRequest request;
  request.method = call.method;
  request.url = call.url;
  request.headers = serializer_.headers;
  request.max_response_bytes = call.max_bytes;
  request.body_file = call.body_file;
  request.download_file = call.download_file;
  request.max_download_bytes = call.max_download_bytes;
  // A raw body wins over parameters. Without one, parameters become the JSON body if the
  // serializer is in JSON mode, and otherwise go into the URL's query.
  if (!call.raw_body.empty()) {
    request.body = call.raw_body;
  } else if (call.parameters && serializer_.json) {
    request.body = platform::settings::ToJson(*call.parameters);
  } else if (call.parameters) {
    // Only a dictionary has names to put in a query; other kinds of value leave the URL as it is.
    if (const auto* dictionary = call.parameters->dictionary())
      request.url = pods::urlStringWithGetParameters(request.url, **dictionary);
  }
  return request;
}

// Starts the request and returns its task. The completion gets successful and failed responses
// alike and may be empty.
std::shared_ptr<platform::net::HttpTask> SVLanthorRestClient::Issue(Call call, Completion completion,
                                                                    platform::net::HttpSession::ProgressHandler progress) {
  std::shared_ptr<Tasks> tasks = tasks_;
  std::uint64_t key = 0;
  {
    const std::lock_guard lock(tasks->mutex);
    key = tasks->next_key++;
  }
  // An answer that arrives once the client is gone reaches no one: its
  // callers' objects may be gone with it.
  auto done = [weak = std::weak_ptr<Tasks>(tasks), key,
               completion = std::move(completion)](const platform::net::HttpResponse& response) {
    const std::shared_ptr<Tasks> alive = weak.lock();
    if (!alive) return;
    {
      const std::lock_guard lock(alive->mutex);
      std::erase_if(alive->entries, [key](const Tasks::Entry& entry) { return entry.key == key; });
    }
    // Called after the lock is released, because a completion may start or cancel requests, and
    // both take the same mutex.
    if (completion) completion(response);
  };
  std::shared_ptr<platform::net::HttpTask> task;
  {
    // Held from setting the headers until they are taken out again: the serializer is shared, and
    // a second call in between would send this call's headers or lose its own.
    const std::lock_guard lock(mutex_);
    // A JSON call starts from a fresh serializer, so headers set earlier are not sent with it.
    if (call.json) serializer_ = SVRequestSerializer{true, {}};
    for (const auto& [name, value] : call.headers) serializer_.setValue(value, name);
    platform::net::HttpRequest request = BuildRequest(call);
    task = (call.background ? *background_ : *foreground_).Start(std::move(request), done, std::move(progress));
    if (call.json) serializer_ = SVRequestSerializer{};
    // Takes out the names this call set. After a JSON call there is nothing left to remove, since
    // the serializer has just been replaced.
    for (const auto& header : call.headers) serializer_.setValue(std::nullopt, header.first);
  }
  const std::lock_guard lock(tasks->mutex);
  // A handler that ran before its entry was added had nothing to remove; such an entry goes here,
  // on a later call, once its task is gone.
  std::erase_if(tasks->entries, [](const Tasks::Entry& entry) { return entry.task.expired(); });
  // Lists the URL as the caller gave it, without the query BuildRequest may have added, so
  // cancellation by URL matches whatever the parameters were.
  tasks->entries.push_back({key, call.background, call.method, call.url, call.description, task});
  return task;
}

// With a completion queue the callback runs later on that queue; without one it runs before this
// method returns.
void SVLanthorRestClient::Fail(const SVRestFailure& failure, long status, SVRestDetail detail,
                               std::optional<platform::Error> error) const {
  if (!failure) return;
  if (queue_)
    queue_->Async([failure, status, detail = std::move(detail), error = std::move(error)] { failure(status, detail, error); },
                  "file service failure");
  else
    failure(status, detail, error);
}

// Calls exactly one of the two: body for a readable answer, failure for the rest. An ok response
// can still fail, when its content does not pass the JSON serializer. An absent failure is
// skipped, but body is called unchecked and has to be set.
void SVLanthorRestClient::Read(Call call,
                               std::function<void(const std::optional<Value>&, long, const platform::net::HttpResponse&)> body,
                               SVRestFailure failure) {
  Issue(std::move(call), [body = std::move(body), failure](const platform::net::HttpResponse& response) {
    std::optional<platform::Error> error;
    if (!response.ok()) error = KNJSONResponseSerializer::errorForFailedResponse(response);
    KNJSONResponseSerializer::Result result;
    if (!error) {
      result = KNJSONResponseSerializer::responseObjectForResponse(response);
      error = result.error;
    }
    if (error) {
      // Status 0 stands for no HTTP answer, so the detail then carries no response.
      if (failure)
        failure(response.status, {response.status ? std::optional(response) : std::nullopt, std::nullopt}, error);
      return;
    }
    body(result.object, response.status, response);
  });
}

// Works as Read does, except for the failure detail: it leaves out the response and holds the
// response's body parsed as JSON.
void SVLanthorRestClient::Write(Call call, SVRestValueSuccess body, SVRestFailure failure) {
  Issue(std::move(call), [body = std::move(body), failure](const platform::net::HttpResponse& response) {
    std::optional<platform::Error> error;
    if (!response.ok()) error = KNJSONResponseSerializer::errorForFailedResponse(response);
    KNJSONResponseSerializer::Result result;
    if (!error) {
      result = KNJSONResponseSerializer::responseObjectForResponse(response);
      error = result.error;
    }
    if (error) {
      if (failure) failure(response.status, {std::nullopt, platform::settings::ParseJson(response.body)}, error);
      return;
    }
    body(result.object);
  });
}

// Takes the set of URLs as a whole or not at all. The "ims" URL is not stored but handed to the
// success callback.
void SVLanthorRestClient::getBaseURLsWithSuccess(std::function<void(const std::string&)> success,
                                                 std::function<void(const platform::Error&)> failure) {
  Call call{"GET", ResolveURLReference(master_url_, "base_uris")};
  call.headers = {{"Accept", SVLanthorRestClientConstants::acceptHeaderValueVersion1}};
  Read(
      std::move(call),
      [this, success, failure](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        static constexpr const char* kKeys[] = {"api", "upload", "download", "ims", "users", "send_api", "ui_helpers"};
        const auto* dictionary = body ? body->dictionary() : nullptr;
        std::map<std::string, std::string> urls;
        // Stops at the first key that is missing, no string or not https, which leaves the map
        // short.
        for (const char* key : kKeys) {
          if (!dictionary) break;
          const auto it = (*dictionary)->find(key);
          const std::string* text = it == (*dictionary)->end() ? nullptr : it->second.string();
          if (!text || !IsHttps(*text)) break;
          urls[key] = *text;
        }
        // With "ui_helpers" missing, for example, 6 of 7 are found: the call fails and the URLs
        // stored before stay in force.
        if (urls.size() != std::size(kKeys)) {
          if (failure) failure(JSONParsingFailure());
          return;
        }
        {
          // All six are replaced under one lock, which ends before the success callback, so that
          // callback may call the URL getters.
          const std::lock_guard lock(mutex_);
          api_url_ = urls["api"];
          upload_url_ = urls["upload"];
          download_url_ = urls["download"];
          users_url_ = urls["users"];
          send_url_ = urls["send_api"];
          ui_helpers_url_ = urls["ui_helpers"];
        }
        if (success) success(urls["ims"]);
      },
      [failure](long, const SVRestDetail&, const std::optional<platform::Error>& error) {
        if (failure) failure(error ? *error : platform::net::NetErrorObject(platform::net::kNetUnknown));
      });
}

// An absent url or description matches every entry; the session and the method always have to
// match.
void SVLanthorRestClient::Cancel(bool background, const std::string& method, const std::optional<std::string>& url,
                                 const std::optional<std::string>& description) {
  std::vector<std::shared_ptr<platform::net::HttpTask>> matching;
  {
    const std::lock_guard lock(tasks_->mutex);
    for (const Tasks::Entry& entry : tasks_->entries)
      if (entry.background == background && entry.method == method && (!url || entry.url == *url) &&
          (!description || entry.description == *description))
        if (auto task = entry.task.lock()) matching.push_back(std::move(task));
  }
  // Cancelled outside the lock, since a cancelled task's handler takes the same mutex to remove
  // its entry.
  for (const auto& task : matching) task->Cancel();
}

// The URL is made from the current upload base, so it matches uploads issued with that same base.
void SVLanthorRestClient::cancelAllPostAssetRequests() {
  Cancel(true, "POST", ResolveURLReference(uploadURL(), "assets"), std::nullopt);
}

void SVLanthorRestClient::cancelPostAssetTaskWithDescription(const std::string& description) {
  Cancel(true, "POST", ResolveURLReference(uploadURL(), "assets"), description);
}

void SVLanthorRestClient::cancelAllPostRequests() {
  cancelAllPostAssetRequests();
  Cancel(true, "POST", ResolveURLReference(uploadURL(), "unmanaged"), std::nullopt);
}

// The URLs are compared as text, so the id has to be escaped here just as it was for the download.
void SVLanthorRestClient::cancelGetRequestsForAsset(const std::string& asset_id) {
  Cancel(false, "GET", ResolveURLReference(downloadURL(), "assets/" + URLPathSegment(asset_id)), std::nullopt);
}

// Reaches the foreground session only; transfers of the background session go on.
void SVLanthorRestClient::cancelAllGetRequests() { Cancel(false, "GET", std::nullopt, std::nullopt); }

// Gives a folder under the caches folder, or "" when there is none, and empties it on the first
// call in this process. Later calls leave it alone, since files staged by then may be in use.
std::string lanthor_rest::StagingFolder(const char* name) {
  const std::string caches = platform::files::CachesFolder();
  if (caches.empty()) return "";
  const std::string folder = caches + "/" + name;
  static std::mutex mutex;
  static std::set<std::string> emptied;
  {
    // Held during the removal too, so a second thread cannot get the folder while old files are
    // still being deleted.
    const std::lock_guard lock(mutex);
    // The name is recorded before the removal, whose errors are ignored: leftovers that could not
    // be deleted are not tried again in this process.
    if (emptied.insert(folder).second) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  return platform::files::PrivateFolder(folder);
}

// The first call clears downloads left by an earlier run, so paths inside this folder should not
// be kept from one run to the next.
std::string SVLanthorRestClient::temporaryDownloadDirPath() {
  return lanthor_rest::StagingFolder(SVLanthorRestClientConstants::lanthorTempDownloadsPath);
}

}  // namespace folivo
