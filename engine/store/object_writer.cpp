// PDF syntax out of the store's values; see object_writer.h.
#include "engine/store/object_writer.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/format_pdf_real.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/foundation/data_io/zlib_data_block_stream.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_list.h"
#include "engine/store/security/write_encryption.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

namespace {

constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The text of a number; texts of 32 bytes or more are refused.
template <class... Args>
void WriteFormatted(OutputStream& out, const char* format, Args... args) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, format, args...);
  if (length < 0 || length >= static_cast<int>(sizeof text)) throw mvk::corrupt_data();
  out.Write(text, static_cast<std::uint64_t>(length));
}

bool IsNameDelimiter(unsigned char c) {
  switch (c) {
    case '#': case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// Writes the elements of a container as stored. A dictionary's override
// replaces the value of one key (Length of a stream whose data are
// written in another size) and drops others.
struct DictionaryOverrides {
  std::optional<std::int64_t> length;
  bool drop_decode_parameters = false;
};

void WriteValue(const Object& value, OutputStream& out, const StringEncoder* strings,
                const DictionaryOverrides* overrides);

void WriteElements(const Object& container, OutputStream& out, const StringEncoder* strings,
                   bool dictionary, const DictionaryOverrides* overrides) {
  mvk::check_stack_depth();
  ContainerImpl& payload = *container.GetValue().container;
  const ObjectList::ElementList& elements = payload.elements().GetElements();
  if (!dictionary) {
    out.Write("[");
    for (ObjectImpl* node : elements) {
      const Object element = Object::FromElement(container, node, false, container.context());
      if (element.GetKind() == ObjectKind::kInMemoryObject) continue;
      WriteValue(element, out, strings, nullptr);
    }
    out.Write("]");
    return;
  }
  out.Write("<<");
  bool length_written = false;
  // A key met again is left out: this reader takes the first, others the
  // last, and the file must mean to them what it means here.
  std::vector<std::string_view> keys;
  // A dangling last key has no value: it is left out.
  for (std::size_t i = 0; i + 1 < elements.size(); i += 2) {
    const Object key = Object::FromElement(container, elements[i], false, container.context());
    if (key.GetKind() != ObjectKind::kName) throw mvk::corrupt_data();
    const std::string_view name = key.GetBytes();
    if (std::find(keys.begin(), keys.end(), name) != keys.end()) continue;
    keys.push_back(name);
    if (overrides && overrides->drop_decode_parameters && name == "DecodeParms") continue;
    WriteName(out, name);
    if (overrides && overrides->length && name == "Length") {
      if (length_written) continue;
      out.Write(" ");
      WriteInteger64(out, *overrides->length);
      length_written = true;
      continue;
    }
    WriteValue(Object::FromElement(container, elements[i + 1], false, container.context()), out,
               strings, nullptr);
  }
  if (overrides && overrides->length && !length_written) {
    out.Write("/Length ");
    WriteInteger64(out, *overrides->length);
  }
  out.Write(">>");
}

void WriteValue(const Object& value, OutputStream& out, const StringEncoder* strings,
                const DictionaryOverrides* overrides) {
  const ObjectValue& record = value.GetValue();
  switch (record.kind) {
    case ObjectKind::kNull:
    case ObjectKind::kInMemoryObject:
      out.Write(" null");
      return;
    case ObjectKind::kBoolean:
      out.Write(record.boolean ? " true" : " false");
      return;
    case ObjectKind::kInteger:
      out.Write(" ");
      WriteInteger(out, record.integer);
      return;
    case ObjectKind::kInteger64:
      out.Write(" ");
      WriteInteger64(out, *record.integer64);
      return;
    case ObjectKind::kReal:
      out.Write(" ");
      WriteReal(out, record.real);
      return;
    case ObjectKind::kName:
      WriteName(out, record.bytes->view());
      return;
    case ObjectKind::kString: {
      const std::string encoded = strings ? strings->Encode(record.bytes->view()) : std::string();
      const std::string_view bytes = strings ? std::string_view(encoded) : record.bytes->view();
      if (record.bytes->IsHexadecimal())
        WriteHexString(out, bytes);
      else
        WriteLiteralString(out, bytes);
      return;
    }
    case ObjectKind::kArray:
      WriteElements(value, out, strings, false, nullptr);
      return;
    case ObjectKind::kDictionary:
      WriteElements(value, out, strings, true, overrides);
      return;
    case ObjectKind::kReference:
      WriteReference(out, *record.reference);
      return;
  }
  throw mvk::corrupt_data();
}

std::string ReadWhole(mvk::data_block_stream& stream) {
  std::string bytes;
  bytes.reserve(512);
  for (mvk::data_block block = stream.next_block(); !block.empty(); block = stream.next_block())
    bytes.append(reinterpret_cast<const char*>(block.data), block.length);
  return bytes;
}

// Replaced data as they are written: compressed when Filter is FlateDecode
// (alone), as held without a filter. DecodeParms play no part: the
// encoder applies no predictor, and the dictionary is written without
// them. Other filters have no encoder here: mvk::unimplemented.
std::string EncodeReplacedData(const Dictionary& dictionary) {
  const std::vector<std::string> filters = dictionary.GetFilterNames();
  if (filters.size() > 1) throw mvk::unimplemented();
  mvk::owned_data_block_stream data = dictionary.OpenReplacedStream();
  if (filters.empty()) return ReadWhole(*data);
  if (filters[0] != "FlateDecode") throw mvk::unimplemented();
  return ReadWhole(*data_io::MakeZlibDataBlockStream(std::move(data), true));
}

// The byte count of a stream's data as the file stores them: all its raw
// bytes when Length says so, else without the end of line that separates
// the data found before "endstream" from the keyword, which is not
// theirs. Read block by block, never held.
std::uint64_t RawDataLength(const Dictionary& dictionary, std::int64_t stated) {
  const mvk::owned_data_block_stream raw = dictionary.OpenRawStream();
  std::uint64_t total = 0;
  unsigned char last[2] = {0, 0};
  for (mvk::data_block block = raw->next_block(); !block.empty(); block = raw->next_block()) {
    total += block.length;
    if (block.length >= 2) {
      last[0] = block.data[block.length - 2];
      last[1] = block.data[block.length - 1];
    } else {
      last[0] = last[1];
      last[1] = block.data[0];
    }
  }
  if (stated == static_cast<std::int64_t>(total)) return total;
  // The end of line is "\n", "\r\n" or "\r".
  std::uint64_t length = total;
  const bool newline = length > 0 && last[1] == '\n';
  if (newline) --length;
  if (length > 0 && (newline ? last[0] : last[1]) == '\r') --length;
  return length;
}

// The first length raw bytes of the stream, copied block by block.
void CopyRawData(const Dictionary& dictionary, std::uint64_t length, OutputStream& out) {
  const mvk::owned_data_block_stream raw = dictionary.OpenRawStream();
  std::uint64_t copied = 0;
  for (mvk::data_block block = raw->next_block(); !block.empty() && copied < length;
       block = raw->next_block()) {
    const std::uint64_t take = std::min<std::uint64_t>(block.length, length - copied);
    out.Write(block.data, take);
    copied += take;
  }
  // The file changed between the two reads.
  if (copied != length) throw mvk::corrupt_data();
}

// Length as the dictionary gives it (references resolved): a stream
// without one cannot be written.
std::int64_t StatedLength(const Dictionary& dictionary) {
  const Object length = dictionary.Get("Length");
  if (length.GetKind() != ObjectKind::kInteger && length.GetKind() != ObjectKind::kInteger64)
    return -1;
  return length.GetInteger64();
}

}  // namespace

void WriteInteger(OutputStream& out, std::int32_t value) { WriteFormatted(out, "%" PRId32, value); }

void WriteInteger64(OutputStream& out, std::int64_t value) {
  WriteFormatted(out, "%" PRId64, value);
}

void WriteOffset(OutputStream& out, std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    throw std::overflow_error("offset past 63 bits");
  WriteFormatted(out, "%" PRIu64, value);
}

void WriteReal(OutputStream& out, double value) {
  // The shortest fixed-point text that reads back as the same number: a
  // save must not move a value (six decimals, or a clamp to 32 bits, would
  // change coordinates, colours and function samples of every object a
  // rewrite writes). Infinities and NaN cannot be written: 0.
  if (!std::isfinite(value) || value == 0) {
    out.Write("0");
    return;
  }
  char text[400];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (error != std::errc()) {
    out.Write(mvk::format_pdf_real(value));
    return;
  }
  std::string_view written(text, static_cast<std::size_t>(end - text));
  // ".5" and "-.25", as PDF writers write them.
  if (written.substr(0, 2) == "0.") {
    written.remove_prefix(1);
  } else if (written.substr(0, 3) == "-0.") {
    out.Write("-");
    written.remove_prefix(2);
  }
  out.Write(written);
}

void WriteReference(OutputStream& out, ObjectReference reference) {
  out.Write(" ");
  WriteInteger(out, reference.number);
  out.Write(" ");
  WriteInteger(out, reference.generation);
  out.Write(" R");
}

void WriteName(OutputStream& out, std::string_view bytes) {
  std::string text = "/";
  text.reserve(bytes.size() + 1);
  for (const unsigned char c : bytes) {
    if (c < 0x21 || c > 0x7E || IsNameDelimiter(c)) {
      text += '#';
      text += kUpperHexDigits[c >> 4];
      text += kUpperHexDigits[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
  out.Write(text);
}

void WriteLiteralString(OutputStream& out, std::string_view bytes) {
  std::string text = "(";
  text.reserve(bytes.size() + 2);
  for (const char c : bytes) {
    switch (c) {
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '(': text += "\\("; break;
      case ')': text += "\\)"; break;
      case '\\': text += "\\\\"; break;
      default: text += c;
    }
  }
  text += ')';
  out.Write(text);
}

void WriteHexString(OutputStream& out, std::string_view bytes) {
  std::string text = "<";
  text.reserve(bytes.size() * 2 + 2);
  for (const unsigned char c : bytes) {
    text += kUpperHexDigits[c >> 4];
    text += kUpperHexDigits[c & 15];
  }
  text += '>';
  out.Write(text);
}

void WriteObjectValue(const Object& value, OutputStream& out, const StringEncoder* strings) {
  WriteValue(value, out, strings, nullptr);
}

std::string FlateCompress(std::string_view bytes) {
  return ReadWhole(*data_io::MakeZlibDataBlockStream(
      mvk::make_data_store_stream(
          mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size())),
      true));
}

bool IsStreamObject(const std::shared_ptr<IndirectObject>& object, Store& store) {
  const ObjectValue& record = Object::FromIndirectObject(&store, object).GetValue();
  return record.kind == ObjectKind::kDictionary &&
         (record.container->HasStream() || record.container->HasReplacedData());
}

void WriteIndirectObject(const std::shared_ptr<IndirectObject>& object, OutputStream& out,
                         Store& store, WriteEncryption* encryption) {
  WriteInteger(out, object->number());
  out.Write(" ");
  WriteInteger(out, object->generation());
  out.Write(" obj\n");
  const Object value = Object::FromIndirectObject(&store, object);
  std::unique_ptr<ObjectCipher> cipher =
      encryption ? encryption->ForObject(object->reference()) : nullptr;
  const StringEncoder* strings = cipher ? cipher->strings() : nullptr;

  const ObjectValue& record = value.GetValue();
  if (record.kind == ObjectKind::kDictionary &&
      (record.container->HasStream() || record.container->HasReplacedData())) {
    const Dictionary dictionary = value.AsDictionary();
    const std::int64_t stated = StatedLength(dictionary);
    const bool replaced = record.container->HasReplacedData();
    std::string data;
    std::uint64_t length = 0;
    if (replaced) {
      if (stated < 0) throw mvk::corrupt_data();
      data = EncodeReplacedData(dictionary);
      if (cipher) data = cipher->EncryptStream(dictionary, data);
      length = data.size();
    } else {
      // As the file stores them: still encoded, still encrypted; copied,
      // not held, so that a stream of any size costs no memory.
      length = RawDataLength(dictionary, stated);
    }
    DictionaryOverrides overrides;
    overrides.drop_decode_parameters = replaced;
    if (replaced || stated != static_cast<std::int64_t>(length))
      overrides.length = static_cast<std::int64_t>(length);
    WriteValue(value, out, strings, &overrides);
    out.Write("\nstream\n");
    if (replaced)
      out.Write(data);
    else
      CopyRawData(dictionary, length, out);
    out.Write("\nendstream");
  } else {
    WriteValue(value, out, strings, nullptr);
  }
  out.Write("\nendobj\n");
}

}  // namespace morvane::pdf::store
