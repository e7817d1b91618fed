// The store's side of saving: the form of the current section and reading
// the file's structure again after a save.
#include "engine/store/store.h"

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

}  // namespace morvane::pdf::store
