// Result codes of the JBIG2 decoder's internal operations and the one routine
// through which it raises its own exceptions. Every operation answers 0 or one
// of these codes; the decode entry turns any of them into -1.
#pragma once

namespace jbig2 {

enum Status : int {
  kOk = 0,
  kNoMemory = 3,             // memory short, a size over 32 bits, a segment type not accepted
  kBadFileHeader = 4,        // file header with a wrong identification
  kReferredNotFound = 5,     // a referred-to segment that does not exist (before the referrer)
  kReferredWrongType = 6,    // a referred-to segment of a type the referrer cannot use
  kBadReferredCount = 7,     // referred-to count field 5 or 6
  kListFull = 9,             // more entries than a list was declared to hold
  kBadLength = 10,           // data beyond the stream, bad page association, page count
  kNoRetainedContexts = 11,  // a dictionary wants coding contexts nobody kept
  kUnknownHeight = 12,       // unknown page height on a page that is not striped
  kLimit = 13,               // a size or code length past its limit, a missing result
  kUnsupported = 15,         // unsupported or inconsistent content
};

}  // namespace jbig2

namespace mvk {

// Status 1 throws std::invalid_argument (an inconsistency inside the decoder's
// structures: a missing bitmap, a bit string that matches no code); any other
// status throws mvk::unknown (the data ended early).
[[noreturn]] void throw_for_status(int status);

}  // namespace mvk
