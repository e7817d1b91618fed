// The data of stream objects: where they lie in the file, how long they
// are, and the chain that decrypts and decodes them, or encodes data held
// in memory for the file writer.
#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/filter_chain.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/foundation/data_io/subrange_data_store.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/dictionary_decode_parameters.h"
#include "engine/store/indirect_object.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {
namespace {

// One stage of a Filter chain: the filter's name and its parameters (null
// for none).
struct FilterStep {
  Object name;
  Object parameters;

  bool IsCrypt() const { return name.GetBytes() == "Crypt"; }
};

// Filter and DecodeParms as stages; an empty chain when there is no filter.
std::vector<FilterStep> FilterSteps(const Dictionary& stream, bool accept_abbreviations) {
  const Object filter = stream.GetImageEntry(ImageEntry::kFilter, accept_abbreviations);
  if (filter.IsNull()) return {};
  const Object parameters = stream.GetImageEntry(ImageEntry::kDecodeParms, accept_abbreviations);
  std::vector<FilterStep> steps;
  if (filter.GetKind() == ObjectKind::kName) {
    Object own = parameters;
    if (parameters.GetKind() == ObjectKind::kArray) {
      const Array list = parameters.AsArray();
      if (list.size() == 0) throw mvk::corrupt_data();
      own = list.Get(0);
    }
    steps.push_back({filter, own});
  } else if (filter.GetKind() == ObjectKind::kArray) {
    const Array filters = filter.AsArray();
    std::optional<Array> list;
    if (!parameters.IsNull()) {
      list = parameters.AsArray();
      if (list->size() != 0 && list->size() != filters.size()) throw mvk::corrupt_data();
    }
    for (std::size_t i = 0; i < filters.size(); ++i)
      steps.push_back(
          {filters.Get(i).AsName(), list && list->size() != 0 ? list->Get(i) : Object()});
  } else {
    throw mvk::corrupt_data();
  }
  return steps;
}

// A stream the document's default decryption leaves alone: metadata of a
// document that keeps its metadata in the clear, and cross-reference
// streams, which are never encrypted.
bool StoredInTheClear(const Dictionary& stream, const security::Decrypter& decrypter) {
  const Object type = stream.Get("Type");
  if (type.GetKind() != ObjectKind::kName) return false;
  return type.GetBytes() == "XRef" ||
         (type.GetBytes() == "Metadata" && !decrypter.EncryptsMetadata());
}

mvk::owned_data_block_stream ApplyFilter(mvk::owned_data_block_stream data, const FilterStep& step,
                                         bool accept_abbreviations, render::ImageStream** image) {
  std::optional<DictionaryDecodeParameters> own;
  if (!step.parameters.IsNull()) own.emplace(step.parameters.AsDictionary());
  const std::string_view name = step.name.GetBytes();
  const data_io::DecodeParameters* const parameters = own ? &*own : nullptr;
  return data_io::ApplyFilters(std::move(data), std::span<const std::string_view>(&name, 1),
                               std::span<const data_io::DecodeParameters* const>(&parameters, 1),
                               accept_abbreviations, image);
}

// The file's data through the decryption and, with decode, the filters of
// the chain; without decode the chain stops at its first decode filter.
mvk::owned_data_block_stream OpenThroughChain(const Dictionary& stream, bool accept_abbreviations,
                                              render::ImageStream** image, bool decode) {
  mvk::owned_data_block_stream data = stream.OpenRawStream();
  IndirectObject* owner = stream.indirect_object();
  security::Decrypter* const decrypter = owner ? owner->decrypter() : nullptr;
  const std::vector<FilterStep> steps = FilterSteps(stream, accept_abbreviations);
  if (decrypter && std::none_of(steps.begin(), steps.end(), std::mem_fn(&FilterStep::IsCrypt)) &&
      !StoredInTheClear(stream, *decrypter))
    data = decrypter->DecryptStream(std::move(data));
  for (const FilterStep& step : steps) {
    // Without a decrypter, Crypt is a filter the decoding table lacks
    // (mvk::unimplemented).
    if (decrypter && step.IsCrypt())
      data = decrypter->DecryptWithCryptFilter(std::move(data), step.parameters);
    else if (decode)
      data = ApplyFilter(std::move(data), step, accept_abbreviations, image);
    else
      break;
  }
  return data;
}

}  // namespace

