// The JPEG 2000 library's interface: plain functions over opaque records.
// A client registers its memory table once (JP2KSetClientCallbacks), then per
// image creates the parameter records and a JP2KImage, opens it over its
// stream table (JP2KImageInit), asks for size, depth, colour and opacity,
// decodes tiles (JP2KImageDecodeTile) and destroys the image. No exception
// crosses this interface: every failure is returned as an error code (and
// kept in the image's last-error record).
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_geometry.h"
#include "engine/codecs/jp2k/jp2k_image_data.h"
#include "engine/codecs/jp2k/jp2k_image_params.h"
#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/codecs/jp2k/jp2k_stream.h"

struct JP2KImage;
struct JP2KTileComponent;

// Image life cycle.
JP2KImage* JP2KImageCreate();
int JP2KImageInit(JP2KImage* image, void* clientStream, const JP2KStreamCallbacks* callbacks,
                  JP2KDecodeParams* decodeParams, std::int64_t rangeStart = 0,
                  std::int64_t rangeLength = 0);
// Decodes tile `tile` at resolution `level` (0 lowest to the number of
// decomposition levels for full size) as `bits` per sample over [vmin, vmax];
// with `out` its colour channels are interleaved there, without it the
// samples stay in the tile-components (JP2KImageGetTileComponent).
int JP2KImageDecodeTile(JP2KImage* image, std::int32_t tile, std::int32_t level, std::int32_t bits,
                        std::int32_t vmax, std::int32_t vmin, JP2KImageData* out);
int JP2KImageDestroy(JP2KImage* image);
const JP2KErrorInfo* JP2KImageGetLastError(const JP2KImage* image);

// Plain reads of an opened image.
const std::int32_t* JP2KImageGetBitDepths(const JP2KImage* image);
std::int32_t JP2KImageGetNumComponents(const JP2KImage* image);
std::int32_t JP2KImageGetNumDecompLevels(const JP2KImage* image);
JP2KGeometry* JP2KImageGetGeometry(const JP2KImage* image);

// Queries; 0 or null when they fail.
JP2KTileComponent* JP2KImageGetTileComponent(JP2KImage* image, std::int32_t tile,
                                             std::int32_t component);
const JP2KColorSpec* JP2KImageGetColorSpecs(JP2KImage* image);
std::int32_t JP2KImageGetNumColorChannels(JP2KImage* image);
// 0 opacity channel, 1 premultiplied opacity, 2 chroma key, 4 none.
std::int32_t JP2KImageGetOpacityType(JP2KImage* image);
// 0 colour, 1 opacity, 2 premultiplied opacity, 0xFFFF unspecified.
std::int32_t JP2KImageGetChannelType(JP2KImage* image, std::int32_t component);
// The codestream component of colour channel k (counting from 1), or -1.
std::int32_t JP2KImageGetComponentOfColorChannel(JP2KImage* image, std::int32_t channel);
bool JP2KImageHasPalette(JP2KImage* image);
const JP2KPalette* JP2KImageGetPalette(JP2KImage* image);
bool JP2KImageHasXMLBoxes(JP2KImage* image);
std::int32_t JP2KImageGetNumXMLBoxes(JP2KImage* image);
const JP2KXMLBox* JP2KImageGetXMLBoxes(JP2KImage* image);
bool JP2KImageHasUUIDBoxes(JP2KImage* image);
std::int32_t JP2KImageGetNumUUIDBoxes(JP2KImage* image);
const JP2KUUIDBox* JP2KImageGetUUIDBoxes(JP2KImage* image);
bool JP2KImageHasGMLData(JP2KImage* image);
const JP2KGMLData* JP2KImageGetGMLData(JP2KImage* image);

// Geometry, tolerant of a null geometry.
std::int32_t JP2KGeometryGetNumTilesX(const JP2KGeometry* g);
std::int32_t JP2KGeometryGetNumTilesY(const JP2KGeometry* g);
std::int32_t JP2KGeometryGetTileColumn(const JP2KGeometry* g, std::int32_t tile);
std::int32_t JP2KGeometryGetTileRow(const JP2KGeometry* g, std::int32_t tile);
void JP2KGeometryGetTileRect(const JP2KGeometry* g, std::int32_t column, std::int32_t row,
                             std::int32_t level, std::int32_t levels, std::int32_t* x0,
                             std::int32_t* x1, std::int32_t* y0, std::int32_t* y1);
void JP2KGeometryGetImageRect(const JP2KGeometry* g, std::int32_t level, std::int32_t levels,
                              std::int32_t* x0, std::int32_t* x1, std::int32_t* y0,
                              std::int32_t* y1);
// Not wrapped: a geometry that fails its check throws code 15, memory 8.
JP2KGeometry* JP2KGeometryCopy(JP2KGeometry* destination, const JP2KGeometry* source);
int JP2KGeometryDestroy(JP2KGeometry* g);

// Sample buffers. JP2KImageDataCreate is not wrapped: exhaustion throws code 8.
JP2KImageData* JP2KImageDataCreate();
void JP2KImageDataDestroy(JP2KImageData* d);
std::int32_t JP2KImageDataGetBytesPerSample(const JP2KImageData* d);
JP2KHandle JP2KImageDataGetBuffer(const JP2KImageData* d);
const JP2KImageData* JP2KTileComponentGetImageData(const JP2KTileComponent* tc);
