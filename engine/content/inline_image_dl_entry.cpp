#include "engine/content/inline_image_dl_entry.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/content/content_parser.h"
#include "engine/content/content_resources.h"
#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap_scope.h"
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

// The view of a colour-space array written inline in a content stream:
// it holds no document objects.
class InlineColorSpaceArray final : public pdfcolor::CSArrayBase {
 public:
  explicit InlineColorSpaceArray(const ContentStreamContainer& array) : array_(array) {}

  std::string_view GetName(std::size_t i) const override { return At(i).GetName().view(); }
  std::int32_t GetInteger(std::size_t i) const override { return At(i).GetInteger(); }
  std::unique_ptr<pdfcolor::CSArrayBase> GetArray(std::size_t i) const override {
    return std::make_unique<InlineColorSpaceArray>(At(i).GetArray());
  }
  std::string_view GetArrayName(std::size_t i, std::size_t j) const override {
    return InlineColorSpaceArray(At(i).GetArray()).GetName(j);
  }
  std::size_t GetArrayLength(std::size_t i) const override { return At(i).GetArray().size(); }
  ObjectKind GetKind(std::size_t i) const override { return At(i).kind; }
  std::size_t GetLength() const override { return array_.size(); }
  store::Object GetObject(std::size_t) const override { throw mvk::corrupt_data(); }
  store::Array GetStoreArray() const override { throw mvk::corrupt_data(); }
  std::string_view GetString(std::size_t i) const override { return At(i).GetString().view(); }

 private:
  const ParserOperand& At(std::size_t i) const {
    if (i >= array_.size()) throw mvk::corrupt_data();
    return *(array_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const ContentStreamContainer& array_;
};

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
// consumed: the entry decides afterwards where the data ended. With
// `stop_at_keyword` the data end at the first EI standing as a keyword.
class InlineImageStream final : public mvk::data_block_stream {
 public:
  InlineImageStream(data_io::BufferedStream& stream, bool stop_at_keyword)
      : stream_(stream), stop_at_keyword_(stop_at_keyword) {}

  mvk::data_block next_block() override {
    if (stopped_) return {};
    const std::uint8_t* p;
    // The window doubles, so that joining blocks copies each byte a few
    // times, not once per block handed out.
    const std::size_t n = stream_.Peek(p, handed_ + std::max(kPeek, handed_));
    if (n <= handed_) return {};
    // Every "E" begins a block, so the first keyword EI is met here.
    if (stop_at_keyword_ && IsKeywordEI(p, n, handed_)) {
      stopped_ = true;
      return {};
    }
    const std::uint8_t* from = p + handed_;
    const std::uint8_t* e = std::find(from + 1, p + n, static_cast<std::uint8_t>('E'));
    const std::size_t length = static_cast<std::size_t>(e - from);
    last_block_ = handed_;
    handed_ += length;
    return mvk::make_data_block_copy(from, length);
  }
  void rewind() override {}
  bool at_end() override {
    const std::uint8_t* p;
    return stopped_ || stream_.Peek(p, handed_ + 1) <= handed_;
  }

  // How many bytes were handed out; where the last block began.
  std::size_t handed() const { return handed_; }
  std::size_t last_block() const { return last_block_; }

  // Whether EI at `k` stands as a keyword: after white space (or first,
  // as the first byte follows the white space after ID) and before white
  // space, a delimiter or the end.
  static bool IsKeywordEI(const std::uint8_t* p, std::size_t n, std::size_t k) {
    return k + 1 < n && p[k] == 'E' && p[k + 1] == 'I' &&
           (k == 0 || store::HasClass(p[k - 1], store::kWhiteSpace)) &&
           (k + 2 == n || store::HasClass(p[k + 2], store::kTokenEnd));
  }

 private:
  static constexpr std::size_t kPeek = 4096;
  data_io::BufferedStream& stream_;
  bool stop_at_keyword_;
  bool stopped_ = false;
  std::size_t handed_ = 0;
  std::size_t last_block_ = 0;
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
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (InlineImageStream::IsKeywordEI(p, n, k)) return k;
  }
  return std::nullopt;
}

}  // namespace

pdfcolor::ColorSpaceInfo ResolveInlineImageColorSpace(
    const ParserOperand& color_space, const std::optional<store::Dictionary>& resources,
    std::int64_t bits_per_component) {
  MorvaneContext& engine = GetMorvaneContext();
  const bool sixteen = bits_per_component == 16;
  pdfcolor::ColorSpaceInfo info;
  if (color_space.kind == ObjectKind::kName) {
    info = pdfcolor::MakeColorSpace(engine, color_space.bytes->view(), resources, nullptr, true,
                                    true, nullptr, 0, sixteen);
  } else if (color_space.kind == ObjectKind::kArray) {
    const InlineColorSpaceArray array(color_space.GetArray());
    if (array.GetLength() == 0 || array.GetKind(0) != ObjectKind::kName) throw mvk::corrupt_data();
    info = pdfcolor::MakeColorSpace(engine, array.GetName(0), resources, nullptr, true, true,
                                    &array, 0, sixteen);
  } else {
    throw mvk::corrupt_data();
  }
  if (info.kind != pdfcolor::kOrdinarySpace && info.kind != pdfcolor::kIndexedSpace)
    throw mvk::corrupt_data();
  return info;
}

