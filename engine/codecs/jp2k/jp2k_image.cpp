/*
 * Opens a JPEG 2000 image from a client stream and decodes one tile at a time, into component
 * planes or one interleaved buffer. Opening reads the boxes, if present, and the main header,
 * derives the geometry and builds tile records that point into that header. A decode reads the
 * tile's tile-parts, inverts the wavelet and component transforms, converts to the output range
 * and enlarges subsampled planes. The colour queries at the end use the parameters and channel
 * definitions found at open. A decode needs a successful open, and JP2KImageRelease is needed even
 * after a failed one.
 */
#include "engine/codecs/jp2k/jp2k_image.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/codecs/jp2k/jp2k_code_block_decoder.h"
#include "engine/codecs/jp2k/jp2k_comp_transform.h"
#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_file_format.h"
#include "engine/codecs/jp2k/jp2k_header_info.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"
#include "engine/codecs/jp2k/jp2k_image_params.h"
#include "engine/codecs/jp2k/jp2k_marker_parser.h"
#include "engine/codecs/jp2k/jp2k_packet_decoder.h"
#include "engine/codecs/jp2k/jp2k_tile_part_index.h"
#include "engine/codecs/jp2k/jp2k_wavelet.h"

namespace {

constexpr std::int32_t kInitialBuffer = 102400;
constexpr std::int32_t kBufferLimit = 204800;
constexpr std::int64_t kArenaABlock = 102400;
constexpr std::int64_t kArenaBBlock = 16384;
constexpr std::int32_t kArenaAlignment = 32;
// Tile and tile-component records an image may ask for at open.
constexpr std::int64_t kMaxRecordBytes = std::int64_t{64} << 20;

constexpr unsigned char kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr unsigned char kJP2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                             0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// Channels of the enumerated colour spaces; -1 for those of unknown count.
std::int32_t EnumeratedChannels(std::int32_t space) {
  // The -1 isn't an error here. It travels through JP2KImageNumColorChannels, and
  // JP2KImageDecodeTileToBuffer then refuses the negative count.
  switch (space) {
    case 0:
    case 15:
    case 17:
      return 1;
    case 1:
    case 3:
    case 4:
    case 9:
    case 11:
    case 14:
    case 16:
      return 3;
    case 12:
    case 13:
      return 4;
    default:
      return space >= 18 && space <= 25 ? 3 : -1;
  }
}

JP2KImageParams* ParamsOf(const JP2KImage* image) {
  return image->decodeParams ? image->decodeParams->imageParams : nullptr;
}

// Null means either a raw codestream, which has no boxes, or a file without channel definitions.
// The queries treat both alike.
const JP2KChannelDefinitions* ChannelDefinitionsOf(const JP2KImage* image) {
  return image->fileFormat ? image->fileFormat->channelDefinitions : nullptr;
}

// Everything open built, in the order it was built; safe on a partial open.
void FreeRecords(JP2KImage* image) {
  // The records were built by placement new in zeroed memory, so their destructors are called by
  // hand before the memory is freed.
  if (image->tiles) {
    for (std::int32_t t = 0; t < image->tileCount; ++t) {
      JP2KCodingParamsRelease(&image->tiles[t].codingParams);
      JP2KFree(image->tiles[t].components);
      image->tiles[t].~JP2KTile();
    }
    JP2KFree(image->tiles);
    image->tiles = nullptr;
  }
  if (image->tileComponents) {
    for (std::int32_t i = 0; i < image->componentTiles; ++i) {
      DestroyTileComponent(&image->tileComponents[i]);
      image->tileComponents[i].~JP2KTileComponent();
    }
    JP2KFree(image->tileComponents);
    image->tileComponents = nullptr;
  }
  // Goes after the tiles and tile-components, which hold pointers to the styles and quantisations
  // inside this header.
  JP2KHeaderInfoDestroy(image->mainHeader);
  image->mainHeader = nullptr;
  if (image->arenaA.first) JP2KArenaDestroy(&image->arenaA);
  if (image->arenaB.first) JP2KArenaDestroy(&image->arenaB);
}

struct GeometryDeleter {
  void operator()(JP2KGeometry* g) const {
    JP2KGeometryRelease(g);
    JP2KDelete(g);
  }
};

// Hands the file's properties over to the client's parameter record.
int HandOverProperties(JP2KImage* image, JP2KImageParams* params) {
  JP2KFileFormat* ff = image->fileFormat;
  // A boxed file must have at least one colour specification. A raw codestream doesn't come
  // through here.
  if (!ff->colorSpecs) return kJP2KInvalidArgument;
  // A single unspecified channel of a greyscale image is its colour.
  if (JP2KChannelDefinitions* cdef = ff->channelDefinitions) {
    bool grey = false;
    for (const JP2KColorSpec* s = ff->colorSpecs; s; s = s->next)
      grey = grey || (s->METH == 1 && s->EnumCS == 17);
    // Type 65535 means unspecified. Left as it is, JP2KImageNumColorChannels would count 0 colour
    // channels for this image; as type 0 it counts 1.
    if (cdef->N == 1 && cdef->Typ[0] == 65535 && grey) {
      cdef->Typ[0] = 0;
      cdef->Asoc[0] = 0;
    }
  }
  // Shared, not moved: ff keeps its pointer because the colour queries read the definitions
  // through image->fileFormat. The objects moved below have their ff pointers cleared, so that
  // they have one owner.
  params->channelDefinitions = ff->channelDefinitions;
  // A palette without columns stays with ff and isn't reported to the client.
  if (ff->palette && ff->palette->columns) {
    params->palette = ff->palette;
    params->hasPalette = 1;
    ff->palette = nullptr;
  }
  params->opacityType = ff->opacityType;
  params->xmlBoxes = ff->xmlBoxes;
  params->xmlCount = ff->xmlCount;
  params->hasXML = ff->xmlCount > 0;
  ff->xmlBoxes = nullptr;
  ff->xmlCount = 0;
  params->gml = ff->gml;
  params->hasGML = ff->gml != nullptr;
  ff->gml = nullptr;
  params->uuidBoxes = ff->uuidBoxes;
  params->uuidCount = ff->uuidCount;
  params->hasUUID = ff->uuidCount > 0;
  ff->uuidBoxes = nullptr;
  ff->uuidCount = 0;
  params->colorSpecs = ff->colorSpecs;
  params->colorSpecCount = ff->colorSpecCount;
  ff->colorSpecs = nullptr;
  ff->colorSpecCount = 0;
  // Turns samples per metre into samples per inch: 11811 * 0.0254 is just under 300.
  if (ff->resolutionPresent) {
    params->hasResolution = 1;
    params->horizontalResolution = ff->horizontalResolution * 0.0254;
    params->verticalResolution = ff->verticalResolution * 0.0254;
  }
  params->codestreamLength = ff->codestreamLength;
  return kJP2KSuccess;
}

int OpenSteps(JP2KImage* image, void* clientStream, const JP2KStreamCallbacks* callbacks,
              JP2KDecodeParams* decodeParams) {
  if (int rc = image->stream.Open(clientStream, callbacks, 0)) return rc;
  // Set only after Open succeeds, since JP2KImageRelease uses it to decide whether there is a
  // stream to close.
  image->streamOpen = true;
  image->clientStream = clientStream;
  JP2KStream& stream = image->stream;
  // The signature can be checked early only if the stream can go back to the start. For other
  // streams the parsers below are the first to reject wrong data.
  if (stream.IsSeekable()) {
    // Zero filled, so that a file shorter than 12 bytes is compared against zeros and not against
    // leftover stack contents.
    unsigned char head[12] = {};
    stream.Read(head, 12);
    if (std::memcmp(head, kCodestreamStart, 4) != 0 && std::memcmp(head, kJP2Signature, 12) != 0) {
      return kJP2KNoSignature;
    }
    if (stream.Seek(kJP2KSeekStart, 0) != 0) return kJP2KNoSignature;
  }
  image->decodeParams = decodeParams;
  JP2KImageParams* params = decodeParams->imageParams;
  if (!params) return kJP2KInvalidArgument;

  // Owned by the image from here on. A later failure in this function leaves it for
  // JP2KImageRelease.
  image->dataMgr = JP2KNew<JP2KDecDataMgr>();
  JP2KDecDataMgr* mgr = image->dataMgr;
  if (int rc = mgr->Init(kInitialBuffer, kBufferLimit, &stream)) return rc;
  mgr->EnsureAvailable(1024);
  params->hasXML = params->hasUUID = params->hasResolution = 0;

  const bool randomAccess = mgr->randomAccess;
  // Random access is off while the boxes and main header are read, and the saved setting returns
  // once both have parsed.
  mgr->randomAccess = false;
  // For a raw codestream fileFormat stays null, and later code tests that pointer to tell the two
  // kinds of file apart.
  if (mgr->PeekByte(0) != 0xFF || mgr->PeekByte(1) != 0x4F) {
    image->fileFormat = JP2KNew<JP2KFileFormat>();
    JP2KFileFormatSetUp(image->fileFormat);
    const int rc = JP2KFileFormatReadBoxes(image->fileFormat, mgr);
    if (rc != kJP2KCodestreamFound) return rc;
  }
  image->mainHeader = JP2KHeaderInfoCreate(true, 0);
  JP2KHeaderInfo* h = image->mainHeader;
  if (int rc = ParseCodestreamMarkers(h, mgr, nullptr)) return rc;
  mgr->randomAccess = randomAccess;
  mgr->MarkPositionB();

  if (image->fileFormat) {
    const JP2KImageHeader* ih = image->fileFormat->imageHeader;
    // The image header box and SIZ must agree on the component count. The throw ends in
    // JP2KImageOpen, which records its own file and line.
    if (ih->NC != h->componentCount) JP2K_THROW(kJP2KInvalidBoxStructure);
    // Depths are compared only when the box gives all components the same depth and sign. A code
    // of 7 then requires every component to be 8 bits deep.
    bool uniform = true;
    for (std::int32_t c = 1; c < ih->NC; ++c)
      uniform = uniform && ih->depthCodes[c] == ih->depthCodes[0] &&
                ih->signedFlags[c] == ih->signedFlags[0];
    if (uniform)
      for (std::int32_t c = 0; c < ih->NC; ++c)
        if (h->componentDepth[c] != ih->depthCodes[0] + 1) JP2K_THROW(kJP2KInvalidBoxStructure);
  }
  // One signed component is enough to refuse the whole image.
  for (std::int32_t c = 0; c < h->componentCount; ++c)
    if (h->componentSigned[c]) return kJP2KUnsupportedFeature;

  // The geometry, from SIZ; values beyond a signed 32-bit range fail its check.
  const JP2KSizeInfo& s = h->size;
  auto i32 = [](std::uint32_t v) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(v, 0x7FFFFFFF));
  };
  const std::int32_t C = h->componentCount;
  JP2KVector<std::int32_t> xr(C), yr(C), depths(C);
  for (std::int32_t c = 0; c < C; ++c) {
    xr[c] = s.XRsiz[c];
    yr[c] = s.YRsiz[c];
    depths[c] = h->componentDepth[c];
  }
  // The unique_ptr frees this working geometry on every way out of the function, the early returns
  // included.
  std::unique_ptr<JP2KGeometry, GeometryDeleter> working(JP2KNew<JP2KGeometry>());
  // The exception becomes a plain code here, so lastError will carry the line in JP2KImageOpen and
  // not the place of the throw.
  try {
    JP2KGeometrySet(working.get(), i32(s.Xsiz), i32(s.Ysiz), i32(s.XOsiz), i32(s.YOsiz),
                    i32(s.XTsiz), i32(s.YTsiz), i32(s.XTOsiz), i32(s.YTOsiz), xr.data(), yr.data(),
                    C, depths.data());
  } catch (const IJP2KException& e) {
    return e.code;
  }
  image->decompositionLevels = h->decompositionLevels;

  if (int rc = JP2KImageParamsInit(params, working.get())) return rc;
  if (image->fileFormat)
    if (int rc = HandOverProperties(image, params)) return rc;
  params->irreversible = h->irreversible;
  params->layerCount = h->layerCount;
  params->decompositionLevels = h->decompositionLevels;
  params->progressionOrder = h->progressionOrder;
  params->multipleComponentTransform = h->multipleComponentTransform;

  JP2KGeometry* g = params->geometry;
  // Borrowed from the client's parameter record, which must therefore outlive all decoding.
  // JP2KImageRelease only clears the pointer.
  image->geometry = g;
  image->componentCount = C;
  image->tileCount = g->tilesAcross * g->tilesDown;
  std::int64_t componentTiles;
  // Header fields alone set this count, so it is limited before anything is allocated. The limit
  // also makes the narrowing to 32 bits below lossless.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(image->tileCount), C, &componentTiles) ||
      componentTiles * static_cast<std::int64_t>(sizeof(JP2KTileComponent)) > kMaxRecordBytes)
    return kJP2KOutOfMemory;
  image->componentTiles = static_cast<std::int32_t>(componentTiles);
  if (JP2KArenaSetUp(&image->arenaA, kArenaABlock, kArenaAlignment) ||
      JP2KArenaSetUp(&image->arenaB, kArenaBBlock, kArenaAlignment))
    return kJP2KOutOfMemory;

  image->tileComponents =
      static_cast<JP2KTileComponent*>(JP2KCalloc(componentTiles, sizeof(JP2KTileComponent)));
  // All records are constructed before the next allocation, which may throw, because FreeRecords
  // runs the destructor over the full array.
  for (std::int64_t i = 0; i < componentTiles; ++i)
    new (&image->tileComponents[i]) JP2KTileComponent();
  image->tiles = static_cast<JP2KTile*>(JP2KCalloc(image->tileCount, sizeof(JP2KTile)));
  for (std::int32_t t = 0; t < image->tileCount; ++t) new (&image->tiles[t]) JP2KTile();

  for (std::int32_t t = 0; t < image->tileCount; ++t) {
    JP2KTile& tile = image->tiles[t];
    const std::int32_t column = JP2KGeometryTileColumn(g, t), row = JP2KGeometryTileRow(g, t);
    const JP2KRect rect = JP2KGeometryTileRect(g, column, row);
    tile.index = t;
    tile.x0 = rect.x0;
    tile.x1 = rect.x1;
    tile.y0 = rect.y0;
    tile.y1 = rect.y1;
    tile.componentCount = C;
    tile.codingParams.tileIndex = t;
    // These point into mainHeader, which has to stay alive and unmoved as long as the tiles do.
    tile.mainStyle = &h->codingStyle;
    tile.mainQuantization = &h->quantization;
    tile.mainProgressionChanges = &h->progressionChanges;
    tile.arena = &image->arenaA;
    tile.components = static_cast<JP2KTileComponent**>(JP2KCalloc(C, sizeof(JP2KTileComponent*)));
    for (std::int32_t c = 0; c < C; ++c) {
      // Records are grouped by component, then tile. With 4 tiles, component 2 of tile 1 is at 2 *
      // 4 + 1 = 9. The index is widened before multiplying, and JP2KImageTileComponent uses the
      // same formula.
      JP2KTileComponent* tc =
          &image->tileComponents[static_cast<std::int64_t>(c) * image->tileCount + t];
      tile.components[c] = tc;
      tc->image = image;
      const JP2KRect r = JP2KGeometryTileComponentRect(g, column, row, c);
      // This list goes x0, y0, x1, y1, whereas the rectangle built in DecodeTileSteps goes x0, x1,
      // y0, y1.
      tc->info = {c, t, depths[c], xr[c], yr[c], r.x0, r.y0, r.x1, r.y1};
      // May refer to an element of the header's componentStyles, so that vector must not grow or
      // shrink after open. The same holds for the quantisation below.
      tc->defaultStyle = &h->StyleFor(c);
      tc->defaultQuantization = &h->QuantizationFor(c);
      // The shift from the main header, or 0 when it has none for this component. The array may be
      // empty, so its size is checked first.
      tc->defaultRoiShift =
          c < static_cast<std::int32_t>(h->regionShifts.size()) && h->regionShifts[c].present
              ? h->regionShifts[c].shift
              : 0;
      tc->codingParams.tileIndex = t;
    }
  }
  // Must come before the first SeekToTilePart, which DecodeTileSteps reaches through FindTilePart.
  mgr->SetTileGrid(g->tilesAcross, g->tilesDown);
  // One scratch serves every tile, as do the arenas and dataMgr, so decodes of the same image must
  // not overlap.
  image->scratch = JP2KNew<JP2KCodeBlockScratch>();
  return kJP2KSuccess;
}

