// libFuzzer harness over whole-image decoding through the library interface:
// open, query, and decode every tile into a buffer at full and at the lowest
// resolution. Any input must end in one of the library's codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/codecs/jp2k/jp2k_lib.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  jp2k_testing::RegisterClient();
  jp2k_testing::MemoryStream source;
  source.data.assign(reinterpret_cast<const char*>(data), size);
  const JP2KStreamCallbacks table = jp2k_testing::MemoryStreamCallbacks();
  JP2KImageParams* params = JP2KImageParamsCreate();
  JP2KDecodeParams* decode = JP2KDecodeParamsCreate();
  decode->imageParams = params;
  JP2KImage* image = JP2KImageCreate();
  if (JP2KImageInit(image, &source, &table, decode) == 0) {
    JP2KImageGetNumColorChannels(image);
    JP2KImageGetOpacityType(image);
    const JP2KGeometry* g = JP2KImageGetGeometry(image);
    const std::int32_t levels = JP2KImageGetNumDecompLevels(image);
    // Keep each run short: a handful of tiles of a bounded area.
    const std::int64_t area = static_cast<std::int64_t>(g->Xsiz - g->XOsiz) * (g->Ysiz - g->YOsiz);
    const std::int32_t tiles = g->tilesAcross * g->tilesDown;
    if (area <= (1 << 20) && tiles <= 16) {
      for (std::int32_t level : {levels, 0}) {
        for (std::int32_t t = 0; t < tiles; ++t) {
          JP2KImageData* out = JP2KImageDataCreate();
          JP2KImageDecodeTile(image, t, level, 8, 255, 0, out);
          JP2KImageDataDestroy(out);
        }
      }
    }
  }
  JP2KImageParamsFreeProperties(params);
  JP2KImageDestroy(image);
  JP2KDecodeParamsDestroy(decode);
  JP2KImageParamsDestroy(params);
  return 0;
}
