// The data of stream objects: where they lie in the file, how long they
// are, and the chain that decrypts and decodes them, or encodes data held
// in memory for the file writer.
#include <algorithm>
#include <cstring>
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
#include "engine/store/char_classes.h"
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
      // An empty list gives the filter no parameters, as it does beside a
      // list of filters and in inline images (writers emit [] for "none").
      const Array list = parameters.AsArray();
      own = list.size() == 0 ? Object() : list.Get(0);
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

// How far past a stream's data its "endstream" may stand: an end of line and
// the spaces some writers add.
constexpr std::size_t kEndstreamSlack = 32;

// Whether "endstream" follows at an offset, after white space.
bool EndstreamAt(const std::shared_ptr<mvk::data_store>& file, std::uint64_t offset) {
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& stream =
      *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), file, offset);
  for (std::size_t i = 0; i < kEndstreamSlack && stream.EnsureAvailable(false); ++i) {
    const std::uint8_t* p;
    stream.Peek(p, 1);
    if (!HasClass(*p, kWhiteSpace)) break;
    stream.AdvanceOne();
  }
  const std::uint8_t* p;
  return stream.Peek(p, 9) >= 9 && std::memcmp(p, "endstream", 9) == 0;
}

// The offset of the first "endstream" at or after an offset.
std::optional<std::uint64_t> FindEndstream(const std::shared_ptr<mvk::data_store>& file,
                                           std::uint64_t offset) {
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& stream =
      *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), file, offset);
  if (!data_io::FindStringForward("endstream", stream, std::numeric_limits<std::uint64_t>::max()))
    return std::nullopt;
  return stream.Position() - 9;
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
  Store& store = *owner->store();
  const std::shared_ptr<mvk::data_store>& file = store.data();
  const std::uint64_t start = container.stream_position();
  // What Length says, when it says a number of bytes; else why not.
  std::optional<std::uint64_t> length;
  std::string fault;
  try {
    const Object value = Get("Length");
    if (value.IsNull()) {
      fault = "no Length";
    } else if (value.GetKind() != ObjectKind::kInteger &&
               value.GetKind() != ObjectKind::kInteger64) {
      fault = "a Length that is not a number";
    } else if (value.GetInteger64() < 0) {
      fault = "a negative Length";
    } else {
      length = static_cast<std::uint64_t>(value.GetInteger64());
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    fault = "a Length that cannot be read";
  }
  std::uint64_t end = 0;
  if (length) {
    end = mvk::checked_offset_add(start, *length);
    // Length is right when "endstream" follows the data it gives.
    if (end <= store.file_length() && EndstreamAt(file, end))
      return mvk::make_data_store_stream(mvk::make_shared_subrange_data_store(file, start, end));
    fault = "Length " + std::to_string(*length) + " is wrong";
  }
  // As other readers do, the data end at the next "endstream".
  const std::optional<std::uint64_t> keyword = FindEndstream(file, start);
  if (keyword) {
    owner->store()->NoteRepair(owner->reference(),
                               "stream: " + fault + "; its data end at endstream, " +
                                   std::to_string(*keyword - start) + " bytes");
    end = *keyword;
  } else if (!length) {
    throw mvk::corrupt_data();
  }
  // Without any "endstream", Length stands, cut at the end of the file.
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
