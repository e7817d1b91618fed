#include "engine/codecs/jp2k/jp2k_code_block_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/codecs/jp2k/jp2k_coding_style.h"
#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_image_data.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"

namespace {

// Reversible magnitudes of more bit-planes than this (only a large
// region-of-interest shift makes them) are decoded as floats in the integer
// buffer's place and turned into integers when the code-block is finished.
constexpr std::int32_t kMaxIntegerBitPlanes = 30;

bool Wide(const JP2KCodingStyle& style, const JP2KCodeBlock& cb) {
  return !style.irreversible && cb.bitPlanes > kMaxIntegerBitPlanes;
}

// Undoes the region of interest and, for irreversible coding, reconstructs
// and scales: the code-block has no more passes coming.
void Finish(const JP2KCodingStyle& style, const JP2KBand& band, std::int32_t roiShift,
            JP2KCodeBlock& cb, JP2KCodeBlockState& state, void* out, std::int64_t stride) {
  if (style.irreversible) {
    JP2KFinishCodeBlock(&state.flags, state.plane, roiShift, true, band.stepSize,
                        static_cast<float*>(out), stride);
  } else if (Wide(style, cb)) {
    auto* values = static_cast<float*>(out);
    JP2KFinishCodeBlock(&state.flags, state.plane, roiShift, false, 1.0f, values, stride);
    for (std::int32_t y = 0; y < state.flags.height; ++y)
      for (std::int32_t x = 0; x < state.flags.width; ++x) {
        float* v = values + y * stride + x;
        const double rounded = JP2KRound(static_cast<double>(*v));
        constexpr double kLimit = std::numeric_limits<std::int32_t>::max() / 4;
        *reinterpret_cast<std::int32_t*>(v) =
            static_cast<std::int32_t>(std::clamp(rounded, -kLimit, kLimit));
      }
  } else {
    auto* values = static_cast<std::int32_t*>(out);
    JP2KFinishCodeBlock(&state.flags, roiShift, values, stride);
    // The inverse wavelet's sums must stay in range, whatever the data say.
    if (cb.bitPlanes > 28) {
      constexpr std::int32_t kLimit = std::numeric_limits<std::int32_t>::max() / 4;
      for (std::int32_t y = 0; y < state.flags.height; ++y)
        for (std::int32_t x = 0; x < state.flags.width; ++x)
          values[y * stride + x] = std::clamp(values[y * stride + x], -kLimit, kLimit);
    }
  }
  cb.finished = 1;
}

// The bytes of the segments from `first` on, up to the end of the buffer.
std::int64_t SegmentBytes(const JP2KCodeBlockState& state, std::size_t first) {
  std::int64_t n = 0;
  for (std::size_t i = first; i < state.segments.size(); ++i) n += state.segments[i].length;
  return n;
}

// Runs tier-1 over the next `passes` passes and drops what they consumed.
void DecodePasses(const JP2KCodingStyle& style, const JP2KBand& band, JP2KCodeBlock& cb,
                  JP2KCodeBlockState& state, std::int32_t passes, void* out, std::int64_t stride,
                  JP2KCodeBlockScratch* scratch) {
  if (passes <= 0 || state.segments.empty()) return;
  JP2KTier1Call call;
  call.orientation = band.orientation;
  call.bypass = style.bypass;
  call.resetContexts = style.resetContexts;
  call.terminateEachPass = style.terminateEachPass;
  call.verticallyCausal = style.verticallyCausal;
  call.segmentationSymbols = style.segmentationSymbols;
  call.plane = state.plane;
  call.passType = state.passType;
  call.passIndex = state.decodedPasses;
  call.passes = passes;
  call.startsSegment = !state.segmentOpen;
  // The reader covers the first segment; the others follow it.
  JP2KVector<std::int32_t>& lengths = scratch->lengths;
  lengths.clear();
  for (std::size_t i = 1; i < state.segments.size(); ++i)
    lengths.push_back(static_cast<std::int32_t>(state.segments[i].length));
  call.nextSegments = lengths.data();
  call.nextSegmentCount = static_cast<std::int32_t>(lengths.size());
  const std::uint8_t* data = state.bytes.data() + 1;
  JP2KCodeBlockReader& reader = state.mq.reader;
  reader.position = data;
  reader.end = data + state.segments[0].length;
  if (!state.segmentOpen) {
    reader.bytesRead = 0;
    reader.rawBitPos = 8;
  }
  const std::int32_t startPass = call.passIndex;
  if (style.irreversible || Wide(style, cb))
    JP2KDecodePasses(&state.flags, &state.mq, &call, static_cast<float*>(out), stride);
  else
    JP2KDecodePasses(&state.flags, &state.mq, &call, static_cast<std::int32_t*>(out), stride);
  state.plane = call.plane;
  state.passType = call.passType;
  state.decodedPasses = call.passIndex;
  state.pendingPasses -= call.passIndex - startPass;

  // The segments the passes finished, and where the rest starts.
  std::int32_t left = passes;
  std::size_t done = 0;
  while (done < state.segments.size() && left >= state.segments[done].passes) {
    left -= state.segments[done].passes;
    ++done;
  }
  const std::uint8_t* keep;
  if (done < state.segments.size() && left > 0) {
    // The call ended inside a segment, whose decoding goes on from the reader.
    JP2KSegmentPiece& open = state.segments[done];
    open.passes -= left;
    keep = std::min(std::max(reader.position, data), reader.end);
    // Bytes of this segment behind the reader are consumed.
    const std::uint8_t* segmentStart = data + SegmentBytes(state, 0) - SegmentBytes(state, done);
    open.length -= keep - segmentStart;
    state.segmentOpen = true;
  } else {
    keep = data + (SegmentBytes(state, 0) - SegmentBytes(state, done));
    state.segmentOpen = false;
  }
  state.segments.erase(state.segments.begin(), state.segments.begin() + done);
  // The kept bytes move to the front; the byte before them is the new guard.
  state.bytes.erase(state.bytes.begin(), state.bytes.begin() + (keep - data));
}

// Appends up to n bytes from the data manager, in pieces, so that a length
// no data backs allocates nothing; returns how many came.
std::int64_t ReadBytes(JP2KDecDataMgr* mgr, std::int64_t n, JP2KVector<std::uint8_t>* bytes) {
  constexpr std::int64_t kPiece = 64 * 1024;
  std::int64_t got = 0;
  while (got < n) {
    const std::int64_t want = std::min(n - got, kPiece);
    const std::size_t at = bytes->size();
    bytes->resize(at + static_cast<std::size_t>(want));
    const std::int64_t came = std::max<std::int64_t>(mgr->ReadBlock(bytes->data() + at, want), 0);
    got += came;
    if (came < want) {
      bytes->resize(at + static_cast<std::size_t>(came));
      break;
    }
  }
  return got;
}

}  // namespace

