// The store's side of saving: the form of the current section, reading
// the file's structure again after a save, and the clones and temporary
// objects of copy saves.
#include "engine/store/store.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_copier.h"

namespace morvane::pdf::store {

// A repaired file answers false before any section is looked up at start_offset_.
bool Store::CurrentSectionIsStream() {
  if (repair_) return false;
  return GetXRefSection(start_offset_, false)->IsStreamSection();
}

void Store::ReloadFileStructure() {
  // Only the first reload records the earlier length; later ones leave it, so opened_length_ keeps
  // the value from before any reload.
  if (!opened_length_) opened_length_ = file_length_;
  // The data source has been told of the change by its owner.
  if (data_) file_length_ = data_->length();
  Open();
}

// The search keeps the list free of duplicates, so UnmarkPageEdited need erase only one entry.
void Store::MarkPageEdited(ObjectReference page) {
  if (std::find(edited_pages_.begin(), edited_pages_.end(), page) == edited_pages_.end())
    edited_pages_.push_back(page);
}

void Store::UnmarkPageEdited(ObjectReference page) {
  const auto it = std::find(edited_pages_.begin(), edited_pages_.end(), page);
  if (it != edited_pages_.end()) edited_pages_.erase(it);
}

std::vector<ObjectReference> Store::TakeEditedPages() { return std::exchange(edited_pages_, {}); }

std::int32_t Store::BeginCopyMode() {
  if (copy_mode()) throw mvk::unknown();
  // copy_saves_ is not reset when a copy ends, so successive copies get different generations: 1,
  // then 2. Zero is what EndCopyMode writes.
  if (copy_saves_ == std::numeric_limits<std::int32_t>::max()) mvk::throw_overflow_error();
  copy_generation_ = ++copy_saves_;
  temporary_counter_ = highest_object_number_;
  return copy_generation_;
}

void Store::EndCopyMode() {
  copy_generation_ = 0;
  clones_.clear();
  temporary_objects_.clear();
}

Object Store::CloneForCopy(const Object& value) {
  if (!copy_mode()) throw mvk::unknown();
  if (!value.IsIndirect() || value.indirect_object()->store() != this) throw mvk::unimplemented();
  const std::int32_t number = value.indirect_object()->number();
  // The lookup goes by number alone, so cloning the same object again during one copy gives back
  // the first clone.
  if (auto found = clones_.find(number); found != clones_.end())
    return Object::FromIndirectObject(this, found->second);
  // A temporary object of the copy is its own clone.
  if (std::find_if(temporary_objects_.begin(), temporary_objects_.end(), [&](const auto& object) {
        return object.get() == value.indirect_object();
      }) != temporary_objects_.end())
    return value;
  Object clone = ObjectCopier::CloneIndirect(*this, value);
  // The map finds the clone by its source's number; the list lets the pointer check above
  // recognise the clone itself when it is passed in.
  clones_.emplace(number, clone.owner());
  temporary_objects_.push_back(clone.owner());
  return clone;
}

std::int32_t Store::NewTemporaryNumber(std::int64_t at_least) {
  if (!copy_mode()) throw mvk::unknown();
  // With a highest number of 4 and a fresh counter, the first candidate is 5, or 6 if 5 is in use.
  // Asking for at least 10 gives 10, and the next call starts at 11. The sum is 64-bit so that a
  // counter at the 32-bit maximum reaches the overflow check instead of wrapping.
  std::int64_t number = std::max<std::int64_t>(at_least, std::int64_t{temporary_counter_} + 1);
  // Numbers the file holds past its Size belong to its objects.
  for (;; ++number) {
    if (number > std::numeric_limits<std::int32_t>::max()) mvk::throw_overflow_error();
    if (number > highest_object_number_ && !IsNumberInUse(static_cast<std::int32_t>(number))) break;
  }
  temporary_counter_ = static_cast<std::int32_t>(number);
  return temporary_counter_;
}

Object Store::NewTemporaryObject(ObjectKind kind) {
  // Checked before a number is taken, so a refused kind uses none up.
  if (kind != ObjectKind::kDictionary && kind != ObjectKind::kArray) throw mvk::unimplemented();
  const std::int32_t number = NewTemporaryNumber();
  std::shared_ptr<IndirectObject> object = MakeSharedIndirectObject(this, {number, 0});
  object->set_outside_cache(true);
  object->top_level().AppendContainer(ContainerImpl::NewInMemory(object->arena(), object.get()),
                                      kind == ObjectKind::kDictionary);
  // This list shares ownership of the object until EndCopyMode clears it.
  temporary_objects_.push_back(object);
  return Object::FromIndirectObject(this, object);
}

}  // namespace morvane::pdf::store
