// The GPU compositor: painters hand it drawing elements (glyph and mask
// quads, image tiles, group rasters, tessellated paths); it collects the
// elements that can be drawn together into one batch (one vertex buffer,
// one program, one set of textures and uniforms) and draws the batch into
// the innermost transparency group when the next element cannot join, when
// the batch is full, or when someone needs the drawn result.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/gpu/gpu_element.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/tessellator/tess_path.h"
#include "engine/tessellator/typed_matrix.h"

namespace gpu {

class gpuRenderContext;
class gpuTransparencyGroup;

// Element kinds.
enum ElementKind : std::int32_t {
  kGlyphKind = 0,
  kImageKind = 1,
  kPathKind = 2,
  kRasterKind = 3,
  kImageMaskKind = 4,
  kDeferredLayerKind = 5,
  kDeferredPathLayerKind = 6,
  kNoKind = 7,
};

// Blend strategies.
enum BlendStrategy : std::int32_t {
  kNoGLBlend = 0,
  kFixedBlend = 1,
  kShaderBlend = 2,
  kDeferredBlend = 3,
  kUndecided = 4,
};

// Request flags of AddPathElement.
enum PathRequestFlag : std::uint32_t {
  kThinLineRequest = 1,  // thin strokes get thin-line coverage
  kAntialiasRequest = 2, // edges get anti-aliasing coordinates
};

class gpuCompositor {
 public:
  // Glyph runs are capped by the shared quad index buffer.
  static constexpr std::uint64_t kMaxQuads = 10240;

  explicit gpuCompositor(gpuRenderContext& context);
  ~gpuCompositor();
  gpuCompositor(const gpuCompositor&) = delete;
  gpuCompositor& operator=(const gpuCompositor&) = delete;

  void Reset();

  // Each adder validates the element (refusals throw
  // GLES2UnimplementedException; a hard clip missing the group throws
  // GLES2NonMarkingObjectException and queues nothing), flushes when the
  // element cannot join the batch, and queues it.
  void AddQuadElements(const gpuQuadElement* quads, std::size_t count, std::int32_t kind,
                       const gpuElementAttributes& attributes);
  void AddGlyphElements(const gpuQuadElement* quads, std::size_t count,
                        const gpuElementAttributes& attributes);
  // The path under the painter matrix, filled or (with a style) stroked;
  // requestFlags from PathRequestFlag.
  void AddPathElement(const BTESS::sTypedMatrix& matrix, BTESS::CTessPath& path,
                      std::uint32_t requestFlags, const gpuElementAttributes& attributes);

  // Draws the batch, if any, and resets. An exception while drawing resets
  // and propagates.
  void Flush();
  // Clip coverage: paths queued between the two go into the innermost
  // group's clip texture (nothing is drawn without anti-aliasing).
  void BeginClip(bool antiAlias);
  void EndClip();
  // After a group's raster quad was queued: blends it straight through a
  // deferred program when its batch is deferred, else flushes.
  void CompositeGroupRaster();

  // Remembers the innermost group and the rectangle of the page; copies the
  // output under it into the group when the context asks.
  void StartPage(const mvk::int_rectangle& rect);
  // Presents the page group into the output over opaque white.
  void EndPage(bool blend);
  bool PageStarted() const { return pageGroup_ != nullptr; }

  // The per-batch program and uniforms; the compositor's draw calls it.
  gpuProgram* PrepareProgram();

  void SetPrewarming(bool on) { prewarming_ = on; }
  static std::uint64_t FlushThreshold();

  // Observers.
  std::int32_t Kind() const { return kind_; }
  std::int32_t Strategy() const { return blendStrategy_; }
  std::int32_t BlendMode() const { return blendMode_; }
  std::size_t ColorCount() const { return colors_.size(); }
  std::size_t OpacityCount() const { return opacities_.size(); }
  bool HasHardClip() const { return hasHardClip_; }
  const mvk::int_rectangle& HardClip() const { return hardClip_; }
  const VertexBatch& Batch() const { return batch_; }
  std::uint64_t BatchesDrawn() const { return batchesDrawn_; }
  // Elements accepted since the compositor was made.
  std::uint64_t ElementsQueued() const { return elementsQueued_; }
  bool InClipMode() const { return clipMode_; }
  gpuTexture2D* ColorTexture() const { return colorTexture_; }
  gpuTexture2D* OpacityTexture() const { return opacityTexture_; }

