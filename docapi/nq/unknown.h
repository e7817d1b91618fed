// nq::Unknown: the root of the document API's objects that answer for
// optional interfaces by name (partitions, devices, documents, the unique
// file creator).
#pragma once

namespace nq {

class Unknown {
 public:
  virtual ~Unknown() = default;
  // The object seen as the named interface, or null when it does not
  // answer for it.
  virtual void* queryInterface(const char* name) = 0;
};

}  // namespace nq
