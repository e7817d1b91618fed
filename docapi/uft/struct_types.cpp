/*
 * Defines built-in struct types of the runtime as tables of function pointers, together with
 * functions that make and read their values. A maker gets a payload from newStruct and builds the
 * data in it; after that the descriptor's destroy, copy and toString functions work on the
 * payload. References answer queryInterface, which hands an atom naming the question to the
 * descriptor's query function. A weak reference and its target point at each other without counts,
 * so whichever goes first must clear the other's pointer.
 */
#include "docapi/uft/struct_types.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "docapi/uft/atoms.h"
#include "docapi/uft/buffer.h"
#include "docapi/uft/string.h"
#include "docapi/uft/string_buffer.h"
#include "docapi/uft/vector.h"

namespace uft {
namespace {

void destroyNothing(const StructDescriptor&, void*) {}

// Fits only payloads without counted values or owned pointers, since a byte copy would duplicate a
// reference without counting it. A token's size of 0 copies nothing.
void copyBytes(const StructDescriptor& descriptor, void* destination, const void* source) {
  std::memcpy(destination, source, descriptor.dataSize);
}

// --- Token, int64, double, opaque words ---

String tokenToString(const StructDescriptor&, const void* data) {
  // The block's address, cut to 32 bits: the same for the block's life.
  const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
  char text[24];
  const int n = std::snprintf(text, sizeof text, "token%" PRIu32, address);
  return String(text, static_cast<std::size_t>(n));
}

String int64ToString(const StructDescriptor&, const void* data) {
  std::int64_t v;
  std::memcpy(&v, data, sizeof v);
  return String::fromInt64(v);
}

String doubleToString(const StructDescriptor&, const void* data) {
  double v;
  std::memcpy(&v, data, sizeof v);
  return String::fromFloat(v);
}

String opaqueToString(const StructDescriptor&, const void* data) {
  // Read as signed although makeOpaque takes an unsigned word, so a word with all bits set prints
  // as -1.
  std::int64_t v;
  std::memcpy(&v, data, sizeof v);
  return String::fromInt64(v);
}

// --- Any ---

void destroyAny(const StructDescriptor&, void* data) {
  auto*& object = *static_cast<AnyObject**>(data);
  delete object;
  object = nullptr;
}

void copyAny(const StructDescriptor&, void* destination, const void* source) {
  // Each Any owns its object alone, because destroyAny deletes it; if copies shared the pointer,
  // it would be deleted twice.
  const AnyObject* object = *static_cast<AnyObject* const*>(source);
  *static_cast<AnyObject**>(destination) = object ? object->clone() : nullptr;
}

String anyToString(const StructDescriptor&, const void* data) {
  const AnyObject* object = *static_cast<AnyObject* const*>(data);
  std::ostringstream text;
  text << "any(" << (object ? object->type().name() : "null") << ", "
       << static_cast<const void*>(object) << ")";
  return String(text.str());
}

// --- QName ---

void destroyQName(const StructDescriptor&, void* data) {
  static_cast<QNameData*>(data)->~QNameData();
}

void copyQName(const StructDescriptor&, void* destination, const void* source) {
  // No QNameData exists at the destination yet, so one is constructed there; an assignment would
  // first try to release whatever values the raw bytes seemed to hold.
  new (destination) QNameData(*static_cast<const QNameData*>(source));
}

String qnameToString(const StructDescriptor&, const void* data) {
  const auto& name = *static_cast<const QNameData*>(data);
  const String prefix = name.prefix.toStringOrNull();
  if (prefix.isNull() || prefix.isEmpty()) return name.localName.toString();
  // The buffer shares the string that prefix still holds, so the first append copies it and the
  // prefix keeps its text. dc and title give "dc:title".
  StringBuffer text(prefix);
  text.append(':');
  text.append(name.localName.toString());
  return text.toString();
}

// --- References holding one value ---

Value& heldOf(void* data) { return *static_cast<Value*>(data); }
const Value& heldOf(const void* data) { return *static_cast<const Value*>(data); }

void destroyHeld(const StructDescriptor&, void* data) { heldOf(data).release(); }

void copyHeld(const StructDescriptor&, void* destination, const void* source) {
  new (destination) Value(heldOf(source));
}

String heldToString(const StructDescriptor&, const void* data) {
  return heldOf(data).toString();
}

bool isAtom(const Value& name, std::uint32_t id) { return name.word() == atom::word(id); }

// kValueRef asks only whether this is a reference and leaves out untouched; kValue hands over the
// held value. With a null out the caller learns just the yes or no.
bool queryRef(const StructDescriptor&, void* data, const Value& name, Value* out) {
  if (isAtom(name, atom::kValueRef)) return true;
  if (isAtom(name, atom::kValue)) {
    if (out) *out = heldOf(data);
    return true;
  }
  return false;
}

class MutableRefAccessorImpl final : public MutableRefAccessor {
 public:
  // Writes into the payload of the reference's block, so every holder of that block sees the new
  // value; const covers only the handle. A ref of another type is ignored, and the caller is not
  // told.
  void set(const Value& ref, const Value& newValue) const override {
    if (ref.isStruct(types::kMutableRef) || ref.isStruct(types::kMutableCacheRef))
      heldOf(ref.structData()) = newValue;
  }
};
// Constant-initialised, so its address is valid before any static
// initialiser runs.
constinit const MutableRefAccessorImpl mutableRefAccessorImpl;

bool queryMutableRef(const StructDescriptor& descriptor, void* data, const Value& name,
                     Value* out) {
  if (isAtom(name, atom::kMutableRefAccessor)) {
    // The address of the accessor, not a counted value: it is at least
    // 4-byte aligned, so the word reads as a float and owns nothing.
    if (out) *out = Value::adopt(reinterpret_cast<std::uintptr_t>(&mutableRefAccessorImpl));
    return true;
  }
  return queryRef(descriptor, data, name, out);
}

// The cache is the held value's only holder when its count is 1.
void dropUnshared(Value& held) {
  // A block that someone else holds too stays cached, as dropping it would free no memory. Values
  // that are not blocks are let go as well.
  if (!held.isBlock() || held.block()->count() == 1) held.release();
}

// --- WeakRef ---

void destroyWeakRef(const StructDescriptor&, void* data) {
  Word& target = *static_cast<Word*>(data);
  // A block's word is its address plus 1: a block at 0x1000 has the word 0x1001. Null is ruled out
  // separately, before the word is turned into an address.
  if ((target & 3) == 1 && target != kNullWord) {
    // The target is alive (it clears this word when it goes) and holds no
    // count from here.
    auto* block = reinterpret_cast<BlockHeader*>(static_cast<std::uintptr_t>(target - 1));
    const StructDescriptor& descriptor = *block->descriptor();
    if (descriptor.weakSlot) {
      // Clears the target's pointer back to this word; otherwise the target's destruction would
      // later write into memory that is no longer the reference's.
      if (Word* slot = descriptor.weakSlot(descriptor, block->payload())) *slot = 0;
    }
  }
  target = kNullWord;
}

void copyWeakRef(const StructDescriptor&, void* destination, const void*) {
  // A second weak reference would leave the target pointing at one of
  // them only: the copy starts empty.
  *static_cast<Word*>(destination) = kNullWord;
}

String weakRefToString(const StructDescriptor&, const void* data) {
  return Value::retain(*static_cast<const Word*>(data)).toString();
}

bool queryWeakRef(const StructDescriptor&, void* data, const Value& name, Value* out) {
  if (isAtom(name, atom::kValueRef)) return true;
  if (isAtom(name, atom::kValue)) {
    if (out) *out = Value::retain(*static_cast<Word*>(data));
    return true;
  }
  return false;
}

// --- LazyRef, LazyCacheRef ---

struct LazyData {
  // Null makes queryLazy run the producer if there is one, so a LazyCacheRef whose producer
  // returned null tries again at the next query.
  Value cached;
  Value argument;
  LazyProducer producer;
};
static_assert(sizeof(LazyData) == 24);

void destroyLazy(const StructDescriptor&, void* data) {
  static_cast<LazyData*>(data)->~LazyData();
}

void copyLazy(const StructDescriptor&, void* destination, const void* source) {
  new (destination) LazyData(*static_cast<const LazyData*>(source));
}

// Produces the value on first demand. A LazyRef runs its producer once, then drops producer and
// argument; a LazyCacheRef keeps both, so whenever its cached value is null the next query
// produces it anew. A query for kValue with a null out still runs the producer.
bool queryLazy(const StructDescriptor& descriptor, void* data, const Value& name, Value* out) {
  auto& lazy = *static_cast<LazyData*>(data);
  if (isAtom(name, atom::kValueRef)) return true;
  if (!isAtom(name, atom::kValue)) return false;
  const bool cache = &descriptor == &types::kLazyCacheRef;
  if (lazy.cached.isNull() && lazy.producer) {
    Value scratch;
    // The producer gets a place to write to even when the caller gave none. It may answer there as
    // well as return the value to keep.
    Value* answer = out ? out : &scratch;
    lazy.cached = lazy.producer(lazy.argument, !cache, name, answer);
    if (!cache) {
      lazy.producer = nullptr;
      lazy.argument.release();
    }
  }
  if (cache) {
    // The cached value replaces whatever the producer wrote. A LazyRef, below, fills in only a
    // null out, so that the producer's own answer stands; callers must therefore pass a null out,
    // or their old value stays in it.
    if (out) *out = lazy.cached;
  } else if (out && out->isNull()) {
    *out = lazy.cached;
  }
  return true;
}

String lazyToString(const StructDescriptor& descriptor, const void* data) {
  Value out;
  // Asking for the text runs a producer that has not run yet and stores its value, hence the cast
  // that removes const.
  queryLazy(descriptor, const_cast<void*>(data), atom::get(atom::kValue), &out);
  return out.toString();
}

void dropUnsharedLazy(Value& held) { dropUnshared(held); }

// --- IntRect, BitmapImage ---

String intRectToString(const StructDescriptor&, const void* data) {
  const auto& r = *static_cast<const IntRectData*>(data);
  StringBuffer text(String("IntRect["));
  text.append(r.x0);
  text.append(' ');
  text.append(r.y0);
  text.append(' ');
  text.append(r.x1);
  text.append(' ');
  text.append(r.y1);
  text.append(']');
  return text.toString();
}

void destroyBitmapImage(const StructDescriptor&, void* data) {
  auto& image = *static_cast<BitmapImageData*>(data);
  // weakReference points at the word inside the weak reference; setting that to null makes
  // weakRefTarget answer null. This comes before the members are destroyed, so the reference
  // cannot lead to a half-destroyed image.
  if (image.weakReference) *image.weakReference = kNullWord;
  image.weakReference = nullptr;
  image.~BitmapImageData();
}

void copyBitmapImage(const StructDescriptor&, void* destination, const void* source) {
  // The copy starts without a weak reference, since an existing one points at the source only. The
  // buffer is duplicated, so writing to one image's bytes leaves the other's alone. The vector is
  // a new one; the source's is not carried over.
  const auto& from = *static_cast<const BitmapImageData*>(source);
  auto* to = new (destination) BitmapImageData{nullptr, from.x0, from.y0, from.x1, from.y1,
                                               from.first, from.second, from.third,
                                               from.value, Value(), Value()};
  if (!from.buffer.isNull()) to->buffer = Buffer::writableCopy(Buffer::fromValue(from.buffer));
  to->vector = Vector::create(0, 10);
}

String bitmapImageToString(const StructDescriptor&, const void* data) {
  const auto& image = *static_cast<const BitmapImageData*>(data);
  StringBuffer text(String("Image "));
  // Gives the size, not the corners: x from 10 to 110 and y from 20 to 70 read "Image 100 50".
  text.append(image.x1 - image.x0);
  text.append(' ');
  text.append(image.y1 - image.y0);
  return text.toString();
}

Word* bitmapImageWeakSlot(const StructDescriptor&, void* data) {
  // Exposes the pointer field as a plain word, so makeWeakRef and destroyWeakRef can set and clear
  // it without knowing the image type.
  return reinterpret_cast<Word*>(&static_cast<BitmapImageData*>(data)->weakReference);
}

Value makeHeld(const StructDescriptor& descriptor, const Value& held) {
  Value ref;
  new (ref.newStruct(descriptor)) Value(held);
  return ref;
}

Value makeLazy(const StructDescriptor& descriptor, const Value& argument, LazyProducer producer) {
  Value ref;
  new (ref.newStruct(descriptor)) LazyData{Value(), argument, producer};
  return ref;
}

}  // namespace

// clang-format off
const StructDescriptor types::kToken = {0, "Token", destroyNothing, copyBytes, tokenToString, nullptr, nullptr, nullptr, nullptr};
// The entries after the toString function are query, weakSlot, the drop function of the cache
// types and one that is null throughout this table. A null query makes queryInterface answer
// false.
const StructDescriptor types::kInt64 = {8, "int64", destroyNothing, copyBytes, int64ToString, nullptr, nullptr, nullptr, nullptr};
const StructDescriptor types::kDouble = {8, "double", destroyNothing, copyBytes, doubleToString, nullptr, nullptr, nullptr, nullptr};
const StructDescriptor types::kAny = {8, "Any", destroyAny, copyAny, anyToString, nullptr, nullptr, nullptr, nullptr};
const StructDescriptor types::kQName = {sizeof(QNameData), "QName", destroyQName, copyQName, qnameToString, nullptr, nullptr, nullptr, nullptr};
const StructDescriptor types::kValueRef = {8, "ValueRef", destroyHeld, copyHeld, heldToString, queryRef, nullptr, nullptr, nullptr};
const StructDescriptor types::kMutableRef = {8, "MutableRef", destroyHeld, copyHeld, heldToString, queryMutableRef, nullptr, nullptr, nullptr};
const StructDescriptor types::kCacheRef = {8, "CacheRef", destroyHeld, copyHeld, heldToString, queryRef, nullptr, dropUnshared, nullptr};
const StructDescriptor types::kMutableCacheRef = {8, "MutableCacheRef", destroyHeld, copyHeld, heldToString, queryMutableRef, nullptr, dropUnshared, nullptr};
const StructDescriptor types::kWeakRef = {8, "WeakRef", destroyWeakRef, copyWeakRef, weakRefToString, queryWeakRef, nullptr, nullptr, nullptr};
const StructDescriptor types::kLazyRef = {sizeof(LazyData), "LazyRef", destroyLazy, copyLazy, lazyToString, queryLazy, nullptr, nullptr, nullptr};
const StructDescriptor types::kLazyCacheRef = {sizeof(LazyData), "LazyCacheRef", destroyLazy, copyLazy, lazyToString, queryLazy, nullptr, dropUnsharedLazy, nullptr};
const StructDescriptor types::kIntRect = {sizeof(IntRectData), "uft::IntRectStruct", destroyNothing, copyBytes, intRectToString, nullptr, nullptr, nullptr, nullptr};
// The one type in this table with a weak slot: makeWeakRef on a value of the others gives an empty
// reference.
const StructDescriptor types::kBitmapImage = {sizeof(BitmapImageData), "uft::BitmapImageStruct", destroyBitmapImage, copyBitmapImage, bitmapImageToString, nullptr, bitmapImageWeakSlot, nullptr, nullptr};
const StructDescriptor types::kOpaque = {8, "uft::OpaqueStruct", destroyNothing, copyBytes, opaqueToString, nullptr, nullptr, nullptr, nullptr};
// clang-format on

bool queryInterface(const Value& value, const Value& interfaceName, Value* out) {
  const StructDescriptor* descriptor = value.descriptor();
  if (!descriptor || !descriptor->query) return false;
  return descriptor->query(*descriptor, value.structData(), interfaceName, out);
}

Value makeToken() {
  Value token;
  token.newStruct(types::kToken);
  return token;
}

std::int64_t int64Of(const Value& value) {
  // Other types give 0, which cannot be told from a stored 0; check the type first where that
  // matters.
  std::int64_t v = 0;
  if (value.isStruct(types::kInt64) || value.isStruct(types::kOpaque))
    std::memcpy(&v, value.structData(), sizeof v);
  return v;
}

double doubleOf(const Value& value) {
  double v = 0;
  if (value.isStruct(types::kDouble)) std::memcpy(&v, value.structData(), sizeof v);
  return v;
}

Value makeAny(std::unique_ptr<AnyObject> object) {
  Value any;
  // The block comes first: if making it throws, the unique_ptr still owns the object.
  void* data = any.newStruct(types::kAny);
  *static_cast<AnyObject**>(data) = object.release();
  return any;
}

AnyObject* anyObject(const Value& value) {
  // The Any keeps ownership, so the pointer must not be deleted or used after the value's block is
  // gone.
  return value.isStruct(types::kAny) ? *static_cast<AnyObject**>(value.structData()) : nullptr;
}

Value makeQName(const Value& prefix, const Value& localName, const Value& first,
                const Value& second) {
  Value name;
  new (name.newStruct(types::kQName)) QNameData{prefix, localName, first, second};
  return name;
}

Value makeValueRef(const Value& held) { return makeHeld(types::kValueRef, held); }
Value makeMutableRef(const Value& held) { return makeHeld(types::kMutableRef, held); }
Value makeCacheRef(const Value& held) { return makeHeld(types::kCacheRef, held); }
Value makeMutableCacheRef(const Value& held) { return makeHeld(types::kMutableCacheRef, held); }

// A null result may mean that ref is no reference, that it holds null or that a weak target is
// gone. out starts as null, which queryLazy relies on for a LazyRef.
Value referencedValue(const Value& ref) {
  Value out;
  if (!queryInterface(ref, atom::get(atom::kValue), &out)) return Value();
  return out;
}

const MutableRefAccessor* mutableRefAccessor(const Value& out) {
  // Recognises the address that queryMutableRef gave out; other words yield null and are never
  // cast to a pointer.
  return out.word() == reinterpret_cast<std::uintptr_t>(&mutableRefAccessorImpl)
             ? &mutableRefAccessorImpl
             : nullptr;
}

Value makeWeakRef(const Value& target) {
  const StructDescriptor* descriptor = target.descriptor();
  Word* slot = descriptor && descriptor->weakSlot
                   ? descriptor->weakSlot(*descriptor, target.structData())
                   : nullptr;
  Value ref;
  Word& word = *static_cast<Word*>(ref.newStruct(types::kWeakRef));
  if (!slot) {
    word = kNullWord;
    return ref;
  }
  // The target's slot holds the address of the reference's word; the
  // reference holds the target's word without a count.
  if (*slot) *reinterpret_cast<Word*>(*slot) = kNullWord;  // an earlier reference lets go
  // An image has one slot and so serves one weak reference at a time: making a second for the same
  // image empties the first. The slot keeps the address of word, so the reference's payload must
  // stay where it is.
  word = target.word();
  *slot = reinterpret_cast<std::uintptr_t>(&word);
  return ref;
}

Value weakRefTarget(const Value& weakRef) {
  if (!weakRef.isStruct(types::kWeakRef)) return Value();
  const Word word = *static_cast<const Word*>(weakRef.structData());
  if (word == kNullWord) return Value();
  // Weak references are used by one thread at a time, so a target that is
  // still recorded is alive.
  return Value::retain(word);
}

Value makeLazyRef(const Value& argument, LazyProducer producer) {
  // The producer does not run here but at the first query for the value.
  return makeLazy(types::kLazyRef, argument, producer);
}
Value makeLazyCacheRef(const Value& argument, LazyProducer producer) {
  return makeLazy(types::kLazyCacheRef, argument, producer);
}

Value makeIntRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  Value rect;
  *static_cast<IntRectData*>(rect.newStruct(types::kIntRect)) = {x0, y0, x1, y1};
  return rect;
}

Value makeBitmapImage(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  Value image;
  // An image starts with a null buffer and a null vector; copyBitmapImage leaves a null buffer
  // null but gives the copy a vector all the same.
  new (image.newStruct(types::kBitmapImage))
      BitmapImageData{nullptr, x0, y0, x1, y1, 0, 0, 0, Value(), Value(), Value()};
  return image;
}

Value makeOpaque(std::uint64_t word) {
  Value opaque;
  std::memcpy(opaque.newStruct(types::kOpaque), &word, sizeof word);
  return opaque;
}

}  // namespace uft
