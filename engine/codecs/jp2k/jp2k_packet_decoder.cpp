/*
 * Walks the packets of one tile-part in progression order, reads each packet header into a list of
 * contributions and pieces, then decodes or skips the bodies behind it. DecodeTilePartPackets
 * builds the tile's structures once and drives a TilePartWalker, whose loops propose candidate
 * packets while Visit picks out those that are due. Progress is kept in the tile and its
 * precincts, so a later tile-part runs the same loops from the start and passes by what was read
 * before. Headers and bodies share the manager's cursor and must be consumed in stream order.
 */
#include "engine/codecs/jp2k/jp2k_packet_decoder.h"

#include <algorithm>
#include <limits>

#include "engine/codecs/jp2k/jp2k_code_block_decoder.h"
#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"
#include "engine/codecs/jp2k/jp2k_tier1.h"

namespace {

// The letters give the loop nesting, outermost first. The values are compared directly with
// progressionOrder and Ppoc, so they cannot be renumbered.
enum Order { kLRCP = 0, kRLCP = 1, kRPCL = 2, kPCRL = 3, kCPRL = 4 };

// Step budget of a tile over all its tile-parts: one with 1,000 packets gets 16,777,216 + 64,000 =
// 16,841,216 steps.
constexpr std::int64_t kBaseWalkSteps = std::int64_t{1} << 24;
constexpr std::int64_t kWalkStepsPerPacket = 64;

// Exponents above this cannot select anything on a grid of 32-bit coordinates.
constexpr std::int32_t kMaxShift = 40;
// Segment lengths of more bits than this are not believed: the rest of that
// precinct-band's header is not read.
constexpr std::int32_t kMaxLengthBits = 29;

// A code-block's contribution to the packet: its new passes and the pieces of
// codeword segments they fill.
struct Contribution {
  JP2KCodeBlock* codeBlock;
  std::int32_t passes;
  // An index into pieces_, not a pointer, because the vector may reallocate while the header is
  // still being read.
  std::int32_t firstPiece;
  std::int32_t pieceCount;
};

// The codeword segment a coding pass belongs to.
std::int32_t SegmentOf(const JP2KCodingStyle& style, std::int32_t pass) {
  if (style.terminateEachPass) return pass;
  // With bypass on, passes 0 to 9 share segment 0; then two raw passes and one arithmetic-coded
  // pass take turns: 10 and 11 are in segment 1, 12 in segment 2, 13 and 14 in segment 3, 15 in
  // segment 4.
  if (!style.bypass || pass < 10) return 0;
  const std::int32_t j = pass - 10;
  return 1 + 2 * (j / 3) + (j % 3 == 2 ? 1 : 0);
}

// Rounds down: 1 gives 0, 5 gives 2. Zero and negative values give 0.
std::int32_t FloorLog2(std::int32_t v) {
  std::int32_t r = 0;
  while (v > 1) {
    v >>= 1;
    ++r;
  }
  return r;
}

class TilePartWalker {
 public:
  TilePartWalker(JP2KTile* tile, JP2KDecDataMgr* mgr, std::int32_t level, std::int64_t partEnd,
                 JP2KCodeBlockScratch* scratch)
      : tile_(tile),
        mgr_(mgr),
        level_(level),
        partEnd_(partEnd),
        style_(JP2KTileStyle(tile)),
        scratch_(scratch),
        coefficients_(static_cast<std::size_t>(tile->componentCount), nullptr) {}
  // Unlocks just the components that Coefficients() locked; as a destructor it also runs when an
  // exception leaves the walk.
  ~TilePartWalker() {
    for (std::int32_t c = 0; c < tile_->componentCount; ++c)
      if (coefficients_[c]) JP2KImageDataUnlock(&tile_->components[c]->coefficients);
  }

  // Walks one progression segment; false once the tile-part's data ended.
  bool Walk(std::int32_t layerEnd, std::int32_t compStart, std::int32_t compEnd,
            std::int32_t resStart, std::int32_t resEnd, std::int32_t order, bool stopAtLevel);

