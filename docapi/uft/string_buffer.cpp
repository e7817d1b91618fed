/*
 * Implements an editable text buffer as a counted struct holding an owner, a pointer into the
 * owner's bytes and a length. Substrings, tails and trims are new structs over the same owner, so
 * they copy no text. Edits go through resize, which writes in place only when nobody else can see
 * the bytes and otherwise moves the text into a fresh string. An owner that is a Buffer is pinned
 * for as long as a struct points into it, so each change of owner has to pair an unpin with the
 * pin made before.
 */
#include "docapi/uft/string_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "docapi/uft/buffer.h"
#include "docapi/uft/runtime.h"
#include "docapi/uft/struct_types.h"
#include "docapi/uft/text_search.h"

namespace uft {
namespace {

bool isBufferOwner(const Value& owner) { return owner.isStruct(types::kBufferStruct); }

// A string owner needs no pin: holding a count on its block is enough to keep the bytes in place.
// Only a Buffer has a manager to tell.
void pinOwner(const Value& owner) {
  if (isBufferOwner(owner)) {
    BufferStruct& buffer = Buffer::structOf(owner);
    buffer.manager->pin(buffer);
  }
}

void unpinOwner(const Value& owner) {
  if (isBufferOwner(owner)) {
    BufferStruct& buffer = Buffer::structOf(owner);
    buffer.manager->unpin(buffer);
  }
}

// Whether the bytes lie in the owner's memory (an append of a buffer's own
// text must keep that text alive and in place while the buffer grows).
bool ownerHolds(const Value& owner, const char* bytes) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (owner.isString()) {
    begin = detail::stringBytes(owner.block());
    // The + 1 takes in the closing NUL, so a pointer to the very end of the string still counts as
    // inside.
    end = begin + detail::stringLength(owner.block()) + 1;
  } else if (isBufferOwner(owner)) {
    const BufferStruct& buffer = Buffer::structOf(owner);
    begin = reinterpret_cast<const char*>(buffer.data);
    // Uses the capacity, not the size, because spare room belongs to the same memory and moves
    // with it.
    end = begin + buffer.capacity;
  }
  return begin && bytes >= begin && bytes < end;
}

void destroyStringBuffer(const StructDescriptor&, void* data) {
  auto& fields = *static_cast<StringBufferData*>(data);
  // Unpins first, because the buffer struct is reached through the owner and may be gone after the
  // release.
  unpinOwner(fields.owner);
  fields.owner.release();
}

void copyStringBuffer(const StructDescriptor&, void* destination, const void* source) {
  const auto& from = *static_cast<const StringBufferData*>(source);
  // The destination is raw memory, so the fields are constructed, not assigned. The copy shares
  // the owner and then takes a pin of its own.
  new (destination) StringBufferData{from.owner, from.data, from.length};
  pinOwner(from.owner);
}

String stringBufferToString(const StructDescriptor&, const void* data) {
  const auto& fields = *static_cast<const StringBufferData*>(data);
  const Value& owner = fields.owner;
  // Shares the owner's block only when the view covers exactly the whole string. Three bytes in a
  // block with room for ten are copied out, since the block's own length would say ten.
  if (owner.isString() && fields.data == detail::stringBytes(owner.block()) &&
      fields.length == detail::stringLength(owner.block())) {
    // This buffer may have written the bytes in place; the kind follows
    // them once nobody else can see the block.
    if (owner.block()->count() == 1) detail::setStringKind(owner.block());
    return String::adoptString(Value(owner));
  }
  return String(fields.data, fields.length);
}

}  // namespace

const StructDescriptor types::kStringBuffer = {
    sizeof(StringBufferData), "StringBuffer", destroyStringBuffer, copyStringBuffer,
    stringBufferToString,     nullptr,        nullptr,             nullptr,
    nullptr};

StringBuffer::StringBuffer(std::size_t room) {
  String owner(nullptr, room);
  // Read before the move, which leaves owner null. The address stays valid because only the handle
  // moves, not the block.
  const char* bytes = owner.data();
  new (newStruct(types::kStringBuffer)) StringBufferData{std::move(owner), bytes, 0};
}

