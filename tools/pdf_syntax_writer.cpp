/*
 * Turns a store value into PDF text by switching on its kind and appending to the caller's stream.
 * Names, strings and reals pass through helpers that pick a form which keeps the value's type and
 * bytes, while arrays and dictionaries call the same writer again for each element. Whole objects
 * take one step more: after the value comes a newline and, where a dictionary carries a stream, a
 * count of its raw bytes in place of the data.
 */
#include "tools/pdf_syntax_writer.h"

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/foundation/base/stack_guard.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"

namespace folivo::cli {
namespace {

using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;
using morvane::pdf::store::ObjectValue;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// "#" is refused although printable because it opens the escape itself: the bytes "A B#" must come
// out as "A#20B#23".
bool IsRegularNameByte(unsigned char c) {
  if (c < 0x21 || c > 0x7E || c == '#') return false;
  return std::string_view("()<>[]{}/%").find(static_cast<char>(c)) == std::string_view::npos;
}

bool IsText(std::string_view bytes) {
  for (unsigned char c : bytes)
    if ((c < 0x20 || c > 0x7E) && c != '\n' && c != '\r' && c != '\t') return false;
  return true;
}

void WriteString(std::ostream& out, std::string_view bytes, bool hexadecimal) {
  // One byte outside the text range sends the whole string to hexadecimal; an empty string counts
  // as text and gives "()".
  if (hexadecimal || !IsText(bytes)) {
    WriteHexString(out, bytes);
    return;
  }
  out << '(';
  for (char c : bytes) {
    switch (c) {
      case '(':
      case ')':
      case '\\':
        out << '\\' << c;
        break;
      case '\n':
        out << "\\n";
        break;
      // PDF readers take a bare carriage return in a literal string as a line feed, so writing it
      // raw would change the value.
      case '\r':
        out << "\\r";
        break;
      case '\t':
        out << "\\t";
        break;
      default:
        out << c;
    }
  }
  out << ')';
}

// Goes through a temporary stream to see whether a point was written: 3 becomes "3.0", 0.5 stays
// as it is.
void WriteReal(std::ostream& out, double value) {
  std::ostringstream text;
  WriteNumber(text, value);
  out << text.str();
  // Still a real when read back.
  if (text.str().find('.') == std::string::npos) out << ".0";
}

}  // namespace

std::string PdfNameText(std::string_view bytes) {
  std::string text;
  for (const unsigned char c : bytes) {
    if (IsRegularNameByte(c)) {
      text += static_cast<char>(c);
    } else {
      text += '#';
      text += kHexDigits[c >> 4];
      text += kHexDigits[c & 15];
    }
  }
  return text;
}

void WriteName(std::ostream& out, std::string_view bytes) { out << '/' << PdfNameText(bytes); }

void WriteHexString(std::ostream& out, std::string_view bytes) {
  out << '<';
  for (unsigned char c : bytes) out << kHexDigits[c >> 4] << kHexDigits[c & 15];
  out << '>';
}

void WriteNumber(std::ostream& out, double value) {
  // Fixed notation gets long at both ends of the range: 1e308 has 309 digits and 5e-324 takes 326
  // characters, so 400 holds either. to_chars adds no terminator, hence the length from
  // result.ptr.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  out << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void WritePdfSyntax(std::ostream& out, const Object& value) {
  // Checked on each entry because every nested array or dictionary is another recursive call, and
  // the nesting depth comes from the value.
  mvk::check_stack_depth();
  const ObjectValue& v = value.GetValue();
  switch (v.kind) {
    case ObjectKind::kNull:
      out << "null";
      break;
    case ObjectKind::kBoolean:
      out << (v.boolean ? "true" : "false");
      break;
    case ObjectKind::kInteger:
      out << v.integer;
      break;
    case ObjectKind::kInteger64:
      out << *v.integer64;
      break;
    case ObjectKind::kReal:
      WriteReal(out, v.real);
      break;
    case ObjectKind::kName:
      WriteName(out, v.bytes->view());
      break;
    case ObjectKind::kString:
      WriteString(out, v.bytes->view(), v.bytes->IsHexadecimal());
      break;
    case ObjectKind::kReference:
      out << v.reference->number << ' ' << v.reference->generation << " R";
      break;
    case ObjectKind::kArray: {
      const Array array = value.AsArray();
      out << '[';
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i) out << ' ';
        WritePdfSyntax(out, array.GetUnresolved(i));
      }
      out << ']';
      break;
    }
    case ObjectKind::kDictionary: {
      out << "<<";
      for (const auto& [key, element] : value.AsDictionary()) {
        out << ' ';
        WriteName(out, key);
        out << ' ';
        WritePdfSyntax(out, element);
      }
      out << " >>";
      break;
    }
    case ObjectKind::kInMemoryObject:
      WritePdfSyntax(out, Object::FromIndirectObject(value.store(), *v.object));
      break;
  }
}

void WriteObject(std::ostream& out, const Object& value) {
  WritePdfSyntax(out, value);
  out << '\n';
  // The kind is tested first, so container is read only for a dictionary.
  if (value.GetKind() != ObjectKind::kDictionary || !value.GetValue().container->HasStream())
    return;
  std::uint64_t length = 0;
  mvk::owned_data_block_stream data = value.AsDictionary().OpenRawStream();
  // An empty block marks the end of the data.
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block())
    length += block.length;
  out << "stream\n% " << length << " bytes\nendstream\n";
}

}  // namespace folivo::cli
