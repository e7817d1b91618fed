// hbb::SimpleErrorList: the document's list of the distinct error texts it
// met, newest last. Adding a text already listed moves it to the end and
// reports it as not new; a new text is counted by its first letter (F, E
// or W; texts of other letters are kept and counted nowhere). The
// reference count is plain: the document and the viewer use the list from
// one thread.
//
// An error list travels inside a uft value as an "ErrorListWrapper"
// struct, which holds one reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "docapi/nq/error_list.h"
#include "docapi/uft/value.h"

namespace hbb {

class SimpleErrorList final : public nq::ErrorList {
 public:
  // Starts without references: the creator takes its own.
  SimpleErrorList();

  void addRef() override { ++references_; }
  void release() override;
  std::size_t getCount() const override { return entries_.size(); }
  nq::String getString(std::size_t index) const override;
  bool hasFatalErrors() const override { return fatalErrors_ != 0; }
  bool hasErrors() const override { return errors_ != 0; }
  bool hasWarnings() const override { return warnings_ != 0; }
  void clear() override;

  // True when the text was not listed yet.
  bool add(const nq::String& text);

 private:
  ~SimpleErrorList() override = default;

  std::int32_t warnings_ = 0;
  std::int32_t errors_ = 0;
  std::int32_t fatalErrors_ = 0;
  std::vector<nq::String> entries_;
  std::int32_t references_ = 0;
};

// The "ErrorListWrapper" struct type and a value holding a list (one more
// reference); null for a null list.
extern const uft::StructDescriptor kErrorListWrapper;
uft::Value wrapErrorList(nq::ErrorList* list);
// The list a wrapper value holds, or null.
nq::ErrorList* unwrapErrorList(const uft::Value& value);

}  // namespace hbb
