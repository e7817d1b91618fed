#include "engine/content/inline_image_dl_entry.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/content/content_parser.h"
#include "engine/content/content_resources.h"
#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/data_block.h"
#include "engine/foundation/data_io/decode_parameters.h"
#include "engine/foundation/data_io/filter_chain.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/content_stream_container.h"

namespace morvane::pdf::content {

namespace {

using store::ImageEntry;
using store::ObjectKind;

// Decoding a large image shares the engine with the other engine threads.
constexpr std::int32_t kRowCharge = 100000;
// An inline image keeps at most this many bytes of samples: its
// dictionary may claim any size, and its filters may inflate a few bytes
// of content into as many as it claims.
constexpr std::uint64_t kMaxSampleBytes = std::uint64_t{1} << 26;

// Components of the colour-space families that an array names.
std::int32_t FamilyComponents(std::string_view family) {
  if (family == "DeviceGray" || family == "G" || family == "CalGray" || family == "Indexed" ||
      family == "I" || family == "Separation")
    return 1;
  if (family == "DeviceRGB" || family == "RGB" || family == "CalRGB" || family == "Lab") return 3;
  if (family == "DeviceCMYK" || family == "CMYK" || family == "CalCMYK") return 4;
  return 0;
}

// A colour space of the document (a ColorSpace resource).
std::int32_t StoreColorSpaceComponents(const store::Object& space) {
  if (space.GetKind() == ObjectKind::kName) {
    const std::int32_t n = FamilyComponents(space.GetValue().bytes->view());
    if (n == 0 || space.GetValue().bytes->view() == "Indexed") throw mvk::corrupt_data();
    return n;
  }
  const store::Array array = space.AsArray();
  if (array.size() == 0) throw mvk::corrupt_data();
  const std::string_view family = array.GetName(0).GetValue().bytes->view();
  if (family == "ICCBased") return array.GetDictionary(1).GetRequiredInteger("N");
  if (family == "DeviceN") return static_cast<std::int32_t>(array.GetArray(1).size());
  const std::int32_t n = FamilyComponents(family);
  if (n == 0) throw mvk::corrupt_data();
  return n;
}

// The parameters of one filter, read from an inline image's DecodeParms.
class InlineDecodeParameters final : public data_io::DecodeParameters {
 public:
  explicit InlineDecodeParameters(const ContentStreamContainer& dictionary)
      : dictionary_(dictionary) {}

  std::int32_t GetInteger(std::string_view key, std::int32_t default_value) const override {
    const ParserOperand* value = dictionary_.Find(key);
    if (!value || value->kind == ObjectKind::kNull) return default_value;
    return value->GetInteger();
  }
  bool GetBool(std::string_view key, bool default_value) const override {
    const ParserOperand* value = dictionary_.Find(key);
    if (!value || value->kind == ObjectKind::kNull) return default_value;
    if (value->kind != ObjectKind::kBoolean) throw mvk::corrupt_data();
    return value->boolean != 0;
  }
  std::optional<std::int32_t> GetImageEntryInteger(std::string_view key,
                                                   bool accept_abbreviations) const override {
    for (const store::InlineImageAbbreviation& row : store::kInlineImageAbbreviations) {
      if (row.name != key) continue;
      for (auto it = dictionary_.begin(); !(it == dictionary_.end()); it = it + 2) {
        if (it + 1 == dictionary_.end()) break;
        if (it->kind != ObjectKind::kName) throw mvk::corrupt_data();
        const std::string_view k = it->bytes->view();
        if (k == row.name || (accept_abbreviations && k == row.abbreviation)) {
          const ParserOperand& value = *(it + 1);
          if (value.kind == ObjectKind::kNull) return std::nullopt;
          return value.GetInteger();
        }
      }
      return std::nullopt;
    }
    return GetInteger(key, 0);
  }

 private:
  const ContentStreamContainer& dictionary_;
};

// The content stream from the image's first data byte on, as blocks that
// each end before an "E" other than their first byte, so that decoding
// does not read past the "E" of EI unless the data need more. Nothing is
// consumed: the entry decides afterwards where the data ended.
class InlineImageStream final : public mvk::data_block_stream {
 public:
  explicit InlineImageStream(data_io::BufferedStream& stream) : stream_(stream) {}

  mvk::data_block next_block() override {
    const std::uint8_t* p;
    // The window doubles, so that joining blocks copies each byte a few
    // times, not once per block handed out.
    const std::size_t n = stream_.Peek(p, handed_ + std::max(kPeek, handed_));
    if (n <= handed_) return {};
    const std::uint8_t* from = p + handed_;
    const std::uint8_t* e = std::find(from + 1, p + n, static_cast<std::uint8_t>('E'));
    const std::size_t length = static_cast<std::size_t>(e - from);
    handed_ += length;
    return mvk::make_data_block_copy(from, length);
  }
  void rewind() override {}
  bool at_end() override {
    const std::uint8_t* p;
    return stream_.Peek(p, handed_ + 1) <= handed_;
  }

