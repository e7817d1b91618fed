/*
 * Presents a JPEG 2000 image as a stream of decoded bands, one per row of tiles. The constructor
 * wraps the source in a seekable store, opens the image through C-style callbacks that read from
 * it, and chooses the colour specification. StartDecode then fixes the reduction, and next_block
 * makes one band after another until an empty one comes. Exceptions thrown while reading or
 * seeking are parked in pending_ and rethrown once control is back from the library, so each
 * library call that may read has to be followed by RethrowPending.
 */
#include "engine/codecs/jp2k/jpg2k_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/codecs/jp2k/jp2k_client_registration.h"
#include "engine/codecs/jp2k/jp2k_lib.h"
#include "engine/codecs/jp2k/jpg2k_data_block_owner.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/shared_leakproof_heap.h"
#include "engine/foundation/data_io/data_store_from_data_block_stream.h"
#include "engine/foundation/data_io/filter_chain.h"

namespace morvane::pdf::render {

namespace {

JPG2KStream* Self(void* p) { return static_cast<JPG2KStream*>(p); }

// Enumerated colour spaces a specification may name and still be chosen:
// bilevel, CMYK, CIELab, greyscale, sRGB, sYCC, CIEJab and e-sYCC.
bool SupportedEnumeratedSpace(std::int32_t space) {
  // Passing this test only lets a specification be chosen. GetColorSpace has no device family for
  // 14 and 19 and throws for them.
  switch (space) {
    case 0:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 24:
      return true;
    default:
      return false;
  }
}

// sYCC and e-sYCC: colour channels the library converts to RGB.
bool YCbCrSpace(const JP2KColorSpec* spec) {
  return spec && spec->METH == 1 && (spec->EnumCS == 18 || spec->EnumCS == 24);
}

// Makes 0 sort behind the values 1 to 4: a PREC of 0 against one of 3 compares as 5 against 3, and
// the second wins.
int Rank(std::uint8_t value) { return value == 0 ? 5 : value; }

ImageColorSpace DeviceSpace(ImageColorSpace::Family family, int components) {
  ImageColorSpace space;
  space.family = family;
  space.components = components;
  return space;
}

// Every count other than 1 and 3 ends up as CMYK, so a caller that cannot accept this has to check
// the count beforehand.
ImageColorSpace::Family FamilyForChannels(std::int32_t channels) {
  if (channels == 1) return ImageColorSpace::Family::kDeviceGray;
  if (channels == 3) return ImageColorSpace::Family::kDeviceRGB;
  return ImageColorSpace::Family::kDeviceCMYK;
}

int ComponentsOf(ImageColorSpace::Family family) {
  switch (family) {
    case ImageColorSpace::Family::kDeviceGray:
      return 1;
    case ImageColorSpace::Family::kDeviceRGB:
      return 3;
    default:
      return 4;
  }
}

}  // namespace

// Sorts the library's result codes into the engine's exceptions; codes outside the listed ranges,
// 28 among them, become unknown. It never returns, not even for 0, so callers test the code first.
void ThrowForJP2KError(int code) {
  if ((code >= 1 && code <= 7) || (code >= 10 && code <= 27)) throw mvk::corrupt_data();
  if (code == 8 || code == 9) throw std::bad_alloc();
  if (code >= 29 && code <= 31) throw mvk::unimplemented();
  throw mvk::unknown();
}

// Ties one client count of the shared heap to an object's lifetime, so that it is given back
// during unwinding too.
JPG2KStream::LeakproofClient::LeakproofClient() { mvk::leakproof_add_client(); }
JPG2KStream::LeakproofClient::~LeakproofClient() { mvk::leakproof_remove_client(); }

JPG2KStream::JPG2KStream(mvk::owned_data_block_stream source) {
  mvk::jp2k::ensure_client_registered();
  // Does the destructor's cleanup by hand, because a constructor that throws never reaches the
  // destructor.
  auto release = [this] {
    // An open that failed late may have handed properties over already.
    JP2KImageParamsFreeProperties(params_);
    JP2KImageDestroy(image_);
    JP2KDecodeParamsDestroy(decode_params_);
    JP2KImageParamsDestroy(params_);
  };
  try {
    params_ = JP2KImageParamsCreate();
    decode_params_ = JP2KDecodeParamsCreate();
    image_ = JP2KImageCreate();
    if (!params_ || !decode_params_ || !image_) throw std::bad_alloc();
    // Starts off because the colour specifications are not known until the image has been opened;
    // it is set again once one has been chosen.
    decode_params_->convertYCbCr = 0;
    decode_params_->imageParams = params_;
    callbacks_ = {Open, Close, Read, Write, Seek, Tell, CanSeek, CanRead, CanWrite};
    // The codec seeks back and forth, which a stream of blocks cannot do, so the source is turned
    // into a data store first.
    store_ = mvk::make_shared_data_store_from_data_block_stream(std::move(source));
    reader_ = std::make_unique<data_io::BufferedDataStore>(store_, 0);
    // The stream passes itself as the client pointer, which is how the static callbacks find their
    // way back to it. Its address must therefore stay the same while the image is in use.
    const int rc = JP2KImageInit(image_, static_cast<void*>(this), &callbacks_, decode_params_,
                                 range_[0], range_[1]);
    // Checked before rc, so that a failure of the source surfaces as its own exception instead of
    // the library's general error.
    RethrowPending();
    if (rc) ThrowForJP2KError(rc);
    ChooseColourSpecification();
    decode_params_->convertYCbCr = YCbCrSpace(colour_spec_) ? 1 : 0;
    // Opacity in a channel (0), premultiplied (1), some other kind (5), none (4).
    switch (JP2KImageGetOpacityType(image_)) {
      case 0:
        alpha_kind_ = 0;
        break;
      case 1:
        alpha_kind_ = 1;
        break;
      case 4:
        alpha_kind_ = 4;
        break;
      default:
        alpha_kind_ = 5;
        break;
    }
    RethrowPending();
  } catch (...) {
    release();
    throw;
  }
}

JPG2KStream::~JPG2KStream() {
  // The image is destroyed before the reader and the store that its callbacks use, and the reader
  // before the store it reads from.
  pending_ = nullptr;
  JP2KImageParamsFreeProperties(params_);
  JP2KImageDestroy(image_);
  JP2KDecodeParamsDestroy(decode_params_);
  JP2KImageParamsDestroy(params_);
  reader_.reset();
  store_.reset();
}

// The exception is not cleared, so a failed source stays failed: later calls throw it again, and
// Read, Seek and Tell return -1 at once.
void JPG2KStream::RethrowPending() const {
  if (pending_) std::rethrow_exception(pending_);
}

// Returns the client pointer as the handle, so both are the same JPG2KStream and Self serves for
// either. Close has nothing to do because the stream owns the store.
void* JPG2KStream::Open(void* client, int) { return client; }
int JPG2KStream::Close(void*) { return 0; }
std::int64_t JPG2KStream::Write(void*, const void*, std::int64_t) { return 0; }
int JPG2KStream::CanSeek(void*) { return 1; }
int JPG2KStream::CanRead(void*) { return 1; }
int JPG2KStream::CanWrite(void*) { return 0; }

// Returns the number of bytes read, cut to what is left: at position 90 of 100 a request for 20
// gives 10, and at the end 0. Exceptions are caught here because they must not pass through the
// library's frames.
std::int64_t JPG2KStream::Read(void* handle, void* buffer, std::int64_t count) {
  JPG2KStream* self = Self(handle);
  if (self->pending_) return -1;
  try {
    const std::uint64_t length = self->store_->length();
    const std::uint64_t position = self->reader_->Position();
    // The comparison keeps the unsigned subtraction from wrapping when the position lies beyond
    // the end.
    const std::uint64_t left = position < length ? length - position : 0;
    const std::uint64_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)), left);
    if (n > 0) data_io::ReadBytes(buffer, *self->reader_, static_cast<std::size_t>(n));
    return static_cast<std::int64_t>(n);
  } catch (...) {
    self->pending_ = std::current_exception();
    return -1;
  }
}

