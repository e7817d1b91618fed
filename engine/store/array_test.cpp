/*
 * Tests reading arrays through index getters, typed getters and iterators, and turning them into
 * rectangles and matrices. Each test has its own store; most build their array from plain values
 * through MakeArray, while the in-memory object test assembles a container by hand. Where an
 * element is a reference, the object loader is set on the store before the element is read, since
 * reading resolves it. Failures are expected as mvk::corrupt_data, whether the index, the kind or
 * the count is wrong.
 */
#include "engine/store/array.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/dictionary.h"
#include "engine/store/test_values.h"

namespace morvane::pdf::store {
namespace {

using testing::Arr;
using testing::Dict;
using testing::FixedObjects;
using testing::Int64;
using testing::MakeValue;
using testing::Null;
using testing::Ref;
using testing::Str;
using testing::V;

Array MakeArray(Store& store, std::vector<V> elements) {
  return MakeValue(store, Arr{std::move(elements)}).AsArray();
}

TEST(ArrayGetters, IndexAtTheCountThrows) {
  Store store;
  Array a = MakeArray(store, {1, 2, 3});
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a.Get(2).GetInteger(), 3);
  EXPECT_THROW(a.Get(3), mvk::corrupt_data);
  EXPECT_THROW(a.GetUnresolved(3), mvk::corrupt_data);
  EXPECT_THROW(a.GetInteger(100), mvk::corrupt_data);
  Array empty = MakeArray(store, {});
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_THROW(empty.Get(0), mvk::corrupt_data);
}

TEST(ArrayGetters, TypedGettersCheckKinds) {
  Store store;
  FixedObjects file{{{{7, 0}, 2.5}}};
  store.SetObjectLoader(file.Loader());
  Array a = MakeArray(
      store, {1, 2.5, "N", Str{"s"}, Dict{{"K", 1}}, Arr{{}}, Ref{7}, Int64{1LL << 40}, Null{}});
  EXPECT_EQ(a.GetInteger(0), 1);
  EXPECT_EQ(a.GetNumber(0), 1.0);
  EXPECT_THROW(a.GetInteger(1), mvk::corrupt_data);
  EXPECT_EQ(a.GetNumber(1), 2.5);
  EXPECT_EQ(a.GetName(2).GetBytes(), "N");
  EXPECT_THROW(a.GetName(3), mvk::corrupt_data);
  EXPECT_EQ(a.GetString(3).GetBytes(), "s");
  EXPECT_THROW(a.GetString(2), mvk::corrupt_data);
  EXPECT_EQ(a.GetDictionary(4).GetRequiredInteger("K"), 1);
  EXPECT_THROW(a.GetArray(4), mvk::corrupt_data);
  EXPECT_EQ(a.GetArray(5).size(), 0u);
  EXPECT_THROW(a.GetDictionary(5), mvk::corrupt_data);
  // Element 6 refers to object 7, which the loader supplies as 2.5. GetNumber follows the
  // reference, while GetUnresolved on the next line still sees the reference itself.
  EXPECT_EQ(a.GetNumber(6), 2.5);  // through the reference
  EXPECT_EQ(a.GetUnresolved(6).GetReference(), (ObjectReference{7, 0}));
  EXPECT_THROW(a.GetInteger(7), mvk::corrupt_data);  // 64-bit integers are not int32
  EXPECT_THROW(a.GetNumber(7), mvk::corrupt_data);
  EXPECT_EQ(a.Get(7).GetInteger64(), 1LL << 40);
  // A null element is a value that Get hands out; only asking for a typed value throws.
  EXPECT_TRUE(a.Get(8).IsNull());
  EXPECT_THROW(a.GetDictionary(8), mvk::corrupt_data);
}

TEST(ArrayGetters, InMemoryObjectElementGivesItsValue) {
  Store store;
  std::shared_ptr<IndirectObject> holder = MakeSharedIndirectObject(&store, {1, 0});
  holder->set_loading(true);
  ContainerImpl* payload = ContainerImpl::NewInHeap(holder->arena(), holder.get(), {1, 0});
  auto inner = testing::MakeLoadedObject(&store, {0, 0}, Dict{{"K", 5}});
  payload->elements().AppendInMemoryObject(inner);
  holder->top_level().AppendContainer(payload, false);
  holder->set_loading(false);
  Array a = Object::FromIndirectObject(&store, holder).AsArray();
  // The unresolved element shows the cell's own kind, while GetDictionary passes through it to the
  // dictionary inside.
  EXPECT_EQ(a.GetUnresolved(0).GetKind(), ObjectKind::kInMemoryObject);
  EXPECT_EQ(a.GetDictionary(0).GetRequiredInteger("K"), 5);
  inner.reset();  // the cell keeps it alive
  EXPECT_EQ(a.Get(0).AsDictionary().GetRequiredInteger("K"), 5);
}

TEST(ArrayIteration, ElementsInOrderWithReferencesResolved) {
  Store store;
  FixedObjects file{{{{7, 0}, "Seven"}}};
  store.SetObjectLoader(file.Loader());
  Array a = MakeArray(store, {1, Ref{7}, 3});
  std::vector<ObjectKind> kinds;
  for (Object element : a) kinds.push_back(element.GetKind());
  EXPECT_EQ(kinds, (std::vector<ObjectKind>{ObjectKind::kInteger, ObjectKind::kName,
                                            ObjectKind::kInteger}));
  // Dereferencing an iterator resolves the reference to the name, whereas the iterator's
  // GetUnresolved leaves it as a reference.
  auto second = a.begin() + 1;
  EXPECT_EQ((*second).GetBytes(), "Seven");
  EXPECT_EQ(second.GetUnresolved().GetKind(), ObjectKind::kReference);
  EXPECT_EQ(a.begin() + 3, a.end());
  Array empty = MakeArray(store, {});
  EXPECT_EQ(empty.begin(), empty.end());
}

// The array gives two opposite corners in either order, the result the lower corner with width and
// height. For {10, 20, 0, 5} the smaller coordinates are 0 and 5, the width is 10 - 0 = 10 and the
// height 20 - 5 = 15. Fewer than four elements, or one that is not a number, throws; a 64-bit
// integer counts as not a number here, as it does for GetNumber.
TEST(ArrayGeometry, RectangleIsNormalised) {
  Store store;
  struct Case {
    std::vector<V> elements;
    bool throws;
    Rectangle expected;
  };
  const Case cases[] = {
      {{10, 20, 0, 5}, false, {0, 5, 10, 15}},
      {{0, 0, 612, 792}, false, {0, 0, 612, 792}},
      {{1.5, -2, -1.5, 2, 99}, false, {-1.5, -2, 3, 4}},  // a fifth element is ignored
      {{1, 2, 3}, true, {}},
      {{1, 2, 3, "x"}, true, {}},
      {{1, 2, 3, Int64{1LL << 33}}, true, {}},
  };
  for (const Case& c : cases) {
    Array a = MakeArray(store, c.elements);
    if (c.throws) {
      EXPECT_THROW(RectangleFromArray(a), mvk::corrupt_data);
    } else {
      EXPECT_EQ(RectangleFromArray(a), c.expected);
    }
  }
}

// A seventh element is ignored, five are too few, and a boolean in sixth place is not taken as a
// number.
TEST(ArrayGeometry, MatrixTakesTheFirstSixNumbers) {
  Store store;
  EXPECT_EQ(MatrixFromArray(MakeArray(store, {1, 0, 0, 1, 10.5, -3, 7})),
            (Matrix{1, 0, 0, 1, 10.5, -3}));
  EXPECT_THROW(MatrixFromArray(MakeArray(store, {1, 0, 0, 1, 0})), mvk::corrupt_data);
  EXPECT_THROW(MatrixFromArray(MakeArray(store, {1, 0, 0, 1, 0, true})), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::store
