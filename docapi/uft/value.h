// uft::Value: the value runtime's one currency. A value is a single 64-bit
// word, read by its two lowest bits:
//
//   exactly 1          null
//   low bits 01        a reference to the counted block at word - 1
//   low bits 11        a small integer (-2^29 .. 2^29 - 1), made as v * 4 + 3
//   low bits 00 or 10  a 32-bit float, its bit pattern in the low half
//
// A word that refers to a block holds one count on it. Every block starts with
// a 16-byte header: a 32-bit word with the kind in bits 28-31 and the count in
// bits 0-27 (changed atomically, so values are shared freely between
// threads), 4 unused bytes, and a 64-bit word whose meaning depends on the
// kind (the payload's byte size, or the struct's descriptor). Strings (kinds 0
// and 1), UTF-16 strings (kind 3) and struct blocks (kind 15, records typed
// by a static StructDescriptor) are the only kinds.
//
// The typed wrappers (String, Vector, Dict, URL, Date, StringBuffer, Buffer)
// derive from Value and add no state: each is one word.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace uft {

class String;
class Value;
class Runtime;
struct StructDescriptor;

using Word = std::uint64_t;

inline constexpr Word kNullWord = 1;

// Block kinds (bits 28-31 of the header).
enum BlockKind : std::uint32_t {
  kKindString = 0,       // a string holding at least one byte >= 0x80
  kKindASCIIString = 1,  // a string whose bytes are all < 0x80
  kKindUTF16 = 3,        // UTF-16 code units
  kKindStruct = 15,      // a record described by a StructDescriptor
};

inline constexpr std::uint32_t kKindShift = 28;
inline constexpr std::uint32_t kCountMask = 0x0FFFFFFF;

// The header every block starts with; the payload follows 16 bytes after the
// block's start.
struct BlockHeader {
  std::atomic<std::uint32_t> bits;  // kind << 28 | count
  std::uint32_t unused;
  // Kinds 0, 1, 3: the payload's byte size. Kind 15: the descriptor address.
  std::uint64_t word;

  std::uint32_t kind() const { return bits.load(std::memory_order_relaxed) >> kKindShift; }
  std::uint32_t count() const { return bits.load(std::memory_order_relaxed) & kCountMask; }
  std::byte* payload() { return reinterpret_cast<std::byte*>(this) + sizeof(BlockHeader); }
  const std::byte* payload() const {
    return reinterpret_cast<const std::byte*>(this) + sizeof(BlockHeader);
  }
  const StructDescriptor* descriptor() const {
    return reinterpret_cast<const StructDescriptor*>(static_cast<std::uintptr_t>(word));
  }
  // Adds one count unless the block is already being freed (count 0): the
  // atom table and the cache list find blocks that another thread may be
  // releasing at that moment.
  bool retainIfAlive() {
    std::uint32_t old = bits.load(std::memory_order_relaxed);
    do {
      if ((old & kCountMask) == 0) return false;
    } while (!bits.compare_exchange_weak(old, old + 1, std::memory_order_acq_rel,
                                         std::memory_order_relaxed));
    return true;
  }
};
static_assert(sizeof(BlockHeader) == 16);

// The static record that types a struct block (kind 15). Operations take the
// descriptor and the struct's data (the payload).
struct StructDescriptor {
  std::size_t dataSize;
  // NUL-terminated; shown in string forms and matched by the runtime's
  // look-up of types by name.
  const char* typeName;
  // Releases what the data holds.
  void (*destroy)(const StructDescriptor& descriptor, void* data);
  // Fills fresh (zeroed) data from existing data, retaining the values it
  // copies.
  void (*copy)(const StructDescriptor& descriptor, void* destination, const void* source);
  String (*toString)(const StructDescriptor& descriptor, const void* data);
  // Whether the struct answers for the interface named by the atom; when it
  // does and out is given, the answer is stored there.
  bool (*query)(const StructDescriptor& descriptor, void* data, const Value& interfaceName,
                Value* out);
  // Address of the word in the data that records a weak reference to this
  // struct (see WeakRef); null for types without weak references.
  Word* (*weakSlot)(const StructDescriptor& descriptor, void* data);
  // Present only for cache reference types: such blocks live on the runtime's
  // cache list, and the hook drops the held value when the cache is its only
  // holder.
  void (*cacheHook)(Value& held);
  void* reserved;
};

namespace detail {
// Frees a block whose count has just dropped to zero.
void freeBlock(BlockHeader* block) noexcept;
}  // namespace detail

class Value {
 public:
  constexpr Value() noexcept = default;
  Value(const Value& other) noexcept : word_(other.word_) { retainWord(word_); }
  Value(Value&& other) noexcept : word_(std::exchange(other.word_, kNullWord)) {}
  ~Value() { release(); }

