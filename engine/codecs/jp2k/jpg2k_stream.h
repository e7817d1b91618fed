// The engine's JPXDecode filter: a block stream and an image stream in one
// object over the JPEG 2000 library. The library reads its input through
// seek, read and position callbacks, so the filter's source is turned into a
// random-access store and served from a buffered reader. The image is
// delivered band by band, one row of tiles at a time, at a chosen resolution
// reduction; the image interface answers scale, bit depths, the colour space
// of the JP2 header and the alpha channel. The decoder lives above the
// foundation's filter chain, so its factory is plugged in at engine start.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "engine/codecs/jp2k/jp2k_stream.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/data_io/decode_parameters.h"
#include "engine/foundation/data_io/image_stream.h"

struct JP2KColorSpec;
struct JP2KDecodeParams;
struct JP2KImage;
struct JP2KImageParams;

namespace morvane::pdf::render {

// Turns a code of the JPEG 2000 library into the engine's exception:
// corrupt data, out of memory (std::bad_alloc), unimplemented or unknown.
[[noreturn]] void ThrowForJP2KError(int code);

class JPG2KStream : public mvk::data_block_stream, public ImageStream {
 public:
  // Opens the image over the source (which it owns); failures throw.
  explicit JPG2KStream(mvk::owned_data_block_stream source);
  ~JPG2KStream() override;

  // The next band; empty once every row of tiles was delivered.
  mvk::data_block next_block() override;
  // Does nothing: the bands already delivered are not delivered again.
  void rewind() override {}
  bool at_end() override { return at_end_; }

  int StartDecode(int scale, std::int32_t* width, std::int32_t* height) override;
  // A reduced level keeps every 2^r-th sample of the reference grid (its
  // low-pass filters are centred there), not the means of 2^r blocks.
  void GetReducedSampleCentre(int scale, double* x, double* y) override;
  bool DefinesBitsPerComponent() override { return true; }
  bool CanDecodeAlpha() override { return true; }
  void SelectColorChannels(bool colour) override { colour_selected_ = colour; }
  bool ColorChannelsSelected() override { return colour_selected_; }
  int BitsPerComponent() override { return 8; }
  int ComponentBits(int index) override;
  std::optional<ImageColorSpace> GetColorSpace() override;
  bool HasAlpha() override { return alpha_kind_ != 4; }
  bool GetDecodeWarning(int& a, int& b, int& c) override;

  // Rethrows an exception a callback kept.
  void RethrowPending() const;

 private:
  // Picks the colour specification the colours follow and notes a warning
  // for those of a space it cannot use.
  void ChooseColourSpecification();
  static void* Open(void* client, int mode);
  static int Close(void* handle);
  static std::int64_t Read(void* handle, void* buffer, std::int64_t count);
  static std::int64_t Write(void* handle, const void* buffer, std::int64_t count);
  static std::int64_t Seek(void* handle, int origin, std::int64_t offset);
  static std::int64_t Tell(void* client);
  static int CanSeek(void* client);
  static int CanRead(void* client);
  static int CanWrite(void* client);

  struct LeakproofClient {
    LeakproofClient();
    ~LeakproofClient();
  };

  LeakproofClient client_;
  JP2KImageParams* params_ = nullptr;
  JP2KDecodeParams* decode_params_ = nullptr;
  JP2KImage* image_ = nullptr;
  JP2KStreamCallbacks callbacks_{};
  std::int64_t range_[2] = {0, 0};
  std::int32_t alpha_kind_ = 4;
  // The colour specification the image's colours follow, chosen at open;
  // null when none is usable.
  const JP2KColorSpec* colour_spec_ = nullptr;
  bool colour_selected_ = true;
  std::shared_ptr<mvk::data_store> store_;
  std::unique_ptr<data_io::BufferedDataStore> reader_;
  std::int32_t scale_ = 1;
  std::int32_t reduction_ = 0;
  bool at_end_ = false;
  std::uint32_t band_ = 0;
  std::exception_ptr pending_;
  bool warning_ = false;
};

// The JPXDecode factory: builds the stream over the source and hands out its
// image interface.
mvk::owned_data_block_stream MakeJpxDecodeStream(mvk::owned_data_block_stream source,
                                                 const data_io::DecodeParameters* parameters,
                                                 bool accept_abbreviations, ImageStream** image);

// Plugs the factory into the filter chain under "JPXDecode".
void RegisterJpxDecodeFilter();

}  // namespace morvane::pdf::render
