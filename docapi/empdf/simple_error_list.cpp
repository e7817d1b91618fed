#include "docapi/empdf/simple_error_list.h"

#include <algorithm>

#include "docapi/uft/string.h"

namespace hbb {

SimpleErrorList::SimpleErrorList() { entries_.reserve(10); }

void SimpleErrorList::release() {
  if (--references_ == 0) delete this;
}

nq::String SimpleErrorList::getString(std::size_t index) const {
  return index < entries_.size() ? entries_[index] : nq::String();
}

void SimpleErrorList::clear() {
  while (!entries_.empty()) entries_.pop_back();
  warnings_ = errors_ = fatalErrors_ = 0;
}

bool SimpleErrorList::add(const nq::String& text) {
  // Interned: the list keeps texts that are met again and again.
  const nq::String entry(text.toUFTString().atom());
  const auto found = std::find(entries_.begin(), entries_.end(), entry);
  if (found != entries_.end()) {
    std::rotate(found, found + 1, entries_.end());
    return false;
  }
  switch (entry.view().empty() ? '\0' : entry.view().front()) {
    case 'E':
      ++errors_;
      break;
    case 'F':
      ++fatalErrors_;
      break;
    case 'W':
      ++warnings_;
      break;
    default:
      break;
  }
  entries_.push_back(entry);
  return true;
}

namespace {

nq::ErrorList*& wrappedErrorList(void* data) { return *static_cast<nq::ErrorList**>(data); }

}  // namespace

const uft::StructDescriptor kErrorListWrapper = {
    sizeof(nq::ErrorList*),
    "ErrorListWrapper",
    [](const uft::StructDescriptor&, void* data) {
      if (nq::ErrorList* list = wrappedErrorList(data)) list->release();
    },
    [](const uft::StructDescriptor&, void* destination, const void* source) {
      nq::ErrorList* list = *static_cast<nq::ErrorList* const*>(source);
      wrappedErrorList(destination) = list;
      if (list) list->addRef();
    },
    [](const uft::StructDescriptor&, const void*) { return uft::String(""); },
    [](const uft::StructDescriptor&, void*, const uft::Value&, uft::Value*) { return false; },
    nullptr,
    nullptr,
    nullptr,
};

uft::Value wrapErrorList(nq::ErrorList* list) {
  if (!list) return uft::Value();
  uft::Value value;
  wrappedErrorList(value.newStruct(kErrorListWrapper)) = list;
  list->addRef();
  return value;
}

nq::ErrorList* unwrapErrorList(const uft::Value& value) {
  if (!value.isStruct(kErrorListWrapper)) return nullptr;
  return wrappedErrorList(value.structData());
}

}  // namespace hbb
