// The operands of the token-driven parsers of content streams, CMaps and
// calculator functions: a record with the layout of the store's value
// record (a kind of the store's and an 8-byte payload), kept in a chunked
// operand stack on a transient heap. Payloads that do not fit in 8 bytes
// (names, strings, containers, references, 64-bit integers) live in the same
// heap; nothing is freed one by one, all of it goes with the heap's mark.
//
// The readers here are the one place that decides which kinds an operator's
// operand accepts: a wrong kind, or an operand that is not there, is
// mvk::corrupt_data, on which operators rely to refuse what they lack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/stack.h"
#include "engine/store/object_reference.h"
#include "engine/store/object_value.h"

namespace morvane::pdf::store {
class ByteStringData;
}

namespace morvane::pdf::content {

class ContentStreamContainer;

struct ParserOperand {
  store::ObjectKind kind = store::ObjectKind::kNull;
  union {
    std::int64_t raw = 0;
    std::int32_t boolean;  // 0 or 1
    std::int32_t integer;
    double real;
    store::ByteStringData* bytes;       // name, string
    ContentStreamContainer* container;  // array, dictionary
    store::ObjectReference* reference;
    std::int64_t* integer64;
  };

  // Integers of either width and reals.
  bool IsNumber() const {
    return kind == store::ObjectKind::kInteger || kind == store::ObjectKind::kReal ||
           kind == store::ObjectKind::kInteger64;
  }
  // Kinds 2, 3 and 9 as a double.
  double GetNumber() const;
  // Kind 2 only.
  std::int32_t GetInteger() const;
  const store::ByteStringData& GetName() const;    // kind 4
  const store::ByteStringData& GetString() const;  // kind 5
  const ContentStreamContainer& GetArray() const;  // kind 6
  const ContentStreamContainer& GetDictionary() const;  // kind 7
};
static_assert(sizeof(ParserOperand) == 16);

// Operands in chunks that never move (pointers to entries stay valid while
// the stack grows); a stack that shrinks keeps its chunks for reuse.
using OperandStack = Stack<ParserOperand, TransientAllocator>;

// The chunk capacity of the element stacks of containers.
inline constexpr std::size_t kContainerChunk = 10;

// An empty stack made in the heap, its destruction registered there: the
// operand stack of one parse, which goes with the heap's mark.
OperandStack* MakeOperandStack(mvk::transient_heap& heap, std::size_t chunk);

// The top operand taken off as a number (an integer of either width or a
// real), or as a 32-bit integer.
double PopNumber(OperandStack& operands);
std::int32_t PopInteger(OperandStack& operands);
// The operand depth places below the top (0 is the top); mvk::corrupt_data
// when the stack holds no more than depth operands.
const ParserOperand& OperandAt(const OperandStack& operands, std::size_t depth);
// Takes every operand off, keeping the chunks.
void ClearOperands(OperandStack& operands);

// A deep copy in heap: payloads (names, strings, containers and their
// elements, references, 64-bit integers) are copied too, so that the copy
// outlives the heap of the parse that made the original.
ParserOperand CopyOperand(const ParserOperand& operand, mvk::transient_heap& heap);

}  // namespace morvane::pdf::content
