// The built-in struct types of the value runtime: their descriptors (one
// static record each, found by name through Runtime::structDescriptorForTypeName)
// and the small types that have no wrapper class of their own: tokens, 64-bit
// integers and doubles, owned polymorphic objects ("Any"), qualified names,
// the reference types (ValueRef, MutableRef, CacheRef, MutableCacheRef,
// WeakRef, LazyRef, LazyCacheRef), integer rectangles, bitmap images and
// opaque words. Strings, vectors, dictionaries, buffers, string buffers,
// URLs and dates have their own headers.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>

#include "docapi/uft/value.h"

namespace uft {

namespace types {
extern const StructDescriptor kToken;            // "Token", no data
extern const StructDescriptor kInt64;            // "int64"
extern const StructDescriptor kDouble;           // "double"
extern const StructDescriptor kDict;             // "Dict" (dict.h)
extern const StructDescriptor kAny;              // "Any"
extern const StructDescriptor kStringBuffer;     // "StringBuffer" (string_buffer.h)
extern const StructDescriptor kVector;           // "Vector" (vector.h)
extern const StructDescriptor kSet;              // "Set": the layout and operations of Vector
extern const StructDescriptor kURL;              // "URL" (url.h)
extern const StructDescriptor kBufferStruct;     // "BufferStruct" (buffer.h)
extern const StructDescriptor kQName;            // "QName"
extern const StructDescriptor kDate;             // "Date" (date.h)
extern const StructDescriptor kValueRef;         // "ValueRef"
extern const StructDescriptor kMutableRef;       // "MutableRef"
extern const StructDescriptor kCacheRef;         // "CacheRef"
extern const StructDescriptor kMutableCacheRef;  // "MutableCacheRef"
extern const StructDescriptor kWeakRef;          // "WeakRef"
extern const StructDescriptor kLazyRef;          // "LazyRef"
extern const StructDescriptor kLazyCacheRef;     // "LazyCacheRef"
extern const StructDescriptor kIntRect;          // "uft::IntRectStruct"
extern const StructDescriptor kBitmapImage;      // "uft::BitmapImageStruct"
extern const StructDescriptor kOpaque;           // "uft::OpaqueStruct"
}  // namespace types

// Asks a struct value whether it answers for the interface named by the
// atom (its descriptor's query); false for anything else.
bool queryInterface(const Value& value, const Value& interfaceName, Value* out);

// "Token": a struct with no data, whose string form is "token" and a number
// that stays the same for the block's life.
Value makeToken();

// "int64" and "double" (made by Value::fromInt64 and Value::fromDouble).
std::int64_t int64Of(const Value& value);
double doubleOf(const Value& value);

// "Any": an owned polymorphic object.
class AnyObject {
 public:
  virtual ~AnyObject() = default;
  virtual const std::type_info& type() const = 0;
  virtual AnyObject* clone() const = 0;
};
template <class T>
class AnyHolder final : public AnyObject {
 public:
  explicit AnyHolder(T value) : value_(std::move(value)) {}
  const std::type_info& type() const override { return typeid(T); }
  AnyObject* clone() const override { return new AnyHolder(value_); }
  T& value() { return value_; }

 private:
  T value_;
};
Value makeAny(std::unique_ptr<AnyObject> object);
// The object an "Any" value owns, or null.
AnyObject* anyObject(const Value& value);

// "QName": prefix, local name and two values set and read by callers.
struct QNameData {
  Value prefix;
  Value localName;
  Value first;
  Value second;
};
Value makeQName(const Value& prefix, const Value& localName, const Value& first = Value(),
                const Value& second = Value());

// The reference types hold one value. Their query answers "ValueRef", and
// "Value" with the held value; MutableRef and MutableCacheRef also answer
// "MutableRef::accessor" with the address of the process's
// MutableRefAccessor (stored as a raw word, not a counted value: read it
// with mutableRefAccessor). The cache types live on the runtime's cache
// list; their hook drops the held value when the cache is its only holder.
Value makeValueRef(const Value& held);
Value makeMutableRef(const Value& held);
Value makeCacheRef(const Value& held);
Value makeMutableCacheRef(const Value& held);
// The value a reference holds (the out value of its "Value" query).
Value referencedValue(const Value& ref);

class MutableRefAccessor {
 public:
  // Assigns the value held by a MutableRef or MutableCacheRef.
  virtual void set(const Value& ref, const Value& newValue) const = 0;

 protected:
  ~MutableRefAccessor() = default;
};
// The accessor an "MutableRef::accessor" query stored in out, or null.
const MutableRefAccessor* mutableRefAccessor(const Value& out);

// "WeakRef": refers to a struct whose type has a weak slot (a bitmap image)
// without a count; the target clears the reference when it is freed, and
// the reference clears the target's slot when it goes first.
Value makeWeakRef(const Value& target);
// The target, retained, or null once it is gone.
Value weakRefTarget(const Value& weakRef);

// "LazyRef" and "LazyCacheRef": the value is produced on the first "Value"
// query. LazyRef calls the producer with final = true, keeps its result and
// drops producer and argument; LazyCacheRef calls it with final = false,
// keeps it, and answers the cached value through out.
using LazyProducer = Value (*)(const Value& argument, bool final, const Value& interfaceName,
                               Value* out);
Value makeLazyRef(const Value& argument, LazyProducer producer);
Value makeLazyCacheRef(const Value& argument, LazyProducer producer);

// "uft::IntRectStruct".
struct IntRectData {
  std::int32_t x0, y0, x1, y1;
};
Value makeIntRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// "uft::BitmapImageStruct" (64 bytes). The first field is the address of
// the word of a WeakRef that refers to the image; the image clears that word
// when it is freed. Copies start without weak reference and with an empty
// vector, and take a writable copy of the buffer.
struct BitmapImageData {
  Word* weakReference;
  std::int32_t x0, y0, x1, y1;
  std::int32_t first, second;
  std::int32_t third;
  Value value;
  Value buffer;
  Value vector;
};
static_assert(sizeof(BitmapImageData) == 64);
Value makeBitmapImage(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// "uft::OpaqueStruct": a 64-bit word copied unchanged.
Value makeOpaque(std::uint64_t word);

}  // namespace uft
