// Writes the store's values as PDF file syntax: what every save writes its
// objects with. The spacing is part of the format: numbers, booleans, null
// and references carry their own leading space; names, strings, arrays and
// dictionaries carry none. Containers are written as stored (references
// are not followed), dictionaries in their stored key order.
//
// Unchanged stream data are copied as the file stores them, byte for byte;
// data replaced in memory are encoded by the stream's Filter on the way out
// and written without DecodeParms (the encoder applies no predictor).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/data_io/output_stream.h"
#include "engine/store/object.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {

class IndirectObject;
class Store;
class WriteEncryption;

using data_io::OutputStream;

// The number writers; none writes a leading space. WriteOffset refuses a
// value past 63 bits (std::overflow_error). WriteReal writes the shortest
// fixed-point text that reads back as the same number (".5", "-.25",
// "1000000000000"), so that a save never changes a value.
void WriteInteger(OutputStream& out, std::int32_t value);
void WriteInteger64(OutputStream& out, std::int64_t value);
void WriteOffset(OutputStream& out, std::uint64_t value);
void WriteReal(OutputStream& out, double value);
// " n g R".
void WriteReference(OutputStream& out, ObjectReference reference);

// "/" and the name's bytes, those outside 0x21 to 0x7E and the delimiters
// and "#" written as #XX.
void WriteName(OutputStream& out, std::string_view bytes);
// "(" bytes ")" with newline, return, parentheses and backslash escaped.
void WriteLiteralString(OutputStream& out, std::string_view bytes);
// "<" two upper-case digits per byte ">".
void WriteHexString(OutputStream& out, std::string_view bytes);

// How one object's strings are written: as held, or through the
// document's cipher.
class StringEncoder {
 public:
  virtual ~StringEncoder() = default;
  virtual std::string Encode(std::string_view bytes) const = 0;
};

// One value, by the spacing rules above; strings through the encoder when
// one is given. In-memory objects are written " null" (and left out of
// arrays).
void WriteObjectValue(const Object& value, OutputStream& out,
                      const StringEncoder* strings = nullptr);

// The bytes Flate-compressed: the data of a stream the writer makes itself
// (an object stream, a cross-reference stream).
std::string FlateCompress(std::string_view bytes);

// Whether the object is a stream (its dictionary has data, from the file
// or replaced in memory).
bool IsStreamObject(const std::shared_ptr<IndirectObject>& object, Store& store);

// "n g obj\n", the value (a stream's dictionary, then "\nstream\n", the
// data and "\nendstream"), then "\nendobj\n". Encrypted documents' strings
// and replaced stream data go through encryption when it is given.
// A stream dictionary's Length is written as the byte count of the data
// written (a direct integer) whenever that differs from what it holds.
void WriteIndirectObject(const std::shared_ptr<IndirectObject>& object, OutputStream& out,
                         Store& store,
                         WriteEncryption* encryption = nullptr);

}  // namespace morvane::pdf::store
