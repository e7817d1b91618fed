// Reading a tile-part header and folding it into its tile's coding
// parameters: which of COD, COC, QCD, QCC, RGN and POC the tile-part
// replaces, in the order of precedence the codestream defines.
#include <memory>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_header_info.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"
#include "engine/codecs/jp2k/jp2k_marker_parser.h"

namespace {

struct HeaderDeleter {
  void operator()(JP2KHeaderInfo* h) const { JP2KHeaderInfoDestroy(h); }
};

// The copy comes from JP2KNew, so whoever stores it owns it and has to release it with JP2KDelete.
template <class T>
T* OwnCopy(const T& source) {
  return JP2KNew<T>(source);
}

}  // namespace

// Seeds a temporary header with the parameters now in force, parses the segments over it, then
// copies back to the tile just the kinds of segment that were seen. The return value is the length
// the parser reports for the tile-part.
std::int64_t ReadTilePartHeader(JP2KTile* tile, JP2KDecDataMgr* mgr) {
  // Held by a unique_ptr because several checks below throw, and the header has to be released on
  // those paths too.
  std::unique_ptr<JP2KHeaderInfo, HeaderDeleter> header(
      JP2KHeaderInfoCreate(false, tile->componentCount));
  header->componentCount = tile->componentCount;
  header->codingStyle = JP2KTileStyle(tile);
  // Copied by value, so parsing a QCD cannot alter the main header's defaults. This also has to
  // happen before the release for tile-part 0 below, which drops the tile's own quantization.
  header->quantization =
      tile->codingParams.quantization ? *tile->codingParams.quantization : *tile->mainQuantization;
  header->quantization.decompositionLevels = header->codingStyle.decompositionLevels;
  if (const JP2KProgressionChanges* poc = JP2KTileProgressionChanges(tile))
    JP2KProgressionChangesCopy(&header->progressionChanges, poc);

  std::int64_t psot = 0;
  // Nothing has been written to the tile yet when a parse error throws here.
  if (int rc = ParseCodestreamMarkers(header.get(), mgr, &psot)) JP2K_THROW(rc);

  const std::int32_t part = header->tilePartNumber;
  tile->tilePart = part;
  tile->tilePartCount = header->tilePartCount;
  // With lastTilePart at 0, parts 0 and 1 pass and part 2 throws.
  if (part > tile->lastTilePart + 1) JP2K_THROW(kJP2KTilePartOutOfOrder);

  if (part == 0) {
    // A tile's first tile-part starts its coding parameters afresh.
    JP2KCodingParamsRelease(&tile->codingParams);
    for (std::int32_t c = 0; c < tile->componentCount; ++c)
      JP2KCodingParamsRelease(&tile->components[c]->codingParams);
  }
  if (header->qcdSeen) {
    // A QCD is accepted in tile-part 0 alone; the COD check below follows the same rule.
    if (part != 0 || tile->codingParams.ownsQuantization) JP2K_THROW(kJP2KTilePartQuantization);
    tile->codingParams.quantization = OwnCopy(header->quantization);
    tile->codingParams.ownsQuantization = true;
  }
  if (header->codSeen) {
    if (part != 0 || tile->codingParams.ownsCodingStyle) JP2K_THROW(kJP2KTilePartCodingStyle);
    tile->codingParams.codingStyle = OwnCopy(header->codingStyle);
    tile->codingParams.ownsCodingStyle = true;
  }
  if (header->pocSeen) {
    // No ownership flag guards this delete, unlike the other parameters, so this pointer must
    // never hold a borrowed list.
    JP2KDelete(tile->codingParams.progressionChanges);
    tile->codingParams.progressionChanges = nullptr;
    tile->codingParams.progressionChanges = OwnCopy(header->progressionChanges);
    tile->codingParams.pocSeen = true;
  }
  // The decode structures are laid out from the first tile-part's parameters;
  // a later tile-part cannot change a component's coding any more.
  if (!tile->structuresBuilt) {
    for (const JP2KQuantization& q : header->componentQuantizations) {
      if (q.componentIndex >= tile->componentCount) continue;
      JP2KCodingParams& own = tile->components[q.componentIndex]->codingParams;
      if (own.ownsQuantization) JP2KDelete(own.quantization);
      // Cleared before the copy, so that a throw from OwnCopy does not leave a pointer to freed
      // memory.
      own.quantization = nullptr;
      own.quantization = OwnCopy(q);
      own.ownsQuantization = true;
    }
    for (const JP2KCodingStyle& s : header->componentStyles) {
      if (s.componentIndex >= tile->componentCount) continue;
      JP2KCodingParams& own = tile->components[s.componentIndex]->codingParams;
      if (own.ownsCodingStyle) JP2KDelete(own.codingStyle);
      own.codingStyle = nullptr;
      own.codingStyle = OwnCopy(s);
      own.ownsCodingStyle = true;
      // These three values are tile-wide and come from the tile's style, not the component's
      // segment. Taking them after parsing makes a COD in the same header count wherever it stood
      // relative to the COC.
      own.codingStyle->progressionOrder = header->codingStyle.progressionOrder;
      own.codingStyle->layerCount = header->codingStyle.layerCount;
      own.codingStyle->multipleComponentTransform = header->codingStyle.multipleComponentTransform;
    }
    for (std::int32_t c = 0; c < tile->componentCount; ++c) {
      const JP2KRegionShift& shift = header->regionShifts[c];
      if (shift.present) tile->components[c]->codingParams.roiShift = shift.shift;
    }
  }
  // Advanced last, so a tile-part rejected by a throw does not move the expected order.
  tile->lastTilePart = part;
  return psot;
}
