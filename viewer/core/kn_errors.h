// What the viewer makes of the error reports of an open document: each
// report is one line of text from the document API (a code whose first
// letter is the severity, the document's URL, then a detail naming the
// context and the exception type). The classifier picks an error ID and
// how the user is told (an alert, a toast or nothing); the display gate
// lets through one alert per document and hands the rest to the
// application object, which shows them on the main loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "docapi/nq/string.h"

namespace folivo {

class KNDocument;

// Error IDs (each with a message key, errorMessageKeyForID).
namespace error_id {
inline constexpr std::int32_t kURL = 1;
inline constexpr std::int32_t kCorruptData = 2;
inline constexpr std::int32_t kInvalidDocument = 3;
inline constexpr std::int32_t kOutOfMemory = 4;
inline constexpr std::int32_t kFontNotFound = 5;
inline constexpr std::int32_t kUnsupportedFeature = 6;
inline constexpr std::int32_t kUnsupportedXFA = 7;
inline constexpr std::int32_t kCannotOpen = 8;
inline constexpr std::int32_t kPasswordProtected = 9;
inline constexpr std::int32_t kDocumentNotSupported = 10;
inline constexpr std::int32_t kParserError = 12;
inline constexpr std::int32_t kEmptyDocument = 13;
inline constexpr std::int32_t kCannotSave = 14;
inline constexpr std::int32_t kGeneric = 24;
inline constexpr std::int32_t kCannotSaveStream = 25;
inline constexpr std::int32_t kNone = 26;
inline constexpr std::int32_t kURLSecurity = 28;
// A file opened as a PDF whose bytes are not one (no "%PDF-" header).
inline constexpr std::int32_t kNotPDF = 29;
// An attachment past the most that is extracted (the detail: that many
// megabytes), or past the free space of its folder.
inline constexpr std::int32_t kAttachmentTooLarge = 30;
inline constexpr std::int32_t kAttachmentNoRoom = 31;
// A page whose drawing the engine stopped: past the content's work budget,
// or nested past what is played (the detail: the page's number).
inline constexpr std::int32_t kPageTooComplex = 32;
inline constexpr std::int32_t kPageNestedTooDeeply = 33;
}  // namespace error_id

// Display kinds; every value above 1 counts as not shown.
inline constexpr std::int32_t kDisplayAlert = 0;
inline constexpr std::int32_t kDisplayToast = 1;
inline constexpr std::int32_t kDisplayNone = 2;

struct ErrorChoice {
  std::int32_t id = 0;
  std::int32_t kind = kDisplayNone;
  bool operator==(const ErrorChoice&) const = default;
};

// The ID and display kind of a report. unsupported_reported is the
// document's once-only flag of the unsupported-feature toast (null when
// the document has no renderer client yet: such a report is not shown); it
// is set when the toast is chosen.
ErrorChoice classifyErrorReport(std::string_view report, bool* unsupported_reported);

// Classifies the report and passes it through the gate with an empty
// detail; nothing for a null document or a report without text. page: the
// index of the page being drawn when the report came (-1: none); a page
// whose drawing stopped is named by it, and not told without it.
void classifyEngineError(const nq::String& report, KNDocument* document, std::int32_t page = -1);

// The display gate: kinds above 1 are dropped, an alert only when it is
// the document's first; the rest goes to the application object.
void postErrorDialog(std::int32_t error_id, std::int32_t display_kind, KNDocument* document,
                     const nq::String& detail);

// Whether the file at path can be no PDF, so that no open of it is worth
// starting: it is read and holds neither "%PDF-" in its first 1,024 bytes
// nor, anywhere in its first 16 MiB when that is all of it, the "obj" a
// damaged file's repair would rebuild it from. A file that cannot be read,
// or that is longer, is left to the open to judge.
bool isSurelyNotPDF(const std::string& path);

// The message key of the ID ("IDS_ERR_..."), null for an ID without one.
const char* errorMessageKeyForID(std::int32_t error_id);
// The message of the ID in the user's language (localizedString); a
// string without text for an ID without one.
nq::String errorMessageForID(std::int32_t error_id);

}  // namespace folivo