// Returns the new position. In a store of 100 bytes, -30 from the end gives 70 and an absolute 150
// is cut to 100. Any origin other than end or current counts from the start.
std::int64_t JPG2KStream::Seek(void* handle, int origin, std::int64_t offset) {
  JPG2KStream* self = Self(handle);
  if (self->pending_) return -1;
  try {
    const std::int64_t length = static_cast<std::int64_t>(self->store_->length());
    std::int64_t target;
    if (origin == kJP2KSeekEnd)
      target = length + offset;
    else if (origin == kJP2KSeekCurrent)
      target = static_cast<std::int64_t>(self->reader_->Position()) + offset;
    else
      target = offset;
    // A target before the start is refused without moving the reader.
    if (target < 0) return -1;
    target = std::min(target, length);
    self->reader_->Seek(static_cast<std::uint64_t>(target));
    return target;
  } catch (...) {
    self->pending_ = std::current_exception();
    return -1;
  }
}

std::int64_t JPG2KStream::Tell(void* client) {
  JPG2KStream* self = Self(client);
  if (self->pending_) return -1;
  return static_cast<std::int64_t>(self->reader_->Position());
}

// Takes the smallest power of two not below the scale, limited by the decomposition levels the
// image has. Scale 3 gives k = 2 and returns 4, but with a single level it returns 2, so the
// caller must go by the returned value. Call it before the first next_block: the reduction is read
// anew for each band, and a change midway would alter the band width.
int JPG2KStream::StartDecode(int scale, std::int32_t* width, std::int32_t* height) {
  std::int32_t k = 0;
  while (k < 30 && (1 << k) < scale) ++k;
  const std::int32_t levels = JP2KImageGetNumDecompLevels(image_);
  const std::int32_t r = std::min(levels, k);
  std::int32_t x0, x1, y0, y1;
  JP2KGeometryGetImageRect(JP2KImageGetGeometry(image_), levels - r, levels, &x0, &x1, &y0, &y1);
  if (width) *width = x1 - x0;
  if (height) *height = y1 - y0;
  reduction_ = r;
  scale_ = 1 << r;
  return scale_;
}

