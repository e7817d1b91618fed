// The exception the JPEG 2000 library throws inside itself, the last-error
// record each image keeps, and the one table of error codes that the flat
// interface returns. No exception crosses the interface: its wrapper turns
// whatever it catches into one of these codes.
#pragma once

#include <cstdint>

// Error codes returned by the library interface.
enum JP2KErrorCode : std::int32_t {
  kJP2KSuccess = 0,
  kJP2KOutOfMemory = 8,
  kJP2KInvalidCodestreamParam = 10,
  kJP2KTilePartOutOfOrder = 11,
  kJP2KTilePartCodingStyle = 12,
  kJP2KTilePartQuantization = 13,
  kJP2KBoundsCheckFailed = 14,
  kJP2KInvalidArgument = 15,
  kJP2KArenaNotSetUp = 16,
  kJP2KNoSignature = 17,
  kJP2KUnsupportedOption = 18,  // also: a colour channel maps to no component
  kJP2KCodeBlockDataShort = 18,  // the data end inside a code-block's announced segments
  kJP2KMarkerMissing = 20,      // SOP or EPH absent where promised (tolerated)
  kJP2KInvalidBoxStructure = 21,
  kJP2KBoxPayloadShort = 22,
  kJP2KCodestreamFound = 23,  // internal: the box reader reached the codestream
  kJP2KBoxHeaderInvalid = 25,
  kJP2KBoxTooShort = 26,
  kJP2KEmptyPacket = 27,  // internal: a zero-length packet
  kJP2KUnsupportedFeature = 29,
  kJP2KForeignException = 32,
  kJP2KNoImageHeader = 33,
};

// Severity 1 is a warning: where the open step catches exceptions it carries
// on after one; anywhere else it ends the call like an error (severity 3).
inline constexpr std::int32_t kJP2KSeverityWarning = 1;
inline constexpr std::int32_t kJP2KSeverityError = 3;

struct IJP2KException {
  std::int32_t code;
  std::int32_t line;
  const char* file;
  std::int32_t severity;
};

// The last failure of an image. A new image holds {0, -1, none, 0}.
struct JP2KErrorInfo {
  std::int32_t code = 0;
  std::int32_t line = -1;
  const char* file = nullptr;
  std::int32_t severity = 0;
};

[[noreturn]] inline void JP2KThrow(std::int32_t code, std::int32_t line, const char* file,
                                   std::int32_t severity = kJP2KSeverityError) {
  throw IJP2KException{code, line, file, severity};
}

#define JP2K_THROW(code) JP2KThrow((code), __LINE__, __FILE__)
#define JP2K_THROW_WARNING(code) JP2KThrow((code), __LINE__, __FILE__, kJP2KSeverityWarning)