 private:
  // Visits packet (c, r, precinct p, layer l); false to stop the walk.
  bool Visit(std::int32_t c, std::int32_t r, std::int64_t p, std::int32_t l);
  // One step of a walk: every loop iteration and every component and
  // resolution asked at a position counts. Progression orders can ask for far
  // more of them than the tile has packets (layers, components and
  // resolutions without precincts, positions where no precinct starts);
  // past the tile's budget the walk ends as if the data had.
  bool Tick() {
    ++tile_->walkSteps;
    // The budget belongs to the tile and runs down across tile-parts. A budget of n lets n - 1
    // steps through.
    return --tile_->walkBudget > 0;
  }
  // For a tile-part of unstated length partEnd_ is the largest int64, which leaves the second test
  // to find the end.
  bool DataEnded() { return mgr_->Position() >= partEnd_ || mgr_->AtEndSotOrEoc(); }
  bool ReadPacket(JP2KTileComponent* tc, JP2KResolution& res, JP2KPrecinct& precinct,
                  std::int32_t layer, bool decode);
  // The header part of one precinct-band; false when a segment length of
  // more bits than believable ends it early.
  bool ReadPrecinctBandHeader(JP2KPrecinctBand* pb, const JP2KBand& band,
                              const JP2KCodingStyle& style, std::int32_t layer);
  // The bodies of one precinct-band's code-blocks: decoded, or passed over;
  // false when the tile-part's data ended inside them.
  bool ReadPrecinctBandBodies(JP2KTileComponent* tc, JP2KPrecinctBand* pb, const JP2KBand& band,
                              const JP2KCodingStyle& style, std::int32_t layer, bool decode,
                              std::size_t& next);
  // The tile-component's coefficients, locked until the walker ends.
  std::uint8_t* Coefficients(std::int32_t c);
  std::int32_t ReadPassCount();
  // Most significant bit first: 1, 0, 1 gives 5, and n = 0 reads nothing and gives 0. Callers ask
  // for at most kMaxLengthBits, so the result stays within 31 bits.
  std::int32_t Bits(int n) {
    std::int32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | mgr_->ReadBit(&ended_);
    return v;
  }
  bool PositionWalk(std::int32_t layerEnd, std::int32_t compStart, std::int32_t compEnd,
                    std::int32_t resStart, std::int32_t resEnd, std::int32_t order);