// Gives the centre of the first reduced sample in full-size pixels from the image's corner. With
// x0 = 3, a reduction of 1 and rx0 = 2, it sits on reference column 4, so x is 4 - 3 + 0.5 = 1.5.
// The scale argument is ignored in favour of the stored reduction.
void JPG2KStream::GetReducedSampleCentre(int, double* x, double* y) {
  const std::int32_t levels = JP2KImageGetNumDecompLevels(image_);
  const JP2KGeometry* geometry = JP2KImageGetGeometry(image_);
  std::int32_t x0, x1, y0, y1, rx0, rx1, ry0, ry1;
  JP2KGeometryGetImageRect(geometry, levels, levels, &x0, &x1, &y0, &y1);
  JP2KGeometryGetImageRect(geometry, levels - reduction_, levels, &rx0, &rx1, &ry0, &ry1);
  // Reduced sample (rx0, ry0) sits on reference sample (rx0, ry0) x 2^r.
  *x = static_cast<double>((std::int64_t{rx0} << reduction_) - x0) + 0.5;
  *y = static_cast<double>((std::int64_t{ry0} << reduction_) - y0) + 0.5;
}

mvk::data_block JPG2KStream::next_block() {
  RethrowPending();
  if (at_end_) return {};
  auto owner =
      std::make_shared<JPG2KDataBlockOwner>(image_, reduction_, colour_selected_, band_, *this);
  // Advanced only after the band was made, so an exception leaves the index on the band that
  // failed.
  ++band_;
  // The first empty band marks the end. It is still returned, as an empty block, and later calls
  // return without building an owner.
  at_end_ = owner->size() == 0;
  // The block carries the shared owner along with the bare pointer, which keeps the samples alive
  // for as long as the block is held.
  return {owner->data(), owner->size(), owner};
}

int JPG2KStream::ComponentBits(int index) {
  // The index is checked because it goes straight into the library's array of depths.
  if (index < 0 || index >= JP2KImageGetNumComponents(image_)) throw mvk::corrupt_data();
  return JP2KImageGetBitDepths(image_)[index];
}

void JPG2KStream::ChooseColourSpecification() {
  // The best usable colour specification: lowest precedence, then lowest
  // approximation (0 counting as 5 in both), the earlier box on a tie.
  for (const JP2KColorSpec* s = JP2KImageGetColorSpecs(image_); s; s = s->next) {
    // Sets the warning even if another specification turns out to be usable.
    if (s->METH == 1 && !SupportedEnumeratedSpace(s->EnumCS)) {
      warning_ = true;
      continue;
    }
    // Other methods are passed over without a warning. If nothing usable is found, GetColorSpace
    // goes by the number of colour channels alone.
    if (s->METH != 1 && s->METH != 2 && s->METH != 3) continue;
    const JP2KColorSpec* chosen = colour_spec_;
    if (!chosen || Rank(s->PREC) < Rank(chosen->PREC) ||
        (Rank(s->PREC) == Rank(chosen->PREC) && Rank(s->APPROX) < Rank(chosen->APPROX)))
      colour_spec_ = s;
  }
}

