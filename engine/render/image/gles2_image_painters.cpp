/*
 * Draws images and stencil masks as textured quads, one per visible tile, or one per overlap of an
 * image tile and a mask tile when the image has its own mask. OpenTileSource turns an image into a
 * plan, a pipe chain and a tile set, and both composite methods start from it. Each then makes two
 * passes: the first queues what the cache already holds, the second prepares, creates and queues
 * the rest row by row. The cache and the compositor's queue are shared state, so CreateTile
 * flushes the queue before it purges tiles that queued quads may still use.
 */
#include "engine/render/image/gles2_image_painters.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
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

// The image's corners are mapped to the device and grown to whole pixels before clipping: a 10 by
// 10 image scaled by 0.25 covers 2.5 pixels each way from the origin and gets 3 by 3 bounds.
mvk::int_rectangle DeviceBounds(const ImageInfo& info, const Matrix& image_to_device,
                                const mvk::int_rectangle& clip) {
  const Rectangle device = TransformRectBounds(
      {0, 0, static_cast<double>(info.width), static_cast<double>(info.height)}, image_to_device);
  return mvk::rectangle::intersect(mvk::rectangle::enclosing_CGRect(device), clip);
}

// Whether the image gives anything to draw.
bool DrawsSomething(const ImageInfo& info) {
  // Colour keys and stencils count even when paints_nothing is set or there is no colour space;
  // only a plain colour image needs both conditions met.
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
  // Each corner goes to the side of the middle it was already on, so a mirrored image stays
  // mirrored. Corners at 10.2 and 10.6 have their middle at 10.4 and move to 9.9 and 10.9.
  for (int i = 0; i < 4; ++i) corners[i][c] = corners[i][c] < middle ? middle - 0.5f : middle + 0.5f;
}

// What drawing an image through tiles needs: its plan, the tile set over
// its chain and the plan's matrix in floats.
struct TileSource {
  ImageDecodePlan plan;
  std::unique_ptr<PDFImageTileSet> set;
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  std::int32_t format = 0;
};

// False when nothing of the image is visible in the clip.
bool OpenTileSource(TileSource& out, mvk::transient_heap& heap, const ImageInfo& info,
                    ImagePipe& pipe, const mvk::int_rectangle& clip,
                    const Matrix& image_to_device, ImageStream* codec, bool jpx,
                    const color::ColorSpace* destination, std::int32_t intent,
                    gpu::ImageTileSetCache& cache) {
  // A mask's own samples are coverage: a stencil, a colour key's ranges or
  // a soft mask (a colour image keeps the colour-key kind of its mask).
  const bool mask = info.color_key_ranges || info.image_mask ||
                    info.mask_kind == ImageInfo::kSoftMask;
  out.plan = PlanImageDecode(info, clip, image_to_device, codec, jpx);
  const ImageTileWindow window = TileWindow(out.plan, info.BitsPerPixel());
  // Returning here leaves out.set null, so a caller may use the set only after a true result.
  if (mvk::rectangle::is_empty(out.plan.window) || mvk::rectangle::is_empty(window.visible))
    return false;
  pipe.SetBounds({0, 0, out.plan.imageWidth, out.plan.imageHeight});
  ImagePipe* chain =
      MakeImagePipeChain(heap, pipe, info, out.plan, mask ? nullptr : destination, intent);
  // The format depends on the depth the finished chain delivers, not on the depth in info. It is
  // kept in the source because CreateTile later purges the cache by this format.
  out.format = TileTextureKind(chain->GetBitsPerPixel(), mask);
  out.set = std::make_unique<PDFImageTileSet>(info.identity, out.format, out.plan, window,
                                              *chain, cache);
  const Matrix& m = out.plan.matrix;
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (int i = 0; i < 6; ++i) {
    // The negated comparison also catches NaN, which fails every ordering test. A value such as
    // 1e39 is above FLT_MAX and throws here, before a narrowing that could not represent it.
    if (!(std::fabs(values[i]) <= FLT_MAX)) mvk::throw_numeric_overflow();
    out.matrix[i] = static_cast<float>(values[i]);
  }
  return true;
}

