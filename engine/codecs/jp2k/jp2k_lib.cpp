/*
 * Implements the library's public functions as thin shells over the image, geometry and
 * sample-buffer code. Image operations that can throw go through Wrapped, or WrappedQuery when
 * they return a value, which turn an exception into an error code or a fallback and note it in the
 * image's lastError. Property getters read the client's parameter record directly through Params.
 * The pointers they return are borrowed from that record, not copies.
 */
#include "engine/codecs/jp2k/jp2k_lib.h"

#include <new>

#include "engine/codecs/jp2k/jp2k_image.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"

namespace {

// Runs an entry's body; whatever escapes it becomes the image's last error
// and the returned code.
template <class F>
int Wrapped(JP2KImage* image, int line, F body) {
  try {
    return body();
  } catch (const IJP2KException& e) {
    // Set only when something is thrown: a success, or an error code the body returns, leaves the
    // earlier record in place here.
    if (image) image->lastError = {e.code, e.line, e.file, e.severity};
    return e.code;
  } catch (...) {
    // A foreign exception carries no position, so the line of the calling entry is recorded; each
    // caller passes its own __LINE__.
    if (image) image->lastError = {kJP2KForeignException, line, __FILE__, kJP2KSeverityError};
    return kJP2KForeignException;
  }
}

// The same for queries, which answer a default when something escapes.
template <class T, class F>
T WrappedQuery(JP2KImage* image, int line, T fallback, F body) {
  T result = fallback;
  // The assignment is skipped when body throws, so the fallback survives. The code from Wrapped is
  // dropped, which leaves lastError as the only trace of a failed query.
  Wrapped(image, line, [&] {
    result = body();
    return 0;
  });
  return result;
}

// Null when the image or either link is missing; the property getters turn that into false, 0 or
// null.
const JP2KImageParams* Params(const JP2KImage* image) {
  return image && image->decodeParams ? image->decodeParams->imageParams : nullptr;
}

}  // namespace

JP2KImage* JP2KImageCreate() {
  try {
    // There is no image yet to hold an error, so a failed creation shows only as null.
    return JP2KNew<JP2KImage>();
  } catch (...) {
    return nullptr;
  }
}

int JP2KImageInit(JP2KImage* image, void* clientStream, const JP2KStreamCallbacks* callbacks,
                  JP2KDecodeParams* decodeParams, std::int64_t, std::int64_t) {
  // These checks stay outside Wrapped, so a refused argument is returned without being written to
  // lastError.
  if (!image) return kJP2KInvalidArgument;
  if (!clientStream || !callbacks || !decodeParams) return kJP2KInvalidArgument;
  return Wrapped(image, __LINE__,
                 [&] { return JP2KImageOpen(image, clientStream, callbacks, decodeParams); });
}

int JP2KImageDecodeTile(JP2KImage* image, std::int32_t tile, std::int32_t level, std::int32_t bits,
                        std::int32_t vmax, std::int32_t vmin, JP2KImageData* out) {
  if (!image) return kJP2KInvalidArgument;
  return Wrapped(image, __LINE__, [&] {
    // Both calls take vmax before vmin. Without out, the samples are fetched afterwards with
    // JP2KImageGetTileComponent and JP2KTileComponentGetImageData.
    return out ? JP2KImageDecodeTileToBuffer(image, tile, level, bits, vmax, vmin, out)
               : JP2KImageDecodeTileToComponents(image, tile, level, bits, vmax, vmin);
  });
}

int JP2KImageDestroy(JP2KImage* image) {
  if (!image) return kJP2KSuccess;
  const int rc = Wrapped(image, __LINE__, [&] { return JP2KImageRelease(image); });
  // A failed release keeps the image allocated, so its lastError can still be read; after success
  // the image and pointers into it are gone.
  if (rc == kJP2KSuccess) JP2KDelete(image);
  return rc;
}

const JP2KErrorInfo* JP2KImageGetLastError(const JP2KImage* image) {
  return image ? &image->lastError : nullptr;
}

// This and the next three reads dereference image unchecked, so it must not be null, unlike in the
// queries that follow.
const std::int32_t* JP2KImageGetBitDepths(const JP2KImage* image) {
  return image->geometry ? image->geometry->depths : nullptr;
}

std::int32_t JP2KImageGetNumComponents(const JP2KImage* image) { return image->componentCount; }

std::int32_t JP2KImageGetNumDecompLevels(const JP2KImage* image) {
  return image->decompositionLevels;
}

JP2KGeometry* JP2KImageGetGeometry(const JP2KImage* image) { return image->geometry; }

JP2KTileComponent* JP2KImageGetTileComponent(JP2KImage* image, std::int32_t tile,
                                             std::int32_t component) {
  return WrappedQuery<JP2KTileComponent*>(image, __LINE__, nullptr, [&] {
    return image ? JP2KImageTileComponent(image, tile, component) : nullptr;
  });
}

// Returns the head of a list linked through next; it is no longer valid once the client frees the
// properties.
const JP2KColorSpec* JP2KImageGetColorSpecs(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p ? p->colorSpecs : nullptr;
}

std::int32_t JP2KImageGetNumColorChannels(JP2KImage* image) {
  return WrappedQuery<std::int32_t>(image, __LINE__, 0,
                                    [&] { return image ? JP2KImageNumColorChannels(image) : 0; });
}

