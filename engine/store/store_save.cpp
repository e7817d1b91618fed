// The store's side of saving: the form of the current section and reading
// the file's structure again after a save.
#include "engine/store/store.h"

#include <algorithm>
#include <utility>

namespace morvane::pdf::store {

bool Store::CurrentSectionIsStream() {
  if (repair_) return false;
  return GetXRefSection(start_offset_, false)->IsStreamSection();
}

void Store::ReloadFileStructure() {
  if (!opened_length_) opened_length_ = file_length_;
  // The data source has been told of the change by its owner.
  if (data_) file_length_ = data_->length();
  Open();
}

void Store::MarkPageEdited(ObjectReference page) {
  if (std::find(edited_pages_.begin(), edited_pages_.end(), page) == edited_pages_.end())
    edited_pages_.push_back(page);
}

std::vector<ObjectReference> Store::TakeEditedPages() { return std::exchange(edited_pages_, {}); }

}  // namespace morvane::pdf::store
