// ContentStreamObjectParser: the object layer of the token-driven parsers
// of content streams, CMap files and calculator functions, one member of
// the store's parser family. It turns each object token (number, string,
// name, array, dictionary, inline-image dictionary, true, false, null) into
// an operand pushed on an operand stack; arrays and dictionaries are read
// whole by nested parsers over the same stream (recursion of the call stack,
// bounded by the stack guard), each pushing into its container's stack.
//
// The top-level parsers derive from it, add their keywords through a trie
// of their own (the object-token routines of lexer.h stay in every trie) and
// pop the operands their operators take. At the top level a stray ")", "{",
// "}", "]" is one byte skipped, a stray ">>" two, a stray "R" the byte after
// it, and "obj" takes two integers off; a keyword that matches nothing is
// the top-level parser's to judge (OnInvalidToken).
//
// Everything is allocated in the transient heap given; strings are never
// decrypted (these streams are decrypted as a whole).
#pragma once

#include <cstdint>

#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/parser.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::store {

class ContentStreamObjectParser : public Parser {
 public:
  // base_offset is added to stream positions in the containers' records;
  // stream_index goes into them as it is. continue_flag is what the object
  // operations answer (true for every parser of this family).
  // A top-level parser may be given its stream (set_stream) after it is made.
  ContentStreamObjectParser(data_io::BufferedStream* stream, mvk::transient_heap& heap,
                            content::OperandStack* operands, std::uint64_t base_offset = 0,
                            std::int32_t stream_index = 0, bool continue_flag = true);

  mvk::transient_heap& heap() const { return *heap_; }
  void set_heap(mvk::transient_heap& heap) { heap_ = &heap; }
  content::OperandStack& operands() const { return *operands_; }
  void set_operands(content::OperandStack* operands) { operands_ = operands; }
  void set_stream(data_io::BufferedStream& stream) { stream_ = &stream; }

  // A keyword of no table: mvk::corrupt_data at the end of the data,
  // invalid_token otherwise.
  bool OnInvalidToken(bool at_end) override;
  bool ParseNumber() override;
  bool ParseLiteralString() override;
  bool OnUnbalancedDelimiter() override;
  bool ParseName() override;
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
  // Pushes onto the operand stack; the top-level parsers bound it here.
  virtual void PushOperand(const content::ParserOperand& operand);

  // Runs a nested parser of the store's trie until its closing token.
  void RunNested(ContentStreamObjectParser& nested);

  mvk::transient_heap* heap_;
  content::OperandStack* operands_;
  std::uint64_t base_offset_;
  std::int32_t stream_index_;
};

}  // namespace morvane::pdf::store
