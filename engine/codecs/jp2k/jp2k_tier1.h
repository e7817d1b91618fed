// Tier-1: the coding passes of one code-block (significance propagation,
// magnitude refinement, cleanup) decoded with the MQ decoder, or raw where
// the bypass style asks for it, into coefficient magnitudes with signs.
//
// State is kept per stripe column (four rows): one 32-bit word holds the
// significance, sign, refined and visited bits of its four coefficients, so
// that a whole stripe column is accepted or skipped with one test and a
// coefficient's neighbourhood is read from three words. The border words
// around the code-block stay zero, so no neighbour lookup tests an edge.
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

// One codeword segment of a code-block: its bytes and its number of passes.
struct JP2KCodewordSegment {
  const std::uint8_t* data = nullptr;
  std::int32_t length = 0;
  std::int32_t passes = 0;
};

struct JP2KTier1Params {
  std::int32_t width = 0, height = 0;
  std::int32_t orientation = kJP2KBandLL;
  std::int32_t bitPlanes = 0;  // magnitude bit-planes the code-block codes
  std::uint8_t bypass = 0, resetContexts = 0, terminateEachPass = 0, verticallyCausal = 0,
               segmentationSymbols = 0;
  // Add the midpoint of what the undecoded bits leave open (irreversible coding).
  bool reconstruct = false;
  // Region of interest: magnitudes of at least 2^roiShift are scaled down by it.
  std::int32_t roiShift = 0;
};

// Scratch of the decoder, reused from one code-block to the next.
struct JP2KTier1Scratch {
  JP2KVector<std::uint32_t> flags;
  JP2KVector<std::int32_t> integers;
  JP2KVector<double> reals;
  JP2KMQDecoder mq;
};

// Decodes the passes of the segments, in order, into values (width x height,
// row-major, every entry written): magnitudes as sums of 2^plane with their
// sign. Passes beyond the last bit-plane are not decoded. Short or corrupt data
// never fails: the decoders read fill.
void JP2KDecodePasses(JP2KTier1Scratch* scratch, const JP2KTier1Params& params,
                      const JP2KCodewordSegment* segments, std::int32_t segmentCount,
                      double* values);

// Code-blocks hold at most this many coefficients.
inline constexpr std::int32_t kJP2KMaxCodeBlockArea = 4096;