  // How many bytes were handed out.
  std::size_t handed() const { return handed_; }

 private:
  static constexpr std::size_t kPeek = 4096;
  data_io::BufferedStream& stream_;
  std::size_t handed_ = 0;
};

// Where EI begins when it follows the data at `end` as written: one stray
// byte may come first, then white space; none when something else does.
std::optional<std::size_t> EIAfter(const std::uint8_t* p, std::size_t n, std::size_t end) {
  if (end < n && !store::HasClass(p[end], store::kWhiteSpace) && p[end] != 'E') ++end;
  while (end < n && store::HasClass(p[end], store::kWhiteSpace)) ++end;
  if (end + 1 < n && p[end] == 'E' && p[end + 1] == 'I') return end;
  return std::nullopt;
}

// The first EI after white space and before white space, a delimiter or
// the end: where the data end when decoding cannot tell (a decoder that
// reads all of its source, an unsupported filter).
std::optional<std::size_t> FirstDelimitedEI(const std::uint8_t* p, std::size_t n) {
  for (std::size_t k = 1; k + 1 < n; ++k) {
    if (p[k] == 'E' && p[k + 1] == 'I' && store::HasClass(p[k - 1], store::kWhiteSpace) &&
        (k + 2 == n || store::HasClass(p[k + 2], store::kTokenEnd)))
      return k;
  }
  return std::nullopt;
}

}  // namespace

std::int32_t InlineImageComponents(const ParserOperand& color_space,
                                   const std::optional<store::Dictionary>& resources) {
  if (color_space.kind == ObjectKind::kName) {
    const std::string_view name = color_space.bytes->view();
    const std::int32_t n = FamilyComponents(name);
    if (n != 0 && name != "Indexed" && name != "I") return n;
    if (!resources) throw mvk::corrupt_data();
    const std::optional<store::Dictionary> spaces = resources->GetOptionalDictionary("ColorSpace");
    if (!spaces) throw mvk::corrupt_data();
    const store::Object space = spaces->Get(name);
    if (space.IsNull()) throw mvk::corrupt_data();
    return StoreColorSpaceComponents(space);
  }
  const ContentStreamContainer& array = color_space.GetArray();
  if (array.size() == 0) throw mvk::corrupt_data();
  const std::string_view family = array.begin()->GetName().view();
  if (family == "ICCBased" || family == "DeviceN") throw mvk::unimplemented();
  const std::int32_t n = FamilyComponents(family);
  if (n == 0) throw mvk::corrupt_data();
  return n;
}

InlineImageDLEntry::InlineImageDLEntry(mvk::transient_heap& heap, const ParserOperand& dictionary,
                                       data_io::BufferedStream& stream,
                                       const std::optional<store::Dictionary>& resources)
    : dictionary_(CopyOperand(dictionary, heap)) {
  const ContentStreamContainer& entries = dictionary.GetDictionary();
  auto entry = [&](ImageEntry row) { return entries.FindImageEntry(row, true); };
  auto required_integer = [&](ImageEntry row) {
    const ParserOperand* value = entry(row);
    if (!value) throw mvk::corrupt_data();
    return value->GetInteger();
  };
  width_ = required_integer(ImageEntry::kWidth);
  height_ = required_integer(ImageEntry::kHeight);
  if (width_ < 0 || height_ < 0) throw std::overflow_error("");
  if (const ParserOperand* mask = entry(ImageEntry::kImageMask);
      mask && mask->kind != ObjectKind::kNull) {
    if (mask->kind != ObjectKind::kBoolean) throw mvk::corrupt_data();
    image_mask_ = mask->boolean != 0;
  }
  if (!image_mask_) {
    bits_per_component_ = required_integer(ImageEntry::kBitsPerComponent);
    const ParserOperand* space = entry(ImageEntry::kColorSpace);
    if (!space) throw mvk::corrupt_data();
    const std::int32_t b = bits_per_component_;
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16) throw mvk::corrupt_data();
    try {
      components_ = InlineImageComponents(*space, resources);
    } catch (const mvk::unimplemented&) {
      unsupported_ = true;
    }
  }
  row_bytes_ = (mvk::checked_size_multiply(
                    mvk::checked_size_multiply(static_cast<std::uint64_t>(width_),
                                               static_cast<std::uint64_t>(components_)),
                    static_cast<std::uint64_t>(bits_per_component_)) +
                7) /
               8;

