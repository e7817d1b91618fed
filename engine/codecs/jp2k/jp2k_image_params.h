// The parameter records a client creates for an image: JP2KDecodeParams (the
// two options the open step reads) and JP2KImageParams, which the image fills
// at open with its coding values and the properties found in the file's
// boxes. The property records are plain client-memory blocks: the client frees
// them through its own table (JP2KImageParamsFreeProperties does it for it).
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_geometry.h"

struct JP2KLabJabParams {
  std::int32_t kind = 0;  // 1 CIELab, 2 CIEJab
  std::int32_t RL = 0, OL = 0, RA = 0, OA = 0, RB = 0, OB = 0;
  std::int32_t illuminantKind = 0;  // 0 none, 1 illuminant code, 2 colour temperature
  std::uint32_t illuminantCode = 0;
  std::uint16_t temperature = 0;
};

// One colour specification box, in file order.
struct JP2KColorSpec {
  std::uint8_t METH = 0, PREC = 0, APPROX = 0;
  std::int32_t EnumCS = 0;
  JP2KLabJabParams labJab;
  std::int64_t iccLength = 0;  // methods 2 and 3
  std::uint8_t* iccData = nullptr;
  std::uint8_t vendorId[16] = {};  // method 4
  std::int64_t vendorLength = 0;
  std::uint8_t* vendorData = nullptr;
  JP2KColorSpec* next = nullptr;
};

// The number of colour channels an ICC profile's colour-space signature
// names (GRAY 1, RGB and the other three-colour spaces 3, CMYK 4, nCLR n), or
// -1 for a profile too short or a signature of no known count.
std::int32_t JP2KIccProfileChannels(const JP2KColorSpec& spec);

// Palette and, from the component mapping, which channel takes which column.
// After a mapping is read the columns stand in mapping order (a direct
// channel has no column).
struct JP2KPalette {
  std::int32_t NE = 0;                // entries
  std::int32_t NPC = 0;               // columns
  std::uint8_t* bitDepths = nullptr;  // per column as stored: bit 7 signed, low 7 bits depth - 1
  std::uint8_t** columns = nullptr;   // per column NE entries of ceil(depth / 8) bytes, big-endian
  std::int32_t mappingCount = 0;
  std::uint16_t* CMP = nullptr;
  std::uint8_t* MTYP = nullptr;
  std::uint8_t* PCOL = nullptr;
};

struct JP2KChannelDefinitions {
  std::int32_t N = 0;
  std::int32_t* Cn = nullptr;
  std::int32_t* Typ = nullptr;
  std::int32_t* Asoc = nullptr;
  std::int32_t* lookup = nullptr;  // component of colour channel k + 1
};

struct JP2KXMLBox {
  std::int64_t length = 0;
  std::uint8_t* data = nullptr;
};

struct JP2KUUIDBox {
  std::int64_t length = 0;
  std::uint8_t id[16] = {};
  std::uint8_t* data = nullptr;
};

struct JP2KGMLRecord {
  std::int32_t labelLength = 0;
  char* label = nullptr;
  std::int64_t xmlLength = 0;
  std::uint8_t* xml = nullptr;
  JP2KGMLRecord* next = nullptr;
};

struct JP2KGMLData {
  char label[9] = "gml.data";
  JP2KGMLRecord* root = nullptr;  // the root instance, further records chained after it
};

struct JP2KImageParams {
  JP2KGeometry* geometry = nullptr;  // owned copy
  std::int32_t width = 0, height = 0, componentCount = 0;
  // Coding values the main header sets.
  std::int32_t decompositionLevels = 5;
  std::uint8_t irreversible = 1;
  std::int32_t layerCount = 1;
  std::int32_t progressionOrder = 1;
  std::uint8_t multipleComponentTransform = 0;
  // File-format properties (JP2/JPX only).
  std::int32_t colorSpecCount = 0;
  JP2KColorSpec* colorSpecs = nullptr;
  const JP2KChannelDefinitions* channelDefinitions = nullptr;  // owned by the file-format record
  std::uint8_t hasPalette = 0;
  JP2KPalette* palette = nullptr;
  std::int32_t opacityType = -1;  // opct type when that box was read
  std::uint8_t hasResolution = 0;
  double horizontalResolution = 0, verticalResolution = 0;  // points per inch
  std::uint8_t hasXML = 0;
  std::int32_t xmlCount = 0;
  JP2KXMLBox* xmlBoxes = nullptr;
  std::uint8_t hasUUID = 0;
  std::int32_t uuidCount = 0;
  JP2KUUIDBox* uuidBoxes = nullptr;
  std::uint8_t hasGML = 0;
  JP2KGMLData* gml = nullptr;
  std::int64_t codestreamLength = 0;
};

struct JP2KDecodeParams {
  // The colour channels hold YCbCr (an sYCC or e-sYCC JP2 image): after the
  // upsampling of subsampled components they are converted to RGB.
  std::int32_t convertYCbCr = 0;
  JP2KImageParams* imageParams = nullptr;
};

JP2KImageParams* JP2KImageParamsCreate();
void JP2KImageParamsRelease(JP2KImageParams* params);
int JP2KImageParamsDestroy(JP2KImageParams* params);
// Copies the geometry, resets the coding values and clears the properties; 15
// for a null geometry.
int JP2KImageParamsInit(JP2KImageParams* params, const JP2KGeometry* geometry);
JP2KGeometry* JP2KImageParamsGetGeometry(JP2KImageParams* params);
// Frees the file-format properties an open handed over (the client's duty).
void JP2KImageParamsFreeProperties(JP2KImageParams* params);

JP2KDecodeParams* JP2KDecodeParamsCreate();
int JP2KDecodeParamsDestroy(JP2KDecodeParams* params);

// Free the property records through the client table.
void JP2KFreeColorSpecs(JP2KColorSpec* list);
void JP2KFreePalette(JP2KPalette* palette);
void JP2KFreeChannelDefinitions(JP2KChannelDefinitions* cdef);
void JP2KFreeXMLBoxes(JP2KXMLBox* boxes, std::int32_t count);
void JP2KFreeUUIDBoxes(JP2KUUIDBox* boxes, std::int32_t count);
void JP2KFreeGMLData(JP2KGMLData* gml);
