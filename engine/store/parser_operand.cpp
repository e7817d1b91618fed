/*
 * Checks, pops and copies operands that token-driven parsers keep on a transient heap. The readers
 * test the kind before touching the union, because its members share the same eight bytes. The pop
 * helpers go through those readers, so they accept and refuse the same kinds. CopyOperand rebuilds
 * an operand in another heap, calling itself for the elements of arrays and dictionaries.
 */
#include "engine/store/parser_operand.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"

namespace morvane::pdf::content {

double ParserOperand::GetNumber() const {
  switch (kind) {
    case store::ObjectKind::kInteger:
      return integer;
    case store::ObjectKind::kReal:
      return real;
    case store::ObjectKind::kInteger64:
      // A double holds integers exactly only up to 2^53, so 9007199254740993 comes back as
      // 9007199254740992.
      return static_cast<double>(*integer64);
    default:
      throw mvk::corrupt_data();
  }
}

std::int32_t ParserOperand::GetInteger() const {
  // Nothing is converted: a real 3.0 and a 64-bit integer holding 3 are both refused.
  if (kind != store::ObjectKind::kInteger) throw mvk::corrupt_data();
  return integer;
}

const store::ByteStringData& ParserOperand::GetName() const {
  if (kind != store::ObjectKind::kName) throw mvk::corrupt_data();
  return *bytes;
}

const store::ByteStringData& ParserOperand::GetString() const {
  if (kind != store::ObjectKind::kString) throw mvk::corrupt_data();
  return *bytes;
}

const ContentStreamContainer& ParserOperand::GetArray() const {
  if (kind != store::ObjectKind::kArray) throw mvk::corrupt_data();
  return *container;
}

const ContentStreamContainer& ParserOperand::GetDictionary() const {
  if (kind != store::ObjectKind::kDictionary) throw mvk::corrupt_data();
  return *container;
}

OperandStack* MakeOperandStack(mvk::transient_heap& heap, std::size_t chunk) {
  return heap.create<OperandStack>(TransientAllocator{&heap}, chunk, chunk);
}

double PopNumber(OperandStack& operands) {
  // The value is read before the pop, so an operand of the wrong kind is still on the stack when
  // the exception leaves.
  const double value = operands.Top().GetNumber();
  operands.Pop();
  return value;
}

std::int32_t PopInteger(OperandStack& operands) {
  const std::int32_t value = operands.Top().GetInteger();
  operands.Pop();
  return value;
}

const ParserOperand& OperandAt(const OperandStack& operands, std::size_t depth) {
  if (depth >= operands.size()) throw mvk::corrupt_data();
  // The depth is made signed before the subtraction, which would otherwise wrap. With three
  // operands, depth 0 gives end() - 1, the top, and depth 2 gives end() - 3, the bottom.
  return *(operands.end() + (-1 - static_cast<std::ptrdiff_t>(depth)));
}

void ClearOperands(OperandStack& operands) {
  while (!operands.empty()) operands.Pop();
}

ParserOperand CopyOperand(const ParserOperand& operand, mvk::transient_heap& heap) {
  // This is complete for kinds whose value sits in the record itself. For the others it still
  // shares the original's pointer, which the switch must replace.
  ParserOperand copy = operand;
  switch (operand.kind) {
    case store::ObjectKind::kName:
    case store::ObjectKind::kString: {
      copy.bytes = store::ByteStringData::Copy(heap, operand.bytes->view());
      // Copy receives only the bytes, so the form has to be carried over separately.
      copy.bytes->form = operand.bytes->form;
      break;
    }
    case store::ObjectKind::kArray:
    case store::ObjectKind::kDictionary: {
      // Each nested container adds a level of recursion, so the check runs before the elements are
      // copied.
      mvk::check_stack_depth();
      const ContentStreamContainer& from = *operand.container;
      copy.container = heap.create<ContentStreamContainer>(heap, from.start_position(),
                                                           from.stream_index());
      copy.container->set_stream_position(from.stream_position());
      for (const ParserOperand& element : from)
        copy.container->elements().Push(CopyOperand(element, heap));
      break;
    }
    case store::ObjectKind::kReference:
      copy.reference = store::NewReferenceCell(heap, *operand.reference);
      break;
    case store::ObjectKind::kInteger64:
      copy.integer64 = store::NewInteger64Cell(heap, *operand.integer64);
      break;
    default:
      break;
  }
  return copy;
}

}  // namespace morvane::pdf::content