StringBuffer::StringBuffer(const String& string) : StringBuffer(string, 0, -1) {}

StringBuffer::StringBuffer(const String& string, std::size_t start)
    : StringBuffer(string, start, -1) {}

StringBuffer::StringBuffer(const String& string, std::size_t start, std::ptrdiff_t end) {
  // Any negative end means the string's end. The caller has to keep start <= end <= length, as
  // nothing is checked here.
  const std::size_t stop = end < 0 ? string.length() : static_cast<std::size_t>(end);
  new (newStruct(types::kStringBuffer))
      StringBufferData{string, string.c_str() + start, stop - start};
}

StringBuffer::StringBuffer(const Value& owner, const char* data, std::size_t length) {
  new (newStruct(types::kStringBuffer)) StringBufferData{owner, data, length};
  pinOwner(owner);
}

StringBuffer StringBuffer::fromValue(const Value& value) {
  // A value of another type gives a null buffer. A StringBuffer value is shared, not copied, until
  // one of the holders edits it.
  StringBuffer buffer;
  if (value.isStruct(types::kStringBuffer)) static_cast<Value&>(buffer) = value;
  return buffer;
}

String StringBuffer::toString() const {
  if (isNull()) return String();
  return stringBufferToString(types::kStringBuffer, structData());
}

const char* StringBuffer::c_str() {
  if (isNull()) return "";
  StringBufferData& f = fields();
  // Reading one byte past the view is in range only for a string owner, whose block ends in a NUL.
  // A view of "hello" inside "hello world" finds a space there and goes on to the copy.
  if (f.owner.isString() && f.data[f.length] == '\0') return f.data;
  makeUnique();
  // Fetched again, since makeUnique may have put a new struct in place of the one f refers to.
  StringBufferData& own = fields();
  String exact(own.data, own.length);
  unpinOwner(own.owner);
  // Set before the move below, which empties exact.
  own.data = exact.data();
  own.owner = std::move(exact);
  return own.data;
}

std::size_t StringBuffer::nextCharBoundary(std::size_t index) const {
  const std::string_view text = view();
  // UTF-8 continuation bytes have the form 10xxxxxx. In a text starting with the two-byte
  // character C3 A9, index 1 moves on to 2. An index at or past the end comes back unchanged.
  while (index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80)
    ++index;
  return index;
}

StringBuffer StringBuffer::substring(std::size_t start, std::ptrdiff_t end) const {
  const std::size_t from = nextCharBoundary(start);
  // Both ends round forward by the same rule, so adjoining substrings neither split a character
  // nor repeat or lose one.
  const std::size_t to = nextCharBoundary(end < 0 ? length() : static_cast<std::size_t>(end));
  return StringBuffer(fields().owner, fields().data + from, to - from);
}

StringBuffer StringBuffer::tail(std::size_t index) const {
  // An index past the end gives an empty tail. Unlike substring, the index is not moved to a
  // character boundary.
  const std::size_t from = std::min(index, length());
  return StringBuffer(fields().owner, fields().data + from, length() - from);
}

StringBuffer StringBuffer::trim() const {
  static constexpr const char* kSpace = " \t\n\v\f\r";
  const std::string_view text = view();
  const std::size_t first = text.find_first_not_of(kSpace);
  // Text of nothing but white space gives an empty view that still holds the owner, not a null
  // buffer.
  if (first == std::string_view::npos) return StringBuffer(fields().owner, fields().data, 0);
  const std::size_t last = text.find_last_not_of(kSpace);
  return StringBuffer(fields().owner, fields().data + first, last + 1 - first);
}

