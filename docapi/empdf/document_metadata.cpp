/*
 * Answers what a PDF tells of itself from its Info dictionary and catalog, and sets single Info
 * strings. The readers of Info share getInfoEntry, which turns a missing or damaged entry into an
 * empty string, so a bad title does not stop the other fields. For the creation date that text
 * goes on through parsePDFDate, whose milliseconds getDocumentInfo turns into Unix seconds. The
 * question about embedded files reads the catalog directly and lets its exceptions reach the
 * caller.
 */
#include "docapi/empdf/document_metadata.h"

#include <optional>
#include <string_view>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/uft/date.h"
#include "engine/store/dictionary.h"

namespace empdf {
namespace {

// A field of two digits at pos, or the default when the text ends first or
// the two characters are not digits.
std::int32_t datePart(std::string_view text, std::size_t pos, std::int32_t fallback) {
  // Keeps both reads inside the text: in "2020011" the day at 6 would need 8 characters and there
  // are 7, so the lone digit is dropped and the day is 1.
  if (pos + 2 > text.size()) return fallback;
  const char a = text[pos], b = text[pos + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return fallback;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

bool parsePDFDate(const char* text, std::int64_t* milliseconds) {
  std::string_view date(text ? text : "");
  if (date.substr(0, 2) == "D:") date.remove_prefix(2);
  if (date.size() < 4) return false;
  std::int32_t year = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (date[i] < '0' || date[i] > '9') return false;
    year = year * 10 + (date[i] - '0');
  }
  const std::int32_t month = datePart(date, 4, 1);
  const std::int32_t day = datePart(date, 6, 1);
  const std::int32_t hour = datePart(date, 8, 0);
  const std::int32_t minute = datePart(date, 10, 0);
  const std::int32_t second = datePart(date, 12, 0);
  // Two digits out of range fail the whole date: month 00 is refused while a missing month counts
  // as 1. Hour, minute and second need no lower bound, since two digits are never negative.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return false;
  *milliseconds = uft::Date::toMilliseconds(year, month, day, hour, minute, second, 0);
  return true;
}

nq::String getInfoEntry(PDFDocument& document, const char* key) {
  try {
    morvane::pdf::store::Store* store = document.store();
    if (!store) return nq::String("");
    const std::optional<morvane::pdf::store::Dictionary> info =
        store->GetTrailer().AsDictionary().GetOptionalDictionary("Info");
    if (!info) return nq::String("");
    const std::optional<morvane::pdf::store::Object> value = info->GetOptionalString(key);
    if (!value) return nq::String("");
    const std::string text = textStringToUTF8(*value);
    return nq::String(text.data(), text.size());
  } catch (...) {
    reportCurrentException(&document, nullptr, "PDFDocument::getInfoOrEncryptionDictMetadata",
                           kSeverityWarning);
    return nq::String("");
  }
}

nq::String PDFDocument::getMetadata(const nq::String& key, std::int32_t index, nq::String* extra) {
  // Each name here has one value, so an index above 0 finds nothing; this return leaves extra
  // untouched.
  if (index > 0 || !loaded_) return nq::String("");
  if (extra) *extra = nq::String("");
  const std::string_view name = key.view();
  if (name == "DC.title") return getInfoEntry(*this, "Title");
  if (name == "DC.creator") return getInfoEntry(*this, "Author");
  if (name == "DC.date") return getInfoEntry(*this, "CreationDate");
  return nq::String("");
}

nqdoc::DocumentInfo PDFDocument::getDocumentInfo() {
  nqdoc::DocumentInfo info;
  if (!loaded_) return info;
  const nq::String created = getInfoEntry(*this, "CreationDate");
  std::int64_t milliseconds = 0;
  if (!created.view().empty() && parsePDFDate(created.c_str(), &milliseconds))
    info.creationDate = (milliseconds - uft::Date::unixEpoch()) / 1000;
  info.title = getInfoEntry(*this, "Title");
  // Info's Creator, not the Author that getMetadata gives for DC.creator.
  info.creator = getInfoEntry(*this, "Creator");
  info.producer = getInfoEntry(*this, "Producer");
  return info;
}

bool PDFDocument::hasEmbeddedFiles() {
  if (loadFailed_ || !store()) return false;
  const morvane::pdf::store::Dictionary root =
      store()->GetTrailer().AsDictionary().GetDictionary("Root");
  const std::optional<morvane::pdf::store::Dictionary> names = root.GetOptionalDictionary("Names");
  // The key alone decides: an EmbeddedFiles dictionary with an empty Names array still gives true.
  return names && names->GetOptionalDictionary("EmbeddedFiles").has_value();
}

void setInfoString(const morvane::pdf::store::Dictionary& info, std::string_view key,
                   std::string_view bytes) {
  using morvane::pdf::store::ObjectKind;
  // A key written twice is read by its first entry: each of another kind
  // goes, up to a few.
  for (int entry = 0; entry < 8; ++entry) {
    morvane::pdf::store::Object current;
    try {
      current = info.Get(key);
    } catch (const mvk::corrupt_data&) {
      // A reference that cannot be read holds nothing worth keeping.
      info.Remove(key);
      continue;
    }
    // A string stays in place, so that SetString below can change it behind its reference. With 5
    // and then (A) under one key, the first round removes 5 and the second stops at (A).
    if (current.IsNull() || current.GetKind() == ObjectKind::kString) break;
    info.Remove(key);
  }
  info.SetString(key, bytes.data(), bytes.size());
}

}  // namespace empdf
