// The decoded data of a stream the colour layer reads (lookup tables,
// sampled functions, calculator programs): the data an edit gave it in the
// current version, else the file's data through its filters.
#pragma once

#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::pdfcolor {

inline mvk::owned_data_block_stream OpenDecodedData(const store::Dictionary& stream) {
  if (stream.payload().HasReplacedData()) return stream.OpenReplacedStream();
  return stream.OpenStream(true, nullptr);
}

}  // namespace morvane::pdf::pdfcolor