 private:
  gpuTransparencyGroup* Group() const;
  BackdropFrame Frame() const;
  void AddElementPrologue(std::int32_t kind, const std::vector<mvk::box>& rects,
                          const gpuElementAttributes& a);
  bool CanJoin(std::int32_t kind, const std::vector<mvk::box>& rects,
               const gpuElementAttributes& a, bool hasClip, const mvk::int_rectangle& clip) const;
  std::int32_t ChooseStrategy(std::int32_t kind, const gpuElementAttributes& a) const;
  // A fill of the path along one upright line, drawn as a one-pixel rule;
  // false when the path has width and height (or neither).
  bool AddRule(const BTESS::sTypedMatrix& matrix, const BTESS::CTessPath& path,
               std::uint32_t requestFlags, const gpuElementAttributes& attributes);
  std::uint32_t ChooseVertexFormat() const;
  bool NeedsOpacityPalette() const;
  std::int32_t RegisterColor(const gpuElementAttributes& a);
  std::int32_t RegisterOpacity(std::uint8_t alpha);
  void CheckBatchSize(const std::vector<mvk::box>& rects);
  void AddQuadRun(const gpuQuadElement* quads, std::size_t count, std::int32_t kind,
                  const gpuElementAttributes& attributes);
  void DrawNormally();
  void DrawDeferred();
  void DrawClipCoverage();
  void DrawBatch(gpuProgram& program);
  void SetBlendState() const;
  mvk::int_rectangle LayerRect() const;
  // Resets, then draws the quad sampling the layer through a deferred-blend
  // program (strategy 2), limited to the clip (group coordinates).
  void QueueLayerQuad(const gpuQuadElement& quad, gpuTexture2D* layer,
                      const mvk::int_rectangle& clip, std::int32_t kind, std::int32_t blendMode,
                      std::uint8_t opacity);
  void FillPalettes();

  gpuTexture2D* coverageTexture_ = nullptr;
  gpuTexture2D* opacityTexture_ = nullptr;
  gpuTexture2D* colorTexture_ = nullptr;
  gpuTexture2D* secondaryColorTexture_ = nullptr;
  gpuTexture2D* imageMaskTexture_ = nullptr;
  gpuTexture2D* backdropTexture_ = nullptr;
  gpuTexture2D* pattern_ = nullptr;
  std::int32_t kind_ = kNoKind;
  std::map<std::uint8_t, std::int32_t> opacities_;
  std::vector<std::uint8_t> opacityOrder_;
  std::map<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>, std::int32_t> colors_;
  std::vector<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> colorOrder_;
  std::vector<mvk::box> deferredRects_;
  mvk::box deferredBounds_;
  bool deferredBoundsEmpty_ = true;
  bool imageMaskPresent_ = false;
  bool hasHardClip_ = false;
  mvk::int_rectangle hardClip_;
  bool clipMode_ = false;
  bool clipAntiAlias_ = false;
  std::int32_t blendStrategy_ = kUndecided;
  std::int32_t blendMode_ = 0;
  gpuRenderContext& renderContext_;
  gpuTransparencyGroup* pageGroup_ = nullptr;
  mvk::int_rectangle pageRect_;
  std::uint64_t colorRing_ = 0;
  std::uint64_t opacityRing_ = 0;
  bool prewarming_ = false;
  bool fixedBlendAllowed_ = true;
  std::uint8_t constantOpacity_ = 255;
  VertexBatch batch_;
  float patternParameters_[4] = {0, 0, 0, 0};
  float patternMatrix_[6] = {1, 0, 0, 1, 0, 0};
  gpuQuadElement lastQuad_;
  std::uint64_t batchesDrawn_ = 0;
  std::uint64_t elementsQueued_ = 0;
};

// Queues the closed triangle (0, 0), (width / 2, 0), (0, height / 2) as a
// filled path with the attributes, so that the path program is compiled and
// first used before a page needs it.
void WarmUpPath(gpuRenderContext& context, double width, double height,
                const gpuElementAttributes& attributes);

// Has the driver compile and first use every drawing program before a page
// needs it: into a throw-away 32 × 32 texture, a group with a black
// triangle (paths), then a group inside a group with a black 16 × 16 text
// element and a 16 × 16 image element, the inner group composited onto the
// outer one. Leaves no group, texture or GL error behind.
void PrewarmShaders(gpuGlobals& globals, gpuRenderResources& resources);

}  // namespace gpu