// Locates tile-part n of tile t: at the cursor when it stands there, else
// through the tile-part index.
bool FindTilePart(JP2KDecDataMgr* mgr, std::int32_t t, std::int32_t n) {
  if (mgr->AtSot() && mgr->SotTileIndex() == t && mgr->SotTilePart() == n) {
    // A length of 0 means that the tile-part runs to the end of the codestream, so a full buffer
    // is requested. With a buffer of 102400, a length of 5000 asks for 5000 and one of 300000 for
    // 102400.
    const std::int64_t psot = mgr->SotLength();
    mgr->EnsureAvailable(psot > 0 ? std::min<std::int64_t>(psot, mgr->bufferSize)
                                  : mgr->bufferSize);
    return true;
  }
  return mgr->SeekToTilePart(t, n);
}

// The middle of the output range, for a tile without data.
std::int32_t MiddleValue(std::int32_t bits, std::int32_t vmax, std::int32_t vmin) {
  // For 8 bits the value is fixed whatever the range. For 16 bits, vmax 65534 and vmin 0 give
  // 32767.
  if (bits == 8) return 128;
  if (bits == 16) return static_cast<std::int32_t>(JP2KRound((vmax - vmin) / 2.0));
  return 0;
}

void FillPlane(JP2KImageData* d, std::int32_t width, std::int32_t height, std::int32_t bits,
               std::int32_t value) {
  const std::int32_t bytes = bits == 16 ? 2 : 1;
  JP2KImageDataRelease(d);
  JP2KImageDataSetUp(d, width, height, bytes, kJP2KSampleInteger);
  auto* p = static_cast<std::uint8_t*>(JP2KImageDataLock(d));
  // Counts samples, widened before multiplying. In the one-byte case it is also the byte count
  // that JP2KMemset needs.
  const std::int64_t count = static_cast<std::int64_t>(width) * height;
  if (bytes == 2) {
    auto* p16 = reinterpret_cast<std::uint16_t*>(p);
    std::fill(p16, p16 + count, static_cast<std::uint16_t>(value));
  } else {
    JP2KMemset(p, value, count);
  }
  JP2KImageDataUnlock(d);
}

