/*
 * Exercises the process-wide runtime through its public calls and RuntimeImpl: compiled-in atoms,
 * run-time interning, look-up of types by name, freeing of blocks and the walk over cache blocks.
 * Nearly all cases act on the one shared runtime, so reference counts, freed ids and listed cache
 * blocks carry over from step to step and have to be left balanced. Only the growth check builds a
 * private atom table, and it clears the ids that table gave out before the strings die.
 */
#include "docapi/uft/runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "docapi/uft/atom_table.h"
#include "docapi/uft/atoms.h"
#include "docapi/uft/runtime_impl.h"
#include "docapi/uft/string.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

TEST(CompiledInAtoms, HoldTheirIdsAndTexts) {
  EXPECT_TRUE(String::atomForId(0).isNull());
  // Comparing with "" also holds for a null string, so it is the loop below, which expects
  // atomId() to be 1, that shows id 1 to be a real atom with an empty text.
  EXPECT_EQ(String::atomForId(1), "");
  EXPECT_EQ(String::atomForId(atom::kFile), "file");
  EXPECT_EQ(String::atomForId(atom::kMutableRefAccessor), "MutableRef::accessor");
  EXPECT_EQ(String::atomForId(atom::kDigit0 + 7), "7");
  const String last = String::atomForId(atom::kCompiledInCount);
  ASSERT_FALSE(last.isNull());
  EXPECT_EQ(last.atomId(), atom::kCompiledInCount);
  // Every compiled-in name is distinct: interning its text finds its own
  // block.
  for (std::uint32_t id = 1; id <= atom::kCompiledInCount; ++id) {
    const String a = String::atomForId(id);
    ASSERT_EQ(a.atomId(), id);
    // String(a.view()) makes a new block with id 0, so atom() has to find the existing atom by its
    // bytes; two ids with the same text would show up here as different words.
    ASSERT_EQ(String(a.view()).atom().word(), a.word()) << a.c_str();
    ASSERT_EQ(a.word(), atom::word(id));
  }
}

TEST(CompiledInAtoms, CountStaysAt1000AfterBalancedReleases) {
  // The temporary from Value::retain holds a count of its own, so 1 is taken off: 1,001 is read
  // and 1,000 compared.
  const std::uint32_t before = Value::retain(atom::word(atom::kValue)).block()->count() - 1;
  EXPECT_EQ(before, 1000u);
  {
    // Fifty copies and fifty interned handles raise the count inside this scope, and leaving it
    // must give every one of them back.
    std::vector<String> copies(50, atom::get(atom::kValue));
    std::vector<String> interned;
    for (int i = 0; i < 50; ++i) interned.push_back(String("Value").atom());
    EXPECT_EQ(interned.back().word(), atom::word(atom::kValue));
  }
  EXPECT_EQ(Value::retain(atom::word(atom::kValue)).block()->count() - 1, 1000u);
  // The kind shares one word with the count, so this checks that the counting left the kind bits
  // alone.
  EXPECT_EQ(Value::retain(atom::word(atom::kValue)).kind(), kKindASCIIString);
}

TEST(CompiledInAtoms, StartUpMadeTheTable4096Entries) {
  RuntimeImpl& runtime = RuntimeImpl::current();
  // The compiled-in atoms alone pass both growth points traced below, 513 and 1,025, which takes
  // the table from 10 bits to 11 and then 12.
  EXPECT_EQ(runtime.atomTableBits(), 12u);
  EXPECT_GE(runtime.liveAtomCount(), atom::kCompiledInCount);
  // A fresh table fed the same number of atoms grows at the 513th and the
  // 1,025th.
  detail::AtomTable table;
  std::vector<String> strings;
  for (int i = 1; i <= 1025; ++i) {
    strings.push_back(String(("atom-" + std::to_string(i)).c_str()));
    // The table is handed the bare block; the vector is what keeps each string alive while the
    // table refers to it.
    table.intern(strings.back().block());
    if (i == 512) {
      EXPECT_EQ(table.bits(), 10u);
    } else if (i == 513 || i == 1024) {
      EXPECT_EQ(table.bits(), 11u);
    }
  }
  EXPECT_EQ(table.bits(), 12u);
  EXPECT_EQ(table.liveCount(), 1025u);
  // 4,096 - 1,025 = 3,071: each atom uses up one slot, and growing uses up none.
  EXPECT_EQ(table.neverUsedCount(), 4096u - 1025u);
  // These blocks belong to the private table, not the runtime's: forget
  // their ids before they are freed.
  for (String& s : strings) detail::atomIdOf(s.block()).store(0);
}

TEST(Atoms, InterningTwiceGivesOneBlock) {
  const String first = String("interned twice").atom();
  const String second = String("interned twice").atom();
  EXPECT_EQ(first.word(), second.word());
  EXPECT_TRUE(first.isAtom());
  // The two handles share this block. The temporary built for the second call was a different
  // block and adds nothing to the count.
  EXPECT_EQ(first.block()->count(), 2u);
  // Interning an atom returns itself.
  EXPECT_EQ(first.atom().word(), first.word());
}

TEST(Atoms, TheStringItselfBecomesTheAtom) {
  const String text("becomes the atom");
  const String atom = text.atom();
  // Holds only while no other atom has this text; otherwise atom() would return the older block,
  // so the text must stay unique to this case.
  EXPECT_EQ(atom.word(), text.word());
}

TEST(Atoms, AFreedIdIsHandedOutNextAndReadsNullMeanwhile) {
  std::uint32_t id;
  {
    const String a = String("short-lived atom").atom();
    id = a.atomId();
    EXPECT_GT(id, atom::kCompiledInCount);
    EXPECT_EQ(String::atomForId(id).word(), a.word());
  }
  // Leaving the scope dropped the last holder, which takes the atom out of the table.
  EXPECT_TRUE(String::atomForId(id).isNull());
  const String again = String("short-lived atom, again").atom();
  // Depends on nothing else interning a new text between the release above and this call.
  EXPECT_EQ(again.atomId(), id);
}

