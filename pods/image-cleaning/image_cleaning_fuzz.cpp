// libFuzzer harness over the image-cleaning library: the first bytes give a
// bitmap of up to 64 × 64 pixels (sizes 0, 1 and odd ones included) and its
// pixels; the rest is a program of operations with their parameters
// (factors 0 to 9, windows 0 to 20, radii, thresholds, eight raw doubles for
// the warp, NaN and infinities included). Any input must end in statuses,
// never in a read or write outside a buffer, an unbounded allocation or a
// hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_records.h"
#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/pipelines.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/point_list.h"
#include "pods/image-cleaning/rgba_bitmap.h"

namespace {

using namespace Brightwash;

// Reads the input front to back; zeros once it is used up.
class Reader {
 public:
  // The bytes are borrowed, not copied, so the input must outlive the reader and the pointers that
  // rest() hands out.
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  // Reading past the end gives zeros instead of failing, so a step cut off by the end of the input
  // still gets all its parameters.
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Uses up one byte, so n must not be zero and a result never exceeds 255.
  std::uint32_t below(std::uint32_t n) { return byte() % n; }
  double raw_double() {
    std::uint8_t bytes[8] = {};
    for (auto& b : bytes) b = byte();
    double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  // Only looks ahead: the position does not move, and a caller that wants the bytes used up must
  // call skip().
  const std::uint8_t* rest(std::size_t* n) {
    *n = size_ - at_;
    return data_ + at_;
  }
  // Clamped to what is left, which keeps at_ at or below size_. The unsigned subtractions here and
  // in rest() would wrap round otherwise.
  void skip(std::size_t n) { at_ += std::min(n, size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The working set the program operates on.
struct Working {
  // These bitmaps live through all steps of one input, so a step works on whatever earlier steps
  // left behind. At the start only photo has been given a size; the others are as their
  // constructors leave them.
  CRGBABitmap photo, rgba;
  CALABBitmap lab, lab2;
  CYBitmap luma, edges;
  CLBitmap map, blurred;
  CMonoBitmap mask, mask2, mask3;
};

// Runs one operation, picked by one byte modulo 16: 0 to 14 have a case, 15 takes the default.
// Most statuses are dropped on purpose of the flow: a refused call does not stop the calls after
// it, which then meet older or empty bitmaps.
void Step(Reader& in, Working& w) {
  switch (in.below(16)) {
    case 0:
      w.rgba.DownsampleFrom(&w.photo, in.below(10));
      break;
    case 1:
      w.rgba.MedianFilterFrom(&w.photo, in.below(21));
      break;
    case 2:
      w.rgba.ColourMedianFrom(&w.photo, in.below(21), in.below(3));
      break;
    case 3: {
      w.photo.EdgeMap(&w.edges);
      std::uint8_t low = 0, high = 0;
      // The percentiles are used only on success. The second stretch takes two raw bytes, so equal
      // and reversed limits occur as well.
      if (w.edges.Percentiles(&low, &high) == 0) w.edges.Stretch(low, high);
      w.edges.Stretch(in.byte(), in.byte());
      break;
    }
    case 4: {
      w.lab.FromRGBA(&w.photo);
      w.lab2.MedianLightnessFrom(&w.lab, in.below(21), in.below(3));
      std::uint8_t low = 0, high = 0;
      if (w.lab.LightnessPercentiles(&low, &high) == 0) w.lab.StretchLightness(low, high);
      w.lab.AutoStretchLightness(in.byte() & 1);
      // The map is filled by case 6, so its size need not match the Lab bitmap, and it may not
      // have been filled yet.
      w.lab.ContrastWithMap(&w.map);
      w.rgba.FromALAB(&w.lab);
      break;
    }
    case 5:
      w.lab2.DownsampleFrom(&w.lab, in.below(10));
      w.lab2.ResizeTo(in.below(10), in.below(70), in.below(70));
      break;
    case 6:
      w.map.BoxBlurFrom(&w.edges, in.below(21));
      w.map.ResizeTo(in.below(10), in.below(70), in.below(70));
      // A whole byte here, so the blur parameter goes up to 255 instead of 20.
      w.blurred.BoxBlurFrom(&w.map, in.byte());
      break;
    case 7: {
      // The thresholds are not sorted. When high is below low, HysteresisFrom returns before
      // touching the mask, and the calls below work on the mask of an earlier step.
      const std::uint8_t low = in.byte(), high = in.byte();
      w.mask.HysteresisFrom(&w.edges, low, high, in.byte() & 1, in.below(10));
      w.mask2.CopyFrom(&w.mask, static_cast<std::int32_t>(in.below(21)));
      w.mask3.CopyFrom(&w.mask);
      w.mask3.VerticalStrokesFrom(&w.mask);
      w.mask2.HorizontalStrokesFrom(&w.mask);
      w.mask2.RemoveCommon(&w.mask3);
      w.mask.RemoveIsolated(in.byte() & 1);
      w.mask.IsBorderDense();
      w.mask3.AndOf(&w.mask, &w.mask2);
      w.mask3.OrWith(&w.mask);
      break;
    }
    case 8: {
      // The lambda captures nothing; the running total reaches it through the context pointer,
      // which is &pixels in the call below.
      auto count = [](void* context, const PointList& list, void*) -> std::int32_t {
        *static_cast<std::uint32_t*>(context) += list.count;
        return 1;
      };
      std::uint32_t pixels = 0;
      w.mask.ForEachComponent(count, &pixels, in.byte() & 1, nullptr);
      // May be null, for example with reversed thresholds. Otherwise the mask is freed at the end
      // of this case.
      std::unique_ptr<CMonoBitmap> m =
          w.lab.MaskFromLightness(in.byte(), in.byte(), in.byte() & 1, in.below(10));
      break;
    }
    case 9: {
      MaskParams params;
      params.binarizeComponents = in.byte() & 1;
      params.handleDarkRegions = in.byte() & 1;
      params.eraseLargeComponents = in.byte() & 1;
      w.luma.CopyFrom(w.photo.GetYBitmap());
      w.luma.BuildTextMask(&w.mask, params);
      break;
    }
    case 10: {
      double h[8];
      for (double& v : h) v = in.raw_double();
      // The destination gets the size of the photo first, and the warp is skipped if that fails.
      if (w.rgba.Create(w.photo.mWidth, w.photo.mHeight) == 0)
        RunPerspectiveWarp(&w.photo, &w.rgba, h);
      break;
    }
    case 11: {
      // Kernels on buffers whose shapes the input picks.
      std::vector<std::uint8_t> out(64 * 64 * 4);
      PipelineBuffer input = PlaneBuffer(w.photo.mData, static_cast<std::int32_t>(in.below(65)),
                                         static_cast<std::int32_t>(in.below(65)));
      // The shape is picked without regard to the photo. A 64 × 64 input needs 4096 bytes; if the
      // photo holds fewer, the host pointer is cleared so that the buffer does not claim memory
      // beyond it.
      if (w.photo.mData == nullptr ||
          std::uint64_t(input.extent[0]) * input.extent[1] > w.photo.mDataSize)
        input.host = nullptr;
      // At most 64 × 64 = 4096 bytes are described, well within the 16384 of out.
      PipelineBuffer f0 = PlaneBuffer(out.data(), static_cast<std::int32_t>(in.below(65)),
                                      static_cast<std::int32_t>(in.below(65)));
      // The signed cast gives origins from −128 to 127, so the requested region may lie partly or
      // wholly outside the input.
      f0.min[0] = static_cast<std::int8_t>(in.byte());
      f0.min[1] = static_cast<std::int8_t>(in.byte());
      PipelineBoxDownscale(&input, static_cast<std::int32_t>(in.below(10)), &f0);
      PipelineNearestUpscale(&input, static_cast<std::int32_t>(in.below(10)), &f0);
      PipelineInvertedSobel(&input, &f0);
      PipelineMonoDilate(&input, static_cast<std::int32_t>(in.below(21)), &f0);
      break;
    }
    case 12: {
      std::size_t n;
      const std::uint8_t* bytes = in.rest(&n);
      // rest() does not advance, so the bytes that pick the size and format below are also the
      // first bytes of the image. The length is that of the copy and need not agree with the
      // declared width and height.
      std::vector<std::uint8_t> copy(bytes, bytes + n);
      CameraImageBuffer buffer;
      buffer.mWidth = in.below(65);
      buffer.mHeight = in.below(65);
      buffer.mFormat = static_cast<std::int32_t>(in.below(4));
      buffer.mImageLen = copy.size();
      buffer.mImageDataBuffer = copy.data();
      ImportCameraImageBuffer(buffer, 0, &w.rgba);
      break;
    }
    case 13: {
      _LineInfo lines[4];
      for (auto& line : lines) {
        line.a = in.raw_double();
        line.b = in.raw_double();
        line.c = in.raw_double();
        line.theta = in.raw_double();
      }
      CCornersInfo corners;
      CornersFromLines(&corners, lines[0], lines[1], lines[2], lines[3], in.below(70),
                       in.below(70));
      break;
    }
    case 14: {
      std::uint8_t mean, deviation;
      ByteMeanAndDeviation(w.photo.mData, w.photo.mDataSize, &mean, &deviation);
      // The named lock lives to the end of this case, so it is still held while ApplySizeParams
      // runs. A temporary would be released at once.
      std::unique_lock<std::mutex> lock = LockLibraryParams();
      ApplySizeParams(in.byte() * 4);
      break;
    }
    default:
      // The one case that writes to photo: the steps after it start from the copied result.
      w.rgba.DownsampleFrom(&w.photo, 1);
      w.photo.CopyFrom(&w.rgba);
      break;
  }
}

}  // namespace

// Sets up the photo from the input, then runs the remaining bytes as steps. The working set is
// local, so no bitmap carries over to the next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  Working w;
  const std::uint32_t width = in.below(65);
  const std::uint32_t height = in.below(65);
  if (w.photo.Create(width, height) != 0) return 0;
  std::size_t n;
  const std::uint8_t* pixels = in.rest(&n);
  w.photo.ImportBytes(pixels, std::min<std::size_t>(n, w.photo.mDataSize), kCameraImageRGBA);
  // Moves past exactly the bytes imported above. An input that ends within the pixels has nothing
  // left, and no step runs.
  in.skip(w.photo.mDataSize);
  // Each step uses at least one byte, and the cap of 24 bounds the time a long input can take.
  for (int steps = 0; steps < 24 && in.more(); ++steps) Step(in, w);
  return 0;
}