  data_offset_ = stream.Position();
  std::size_t handed = 0;
  if (!unsupported_) {
    try {
      handed = Decode(heap, stream);
    } catch (const mvk::unimplemented&) {
      unsupported_ = true;
    }
  }

  // The end: EI after the bytes decoding took (a stray byte and white
  // space between), else the first EI that stands as a keyword.
  const std::uint8_t* p;
  std::size_t n = stream.Peek(p, handed + 4096);
  std::optional<std::size_t> ei;
  if (!unsupported_) ei = EIAfter(p, n, handed);
  for (std::size_t window = std::max<std::size_t>(n, 4096); !ei;) {
    ei = FirstDelimitedEI(p, n);
    if (ei || n < window || window > data_io::kMaxJoinedRun) break;
    window *= 2;
    n = stream.Peek(p, window);
  }
  if (!ei) throw mvk::corrupt_data();
  std::size_t begin = 0, end = *ei;
  while (end > begin && store::HasClass(p[end - 1], store::kWhiteSpace)) --end;
  // Data in ASCII start right after ID: a white-space byte there belongs
  // to ID, as it does before other data.
  if (end > begin && InlineImageDataFollowAtOnce(entries) &&
      store::HasClass(p[begin], store::kWhiteSpace))
    ++begin;
  data_offset_ += begin;
  data_length_ = end - begin;
  stream.Advance(*ei + 2);
}

std::size_t InlineImageDLEntry::Decode(mvk::transient_heap& heap,
                                       data_io::BufferedStream& stream) {
  const ContentStreamContainer& entries = dictionary_.GetDictionary();
  std::vector<std::string_view> filters;
  std::vector<const ParserOperand*> parameter_values;
  const ParserOperand* filter = entries.FindImageEntry(ImageEntry::kFilter, true);
  const ParserOperand* parms = entries.FindImageEntry(ImageEntry::kDecodeParms, true);
  if (parms && parms->kind == ObjectKind::kNull) parms = nullptr;
  if (filter && filter->kind == ObjectKind::kName) {
    filters.push_back(filter->bytes->view());
    parameter_values.push_back(parms && parms->kind == ObjectKind::kArray
                                   ? (parms->container->size() ? &*parms->container->begin()
                                                               : nullptr)
                                   : parms);
  } else if (filter && filter->kind == ObjectKind::kArray) {
    if (parms && (parms->kind != ObjectKind::kArray ||
                  parms->container->size() != filter->container->size()))
      throw mvk::corrupt_data();
    auto parm = parms ? parms->container->begin() : ContentStreamContainer::iterator();
    for (const ParserOperand& name : *filter->container) {
      filters.push_back(name.GetName().view());
      parameter_values.push_back(parms ? &*parm : nullptr);
      if (parms) ++parm;
    }
  } else if (filter && filter->kind != ObjectKind::kNull) {
    throw mvk::corrupt_data();
  }

  std::vector<InlineDecodeParameters> parameter_records;
  parameter_records.reserve(parameter_values.size());
  std::vector<const data_io::DecodeParameters*> parameters;
  for (const ParserOperand* value : parameter_values) {
    if (!value || value->kind == ObjectKind::kNull) {
      parameters.push_back(nullptr);
      continue;
    }
    parameters.push_back(&parameter_records.emplace_back(value->GetDictionary()));
  }
  for (std::string_view name : filters) {
    if (name == "JBIG2Decode") throw mvk::corrupt_data();
  }

  // The samples grow with what the data give, never to a size only the
  // dictionary claims.
  const std::uint64_t total = std::min(
      mvk::checked_size_multiply(row_bytes_, static_cast<std::uint64_t>(height_)), kMaxSampleBytes);
  std::vector<std::uint8_t> samples;
  std::size_t handed = 0;
  {
    auto source = mvk::make_engine_unique<InlineImageStream>(stream);
    InlineImageStream* raw = source.get();
    mvk::owned_data_block_stream data =
        data_io::ApplyFilters(std::move(source), filters, parameters, true, nullptr);
    TimeSliceBudget* budget = GetTimeSliceBudget();
    while (samples.size() < total) {
      const mvk::data_block block = data->next_block();
      if (block.empty()) break;
      const std::uint64_t take = std::min<std::uint64_t>(block.length, total - samples.size());
      samples.insert(samples.end(), block.data, block.data + take);
      ConsumeTimeSlice(budget, kRowCharge);
    }
    handed = raw->handed();
  }
  auto* copy = static_cast<std::uint8_t*>(heap.allocate_bytes(samples.size()));
  if (!samples.empty()) std::memcpy(copy, samples.data(), samples.size());
  samples_ = copy;
  sample_bytes_ = samples.size();
  return handed;
}

void InlineImageDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  if (!unsupported_) consumer.DoInlineImage(*this);
}

}  // namespace morvane::pdf::content
