// The token readers of PDF syntax: numbers, literal strings, hexadecimal
// strings and names, each read at the cursor and decoded in one pass. They
// produce values, not list entries, so that the store's parsers and the
// content-stream parser share them; ParseNumber is the store's form that
// appends to an element list.
#pragma once

#include <cstdint>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/object_value.h"

namespace morvane::pdf::security {
class StringDecrypter;
}

namespace morvane::pdf::store {

class ByteStringData;
class ObjectList;

// A number token: an integer of 32 bits (kInteger), a wider integer
// (kInteger64, clamped to the 64-bit range) or a real (kReal, with at most
// nine fraction digits taken into account).
struct NumberToken {
  ObjectKind kind = ObjectKind::kInteger;
  std::int64_t integer = 0;  // kInteger and kInteger64
  double real = 0;           // kReal
};

// Reads the number at the cursor and skips to the next white space or
// delimiter: 12abc reads as 12, 1.5.6 as 1.5, and a sign or a point without
// digits as 0 (a point alone as the real 0.0).
NumberToken ReadNumber(data_io::BufferedStream& stream);
// Reads a number that must be a 32-bit integer (mvk::corrupt_data for a
// wider integer or a real): what the cross-reference readers and the repair
// scan mean by reading a number.
std::int32_t ReadInteger(data_io::BufferedStream& stream);
// Reads a number and appends it to the list.
void ParseNumber(MorvaneContext& context, data_io::BufferedStream& stream, ObjectList& list);

// The string at the cursor ("("), escapes decoded, end-of-line sequences
// folded to line feeds, decrypted when a decrypter is given; the cursor
// ends after the closing ")". An unterminated string is mvk::corrupt_data.
ByteStringData* ReadLiteralString(MorvaneContext& context, data_io::BufferedStream& stream,
                                  mvk::transient_heap& arena, security::StringDecrypter* decrypter);
// The hexadecimal string whose digits start at the cursor (after "<"); the
// byte that ends the run is consumed as the closing delimiter. The string
// carries the hexadecimal form flag.
ByteStringData* ReadHexString(MorvaneContext& context, data_io::BufferedStream& stream,
                              mvk::transient_heap& arena, security::StringDecrypter* decrypter);
// Decrypts a string's bytes in place with the decrypter, when there is one;
// the string's length becomes what decryption produced.
void DecryptString(MorvaneContext& context, security::StringDecrypter* decrypter,
                   ByteStringData* data);
// The name at the cursor ("/"), "#" escapes decoded; it may be empty.
ByteStringData* ReadName(data_io::BufferedStream& stream, mvk::transient_heap& arena);

}  // namespace morvane::pdf::store
