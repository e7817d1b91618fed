#include "engine/codecs/jp2k/jp2k_quantization.h"

#include "engine/codecs/jp2k/jp2k_exception.h"

int JP2KQuantizationCopy(JP2KQuantization* destination, const JP2KQuantization* source) {
  if (!destination || !source) return kJP2KInvalidArgument;
  *destination = *source;
  return kJP2KSuccess;
}

void JP2KQuantizationRelease(JP2KQuantization* quantization) {
  // The record holds its arrays inline: nothing to free.
  (void)quantization;
}
