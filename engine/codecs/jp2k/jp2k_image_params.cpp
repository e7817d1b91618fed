/*
 * Creates, resets and frees the parameter records a client owns, and reads the channel count from
 * an ICC profile. Records are built inside blocks from the client's allocator and go back through
 * JP2KFree, which runs no destructor, so whatever a record points to has to be freed by hand
 * first. For an image record that means JP2KImageParamsFreeProperties, then
 * JP2KImageParamsDestroy, which itself frees just the geometry copy and the record.
 */
#include "engine/codecs/jp2k/jp2k_image_params.h"

#include <cstring>
#include <new>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_memory.h"

namespace {

// Records the client frees with its table: plain blocks, constructed in place.
template <class T>
T* NewPlain() {
  return new (JP2KCalloc(1, sizeof(T))) T();
}

// Turns a failed allocation into null, so the two Create functions can report it without an
// exception.
template <class T>
T* TryNewPlain() noexcept {
  try {
    return NewPlain<T>();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

JP2KImageParams* JP2KImageParamsCreate() { return TryNewPlain<JP2KImageParams>(); }

void JP2KImageParamsRelease(JP2KImageParams* params) {
  if (!params || !params->geometry) return;
  JP2KGeometryRelease(params->geometry);
  JP2KFree(params->geometry);
  params->geometry = nullptr;
}

int JP2KImageParamsDestroy(JP2KImageParams* params) {
  if (!params) return kJP2KSuccess;
  JP2KImageParamsRelease(params);
  JP2KFree(params);
  return kJP2KSuccess;
}

// Property pointers still set are overwritten, not freed, so a record being reused needs
// JP2KImageParamsFreeProperties first. The source must not be the record's own geometry, which is
// released before the copy is taken.
int JP2KImageParamsInit(JP2KImageParams* params, const JP2KGeometry* geometry) {
  if (!params || !geometry) return kJP2KInvalidArgument;
  JP2KImageParamsRelease(params);
  *params = JP2KImageParams{};
  // Allocation and copy failures throw from here. The block is stored before it is filled, so
  // JP2KImageParamsDestroy can still free it if the copy throws.
  params->geometry = NewPlain<JP2KGeometry>();
  JP2KGeometryCopyFrom(params->geometry, geometry);
  // Xsiz is the right edge on the reference grid, not a width: an edge of 100 with an offset of 10
  // gives 90.
  params->width = geometry->Xsiz - geometry->XOsiz;
  params->height = geometry->Ysiz - geometry->YOsiz;
  params->componentCount = geometry->componentCount;
  return kJP2KSuccess;
}

JP2KGeometry* JP2KImageParamsGetGeometry(JP2KImageParams* params) {
  return params ? params->geometry : nullptr;
}

void JP2KImageParamsFreeProperties(JP2KImageParams* params) {
  if (!params) return;
  JP2KFreeColorSpecs(params->colorSpecs);
  params->colorSpecs = nullptr;
  params->colorSpecCount = 0;
  JP2KFreePalette(params->palette);
  params->palette = nullptr;
  params->hasPalette = 0;
  JP2KFreeXMLBoxes(params->xmlBoxes, params->xmlCount);
  params->xmlBoxes = nullptr;
  params->xmlCount = 0;
  params->hasXML = 0;
  JP2KFreeUUIDBoxes(params->uuidBoxes, params->uuidCount);
  params->uuidBoxes = nullptr;
  params->uuidCount = 0;
  params->hasUUID = 0;
  JP2KFreeGMLData(params->gml);
  params->gml = nullptr;
  params->hasGML = 0;
  // Only dropped: the file-format record owns it, so it must not be freed here.
  params->channelDefinitions = nullptr;
}

JP2KDecodeParams* JP2KDecodeParamsCreate() { return TryNewPlain<JP2KDecodeParams>(); }

int JP2KDecodeParamsDestroy(JP2KDecodeParams* params) {
  if (!params) return kJP2KSuccess;
  params->imageParams = nullptr;
  JP2KFree(params);
  return kJP2KSuccess;
}

void JP2KFreeColorSpecs(JP2KColorSpec* list) {
  while (list) {
    JP2KColorSpec* next = list->next;
    JP2KFree(list->iccData);
    JP2KFree(list->vendorData);
    JP2KFree(list);
    list = next;
  }
}

void JP2KFreePalette(JP2KPalette* palette) {
  if (!palette) return;
  if (palette->columns)
    for (std::int32_t i = 0; i < palette->NPC; ++i) JP2KFree(palette->columns[i]);
  JP2KFree(palette->columns);
  JP2KFree(palette->bitDepths);
  JP2KFree(palette->CMP);
  JP2KFree(palette->MTYP);
  JP2KFree(palette->PCOL);
  JP2KFree(palette);
}

void JP2KFreeChannelDefinitions(JP2KChannelDefinitions* cdef) {
  if (!cdef) return;
  JP2KFree(cdef->Cn);
  JP2KFree(cdef->Typ);
  JP2KFree(cdef->Asoc);
  JP2KFree(cdef->lookup);
  JP2KFree(cdef);
}

void JP2KFreeXMLBoxes(JP2KXMLBox* boxes, std::int32_t count) {
  if (!boxes) return;
  for (std::int32_t i = 0; i < count; ++i) JP2KFree(boxes[i].data);
  JP2KFree(boxes);
}

void JP2KFreeUUIDBoxes(JP2KUUIDBox* boxes, std::int32_t count) {
  if (!boxes) return;
  for (std::int32_t i = 0; i < count; ++i) JP2KFree(boxes[i].data);
  JP2KFree(boxes);
}

void JP2KFreeGMLData(JP2KGMLData* gml) {
  if (!gml) return;
  JP2KGMLRecord* r = gml->root;
  while (r) {
    JP2KGMLRecord* next = r->next;
    JP2KFree(r->label);
    JP2KFree(r->xml);
    JP2KFree(r);
    r = next;
  }
  JP2KFree(gml);
}

std::int32_t JP2KIccProfileChannels(const JP2KColorSpec& spec) {
  // The signature fills bytes 16 to 19 of the profile, so 20 bytes are the least that can be
  // compared.
  if ((spec.METH != 2 && spec.METH != 3) || !spec.iccData || spec.iccLength < 20) return -1;
  const std::uint8_t* sig = spec.iccData + 16;
  auto is = [&](const char* name) { return std::memcmp(sig, name, 4) == 0; };
  if (is("GRAY")) return 1;
  // Shorter names are padded with a space, which keeps "CMY " from matching a CMYK profile.
  if (is("RGB ") || is("Lab ") || is("XYZ ") || is("YCbr") || is("Luv ") || is("Yxy ") ||
      is("HSV ") || is("HLS ") || is("CMY "))
    return 3;
  if (is("CMYK")) return 4;
  // nCLR: two to fifteen colours, n as a hexadecimal digit.
  if (std::memcmp(sig + 1, "CLR", 3) == 0) {
    const char n = static_cast<char>(sig[0]);
    // 6CLR gives 6 and BCLR gives 'B' - 'A' + 10 = 11; 0, 1 and lowercase digits fall through to
    // -1.
    if (n >= '2' && n <= '9') return n - '0';
    if (n >= 'A' && n <= 'F') return n - 'A' + 10;
  }
  return -1;
}
