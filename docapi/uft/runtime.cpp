/*
 * Supplies the value runtime with memory, its predefined atoms and the list of cache blocks. The
 * first RuntimeInit builds the single RuntimeImpl in static storage; its constructor installs
 * itself, then lays the compiled-in names out as string blocks in a static arena and interns them
 * in list order. An atom's word can therefore be computed from its id alone, without a table
 * look-up. Cache blocks carry a list node in front of them, and a mutex guards that list together
 * with the one cursor all iterations share.
 */
#include "docapi/uft/runtime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "docapi/uft/atoms.h"
#include "docapi/uft/runtime_impl.h"
#include "docapi/uft/string.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

// The position in this list fixes the id: element i has id i + 1. Inserting or moving a name
// shifts the ids after it, which the assertions below turn into a build error for the names they
// check.
constexpr std::string_view kCompiledInNames[] = {
#include "docapi/uft/compiled_in_atoms.inc"
};
constexpr std::size_t kCompiledInNameCount = std::size(kCompiledInNames);
static_assert(kCompiledInNameCount == atom::kCompiledInCount);

// Each id named in atoms.h holds the text its comment gives.
constexpr bool namesId(std::uint32_t id, std::string_view text) {
  // Ids start at 1. An id of 0 would wrap to a huge index, which is not a constant expression, so
  // it fails the build too.
  return kCompiledInNames[id - 1] == text;
}
// Checking the first and last digit confirms both ends of the run that is addressed as kDigit0
// plus the digit.
static_assert(namesId(atom::kEmpty, "") && namesId(atom::kFile, "file") &&
              namesId(atom::kData, "data") && namesId(atom::kHtml, "html") &&
              namesId(atom::kXhtml, "xhtml") && namesId(atom::kSvg, "svg") &&
              namesId(atom::kTokenWord, "token") && namesId(atom::kValue, "Value") &&
              namesId(atom::kValueRef, "ValueRef") &&
              namesId(atom::kMutableRefAccessor, "MutableRef::accessor") &&
              namesId(atom::kXPathExpression, "xpath::XPathExpression") &&
              namesId(atom::kXPathExpressionOrSimpleType, "xpath::XPathExpressionOrSimpleType") &&
              namesId(atom::kDigit0, "0") && namesId(atom::kDigit0 + 9, "9"));
// Case matters here: "Double" and "double" are separate atoms, as are "Buffer" and "BufferStruct".
static_assert(namesId(atom::kAny, "Any") && namesId(atom::kBuffer, "Buffer") &&
              namesId(atom::kCacheRef, "CacheRef") && namesId(atom::kDate, "Date") &&
              namesId(atom::kDict, "Dict") && namesId(atom::kDouble, "Double") &&
              namesId(atom::kLazyCacheRef, "LazyCacheRef") && namesId(atom::kLazyRef, "LazyRef") &&
              namesId(atom::kLong, "Long") && namesId(atom::kMutableCacheRef, "MutableCacheRef") &&
              namesId(atom::kMutableRef, "MutableRef") && namesId(atom::kQName, "QName") &&
              namesId(atom::kSet, "Set") && namesId(atom::kStringBuffer, "StringBuffer") &&
              namesId(atom::kToken, "Token") && namesId(atom::kURL, "URL") &&
              namesId(atom::kVector, "Vector") && namesId(atom::kWeakRef, "WeakRef") &&
              namesId(atom::kBufferStruct, "BufferStruct") &&
              namesId(atom::kDoubleType, "double") && namesId(atom::kInt64Type, "int64") &&
              namesId(atom::kIntRectStruct, "uft::IntRectStruct") &&
              namesId(atom::kBitmapImageStruct, "uft::BitmapImageStruct") &&
              namesId(atom::kOpaqueStruct, "uft::OpaqueStruct") && namesId(atom::kNull, "null") &&
              namesId(atom::kTrue, "true") && namesId(atom::kFalse, "false"));
