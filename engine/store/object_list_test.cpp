// Where element lists live: those a parse builds in the loaded object's
// arena, every other one, and every copy, on the engine heap.
#include <gtest/gtest.h>

#include <memory>

#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object.h"
#include "engine/store/object_list.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::store {
namespace {

ObjectList& ElementsOf(const ObjectValue* value) { return value->container->elements(); }

// A copy of a loaded list outlives the object (the sanitizers would see it
// read from a freed arena), and a loaded list appended to reads back whole.
TEST(ObjectList, ALoadedObjectsListsLiveInItsArenaAndCopiesOnTheHeap) {
  std::unique_ptr<Store> store = testing::OpenStore({{1, "<< /Type /Catalog >>"},
                                                     {5, "<< /K [1 2 3] /S /Div >>"},
                                                     {6, "<< /K [1 2 3] /S /Div >>"}});
  ObjectList::ElementList copy;
  {
    const std::shared_ptr<IndirectObject> object = store->GetIndirectObject({5, 0}, true);
    const ObjectValue* dictionary = object->GetValueNode()->GetCurrentValue();
    const ObjectValue* kids = ContainerImpl::FindValueNode(*dictionary, "K")->GetCurrentValue();
    for (ObjectList* list : {&object->top_level(), &ElementsOf(dictionary), &ElementsOf(kids)})
      EXPECT_EQ(list->GetElements().get_allocator().arena(), &object->arena());
    copy = ElementsOf(dictionary).GetElements();
    const ObjectList::ElementList copied(ElementsOf(kids).GetElements());
    EXPECT_EQ(copied.get_allocator().arena(), nullptr);
    EXPECT_EQ(ElementsOf(kids).BuildElementsForVersion(0).get_allocator().arena(), nullptr);
  }
  EXPECT_EQ(copy.get_allocator().arena(), nullptr);
  EXPECT_TRUE(store->GetObjectCache().TryEvict(5));
  ASSERT_EQ(copy.size(), 4u);
  EXPECT_NE(copy[0], copy[1]);

  const Array array = store->GetObject({6, 0}).AsDictionary().GetArray("K");
  for (int k = 4; k <= 40; ++k) array.SetInteger(array.size(), k, true);
  ASSERT_EQ(array.size(), 40u);
  for (int k = 1; k <= 40; ++k) EXPECT_EQ(array.GetInteger(k - 1), k);
}

}  // namespace
}  // namespace morvane::pdf::store