InlineImageDLEntry::InlineImageDLEntry(mvk::transient_heap& heap, const ParserOperand& dictionary,
                                       data_io::BufferedStream& stream,
                                       const std::optional<store::Dictionary>& resources,
                                       const render::ImageIdentity& identity)
    : dictionary_(CopyOperand(dictionary, heap)), resources_(resources) {
  info_.identity = identity;
  data_offset_ = stream.Position();
  Handed handed;
  std::exception_ptr failure;
  try {
    ReadImageInfo(heap, resources);
    // The data end at the first EI standing as a keyword when what lies
    // before it gives every row: a decoder that reads on past its data (a
    // damaged end of block, a read ahead) must not take the content after
    // EI up to some later EI. Only where the rows need more are the data
    // taken to hold EI themselves, and the decoder says where they end.
    bool complete = false;
    try {
      handed = Decode(heap, stream, true);
      complete = rows() == static_cast<std::uint64_t>(info_.height);
    } catch (const mvk::unimplemented&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
    }
    if (!complete) handed = Decode(heap, stream, false);
  } catch (const mvk::unimplemented&) {
    unsupported_ = true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // The colour space is resolved again at each play.
  info_.color_space.reset();
  SkipToEnd(stream, !unsupported_ && !failure, handed);
  // A failing image is a bad operator; the content goes on after its EI.
  if (failure) std::rethrow_exception(failure);
}

void InlineImageDLEntry::ReadImageInfo(mvk::transient_heap& heap,
                                       const std::optional<store::Dictionary>& resources) {
  const ContentStreamContainer& entries = dictionary_.GetDictionary();
  auto entry = [&](ImageEntry row) -> const ParserOperand* {
    const ParserOperand* value = entries.FindImageEntry(row, true);
    return value && value->kind != ObjectKind::kNull ? value : nullptr;
  };
  auto required_integer = [&](ImageEntry row) {
    const ParserOperand* value = entry(row);
    if (!value) throw mvk::corrupt_data();
    return value->GetInteger();
  };
  info_.width = required_integer(ImageEntry::kWidth);
  info_.height = required_integer(ImageEntry::kHeight);
  if (info_.width < 1 || info_.height < 1) throw mvk::corrupt_data();
  if (const ParserOperand* mask = entry(ImageEntry::kImageMask)) {
    if (mask->kind != ObjectKind::kBoolean) throw mvk::corrupt_data();
    info_.image_mask = mask->boolean != 0;
  }
  if (info_.image_mask) {
    info_.bits_per_component = 1;
    info_.components = 1;
  } else {
    const ParserOperand* soft_mask = entries.Find("SMask");
    const ParserOperand* stencil = entries.Find("Mask");
    if (soft_mask && soft_mask->kind != ObjectKind::kNull) {
      if (soft_mask->kind != ObjectKind::kDictionary) throw mvk::corrupt_data();
      info_.mask_kind = render::ImageInfo::kSoftMask;
    } else if (stencil && stencil->kind != ObjectKind::kNull) {
      info_.mask_kind = stencil->kind == ObjectKind::kArray ? render::ImageInfo::kColorKey
                                                           : render::ImageInfo::kStencilMask;
    }
    info_.bits_per_component = required_integer(ImageEntry::kBitsPerComponent);
    if (info_.bits_per_component < 0) throw std::overflow_error("");
    const ParserOperand* space = entry(ImageEntry::kColorSpace);
    if (!space) throw mvk::corrupt_data();
    const pdfcolor::ColorSpaceInfo resolved =
        ResolveInlineImageColorSpace(*space, resources, info_.bits_per_component);
    info_.color_space_kind = resolved.kind;
    info_.color_space = resolved.space;
    info_.components = resolved.component_count;
    info_.initial_colour = resolved.initial_colour;
    info_.paints_nothing = resolved.paints_nothing;
    info_.icc_based = resolved.icc_based;
    info_.indexed = resolved.kind == pdfcolor::kIndexedSpace;
    const std::int64_t b = info_.bits_per_component;
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16) throw mvk::corrupt_data();
  }

  const std::uint64_t n = 2 * info_.components;
  double* decode = nullptr;
  if (const ParserOperand* given = entry(ImageEntry::kDecode)) {
    const ContentStreamContainer& values = given->GetArray();
    if (values.size() < n) throw mvk::corrupt_data();
    decode = heap.allocate_array<double>(n);
    auto it = values.begin();
    for (std::uint64_t i = 0; i < n; ++i, ++it) decode[i] = it->GetNumber();
  }
  info_.SetDecode(heap, decode);
}

