/*
 * Keeps key-value pairs in one of two layouts: a sorted array searched by bisection while small,
 * and an open-addressing hash table once an insertion outgrows the array. Lookups, insertions and
 * removals all pass through findSlot(), which picks the layout; reserve() resizes either one and
 * converts array to table. Keys are matched by their word alone, not by content. Entries are raw
 * memory whose Values are built and moved by hand, so each step must leave exactly one owner per
 * reference. Slot pointers hold only until the next insertion, removal or resize.
 */
#include "docapi/uft/dict.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"
#include "docapi/uft/string_buffer.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

// Key words that no value can have (references to addresses 4 and 8): a
// slot never used, and a slot whose pair was removed.
constexpr Word kNeverUsed = 5;
constexpr Word kRemoved = 9;
// Array growth doubles the capacity, so a default dictionary goes 2, 4, 8, 16, and the step to 32
// makes it a table.
constexpr std::size_t kLargestArray = 20;

// get() returns a reference, so a missing key needs a null value that outlives the call.
const Value kAbsent;

// Array order: by the low 32 bits of the key words as signed integers (so
// small integer keys sort numerically), then by the whole word. Two keys
// are one key only when their words are equal: keys whose low halves agree
// (block addresses 4 GiB apart) stay apart, and the order is total even
// when low halves lie more than 2^31 apart, so bisection never misses a
// key that is there.
int compareKeys(Word a, Word b) {
  const auto lowA = static_cast<std::int32_t>(static_cast<std::uint32_t>(a));
  const auto lowB = static_cast<std::int32_t>(static_cast<std::uint32_t>(b));
  if (lowA != lowB) return lowA < lowB ? -1 : 1;
  if (a != b) return a < b ? -1 : 1;
  return 0;
}

// Mixes both halves of the word, with unsigned arithmetic wrapping on purpose. findInTable() takes
// the start slot from the low bits and the step from the top three.
std::uint32_t hashKey(Word key) {
  const auto lo = static_cast<std::uint32_t>(key);
  const auto hi = static_cast<std::uint32_t>(key >> 32);
  const std::uint32_t d = hi - lo;
  std::uint32_t a = d - 8;
  std::uint32_t b = (lo - d + 0x9E3779B9u) ^ (a << 8);
  std::uint32_t c = (16 - d - b) ^ (b >> 13);
  a = (a - b - c) ^ (c >> 12);
  b = (b - c - a) ^ (a << 16);
  c = (c - a - b) ^ (b >> 5);
  a = (a - b - c) ^ (c >> 3);
  b = (b - c - a) ^ (a << 10);
  return (c - a - b) ^ (b >> 15);
}

// Marks a slot's key without counting (markers own nothing).
void setMarker(Value& slot, Word marker) { new (&slot) Value(Value::adopt(marker)); }

// Meaningful for table slots only: spare array entries hold a null key, which this would count as
// live.
bool isLive(const DictEntry& entry) {
  const Word key = entry.key.word();
  return key != kNeverUsed && key != kRemoved;
}

DictEntry* allocateEntries(std::size_t n) {
  return static_cast<DictEntry*>(
      Runtime::current().allocateRaw(detail::arraySize(n, sizeof(DictEntry))));
}

void freeEntries(DictEntry* entries, std::size_t n) {
  if (entries) Runtime::current().freeRaw(n * sizeof(DictEntry), entries);
}

// Releases the pairs before the storage, because freeEntries() returns raw memory and runs no
// destructors.
void destroyDict(const StructDescriptor&, void* data) {
  auto& dict = *static_cast<DictStruct*>(data);
  dict.clear();
  freeEntries(dict.entries, dict.capacity);
  dict.entries = nullptr;
}

void copyDict(const StructDescriptor&, void* destination, const void* source) {
  const auto& from = *static_cast<const DictStruct*>(source);
  auto& to = *static_cast<DictStruct*>(destination);
  if (from.isHashed()) {
    // Forced, since a 16-slot table is within the array limit and would otherwise be set up as an
    // array. Reinserting the live pairs leaves the source's removal markers behind.
    to.reserve(from.capacity, true);
  } else {
    to.reserve(std::max<std::size_t>(from.count, 1), false);
  }
  const Value* key;
  Value* value;
  for (std::size_t i = from.next(0, &key, &value); i; i = from.next(i, &key, &value))
    *to.findSlot(*key, DictStruct::kInsert) = *value;
}

String dictToString(const StructDescriptor&, const void* data) {
  const auto& dict = *static_cast<const DictStruct*>(data);
  StringBuffer text(64);
  const Value* key;
  Value* value;
  bool first = true;
  // Pairs come in key-word order from an array and in slot order from a table, so the text of a
  // table does not follow its keys.
  for (std::size_t i = dict.next(0, &key, &value); i; i = dict.next(i, &key, &value)) {
    if (!first) text.append(';');
    first = false;
    text.append(key->toString());
    text.append(':');
    text.append(value->toString());
  }
  return text.toString();
}

}  // namespace

