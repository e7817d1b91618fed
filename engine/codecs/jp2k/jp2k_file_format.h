// Reads the box structure of a JP2 or JPX file up to its first Contiguous
// Codestream box and records what it found: image header, colour
// specifications, palette and component mapping, channel definitions,
// opacity, resolution, XML, UUID and GML data. Every box is bounded by its
// parent and by the data: a box that claims to run past either is refused,
// and no payload is allocated for more bytes than the data holds.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_image_params.h"

struct JP2KDecDataMgr;

struct JP2KImageHeader {
  std::uint32_t height = 0, width = 0;
  std::uint16_t NC = 0;
  std::uint8_t* depthCodes = nullptr;   // per component, depth - 1
  std::uint8_t* signedFlags = nullptr;  // per component
  std::uint8_t UnkC = 0, IPR = 0;
};

struct JP2KFileFormat {
  JP2KImageHeader* imageHeader = nullptr;
  JP2KChannelDefinitions* channelDefinitions = nullptr;
  std::int32_t colorSpecCount = 0;
  JP2KColorSpec* colorSpecs = nullptr;
  bool enumeratedSeen = false;
  std::int32_t lastEnumCS = 0;
  bool iccSeen = false;
  JP2KPalette* palette = nullptr;
  std::int32_t opacityType = -1;  // -1: no opct box
  std::int32_t opacityChannels = 0;
  bool resolutionPresent = false;
  double horizontalResolution = 0, verticalResolution = 0;  // grid points per metre
  std::int32_t xmlCount = 0;
  JP2KXMLBox* xmlBoxes = nullptr;
  std::int32_t uuidCount = 0;
  JP2KUUIDBox* uuidBoxes = nullptr;
  JP2KGMLData* gml = nullptr;
  bool codestreamFound = false;
  std::int64_t codestreamLength = 0;  // 0: up to the end of the data
  std::int64_t codestreamOffset = 0;
  std::int32_t fragmentCount = 0;
};

// Allocates the image header record; out of memory throws code 8.
void JP2KFileFormatSetUp(JP2KFileFormat* ff);
// 23 when a codestream was found (the data manager then stands at its first
// byte), otherwise an error code.
int JP2KFileFormatReadBoxes(JP2KFileFormat* ff, JP2KDecDataMgr* mgr);
// Frees the image header and channel definitions, and whatever properties
// were not handed over.
void JP2KFileFormatRelease(JP2KFileFormat* ff);
