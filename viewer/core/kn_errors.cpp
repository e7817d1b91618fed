#include "viewer/core/kn_errors.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "docapi/empdf/error_texts.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/localized_string.h"

namespace folivo {
namespace {

// What the rules look at: the code and the detail, without the URL
// between them, so that a document's name (say "std::bad_alloc.pdf") never
// decides what a report means. The two fixed texts the document API falls
// back on when it cannot build a report carry no URL. The code's first
// letter is its severity, read apart: the code is matched as if it were
// an error's ("W_IO_WRITE" is "E_IO_WRITE").
std::string withoutLocation(std::string_view report) {
  if (report == empdf::kOutOfMemoryText || report == empdf::kUnknownErrorText)
    return std::string(report);
  const std::size_t code_end = report.find(' ');
  std::string text(report.substr(0, code_end));
  if (text.size() > 1 && text[1] == '_' && std::string_view("EFWM").find(text[0]) != std::string_view::npos)
    text[0] = 'E';
  if (code_end == std::string_view::npos) return text;
  const std::size_t url_end = report.find(' ', code_end + 1);
  if (url_end != std::string_view::npos) {
    text += ' ';
    text += report.substr(url_end + 1);
  }
  return text;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (const std::string_view needle : needles)
    if (text.find(needle) != std::string_view::npos) return true;
  return false;
}

std::optional<int> parseNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A rendering event ends with its three numbers, "a, b, c", read whole:
// "10, 2, 0" is no 0, 2, 0.
std::optional<std::array<int, 3>> eventNumbers(std::string_view text) {
  const std::size_t second = text.rfind(", ");
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  const std::size_t first = text.rfind(", ", second - 1);
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t start = text.find_last_of(' ', first == 0 ? 0 : first - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  const auto a = parseNumber(text.substr(start, first - start));
  const auto b = parseNumber(text.substr(first + 2, second - first - 2));
  const auto c = parseNumber(text.substr(second + 2));
  if (!a || !b || !c) return std::nullopt;
  return std::array<int, 3>{*a, *b, *c};
}

// 0, 2, 0 and 0, 2, 1 are a missing font.
bool isMissingFontEvent(const std::optional<std::array<int, 3>>& event) {
  return event && (*event)[0] == 0 && (*event)[1] == 2 && ((*event)[2] == 0 || (*event)[2] == 1);
}

// 0, 3, 0: colours converted through a stand-in for an ICC profile. The
// page is drawn whole (ordinary files carry such profiles): no feature
// went missing, and the user is told nothing.
bool isSubstituteColourEvent(const std::optional<std::array<int, 3>>& event) {
  return event && *event == std::array<int, 3>{0, 3, 0};
}

ErrorChoice unsupportedFeature(bool* reported) {
  if (!reported || *reported) return {error_id::kUnsupportedFeature, kDisplayNone};
  *reported = true;
  return {error_id::kUnsupportedFeature, kDisplayToast};
}

struct MessageRow {
  std::int32_t id;
  const char* key;
};

constexpr std::array<MessageRow, 22> kMessages{{
    {1, "IDS_ERR_URL"},
    {2, "IDS_ERR_CORRUPT_DATA"},
    {3, "IDS_ERR_INVALID_DOC"},
    {4, "IDS_ERR_OUT_OF_MEMORY"},
    {5, "IDS_ERR_FONT_NOT_FOUND"},
    {6, "IDS_ERR_UNSUPPORTED_FEATURE"},
    {7, "IDS_ERR_UNSUPPORTED_XFA"},
    {8, "IDS_ERR_CANT_OPEN"},
    {9, "IDS_ERR_PSSWD_PROTECTED"},
    {10, "IDS_ERR_DOC_NOT_SUPPORTED"},
    {12, "IDS_ERR_PARSER_ERROR"},
    {13, "IDS_ERR_EMPTY_DOC"},
    {14, "IDS_ERR_CANT_SAVE"},
    {24, "IDS_ERR_GENERIC_ERROR"},
    {25, "IDS_UNABLE_TO_SAVE_STREAM_AS_TEMPORARY_FILE"},
    {26, "IDS_ERR_NONE"},
    {28, "IDS_ERR_URL_SECURITY_ERROR"},
    {29, "IDS_ERR_NOT_PDF"},
    {30, "IDS_ERR_ATTACHMENT_TOO_LARGE"},
    {31, "IDS_ERR_ATTACHMENT_NO_ROOM"},
    {32, "IDS_ERR_PAGE_TOO_COMPLEX"},
    {33, "IDS_ERR_PAGE_NESTED_TOO_DEEPLY"},
}};

// Whether the file starts as a PDF does: "%PDF-" within its first 1024
// bytes, as readers allow.
bool looksLikePDF(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // unreadable: the open's own error says so
  char head[1024] = {};
  in.read(head, sizeof head);
  return std::string_view(head, static_cast<std::size_t>(in.gcount())).find("%PDF-") != std::string_view::npos;
}

}  // namespace

bool isSurelyNotPDF(const std::string& path) {
  constexpr std::size_t kHeaderWindow = 1024;
  constexpr std::uintmax_t kMost = 16u << 20;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMost) return false;
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  return std::string_view(bytes).substr(0, kHeaderWindow).find("%PDF-") == std::string_view::npos &&
         bytes.find("obj") == std::string::npos;
}

namespace {

const MessageRow* messageRow(std::int32_t id) {
  for (const MessageRow& row : kMessages)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace

ErrorChoice classifyErrorReport(std::string_view report, bool* unsupported_reported) {
  const char letter = report.empty() ? '\0' : report.front();
  const std::int32_t base = letter == 'E' ? kDisplayToast : letter == 'F' ? kDisplayAlert : kDisplayNone;
  // Kinds for a report whose letter is E, F or another.
  const auto bySeverity = [letter](std::int32_t e, std::int32_t f, std::int32_t other) {
    return letter == 'E' ? e : letter == 'F' ? f : other;
  };
  const std::string text = withoutLocation(report);

  if (containsAny(text, {"PDFDocument::setURL"})) return {error_id::kURL, bySeverity(0, 0, 2)};
  if (containsAny(text, {"E_EMBED_EMPTY_STREAM"})) return {error_id::kEmptyDocument, kDisplayAlert};
  if (containsAny(text, {"E_EMBED_SWAPPED_STREAM_DIFFERENT"})) return {error_id::kNone, kDisplayAlert};
  if (containsAny(text, {"E_PDF_STD_SECURITY_PASSWORD"}))
    return {error_id::kPasswordProtected, kDisplayAlert};
  if (containsAny(text, {"E_PDF_UNKNOWN_SECURITY_HANDLER"}))
    return {error_id::kDocumentNotSupported, kDisplayAlert};
  if (containsAny(text, {"PDFDocument::getIntPageCount"})) return {error_id::kCorruptData, kDisplayAlert};
  // A failed save is the "cannot save" message, not "no error".
  if (containsAny(text, {"PDFDocument::updatePDF", "PDFDocument::saveAsPDF", "PDFDocument::saveFlattenedPDF"}))
    return {error_id::kCannotSave, kDisplayAlert};
  if (containsAny(text, {"std::bad_alloc"})) return {error_id::kOutOfMemory, kDisplayToast};
  // A page's drawing the engine stopped leaves much of it out: the page
  // says so, as the command line does (a part of damaged content dropped
  // is not told).
  if (containsAny(text, {"PDFPaintClient::DrawingFinished"})) {
    if (containsAny(text, {"mvk::content_too_complex"})) return {error_id::kPageTooComplex, base};
    if (containsAny(text, {"mvk::stack_too_deep_exception"})) return {error_id::kPageNestedTooDeeply, base};
  }
  if (containsAny(text, {"mvk::corrupt_data", "mvk::content_too_complex", "mvk::stack_too_deep_exception",
                         "std::invalid_argument", "std::out_of_range", "std::runtime_error"}))
    return {error_id::kCorruptData, bySeverity(2, 0, 2)};
  if (containsAny(text, {"unknown_exception", "mvk::unknown"})) return {error_id::kCannotOpen, bySeverity(2, 0, 2)};
  if (containsAny(text, {"mvk::unimplemented"})) return unsupportedFeature(unsupported_reported);
  if (containsAny(text, {"E_EMBED_CANNOT_OPEN", "PDFDocument::process", "PDFStreamReceiver::totalLengthReady"}))
    return {error_id::kCannotOpen, bySeverity(0, 0, 2)};
  if (containsAny(text, {"E_PDF_MK_RENDERING_EVENT"})) {
    const std::optional<std::array<int, 3>> event = eventNumbers(text);
    if (isMissingFontEvent(event)) return {error_id::kFontNotFound, kDisplayNone};
    // Only a feature that was not drawn (an image, a shading, a colour
    // space left out) is the unsupported-feature toast.
    if (isSubstituteColourEvent(event)) return {error_id::kUnsupportedFeature, kDisplayNone};
    return unsupportedFeature(unsupported_reported);
  }
  if (containsAny(text, {"PDF_MK_DOC_EXCEPTION"})) return {error_id::kNone, bySeverity(2, 0, 2)};
  if (containsAny(text, {"E_IO_FILE_SAVE_ERROR", "E_IO_UNSUPPORTED_URL", "E_IO_CANNOT_OPEN", "E_IO_WRITE"}))
    return {error_id::kCannotSave, base};
  // Anything else is the generic error, not "no error".
  return {error_id::kGeneric, base};
}

void classifyEngineError(const nq::String& report, KNDocument* document, std::int32_t page) {
  if (!document || report.isNull()) return;
  KNRendererClient* client = document->getRendererClient();
  const ErrorChoice choice = classifyErrorReport(report.view(), client ? &client->unsupportedFeatureReported() : nullptr);
  if (choice.id == error_id::kPageTooComplex || choice.id == error_id::kPageNestedTooDeeply) {
    if (page < 0) return;
    const std::string number = std::to_string(page + 1);
    postErrorDialog(choice.id, choice.kind, document, nq::String(number.data(), number.size()));
    return;
  }
  if (client && choice.id == error_id::kUnsupportedFeature && choice.kind == kDisplayToast)
    client->setUnsupportedFeatureReport(std::string(report.view()));
  // A file that failed to open and is no PDF at all (a text file named
  // .pdf) is said to be none, not damaged.
  if (choice.kind == kDisplayAlert &&
      (choice.id == error_id::kCorruptData || choice.id == error_id::kCannotOpen ||
       choice.id == error_id::kGeneric || choice.id == error_id::kParserError) &&
      document->getFile() && !looksLikePDF(std::string(document->getFile()->getFilePath().view()))) {
    // Named: the alert may come up after another file was handed over.
    const std::string name =
        std::filesystem::path(std::string(document->getFile()->getFilePath().view())).filename().string();
    postErrorDialog(error_id::kNotPDF, choice.kind, document, nq::String(name.data(), name.size()));
    return;
  }
  postErrorDialog(choice.id, choice.kind, document, nq::String(""));
}

void postErrorDialog(std::int32_t error_id, std::int32_t display_kind, KNDocument* document,
                     const nq::String& detail) {
  if (display_kind > kDisplayToast) return;
  if (display_kind == kDisplayAlert && document && !document->markFatalErrorReported()) return;
  KNApp::postDisplayErrorDialog(document, error_id, display_kind, detail);
}

const char* errorMessageKeyForID(std::int32_t error_id) {
  const MessageRow* row = messageRow(error_id);
  return row ? row->key : nullptr;
}

nq::String errorMessageForID(std::int32_t error_id) {
  const MessageRow* row = messageRow(error_id);
  if (!row) return nq::String();
  const std::string text = localizedString(row->key);
  return nq::String(text.data(), text.size());
}

}  // namespace folivo