void InlineImageDLEntry::SkipToEnd(data_io::BufferedStream& stream, bool decoded,
                                   const Handed& handed) {
  const ContentStreamContainer& entries = dictionary_.GetDictionary();
  // The end: the first EI that stands as a keyword where the decoder may
  // have stopped (the last block it was handed may be read ahead whole:
  // one that begins with EI may hold nothing the data needed), else EI
  // after the bytes decoding took (a stray byte and white space between),
  // else the first EI that stands as a keyword.
  const std::uint8_t* p;
  std::size_t n = stream.Peek(p, handed.end + 4096);
  std::optional<std::size_t> ei;
  if (decoded) {
    if (handed.last_block < handed.end &&
        InlineImageStream::IsKeywordEI(p, n, handed.last_block))
      ei = handed.last_block;
    else
      ei = EIAfter(p, n, handed.end);
  }
  for (std::size_t window = std::max<std::size_t>(n, 4096); !ei;) {
    ei = FirstDelimitedEI(p, n);
    if (ei || n < window || window > data_io::kMaxJoinedRun / 2) break;
    window *= 2;
    n = stream.Peek(p, window);
  }
  if (!ei) {
    // No end: the image takes what was looked at.
    data_length_ = n;
    stream.Advance(n);
    throw mvk::corrupt_data();
  }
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

InlineImageDLEntry::Handed InlineImageDLEntry::Decode(mvk::transient_heap& heap,
                                                      data_io::BufferedStream& stream,
                                                      bool stop_at_keyword) {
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

  // The samples grow with the rows the data give, in the engine's heap
  // (whose limits refuse what is too large), never to a size only the
  // dictionary claims.
  row_bytes_ = info_.RowBytes();
  std::vector<std::uint8_t, mvk::allocator<std::uint8_t>> samples;
  Handed handed;
  {
    mvk::transient_heap_scope scope;
    auto source = mvk::make_engine_unique<InlineImageStream>(stream, stop_at_keyword);
    InlineImageStream* raw = source.get();
    render::StreamImagePipe* pipe = render::MakeStreamImagePipe(
        scope.heap(), GetTimeSliceBudget(), info_,
        data_io::ApplyFilters(std::move(source), filters, parameters, true, nullptr));
    for (std::int32_t row = 0; row < info_.height; ++row) {
      const std::uint8_t* bytes;
      try {
        bytes = pipe->NextRow();
      } catch (const mvk::corrupt_data&) {
        // Data cut at the first keyword EI may cut what a decoder reads
        // after the rows (an end of block): the rows it gave count.
        if (!stop_at_keyword) throw;
        break;
      }
      // A truncated image keeps the rows it has: a part row completed with
      // zeros, none where the data ended at a row's end.
      if (pipe->ended() && pipe->short_row_length() == 0) break;
      samples.insert(samples.end(), bytes, bytes + row_bytes_);
      if (pipe->ended()) break;
    }
    handed = {raw->handed(), raw->last_block()};
    // Samples without filters say exactly what they took, EI among them.
    if (filters.empty()) {
      const std::size_t used = std::min<std::size_t>(handed.end, samples.size());
      handed = {used, used};
    }
  }
  auto* copy = static_cast<std::uint8_t*>(heap.allocate_bytes(samples.size()));
  if (!samples.empty()) std::memcpy(copy, samples.data(), samples.size());
  samples_ = copy;
  sample_bytes_ = samples.size();
  return handed;
}

render::ImageInfo InlineImageDLEntry::ResolvedInfo() const {
  render::ImageInfo info = info_;
  if (info.image_mask) return info;
  const ParserOperand* space = dictionary_.GetDictionary().FindImageEntry(ImageEntry::kColorSpace, true);
  if (!space) throw mvk::corrupt_data();
  const pdfcolor::ColorSpaceInfo resolved =
      ResolveInlineImageColorSpace(*space, resources_, info.bits_per_component);
  info.color_space = resolved.space;
  info.color_space_kind = resolved.kind;
  return info;
}

render::BufferImagePipe* InlineImageDLEntry::MakePipe(mvk::transient_heap& heap) const {
  return render::MakeBufferImagePipe(heap, info_, samples_, rows());
}

void InlineImageDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  if (!unsupported_) consumer.DoInlineImage(*this);
}

}  // namespace morvane::pdf::content