// Texture coordinates of a rectangle of tile (tx, ty)'s pixels: its texels
// start at the gutter.
gpu::TexRect TileCoordinates(gpu::ImageTileSetCache& cache, const gpu::ImageTileEntry& entry,
                             const float r[4], std::int32_t tx, std::int32_t ty) {
  // The origin is shifted back by the gutter, so the tile's first own pixel lands just after it.
  // If the stride were 100 and the gutter 1, tile 2 would have ox = 199 and image pixel 200 would
  // become texel 1.
  const float ox = static_cast<float>(tx) * kTileStride - kTileGutter;
  const float oy = static_cast<float>(ty) * kTileStride - kTileGutter;
  return cache.Coordinates(entry, r[0] - ox, r[1] - oy, r[2] - ox, r[3] - oy);
}

// The tile's texture, made from its prepared buffer when the cache lacks
// it; when the atlas is full, what is queued is drawn, the format's tiles
// are purged and it is tried once more.
gpu::ImageTileTexture CreateTile(PDFImageTileSet& set, std::int32_t tx, std::int32_t ty,
                                 gpu::gpuCompositor& compositor, gpu::ImageTileSetCache& cache,
                                 std::int32_t format) {
  gpu::ImageTileTexture made = set.CreateTileTexture(tx, ty);
  if (made.success) return made;
  // The flush has to come before the purge: queued quads already carry textures and coordinates of
  // placed tiles, and the purge gives up those placements. After it, entries of this format
  // obtained earlier must not be used again.
  compositor.Flush();
  cache.PurgeFormat(format);
  made = set.CreateTileTexture(tx, ty);
  if (made.success) return made;
  cache.PurgeFormat(format);
  throw gpu::GLES2UnimplementedException(
      "GLES2ImagePipeRasterPainter::CompositeImageTiles - unable to create tile");
}

}  // namespace gles2_image_painters_detail

using namespace gles2_image_painters_detail;

// The painter copies info and the matrix but keeps references to gpu and pipe and plain pointers
// to destination and codec, so these four must outlive it.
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
  // There are no walker triples to offer, so the count is 0 and the array null; the clipped device
  // bounds are still set.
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
                                         std::int32_t kind, std::uint8_t sides) {
  gpu::gpuQuadElement quad;
  // The corners run (x0, y0), (x0, y1), (x1, y0), (x1, y1): the first two share the left edge, the
  // last two the right.
  const float xs[4] = {rect[0], rect[0], rect[2], rect[2]};
  const float ys[4] = {rect[1], rect[3], rect[1], rect[3]};
  for (int i = 0; i < 4; ++i) {
    quad.corners[i][0] = m[0] * xs[i] + m[2] * ys[i] + m[4];
    quad.corners[i][1] = m[1] * xs[i] + m[3] * ys[i] + m[5];
  }
  // True for upright, mirrored and quarter-turned images, where each device coordinate depends on
  // a single image coordinate. Only then does widening one axis at a time keep the quad a
  // rectangle.
  if ((m[1] == 0 && m[2] == 0) || (m[0] == 0 && m[3] == 0)) {
    WidenToOnePixel(quad.corners, 0);
    WidenToOnePixel(quad.corners, 1);
  } else {
    // Axis-aligned images lie on whole pixels (the matrix is grid-fitted);
    // a turned one's border crosses pixels.
    quad.antiAliasedSides = sides;
  }
  quad.texture = texture;
  if (kind == gpu::kImageKind)
    quad.color = coordinates;
  else
    quad.coverage = coordinates;
  return quad;
}

// Edges between tiles get no bit, so they are not softened into visible seams. For an image 100
// pixels wide cut at 64, the piece from 0 to 64 gets kSideS0 and the piece from 64 to 100 gets
// kSideS1.
std::uint8_t ImageBorderSides(const float rect[4], std::int64_t width, std::int64_t height) {
  std::uint8_t sides = 0;
  if (rect[0] <= 0) sides |= gpu::kSideS0;
  if (rect[1] <= 0) sides |= gpu::kSideT0;
  if (rect[2] >= static_cast<float>(width)) sides |= gpu::kSideS1;
  if (rect[3] >= static_cast<float>(height)) sides |= gpu::kSideT1;
  return sides;
}

void GLES2ImagePipeRasterPainter::SetMask(const ImageInfo& info, ImagePipe& pipe,
                                          const Matrix& image_to_device) {
  // The mask's info and matrix are copied, but its pipe is held by pointer and must live until
  // compositing is done. A second call replaces the earlier mask.
  mask_ = Mask{info, &pipe, image_to_device};
}

