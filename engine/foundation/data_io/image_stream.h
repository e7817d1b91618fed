// morvane::pdf::render::ImageStream: what an image decoder offers beside its
// data stream. The image drawing code asks it for downscaled decoding, bit
// depths, the colour space the coded data define and an alpha channel. The
// DCT decoder and the JPEG 2000 adaptor implement it; the filter chain hands
// it out through the factories' image slot.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::pdf::render {

// A device colour space defined by coded image data, for an image dictionary
// that names none. With a lookup table it is an indexed space over the device
// space: `entries` colours of `components` bytes each, and one sample a pixel.
struct ImageColorSpace {
  enum class Family { kDeviceGray, kDeviceRGB, kDeviceCMYK };
  Family family;
  int components;
  int entries = 0;
  std::vector<std::uint8_t> lookup;
  // The ICC profile the coded data carry, when the space comes from one. The
  // device family of its component count stands in for it; the colour layer
  // builds an ICCBased space from these bytes when it can.
  std::vector<std::uint8_t> icc_profile;
};

class ImageStream {
 public:
  virtual ~ImageStream() = default;

  // Starts decoding at 1/scale of the full size and writes the output size
  // to the outputs given; answers the scale used, 0 when refused.
  virtual int StartDecode(int scale, std::int32_t* width, std::int32_t* height) = 0;
  // Where the centre of the first delivered sample lies after StartDecode
  // reduced the image by `scale`, in full-size samples from the image's
  // top-left corner. A decoder whose reduced samples are the means of
  // scale x scale blocks (the default) answers the first block's centre;
  // one whose reduced samples sit on every scale-th full-size sample
  // answers that sample's centre.
  virtual void GetReducedSampleCentre(int scale, double* x, double* y) {
    *x = *y = scale / 2.0;
  }
  // Whether the decoder fixes the bits per component itself.
  virtual bool DefinesBitsPerComponent() = 0;
  // Whether an alpha channel can be delivered as the image's soft mask.
  virtual bool CanDecodeAlpha() = 0;
  // Deliver the colour channels (true) or the alpha channel (false).
  virtual void SelectColorChannels(bool colour) = 0;
  virtual bool ColorChannelsSelected() = 0;
  // Bits per delivered sample.
  virtual int BitsPerComponent() = 0;
  // Coded bit depth of one component.
  virtual int ComponentBits(int index) = 0;
  // The colour space the coded data define, if any.
  virtual std::optional<ImageColorSpace> GetColorSpace() = 0;
  virtual bool HasAlpha() = 0;
  // A warning for the drawing code to report.
  virtual bool GetDecodeWarning(int& a, int& b, int& c) = 0;
};

}  // namespace morvane::pdf::render
