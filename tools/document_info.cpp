#include "tools/document_info.h"

#include <boost/thread/exceptions.hpp>
#include <limits>
#include <new>
#include <sstream>

#include "engine/foundation/pdf/pdf_date.h"
#include "engine/store/dictionary.h"
#include "engine/store/security/security_handler.h"
#include "engine/store/text_string_to_utf8.h"
#include "tools/pdf_syntax_writer.h"

namespace folivo::cli {
namespace {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;

// The length of the well-formed UTF-8 sequence at the start of bytes
// (shortest forms, no surrogates, at most U+10FFFF); 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return length;
}

// Bytes as UTF-8: well-formed sequences kept, every other byte "?".
std::string ValidUtf8(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const std::size_t length = Utf8SequenceLength(bytes);
    text += length ? bytes.substr(0, length) : "?";
    bytes.remove_prefix(length ? length : 1);
  }
  return text;
}

// An entry's value as text; empty for kinds that have none.
std::optional<std::string> ValueText(const Object& value) {
  switch (value.GetKind()) {
    case ObjectKind::kString:
      return mvk::pdf::text_string_to_utf8(value);
    case ObjectKind::kName:
      return ValidUtf8(value.GetBytes());
    case ObjectKind::kBoolean:
    case ObjectKind::kInteger:
    case ObjectKind::kInteger64:
    case ObjectKind::kReal: {
      std::ostringstream text;
      WriteObject(text, value);
      std::string written = text.str();
      if (!written.empty() && written.back() == '\n') written.pop_back();
      return written;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<InfoEntry>> ReadInfoEntries(morvane::pdf::store::Store& store) {
  try {
    const Dictionary trailer = store.GetTrailer().AsDictionary();
    // Strings of an encrypted file read as nonsense until the document is
    // opened with its password.
    if (!trailer.GetUnresolved("Encrypt").IsNull() &&
        (!store.security_handler() || !store.security_handler()->IsAuthorized()))
      return std::nullopt;
    const Object info = trailer.Get("Info");
    if (info.GetKind() != ObjectKind::kDictionary) return std::nullopt;
    const Dictionary dictionary = info.AsDictionary();
    std::vector<InfoEntry> entries;
    for (const auto& [key, stored] : dictionary) {
      // Resolved through the dictionary: values are often indirect.
      const std::optional<std::string> text = ValueText(dictionary.Get(key));
      if (!text) continue;
      InfoEntry entry{ValidUtf8(key), *text, std::nullopt};
      if (key == "CreationDate" || key == "ModDate")
        if (const auto date = mvk::pdf::parse_pdf_date(entry.text))
          entry.iso8601 = mvk::pdf::format_iso8601_date(*date);
      entries.push_back(std::move(entry));
    }
    return entries;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const boost::thread_interrupted&) {
    throw;
  } catch (...) {
    // The rest of the report stands without it.
    return std::nullopt;
  }
}

Linearization ReadLinearization(morvane::pdf::store::Store& store) {
  Linearization result;
  const std::optional<Object> found = store.FindLinearizationDictionary();
  if (!found) return result;
  result.linearized = true;
  const Object e = found->AsDictionary().Get("E");
  if (e.GetKind() == ObjectKind::kInteger || e.GetKind() == ObjectKind::kInteger64) {
    const std::int64_t end = e.GetInteger64();
    // Offsets count from the header; a first page past the file's end is
    // not one this file has.
    if (end >= 0 && end <= std::numeric_limits<std::int64_t>::max() - store.header_offset() &&
        static_cast<std::uint64_t>(end + store.header_offset()) <= store.file_length())
      result.first_page_end = static_cast<std::uint64_t>(end + store.header_offset());
  }
  return result;
}

}  // namespace folivo::cli
