/*
 * Pins down how a handle to a stored value behaves: its size, the numbers of its kinds, which
 * reader accepts which kind, and what it answers when empty, reassigned or left as the last handle
 * to its object. Values are written as V literals and turned into handles by MakeValue. A case
 * that needs a Store declares it before its handles, so the handles are destroyed first.
 */
#include "engine/store/object.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/null_versioner.h"
#include "engine/store/test_values.h"

namespace morvane::pdf::store {
namespace {

using testing::Arr;
using testing::Dict;
using testing::Int64;
using testing::MakeValue;
using testing::Null;
using testing::Ref;
using testing::Str;
using testing::V;

// ObjectImplPtr takes four words and Object adds one, the context. Dictionary and Array must add
// no data of their own, so a field added to any of these types fails here.
TEST(ObjectModel, HandleIsFiveWords) {
  EXPECT_EQ(sizeof(Object), 5 * sizeof(void*));
  EXPECT_EQ(sizeof(Dictionary), sizeof(Object));
  EXPECT_EQ(sizeof(Array), sizeof(Object));
  EXPECT_EQ(sizeof(ObjectImplPtr), 4 * sizeof(void*));
}

// The kinds are compared as plain numbers, so reordering them or inserting one in the middle
// fails. The smallest 64-bit integer does not fit 32 bits and so must be kind 9, while -5 stays
// kind 2.
TEST(ObjectModel, KindTagsAreFixed) {
  Store store;
  const std::pair<V, int> cases[] = {
      {Null{}, 0},    {true, 1},
      {-5, 2},        {2.5, 3},
      {"N", 4},       {Str{"s"}, 5},
      {Arr{{}}, 6},   {Dict{{}}, 7},
      {Ref{3, 1}, 8}, {Int64{std::numeric_limits<std::int64_t>::min()}, 9},
  };
  for (const auto& [value, tag] : cases)
    EXPECT_EQ(static_cast<int>(MakeValue(store, value).GetKind()), tag) << tag;
}

// Every reader and conversion against every kind: what it answers, or that
// it throws mvk::corrupt_data.
TEST(ObjectModel, ReadersAndConversionsByKind) {
  Store store;
  // The order matters: the value at index i is checked against column i of every row. 1LL << 40 is
  // 1099511627776, too large for 32 bits, which makes the last value an Int64.
  const V values[] = {
      Null{}, true, 7, 2.5, "N", Str{"s"}, Arr{{1}}, Dict{{"K", 1}}, Ref{3, 1}, Int64{1LL << 40}};
  const std::string T = "throws";
  using Reader = std::function<std::string(const Object&)>;
  struct Row {
    const char* reader;
    Reader read;
    // Expected for: null bool int real name string array dict ref int64
    std::vector<std::string> expected;
  };
  // GetInteger64 widens a 32-bit integer, but GetInteger and GetNumber both refuse an Int64.
  // std::to_string writes a double with six decimals, hence "7.000000" for the integer 7.
  const Row rows[] = {
      {"GetInteger",
       [](const Object& o) { return std::to_string(o.GetInteger()); },
       {T, T, "7", T, T, T, T, T, T, T}},
      {"GetInteger64",
       [](const Object& o) { return std::to_string(o.GetInteger64()); },
       {T, T, "7", T, T, T, T, T, T, "1099511627776"}},
      {"GetNumber",
       [](const Object& o) { return std::to_string(o.GetNumber()); },
       {T, T, "7.000000", "2.500000", T, T, T, T, T, T}},
      {"AsBool",
       [](const Object& o) { return std::to_string(o.AsBool()); },
       {T, "1", T, T, T, T, T, T, T, T}},
      {"GetReference",
       [](const Object& o) {
         ObjectReference r = o.GetReference();
         return std::to_string(r.number) + " " + std::to_string(r.generation);
       },
       {T, T, T, T, T, T, T, T, "3 1", T}},
      {"GetBytes",
       [](const Object& o) { return std::string(o.GetBytes()); },
       {T, T, T, T, "N", "s", T, T, T, T}},
      {"AsDictionary",
       [](const Object& o) { return std::to_string(o.AsDictionary().size()); },
       {T, T, T, T, T, T, T, "1", T, T}},
      {"AsArray",
       [](const Object& o) { return std::to_string(o.AsArray().size()); },
       {T, T, T, T, T, T, "1", T, T, T}},
      {"AsName",
       [](const Object& o) { return std::string(o.AsName().GetBytes()); },
       {T, T, T, T, "N", T, T, T, T, T}},
      {"AsString",
       [](const Object& o) { return std::string(o.AsString().GetBytes()); },
       {T, T, T, T, T, "s", T, T, T, T}},
  };
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < std::size(values); ++i) {
      Object object = MakeValue(store, values[i]);
      std::string got;
      // Only mvk::corrupt_data counts as a refusal; another exception type escapes the loop and
      // fails the test.
      try {
        got = row.read(object);
      } catch (const mvk::corrupt_data&) {
        got = T;
      }
      EXPECT_EQ(got, row.expected[i]) << row.reader << " on kind " << i;
    }
  }
}

