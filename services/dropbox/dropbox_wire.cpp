/*
 * Turns the text of Dropbox answers into records and errors, and a JSON argument into header text.
 * Text goes through DropboxParseJson, which yields a discarded value for bad JSON, so the object
 * check that follows it covers broken text and wrong shapes alike. The readers then take fields
 * through StringField and StringOr, refusing a record that lacks what its kind requires and
 * leaving optional fields empty. No state is kept between calls.
 */
#include "services/dropbox/dropbox_wire.h"

#include <algorithm>
#include <cstdlib>

namespace folivo {
namespace {

// The pointer looks into the object, so it holds only while that object lives unchanged. A missing
// field and one of another type both give null.
const std::string* StringField(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::string StringOr(const nlohmann::json& object, const char* name) {
  const std::string* value = StringField(object, name);
  return value ? *value : std::string();
}

// Only ever sets has_sharing_info to true, so the caller must start it at false. A "sharing_info"
// object without a boolean "read_only" sets the flag and still answers false.
bool ReadOnlyOf(const nlohmann::json& record, bool* has_sharing_info) {
  const auto sharing = record.find("sharing_info");
  if (sharing == record.end() || !sharing->is_object()) return false;
  *has_sharing_info = true;
  const auto read_only = sharing->find("read_only");
  return read_only != sharing->end() && read_only->is_boolean() && read_only->get<bool>();
}

}  // namespace

bool DropboxError::isNotFound() const {
  if (kind != Kind::kApi || status != 409) return false;
  // "path/not_found/..", "path_lookup/not_found/..", "path/not_found/.": the
  // second component names what went wrong with the looked-up path.
  const std::size_t slash = summary.find('/');
  if (slash == std::string::npos) return false;
  const std::string first = summary.substr(0, slash);
  // In "path/not_found/.." the slash is at 4, so the nine characters from 5 on are compared. For
  // "path/" nothing is left to compare and the answer is false.
  return (first == "path" || first == "path_lookup") &&
         summary.compare(slash + 1, 9, "not_found") == 0;
}

std::string DropboxApiArg(const nlohmann::json& argument) {
  // The indent of -1 keeps the text on one line, as a header needs. Invalid UTF-8 becomes the
  // replacement character, where the default handler would throw.
  const std::string text = argument.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A raw DEL can only stand inside a JSON string, so writing it as an escape keeps the text
    // valid and its meaning unchanged.
    if (c == '\x7f')
      out += "\\u007f";
    else
      out += c;
  }
  return out;
}

nlohmann::json DropboxParseJson(std::string_view text) {
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

std::optional<DropboxMetadata> DropboxParseMetadata(const nlohmann::json& record) {
  if (!record.is_object()) return std::nullopt;
  const std::string* tag = StringField(record, ".tag");
  const std::string* path_lower = StringField(record, "path_lower");
  const std::string* path_display = StringField(record, "path_display");
  if (!tag) return std::nullopt;
  DropboxMetadata metadata;
  if (*tag == "file")
    metadata.kind = DropboxMetadata::Kind::kFile;
  else if (*tag == "folder")
    metadata.kind = DropboxMetadata::Kind::kFolder;
  else if (*tag == "deleted")
    metadata.kind = DropboxMetadata::Kind::kDeleted;
  else
    return std::nullopt;
  // A deleted record may come without "path_lower"; its path then stays empty. Files and folders
  // are refused without one.
  if (!path_lower && metadata.kind != DropboxMetadata::Kind::kDeleted) return std::nullopt;
  metadata.name = StringOr(record, "name");
  if (path_lower) metadata.path_lower = *path_lower;
  metadata.path_display = path_display ? *path_display : metadata.path_lower;
  metadata.id = StringOr(record, "id");
  if (metadata.isFile()) {
    const std::string* rev = StringField(record, "rev");
    const auto size = record.find("size");
    // A size of -1 or 1.5 is not an unsigned number, so it is refused here and cannot wrap round
    // in the conversion below.
    if (!rev || size == record.end() || !size->is_number_unsigned()) return std::nullopt;
    metadata.rev = *rev;
    metadata.size = size->get<std::uint64_t>();
    metadata.client_modified = StringOr(record, "client_modified");
  }
  metadata.read_only = ReadOnlyOf(record, &metadata.has_sharing_info);
  return metadata;
}

std::optional<DropboxMetadata> DropboxParseMetadataText(std::string_view text) {
  return DropboxParseMetadata(DropboxParseJson(text));
}

std::optional<DropboxAccount> DropboxParseAccount(std::string_view text) {
  const nlohmann::json answer = DropboxParseJson(text);
  if (!answer.is_object()) return std::nullopt;
  const std::string* account_id = StringField(answer, "account_id");
  // The id is the one field an account must have; e-mail, name and team may be missing.
  if (!account_id || account_id->empty()) return std::nullopt;
  DropboxAccount account;
  account.account_id = *account_id;
  account.email = StringOr(answer, "email");
  const auto name = answer.find("name");
  if (name != answer.end() && name->is_object())
    account.display_name = StringOr(*name, "display_name");
  const auto team = answer.find("team");
  if (team != answer.end() && team->is_object()) {
    if (const std::string* team_name = StringField(*team, "name")) account.team_name = *team_name;
  }
  return account;
}

std::optional<DropboxListPage> DropboxParseListPage(std::string_view text) {
  const nlohmann::json answer = DropboxParseJson(text);
  if (!answer.is_object()) return std::nullopt;
  const auto entries = answer.find("entries");
  const std::string* cursor = StringField(answer, "cursor");
  const auto has_more = answer.find("has_more");
  // Without a cursor and has_more the caller could not tell whether, or from where, to go on, so
  // the whole page is refused.
  if (entries == answer.end() || !entries->is_array() || !cursor || has_more == answer.end() ||
      !has_more->is_boolean())
    return std::nullopt;
  DropboxListPage page;
  page.cursor = *cursor;
  page.has_more = has_more->get<bool>();
  page.entries.reserve(entries->size());
  // One unreadable entry does not cost the page. The list can thus be shorter than the server's,
  // even empty while has_more is true.
  for (const nlohmann::json& entry : *entries)
    if (auto metadata = DropboxParseMetadata(entry)) page.entries.push_back(std::move(*metadata));
  return page;
}

DropboxError DropboxErrorFromAnswer(long status, std::string_view body) {
  DropboxError error;
  error.kind = DropboxError::Kind::kApi;
  error.status = status;
  // A body that is not JSON leaves the summary empty, and the status alone picks the words.
  const nlohmann::json answer = DropboxParseJson(body);
  if (answer.is_object()) error.summary = StringOr(answer, "error_summary");
  // The kind, status and summary must be set before this chain, because isNotFound reads all
  // three. 503 is tested ahead of the general range from 500 up.
  if (status == 401) {
    error.kind = DropboxError::Kind::kUnauthorized;
    error.description = "Dropbox no longer accepts this account's sign-in. Link the account again.";
  } else if (error.isNotFound()) {
    error.description = "The file is no longer in Dropbox.";
  } else if (status == 409 && error.summary.rfind("path/insufficient_space", 0) == 0) {
    error.description = "There is not enough space in the Dropbox account.";
  } else if (status == 409 && error.summary.rfind("path/no_write_permission", 0) == 0) {
    error.description = "This Dropbox folder cannot be changed from this account.";
  } else if (status == 429 || status == 503) {
    error.description = "Dropbox is busy. Try again in a moment.";
  } else if (status >= 500) {
    error.description = "Dropbox could not be reached. Try again later.";
  } else {
    error.description = "Dropbox refused the request.";
  }
  return error;
}

double DropboxRetryAfter(std::string_view header, std::string_view body, double limit) {
  double seconds = 0;
  if (!header.empty()) {
    const std::string text(header);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An HTTP date such as "Wed, 21 Oct" holds no leading number, so end stays at the start and
    // the body is asked instead. Comparing the value with itself drops NaN, which the clamp could
    // not bound.
    if (end != text.c_str() && value == value) seconds = value;
  }
  if (seconds <= 0) {
    const nlohmann::json answer = DropboxParseJson(body);
    if (answer.is_object()) {
      const auto error = answer.find("error");
      if (error != answer.end() && error->is_object()) {
        const auto retry = error->find("retry_after");
        if (retry != error->end() && retry->is_number()) seconds = retry->get<double>();
      }
    }
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // forbids: a limit of 0.5 gives 1. With no usable wait, 0 becomes 1.
  return std::clamp(seconds, 1.0, std::max(1.0, limit));
}

}  // namespace folivo
