// Reads the marker segments of a codestream header into a JP2KHeaderInfo:
// the main header (SOC up to the first SOT) or one tile-part header (SOT
// through SOD). What is stored, validated, refused and ignored is decided
// here and nowhere else.
#pragma once

#include <cstdint>

struct JP2KDecDataMgr;
struct JP2KHeaderInfo;

// 0 on success; the cursor then stands on the SOT that ends the main header,
// just past the SOD of a tile-part header, or just past an EOC. partLength
// receives Psot when a tile-part header is read.
int ParseCodestreamMarkers(JP2KHeaderInfo* header, JP2KDecDataMgr* mgr, std::int64_t* partLength);

// Skips the segment of a marker whose code was already consumed; 0 or 10.
int SkipMarkerSegment(JP2KDecDataMgr* mgr, std::uint32_t code);