  // Retains the source, stores its word, then releases the old block: safe
  // for self-assignment.
  Value& operator=(const Value& other) noexcept {
    retainWord(other.word_);
    const Word old = word_;
    word_ = other.word_;
    releaseWord(old);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      const Word old = word_;
      word_ = std::exchange(other.word_, kNullWord);
      releaseWord(old);
    }
    return *this;
  }

  // A small integer; v must lie in [-2^29, 2^29 - 1].
  static Value fromInt(std::int32_t v) noexcept {
    return Value(static_cast<Word>(static_cast<std::int64_t>(v) * 4 + 3), Adopt{});
  }
  // A float. A bit pattern ending in 01 or 11 would read back as a block or
  // an integer; its lowest bit is cleared, which keeps it a float (the value
  // moves by at most one unit in the last place).
  static Value fromFloat(float f) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return Value(bits & ~std::uint32_t{1}, Adopt{});
  }
  // New "double" and "int64" struct blocks.
  static Value fromDouble(double d);
  static Value fromInt64(std::int64_t v);

  // Takes over a word that already holds one count.
  static Value adopt(Word word) noexcept { return Value(word, Adopt{}); }
  // A new holder of a word (retained when it refers to a block).
  static Value retain(Word word) noexcept {
    retainWord(word);
    return Value(word, Adopt{});
  }
  // A word that refers to the block, with one new count.
  static Value retainBlock(BlockHeader* block) noexcept {
    return retain(reinterpret_cast<std::uintptr_t>(block) + 1);
  }

  Word word() const noexcept { return word_; }
  // Gives up the word (and its count) to the caller; the value becomes null.
  Word detach() noexcept { return std::exchange(word_, kNullWord); }

  bool isNull() const noexcept { return word_ == kNullWord; }
  bool isBlock() const noexcept { return (word_ & 3) == 1 && word_ != kNullWord; }
  bool isInt() const noexcept { return (word_ & 3) == 3; }
  bool isFloat() const noexcept { return (word_ & 1) == 0; }

  std::int32_t asInt() const noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word_)) >> 2;
  }
  float asFloat() const noexcept {
    const auto bits = static_cast<std::uint32_t>(word_);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

  BlockHeader* block() const noexcept {
    return reinterpret_cast<BlockHeader*>(static_cast<std::uintptr_t>(word_ - 1));
  }
  // The block's kind; only for block references.
  std::uint32_t kind() const noexcept { return block()->kind(); }
  // A plain string (kind 0 or 1).
  bool isString() const noexcept { return isBlock() && kind() <= kKindASCIIString; }
  bool isUTF16() const noexcept { return isBlock() && kind() == kKindUTF16; }
  bool isStruct() const noexcept { return isBlock() && kind() == kKindStruct; }
  bool isStruct(const StructDescriptor& descriptor) const noexcept {
    return isStruct() && block()->descriptor() == &descriptor;
  }
  const StructDescriptor* descriptor() const noexcept {
    return isStruct() ? block()->descriptor() : nullptr;
  }
  // The struct's data; only for struct blocks.
  void* structData() const noexcept { return block()->payload(); }

  // Stores null first, then drops the count; frees the block when it was
  // the last one. Nothing for null, integers and floats.
  void release() noexcept {
    if (isBlock()) releaseWord(std::exchange(word_, kNullWord));
  }

  // Replaces the value with a new struct block of the descriptor (count 1)
  // and returns its data, zeroed, for the caller to fill.
  void* newStruct(const StructDescriptor& descriptor);

  // "null", "%d", "%g", a string itself, a UTF-16 string as UTF-8, a
  // struct's own string form.
  String toString() const;
  // The same, but null stays null.
  String toStringOrNull() const;

  // Makes the value the only holder of its block: a shared block (count
  // above 1) is replaced by a clone. In-place editors call it first.
  void makeUnique();
  // A new block of the same kind holding a copy: strings (not interned),
  // UTF-16 units, or a struct filled by its descriptor's copy.
  Value cloneBlock() const;

  // Identity of the words: the same block, or equal integers or floats.
  // Dictionary keys compare this way.
  friend bool sameWord(const Value& a, const Value& b) noexcept { return a.word_ == b.word_; }

  static void retainWord(Word word) noexcept {
    if ((word & 3) == 1 && word != kNullWord)
      reinterpret_cast<BlockHeader*>(static_cast<std::uintptr_t>(word - 1))
          ->bits.fetch_add(1, std::memory_order_acq_rel);
  }
  static void releaseWord(Word word) noexcept {
    if ((word & 3) != 1 || word == kNullWord) return;
    auto* block = reinterpret_cast<BlockHeader*>(static_cast<std::uintptr_t>(word - 1));
    if ((block->bits.fetch_sub(1, std::memory_order_acq_rel) & kCountMask) == 1)
      detail::freeBlock(block);
  }

 protected:
  struct Adopt {};
  constexpr Value(Word word, Adopt) noexcept : word_(word) {}

 private:
  Word word_ = kNullWord;
};
static_assert(sizeof(Value) == sizeof(Word));

namespace detail {
// Keeps the process-wide runtime alive from before the first static value of
// any translation unit that includes this header until after the last one
// is destroyed at exit (a start-up counter: the first holder constructs the
// runtime, the last one destroys it).
struct RuntimeInit {
  RuntimeInit();
  ~RuntimeInit();
  RuntimeInit(const RuntimeInit&) = delete;
  RuntimeInit& operator=(const RuntimeInit&) = delete;
};
static const RuntimeInit runtimeInit;
}  // namespace detail

}  // namespace uft
