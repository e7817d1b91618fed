// 3D comments: which kind of 3D data the annotation carries, and the data
// streamed, decoded, to the document client under a file name chosen here.
// The system shows 3D annotations like any other comment; it does not
// render their content.
#include <algorithm>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/container_impl.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// The viewer writes the data into a file of this name: it must stay one
// plain file name whatever the prefix holds.
std::string plainFileNamePrefix(std::string_view prefix) {
  std::string out;
  for (const char c : prefix) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) continue;
    out += c;
  }
  if (out == "." || out == "..") out.clear();
  return out;
}

}  // namespace

nq::String PDF3DComment::exportDataToTempFile(const nq::String& key, const nq::String& prefix,
                                              std::int32_t index) {
  if (key.view().empty()) return nq::String("");
  return export3DFileDataToTempFile(prefix, index);
}

void PDF3DComment::loadProperties(uft::Dict& out) {
  using namespace nqdoc::prop;
  getRect(out);
  getProperty(out, kAuthor);
  getProperty(out, kModDate);
  out.set(uft::Value::fromInt(kIntent), getName("IT"));
  getProperty(out, kFlags);
  get3DSubtype(out);
}

void PDF3DComment::get3DSubtype(uft::Dict& out) {
  try {
    const std::string_view name =
        annotation_.GetDictionary("3DD").GetName("Subtype").GetBytes();
    out.set(uft::Value::fromInt(nqdoc::prop::k3DSubtype),
            name == "U3D" || name == "PRC" ? uft::String(name.data(), name.size())
                                           : uft::String(""));
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDF3DComment::get3DSubtype", kSeverityWarning);
  }
}

nq::String PDF3DComment::export3DFileDataToTempFile(const nq::String& prefix,
                                                    std::int32_t index) {
  try {
    nqdoc::DocumentClient* client = document_ ? document_->client() : nullptr;
    if (!client) return nq::String("");
    const store::Dictionary data = annotation_.GetDictionary("3DD");
    const std::string_view subtype = data.GetName("Subtype").GetBytes();
    const std::string plain = plainFileNamePrefix(prefix.view());
    std::string name;
    name.reserve(64);
    if (!plain.empty())
      name = plain + "$temp3D";
    else
      name = "temp3D" + std::to_string(index);
    if (subtype == "U3D")
      name += ".u3d";
    else if (subtype == "PRC")
      name += ".prc";
    else
      return nq::String("");
    const nq::String fileName(name.data(), name.size());
    client->portfolioFileDataBegin(fileName);
    mvk::transient_heap_scope scope;
    const mvk::owned_data_block_stream stream = data.payload().HasReplacedData()
                                                    ? data.OpenReplacedStream()
                                                    : data.OpenStream(true, nullptr);
    // Full chunks across the stream's blocks; the last may be shorter,
    // and a call of no bytes ends the data.
    std::uint8_t chunk[k3DChunkBytes];
    mvk::data_block block;
    std::uint64_t used = 0;
    bool atEnd = false;
    for (;;) {
      if (!client->shouldContinueOperation(nqdoc::kOperationPortfolioFileData))
        return nq::String("");
      std::size_t count = 0;
      while (count < k3DChunkBytes && !atEnd) {
        if (used == block.length) {
          block = stream->next_block();
          used = 0;
          if (block.empty()) {
            atEnd = true;
            break;
          }
        }
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(k3DChunkBytes - count, block.length - used));
        std::copy(block.data + used, block.data + used + n, chunk + count);
        count += n;
        used += n;
      }
      client->portfolioFileDataReceived(count ? chunk : nullptr, count);
      if (count == 0) return fileName;
    }
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDF3DComment::export3DFileDataToTempFile",
                           kSeverityError);
    return nq::String("");
  }
}

}  // namespace empdf