// With deferUpsampling, subsampled 8-bit components are left at their own
// size, marked upsamplePending, when nothing after this needs them full size.
int DecodeTileSteps(JP2KImage* image, std::int32_t t, std::int32_t level, std::int32_t bits,
                    std::int32_t vmax, std::int32_t vmin, bool deferUpsampling) {
  if (t < 0 || !image->dataMgr || !image->tiles || t >= image->tileCount)
    return kJP2KInvalidArgument;
  JP2KTile* tile = &image->tiles[t];
  // An empty tile is a success with no planes. JP2KImageDecodeTileToBuffer then returns without
  // touching its output.
  if (tile->x1 <= tile->x0 || tile->y1 <= tile->y0) return kJP2KSuccess;
  if (level < 0 || level > image->decompositionLevels) return kJP2KInvalidArgument;
  JP2KDecDataMgr* mgr = image->dataMgr;
  JP2KGeometry* g = image->geometry;

  // Every decode starts from the tile's first tile-part.
  ResetTile(tile);
  tile->lastTilePart = -1;
  // Planes and flags of an earlier decode must go, because the steps below choose their work by
  // hasDecoded and upsamplePending.
  for (std::int32_t c = 0; c < tile->componentCount; ++c) {
    JP2KImageDataRelease(&tile->components[c]->decoded);
    tile->components[c]->hasDecoded = false;
    tile->components[c]->upsamplePending = false;
  }
  if (!image->arenaA.first && JP2KArenaSetUp(&image->arenaA, kArenaABlock, kArenaAlignment))
    return kJP2KOutOfMemory;
  if (!image->arenaB.first && JP2KArenaSetUp(&image->arenaB, kArenaBBlock, kArenaAlignment))
    return kJP2KOutOfMemory;

  int partsRead = 0;
  if (JP2KDataMgrCanSeek(mgr)) {
    // SOT stores the part number in one byte, so 256 passes cover every possible part.
    for (std::int32_t n = 0; n < 256 && !tile->complete; ++n) {
      // A missing tile-part ends the reading without an error, and the tile is rebuilt from the
      // parts already read.
      if (!FindTilePart(mgr, t, n)) break;
      if (int rc = DecodeTilePartPackets(tile, mgr, level, image->decompositionLevels, true,
                                         image->scratch))
        return rc;
      ++partsRead;
    }
  } else {
    // Without seeking, only the tile at the cursor can be decoded. With tile 0 next in the stream,
    // a request for tile 2 is an invalid argument.
    while (!tile->complete && !mgr->AtEoc()) {
      if (!mgr->AtSot()) return partsRead ? kJP2KSuccess : kJP2KInvalidArgument;
      if (mgr->SotTileIndex() != t) {
        // Another tile's part ends this one. For parts in the order 0, 1, 0, a decode of tile 0
        // uses only the first.
        if (partsRead) break;
        return kJP2KInvalidArgument;
      }
      if (int rc = DecodeTilePartPackets(tile, mgr, level, image->decompositionLevels, false,
                                         image->scratch))
        return rc;
      ++partsRead;
    }
  }

  const std::int32_t column = JP2KGeometryTileColumn(g, t), row = JP2KGeometryTileRow(g, t);
  bool anyDecoded = false;
  if (partsRead > 0 && tile->structuresBuilt) {
    for (std::int32_t c = 0; c < tile->componentCount; ++c) {
      JP2KTileComponent* tc = tile->components[c];
      // Subsampling or a low level can leave a component without samples. It is passed over here
      // and stays undecoded.
      if (tc->coefficients.width <= 0 || tc->coefficients.height <= 0) continue;
      FinishTileComponentCodeBlocks(tile, tc, image->scratch);
      const JP2KRect r =
          JP2KRectAtLevel({tc->info.x0, tc->info.x1, tc->info.y0, tc->info.y1}, level, tc->levels);
      // One allocation serves both transforms: the 9-7 branch uses the same 32-bit cells as
      // floats.
      JP2KVector<std::int32_t> workspace(
          static_cast<std::size_t>(JP2KWaveletWorkspaceSize(r.Width(), r.Height())));
      void* samples = JP2KImageDataLock(&tc->coefficients);
      // The sample type picks the filter: float coefficients take the irreversible 9-7, integer
      // ones the reversible 5-3.
      if (tc->coefficients.sampleType == kJP2KSampleFloat)
        JP2KInverseDWT97(static_cast<float*>(samples), reinterpret_cast<float*>(workspace.data()),
                         level, r.x0, r.x1, r.y0, r.y1, tc->coefficients.width);
      else
        JP2KInverseDWT53(static_cast<std::int32_t*>(samples), workspace.data(), level, r.x0, r.x1,
                         r.y0, r.y1, tc->coefficients.width);
      JP2KImageDataUnlock(&tc->coefficients);
      // The reconstructed plane becomes the component's samples.
      tc->decoded = tc->coefficients;
      // Emptied so that only decoded refers to the plane when ResetTile later clears the tile's
      // working state.
      tc->coefficients = JP2KImageData{};
      tc->hasDecoded = true;
      anyDecoded = true;
    }
  }

  JP2KTileComponent** comps = tile->components;
  // Taken from the tile's own style, as a COD in a tile-part header can differ from the main
  // header's.
  const bool mct = JP2KTileStyle(tile).multipleComponentTransform != 0;
  const bool ycc = image->decodeParams && image->decodeParams->convertYCbCr;
  bool fused = false;
  // Looks for the case where component transform and 8-bit conversion can be done in one pass:
  // full 0 to 255 output and three decoded 8-bit components without subsampling.
  if (anyDecoded && vmin == 0 && vmax == 255 && bits == 8 && tile->componentCount >= 3 &&
      (mct || ycc)) {
    fused = true;
    for (std::int32_t c = 0; c < 3; ++c) {
      fused = fused && comps[c]->hasDecoded && comps[c]->info.depth == 8 &&
              comps[c]->info.XRsiz == 1 && comps[c]->info.YRsiz == 1;
    }
    // A YCbCr request alone passes the outer test, but only a tile that really uses the component
    // transform may take the combined pass.
    fused = fused && mct;
  }
  // The YCbCr conversion below works on full-size planes.
  const bool convertsYCbCr = image->fileFormat && ycc && tile->componentCount >= 3;
  // Deferral is limited to 8 bits because JP2KUpsampleInterleave8, which finishes the work,
  // handles only that size.
  deferUpsampling = deferUpsampling && bits == 8 && !convertsYCbCr;
  std::int32_t first = 0;
  // If the combined pass fails, control falls to the separate transform, and all components are
  // converted in the loop below.
  if (fused && JP2KCompTransformTo8Bit(tile) == kJP2KSuccess) {
    // The first three are finished: already 8-bit, and full size because the combined pass demands
    // factors of 1. The loop is left with extra components such as opacity.
    first = 3;
  } else if (anyDecoded && mct) {
    JP2KInverseComponentTransform(tile);
  }
  for (std::int32_t c = first; c < tile->componentCount; ++c) {
    JP2KTileComponent* tc = comps[c];
    if (tc->hasDecoded) {
      if (int rc = JP2KImageDataConvert(&tc->decoded, tc->info.depth, bits, vmax, vmin, false))
        return rc;
    }
    if (tc->info.XRsiz != 1 || tc->info.YRsiz != 1) {
      const JP2KRect r = JP2KGeometryTileRectAtLevel(g, column, row, level, tc->levels);
      // A component without data still goes through enlargement when others were decoded, so its
      // sample width has to be set first.
      if (!tc->hasDecoded) tc->decoded.bytesPerSample = bits == 16 ? 2 : 1;
      if (deferUpsampling)
        tc->upsamplePending = true;
      else if (convertsYCbCr)
        JP2KImageDataReplicate(&tc->decoded, r.Width(), r.Height(), tc->info.XRsiz, tc->info.YRsiz);
      else
        JP2KImageDataUpsample(&tc->decoded, r.Width(), r.Height(), tc->info.XRsiz, tc->info.YRsiz);
      tc->hasDecoded = true;
    }
  }
  // With no data for any component the tile becomes a flat middle value. FillPlane makes the
  // planes full size, so nothing may stay marked for upsampling.
  if (!anyDecoded) {
    const std::int32_t levels =
        image->tileComponents ? JP2KEffectiveStyle(tile, comps[0]).decompositionLevels : 0;
    const JP2KRect r = JP2KGeometryTileRectAtLevel(g, column, row, level, levels);
    for (std::int32_t c = 0; c < tile->componentCount; ++c) {
      FillPlane(&comps[c]->decoded, r.Width(), r.Height(), bits, MiddleValue(bits, vmax, vmin));
      comps[c]->hasDecoded = true;
      comps[c]->upsamplePending = false;
    }
  }
  if (convertsYCbCr) {
    JP2KImageData* planes[3];
    for (std::int32_t k = 0; k < 3; ++k) {
      // Colour channels count from 1. The channel definitions may reorder them: a lookup of {2, 1,
      // 0} makes component 2 the first plane.
      const std::int32_t c = JP2KImageComponentOfColorChannel(image, k + 1);
      planes[k] = c >= 0 && c < tile->componentCount ? &comps[c]->decoded : nullptr;
    }
    // If a colour channel has no component, the conversion is skipped and the planes stay as they
    // are.
    if (planes[0] && planes[1] && planes[2]) {
      void* p[3] = {JP2KImageDataLock(planes[0]), JP2KImageDataLock(planes[1]),
                    JP2KImageDataLock(planes[2])};
      const std::int32_t w = planes[0]->width, h = planes[0]->height;
      // The conversion walks the three planes with one width and height, so planes of unequal size
      // are left unconverted.
      const bool sameSize = planes[1]->width == w && planes[2]->width == w &&
                            planes[1]->height == h && planes[2]->height == h;
      if (sameSize && bits == 8)
        JP2KYCbCrToRGB8(static_cast<std::uint8_t*>(p[0]), static_cast<std::uint8_t*>(p[1]),
                        static_cast<std::uint8_t*>(p[2]), w, h);
      else if (sameSize && bits == 16)
        JP2KYCbCrToRGB16(static_cast<std::uint16_t*>(p[0]), static_cast<std::uint16_t*>(p[1]),
                         static_cast<std::uint16_t*>(p[2]), w, h);
      for (JP2KImageData* plane : planes) JP2KImageDataUnlock(plane);
    }
  }
  return kJP2KSuccess;
}