const StructDescriptor types::kDict = {sizeof(DictStruct), "Dict",  destroyDict, copyDict,
                                       dictToString,       nullptr, nullptr,     nullptr,
                                       nullptr};

// For kInsert the result is the value slot, null-valued if the key is new; for kLookUp it is null
// when the key is absent; for kRemove it is null whether or not a pair was removed.
Value* DictStruct::findSlot(const Value& key, Mode mode) {
  return isHashed() ? findInTable(key, mode) : findInArray(key, mode);
}

Value* DictStruct::findInArray(const Value& key, Mode mode) {
  std::size_t lo = 0, hi = count;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int c = compareKeys(entries[mid].key.word(), key.word());
    if (c == 0) {
      if (mode != kRemove) return &entries[mid].value;
      // The pair is moved into locals so that its release, which may destroy other structs,
      // happens only after the array is consistent again.
      Value oldKey = std::move(entries[mid].key);
      Value oldValue = std::move(entries[mid].value);
      --count;
      std::memmove(static_cast<void*>(entries + mid), entries + mid + 1,
                   (count - mid) * sizeof(DictEntry));
      // After the shift the last pair exists twice bytewise. Building a blank entry over the spare
      // one, without destroying it, leaves a single owner.
      new (&entries[count]) DictEntry();
      return nullptr;  // the old pair is released here
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (mode != kInsert) return nullptr;
  Value newKey = key;  // retained before anything moves: key may be an entry's
  if (count >= capacity) {
    reserve(capacity == 0 ? 2 : detail::arraySize(capacity, 2), false);
    // The reserve may have turned the array into a table, where the position found by bisection
    // means nothing.
    if (isHashed()) return findInTable(newKey, mode);
  }
  // Moves the tail up bytewise, so entry lo is a stale duplicate and is constructed over, not
  // assigned to, which would release a reference still in use.
  std::memmove(static_cast<void*>(entries + lo + 1), entries + lo,
               (count - lo) * sizeof(DictEntry));
  new (&entries[lo]) DictEntry{std::move(newKey), Value()};
  ++count;
  return &entries[lo].value;
}

Value* DictStruct::findInTable(const Value& key, Mode mode) {
  const Word wanted = key.word();
  const std::uint32_t hash = hashKey(wanted);
  for (;;) {
    const std::size_t mask = capacity - 1;
    // The step is 1, 3, 5 or 7. Being odd, it visits every slot of a power-of-two table before
    // repeating.
    const std::size_t step = (hash >> 29) | 1;
    std::size_t slot = hash & mask;
    // A removed slot can be reused, but only once a never-used slot proves that the key is not
    // further along the probe path.
    std::ptrdiff_t firstRemoved = -1;
    for (;;) {
      DictEntry& entry = entries[slot];
      const Word word = entry.key.word();
      if (word == wanted) {
        if (mode != kRemove) return &entry.value;
        Value oldKey = std::move(entry.key);
        Value oldValue = std::move(entry.value);
        // Marking the slot never used would cut off keys whose probe path passed through it.
        // hashFill stays as it is, since the slot is still not fresh.
        setMarker(entry.key, kRemoved);
        --count;
        return nullptr;  // the old pair is released here
      }
      if (word == kNeverUsed) {
        if (mode != kInsert) return nullptr;
        if (firstRemoved >= 0) {
          slot = static_cast<std::size_t>(firstRemoved);
        } else if (3 * capacity / 4 >= hashFill) {
          // Counts slots taken from the never-used state, starting at 1. With 16 slots the limit
          // is 12, so twelve can be taken before a rebuild; the fresh slots left over are what
          // ends a failed search.
          ++hashFill;
        } else {
          Value keep = key;  // key may live in the table being rebuilt
          // When under a quarter of the slots are live, the table is mostly removal markers, so
          // rebuilding at the same size clears them; otherwise it doubles.
          reserve(count < capacity / 4 ? capacity : detail::arraySize(capacity, 2), false);
          return findInTable(keep, mode);
        }
        new (&entries[slot].key) Value(key);
        ++count;
        return &entries[slot].value;
      }
      if (word == kRemoved && firstRemoved < 0) firstRemoved = static_cast<std::ptrdiff_t>(slot);
      slot = (slot + step) & mask;
    }
  }
}

void DictStruct::reserve(std::size_t n, bool force) {
  if (!isHashed() && n <= kLargestArray && !force) {
    n = std::max(n, count);  // never fewer pairs than are live
    if (n == capacity) return;
    DictEntry* pairs = allocateEntries(n);
    // The bytes carry the references over, so the old block is freed without destroying its
    // entries.
    if (count) std::memcpy(static_cast<void*>(pairs), entries, count * sizeof(DictEntry));
    for (std::size_t i = count; i < n; ++i) new (&pairs[i]) DictEntry();
    freeEntries(entries, capacity);
    entries = pairs;
    capacity = n;
    return;
  }
  // A power of two for the slot mask, at least 16 and at least twice the live pairs. Going past 16
  // pairs in an array asks for 32 and gets 32; 20 pairs asking for 21 get 64.
  const std::size_t slots =
      std::max<std::size_t>(std::bit_ceil(std::max(n, detail::arraySize(count, 2))), 16);
  DictEntry* table = allocateEntries(slots);
  for (std::size_t i = 0; i < slots; ++i) {
    setMarker(table[i].key, kNeverUsed);
    new (&table[i].value) Value();
  }
  DictEntry* old = entries;
  const std::size_t oldCapacity = capacity;
  const std::size_t oldCount = count;
  const bool wasHashed = isHashed();
  entries = table;
  capacity = slots;
  // Both counters restart because findInTable() counts each pair again as it is reinserted.
  count = 0;
  hashFill = 1;
  // Array entries past the count are blank but would pass isLive(), so only the used part is
  // walked.
  const std::size_t walk = wasHashed ? oldCapacity : oldCount;
  for (std::size_t i = 0; i < walk; ++i) {
    DictEntry& entry = old[i];
    if (!isLive(entry)) continue;
    *findInTable(entry.key, kInsert) = std::move(entry.value);
    // The insertion made its own copy of the key, so the old reference has to be dropped by hand
    // before the raw block is freed.
    entry.key.release();
  }
  freeEntries(old, oldCapacity);
}

// Keeps the storage, the capacity and the layout: an emptied table remains a table, with its
// removal markers reset to never used.
void DictStruct::clear() {
  if (isHashed()) {
    for (std::size_t i = 0; i < capacity; ++i) {
      DictEntry& entry = entries[i];
      if (isLive(entry)) {
        Value oldKey = std::move(entry.key);
        Value oldValue = std::move(entry.value);
      }
      setMarker(entry.key, kNeverUsed);
    }
    hashFill = 1;
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      Value oldKey = std::move(entries[i].key);
      Value oldValue = std::move(entries[i].value);
    }
  }
  count = 0;
}

