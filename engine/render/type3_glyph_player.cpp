#include "engine/render/type3_glyph_player.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/content_dl.h"
#include "engine/content/content_record.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/raster.h"
#include "engine/raster/scanline_region.h"
#include "engine/raster/transparency_group.h"
#include "engine/render/render_consumer.h"

namespace morvane::pdf::render {

namespace {

struct OpenType3Font {
  const text::PDFFont* font;
  store::IdentityRecord identity;
};

std::vector<OpenType3Font>& OpenType3Fonts() {
  thread_local std::vector<OpenType3Font> open;
  return open;
}

// The byte of pixel (x, y) of a one-channel plane.
const std::uint8_t* GlyphAlphaSample(const imaging_model::PlaneView& v, std::int32_t x,
                                     std::int32_t y) {
  const imaging_model::PlaneDescriptor& d = *v.descriptor;
  return v.data + d.firstOffset + (std::int64_t{x} - v.origin->x0) * d.xStep +
         (std::int64_t{y} - v.origin->y0) * d.yStep;
}

// Draws a glyph procedure of a font without Resources and notes whether it
// names a font, XObject or shading: such a procedure takes them from where
// the glyph is shown, so it cannot be drawn on its own (it would be drawn
// with the default font, or without the object).
class StandaloneGlyphDrawer final : public RenderConsumer {
 public:
  using RenderConsumer::RenderConsumer;

  bool named_a_resource() const { return named_a_resource_; }

  void SetFont(std::string_view name, double size) override {
    named_a_resource_ = true;
    RenderConsumer::SetFont(name, size);
  }
  void DoXObject(std::string_view name, const Matrix& matrix, const Rectangle& box) override {
    named_a_resource_ = true;
    RenderConsumer::DoXObject(name, matrix, box);
  }
  void DoImage(std::string_view name) override {
    named_a_resource_ = true;
    RenderConsumer::DoImage(name);
  }
  void DoShading(std::string_view name) override {
    named_a_resource_ = true;
    RenderConsumer::DoShading(name);
  }

 private:
  bool named_a_resource_ = false;
};

class RenderType3GlyphPlayer final : public text::Type3GlyphPlayer {
 public:
  void Play(const text::Type3PDFFont& font, const store::Dictionary& procedure,
            text::GlyphProcedureConsumer& consumer) const override {
    const Type3NestingScope nesting(font);
    const auto* target = dynamic_cast<const Type3GlyphTarget*>(&consumer);
    if (!target) throw mvk::unimplemented();
    // Lives in the caller's heap until the caller releases it to its mark.
    content::ContentDL* list = content::MakeContentDLInHeap(
        CurrentStateHeap(), mvk::make_engine_unique<text::Type3FontContentRecord>(
                                procedure, font.resources(), target->resources()));
    target->consumer().DoForm(*list);
  }

  void Render(const text::Type3PDFFont& font, const store::Dictionary& procedure,
              const Matrix& matrix, const mvk::int_rectangle& rect,
              std::uint8_t* coverage) const override {
    const Type3NestingScope nesting(font);
    const std::size_t width = static_cast<std::size_t>(rect.x1 - rect.x0);
    std::memset(coverage, 0, width * static_cast<std::size_t>(rect.y1 - rect.y0));
    MorvaneContext& context = GetMorvaneContext();
    mvk::transient_heap& heap = CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    const color::ColorSpaceRef gray =
        color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), color::kDeviceGray);
    auto* backdrop = imaging_model::IsolatedBackdrop::Create(heap, context, gray);
    const imaging_model::RasterLayout layout =
        imaging_model::MakeRasterLayout(0, 0, 3, false, false, false);
    const imaging_model::Raster* raster = imaging_model::MakeRaster(heap, context, heap, rect, layout);
    imaging_model::TransparencyGroup* group = imaging_model::MakeSimpleTransparencyGroup(
        heap, context, {rect, rect.x0, rect.x1}, raster->painterViews(), gray, layout, *backdrop,
        true, false);
    imaging_model::ScanlineRegion* region = imaging_model::MakeScanlineRegion(heap, context, heap, rect);
    content::ContentDL* list = content::MakeContentDLInHeap(
        heap, mvk::make_engine_unique<text::Type3FontContentRecord>(procedure, font.resources(),
                                                                    std::nullopt));
    RenderConsumerSetup* setup =
        RenderConsumerSetup::Create(heap, context, *group, region, matrix, font.document(), 0);
    {
      // Gone before the mark: its states live under it.
      StandaloneGlyphDrawer drawer(*setup, nullptr, &list->content_record(), nullptr);
      list->Play(drawer);
      // What the procedure lost is the glyph's failure (the test render
      // makes the font play-always for it), and so is a resource named
      // by a font that has none.
      if (std::exception_ptr failure = drawer.first_failure()) std::rethrow_exception(failure);
      if (!font.resources() && drawer.named_a_resource()) throw mvk::corrupt_data();
    }
    const imaging_model::PlaneView& alpha = *group->views()[1];
    for (std::int32_t y = rect.y0; y < rect.y1; ++y)
      for (std::int32_t x = rect.x0; x < rect.x1; ++x)
        coverage[static_cast<std::size_t>(y - rect.y0) * width + static_cast<std::size_t>(x - rect.x0)] =
            *GlyphAlphaSample(alpha, x, y);
  }
};

}  // namespace

Type3NestingScope::Type3NestingScope(const text::PDFFont& font) {
  std::vector<OpenType3Font>& open = OpenType3Fonts();
  if (open.size() >= static_cast<std::size_t>(kMaxType3Nesting)) throw mvk::corrupt_data();
  open.push_back({&font, font.GetCacheKey()});
}

Type3NestingScope::~Type3NestingScope() { OpenType3Fonts().pop_back(); }

bool Type3NestingScope::IsOpen(const text::PDFFont& font) {
  const store::IdentityRecord identity = font.GetCacheKey();
  for (const OpenType3Font& open : OpenType3Fonts()) {
    if (open.font == &font || (identity.position != 0 && open.identity == identity)) return true;
  }
  return false;
}

void InstallType3GlyphPlayer() {
  static const RenderType3GlyphPlayer player;
  static std::once_flag once;
  std::call_once(once, [] { text::InstallType3GlyphPlayer(&player); });
}

}  // namespace morvane::pdf::render
