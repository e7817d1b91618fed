// libFuzzer harness over the header readers: the JP2/JPX boxes, the main
// header and every tile-part header the tile-part index finds. Any input must
// end in one of the library's codes, never in a crash or an invalid access.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_file_format.h"
#include "engine/codecs/jp2k/jp2k_header_info.h"
#include "engine/codecs/jp2k/jp2k_marker_parser.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  jp2k_testing::RegisterClient();
  jp2k_testing::MemoryStream source;
  source.data.assign(reinterpret_cast<const char*>(data), size);
  // Seekable or not, decided by the input so that both readers are explored.
  source.seekable = size == 0 || (data[size - 1] & 1) == 0;
  const JP2KStreamCallbacks table = jp2k_testing::MemoryStreamCallbacks();
  JP2KStream stream;
  if (stream.Open(&source, &table, 0) != 0) return 0;
  JP2KDecDataMgr mgr;
  JP2KFileFormat ff;
  JP2KHeaderInfo* header = nullptr;
  try {
    mgr.Init(102400, 204800, &stream);
    JP2KFileFormatSetUp(&ff);
    int rc = 0;
    if (mgr.PeekByte(0) != 0xFF || mgr.PeekByte(1) != 0x4F) {
      rc = JP2KFileFormatReadBoxes(&ff, &mgr) == kJP2KCodestreamFound ? 0 : 1;
    }
    if (rc == 0) {
      header = JP2KHeaderInfoCreate(true, 0);
      rc = ParseCodestreamMarkers(header, &mgr, nullptr);
    }
    if (rc == 0) {
      mgr.MarkPositionB();
      const JP2KSizeInfo& s = header->size;
      const std::int64_t across = (std::int64_t{s.Xsiz} - s.XTOsiz + s.XTsiz - 1) / s.XTsiz;
      const std::int64_t down = (std::int64_t{s.Ysiz} - s.YTOsiz + s.YTsiz - 1) / s.YTsiz;
      if (across > 0 && down > 0 && across * down <= 64) {
        mgr.SetTileGrid(static_cast<std::int32_t>(across), static_cast<std::int32_t>(down));
        for (std::int32_t t = 0; t < across * down; ++t) {
          for (std::int32_t part = 0; part < 8 && mgr.SeekToTilePart(t, part); ++part) {
            JP2KHeaderInfo* tp = JP2KHeaderInfoCreate(false, header->componentCount);
            tp->componentCount = header->componentCount;
            ParseCodestreamMarkers(tp, &mgr, nullptr);
            JP2KHeaderInfoDestroy(tp);
          }
        }
      }
    }
  } catch (const IJP2KException&) {
  }
  JP2KHeaderInfoDestroy(header);
  JP2KFileFormatRelease(&ff);
  mgr.Destroy();
  return 0;
}
