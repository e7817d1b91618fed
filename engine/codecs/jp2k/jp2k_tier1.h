// Tier-1: the coding passes of one code-block (significance propagation,
// magnitude refinement, cleanup) decoded with the MQ decoder, or raw where
// the bypass style asks for it, straight into the tile-component's
// coefficients. A code-block's passes may come in several calls as quality
// layers bring their data: the state of its coefficients stays in its flag
// words between calls, and the MQ decoder keeps its registers and contexts.
//
// State is kept per stripe column (four rows): one 32-bit word holds the
// significance, sign, refined and visited bits of its four coefficients, so
// that a whole stripe column is accepted or skipped with one test and a
// coefficient's neighbourhood is read from three words. The border words
// around the code-block stay zero, so no neighbour lookup tests an edge.
//
// Coefficients are magnitudes with their sign, as sums of 2^p over the
// decoded bit-planes p: 32-bit integers for reversible coding (the planes
// below 0 only decide the rounding: plane -1 counts 1, lower ones nothing),
// floats for irreversible coding (fractional planes count as fractions).
// Passes beyond the last bit-plane go on into those fractional planes.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/codecs/jp2k/jp2k_mq_decoder.h"

enum JP2KBandOrientation : std::int32_t {
  kJP2KBandLL = 0,
  kJP2KBandHL = 1,
  kJP2KBandLH = 2,
  kJP2KBandHH = 3
};

// Code-blocks hold at most this many coefficients.
inline constexpr std::int32_t kJP2KMaxCodeBlockArea = 4096;

// The flag words of one code-block, with their zero border.
struct JP2KTier1Flags {
  JP2KVector<std::uint32_t> words;
  std::int32_t width = 0, height = 0;
  // Sizes and clears them for a code-block of width x height.
  void SetUp(std::int32_t w, std::int32_t h);
  // The word of stripe s, column c (s and c from -1, the border).
  std::uint32_t* Word(std::int32_t s, std::int32_t c) {
    return words.data() + static_cast<std::size_t>(s + 1) * (width + 2) + (c + 1);
  }
};

// One run of consecutive passes of a code-block.
struct JP2KTier1Call {
  std::int32_t orientation = kJP2KBandLL;
  std::uint8_t bypass = 0, resetContexts = 0, terminateEachPass = 0, verticallyCausal = 0,
               segmentationSymbols = 0;
  // The next pass: its bit-plane, its type (0 significance propagation,
  // 1 magnitude refinement, 2 cleanup) and its index from the code-block's
  // first pass. Updated to the pass after the last one decoded.
  std::int32_t plane = 0;
  std::int32_t passType = 2;
  std::int32_t passIndex = 0;
  std::int32_t passes = 0;  // to decode
  // Whether the first pass starts a codeword segment: the MQ decoder is then
  // initialised over the reader (a raw pass starts at a byte boundary),
  // otherwise it goes on where the previous call left it.
  bool startsSegment = true;
  // The lengths of the segments that follow the reader's current one in the
  // same buffer, in order, as many as the passes reach.
  const std::int32_t* nextSegments = nullptr;
  std::int32_t nextSegmentCount = 0;
};

// Decodes the call's passes into out (the code-block's top-left coefficient,
// rows `stride` apart), reading from the decoder's reader. Short or corrupt
// data never fails: the decoders read fill.
void JP2KDecodePasses(JP2KTier1Flags* flags, JP2KMQDecoder* mq, JP2KTier1Call* call,
                      std::int32_t* out, std::int64_t stride);
void JP2KDecodePasses(JP2KTier1Flags* flags, JP2KMQDecoder* mq, JP2KTier1Call* call, float* out,
                      std::int64_t stride);

// What remains to do once a code-block has no more passes coming. Integer
// magnitudes: undoing the region-of-interest shift (magnitudes of at least
// 2^roiShift come down by it). Float magnitudes: the same, and with
// `reconstruct` adding half of the first bit-plane left undecoded to every
// significant magnitude (plane being the plane of the next pass), then
// scaling by the step size.
void JP2KFinishCodeBlock(JP2KTier1Flags* flags, std::int32_t roiShift, std::int32_t* out,
                         std::int64_t stride);
void JP2KFinishCodeBlock(JP2KTier1Flags* flags, std::int32_t plane, std::int32_t roiShift,
                         bool reconstruct, float step, float* out, std::int64_t stride);
