// The Dropbox client's wire format, apart from the transport: the
// argument header's text, and the readers of the server's JSON answers.
// Every reader takes hostile text and answers none (or an error) rather
// than throwing; the fuzzer drives them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/dropbox/dropbox_types.h"

namespace folivo {

// The JSON text of an argument for the "Dropbox-API-Arg" header: ASCII
// only, every other code point (and DEL) as \uXXXX, surrogate pairs beyond
// the basic plane, so any file name survives an HTTP header.
std::string DropboxApiArg(const nlohmann::json& argument);

// A metadata record ({".tag": "file" | "folder" | "deleted", ...}); none
// when the text or the record cannot be read.
std::optional<DropboxMetadata> DropboxParseMetadata(const nlohmann::json& record);
std::optional<DropboxMetadata> DropboxParseMetadataText(std::string_view text);

std::optional<DropboxAccount> DropboxParseAccount(std::string_view text);

struct DropboxListPage {
  std::vector<DropboxMetadata> entries;  // unreadable entries left out
  std::string cursor;
  bool has_more = false;
};
std::optional<DropboxListPage> DropboxParseListPage(std::string_view text);

// The error an answer of status >= 400 means, worded for people.
DropboxError DropboxErrorFromAnswer(long status, std::string_view body);

// The seconds a 429 or 503 answer asks to wait ("Retry-After" in seconds,
// else the body's "retry_after"), clamped to [1, limit].
double DropboxRetryAfter(std::string_view header, std::string_view body, double limit);

// The JSON text parsed; null (the discarded kind) when it is not JSON.
nlohmann::json DropboxParseJson(std::string_view text);

}  // namespace folivo
