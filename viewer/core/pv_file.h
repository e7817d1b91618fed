// The file a document shows, as the viewer's core asks of it (the file
// model implements it).
#pragma once

#include "docapi/nq/string.h"

namespace folivo {

class PVFile {
 public:
  virtual ~PVFile() = default;
  virtual nq::String getFilePath() const = 0;
  // Opened out of another PDF (an attachment of a portfolio).
  virtual bool isAttachment() const = 0;
  virtual bool isWritable() const = 0;
};

}  // namespace folivo