void JP2KCodeBlockState::Start(std::int32_t width, std::int32_t height, std::int32_t bitPlanes) {
  flags.SetUp(width, height);
  mq = JP2KMQDecoder{};
  mq.contexts.Reset();
  bytes.assign(1, 0);  // the guard byte
  segments.clear();
  segmentOpen = false;
  decodedPasses = pendingPasses = previousLayerPasses = 0;
  plane = bitPlanes - 1;
  passType = 2;
}

std::int32_t PassesToDecode(const JP2KCodingStyle& style, const JP2KCodeBlock& cb,
                            const JP2KCodeBlockState& state, std::int32_t layerPasses,
                            std::int64_t carried, std::int64_t length, std::int32_t layer,
                            bool lastLayer) {
  const std::int32_t A = layerPasses + state.pendingPasses;
  if (lastLayer) return A;
  const std::int32_t f = state.decodedPasses;  // the index of the next pass
  if (style.bypass && !style.terminateEachPass) {
    if (f == 0 && A < 10) return 0;
    if (f != 0 && A < 4) return 0;
    const std::int32_t t = f == 0 && A > 9 ? A - 1 : A;
    return A - t % 3;
  }
  if (style.terminateEachPass) {
    const std::int32_t a = f == 0 ? 1 : 0;
    const std::int32_t t = A - (A - a) % 3;
    return t < 3 || t - 3 == 0 ? 0 : t - 3;
  }
  // One codeword segment for the whole code-block: decode only passes whose
  // data came two layers ago or earlier, so that the decoder never reads
  // into the fill that stands in for bytes still to come.
  const bool firstPlane = state.decodedPasses == 0;
  if (!(length + carried > 4 || !firstPlane)) return 0;
  if (layer == 0 || !cb.includedBefore) return 0;
  const std::int32_t u = state.pendingPasses - state.previousLayerPasses;
  if (firstPlane) {
    if (u > 3) {
      const std::int32_t a = u - (u - 1) % 3, r = a - 3;
      if (A - r > 2) return r;
      return r > 3 ? a - 6 : 0;
    }
    return 0;
  }
  if (u > 2) {
    const std::int32_t r = u % 3 == 0 ? u - 3 : std::max(u - u % 3 - 3, 0);
    if (A - r > 2) return r;
    return r > 3 ? r - 3 : 0;
  }
  return 0;
}

