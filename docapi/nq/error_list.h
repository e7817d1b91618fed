// nq::ErrorList: the texts of the problems a document met, as the viewer
// reads them after the document told it that the list changed. Each text
// is one coded line ("E_PDF_... url detail") whose first letter gives its
// severity: F fatal, E error, W warning, M message. Lists are reference
// counted: whoever hands one out takes a reference for the receiver, who
// releases it.
#pragma once

#include <cstddef>

#include "docapi/nq/string.h"

namespace nq {

class StringList {
 public:
  virtual void addRef() = 0;
  // Dropping the last reference destroys the list.
  virtual void release() = 0;
  virtual std::size_t getCount() const = 0;
  // A copy of the entry; the null string past the end.
  virtual String getString(std::size_t index) const = 0;

 protected:
  virtual ~StringList() = default;
};

class ErrorList : public StringList {
 public:
  virtual bool hasFatalErrors() const = 0;
  virtual bool hasErrors() const = 0;
  virtual bool hasWarnings() const = 0;
  virtual void clear() = 0;
};

}  // namespace nq