void GLES2ImagePipeRasterPainter::CompositeImageTiles(gpu::gpuElementAttributes& element,
                                                      std::int32_t kind) {
  if (!DrawsSomething(info_)) throw gpu::GLES2NonMarkingObjectException();
  // The masked path takes no kind: its quads are queued as kImageKind whatever the caller passed.
  if (mask_) return CompositeMaskedImageTiles(element);
  gpu::gpuCompositor* compositor = gpu_.GetCompositor();
  if (!compositor) throw gpu::GLES2UnimplementedException("CompositeImageTiles - no compositor");
  mvk::transient_heap& heap = CurrentStateHeap();
  // The mark is declared before source, so the tile set is destroyed first and the mark
  // afterwards. Keep this order, since the set's chain was made with this heap.
  const mvk::transient_heap::mark mark(heap);
  gpu::ImageTileSetCache& cache = gpu_.GetImageTileCache();
  TileSource source;
  if (!OpenTileSource(source, heap, info_, pipe_, clip_, image_to_device_, codec_, jpx_,
                      destination_, intent_, cache))
    throw gpu::GLES2NonMarkingObjectException();
  PDFImageTileSet& set = *source.set;
  const mvk::int_rectangle& v = set.visible;
  const mvk::int_rectangle& range = set.tiles;
  // The visible part of a tile, in image pixels.
  auto piece = [&](std::int32_t tx, std::int32_t ty) {
    // The products are formed in 64 bits so that a large tile index cannot overflow. The far edge
    // is the smallest of three limits: with a stride of 100, a width of 250 and a visible edge at
    // 230, tile 2 spans 200 to 230.
    const std::int64_t x0 = std::int64_t{tx} * kTileStride, y0 = std::int64_t{ty} * kTileStride;
    return std::array<float, 4>{
        static_cast<float>(std::max<std::int64_t>(v.x0, x0)),
        static_cast<float>(std::max<std::int64_t>(v.y0, y0)),
        static_cast<float>(std::min<std::int64_t>({set.width, x0 + kTileStride, v.x1})),
        static_cast<float>(std::min<std::int64_t>({set.height, y0 + kTileStride, v.y1}))};
  };
  const std::int32_t compositorKind =
      kind == imaging_model::kGPUImage ? gpu::kImageKind : gpu::kImageMaskKind;
  auto queue = [&](const gpu::ImageTileEntry& entry, std::int32_t tx, std::int32_t ty) {
    const std::array<float, 4> r = piece(tx, ty);
    const gpu::gpuQuadElement quad =
        MakeImageTileElement(cache.Texture(entry), source.matrix, r.data(),
                             TileCoordinates(cache, entry, r.data(), tx, ty), compositorKind,
                             ImageBorderSides(r.data(), set.width, set.height));
    compositor->AddQuadElements(&quad, 1, compositorKind, element);
  };

  const std::int32_t columns = range.x1 - range.x0;
  // One flag per tile, row after row, counted from the range's own corner. With columns 2 to 5 and
  // rows 1 to 3 (ends excluded) there are 6 flags, and tile (4, 2) has index 1 * 3 + 2 = 5.
  std::vector<bool> missing(static_cast<std::size_t>(columns) * (range.y1 - range.y0), false);
  bool anyMissing = false;
  for (std::int32_t ty = range.y0; ty < range.y1; ++ty) {
    for (std::int32_t tx = range.x0; tx < range.x1; ++tx) {
      const gpu::ImageTileEntry* entry = cache.Find(set.TileKey(tx, ty), true);
      // An entry without a placement has no texture area to draw from, so it is treated like one
      // that was not found.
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
      // Every missing tile of the row is prepared before the first is created, so the row's
      // preparation is complete when CreateTile needs it.
      if (isMissing(tx)) set.PrepareTile(tx, ty);
    }
    for (std::int32_t tx = range.x0; tx < range.x1; ++tx) {
      // Each tile is queued as soon as it is made, because creating the next one may purge this
      // format. By then the flush in CreateTile has drawn the quad.
      if (isMissing(tx))
        queue(*CreateTile(set, tx, ty, *compositor, cache, source.format).entry, tx, ty);
    }
  }
}

