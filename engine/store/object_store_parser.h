// ObjectStoreParser: the parser of one indirect object's values. It turns
// tokens into values appended to its current list; a dictionary or an array
// is parsed by a nested parser of its own (on the stack of the operation
// that opened it) over the same stream, so nesting is the recursion of the
// call stack, bounded by the stack guard. The parse of a top-level value
// stops after one value; a nested parse runs until its closing token.
#pragma once

#include <cstdint>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/parser.h"

namespace morvane::pdf::security {
class Decrypter;
}

namespace morvane::pdf::store {

class IndirectObject;
class Object;
class ObjectList;

class ObjectStoreParser : public Parser {
 public:
  // base_offset is added to stream positions to form the identity records
  // of containers; tag goes into the records of this parser's containers.
  // continue_flag is false for a top-level parse.
  ObjectStoreParser(MorvaneContext& context, data_io::BufferedStream& stream,
                    std::uint64_t base_offset, std::int32_t tag, bool continue_flag,
                    ObjectList& list, IndirectObject* owner, security::Decrypter* decrypter);

  // Runs the recogniser into the current list (end of data is an error).
  void Run();
  // Parses one value from the cursor into list: the top-level parse.
  static void ParseInto(MorvaneContext& context, data_io::BufferedStream& stream, ObjectList& list,
                        IndirectObject* owner, security::Decrypter* decrypter,
                        std::uint64_t base_offset, std::int32_t tag);

  security::StringDecrypter* GetStringDecrypter() override;
  IndirectObject* GetIndirectObject() override { return owner_; }

  bool OnInvalidToken(bool at_end) override;
  bool ParseNumber() override;
  bool ParseLiteralString() override;
  bool OnUnbalancedDelimiter() override;
  bool ParseName() override;
  // With inline_image set, the dictionary of an inline image: it ends at
  // "ID", the byte after "ID" not consumed.
  bool ParseDictionary(bool inline_image) override;
  bool ParseHexString() override;
  bool OnGreaterThan() override;
  bool OnInlineImageData() override;
  bool ParseArray() override;
  bool OnRightBracket() override;
  bool OnTrue() override;
  bool OnFalse() override;
  bool OnNull() override;
  bool OnReference() override;
  bool OnObj() override;

 protected:
  MorvaneContext& context_;
  std::uint64_t base_offset_;
  std::int32_t tag_;
  security::Decrypter* decrypter_;
  ObjectList& list_;
  IndirectObject* owner_;
};

// After an object parsed at its place in the file: for a stream, skips past
// the next "endstream"; then requires "endobj" after white space and
// comments (mvk::corrupt_data otherwise).
void CheckObjectEnd(const Object& value, data_io::BufferedStream& stream);

}  // namespace morvane::pdf::store