std::optional<ImageColorSpace> JPG2KStream::GetColorSpace() {
  // An opacity stream delivers one value per pixel, whatever the image's colours are.
  if (!colour_selected_) return DeviceSpace(ImageColorSpace::Family::kDeviceGray, 1);
  const std::int32_t channels = JP2KImageGetNumColorChannels(image_);
  ImageColorSpace::Family family = FamilyForChannels(channels);
  std::vector<std::uint8_t> profile;
  if (const JP2KColorSpec* chosen = colour_spec_) {
    if (chosen->METH != 1) {
      // An ICC profile: the family of the component count its colour-space
      // signature names, as an ICCBased space without a usable profile has.
      const std::int32_t n = JP2KIccProfileChannels(*chosen);
      // Has to come before FamilyForChannels, which would take a count of 2 for CMYK.
      if (n != 1 && n != 3 && n != 4) throw mvk::unimplemented();
      family = FamilyForChannels(n);
      // Copied, so that the returned space does not point into memory of the image.
      profile.assign(chosen->iccData, chosen->iccData + chosen->iccLength);
    } else {
      switch (chosen->EnumCS) {
        case 0:
        case 15:
        case 17:
          family = ImageColorSpace::Family::kDeviceGray;
          break;
        case 12:
          family = ImageColorSpace::Family::kDeviceCMYK;
          break;
        case 16:
        case 18:
        case 24:
          // sYCC and e-sYCC are delivered converted to RGB.
          family = ImageColorSpace::Family::kDeviceRGB;
          break;
        default:
          // Reached for 14 and 19, which may be chosen but have no device family here.
          throw mvk::unimplemented();
      }
    }
  }
  if (!JP2KImageHasPalette(image_)) {
    // Colours of another count than the specification names: as many as
    // there are (a greyscale box over three components, say).
    if (ComponentsOf(family) != channels) family = FamilyForChannels(channels);
    ImageColorSpace space = DeviceSpace(family, channels);
    space.icc_profile = std::move(profile);
    return space;
  }
  // An indexed space over the palette, its entries scaled to 8 bits.
  const JP2KPalette* p = JP2KImageGetPalette(image_);
  // The component count comes from the family, because the image's own samples are only indices
  // and the colours are in the palette's columns.
  ImageColorSpace indexed = DeviceSpace(family, ComponentsOf(family));
  indexed.icc_profile = std::move(profile);
  indexed.entries = p->NE;
  // Filled with zeros, so a component whose column is missing reads as 0. Columns beyond the
  // component count are ignored.
  indexed.lookup.assign(static_cast<std::size_t>(p->NE) * indexed.components, 0);
  for (std::int32_t column = 0; column < std::min(p->NPC, indexed.components); ++column) {
    if (!p->columns[column]) continue;
    // The low seven bits hold the depth less one, so 11 means 12 bits, stored in 2 bytes per
    // entry.
    const int depth = (p->bitDepths[column] & 0x7F) + 1;
    const int bytes = (depth + 7) / 8;
    const double top = std::ldexp(1.0, depth) - 1;
    for (std::int32_t e = 0; e < p->NE; ++e) {
      std::uint64_t v = 0;
      // Joins the bytes with the most significant first: 8 and 0 give 2048.
      for (int b = 0; b < bytes; ++b) v = v << 8 | p->columns[column][e * bytes + b];
      // Entries are stored one after another with their components side by side. At 12 bits, 2048
      // becomes 255 x 2048 / 4095 = 127.5, rounded to 128. The limit of 255 catches values larger
      // than their depth allows: 255 at 7 bits would scale to 512.
      indexed.lookup[static_cast<std::size_t>(e) * indexed.components + column] =
          static_cast<std::uint8_t>(
              std::min(255.0, std::floor(255.0 * static_cast<double>(v) / top + 0.5)));
    }
  }
  return indexed;
}

bool JPG2KStream::GetDecodeWarning(int& a, int& b, int& c) {
  // The three outputs are left untouched when there is no warning.
  if (!warning_) return false;
  a = 0;
  b = 3;
  c = 4;
  return true;
}

mvk::owned_data_block_stream MakeJpxDecodeStream(mvk::owned_data_block_stream source,
                                                 const data_io::DecodeParameters*, bool,
                                                 ImageStream** image) {
  auto stream = mvk::make_engine_unique<JPG2KStream>(std::move(source));
  // Hands out a bare pointer to the stream that is returned, so it is valid only while the caller
  // keeps that stream. If the constructor throws, the pointer is not written.
  if (image) *image = stream.get();
  return stream;
}

// Has to run before a JPXDecode filter is looked up, as it is what ties the name to this stream.
void RegisterJpxDecodeFilter() { data_io::SetImageCodecFactory("JPXDecode", &MakeJpxDecodeStream); }

}  // namespace morvane::pdf::render