void RecordFailure(JP2KImage* image, int code, int line) {
  image->lastError = {code, line, __FILE__, kJP2KSeverityError};
}

}  // namespace

int JP2KImageOpen(JP2KImage* image, void* clientStream, const JP2KStreamCallbacks* callbacks,
                  JP2KDecodeParams* decodeParams) {
  // Clears the result of an earlier call. The null-argument return below leaves it cleared, so
  // callers must look at the return code.
  image->lastError = JP2KErrorInfo{};
  if (!clientStream || !callbacks || !decodeParams) return kJP2KInvalidArgument;
  int rc;
  try {
    rc = OpenSteps(image, clientStream, callbacks, decodeParams);
  } catch (const IJP2KException& e) {
    // Frees the records built so far. The stream, dataMgr and fileFormat remain until
    // JP2KImageRelease.
    FreeRecords(image);
    image->lastError = {e.code, e.line, e.file, kJP2KSeverityError};
    return e.code;
  }
  if (rc != kJP2KSuccess) {
    FreeRecords(image);
    RecordFailure(image, rc, __LINE__);
  }
  return rc;
}

namespace {

// Runs the decode and resets the tile's working state on every way out, while the decoded planes
// remain for the caller. Exceptions pass through without touching lastError, unlike in
// JP2KImageOpen. The tile index is tested again because DecodeTileSteps may just have rejected it.
int DecodeTileToComponents(JP2KImage* image, std::int32_t tile, std::int32_t level,
                           std::int32_t bits, std::int32_t vmax, std::int32_t vmin,
                           bool deferUpsampling) {
  int rc;
  try {
    rc = DecodeTileSteps(image, tile, level, bits, vmax, vmin, deferUpsampling);
  } catch (...) {
    if (image->tiles && tile >= 0 && tile < image->tileCount) ResetTile(&image->tiles[tile]);
    throw;
  }
  if (image->tiles && tile >= 0 && tile < image->tileCount) ResetTile(&image->tiles[tile]);
  if (rc) RecordFailure(image, rc, __LINE__);
  return rc;
}

// The size a component's samples have once upsampled.
JP2KRect FullSize(JP2KImage* image, std::int32_t t, std::int32_t level,
                  const JP2KTileComponent* tc) {
  // Uses the tile's rectangle and not the component's, so the subsampling factors play no part in
  // it.
  const JP2KGeometry* g = image->geometry;
  return JP2KGeometryTileRectAtLevel(g, JP2KGeometryTileColumn(g, t), JP2KGeometryTileRow(g, t),
                                     level, tc->levels);
}

}  // namespace

