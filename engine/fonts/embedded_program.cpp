#include "engine/fonts/embedded_program.h"

#include <new>

#include "engine/fonts/cff.h"
#include "engine/fonts/font_collection.h"
#include "engine/fonts/truetype.h"
#include "engine/fonts/type1.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/data_store_from_data_block_stream.h"
#include "engine/store/container_impl.h"

namespace morvane::pdf::text {

mvk::owned_data_block_stream OpenDecodedStream(const store::Dictionary& stream) {
  if (stream.payload().HasReplacedData()) return stream.OpenReplacedStream();
  return stream.OpenStream(true, nullptr);
}

std::shared_ptr<mvk::data_store> OpenStreamData(const store::Dictionary& stream) {
  return mvk::make_shared_data_store_from_data_block_stream(OpenDecodedStream(stream));
}

namespace {

std::shared_ptr<fonts::Font> ReadEmbeddedProgram(MorvaneContext& context,
                                                 const store::Dictionary& descriptor,
                                                 const store::Dictionary& stream) {
  std::shared_ptr<mvk::data_store> data = OpenStreamData(stream);
  mvk::transient_heap_scope scope;
  // A collection's face: the one the descriptor names, else its first.
  const store::Object name = descriptor.Get("FontName");
  if (std::shared_ptr<mvk::data_store> face = fonts::parsers::ChooseCollectionFace(
          data, name.GetKind() == store::ObjectKind::kName ? name.GetBytes() : std::string_view()))
    data = std::move(face);
  switch (fonts::parsers::DetectFontFileKind(data)) {
    case fonts::parsers::FontFileKind::kCff: {
      // A bare CID-keyed program finds a CID's glyph through its charset.
      // Inside an OpenType wrapper CIDs are glyph indexes: producers that
      // embed the wrapper write the indexes its tables use. A name-keyed
      // program under a CIDFont takes the CID as its glyph index either way.
      const bool bare = fonts::parsers::CffReader(scope.heap(), data).ReadU8() == 1;
      return mvk::make_engine_shared<fonts::parsers::CFF>(context, std::move(data), !bare);
    }
    case fonts::parsers::FontFileKind::kType1:
      return mvk::make_engine_shared<fonts::parsers::Type1>(context, std::move(data));
    case fonts::parsers::FontFileKind::kTrueType:
      return mvk::make_engine_shared<fonts::parsers::TrueType>(context, std::move(data));
    case fonts::parsers::FontFileKind::kUnknown:
      break;
  }
  return nullptr;
}

}  // namespace

EmbeddedProgram LoadEmbeddedProgram(MorvaneContext& context, const store::Dictionary& descriptor,
                                    bool cid_keyed) {
  EmbeddedProgram result;
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
    const store::Object value = descriptor.Get(key);
    if (value.GetKind() != store::ObjectKind::kDictionary) continue;
    const store::Dictionary stream = value.AsDictionary();
    if (!stream.payload().HasStream() && !stream.payload().HasReplacedData()) continue;
    std::shared_ptr<fonts::Font> program;
    try {
      program = ReadEmbeddedProgram(context, descriptor, stream);
    } catch (const mvk::corrupt_data&) {
    } catch (const mvk::unimplemented&) {
      // A filter this system lacks: the program cannot be had.
    } catch (const std::overflow_error&) {
    } catch (const std::bad_alloc&) {
      // A filtered stream may decode to far more than the file holds.
      if (stream.GetFilterNames().empty()) throw;
    }
    if (program && program->IsUsable() && (cid_keyed || program->CanMapCodes())) {
      result.program = std::move(program);
      return result;
    }
    result.rejected = true;
  }
  return result;
}

}  // namespace morvane::pdf::text