static_assert(namesId(atom::kNqioPartition, "nqio::Partition") &&
              namesId(atom::kContentType, "Content-Type") &&
              namesId(atom::kApplicationXhtmlXml, "application/xhtml+xml") &&
              namesId(atom::kApplicationEpubZip, "application/epub+zip") &&
              namesId(atom::kApplicationPdf, "application/pdf") &&
              namesId(atom::kTextHtml, "text/html") && namesId(atom::kImageSvgXml, "image/svg+xml") &&
              namesId(atom::kImageJpeg, "image/jpeg") && namesId(atom::kImagePng, "image/png") &&
              namesId(atom::kImageGif, "image/gif") &&
              namesId(atom::kApplicationOctetStream, "application/octet-stream") &&
              namesId(atom::kApplicationXFolder, "application/x-folder") &&
              namesId(atom::kTextPlainUSASCII, "text/plain;charset=US-ASCII") &&
              namesId(atom::kTextPlain, "text/plain") && namesId(atom::kEpub, "epub") &&
              namesId(atom::kPdf, "pdf") && namesId(atom::kJpeg, "jpeg") &&
              namesId(atom::kJpg, "jpg") && namesId(atom::kPng, "png") &&
              namesId(atom::kGif, "gif") && namesId(atom::kFixed, "Fixed") &&
              namesId(atom::kRemovable, "Removable") && namesId(atom::kProduct, "product") &&
              namesId(atom::kPrimary, "primary") && namesId(atom::kLeafbook, "Leafbook"));

// A compiled-in atom's block: header, size, atom id, text, NUL, rounded up
// to 16 bytes.
constexpr std::size_t compiledInBlockSize(std::size_t length) {
  // Adding 15 and clearing the low four bits rounds up: a sum of 21 becomes 36, then 32. Each
  // block thus ends where another 16-byte aligned one can begin.
  return (sizeof(BlockHeader) + 4 + length + 1 + 15) & ~std::size_t{15};
}
// Running sums of the block sizes. The extra last element is the total, which sets the size of the
// arena.
constexpr auto kCompiledInOffsets = [] {
  std::array<std::size_t, kCompiledInNameCount + 1> offsets{};
  for (std::size_t i = 0; i < kCompiledInNameCount; ++i)
    offsets[i + 1] = offsets[i] + compiledInBlockSize(kCompiledInNames[i].size());
  return offsets;
}();

// Zero until the runtime lays the blocks out; constant-initialised, so no
// static initialiser runs over it after the runtime was built.
alignas(16) std::byte compiledInArena[kCompiledInOffsets[kCompiledInNameCount]];

// The index is zero-based, one less than the atom id. The arena's alignment and the rounded
// offsets leave the low bits of the address clear, so a word can use them as a tag.
BlockHeader* compiledInBlock(std::size_t index) {
  return reinterpret_cast<BlockHeader*>(compiledInArena + kCompiledInOffsets[index]);
}

void* heapAllocate(std::size_t size) {
  // malloc may answer null for a size of zero; asking for one byte instead makes null mean failure
  // alone.
  void* memory = std::malloc(size ? size : 1);
  if (!memory) throw std::bad_alloc();
  return memory;
}

// The runtime's storage; built by the first RuntimeInit and destroyed by
// the last.
std::atomic<int> runtimeHolders{0};
// Raw bytes rather than a RuntimeImpl object, so that no static constructor or destructor runs on
// its own and the holder count alone decides the lifetime.
alignas(RuntimeImpl) unsigned char runtimeStorage[sizeof(RuntimeImpl)];

struct NamedType {
  std::uint32_t atomId;
  const StructDescriptor* descriptor;
};
// Maps type names to descriptors for structDescriptorForTypeName. The two sides do not always
// share a name: "Long" leads to kInt64 and "Buffer" to kBufferStruct.
constexpr NamedType kNamedTypes[] = {
    {atom::kAny, &types::kAny},
    {atom::kBuffer, &types::kBufferStruct},
    {atom::kCacheRef, &types::kCacheRef},
    {atom::kDate, &types::kDate},
    {atom::kDict, &types::kDict},
    {atom::kDouble, &types::kDouble},
    {atom::kLazyCacheRef, &types::kLazyCacheRef},
    {atom::kLazyRef, &types::kLazyRef},
    {atom::kLong, &types::kInt64},
    {atom::kMutableCacheRef, &types::kMutableCacheRef},
    {atom::kMutableRef, &types::kMutableRef},
    {atom::kQName, &types::kQName},
    {atom::kSet, &types::kSet},
    {atom::kStringBuffer, &types::kStringBuffer},
    {atom::kToken, &types::kToken},
    {atom::kURL, &types::kURL},
    {atom::kValueRef, &types::kValueRef},
    {atom::kVector, &types::kVector},
    {atom::kWeakRef, &types::kWeakRef},
};

}  // namespace