int JP2KImageDecodeTileToComponents(JP2KImage* image, std::int32_t tile, std::int32_t level,
                                    std::int32_t bits, std::int32_t vmax, std::int32_t vmin) {
  // Without deferral every plane is already full size on return, so the caller never meets a
  // pending component.
  return DecodeTileToComponents(image, tile, level, bits, vmax, vmin, false);
}

int JP2KImageDecodeTileToBuffer(JP2KImage* image, std::int32_t tile, std::int32_t level,
                                std::int32_t bits, std::int32_t vmax, std::int32_t vmin,
                                JP2KImageData* out) {
  const std::int32_t colourChannels = JP2KImageNumColorChannels(image);
  // Subsampled planes may come back small, which lets enlargement and interleaving happen in one
  // pass below.
  if (int rc = DecodeTileToComponents(image, tile, level, bits, vmax, vmin, true)) return rc;
  JP2KTile* t = &image->tiles[tile];
  // Components left small are upsampled here unless interleaved below, so
  // that every component the caller may still read is full size.
  JP2KVector<bool> interleaved(static_cast<std::size_t>(t->componentCount), false);
  auto upsampleTheRest = [&] {
    for (std::int32_t c = 0; c < t->componentCount; ++c) {
      JP2KTileComponent* tc = t->components[c];
      if (!tc->upsamplePending || interleaved[c]) continue;
      const JP2KRect r = FullSize(image, tile, level, tc);
      JP2KImageDataUpsample(&tc->decoded, r.Width(), r.Height(), tc->info.XRsiz, tc->info.YRsiz);
      tc->upsamplePending = false;
    }
  };
  // Error returns enlarge the pending planes first, so that the caller still finds them at full
  // size.
  auto fail = [&](int rc, int line) {
    upsampleTheRest();
    RecordFailure(image, rc, line);
    return rc;
  };
  // Reached for an empty tile. The result is success, with out left as it was.
  if (!t->componentCount || !t->components[0]->hasDecoded) {
    upsampleTheRest();
    return kJP2KSuccess;
  }
  JP2KVector<std::int32_t> noted;
  // Lists the source component of each output channel. With three colour channels and a lookup of
  // {2, 1, 0}, noted becomes 2, 1, 0 and the first output channel is read from component 2.
  for (std::int32_t j = 0; j < t->componentCount; ++j) {
    if (JP2KImageChannelType(image, j) != 0) continue;
    const std::int32_t c = JP2KImageComponentOfColorChannel(image, j + 1);
    if (c >= t->componentCount) return fail(kJP2KUnsupportedOption, __LINE__);
    noted.push_back(c);
  }
  const std::int32_t found = static_cast<std::int32_t>(noted.size());
  // The colour components must be the first ones in the file: 0, 1, 3 is refused since 3 is not
  // below found, and so is the -1 of a channel without a component.
  for (std::int32_t c : noted) {
    if (c < 0 || c >= found) return fail(kJP2KUnsupportedOption, __LINE__);
  }
  const std::int32_t channels = std::min(t->componentCount, colourChannels);
  // Refuses the -1 of an unknown colour space, and guarantees that noted[i] exists for every
  // channel used below.
  if (channels < 0 || channels > found) return fail(kJP2KInvalidArgument, __LINE__);
  // Every channel must come out at the size of the first component.
  auto sizeOf = [&](const JP2KTileComponent* tc) {
    if (!tc->upsamplePending) return std::make_pair(tc->decoded.width, tc->decoded.height);
    const JP2KRect r = FullSize(image, tile, level, tc);
    return std::make_pair(r.Width(), r.Height());
  };
  // For a pending component this is the size it will have, so small and full-size planes can be
  // compared.
  const auto [width, height] = sizeOf(t->components[0]);
  bool upsampling = false;
  for (std::int32_t i = 0; i < channels; ++i) {
    const JP2KTileComponent* tc = t->components[noted[i]];
    if (sizeOf(tc) != std::make_pair(width, height)) return fail(kJP2KInvalidArgument, __LINE__);
    upsampling = upsampling || tc->upsamplePending;
  }
  // Has to be done before upsampleTheRest, which would otherwise enlarge the very planes that are
  // to be interleaved small.
  for (std::int32_t i = 0; i < channels; ++i) interleaved[noted[i]] = true;
  upsampleTheRest();
  JP2KHandle handle = nullptr;
  int rc;
  // One pending channel sends all of them this way. Those already full size take part with factors
  // of 1.
  if (upsampling) {
    JP2KVector<const JP2KImageData*> planes(channels);
    JP2KVector<std::int32_t> factorX(channels, 1), factorY(channels, 1);
    for (std::int32_t i = 0; i < channels; ++i) {
      const JP2KTileComponent* tc = t->components[noted[i]];
      planes[i] = &tc->decoded;
      if (tc->upsamplePending) {
        factorX[i] = tc->info.XRsiz;
        factorY[i] = tc->info.YRsiz;
      }
    }
    rc = JP2KUpsampleInterleave8(planes.data(), channels, factorX.data(), factorY.data(), width,
                                 height, &handle);
  } else {
    JP2KVector<const void*> planes(channels);
    JP2KVector<std::int32_t> bitCounts(channels, bits);
    for (std::int32_t i = 0; i < channels; ++i)
      planes[i] = JP2KImageDataLock(&t->components[noted[i]]->decoded);
    rc = JP2KInterleave(planes.data(), channels, bitCounts.data(), width, height, &handle);
    for (std::int32_t i = 0; i < channels; ++i)
      JP2KImageDataUnlock(&t->components[noted[i]]->decoded);
  }
  if (rc) {
    RecordFailure(image, rc, __LINE__);
    return rc;
  }
  // Interleaved planes are no longer needed and are dropped. Other components, such as opacity,
  // keep theirs for the caller.
  for (std::int32_t i = 0; i < channels; ++i) {
    JP2KImageDataRelease(&t->components[noted[i]]->decoded);
    t->components[noted[i]]->hasDecoded = false;
    t->components[noted[i]]->upsamplePending = false;
  }
  // out changes only after everything has succeeded. The sample width rounds up to whole bytes: 8
  // bits give 1 and 16 give 2.
  JP2KImageDataRelease(out);
  JP2KImageDataSetUp(out, width, height, (bits + 7) / 8, kJP2KSampleInteger, handle);
  return kJP2KSuccess;
}