int DecodeCodeBlock(const JP2KCodeBlockJob& job, JP2KDecDataMgr* mgr,
                    JP2KCodeBlockScratch* scratch) {
  JP2KCodeBlock& cb = *job.codeBlock;
  const JP2KCodingStyle& style = *job.style;
  const std::int32_t width = cb.x1 - cb.x0, height = cb.y1 - cb.y0;
  if (width < 1 || height < 1) JP2K_THROW(kJP2KInvalidArgument);
  if (cb.finished) {
    // Bytes after its last call (a later tile-part repeating a layer) are
    // consumed unread.
    std::int64_t n = 0;
    for (std::int32_t i = 0; i < job.pieceCount; ++i) n += job.pieces[i].length;
    mgr->Skip(n);
    return kJP2KSuccess;
  }
  if (!job.included && !job.lastLayer) {
    if (cb.state) cb.state->previousLayerPasses = 0;
    return kJP2KSuccess;
  }
  if (!job.included && !cb.state) return kJP2KSuccess;  // never included: nothing to decode

  // Code-blocks decoded in one call use the shared state; the others keep
  // their own until their last layer.
  JP2KCodeBlockState* state = cb.state;
  if (!state) {
    if (job.lastLayer) {
      state = &scratch->state;
    } else {
      state = JP2KNew<JP2KCodeBlockState>();
      cb.state = state;
    }
    state->Start(width, height, cb.bitPlanes);
  }

  // This layer's bytes after the carried ones.
  const std::int64_t carried = static_cast<std::int64_t>(state->bytes.size()) - 1;
  std::int64_t length = 0;
  for (std::int32_t i = 0; i < job.pieceCount; ++i) length += job.pieces[i].length;
  const std::int64_t limit = static_cast<std::int64_t>(width) * height *
                             (std::abs(static_cast<std::int64_t>(cb.bitPlanes)) + 2) * 1000;
  if (carried > limit) JP2K_THROW(kJP2KInvalidArgument);
  // Lengths come from the packet headers: the buffer grows only as bytes
  // actually arrive.
  const std::int64_t read = ReadBytes(mgr, std::min(length, job.available), &state->bytes);
  std::int64_t shortfall = length - read;
  if (shortfall > 0 && (style.terminateEachPass || style.bypass)) {
    // The announced segments are not all there: this layer is dropped.
    state->bytes.resize(static_cast<std::size_t>(carried + 1));
    if (job.lastLayer) {
      DecodePasses(style, *job.band, cb, *state, state->pendingPasses, job.out, job.stride,
                   scratch);
      Finish(style, *job.band, job.roiShift, cb, *state, job.out, job.stride);
      if (cb.state) JP2KDelete(cb.state);
      cb.state = nullptr;
    }
    return kJP2KCodeBlockDataShort;
  }
  // Bytes missing at the end of the one segment are left out: past its end
  // the MQ decoder reads the same fill as 0xFF bytes would give.
  JP2KVector<JP2KSegmentPiece>& pieces = scratch->pieces;
  pieces.assign(job.pieces, job.pieces + job.pieceCount);
  for (auto p = pieces.rbegin(); p != pieces.rend() && shortfall > 0; ++p) {
    const std::int64_t cut = std::min(shortfall, p->length);
    p->length -= cut;
    shortfall -= cut;
  }
  for (const JP2KSegmentPiece& piece : pieces) {
    // A piece continues the segment of the last one when it has the same
    // index (a segment that spans layers), unless that one was decoded whole.
    if (!state->segments.empty() && state->segments.back().segment == piece.segment) {
      state->segments.back().passes += piece.passes;
      state->segments.back().length += piece.length;
    } else {
      state->segments.push_back(piece);
    }
  }

  const std::int32_t passes = job.included ? job.passes : 0;
  const std::int32_t G =
      std::clamp(PassesToDecode(style, cb, *state, passes, carried, length, job.layer,
                                job.lastLayer),
                 0, passes + state->pendingPasses);
  state->pendingPasses += passes;
  if (cb.bitPlanes != 0) DecodePasses(style, *job.band, cb, *state, G, job.out, job.stride, scratch);
  state->previousLayerPasses = passes;
  if (job.included) cb.includedBefore = 1;

  if (job.lastLayer) {
    Finish(style, *job.band, job.roiShift, cb, *state, job.out, job.stride);
    if (cb.state) JP2KDelete(cb.state);
    cb.state = nullptr;
  } else if (static_cast<std::int64_t>(state->bytes.size()) - 1 > limit) {
    JP2K_THROW(kJP2KInvalidArgument);
  }
  return kJP2KSuccess;
}