TEST(Atoms, ComparisonByIdentityAndBytes) {
  const String atomA = String("equal text").atom();
  const String plain("equal text");
  const String plain2("equal text");
  // Covers the routes through operator==: two plain strings by bytes, an atom against a plain
  // string by bytes, and two atoms by word alone.
  EXPECT_TRUE(plain == plain2);
  EXPECT_TRUE(atomA == plain);
  const String otherAtom = String("other text").atom();
  EXPECT_FALSE(atomA == otherAtom);
}

TEST(Atoms, UnknownIdsAreNull) {
  // Both ids lie beyond a table of 4,096 entries, so the look-up has to answer null rather than
  // index by them.
  EXPECT_TRUE(String::atomForId(1u << 20).isNull());
  EXPECT_TRUE(String::atomForId(0xFFFFFFFFu).isNull());
}

TEST(Atoms, Lookup2SeesEveryByte) {
  const auto hash = [](const char* s) {
    return detail::lookup2Hash(reinterpret_cast<const unsigned char*>(s), std::strlen(s), 0);
  };
  EXPECT_NE(hash("a"), hash("b"));
  // The hash takes 12 bytes a round; this pair differs in the last byte of one full round, the
  // next pair in the single byte left over.
  EXPECT_NE(hash("abcdefghijkl"), hash("abcdefghijkm"));
  EXPECT_NE(hash("abcdefghijklm"), hash("abcdefghijkln"));  // the tail byte
  EXPECT_NE(hash(""), hash("x"));
  EXPECT_EQ(hash("same"), hash("same"));
}

TEST(StructDescriptors, LookUpByTypeName) {
  Runtime& runtime = Runtime::current();
  const struct {
    const char* name;
    const StructDescriptor* descriptor;
  } cases[] = {
      {"Long", &types::kInt64},           {"Buffer", &types::kBufferStruct},
      {"Double", &types::kDouble},        {"Dict", &types::kDict},
      {"Vector", &types::kVector},        {"Set", &types::kSet},
      {"URL", &types::kURL},              {"Date", &types::kDate},
      {"QName", &types::kQName},          {"Token", &types::kToken},
      {"Any", &types::kAny},              {"StringBuffer", &types::kStringBuffer},
      {"ValueRef", &types::kValueRef},    {"MutableRef", &types::kMutableRef},
      {"CacheRef", &types::kCacheRef},    {"MutableCacheRef", &types::kMutableCacheRef},
      {"WeakRef", &types::kWeakRef},      {"LazyRef", &types::kLazyRef},
      {"LazyCacheRef", &types::kLazyCacheRef},
      {"int64", nullptr},                 {"BufferStruct", nullptr},
      {"no such type", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is interned first because the look-up matches atoms by word. It goes by the
    // run-time type name, so "Long" finds kInt64 while "int64" finds nothing.
    EXPECT_EQ(runtime.structDescriptorForTypeName(String(c.name).atom()), c.descriptor);
  }
  // Not an atom: no match by word.
  EXPECT_EQ(runtime.structDescriptorForTypeName(String("Dict")), nullptr);
}

TEST(Runtime, CopiesCompiledInAtoms) {
  Value atoms[3];
  Runtime::current().copyCompiledInAtoms(atoms, 3);
  // Index i holds the atom with id i + 1, since id 0 has no atom.
  EXPECT_EQ(String(atoms[0]), "");
  EXPECT_EQ(String(atoms[1]), "file");
  EXPECT_EQ(String(atoms[2]), "data");
}

TEST(Runtime, FreeingBlocksOfUnknownKindsReleasesNothing) {
  // A block of kind 5 in static storage: freeing it must leave it alone.
  alignas(16) static BlockHeader fake{};
  // Only the kind bits are set, so the count is 0, as in a block whose last holder has gone.
  fake.bits.store(5u << kKindShift);
  Runtime::current().freeBlock(&fake);
  EXPECT_EQ(fake.kind(), 5u);
}

TEST(CacheList, FindsCacheBlocksUntilTheyAreFreedAndSurvivesFreeingUnderTheCursor) {
  Runtime& runtime = Runtime::current();
  runtime.resetCacheIteration();
  Value a = makeCacheRef(String("a"));
  Value b = makeMutableCacheRef(String("b"));
  Value c = makeCacheRef(String("c"));
  // A plain ValueRef is not a cache block and must not turn up in the walk.
  Value plain = makeValueRef(String("not cached"));

  std::vector<std::string> seen;
  int state = 0;
  Value out;
  // state starts at 0 and is 0 again once the walk has run out of blocks.
  while (runtime.nextCacheBlock(state, out)) {
    seen.push_back(out.toString().c_str());
    if (seen.back() == "a") {
      // Free b, the next node, while the cursor is on it.
      out.release();
      b.release();
    }
  }
  EXPECT_EQ(state, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));

  // The cache hook drops a value only the cache holds.
  Value& held = *static_cast<Value*>(a.structData());
  // Here the string "a" has no holder but the ref, so the hook lets it go. Further down, the local
  // kept is a second holder, and the value stays.
  types::kCacheRef.cacheHook(held);
  EXPECT_TRUE(held.isNull());
  const String kept("kept");
  Value& heldC = *static_cast<Value*>(c.structData());
  heldC = kept;
  types::kCacheRef.cacheHook(heldC);
  EXPECT_FALSE(heldC.isNull());
}

}  // namespace
}  // namespace uft