// Works after a complete or a failed open, as each part is tested or cleared on its own. The
// stream is closed after dataMgr, which reads from it.
int JP2KImageRelease(JP2KImage* image) {
  FreeRecords(image);
  if (image->fileFormat) {
    JP2KFileFormatRelease(image->fileFormat);
    JP2KDelete(image->fileFormat);
    image->fileFormat = nullptr;
  }
  if (image->dataMgr) {
    image->dataMgr->Destroy();
    JP2KDelete(image->dataMgr);
    image->dataMgr = nullptr;
  }
  JP2KDelete(image->scratch);
  image->scratch = nullptr;
  if (image->streamOpen) image->stream.Close();
  image->streamOpen = false;
  image->geometry = nullptr;
  return kJP2KSuccess;
}

JP2KTileComponent* JP2KImageTileComponent(JP2KImage* image, std::int32_t tile,
                                          std::int32_t component) {
  if (!image->tileComponents || tile < 0 || tile >= image->tileCount || component < 0 ||
      component >= image->componentCount)
    return nullptr;
  return &image->tileComponents[static_cast<std::int64_t>(component) * image->tileCount + tile];
}

namespace {

// The channels the first colour specification names.
std::int32_t NamedChannels(const JP2KImage* image) {
  // The first specification with method 1 or 2 decides, and others are skipped. An ICC profile
  // whose channel count can't be told counts as one channel per component.
  const JP2KImageParams* params = ParamsOf(image);
  for (const JP2KColorSpec* s = params ? params->colorSpecs : nullptr; s; s = s->next) {
    if (s->METH == 2) {
      const std::int32_t n = JP2KIccProfileChannels(*s);
      return n > 0 ? n : image->componentCount;
    }
    if (s->METH == 1) return EnumeratedChannels(s->EnumCS);
  }
  return image->componentCount;
}

}  // namespace

