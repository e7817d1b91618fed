#include "engine/render/image/gles2_image_painters.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/content/gstate.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/gpu/image_tile_cache.h"
#include "engine/gpu/render_context.h"
#include "engine/render/image/image_decode_plan.h"
#include "engine/render/image/image_pipe_chain.h"
#include "engine/render/image/image_tile_set.h"

namespace morvane::pdf::render {

namespace gles2_image_painters_detail {

constexpr std::int32_t kTileStride = gpu::kImageTileStride;
constexpr float kTileGutter = static_cast<float>(gpu::kImageTileGutter);

mvk::int_rectangle DeviceBounds(const ImageInfo& info, const Matrix& image_to_device,
                                const mvk::int_rectangle& clip) {
  const Rectangle device = TransformRectBounds(
      {0, 0, static_cast<double>(info.width), static_cast<double>(info.height)}, image_to_device);
  return mvk::rectangle::intersect(mvk::rectangle::enclosing_CGRect(device), clip);
}

// Whether the image gives anything to draw.
bool DrawsSomething(const ImageInfo& info) {
  return info.color_key_ranges || info.image_mask || (!info.paints_nothing && info.color_space);
}

// Moves the corners' coordinate c (0: x, 1: y) to one device pixel around
// their middle when they span less than a pixel (and more than nothing).
void WidenToOnePixel(float corners[4][2], int c) {
  float lo = corners[0][c], hi = corners[0][c];
  for (int i = 1; i < 4; ++i) {
    lo = std::min(lo, corners[i][c]);
    hi = std::max(hi, corners[i][c]);
  }
  if (!(hi - lo > 0 && hi - lo < 1)) return;
  const float middle = (lo + hi) / 2;
  for (int i = 0; i < 4; ++i) corners[i][c] = corners[i][c] < middle ? middle - 0.5f : middle + 0.5f;
}

}  // namespace gles2_image_painters_detail

using namespace gles2_image_painters_detail;

GLES2ImagePipeRasterPainter::GLES2ImagePipeRasterPainter(
    gpu::gpuRenderContext& gpu, const mvk::int_rectangle& clip,
    const color::ColorSpace* destination, std::int32_t intent, const ImageInfo& info,
    ImagePipe& pipe, const Matrix& image_to_device, ImageStream* codec, bool jpx)
    : gpu_(gpu),
      clip_(clip),
      destination_(destination),
      intent_(intent),
      info_(info),
      pipe_(pipe),
      image_to_device_(image_to_device),
      codec_(codec),
      jpx_(jpx) {
  SetPlanes(0, nullptr, DeviceBounds(info, image_to_device, clip), imaging_model::kNotSteppedByRow);
}

void GLES2ImagePipeRasterPainter::SetYImpl(std::int32_t) {
  throw gpu::GLES2UnimplementedException("SetYImpl");
}

void GLES2ImagePipeRasterPainter::IncrementYImpl() {
  throw gpu::GLES2UnimplementedException("IncrementYImpl");
}

std::int32_t GLES2ImagePipeRasterPainter::SetXImpl(std::int32_t, std::int32_t) {
  throw gpu::GLES2UnimplementedException("SetXImpl");
}

gpu::gpuQuadElement MakeImageTileElement(gpu::gpuTexture2D* texture, const float m[6],
                                         const float rect[4], const gpu::TexRect& coordinates,
                                         std::int32_t kind) {
  gpu::gpuQuadElement quad;
  const float xs[4] = {rect[0], rect[0], rect[2], rect[2]};
  const float ys[4] = {rect[1], rect[3], rect[1], rect[3]};
  for (int i = 0; i < 4; ++i) {
    quad.corners[i][0] = m[0] * xs[i] + m[2] * ys[i] + m[4];
    quad.corners[i][1] = m[1] * xs[i] + m[3] * ys[i] + m[5];
  }
  if ((m[1] == 0 && m[2] == 0) || (m[0] == 0 && m[3] == 0)) {
    WidenToOnePixel(quad.corners, 0);
    WidenToOnePixel(quad.corners, 1);
  }
  quad.texture = texture;
  if (kind == gpu::kImageKind)
    quad.color = coordinates;
  else
    quad.coverage = coordinates;
  return quad;
}

void GLES2ImagePipeRasterPainter::CompositeImageTiles(gpu::gpuElementAttributes& element,
                                                      std::int32_t kind) {
  if (!DrawsSomething(info_)) throw gpu::GLES2NonMarkingObjectException();
  gpu::gpuCompositor* compositor = gpu_.GetCompositor();
  if (!compositor) throw gpu::GLES2UnimplementedException("CompositeImageTiles - no compositor");
  const bool mask = info_.color_key_ranges || info_.image_mask;
  ImageDecodePlan plan = PlanImageDecode(info_, clip_, image_to_device_, codec_, jpx_);
  const ImageTileWindow window = TileWindow(plan, info_.BitsPerPixel());
  if (mvk::rectangle::is_empty(plan.window) || mvk::rectangle::is_empty(window.visible))
    throw gpu::GLES2NonMarkingObjectException();

  mvk::transient_heap& heap = CurrentStateHeap();
  const mvk::transient_heap::mark mark(heap);
  pipe_.SetBounds({0, 0, plan.imageWidth, plan.imageHeight});
  ImagePipe* chain = MakeImagePipeChain(heap, pipe_, info_, plan, mask ? nullptr : destination_,
                                        intent_);
  const std::int32_t format = TileTextureKind(chain->GetBitsPerPixel(), mask);
  gpu::ImageTileSetCache& cache = gpu_.GetImageTileCache();
  PDFImageTileSet set(info_.identity, format, plan, window, *chain, cache);

  float matrix[6];
  const double values[6] = {plan.matrix.a, plan.matrix.b, plan.matrix.c,
                            plan.matrix.d, plan.matrix.e, plan.matrix.f};
  for (int i = 0; i < 6; ++i) {
    if (!(std::fabs(values[i]) <= FLT_MAX)) mvk::throw_numeric_overflow();
    matrix[i] = static_cast<float>(values[i]);
  }

  const mvk::int_rectangle& v = set.visible;
  const mvk::int_rectangle& range = set.tiles;
  // The visible part of a tile, in image pixels.
  auto piece = [&](std::int32_t tx, std::int32_t ty) {
    const std::int64_t x0 = std::int64_t{tx} * kTileStride, y0 = std::int64_t{ty} * kTileStride;
    return std::array<float, 4>{
        static_cast<float>(std::max<std::int64_t>(v.x0, x0)),
        static_cast<float>(std::max<std::int64_t>(v.y0, y0)),
        static_cast<float>(std::min<std::int64_t>({set.width, x0 + kTileStride, v.x1})),
        static_cast<float>(std::min<std::int64_t>({set.height, y0 + kTileStride, v.y1}))};
  };
  const std::int32_t compositorKind = kind == 1 ? gpu::kImageKind : gpu::kImageMaskKind;
  auto queue = [&](const gpu::ImageTileEntry& entry, std::int32_t tx, std::int32_t ty) {
    const std::array<float, 4> r = piece(tx, ty);
    // Texels of the tile start at its gutter.
    const float ox = static_cast<float>(tx) * kTileStride - kTileGutter;
    const float oy = static_cast<float>(ty) * kTileStride - kTileGutter;
    const gpu::TexRect coordinates =
        cache.Coordinates(entry, r[0] - ox, r[1] - oy, r[2] - ox, r[3] - oy);
    const gpu::gpuQuadElement quad =
        MakeImageTileElement(cache.Texture(entry), matrix, r.data(), coordinates, compositorKind);
    compositor->AddQuadElements(&quad, 1, compositorKind, element);
  };

  const std::int32_t columns = range.x1 - range.x0;
  std::vector<bool> missing(static_cast<std::size_t>(columns) * (range.y1 - range.y0), false);
  bool anyMissing = false;
  for (std::int32_t ty = range.y0; ty < range.y1; ++ty) {
    for (std::int32_t tx = range.x0; tx < range.x1; ++tx) {
      const gpu::ImageTileEntry* entry = cache.Find(set.TileKey(tx, ty), true);
      if (entry && entry->placement) {
        queue(*entry, tx, ty);
      } else {
        missing[static_cast<std::size_t>(ty - range.y0) * columns + (tx - range.x0)] = true;
        anyMissing = true;
      }
    }
  }
  if (!anyMissing) return;
  for (std::int32_t ty = range.y0; ty < range.y1; ++ty) {
    auto isMissing = [&](std::int32_t tx) {
      return missing[static_cast<std::size_t>(ty - range.y0) * columns + (tx - range.x0)];
    };
    for (std::int32_t tx = range.x0; tx < range.x1; ++tx) {
      if (isMissing(tx)) set.PrepareTile(tx, ty);
    }
    for (std::int32_t tx = range.x0; tx < range.x1; ++tx) {
      if (!isMissing(tx)) continue;
      gpu::ImageTileTexture made = set.CreateTileTexture(tx, ty);
      if (!made.success) {
        // The atlas is full: draw what is queued, free this kind's tiles
        // and try once more.
        compositor->Flush();
        cache.PurgeFormat(format);
        made = set.CreateTileTexture(tx, ty);
        if (!made.success) {
          cache.PurgeFormat(format);
          throw gpu::GLES2UnimplementedException(
              "GLES2ImagePipeRasterPainter::CompositeImageTiles - unable to create tile");
        }
      }
      queue(*made.entry, tx, ty);
    }
  }
}

void GLES2ImageRasterPainter::CompositeColor(gpu::gpuElementAttributes& element) {
  CompositeImageTiles(element, imaging_model::kGPUImage);
}

void GLES2MaskRasterPainter::CompositeClip(gpu::gpuElementAttributes& element) {
  CompositeImageTiles(element, imaging_model::kGPUMask);
}

}  // namespace morvane::pdf::render
