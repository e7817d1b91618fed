#include "engine/codecs/jp2k/jp2k_coding_style.h"

#include "engine/codecs/jp2k/jp2k_exception.h"

int JP2KCodingStyleCopy(JP2KCodingStyle* destination, const JP2KCodingStyle* source) {
  if (!destination || !source) return kJP2KInvalidArgument;
  *destination = *source;
  return kJP2KSuccess;
}

void JP2KCodingStyleRelease(JP2KCodingStyle* style) {
  // The record holds its arrays inline: nothing to free.
  (void)style;
}
