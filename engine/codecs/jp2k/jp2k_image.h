// One open JPEG 2000 image: opening reads the JP2/JPX boxes (or accepts a raw
// codestream), the main header, the geometry and one record per tile and
// tile-component; decoding a tile reads its tile-parts, decodes packets and
// code-blocks, runs the inverse wavelet and component transforms and converts
// the samples; release frees everything the image owns.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_block_arena.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_geometry.h"
#include "engine/codecs/jp2k/jp2k_image_data.h"
#include "engine/codecs/jp2k/jp2k_stream.h"

struct JP2KCodeBlockScratch;
struct JP2KDecDataMgr;
struct JP2KDecodeParams;
struct JP2KFileFormat;
struct JP2KHeaderInfo;
struct JP2KImageParams;
struct JP2KTile;
struct JP2KTileComponent;

struct JP2KImage {
  std::int32_t componentCount = 0;
  std::int32_t tileCount = 0;
  std::int32_t componentTiles = 0;
  JP2KGeometry* geometry = nullptr;  // the copy inside the client's JP2KImageParams
  std::int32_t decompositionLevels = 0;
  JP2KTileComponent* tileComponents = nullptr;  // component c, tile t at c * tiles + t
  JP2KTile* tiles = nullptr;
  JP2KHeaderInfo* mainHeader = nullptr;
  JP2KFileFormat* fileFormat = nullptr;
  JP2KStream stream;
  bool streamOpen = false;
  void* clientStream = nullptr;
  JP2KDecDataMgr* dataMgr = nullptr;
  JP2KDecodeParams* decodeParams = nullptr;
  JP2KErrorInfo lastError;
  JP2KBlockArena arenaA;
  JP2KBlockArena arenaB;
  JP2KCodeBlockScratch* scratch = nullptr;
};

int JP2KImageOpen(JP2KImage* image, void* clientStream, const JP2KStreamCallbacks* callbacks,
                  JP2KDecodeParams* decodeParams);
// Decodes tile t at resolution level into the tile-components' buffers, as
// `bits` per sample over [vmin, vmax].
int JP2KImageDecodeTileToComponents(JP2KImage* image, std::int32_t tile, std::int32_t level,
                                    std::int32_t bits, std::int32_t vmax, std::int32_t vmin);
// The same, then the colour channels interleaved into out.
int JP2KImageDecodeTileToBuffer(JP2KImage* image, std::int32_t tile, std::int32_t level,
                                std::int32_t bits, std::int32_t vmax, std::int32_t vmin,
                                JP2KImageData* out);
int JP2KImageRelease(JP2KImage* image);

JP2KTileComponent* JP2KImageTileComponent(JP2KImage* image, std::int32_t tile,
                                          std::int32_t component);

// Channel queries from the channel definitions, opacity box and colour
// specifications the boxes gave.
std::int32_t JP2KImageColorSpaceChannels(const JP2KImage* image);
std::int32_t JP2KImageNumColorChannels(const JP2KImage* image);
std::int32_t JP2KImageChannelType(const JP2KImage* image, std::int32_t component);
std::int32_t JP2KImageComponentOfColorChannel(const JP2KImage* image, std::int32_t channel);
std::int32_t JP2KImageOpacityType(const JP2KImage* image);