void FinishTileComponentCodeBlocks(JP2KTile* tile, JP2KTileComponent* tc,
                                   JP2KCodeBlockScratch* scratch) {
  if (!tc->resolutions || !tc->coefficients.handle) return;
  const JP2KCodingStyle& style = JP2KEffectiveStyle(tile, tc);
  const std::int32_t roi = JP2KEffectiveRoiShift(tc);
  auto* base = static_cast<std::uint8_t*>(JP2KImageDataLock(&tc->coefficients));
  const std::int64_t stride = tc->coefficients.width;
  for (std::int32_t r = 0; r <= tc->decodeLevel; ++r) {
    const JP2KResolution& res = tc->resolutions[r];
    const std::int64_t count = static_cast<std::int64_t>(res.precinctsAcross) * res.precinctsDown;
    for (std::int64_t p = 0; p < count; ++p) {
      for (std::int32_t b = 0; b < res.bandCount; ++b) {
        const JP2KPrecinctBand* pb = res.precincts[p].bands[b];
        if (!pb) continue;
        const JP2KBand& band = res.bands[b];
        const std::int64_t blocks = static_cast<std::int64_t>(pb->blocksAcross) * pb->blocksDown;
        for (std::int64_t i = 0; i < blocks; ++i) {
          JP2KCodeBlock& cb = pb->codeBlocks[i];
          if (!cb.state || cb.finished) continue;
          void* out = base + 4 * (band.offset + static_cast<std::int64_t>(cb.y0 - band.y0) * stride +
                                  (cb.x0 - band.x0));
          // Whatever passes came are decoded, as at a last layer.
          JP2KCodeBlockState& state = *cb.state;
          DecodePasses(style, band, cb, state, state.pendingPasses, out, stride, scratch);
          Finish(style, band, roi, cb, state, out, stride);
          JP2KDelete(cb.state);
          cb.state = nullptr;
        }
      }
    }
  }
  JP2KImageDataUnlock(&tc->coefficients);
}

void ReleaseCodeBlockStates(JP2KTileComponent* tc) {
  if (!tc->resolutions) return;
  for (std::int32_t r = 0; r <= tc->levels; ++r) {
    const JP2KResolution& res = tc->resolutions[r];
    const std::int64_t count = static_cast<std::int64_t>(res.precinctsAcross) * res.precinctsDown;
    for (std::int64_t p = 0; p < count && res.precincts; ++p)
      for (std::int32_t b = 0; b < res.bandCount; ++b)
        if (const JP2KPrecinctBand* pb = res.precincts[p].bands[b])
          for (std::int64_t i = 0; i < static_cast<std::int64_t>(pb->blocksAcross) * pb->blocksDown;
               ++i) {
            JP2KDelete(pb->codeBlocks[i].state);
            pb->codeBlocks[i].state = nullptr;
          }
  }
}