void GLES2ImagePipeRasterPainter::CompositeMaskedImageTiles(gpu::gpuElementAttributes& element) {
  gpu::gpuCompositor* compositor = gpu_.GetCompositor();
  if (!compositor) throw gpu::GLES2UnimplementedException("CompositeImageTiles - no compositor");
  mvk::transient_heap& heap = CurrentStateHeap();
  const mvk::transient_heap::mark mark(heap);
  gpu::ImageTileSetCache& cache = gpu_.GetImageTileCache();
  TileSource image, mask;
  // An image with nothing visible ends the test before the mask is opened. The mask is read
  // without a codec, destination or intent, through its pipe alone.
  if (!OpenTileSource(image, heap, info_, pipe_, clip_, image_to_device_, codec_, jpx_,
                      destination_, intent_, cache) ||
      !OpenTileSource(mask, heap, mask_->info, *mask_->pipe, clip_, mask_->image_to_device,
                      nullptr, false, nullptr, 0, cache))
    throw gpu::GLES2NonMarkingObjectException();
  // Quads are placed by the image's matrix alone. The mask's matrix serves only its own plan, and
  // the ratios below stretch the mask's pixels over the image's.
  PDFImageTileSet& is = *image.set;
  PDFImageTileSet& ms = *mask.set;
  // Image pixels per mask pixel.
  const double rx = static_cast<double>(is.width) / ms.width;
  const double ry = static_cast<double>(is.height) / ms.height;
  // Where pieces start and end on one axis, in image pixels: the visible
  // part of both, cut at the tile edges of both.
  auto cuts = [](double lo, double hi, double ratio) {
    // Suppose a stride of 100, lo 50, hi 450 and ratio 2. Image edges add 100, 200, 300 and 400,
    // mask edges add 200 and 400, and after sorting and removing duplicates five pieces remain
    // between 50 and 450.
    std::vector<double> at{lo};
    for (double e = (std::floor(lo / kTileStride) + 1) * kTileStride; e < hi; e += kTileStride)
      at.push_back(e);
    // Each edge is computed from the counter k instead of by repeated addition, so a fractional
    // ratio does not build up rounding error along the axis.
    for (double k = std::floor(lo / ratio / kTileStride) + 1; k * kTileStride * ratio < hi; ++k)
      at.push_back(k * kTileStride * ratio);
    at.push_back(hi);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
  };
  // The mask's visible range is scaled to image pixels before the two are intersected: with rx =
  // 4, mask pixels 10 to 90 limit the image to 40 to 360.
  const double x0 = std::max<double>(is.visible.x0, ms.visible.x0 * rx);
  const double x1 = std::min<double>(is.visible.x1, ms.visible.x1 * rx);
  const double y0 = std::max<double>(is.visible.y0, ms.visible.y0 * ry);
  const double y1 = std::min<double>(is.visible.y1, ms.visible.y1 * ry);
  if (!(x0 < x1 && y0 < y1)) throw gpu::GLES2NonMarkingObjectException();
  const std::vector<double> xs = cuts(x0, x1, rx), ys = cuts(y0, y1, ry);

  // tx and ty name the image tile, mx and my the mask tile. pending has no value until the cache
  // lookup pass sets it.
  struct Piece {
    float rect[4];      // image pixels
    float inMask[4];    // mask pixels
    std::int32_t tx, ty, mx, my;
    bool pending;
  };
  auto tileOf = [](double a, double b, const mvk::int_rectangle& range, bool vertical) {
    // The piece's middle picks the tile, because its ends lie on tile edges where rounding could
    // tip either way: with a stride of 100, a piece from 200 to 300 gives 250 and so tile 2. The
    // clamp keeps the result a valid index for the per-row lists and needs a range that is not
    // empty.
    const auto t = static_cast<std::int32_t>(std::floor((a + b) / 2 / kTileStride));
    return std::clamp(t, vertical ? range.y0 : range.x0, (vertical ? range.y1 : range.x1) - 1);
  };
  std::vector<Piece> pieces;
  // Rows form the outer loop, so tile rows never decrease along the list, for the image or for the
  // mask. The row tracking in the second pass depends on this.
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      Piece p;
      const float r[4] = {static_cast<float>(xs[i]), static_cast<float>(ys[j]),
                          static_cast<float>(xs[i + 1]), static_cast<float>(ys[j + 1])};
      std::copy(r, r + 4, p.rect);
      p.inMask[0] = static_cast<float>(xs[i] / rx);
      p.inMask[1] = static_cast<float>(ys[j] / ry);
      p.inMask[2] = static_cast<float>(xs[i + 1] / rx);
      p.inMask[3] = static_cast<float>(ys[j + 1] / ry);
      p.tx = tileOf(xs[i], xs[i + 1], is.tiles, false);
      p.ty = tileOf(ys[j], ys[j + 1], is.tiles, true);
      p.mx = tileOf(xs[i] / rx, xs[i + 1] / rx, ms.tiles, false);
      p.my = tileOf(ys[j] / ry, ys[j + 1] / ry, ms.tiles, true);
      pieces.push_back(p);
    }
  }
  auto queue = [&](const Piece& p, const gpu::ImageTileEntry& colour,
                   const gpu::ImageTileEntry& coverage) {
    gpu::gpuQuadElement quad = MakeImageTileElement(
        cache.Texture(colour), image.matrix, p.rect,
        TileCoordinates(cache, colour, p.rect, p.tx, p.ty), gpu::kImageKind,
        ImageBorderSides(p.rect, is.width, is.height));
    quad.mask = TileCoordinates(cache, coverage, p.inMask, p.mx, p.my);
    // The coverage texture differs from piece to piece, so it is set on a copy and the caller's
    // element stays unchanged.
    gpu::gpuElementAttributes attributes = element;
    attributes.mask = cache.Texture(coverage);
    compositor->AddQuadElements(&quad, 1, gpu::kImageKind, attributes);
  };
  // First what the cache has; the tiles of the other pieces are needed.
  std::vector<std::vector<std::int32_t>> neededImage(is.tiles.y1 - is.tiles.y0),
      neededMask(ms.tiles.y1 - ms.tiles.y0);
  bool anyPending = false;
  for (Piece& p : pieces) {
    const gpu::ImageTileEntry* colour = cache.Find(is.TileKey(p.tx, p.ty), true);
    const gpu::ImageTileEntry* coverage = cache.Find(ms.TileKey(p.mx, p.my), true);
    // Both tiles must be placed for a piece to be drawn now. If just one is lacking, both are
    // still listed as needed and go through creation below.
    p.pending = !(colour && colour->placement && coverage && coverage->placement);
    if (!p.pending) {
      queue(p, *colour, *coverage);
      continue;
    }
    anyPending = true;
    // A column can be listed more than once, since mask edges may split one image tile into
    // several pieces; it is then prepared once per listing.
    neededImage[p.ty - is.tiles.y0].push_back(p.tx);
    neededMask[p.my - ms.tiles.y0].push_back(p.mx);
  }
  if (!anyPending) return;
  // Pieces go down both images: each set's rows are prepared once, every
  // tile a pending piece needs in that row before any is made.
  std::int32_t imageRow = is.tiles.y0 - 1, maskRow = ms.tiles.y0 - 1;
  auto enter = [](PDFImageTileSet& set, std::int32_t& current, std::int32_t row,
                  std::vector<std::vector<std::int32_t>>& needed) {
    if (row == current) return;
    current = row;
    for (std::int32_t column : needed[row - set.tiles.y0]) set.PrepareTile(column, row);
  };
  for (const Piece& p : pieces) {
    if (!p.pending) continue;
    // Both rows must be entered before either tile is created. The two trackers are separate
    // because image and mask rows advance at different rates when the sizes differ.
    enter(is, imageRow, p.ty, neededImage);
    enter(ms, maskRow, p.my, neededMask);
    const gpu::ImageTileTexture colour = CreateTile(is, p.tx, p.ty, *compositor, cache,
                                                    image.format);
    const gpu::ImageTileTexture coverage = CreateTile(ms, p.mx, p.my, *compositor, cache,
                                                      mask.format);
    // A purge for the mask's tile frees only the mask's format: the
    // colour's tile is still placed.
    queue(p, *colour.entry, *coverage.entry);
  }
}

void GLES2ImageRasterPainter::CompositeColor(gpu::gpuElementAttributes& element) {
  CompositeImageTiles(element, imaging_model::kGPUImage);
}

// Any kind other than kGPUImage selects kImageMaskKind, so the tile's coordinates go to the quad's
// coverage and its colour coordinates are not set here.
void GLES2MaskRasterPainter::CompositeClip(gpu::gpuElementAttributes& element) {
  CompositeImageTiles(element, imaging_model::kGPUMask);
}

}  // namespace morvane::pdf::render
