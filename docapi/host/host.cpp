#include "docapi/host/host.h"

#include "docapi/host/free_text_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include <sys/mman.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "docapi/empdf/pdf_document.h"
#include "docapi/host/bitmap_appearance_generator.h"
#include "docapi/host/free_text_layout.h"
#include "docapi/empdf/raster_destination.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/nq/data_stream.h"
#include "docapi/nq/document_provider.h"
#include "docapi/nq/error_list.h"
#include "docapi/nq/file_stream.h"
#include "docapi/nq/file_urls.h"
#include "docapi/uft/buffer.h"
#include "platform/files/files.h"

namespace nqhost {

nqio::Stream* HostClient::getResourceStream(const nq::String& url, std::int32_t) {
  if (bytes_)
    return new nqio::DataStream(nullptr, nullptr, nq::String("application/pdf"),
                                nq::Data(uft::Buffer::fromBytes(bytes_->data(), bytes_->size())));
  const uft::String path = nqio::fileURLToPath(url.toUFTString());
  if (path.isNull()) return nullptr;
  return nqio::FileStream::open(path.c_str(), nq::String("application/pdf"), nullptr);
}

void HostClient::reportDocumentError(const nq::String& text) { texts_.emplace_back(text.view()); }

void HostClient::errorListChanged() {
  if (!document_) return;
  nq::ErrorList* list = document_->getErrorList();
  if (!list) return;
  for (; errorListSeen_ < list->getCount(); ++errorListSeen_)
    texts_.emplace_back(list->getString(errorListSeen_).view());
  list->release();
}

void HostClient::requestDocumentPassword() {
  ++passwordRequests_;
  if (passwordRequests_ > 1 || !password_ || !document_) return;
  document_->setDocumentPassword(nq::String(password_->data(), password_->size()));
}

std::vector<std::string> HostClient::takeTexts() {
  std::vector<std::string> texts;
  texts.swap(texts_);
  return texts;
}

bool MemorySurface::sizeAllowed(double width, double height) {
  // Written so that NaN is refused too.
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         width == std::floor(width) && height == std::floor(height) &&
         width * height <= static_cast<double>(kMaxPixels);
}

std::unique_ptr<MemorySurface> MemorySurface::make(std::uint32_t width, std::uint32_t height,
                                                   std::int32_t layout) {
  const std::size_t pixelBytes = std::strlen(empdf::channelFormat(layout));
  if (!sizeAllowed(width, height) || std::strcmp(empdf::channelFormat(layout), "N") == 0)
    return nullptr;
  return std::unique_ptr<MemorySurface>(new MemorySurface(width, height, layout, pixelBytes));
}

MemorySurface::MemorySurface(std::uint32_t width, std::uint32_t height, std::int32_t layout,
                             std::size_t pixelBytes)
    : width_(width),
      height_(height),
      layout_(layout),
      pixelBytes_(pixelBytes),
      pixels_(nullptr, Unmap{static_cast<std::size_t>(width) * height * pixelBytes}) {
  const std::size_t bytes = pixels_.get_deleter().bytes;
  if (bytes < kHugeSurfaceBytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    pixels_.reset(static_cast<std::uint8_t*>(p));
    return;
  }
  // Only whole, aligned 2 MiB extents can be huge pages: the mapping starts
  // on one and is a whole number of them long (a surface that starts
  // anywhere else takes a 4 KiB fault for every page of its first and last
  // extents, some 500 at 150 dpi). It is mapped one extent longer and the
  // slack on either side of the aligned part is given back.
  const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* p = ::mmap(nullptr, rounded + kHugePageBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<std::uint8_t*>(p);
  const std::size_t head =
      (kHugePageBytes - reinterpret_cast<std::uintptr_t>(p) % kHugePageBytes) % kHugePageBytes;
  if (head) ::munmap(start, head);
  ::munmap(start + head + rounded, kHugePageBytes - head);
  ::madvise(start + head, rounded, MADV_HUGEPAGE);
  pixels_.get_deleter().bytes = rounded;
  pixels_.reset(start + head);
}

void MemorySurface::Unmap::operator()(std::uint8_t* p) const { ::munmap(p, bytes); }

std::uint8_t* MemorySurface::checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                                      std::int32_t yMax, std::size_t* stride) {
  ++checkOuts_;
  if (xMin < 0 || yMin < 0 || xMin >= xMax || yMin >= yMax ||
      static_cast<std::uint32_t>(xMax) > width_ || static_cast<std::uint32_t>(yMax) > height_)
    return nullptr;
  *stride = this->stride();
  return pixels_.get() + static_cast<std::size_t>(yMin) * this->stride() +
         static_cast<std::size_t>(xMin) * pixelBytes_;
}

nqdoc::Surface* MemorySurface::createCompatibleSurface(std::int32_t, bool) {
  return make(width_, height_, layout_).release();
}

std::vector<std::uint8_t> MemorySurface::rgb() const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_ * 3);
  rgbInto(out.data());
  return out;
}