  JP2KTile* tile_;
  JP2KDecDataMgr* mgr_;
  std::int32_t level_;
  std::int64_t partEnd_;
  // The tile's own style, used for layer count and SOP/EPH markers. Code-block options come from
  // the component's effective style, passed along as `style`.
  const JP2KCodingStyle& style_;
  JP2KCodeBlockScratch* scratch_;
  // Handed to ReadBit and never reset. ReadPacket tests it once, after the whole header, so the
  // header loops do not check it themselves.
  bool ended_ = false;
  JP2KVector<Contribution> contributions_;
  JP2KVector<JP2KSegmentPiece> pieces_;
  JP2KVector<std::uint8_t*> coefficients_;
};

std::uint8_t* TilePartWalker::Coefficients(std::int32_t c) {
  // Locked on first use, so a component with no code-block to decode in this tile-part is not
  // locked at all.
  if (!coefficients_[c])
    coefficients_[c] =
        static_cast<std::uint8_t*>(JP2KImageDataLock(&tile_->components[c]->coefficients));
  return coefficients_[c];
}

bool TilePartWalker::Visit(std::int32_t c, std::int32_t r, std::int64_t p, std::int32_t l) {
  if (!Tick()) return false;
  JP2KTileComponent* tc = tile_->components[c];
  // True here means "no such packet, keep walking"; false would end the walk for the other
  // components too.
  if (r > tc->levels) return true;
  JP2KResolution& res = tc->resolutions[r];
  if (p < 0 || p >= static_cast<std::int64_t>(res.precinctsAcross) * res.precinctsDown) return true;
  JP2KPrecinct& precinct = res.precincts[p];
  // A packet is read once, in layer order.
  if (l != precinct.nextLayer) return true;
  // Tested only when a packet is due and before nextLayer moves, so that packet stays due for the
  // next tile-part.
  if (DataEnded()) return false;
  const bool ok = ReadPacket(tc, res, precinct, l, r <= level_);
  // Advances even when ReadPacket fails: a packet cut off by the end of the data counts as read
  // and is not tried again.
  ++precinct.nextLayer;
  ++tile_->packetsRead;
  // Once every packet is read the rest of the walk could only pass them by.
  return ok && tile_->packetsRead < tile_->packetCount;
}

// Prefix code for 1 to 164 passes: 0 is 1, 10 is 2, 11 01 is 4, 1111 00010 is 8, and nine 1 bits
// followed by seven bits of value v give 37 + v.
std::int32_t TilePartWalker::ReadPassCount() {
  if (!mgr_->ReadBit(&ended_)) return 1;
  if (!mgr_->ReadBit(&ended_)) return 2;
  const std::int32_t two = Bits(2);
  if (two < 3) return 3 + two;
  const std::int32_t five = Bits(5);
  if (five < 31) return 6 + five;
  return 37 + Bits(7);
}

bool TilePartWalker::ReadPrecinctBandHeader(JP2KPrecinctBand* pb, const JP2KBand& band,
                                            const JP2KCodingStyle& style, std::int32_t layer) {
  for (std::int32_t j = 0; j < pb->blocksDown; ++j) {
    for (std::int32_t i = 0; i < pb->blocksAcross; ++i) {
      JP2KCodeBlock& cb = pb->codeBlocks[j * pb->blocksAcross + i];
      // Passes from an earlier layer mean the block was included before, which changes how
      // inclusion is coded below.
      const bool before = cb.passes > 0;
      bool included;
      if (!before) {
        // The tree holds the first layer that includes the block, so the question is whether that
        // value is below layer + 1. Later layers spend a single bit instead.
        included = JP2KTagTreeDecode(&pb->inclusion, i, j, layer + 1, mgr_) != 0;
      } else {
        included = mgr_->ReadBit(&ended_) != 0;
      }
      if (!included) continue;
      if (!before) {
        // Missing most significant bit-planes, up to the most a band can have.
        std::int32_t threshold = 1;
        // With 3 missing planes, thresholds 1, 2 and 3 fail and 4 succeeds; a band with Mb = 10
        // then leaves 7 bit-planes. The cap of 512 ends the search if no threshold succeeds.
        while (!JP2KTagTreeDecode(&pb->zeroBitPlanes, i, j, threshold, mgr_) && threshold < 512)
          ++threshold;
        cb.bitPlanes = band.Mb - JP2KTagTreeValue(&pb->zeroBitPlanes, i, j);
      }
      // Pass count, length-bit increments and lengths must be read in this order. lblock stays
      // with the code-block, so a raise here also widens the length fields of later layers.
      const std::int32_t passes = ReadPassCount();
      while (mgr_->ReadBit(&ended_) && cb.lblock < 64) ++cb.lblock;
      // One length per codeword segment the new passes reach.
      Contribution contribution{&cb, passes, static_cast<std::int32_t>(pieces_.size()), 0};
      // Passes are numbered across layers, so a segment can continue from one packet to the next.
      std::int32_t first = cb.passes;
      const std::int32_t end = cb.passes + passes;
      while (first < end) {
        // With bypass, 9 earlier passes and 4 new ones, passes 9 to 12 split into pieces of 1, 2
        // and 1 passes in segments 0, 1 and 2. With lblock = 3 their lengths take 3, 4 and 3 bits.
        const std::int32_t segment = SegmentOf(style, first);
        std::int32_t last = first + 1;
        while (last < end && SegmentOf(style, last) == segment) ++last;
        const std::int32_t count = last - first;
        const std::int32_t bits = cb.lblock + FloorLog2(count);
        // Leaves before cb.passes and contributions_ are updated, so this block contributes
        // nothing; pieces already pushed for it are not referenced by any contribution.
        if (bits > kMaxLengthBits) return false;
        pieces_.push_back({segment, count, Bits(bits)});
        ++contribution.pieceCount;
        first = last;
      }
      cb.passes = end;
      contributions_.push_back(contribution);
    }
  }
  return true;
}

bool TilePartWalker::ReadPrecinctBandBodies(JP2KTileComponent* tc, JP2KPrecinctBand* pb,
                                            const JP2KBand& band, const JP2KCodingStyle& style,
                                            std::int32_t layer, bool decode, std::size_t& next) {
  const bool lastLayer = layer == style_.layerCount - 1;
  const std::int64_t blocks = static_cast<std::int64_t>(pb->blocksAcross) * pb->blocksDown;
  for (std::int64_t i = 0; i < blocks; ++i) {
    JP2KCodeBlock& cb = pb->codeBlocks[i];
    // contributions_ was filled band by band in this same block order, so one forward cursor is
    // enough to match each block by address.
    const Contribution* c = next < contributions_.size() && contributions_[next].codeBlock == &cb
                                ? &contributions_[next++]
                                : nullptr;
    // 64 bits, since up to 164 pieces of nearly 2^29 bytes each would overflow 32.
    std::int64_t length = 0;
    for (std::int32_t k = 0; c && k < c->pieceCount; ++k)
      length += pieces_[c->firstPiece + k].length;
    const std::int64_t left = std::max<std::int64_t>(partEnd_ - mgr_->Position(), 0);
    if (!decode) {
      // Skips what is there before reporting a body that runs past the tile-part's end.
      if (!mgr_->Skip(std::min(length, left)) || length > left) return false;
      continue;
    }
    // In the last layer a block without new data is still handed on, with included false and no
    // pieces, so the decoder gets a job with lastLayer set for it.
    if (!c && !lastLayer) continue;
    JP2KCodeBlockJob job;
    job.codeBlock = &cb;
    job.band = &band;
    job.style = &style;
    job.roiShift = JP2KEffectiveRoiShift(tc);
    job.layer = layer;
    job.lastLayer = lastLayer;
    job.included = c != nullptr;
    job.passes = c ? c->passes : 0;
    job.pieces = c ? pieces_.data() + c->firstPiece : nullptr;
    job.pieceCount = c ? c->pieceCount : 0;
    job.available = left;
    job.stride = tc->coefficients.width;
    // Offsets count coefficients of 4 bytes. With stride 512, band offset 256 and a block 64 right
    // of and 32 below the band's origin, the byte offset is 4 * (256 + 32 * 512 + 64) = 66,816.
    job.out = Coefficients(tc->info.component) +
              4 * (band.offset + static_cast<std::int64_t>(cb.y0 - band.y0) * job.stride +
                   (cb.x0 - band.x0));
    DecodeCodeBlock(job, mgr_, scratch_);
    // Tested after the call, so a truncated block is still handed over, with job.available telling
    // how much is left.
    if (length > left) return false;
  }
  return true;
}

bool TilePartWalker::ReadPacket(JP2KTileComponent* tc, JP2KResolution& res, JP2KPrecinct& precinct,
                                std::int32_t layer, bool decode) {
  const JP2KCodingStyle& style = JP2KEffectiveStyle(tile_, tc);
  if (style_.useSOP) mgr_->SkipSop();
  contributions_.clear();
  pieces_.clear();
  // Each header starts on a fresh byte; bit state left by the previous header must not leak into
  // it.
  mgr_->bitPos = 8;
  mgr_->bitByte = 0;
  // A first bit of 0 marks an empty packet. contributions_ then stays empty, but the body loop
  // still runs because the last layer needs it.
  if (mgr_->ReadBit(&ended_)) {
    // A length too long to believe ends its precinct-band's header; the
    // other precinct-bands are still read.
    for (std::int32_t b = 0; b < res.bandCount; ++b)
      if (JP2KPrecinctBand* pb = precinct.bands[b])
        ReadPrecinctBandHeader(pb, res.bands[b], style, layer);
  }
  mgr_->AlignToByte();
  // Leaves before any body is touched: lengths read past the end of the data cannot be relied on.
  if (ended_) return false;
  if (style_.useEPH) mgr_->SkipEph();
  // Shared by all bands of the packet, because contributions_ runs across them.
  std::size_t next = 0;
  for (std::int32_t b = 0; b < res.bandCount; ++b) {
    JP2KPrecinctBand* pb = precinct.bands[b];
    if (pb && !ReadPrecinctBandBodies(tc, pb, res.bands[b], style, layer, decode, next))
      return false;
  }
  return !mgr_->AtEnd();
}

bool TilePartWalker::Walk(std::int32_t layerEnd, std::int32_t compStart, std::int32_t compEnd,
                          std::int32_t resStart, std::int32_t resEnd, std::int32_t order,
                          bool stopAtLevel) {
  auto precincts = [&](std::int32_t c, std::int32_t r) -> std::int64_t {
    const JP2KTileComponent* tc = tile_->components[c];
    // A component with fewer levels has no such resolution; 0 precincts makes the caller's loop
    // empty.
    if (r > tc->levels) return 0;
    const JP2KResolution& res = tc->resolutions[r];
    return static_cast<std::int64_t>(res.precinctsAcross) * res.precinctsDown;
  };
  switch (order) {
    case kLRCP:
      // Layers start at 0 even for a progression change, which names only a layer end; Visit
      // passes by the layers already read.
      for (std::int32_t l = 0; l < layerEnd; ++l)
        for (std::int32_t r = resStart; r < resEnd; ++r)
          for (std::int32_t c = compStart; c < compEnd; ++c) {
            // Charges the combination itself, so that those without precincts also use up the
            // budget.
            if (!Tick()) return false;
            for (std::int64_t p = 0; p < precincts(c, r); ++p)
              if (!Visit(c, r, p, l)) return false;
          }
      return true;
    case kRLCP:
      for (std::int32_t r = resStart; r < resEnd; ++r) {
        // Resolutions above the one asked for are never needed in this order.
        if (stopAtLevel && r > level_) {
          // Lets DecodeTilePartPackets mark the tile complete although packets remain unread.
          tile_->stoppedAtLevel = 1;
          return true;
        }
        for (std::int32_t l = 0; l < layerEnd; ++l)
          for (std::int32_t c = compStart; c < compEnd; ++c) {
            if (!Tick()) return false;
            for (std::int64_t p = 0; p < precincts(c, r); ++p)
              if (!Visit(c, r, p, l)) return false;
          }
      }
      return true;
    case kPCRL:
      // Positions stepped over the smallest precinct spacing of all
      // components can miss precincts of components on other grids: the
      // component-major walk that follows meets them, passing by the packets
      // already read.
      return PositionWalk(layerEnd, compStart, compEnd, resStart, resEnd, kPCRL) &&
             PositionWalk(layerEnd, compStart, compEnd, resStart, resEnd, kCPRL);
    case kRPCL:
    case kCPRL:
      return PositionWalk(layerEnd, compStart, compEnd, resStart, resEnd, order);
    default:
      // An order the codestream does not define: the tile's packets are not read.
      return true;
  }
}

bool TilePartWalker::PositionWalk(std::int32_t layerEnd, std::int32_t compStart,
                                  std::int32_t compEnd, std::int32_t resStart, std::int32_t resEnd,
                                  std::int32_t order) {
  const std::int64_t tx0 = tile_->x0, tx1 = tile_->x1, ty0 = tile_->y0, ty1 = tile_->y1;
  // Precinct spacing of (c, r) on the reference grid.
  auto spacingX = [&](std::int32_t c, std::int32_t r) {
    const JP2KTileComponent* tc = tile_->components[c];
    const std::int32_t e = std::min(tc->resolutions[r].PPx + tc->levels - r, kMaxShift);
    return static_cast<std::int64_t>(tc->info.XRsiz) << e;
  };
  auto spacingY = [&](std::int32_t c, std::int32_t r) {
    const JP2KTileComponent* tc = tile_->components[c];
    const std::int32_t e = std::min(tc->resolutions[r].PPy + tc->levels - r, kMaxShift);
    return static_cast<std::int64_t>(tc->info.YRsiz) << e;
  };
  // Whether a precinct of (c, r) starts at (x, y): its index when it does,
  // -1 when not, -2 once the walk's budget is spent.
  auto precinctAt = [&](std::int32_t c, std::int32_t r, std::int64_t x,
                        std::int64_t y) -> std::int64_t {
    if (!Tick()) return -2;
    const JP2KTileComponent* tc = tile_->components[c];
    if (r > tc->levels) return -1;
    const JP2KResolution& res = tc->resolutions[r];
    if (res.x0 >= res.x1 || res.y0 >= res.y1) return -1;
    const std::int32_t down = tc->levels - r;
    const std::int64_t sx = spacingX(c, r), sy = spacingY(c, r);
    const std::int64_t px = std::int64_t{1} << std::min(res.PPx + down, kMaxShift);
    const std::int64_t py = std::int64_t{1} << std::min(res.PPy + down, kMaxShift);
    // A precinct starts on a multiple of the spacing, or at the tile's edge when the tile cuts
    // into it. With spacing 1024 and a tile starting at 300, the first starts at 300 and the next
    // at 1024.
    const bool atY = y % sy == 0 || (y == ty0 && ((std::int64_t{res.y0} << down) % py) != 0);
    const bool atX = x % sx == 0 || (x == tx0 && ((std::int64_t{res.x0} << down) % px) != 0);
    if (!atX || !atY) return -1;
    return PrecinctIndexAt(tile_, c, x, y, r);
  };
  // The next multiple of s strictly above v: from 300 with s = 1024 it gives 1024, then 2048.
  auto step = [](std::int64_t v, std::int64_t s) { return v + s - v % s; };

  auto walkPosition = [&](auto&& inner) -> bool {
    std::int64_t stepX = std::numeric_limits<std::int64_t>::max(), stepY = stepX;
    for (std::int32_t c = compStart; c < compEnd; ++c) {
      const JP2KTileComponent* tc = tile_->components[c];
      for (std::int32_t r = resStart; r < std::min(resEnd, tc->levels + 1); ++r) {
        stepX = std::min(stepX, spacingX(c, r));
        stepY = std::min(stepY, spacingY(c, r));
      }
    }
    // No component has a resolution in range. Stepping by the largest int64 could also overflow
    // the sum in step().
    if (stepX == std::numeric_limits<std::int64_t>::max()) return true;
    for (std::int64_t y = ty0; y < ty1; y = step(y, stepY))
      for (std::int64_t x = tx0; x < tx1; x = step(x, stepX))
        if (!inner(x, y)) return false;
    return true;
  };
  auto layers = [&](std::int32_t c, std::int32_t r, std::int64_t p) {
    for (std::int32_t l = 0; l < layerEnd; ++l)
      if (!Visit(c, r, p, l)) return false;
    return true;
  };

  switch (order) {
    case kRPCL:
      for (std::int32_t r = resStart; r < resEnd; ++r) {
        // Recomputed per resolution, so the walk steps only as finely as this resolution needs.
        std::int64_t stepX = std::numeric_limits<std::int64_t>::max(), stepY = stepX;
        for (std::int32_t c = compStart; c < compEnd; ++c) {
          if (r > tile_->components[c]->levels) continue;
          stepX = std::min(stepX, spacingX(c, r));
          stepY = std::min(stepY, spacingY(c, r));
        }
        if (stepX == std::numeric_limits<std::int64_t>::max()) continue;
        for (std::int64_t y = ty0; y < ty1; y = step(y, stepY))
          for (std::int64_t x = tx0; x < tx1; x = step(x, stepX))
            for (std::int32_t c = compStart; c < compEnd; ++c) {
              const std::int64_t p = precinctAt(c, r, x, y);
              // -1 moves on to the next component; -2 or a failed visit leaves all the loops at
              // once.
              if (p == -2 || (p >= 0 && !layers(c, r, p))) return false;
            }
      }
      return true;
    case kPCRL:
      return walkPosition([&](std::int64_t x, std::int64_t y) {
        for (std::int32_t c = compStart; c < compEnd; ++c)
          for (std::int32_t r = resStart; r < resEnd; ++r) {
            const std::int64_t p = precinctAt(c, r, x, y);
            if (p == -2 || (p >= 0 && !layers(c, r, p))) return false;
          }
        return true;
      });
    default:  // CPRL
      for (std::int32_t c = compStart; c < compEnd; ++c) {
        const JP2KTileComponent* tc = tile_->components[c];
        // Taken from this component alone, so its own precinct grid is followed; the second walk
        // of kPCRL relies on this.
        std::int64_t stepX = std::numeric_limits<std::int64_t>::max(), stepY = stepX;
        for (std::int32_t r = resStart; r < std::min(resEnd, tc->levels + 1); ++r) {
          stepX = std::min(stepX, spacingX(c, r));
          stepY = std::min(stepY, spacingY(c, r));
        }
        if (stepX == std::numeric_limits<std::int64_t>::max()) continue;
        for (std::int64_t y = ty0; y < ty1; y = step(y, stepY))
          for (std::int64_t x = tx0; x < tx1; x = step(x, stepX))
            for (std::int32_t r = resStart; r < resEnd; ++r) {
              const std::int64_t p = precinctAt(c, r, x, y);
              if (p == -2 || (p >= 0 && !layers(c, r, p))) return false;
            }
      }
      return true;
  }
}

}  // namespace