namespace atom {
// A string's word is its block address plus 1. Id 1 gives the start of the arena plus 1. The id
// must be from 1 to the number of names, and no reference is taken.
std::uint64_t word(std::uint32_t id) noexcept {
  return reinterpret_cast<std::uintptr_t>(compiledInBlock(id - 1)) + 1;
}
// Retains first because adoptString takes over a count instead of adding one.
String get(std::uint32_t id) noexcept { return String::adoptString(Value::retain(word(id))); }
}  // namespace atom

namespace detail {
RuntimeInit::RuntimeInit() {
  // fetch_add answers the value before the addition, so just the first holder sees 0 and builds
  // the runtime.
  if (runtimeHolders.fetch_add(1, std::memory_order_acq_rel) == 0)
    new (runtimeStorage) RuntimeImpl();
}
RuntimeInit::~RuntimeInit() {
  // A previous value of 1 means that this was the last holder. The launder call is needed to reach
  // the object that placement new made inside the byte array.
  if (runtimeHolders.fetch_sub(1, std::memory_order_acq_rel) == 1)
    std::launder(reinterpret_cast<RuntimeImpl*>(runtimeStorage))->~RuntimeImpl();
}
}  // namespace detail

// The table is made at the size the compiled-in atoms grow it to (at most
// half full: 4096 entries), so that the start does not rehash them twice.
RuntimeImpl::RuntimeImpl()
    : atoms_(static_cast<std::uint32_t>(std::bit_width(2 * kCompiledInNameCount - 1))) {
  // Comes first because the steps below can reach the runtime through Runtime::current, as the
  // allocation of the empty UTF-16 string does.
  install(this);
  for (std::size_t i = 0; i < kCompiledInNameCount; ++i) {
    const std::string_view name = kCompiledInNames[i];
    BlockHeader* block = compiledInBlock(i);
    block->bits.store((kKindASCIIString << kKindShift) | 1000, std::memory_order_relaxed);
    // The stored size covers 4 bytes of atom id, the text and its NUL, so "file" gives 4 + 5 = 9.
    block->word = name.size() + 5;
    // Ids start at 1, so 0 names no atom.
    detail::atomIdOf(block).store(0, std::memory_order_relaxed);
    std::memcpy(detail::stringBytes(block), name.data(), name.size());
    // The view's size leaves out the terminator, so it is written separately; the empty name gets
    // one as well.
    detail::stringBytes(block)[name.size()] = '\0';
    atoms_.intern(block);  // the count it returns is dropped at once
  }
  emptyUTF16_ = UTF16String::fromUnits(u"");
}

// Released in the destructor body, while the atom table and the other members still exist for the
// string's free path to use.
RuntimeImpl::~RuntimeImpl() { emptyUTF16_.release(); }

BlockHeader* RuntimeImpl::allocateBlock(std::size_t size) {
  return static_cast<BlockHeader*>(heapAllocate(size));
}

void* RuntimeImpl::allocateSecondPool(std::size_t size) { return heapAllocate(size); }

// Blocks of other kinds did not come from malloc as blocks of their own, so they are passed over
// silently.
void RuntimeImpl::freeBlock(BlockHeader* block) {
  const std::uint32_t kind = block->kind();
  if (kind <= 4 || kind == kKindStruct) std::free(block);
}

BlockHeader* RuntimeImpl::allocateCacheBlock(std::size_t size) {
  return static_cast<BlockHeader*>(allocateCacheNode(size, "Unknown Block"));
}

// Lays out a CacheNode directly followed by the data and answers the address of the data;
// freeCacheBlock steps back by one node to undo this. The description is not used.
void* RuntimeImpl::allocateCacheNode(std::size_t size, const char*) {
  auto* node = static_cast<CacheNode*>(
      allocateRawSecondPool(detail::allocationSize(size, sizeof(CacheNode))));
  // Cleared before the node is linked, so that an iteration on another thread cannot take leftover
  // bytes for a block header.
  std::memset(node + 1, 0, size);
  std::lock_guard lock(cacheMutex_);
  // The list is a ring closed by cacheHead_, so putting a node before the head appends it, and an
  // empty list needs no special case. The old tail must be linked to the node before
  // cacheHead_.prev is overwritten.
  node->next = &cacheHead_;
  node->prev = cacheHead_.prev;
  cacheHead_.prev->next = node;
  cacheHead_.prev = node;
  return node + 1;
}

