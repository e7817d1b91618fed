/*
 * Creates and destroys header records, and picks a component's coding style or quantisation by
 * searching its overrides from the newest back, falling back to the header's default when none
 * names the component.
 */
#include "engine/codecs/jp2k/jp2k_header_info.h"

JP2KHeaderInfo* JP2KHeaderInfoCreate(bool mainHeader, std::int32_t regionCount) {
  auto* header = JP2KNew<JP2KHeaderInfo>();
  header->inMainHeader = mainHeader ? 1 : 0;
  header->codingStyle.SetDefaultPrecincts();
  // A failed resize must free the record before the exception leaves, since no caller holds it
  // yet.
  try {
    header->regionShifts.resize(regionCount > 0 ? regionCount : 0);
  } catch (...) {
    JP2KDelete(header);
    throw;
  }
  return header;
}

void JP2KHeaderInfoDestroy(JP2KHeaderInfo* header) { JP2KDelete(header); }

const JP2KCodingStyle& JP2KHeaderInfo::StyleFor(std::int32_t c) const {
  // The last COC for a component wins, as a later segment replaces an earlier one.
  for (auto it = componentStyles.rbegin(); it != componentStyles.rend(); ++it)
    if (it->componentIndex == c) return *it;
  return codingStyle;
}

const JP2KQuantization& JP2KHeaderInfo::QuantizationFor(std::int32_t c) const {
  for (auto it = componentQuantizations.rbegin(); it != componentQuantizations.rend(); ++it)
    if (it->componentIndex == c) return *it;
  return quantization;
}
