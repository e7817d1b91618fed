/*
 * Reads the elements of an array out of the list held by the handle's value. The indexed getters
 * share one bounds-checked lookup of the stored node, which Get then resolves; the typed getters
 * convert what Get returns. The iterators instead keep the list they were made with and index it
 * without a check. Rectangles and matrices are read through the same getters, so an element of the
 * wrong kind fails there.
 */
#include "engine/store/array.h"

#include <algorithm>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"

namespace morvane::pdf::store {

// Looks the value up on each call rather than keeping the list, so the answer follows the store's
// current version.
const ObjectList::ElementList& Array::Elements() const {
  const ObjectValue& value = GetValue();
  if (value.kind != ObjectKind::kArray) throw mvk::corrupt_data();
  return value.container->elements().GetElements();
}

ObjectImpl* Array::ElementNode(std::size_t index) const {
  const ObjectList::ElementList& elements = Elements();
  if (index >= elements.size()) throw mvk::corrupt_data();
  return elements[index];
}

std::size_t Array::size() const { return Elements().size(); }

Object Array::Get(std::size_t index) const {
  Object element(ObjectImplPtr::FromNodeResolved(*this, ElementNode(index)), context());
  const ObjectValue& value = element.GetValue();
  // An in-memory element stands for another object, so the handle is rebuilt on that object and
  // its store; the context stays this array's.
  if (value.kind == ObjectKind::kInMemoryObject) {
    const std::shared_ptr<IndirectObject>& object = *value.object;
    return Object(ObjectImplPtr::FromIndirectObject(object->store(), object), context());
  }
  return element;
}

Object Array::GetUnresolved(std::size_t index) const {
  return Object(ObjectImplPtr::FromSiblingNode(*this, ElementNode(index)), context());
}

std::int32_t Array::GetInteger(std::size_t index) const { return Get(index).GetInteger(); }

double Array::GetNumber(std::size_t index) const { return Get(index).GetNumber(); }

Object Array::GetName(std::size_t index) const { return Get(index).AsName(); }

Object Array::GetString(std::size_t index) const { return Get(index).AsString(); }

Dictionary Array::GetDictionary(std::size_t index) const { return Get(index).AsDictionary(); }

Array Array::GetArray(std::size_t index) const { return Get(index).AsArray(); }

Array::iterator Array::begin() const { return iterator(*this, &Elements(), 0); }

Array::iterator Array::end() const {
  // For an empty array this equals begin(): same list, index 0.
  const ObjectList::ElementList* elements = &Elements();
  return iterator(*this, elements, elements->size());
}

Object Array::iterator::operator*() const {
  return Object::FromElement(owner_, (*elements_)[index_], true, owner_.context());
}

Object Array::iterator::GetUnresolved() const {
  return Object::FromElement(owner_, (*elements_)[index_], false, owner_.context());
}

Rectangle RectangleFromArray(const Array& array) {
  if (array.size() < 4) throw mvk::corrupt_data();
  const double x0 = array.GetNumber(0);
  const double y0 = array.GetNumber(1);
  const double x1 = array.GetNumber(2);
  const double y1 = array.GetNumber(3);
  // The corners may come in either order: [10 20 4 5] gives x 4, y 5, width 6 and height 15.
  return Rectangle{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) - std::min(x0, x1),
                   std::max(y0, y1) - std::min(y0, y1)};
}

Matrix MatrixFromArray(const Array& array) {
  if (array.size() < 6) throw mvk::corrupt_data();
  return Matrix{array.GetNumber(0), array.GetNumber(1), array.GetNumber(2),
                array.GetNumber(3), array.GetNumber(4), array.GetNumber(5)};
}

}  // namespace morvane::pdf::store
