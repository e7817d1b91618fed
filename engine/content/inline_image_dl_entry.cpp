#include "engine/content/inline_image_dl_entry.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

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
// does not read past the "E" of EI unless the data need more. What was
// handed out is consumed when the stream goes.
class InlineImageStream final : public mvk::data_block_stream {
 public:
  explicit InlineImageStream(data_io::BufferedStream& stream) : stream_(stream) {}
  ~InlineImageStream() override { stream_.Advance(last_); }

  mvk::data_block next_block() override {
    stream_.Advance(last_);
    last_ = 0;
    const std::uint8_t* p;
    const std::size_t n = stream_.Peek(p, 2);
    if (n == 0) return {};
    const std::uint8_t* e = std::find(p + 1, p + n, static_cast<std::uint8_t>('E'));
    last_ = static_cast<std::size_t>(e - p);
    std::size_t white = 0;
    while (white < last_ && store::HasClass(p[last_ - 1 - white], store::kWhiteSpace)) ++white;
    trailing_white_space_ = white == last_ ? trailing_white_space_ + white : white;
    return mvk::make_data_block_copy(p, last_);
  }
  void rewind() override {}
  bool at_end() override { return !stream_.EnsureAvailable(false); }

  // The white space that ends what was handed out so far.
  std::uint64_t trailing_white_space() const { return trailing_white_space_; }

 private:
  data_io::BufferedStream& stream_;
  std::size_t last_ = 0;
  std::uint64_t trailing_white_space_ = 0;
};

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
  const std::uint8_t* p;
  const bool leading_white_space =
      stream.Peek(p, 1) > 0 && store::HasClass(*p, store::kWhiteSpace);
  std::uint64_t trailing_white_space = 0;
  if (!unsupported_) {
    try {
      Decode(heap, stream, trailing_white_space);
    } catch (const mvk::unimplemented&) {
      unsupported_ = true;
    }
  }

  // The end: one stray byte may follow the data, then white space, then EI.
  const std::uint64_t data_end = stream.Position();
  if (stream.Peek(p, 1) == 0) throw mvk::corrupt_data();
  bool stray = false;
  if (!store::HasClass(*p, store::kWhiteSpace) && *p != 'E') {
    stream.AdvanceOne();
    stray = true;
  }
  const std::uint64_t white_start = stream.Position();
  stream.SkipWhileClass(store::kCharClasses, store::kWhiteSpace);
  const std::uint64_t white = stream.Position() - white_start;
  if (stream.Peek(p, 2) < 2 || p[0] != 'E' || p[1] != 'I') throw mvk::corrupt_data();
  const std::uint64_t before_ei = stream.Position();
  stream.Advance(2);
  const std::uint64_t white_before_ei =
      white + (stray || white_start != data_end ? 0 : trailing_white_space);
  data_length_ = before_ei - data_offset_ - std::min(white_before_ei, before_ei - data_offset_);
  // Data in ASCII start right after ID: one white-space byte there belongs
  // to ID, as it does before other data.
  if (leading_white_space && data_length_ > 0) {
    ++data_offset_;
    --data_length_;
  }
}

void InlineImageDLEntry::Decode(mvk::transient_heap& heap, data_io::BufferedStream& stream,
                                std::uint64_t& trailing_white_space) {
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
  const std::uint64_t total =
      mvk::checked_size_multiply(row_bytes_, static_cast<std::uint64_t>(height_));
  std::vector<std::uint8_t> samples;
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
    trailing_white_space = raw->trailing_white_space();
  }
  auto* copy = static_cast<std::uint8_t*>(heap.allocate_bytes(samples.size()));
  if (!samples.empty()) std::memcpy(copy, samples.data(), samples.size());
  samples_ = copy;
  sample_bytes_ = samples.size();
}

void InlineImageDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  if (!unsupported_) consumer.DoInlineImage(*this);
}

}  // namespace morvane::pdf::content