mvk::owned_data_block_stream Dictionary::OpenRawStream() const {
  const ContainerImpl& container = payload();
  if (mvk::unowned_memory_data_store* copied = container.copied_data()) {
    // Exactly the stream's bytes: Length has nothing to cut. The stream
    // reads a copy of its own, since it outlives the handle.
    const mvk::data_block block = copied->get_block(0);
    return mvk::make_data_store_stream(
        mvk::make_engine_shared<mvk::owned_memory_data_store>(block.data, block.length));
  }
  IndirectObject* owner = indirect_object();
  if (!container.HasStream() || !owner || !owner->store() || !owner->store()->data())
    throw mvk::corrupt_data();
  const std::shared_ptr<mvk::data_store>& file = owner->store()->data();
  const std::uint64_t start = container.stream_position();
  std::uint64_t end;
  const Object length = Get("Length");
  if (!length.IsNull()) {
    const std::int64_t value = length.GetInteger64();
    if (value < 0) throw mvk::corrupt_data();
    end = mvk::checked_offset_add(start, static_cast<std::uint64_t>(value));
  } else {
    // No length to trust: the data run up to the next "endstream".
    mvk::transient_heap_scope scope;
    data_io::BufferedDataStore& stream =
        *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), file, start);
    if (!data_io::FindStringForward("endstream", stream, std::numeric_limits<std::uint64_t>::max()))
      throw mvk::corrupt_data();
    end = stream.Position() - 9;
  }
  return mvk::make_data_store_stream(mvk::make_shared_subrange_data_store(file, start, end));
}

mvk::owned_data_block_stream Dictionary::OpenStream(bool accept_abbreviations,
                                                    render::ImageStream** image) const {
  return OpenThroughChain(*this, accept_abbreviations, image, true);
}

mvk::owned_data_block_stream Dictionary::OpenDecryptedStream() const {
  return OpenThroughChain(*this, true, nullptr, false);
}

mvk::owned_data_block_stream Dictionary::OpenEncodedReplacedStream(
    bool accept_abbreviations) const {
  mvk::owned_data_block_stream data = OpenReplacedStream();
  const Object filter = GetImageEntry(ImageEntry::kFilter, accept_abbreviations);
  const Object parameters = GetImageEntry(ImageEntry::kDecodeParms, accept_abbreviations);
  Object name, own = parameters;
  if (filter.GetKind() == ObjectKind::kName) {
    name = filter;
    if (parameters.GetKind() == ObjectKind::kArray) {
      const Array list = parameters.AsArray();
      if (list.size() == 0) throw mvk::corrupt_data();
      own = list.Get(0);
    }
  } else if (filter.GetKind() == ObjectKind::kArray) {
    const Array filters = filter.AsArray();
    if (filters.size() == 0) return data;
    if (filters.size() > 1) throw mvk::unimplemented();
    name = filters.Get(0).AsName();
  } else if (filter.IsNull()) {
    return data;
  } else {
    throw mvk::corrupt_data();
  }
  const data_io::FilterRow* row = data_io::FindFilter(name.GetBytes(), accept_abbreviations, true);
  if (!row) throw mvk::unimplemented();
  std::optional<DictionaryDecodeParameters> encoder_parameters;
  if (!own.IsNull()) encoder_parameters.emplace(own.AsDictionary());
  return row->factory(std::move(data), encoder_parameters ? &*encoder_parameters : nullptr,
                      accept_abbreviations, nullptr);
}

std::vector<std::string> Dictionary::GetFilterNames() const {
  const Object filter = Get("Filter");
  std::vector<std::string> names;
  if (filter.GetKind() == ObjectKind::kName) {
    names.emplace_back(filter.GetBytes());
  } else if (filter.GetKind() == ObjectKind::kArray) {
    for (const Object& element : filter.AsArray()) names.emplace_back(element.AsName().GetBytes());
  } else if (!filter.IsNull()) {
    throw mvk::corrupt_data();
  }
  return names;
}

}  // namespace morvane::pdf::store