std::int32_t JP2KImageColorSpaceChannels(const JP2KImage* image) {
  const std::int32_t named = NamedChannels(image);
  // A greyscale space over three or four components, with no channel
  // definitions to say what the others are: the components are the colours,
  // as other readers show them.
  if (named == 1 && !ChannelDefinitionsOf(image) &&
      (image->componentCount == 3 || image->componentCount == 4))
    return image->componentCount;
  return named;
}

std::int32_t JP2KImageNumColorChannels(const JP2KImage* image) {
  if (const JP2KChannelDefinitions* cdef = ChannelDefinitionsOf(image)) {
    std::int32_t n = 0;
    // Not limited to the component count, so JP2KImageDecodeTileToBuffer takes the smaller of the
    // two itself.
    for (std::int32_t i = 0; i < cdef->N; ++i) n += cdef->Typ[i] == 0;
    return n;
  }
  return std::min(image->componentCount, JP2KImageColorSpaceChannels(image));
}

std::int32_t JP2KImageChannelType(const JP2KImage* image, std::int32_t component) {
  if (const JP2KChannelDefinitions* cdef = ChannelDefinitionsOf(image)) {
    // A component that the definitions don't mention gets 0xFFFF, the unspecified type, and is not
    // treated as colour.
    for (std::int32_t i = 0; i < cdef->N; ++i)
      if (cdef->Cn[i] == component) return cdef->Typ[i];
    return 0xFFFF;
  }
  return component < JP2KImageColorSpaceChannels(image) ? 0 : 0xFFFF;
}