std::int64_t PrecinctIndexAt(const JP2KTile* tile, std::int32_t c, std::int64_t x, std::int64_t y,
                             std::int32_t r) {
  const JP2KTileComponent* tc = tile->components[c];
  const JP2KResolution& res = tc->resolutions[r];
  // Maps the point to the resolution's grid, rounding up, then counts precincts from the one
  // holding the resolution's origin. With XRsiz 1, 5 levels, r = 3 and PPx 7, x = 1024 maps to 256
  // and precinct column 2 if res.x0 is 100. The result is not range-checked here; Visit does that.
  const std::int32_t k = std::min(tc->levels - r, kMaxShift);
  const std::int64_t dx = static_cast<std::int64_t>(tc->info.XRsiz) << k;
  const std::int64_t dy = static_cast<std::int64_t>(tc->info.YRsiz) << k;
  const std::int64_t px = (x + dx - 1) / dx, py = (y + dy - 1) / dy;
  return ((px >> res.PPx) - (std::int64_t{res.x0} >> res.PPx)) +
         ((py >> res.PPy) - (std::int64_t{res.y0} >> res.PPy)) * res.precinctsAcross;
}

int DecodeTilePartPackets(JP2KTile* tile, JP2KDecDataMgr* mgr, std::int32_t level,
                          std::int32_t mainLevels, bool randomAccess,
                          JP2KCodeBlockScratch* scratch) {
  if (tile->componentCount <= 0) return kJP2KInvalidArgument;
  // Taken before the header is read, because psot counts from the start of the SOT marker.
  const std::int64_t start = mgr->Position();
  const std::int64_t psot = ReadTilePartHeader(tile, mgr);
  const std::int64_t partEnd = psot > 0 ? start + psot : std::numeric_limits<std::int64_t>::max();

  if (!tile->structuresBuilt) {
    // Checked before anything is built: the walk uses one resolution range, 0 to mainLevels, for
    // all components.
    for (std::int32_t c = 0; c < tile->componentCount; ++c)
      if (JP2KEffectiveStyle(tile, tile->components[c]).decompositionLevels != mainLevels)
        return kJP2KUnsupportedFeature;
    if (level > mainLevels) return kJP2KInvalidArgument;
    const std::int32_t layers = JP2KTileStyle(tile).layerCount;
    tile->packetCount = 0;
    for (std::int32_t c = 0; c < tile->componentCount; ++c) {
      JP2KTileComponent* tc = tile->components[c];
      // Must come before the sum below, which reads the precinct counts. Resolutions above `level`
      // are counted too, since their packets are still passed through.
      SetUpTileComponent(tile, tc, level);
      for (std::int32_t r = 0; r <= tc->levels; ++r)
        tile->packetCount += static_cast<std::int64_t>(tc->resolutions[r].precinctsAcross) *
                             tc->resolutions[r].precinctsDown * layers;
    }
    tile->walkBudget = kBaseWalkSteps + kWalkStepsPerPacket * tile->packetCount;
    tile->walkSteps = 0;
    tile->structuresBuilt = true;
  }

  const JP2KCodingStyle& style = JP2KTileStyle(tile);
  const std::int32_t components = tile->componentCount;
  TilePartWalker walker(tile, mgr, level, partEnd, scratch);
  if (const JP2KProgressionChanges* poc = JP2KTileProgressionChanges(tile)) {
    for (const JP2KProgressionChange& e : poc->entries) {
      // Clamping bounds the indices: with 5 levels an REpoc of 33 becomes 6. A start at or past
      // its end gives an empty range. stopAtLevel stays false because a later entry may return to
      // lower resolutions.
      const bool going = walker.Walk(
          std::min<std::int32_t>(style.layerCount, e.LYEpoc),
          std::min<std::int32_t>(components, e.CSpoc), std::min<std::int32_t>(components, e.CEpoc),
          std::min<std::int32_t>(mainLevels + 1, e.RSpoc),
          std::min<std::int32_t>(mainLevels + 1, e.REpoc), e.Ppoc, false);
      if (!going) break;
    }
  } else {
    walker.Walk(style.layerCount, 0, components, 0, mainLevels + 1, style.progressionOrder,
                randomAccess);
  }
  // Otherwise the tile waits for further tile-parts. Running out of data is not an error, so
  // success is returned either way.
  if (tile->packetsRead >= tile->packetCount || tile->stoppedAtLevel) tile->complete = 1;
  return kJP2KSuccess;
}
