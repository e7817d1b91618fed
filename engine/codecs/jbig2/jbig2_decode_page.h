// The JBIG2 decoder's front door: one call turns a JBIG2 image as PDF embeds
// it (a page stream in the sequential organisation, with or without a file
// header, plus an optional globals stream) into one packed bitmap.
//
// The engine's JBIG2Decode filter is the only caller. It passes the globals
// first and the image stream second, takes over the bitmap and frees the
// returned globals list with JBIG2FreeSegments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jbig2 {
class JBIG2Segment;
}

// Decodes one page. Returns 0 on success and -1 on any failure, with nothing
// written to the outputs. Exceptions pass through: mvk::unknown when data ends
// inside a header or a segment, std::invalid_argument for data whose codes
// match nothing, mvk::corrupt_data for placements that overflow; the call
// releases everything it took (its reference on the standard Huffman tables
// included) on every path.
//
// reuse_globals 0: the globals stream is parsed here and, on success, its
// segment list (with the results of the globals this page needed) is handed
// back through segments/segment_count. Otherwise segments/segment_count pass
// in a list from an earlier call, which stays the caller's.
//
// On success bitmap receives height rows of (width + 7) / 8 bytes with no
// padding, leftmost pixel in the most significant bit, 1 for white and 0 for
// black (PDF's sense), the unused low bits of each row's last byte 1, in a
// block one byte longer than that; free it with jbig2::Deallocate.
int JBIG2DecodePage(const std::uint8_t* globals_data, std::size_t globals_length,
                    const std::uint8_t* page_data, std::size_t page_length, int reuse_globals,
                    jbig2::JBIG2Segment*** segments, std::uint32_t* segment_count,
                    std::uint8_t** bitmap, std::int32_t* width, std::int32_t* height);

// Frees a globals list returned by JBIG2DecodePage; null is ignored.
void JBIG2FreeSegments(jbig2::JBIG2Segment** segments, std::uint32_t count);

namespace jbig2 {

// The internal code of the last JBIG2DecodePage that returned -1 on this
// thread (0 after a success), for diagnostics and tests.
int JBIG2LastStatus();

}  // namespace jbig2
