// nqio::UniqueFileCreator: the result of a partition's createUniqueFile,
// handed to the partition client's done. Asked for "URL" it answers the
// created file's URL (NUL-terminated), or null when nothing was created.
#pragma once

#include <cstring>

#include "docapi/nq/string.h"
#include "docapi/nq/unknown.h"

namespace nqio {

class UniqueFileCreator final : public nq::Unknown {
 public:
  void* queryInterface(const char* name) override {
    if (std::strcmp(name, "URL") != 0 || url_.isNull()) return nullptr;
    return const_cast<char*>(url_.c_str());
  }
  const nq::String& url() const { return url_; }
  void setURL(const nq::String& url) { url_ = url; }

 private:
  nq::String url_;
};

}  // namespace nqio