void RuntimeImpl::freeCacheBlock(BlockHeader* block) {
  auto* node = reinterpret_cast<CacheNode*>(block) - 1;
  // Read now, because the descriptor is reached through the block that is about to be freed.
  const std::size_t dataSize = block->descriptor()->dataSize;
  {
    std::lock_guard lock(cacheMutex_);
    // An iteration may be paused on this node. Moving the cursor on keeps it from pointing into
    // freed memory; if the node was the last, the cursor reaches the head, which marks the end.
    if (cacheCursor_ == node) cacheCursor_ = node->next;
    node->prev->next = node->next;
    node->next->prev = node->prev;
  }
  freeRaw(dataSize + 32, node);
}

void* RuntimeImpl::allocateRaw(std::size_t size) { return heapAllocate(size); }
void* RuntimeImpl::allocateRawSecondPool(std::size_t size) { return heapAllocate(size); }
void RuntimeImpl::freeRaw(std::size_t, void* memory) { std::free(memory); }

// Each call resumes at the shared cursor, skips blocks whose count has already dropped to zero and
// hands out the next live one with a reference of its own.
bool RuntimeImpl::nextCacheBlock(int& state, Value& out) {
  Value found;
  {
    std::lock_guard lock(cacheMutex_);
    if (state == 0) {
      // A cursor away from the head means another iteration is unfinished, so a new one is refused
      // and out stays unchanged. A caller that stops early leaves it so until resetCacheIteration
      // is called or the walk is completed.
      if (cacheCursor_ != &cacheHead_) return false;
      cacheCursor_ = cacheHead_.next;
      state = 1;
    }
    while (cacheCursor_ != &cacheHead_) {
      CacheNode* node = cacheCursor_;
      // Advances before the block is tried, so the next call goes on after this node even if the
      // block is freed in between.
      cacheCursor_ = node->next;
      auto* block = reinterpret_cast<BlockHeader*>(node + 1);
      // A block another thread is freeing waits for this lock to unlink.
      if (block->retainIfAlive()) {
        // retainIfAlive has already added the count, so the value adopts it without retaining
        // again.
        found = Value::adopt(reinterpret_cast<std::uintptr_t>(block) + 1);
        break;
      }
    }
    if (found.isNull()) state = 0;
  }
  // Assigned outside the lock: releasing out's old value may free a cache
  // block, which takes the lock.
  const bool any = !found.isNull();
  // The result was taken beforehand because the move can leave found null. At the end of the list
  // this stores null in out.
  out = std::move(found);
  return any;
}

void RuntimeImpl::resetCacheIteration() {
  std::lock_guard lock(cacheMutex_);
  cacheCursor_ = &cacheHead_;
}

const StructDescriptor* RuntimeImpl::structDescriptorForTypeName(const Value& name) {
  // Compares words, not text, so a plain string that merely reads "Dict" finds nothing; callers
  // must pass the atom.
  for (const NamedType& type : kNamedTypes)
    if (name.word() == atom::word(type.atomId)) return type.descriptor;
  return nullptr;
}

Value RuntimeImpl::intern(const Value& string) {
  // Values such as integers have no string block to look up, so they yield null before block() is
  // used.
  if (!string.isString()) return Value();
  return atoms_.intern(string.block());
}

Value RuntimeImpl::atomForId(std::uint32_t id) { return atoms_.atomForId(id); }

void RuntimeImpl::removeAtom(BlockHeader* block) { atoms_.remove(block); }

void RuntimeImpl::copyCompiledInAtoms(Value* array, std::size_t n) {
  // Asking for more than exist is allowed; the array elements beyond the last name are left as
  // they were.
  n = std::min(n, kCompiledInNameCount);
  for (std::size_t i = 0; i < n; ++i)
    array[i] = Value::retain(atom::word(static_cast<std::uint32_t>(i + 1)));
}

}  // namespace uft