TEST(ObjectModel, InvalidHandleReadsAsNull) {
  Object none;
  EXPECT_FALSE(none.IsValid());
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.context(), &GetMorvaneContext());
  EXPECT_THROW(none.AsDictionary(), mvk::corrupt_data);
}

TEST(ObjectModel, HandleKeepsItsIndirectObjectAlive) {
  Store store;
  Object inner;
  {
    // Once this block ends, inner is the only handle left. It points two levels down, yet it must
    // keep the whole indirect object alive and still report that object's reference, {1, 0}.
    Object outer = MakeValue(store, Dict{{"A", Arr{{Str{"kept"}}}}});
    inner = outer.AsDictionary().GetArray("A").Get(0);
  }
  EXPECT_EQ(inner.GetBytes(), "kept");
  EXPECT_EQ(GetObjectReference(inner), (ObjectReference{1, 0}));
}

TEST(ObjectModel, AssigningFourWordsKeepsTheContext) {
  Store store;
  MorvaneContext other;
  Object target(ObjectImplPtr(), &other);
  // The cast picks the assignment from the four-word base, which carries no context, so target
  // takes the value 5 but keeps &other.
  target = static_cast<const ObjectImplPtr&>(MakeValue(store, 5));
  EXPECT_EQ(target.context(), &other);
  EXPECT_EQ(target.GetInteger(), 5);
}

TEST(ObjectModel, EmptyIndirectObjectPointerGivesTheNullNode) {
  Store store;
  Object null = Object::FromIndirectObject(&store, nullptr);
  EXPECT_EQ(null.node(), NullVersioner::Node());
  EXPECT_EQ(null.store(), &store);
  EXPECT_TRUE(null.IsNull());
  Object from_null_object = Object::FromIndirectObject(&store, NullIndirectObject());
  EXPECT_TRUE(from_null_object.IsNull());
  // A null can have a node of its own, so comparing with NullVersioner::Node() does not tell
  // whether a value is null; IsNull does.
  EXPECT_NE(from_null_object.node(), NullVersioner::Node());  // a null of its own
}

TEST(ObjectModel, ByteStringSizeOverflowIsAnOverflowError) {
  mvk::transient_heap arena(1024, 256);
  // The length is 2^64 - 4, so adding the header would wrap round to a small size; the sum must be
  // refused before anything is allocated.
  EXPECT_THROW(ByteStringData::Allocate(arena, ~std::uint64_t{0} - 3), std::overflow_error);
  // The explicit length 4 keeps the zero inside the string, where a plain C string would stop
  // after "ab". The byte at index 4 is a terminator that length does not count.
  ByteStringData* data = ByteStringData::Copy(arena, std::string_view("ab\0c", 4));
  EXPECT_EQ(data->length, 4u);
  EXPECT_EQ(data->bytes()[4], 0);
  EXPECT_EQ(data->form, 0u);
}

}  // namespace
}  // namespace morvane::pdf::store