std::ptrdiff_t StringBuffer::find(const char* pattern, std::ptrdiff_t start) const {
  return detail::findBytes(view(), pattern, start, -1);
}
std::ptrdiff_t StringBuffer::find(char byte, std::ptrdiff_t start) const {
  return detail::findBytes(view(), {&byte, 1}, start, -1);
}
std::ptrdiff_t StringBuffer::rfind(const StringBuffer& pattern, std::ptrdiff_t end,
                                   std::ptrdiff_t limit) const {
  return detail::rfindBytes(view(), pattern.view(), end, limit);
}
std::ptrdiff_t StringBuffer::rfind(const char* pattern, std::ptrdiff_t end,
                                   std::ptrdiff_t limit) const {
  return detail::rfindBytes(view(), pattern, end, limit);
}
std::ptrdiff_t StringBuffer::rfind(char byte, std::ptrdiff_t end, std::ptrdiff_t limit) const {
  return detail::rfindBytes(view(), {&byte, 1}, end, limit);
}
std::ptrdiff_t StringBuffer::findFirstOf(const char* set, std::ptrdiff_t start,
                                         std::ptrdiff_t end) const {
  return detail::findFirstOfBytes(view(), set, start, end);
}
std::ptrdiff_t StringBuffer::findLastOf(const char* set, std::ptrdiff_t start,
                                        std::ptrdiff_t end) const {
  return detail::findLastOfBytes(view(), set, start, end);
}
bool StringBuffer::startsWith(const char* prefix) const { return view().starts_with(prefix); }

// Sets the length to n, keeps the old bytes up to n and returns where they now are. Bytes beyond
// the old length are for the caller to write. Pointers taken before the call may be stale
// afterwards.
char* StringBuffer::resize(std::size_t n) {
  // Another holder of this struct must not see the edit.
  makeUnique();
  StringBufferData& f = fields();
  Value& owner = f.owner;
  // A count of 1 means this struct is the owner's only holder, so an edit in place cannot show in
  // another string or view.
  if (owner.isBlock() && owner.block()->count() == 1) {
    // An atom's bytes must not change even with one holder, since its id and its place in the atom
    // table stand for that text.
    if (owner.isString() && detail::atomIdOf(owner.block()).load(std::memory_order_relaxed) == 0) {
      const char* end = detail::stringBytes(owner.block()) + detail::stringLength(owner.block());
      // Room is measured from the view's start, not the block's: in a string of 10 bytes, a view
      // starting at 4 can grow to 6 in place.
      if (static_cast<std::size_t>(end - f.data) >= n) {
        f.length = n;
        return const_cast<char*>(f.data);
      }
    } else if (isBufferOwner(owner)) {
      BufferStruct& buffer = Buffer::structOf(owner);
      // A view that starts inside the buffer is left to the copy below, because resizing sets the
      // buffer's size counted from its own start.
      if ((buffer.flags & kBufferWritable) && (buffer.flags & kBufferResizable) &&
          reinterpret_cast<const char*>(buffer.data) == f.data) {
        // The pin is lifted for the resize and taken again afterwards; the data pointer is then
        // read afresh, as the bytes may have moved.
        buffer.manager->unpin(buffer);
        Buffer::resize(owner, n);
        BufferStruct& resized = Buffer::structOf(owner);
        resized.manager->pin(resized);
        f.data = reinterpret_cast<const char*>(resized.data);
        f.length = n;
        return const_cast<char*>(f.data);
      }
    }
  }
  // Copy into a fresh string with room for half again the length asked.
  const std::size_t room = std::max(detail::arraySize(n, 3) / 2, f.length);
  String fresh(nullptr, room);
  char* bytes = fresh.mutableBytesOfNew();
  // Must come before the owner is replaced, since f.data points into the old owner's memory.
  if (f.length) std::memcpy(bytes, f.data, f.length);
  unpinOwner(owner);
  owner = std::move(fresh);
  f.data = bytes;
  f.length = n;
  return bytes;
}

void StringBuffer::append(const char* bytes, std::size_t n) {
  // Comes before the test for n == 0, so appending nothing to a null buffer still turns it into an
  // empty one.
  if (isNull()) *this = StringBuffer(n);
  if (n == 0) return;
  if (ownerHolds(fields().owner, bytes)) {
    // Appending the buffer's own text: copy it out first, since growing may
    // move or free it.
    const std::string copy(bytes, n);
    // Recurses once at most, since the copy lies outside the owner's memory.
    append(copy.data(), n);
    return;
  }
  const std::size_t old = length();
  // The old length is read first because resize overwrites it, and the write uses the returned
  // pointer because the text may have moved.
  char* data = resize(detail::allocationSize(old, n));
  std::memcpy(data + old, bytes, n);
}