namespace {

// Copies R, G, B (or L three times) of n pixels of Size bytes; the offsets
// fixed at compile time for the common layouts, so the loop vectorises.
template <std::size_t Size, std::size_t R, std::size_t G, std::size_t B>
void copyRgb(const std::uint8_t* p, std::size_t n, std::uint8_t* o) {
  for (std::size_t i = 0; i < n; ++i, p += Size, o += 3) {
    o[0] = p[R];
    o[1] = p[G];
    o[2] = p[B];
  }
}

// Four-byte pixels with R, G, B in memory order (Swap: B, G, R): each
// pixel's three bytes go out as one 32-bit store whose fourth byte the next
// pixel's store overwrites, the last pixel byte by byte. The byte loop
// above does not vectorise for this stride and was the slowest pass of a
// page written out.
template <bool Swap>
void copyRgbOfFourBytes(const std::uint8_t* p, std::size_t n, std::uint8_t* o) {
  if constexpr (Swap && std::endian::native != std::endian::little)
    return copyRgb<4, 2, 1, 0>(p, n, o);
  for (; n > 1; --n, p += 4, o += 3) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (Swap) v = __builtin_bswap32(v) >> 8;
    std::memcpy(o, &v, 4);
  }
  if (n == 0) return;
  if constexpr (Swap)
    copyRgb<4, 2, 1, 0>(p, 1, o);
  else
    copyRgb<4, 0, 1, 2>(p, 1, o);
}

#if defined(__x86_64__) || defined(__i386__)
// The four-byte layouts sixteen pixels at a time: each 16-byte load of four
// pixels shuffled into their 12 RGB bytes, four of them joined into three
// whole 16-byte stores: a letter page at 150 dpi in a fifth of the word-at-
// a-time loop's time (0.25 against 1.35 ms). Answers the pixels it left.
template <bool Swap>
__attribute__((target("ssse3"))) std::size_t copyRgbOfFourBytesSsse3(const std::uint8_t* p,
                                                                     std::size_t n,
                                                                     std::uint8_t* o) {
  const __m128i shuffle =
      Swap ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
           : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (; n >= 16; n -= 16, p += 64, o += 48) {
    const __m128i a =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), shuffle);
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), shuffle);
    const __m128i c =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), shuffle);
    const __m128i d =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), shuffle);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                     _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32),
                     _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  return n;
}
#endif

// The four-byte layouts through the vector loop where the processor has
// it, the rest (and every pixel elsewhere) through the portable one.
template <bool Swap>
void copyRgbOfFourBytesFast(const std::uint8_t* p, std::size_t n, std::uint8_t* o) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    const std::size_t left = copyRgbOfFourBytesSsse3<Swap>(p, n, o);
    const std::size_t done = n - left;
    p += 4 * done;
    o += 3 * done;
    n = left;
  }
#endif
  copyRgbOfFourBytes<Swap>(p, n, o);
}

}  // namespace

void MemorySurface::rgbInto(std::uint8_t* o, std::uint32_t firstRow, std::uint32_t rows) const {
  if (firstRow >= height_) return;
  rows = std::min(rows, height_ - firstRow);
  const std::size_t n = static_cast<std::size_t>(width_) * rows;
  const std::uint8_t* p = pixels_.get() + firstRow * stride();
  switch (layout_) {
    case nqdoc::kPixelLayoutRGBA:
      return copyRgbOfFourBytesFast<false>(p, n, o);
    case nqdoc::kPixelLayoutBGRA:
      return copyRgbOfFourBytesFast<true>(p, n, o);
    case nqdoc::kPixelLayoutRGB: return copyRgb<3, 0, 1, 2>(p, n, o);
    case nqdoc::kPixelLayoutGray: return copyRgb<1, 0, 0, 0>(p, n, o);
    default: break;
  }
  const std::string format = empdf::channelFormat(layout_);
  const std::size_t l = format.find('L');
  const std::size_t r = l != std::string::npos ? l : format.find('R');
  const std::size_t g = l != std::string::npos ? l : format.find('G');
  const std::size_t b = l != std::string::npos ? l : format.find('B');
  for (std::size_t i = 0; i < n; ++i, p += pixelBytes_) {
    *o++ = p[r];
    *o++ = p[g];
    *o++ = p[b];
  }
}

DocumentPointer openDocument(HostClient& client, const std::string& path) {
  empdf::registerProvider();
  nqdoc::setLineSplitterFactory(&makeFreeTextLayout);
  nqdoc::setBitmapAppearanceGeneratorFactory(&makeBitmapAppearanceGenerator);
  DocumentPointer document(
      nqdoc::createDocument(&client, nq::String("application/pdf"), nullptr));
  if (!document) return document;
  client.setDocument(document.get());
  document->setURL(nq::String(platform::files::FileURLForPath(path).c_str()));
  return document;
}

bool pageFrame(nqdoc::Renderer& renderer, std::int32_t index, double dpi, double& width,
               double& height, nqdoc::PageInfo& info) {
  auto* pdf = dynamic_cast<empdf::PDFRenderer*>(&renderer);
  if (!pdf || index < 0) return false;
  std::vector<empdf::PageSize> sizes;
  std::vector<empdf::PageRecord> records;
  pdf->getAllPagesData(index + 1, sizes, records);
  const empdf::PageRecord& record = records.back();
  info = {record.xMin, record.yMin, record.xMax, record.yMax, record.rotation};
  // Forgiving the last bits of a product that is whole.
  width = std::ceil(sizes.back().width * dpi / 72 - 1e-6);
  height = std::ceil(sizes.back().height * dpi / 72 - 1e-6);
  return true;
}

}  // namespace nqhost