// Takes a channel counted from 1 and returns a component counted from 0, or -1 outside the
// definitions. Without definitions there is no upper check, so callers compare the result with the
// component count.
std::int32_t JP2KImageComponentOfColorChannel(const JP2KImage* image, std::int32_t channel) {
  if (const JP2KChannelDefinitions* cdef = ChannelDefinitionsOf(image)) {
    if (channel < 1 || channel > cdef->N) return -1;
    return cdef->lookup[channel - 1];
  }
  return channel - 1;
}

std::int32_t JP2KImageOpacityType(const JP2KImage* image) {
  // An opacity type found in the boxes takes precedence over the channel definitions.
  if (image->fileFormat && image->fileFormat->opacityType >= 0)
    return image->fileFormat->opacityType;
  if (const JP2KChannelDefinitions* cdef = ChannelDefinitionsOf(image)) {
    for (std::int32_t i = 0; i < cdef->N; ++i) {
      // Association 0 means the whole image. Plain opacity, type 1, then gives 0 and
      // premultiplied, type 2, gives 1. The 4 at the end means that neither was found.
      if (cdef->Asoc[i] != 0) continue;
      if (cdef->Typ[i] == 1) return 0;
      if (cdef->Typ[i] == 2) return 1;
    }
  }
  return 4;
}
