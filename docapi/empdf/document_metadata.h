// What a PDF document tells of itself: the Info dictionary's entries as
// UTF-8 and its dates, read for getMetadata, getDocumentInfo and the
// embedded-files question of empdf::PDFDocument.
#pragma once

#include <cstdint>
#include <string>

#include "docapi/nq/string.h"
#include "engine/store/dictionary.h"
#include "engine/store/object.h"
#include "engine/store/text_string_to_utf8.h"

namespace empdf {

class PDFDocument;

// A PDF text string (PDFDocEncoding, or UTF-16BE after FE FF) as UTF-8:
// the engine's one conversion.
inline std::string textStringToUTF8(const morvane::pdf::store::Object& string) {
  return mvk::pdf::text_string_to_utf8(string);
}

// The Info entry as UTF-8; empty without Info or without a string there.
// Damage is reported (severity 2) and gives the empty string.
nq::String getInfoEntry(PDFDocument& document, const char* key);

// Sets an Info entry to a string. A value of another kind there (a date
// some writers give as false, a title as a number) is replaced by the
// string, never a reason to refuse the edit; a string behind a reference
// is changed where it is.
void setInfoString(const morvane::pdf::store::Dictionary& info, std::string_view key,
                   std::string_view bytes);

// A PDF date text ("D:" optional, then YYYY and optionally MM, DD, HH, mm
// and SS): milliseconds since 1 January of year 0, the zone ignored. The
// year must be four digits; a later field cut short or not two digits
// takes its default (month and day 1, time 0). False for a text shorter
// than its year or a field out of range.
bool parsePDFDate(const char* text, std::int64_t* milliseconds);

}  // namespace empdf