void StringBuffer::append(const String& string) {
  // A null string is written out as the word "null", whereas an empty one adds nothing.
  if (string.isNull()) {
    append("null", 4);
  } else {
    append(string.data(), string.length());
  }
}

void StringBuffer::append(const char* text) { append(text, std::strlen(text)); }

void StringBuffer::append(char byte) { append(&byte, 1); }

void StringBuffer::append(std::int32_t value) {
  // The longest value, "-2147483648", takes 11 characters and a NUL, so the text is never cut.
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  append(text, static_cast<std::size_t>(n));
}

void StringBuffer::append(double value) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%g", value);
  append(text, static_cast<std::size_t>(n));
}

void StringBuffer::append(const StringBuffer& other) {
  if (other.isNull()) {
    append("null", 4);
  } else {
    append(other.data(), other.length());
  }
}

void StringBuffer::append(const Value& value) {
  // A StringBuffer is appended straight from its bytes, without first making a string of it.
  if (value.isStruct(types::kStringBuffer)) {
    append(fromValue(value));
  } else {
    append(value.toString());
  }
}

void StringBuffer::replaceBytes(std::size_t start, std::ptrdiff_t end, const char* bytes,
                                std::size_t n) {
  if (isNull()) *this = StringBuffer(n);
  std::string copy;
  // As in append, text from this buffer's own memory is copied out first, since the moves below
  // could overwrite or free it.
  if (n && ownerHolds(fields().owner, bytes)) {
    copy.assign(bytes, n);
    bytes = copy.data();
  }
  const std::size_t old = length();
  const std::size_t stop = end < 0 ? old : static_cast<std::size_t>(end);
  const std::size_t tail = old - stop;
  // Replacing 0 to 5 of "hello world" by "bye": old is 11, the tail 6 and the new length 11 - 5 +
  // 3 = 9. Needs start <= end <= length.
  const std::size_t newLength = old - (stop - start) + n;
  // Asks for the larger length, so that when the text shrinks the tail is still inside the buffer
  // while it is moved.
  char* data = resize(std::max(old, newLength));
  // The tail goes first, as the new bytes may land where it stood, and by memmove, as its old and
  // new places can overlap.
  std::memmove(data + start + n, data + stop, tail);
  if (n) std::memcpy(data + start, bytes, n);
  // Only now is the length cut to the real one. fields() is called anew because resize may have
  // replaced the struct.
  fields().length = newLength;
}

void StringBuffer::replace(std::size_t start, std::ptrdiff_t end, const char* text) {
  // Null text deletes the range. The overloads below do the same for a null string or buffer,
  // unlike append, which writes "null".
  replaceBytes(start, end, text ? text : "", text ? std::strlen(text) : 0);
}

void StringBuffer::replace(std::size_t start, std::ptrdiff_t end, const String& text) {
  replaceBytes(start, end, text.c_str(), text.length());
}

void StringBuffer::replace(std::size_t start, std::ptrdiff_t end, const StringBuffer& text) {
  replaceBytes(start, end, text.isNull() ? "" : text.data(), text.length());
}

StringBuffer operator+(const String& a, const String& b) {
  // The buffer starts as a view of a's own block. As a still holds that block, the first append
  // that adds bytes copies the text and leaves a unchanged.
  StringBuffer buffer(a);
  buffer.append(b);
  return buffer;
}

StringBuffer operator+(const String& a, const char* b) {
  StringBuffer buffer(a);
  buffer.append(b);
  return buffer;
}

StringBuffer operator+(const String& a, std::int32_t b) {
  StringBuffer buffer(a);
  // Adds the number in decimal, so "page" + 3 gives "page3".
  buffer.append(b);
  return buffer;
}

}  // namespace uft