std::int32_t JP2KImageGetOpacityType(JP2KImage* image) {
  // A null image answers 4 for none, whereas an exception answers 0.
  return WrappedQuery<std::int32_t>(image, __LINE__, 0,
                                    [&] { return image ? JP2KImageOpacityType(image) : 4; });
}

std::int32_t JP2KImageGetChannelType(JP2KImage* image, std::int32_t component) {
  return WrappedQuery<std::int32_t>(
      image, __LINE__, 0, [&] { return image ? JP2KImageChannelType(image, component) : 0xFFFF; });
}

std::int32_t JP2KImageGetComponentOfColorChannel(JP2KImage* image, std::int32_t channel) {
  // Fails with -1 rather than 0, because 0 is a valid component index.
  return WrappedQuery<std::int32_t>(image, __LINE__, -1, [&] {
    return image ? JP2KImageComponentOfColorChannel(image, channel) : -1;
  });
}

bool JP2KImageHasPalette(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p && p->hasPalette;
}
const JP2KPalette* JP2KImageGetPalette(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p ? p->palette : nullptr;
}
bool JP2KImageHasXMLBoxes(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p && p->hasXML;
}
std::int32_t JP2KImageGetNumXMLBoxes(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p ? p->xmlCount : 0;
}
const JP2KXMLBox* JP2KImageGetXMLBoxes(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p ? p->xmlBoxes : nullptr;
}
bool JP2KImageHasUUIDBoxes(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p && p->hasUUID;
}
std::int32_t JP2KImageGetNumUUIDBoxes(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p ? p->uuidCount : 0;
}
const JP2KUUIDBox* JP2KImageGetUUIDBoxes(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p ? p->uuidBoxes : nullptr;
}
bool JP2KImageHasGMLData(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p && p->hasGML;
}
const JP2KGMLData* JP2KImageGetGMLData(JP2KImage* image) {
  const JP2KImageParams* p = Params(image);
  return p ? p->gml : nullptr;
}

std::int32_t JP2KGeometryGetNumTilesX(const JP2KGeometry* g) { return g ? g->tilesAcross : -1; }
std::int32_t JP2KGeometryGetNumTilesY(const JP2KGeometry* g) { return g ? g->tilesDown : -1; }
std::int32_t JP2KGeometryGetTileColumn(const JP2KGeometry* g, std::int32_t tile) {
  return g ? JP2KGeometryTileColumn(g, tile) : -1;
}
std::int32_t JP2KGeometryGetTileRow(const JP2KGeometry* g, std::int32_t tile) {
  return g ? JP2KGeometryTileRow(g, tile) : -1;
}

void JP2KGeometryGetTileRect(const JP2KGeometry* g, std::int32_t column, std::int32_t row,
                             std::int32_t level, std::int32_t levels, std::int32_t* x0,
                             std::int32_t* x1, std::int32_t* y0, std::int32_t* y1) {
  // A null geometry yields a default rectangle. All four outputs are written unchecked, so none
  // may be null, and they are ordered x0, x1, y0, y1 where the image-map records use x0, y0, x1,
  // y1.
  const JP2KRect r = g ? JP2KGeometryTileRectAtLevel(g, column, row, level, levels) : JP2KRect{};
  *x0 = r.x0;
  *x1 = r.x1;
  *y0 = r.y0;
  *y1 = r.y1;
}

void JP2KGeometryGetImageRect(const JP2KGeometry* g, std::int32_t level, std::int32_t levels,
                              std::int32_t* x0, std::int32_t* x1, std::int32_t* y0,
                              std::int32_t* y1) {
  const JP2KRect r = g ? JP2KGeometryImageRectAtLevel(g, level, levels) : JP2KRect{};
  *x0 = r.x0;
  *x1 = r.x1;
  *y0 = r.y0;
  *y1 = r.y1;
}

JP2KGeometry* JP2KGeometryCopy(JP2KGeometry* destination, const JP2KGeometry* source) {
  if (!destination || !source) return nullptr;
  JP2KGeometryCopyFrom(destination, source);
  return destination;
}

// Frees the record too, so g must be its own block from the client's allocator: a geometry on the
// stack takes JP2KGeometryRelease alone, and the one inside JP2KImageParams is freed with that
// record.
int JP2KGeometryDestroy(JP2KGeometry* g) {
  if (!g) return kJP2KSuccess;
  JP2KGeometryRelease(g);
  JP2KFree(g);
  return kJP2KSuccess;
}

JP2KImageData* JP2KImageDataCreate() {
  // Built in a client-memory block, so it is freed with JP2KImageDataDestroy and not with delete.
  return new (JP2KCalloc(1, sizeof(JP2KImageData))) JP2KImageData();
}

void JP2KImageDataDestroy(JP2KImageData* d) {
  if (!d) return;
  JP2KImageDataRelease(d);
  JP2KFree(d);
}

std::int32_t JP2KImageDataGetBytesPerSample(const JP2KImageData* d) {
  return d ? d->bytesPerSample : 0;
}

JP2KHandle JP2KImageDataGetBuffer(const JP2KImageData* d) { return d ? d->handle : nullptr; }

const JP2KImageData* JP2KTileComponentGetImageData(const JP2KTileComponent* tc) {
  // Null until the component has decoded samples. The record returned lives inside tc, so it must
  // not be passed to JP2KImageDataDestroy.
  return tc && tc->hasDecoded ? &tc->decoded : nullptr;
}
