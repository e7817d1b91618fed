// The file service's uploads: multipart bodies written into private files
// (mkstemp in the app's own uploads folder of the cache folder, so no two
// uploads share one and no one else can read or swap them), sent by the
// background session.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/files/files.h"
#include "platform/net/multipart_form_body.h"
#include "platform/net/net_error.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/kn_json_response_serializer.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_lanthor_rest_client.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_url_reference.h"

namespace folivo {

using platform::settings::Dictionary;
using platform::settings::Value;
using Constants = SVLanthorRestClientConstants;
using namespace lanthor_rest;

// Makes a new empty file for one multipart body and returns its path, or "" when the staging
// folder or the file cannot be made. The caller owns the file and has to remove it on each way
// out.
std::string SVLanthorRestClient::tempFilePath() {
  const std::string folder = StagingFolder(Constants::lanthorTempUploadsPath);
  if (folder.empty()) return "";
  std::string path = folder + "/upload-XXXXXX";
  // mkstemp overwrites the six X's in place, which is why path is not const. Only the name is
  // needed afterwards, because the body is written by path.
  const int descriptor = ::mkstemp(path.data());
  if (descriptor < 0) return "";
  ::close(descriptor);
  return path;
}

void SVLanthorRestClient::removeTempStreamedFile(const std::string& path) { ::unlink(path.c_str()); }

// Looks up the type by what follows the last dot: "a.tar.gz" is looked up as "gz". "notes",
// "notes." and ".profile" have no usable extension and give "", as does an extension without a
// known type.
std::string SVLanthorRestClient::mimeTypeForPath(const std::string& path) {
  const std::string name = pods::lastPathComponent(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
  return platform::files::MediaTypeForExtension(name.substr(dot + 1)).value_or("");
}

// Writes the whole body to a file, then hands the call to Issue. If the body cannot be prepared,
// nothing is sent and failure gets status 0 without an error. Once the call is issued, each
// response goes to done, which has to sort errors from successes itself.
void SVLanthorRestClient::Upload(Call call, const std::optional<std::string>& metadata, const std::string& path,
                                 SVRestProgress progress, std::function<void(const platform::net::HttpResponse&)> done,
                                 SVRestFailure failure) {
  const std::string body_path = tempFilePath();
  if (body_path.empty()) return Fail(failure, 0, {}, std::nullopt);
  std::optional<std::string> content_type;
  {
    // The inner block destroys the body writer before the file is sent or removed.
    platform::net::MultipartFormBody body(body_path);
    // Absent metadata counts as written, so the body then holds the file part alone. A failed
    // metadata field stops the file from being appended.
    bool written = !metadata || body.AppendTypedField("metadata", Constants::contentTypeHeaderValue, *metadata);
    written = written && body.AppendFile("file", pods::lastPathComponent(path), mimeTypeForPath(path), path);
    // Finish runs even after a failed part. Clearing its content type then lets the one test below
    // catch a failed part and a failed finish alike.
    content_type = body.Finish();
    if (!written) content_type.reset();
  }
  if (!content_type) {
    removeTempStreamedFile(body_path);
    return Fail(failure, 0, {}, std::nullopt);
  }
  call.background = true;
  call.body_file = body_path;
  call.headers.emplace_back("Content-Type", *content_type);
  platform::net::HttpSession::ProgressHandler on_progress;
  if (progress)
    on_progress = [progress, last = std::make_shared<std::int64_t>(0)](const platform::net::HttpProgress& step) {
      // The session reports running totals, while callers also want the step since the last
      // report. Totals of 1000, 1000 and 2500 give steps of 1000, none and 1500. The last total
      // sits behind a shared pointer so that copies of the handler count together.
      const std::int64_t sent = step.sent - *last;
      if (sent <= 0) return;
      *last = step.sent;
      progress(sent, step.sent, step.to_send);
    };
  Issue(
      std::move(call),
      [body_path, done = std::move(done)](const platform::net::HttpResponse& response) {
        // The file goes before done runs, whatever the response, so a caller's callback already
        // finds it gone.
        removeTempStreamedFile(body_path);
        done(response);
      },
      std::move(on_progress));
}

namespace {

// The outcome of an upload's answer: failure (status, decoded body, error)
// for an error, else the decoded body.
std::optional<std::optional<Value>> Answer(const platform::net::HttpResponse& response, const SVRestFailure& failure);

}  // namespace

// Creates a document from metadata and a file. The unnamed argument is ignored and does not reach
// the request.
void SVLanthorRestClient::postAssetFromPath(const std::string& path, const std::string& parent_id,
                                            std::int64_t last_viewed_page_index, const std::optional<std::string>&,
                                            const std::optional<std::string>& task_description,
                                            SVRestProgress progress, const std::optional<std::string>& token,
                                            SVRestAssetSuccess success, SVRestFailure failure) {
  // Token and upload address are checked before Upload writes anything, so a refused call leaves
  // no file behind.
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string upload = uploadURL();
  if (upload.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Dictionary metadata{{SVLanthorFileMetadataConstants::name, pods::lastPathComponent(path)},
                      {SVLanthorFileMetadataConstants::parentID, parent_id},
                      {"on_dup_name", "auto_rename"}};
  // Only -1 means that no page is known and leaves the key out; page 0 is sent.
  if (last_viewed_page_index != -1) metadata[SVLanthorFileMetadataConstants::lastPageIndex] = last_viewed_page_index;
  Call call{"POST", ResolveURLReference(upload, "assets")};
  call.headers = {{"Authorization", Bearer(*token)}, {"Accept", Constants::acceptHeaderValueVersion1}};
  // cancelPostAssetTaskWithDescription picks out an upload by this text.
  call.description = task_description.value_or("");
  Upload(
      std::move(call), platform::settings::ToJson(Value(metadata)), path, std::move(progress),
      [success, failure](const platform::net::HttpResponse& response) {
        // An empty outer optional means Answer has already told failure, so calling anything more
        // would report twice.
        const auto body = Answer(response, failure);
        if (!body) return;
        const Dictionary* dictionary = AsDictionary(*body);
        if (!dictionary) {
          if (failure) failure(0, {}, JSONParsingFailure());
        } else if (success) {
          // Either string may be absent: an object without "id" still counts as success here.
          success(StringMember(dictionary, "id"), StringMember(dictionary, "renamed_to"));
        }
      },
      failure);
}

// Replaces an asset's contents and then, if a page is known, writes the page index in a second
// request. In that case success waits for the second request.
void SVLanthorRestClient::putAsset(const std::string& asset_id, const std::string& path,
                                   std::int64_t last_viewed_page_index, const std::optional<std::string>&,
                                   const std::optional<std::string>& token, SVRestProgress progress,
                                   SVRestStringSuccess success, SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string upload = uploadURL();
  if (upload.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"PUT", ResolveURLReference(upload, "assets/" + URLPathSegment(asset_id))};
  call.headers = {{"Authorization", Bearer(*token)}};
  Upload(
      std::move(call), std::nullopt, path, std::move(progress),
      [this, alive = std::weak_ptr<Tasks>(tasks_), asset_id, last_viewed_page_index, token, success,
       failure](const platform::net::HttpResponse& response) {
        // Only the outer optional matters: whatever body came with a successful answer is ignored.
        if (!Answer(response, failure)) return;
        // The page index is written by the client that sent the contents.
        if (alive.expired()) {
          // The contents were accepted by now, but the caller hears of a failure with status 0 and
          // no error. This comes before the page check, so it holds without a page too.
          if (failure) failure(0, {}, std::nullopt);
          return;
        }
        // No page known is nothing to write (-1 would be taken for a page).
        if (last_viewed_page_index < 0) {
          if (success) success(std::nullopt);
          return;
        }
        // From here the metadata call reports the outcome through the same two callbacks.
        putMetadataWithKey(SVLanthorFileMetadataConstants::lastPageIndex, asset_id, false,
                           Value(last_viewed_page_index), false, token, success, failure);
      },
      failure);
}

// Sends the file part alone, with no metadata and no progress. Unlike a new document, the answer
// must carry its id to count as success.
void SVLanthorRestClient::postUnmanagedFile(const std::string& path, const std::optional<std::string>& token,
                                            std::function<void(const std::string&)> success, SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string upload = uploadURL();
  if (upload.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"POST", ResolveURLReference(upload, "unmanaged")};
  call.headers = {{"Authorization", Bearer(*token)}, {"Accept", Constants::acceptHeaderValueVersion1}};
  Upload(
      std::move(call), std::nullopt, path, {},
      [success, failure](const platform::net::HttpResponse& response) {
        const auto body = Answer(response, failure);
        if (!body) return;
        // A body that is no object and an object without a string "sc_id" both end up as nullopt,
        // so "[]" and {"id": "x"} fail alike.
        const std::optional<std::string> id = StringMember(AsDictionary(*body), "sc_id");
        if (!id) {
          if (failure) failure(0, {}, JSONParsingFailure());
        } else if (success) {
          success(*id);
        }
      },
      failure);
}

namespace {

// An empty outer optional says that the error was handled here; an engaged one says success, even
// if the inner body is empty. Callers must test the outer one before they look inside.
std::optional<std::optional<Value>> Answer(const platform::net::HttpResponse& response, const SVRestFailure& failure) {
  std::optional<platform::Error> error;
  if (!response.ok()) error = KNJSONResponseSerializer::errorForFailedResponse(response);
  std::optional<Value> body;
  // The body is decoded as a result only when the response itself is ok, and decoding can still
  // produce an error of its own.
  if (!error) {
    auto result = KNJSONResponseSerializer::responseObjectForResponse(response);
    error = result.error;
    body = std::move(result.object);
  }
  if (error) {
    // The raw body is parsed again for the failure detail, since an error answer never went
    // through the decoding above.
    if (failure) failure(response.status, {std::nullopt, platform::settings::ParseJson(response.body)}, error);
    return std::nullopt;
  }
  return body;
}

}  // namespace

}  // namespace folivo
