/*
 * Makes, frees, prints and clones the blocks that values refer to. A struct block starts with
 * count 0, gains its first count when a value retains it, and reaches freeBlock once releaseWord
 * drops the last one. The block's kind picks the path throughout, and for structs the work goes on
 * to the functions in the descriptor.
 */
#include "docapi/uft/value.h"

#include <cstring>

#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"
#include "docapi/uft/struct_types.h"

namespace uft {

namespace detail {
void freeBlock(BlockHeader* block) noexcept {
  Runtime& runtime = Runtime::current();
  const std::uint32_t kind = block->kind();
  if (kind <= kKindASCIIString) {
    // An interned string leaves the atom table before its memory goes, or a later look-up would
    // find a freed block.
    if (atomIdOf(block).load(std::memory_order_relaxed) != 0) runtime.removeAtom(block);
  } else if (kind == kKindStruct) {
    const StructDescriptor& descriptor = *block->descriptor();
    // The payload is torn down while the block still exists, since destroy reads its data from
    // there.
    descriptor.destroy(descriptor, block->payload());
    if (descriptor.cacheHook) {
      runtime.freeCacheBlock(block);
      return;
    }
  }
  runtime.freeBlock(block);
}
}  // namespace detail

namespace {

// A new block of the descriptor with count 0 and zeroed data.
BlockHeader* allocateStructBlock(const StructDescriptor& descriptor) {
  Runtime& runtime = Runtime::current();
  const std::size_t size = detail::allocationSize(sizeof(BlockHeader), descriptor.dataSize);
  BlockHeader* block =
      descriptor.cacheHook ? runtime.allocateCacheBlock(size) : runtime.allocateBlock(size);
  // The low 28 bits stay 0, so the retainBlock in the callers brings the count to exactly 1.
  block->bits.store(kKindStruct << kKindShift, std::memory_order_relaxed);
  block->unused = 0;
  block->word = reinterpret_cast<std::uintptr_t>(&descriptor);
  std::memset(block->payload(), 0, descriptor.dataSize);
  return block;
}

}  // namespace

void* Value::newStruct(const StructDescriptor& descriptor) {
  BlockHeader* block = allocateStructBlock(descriptor);
  *this = Value::retainBlock(block);
  return block->payload();
}

Value Value::fromDouble(double d) {
  Value v;
  std::memcpy(v.newStruct(types::kDouble), &d, sizeof d);
  return v;
}

Value Value::fromInt64(std::int64_t i) {
  Value v;
  std::memcpy(v.newStruct(types::kInt64), &i, sizeof i);
  return v;
}

String Value::toString() const {
  if (isNull()) return String("null");
  if (isInt()) return String::fromInt(asInt());
  if (isFloat()) return String::fromFloat(asFloat());
  switch (kind()) {
    case kKindString:
    case kKindASCIIString:
      // The copy takes the count that the string adopts, so the result is the same block and no
      // bytes are copied.
      return String::adoptString(Value(*this));
    case kKindUTF16:
      return String::fromUTF16(*this);
    case kKindStruct: {
      const StructDescriptor& descriptor = *block()->descriptor();
      return descriptor.toString(descriptor, block()->payload());
    }
    default:
      return String();
  }
}

String Value::toStringOrNull() const { return isNull() ? String() : toString(); }

void Value::makeUnique() {
  // With count 2, the assignment drops this value's hold: the old block is left with 1 and the
  // clone has 1.
  if (isBlock() && block()->count() != 1) *this = cloneBlock();
}

Value Value::cloneBlock() const {
  if (!isBlock()) return *this;
  const BlockHeader* source = block();
  switch (source->kind()) {
    case kKindString:
    case kKindASCIIString: {
      return String(detail::stringBytes(const_cast<BlockHeader*>(source)),
                    detail::stringLength(source));
    }
    case kKindUTF16: {
      const auto* units = reinterpret_cast<const char16_t*>(source->payload());
      // The byte size includes one unit past the text: a size of 8 gives 8 / 2 - 1 = 3 units.
      return UTF16String::fromUnits(units, source->word / 2 - 1);
    }
    case kKindStruct: {
      const StructDescriptor& descriptor = *source->descriptor();
      BlockHeader* block = allocateStructBlock(descriptor);
      // Held before the copy runs, so a copy that throws still frees the block; destroy then meets
      // zeroed data.
      Value clone = Value::retainBlock(block);
      descriptor.copy(descriptor, block->payload(), source->payload());
      return clone;
    }
    default:
      return *this;
  }
}

}  // namespace uft