// Start with 0 and pass back each result; 0 marks the end. The result is the found position plus
// 1, so a pair in slot 0 returns 1. Either output pointer may be null.
std::size_t DictStruct::next(std::size_t index, const Value** key, Value** value) const {
  if (!isHashed()) {
    if (index >= count) return 0;
    if (key) *key = &entries[index].key;
    if (value) *value = &entries[index].value;
    return index + 1;
  }
  for (std::size_t slot = index; slot < capacity; ++slot) {
    if (!isLive(entries[slot])) continue;
    if (key) *key = &entries[slot].key;
    if (value) *value = &entries[slot].value;
    return slot + 1;
  }
  return 0;
}

// Starts as an array whatever n is: create(100) bisects up to 100 pairs, and the insertion after
// that turns it into a table.
Dict Dict::create(std::size_t n) {
  n = std::max<std::size_t>(n, 1);
  DictEntry* pairs = allocateEntries(n);
  for (std::size_t i = 0; i < n; ++i) new (&pairs[i]) DictEntry();
  Dict dict;
  DictStruct* data;
  try {
    data = static_cast<DictStruct*>(dict.newStruct(types::kDict));
  } catch (...) {
    // Nothing owns the pairs until they are stored in the struct, so a failed struct allocation
    // must free them here.
    freeEntries(pairs, n);
    throw;
  }
  *data = DictStruct{pairs, 0, n, 0};
  return dict;
}

Dict Dict::fromValue(const Value& value) {
  Dict dict;
  if (value.isStruct(types::kDict)) static_cast<Value&>(dict) = value;
  return dict;
}

// The reference points into the dictionary when the key is present, so copy the value before
// changing the dictionary.
const Value& Dict::get(const Value& key) const {
  const Value* slot = data().findSlot(key, DictStruct::kLookUp);
  return slot ? *slot : kAbsent;
}

void Dict::set(const Value& key, const Value& value) {
  Value keep = value;  // value may be stored in this dictionary
  *data().findSlot(key, DictStruct::kInsert) = std::move(keep);
}

bool Dict::remove(const Value& key) {
  DictStruct& dict = data();
  // Removal returns null in both cases, so the change in count is what tells whether the key was
  // there.
  const std::size_t before = dict.count;
  dict.findSlot(key, DictStruct::kRemove);
  return dict.count != before;
}

}  // namespace uft
