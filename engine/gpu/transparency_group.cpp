/*
 * Gives each transparency group a texture to draw into and moves pixels between those textures. A
 * group is constructed, pushed (which fills it with nothing or with its parent's colour), drawn
 * into, freed of that backdrop if it is not isolated, and composited as a quad. Nearly all copying
 * goes through RegionCopy, which draws under whatever blend state and colour mask its caller has
 * set, so callers set these first and reset them afterwards. Copies change the bound framebuffer,
 * hence the group methods that copy end with BindFrameBuffer. Parents and stack entries are bare
 * pointers and must outlive their use.
 */
#include "engine/gpu/transparency_group.h"

#include <algorithm>

#include "engine/gpu/compositor.h"
#include "engine/gpu/programs.h"
#include "engine/gpu/render_context.h"

namespace gpu {
namespace {

std::unique_ptr<gpuTexture2D> NewTexture(std::int32_t width, std::int32_t height, GLint format,
                                         GLint filter = GL_NEAREST) {
  // Null pixels leave the texels undefined, so a caller must clear or fill whatever it will later
  // read.
  return std::make_unique<gpuTexture2D>(width, height, filter, filter, GL_CLAMP_TO_EDGE,
                                        GL_CLAMP_TO_EDGE, format, static_cast<GLenum>(format),
                                        nullptr);
}

// The size NDC positions are relative to: the framebuffer's texture, else
// the context's bounds (the output).
void TargetSize(const gpuRenderContext& context, const gpuFrameBuffer& target, std::int32_t& w,
                std::int32_t& h) {
  // Group textures are padded, so the texture's size counts, not the group's: x = 10 in a 32-wide
  // texture is 2 · 10 / 32 - 1 = -0.375.
  if (const gpuTexture2D* texture = target.GetColorTexture()) {
    w = texture->GetWidth();
    h = texture->GetHeight();
    return;
  }
  w = context.GetBounds().x1 - context.GetBounds().x0;
  h = context.GetBounds().y1 - context.GetBounds().y0;
}

// Draws one strip of four vertices {x, y, s, t} with the program's position
// (and, when asked, texture position) attributes from the copy buffer.
void DrawStrip(gpuRenderContext& context, gpuProgram& program, const float vertices[16],
               bool withTexture) {
  // Expects the program to be in use already, and leaves no program and no array buffer bound.
  glBindBuffer(GL_ARRAY_BUFFER, context.GetResources()->mLimitedPassThroughVBO);
  glBufferData(GL_ARRAY_BUFFER, 64, vertices, GL_DYNAMIC_DRAW);
  // Four vertices of four floats make 64 bytes with a stride of 16; s and t follow x and y at byte
  // 8.
  program.VertexAttribute("position", 2, GL_FLOAT, 16, 0);
  if (withTexture) program.VertexAttribute("texturePosition", 2, GL_FLOAT, 16, 8);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program.UseNone();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void StripVertices(float out[16], float x0, float y0, float x1, float y1, float s0, float t0,
                   float s1, float t1) {
  // Strip order: the two triangles share the edge from (x1, y0) to (x0, y1). Listing the corners
  // around the rectangle instead would leave part of it undrawn.
  const float v[16] = {x0, y0, s0, t0, x1, y0, s1, t0, x0, y1, s0, t1, x1, y1, s1, t1};
  std::copy(v, v + 16, out);
}

// Lets a pass that bound another target hand drawing back to the innermost open group; without a
// stack or an open group the binding stays as it is.
void RebindInnermost(gpuRenderContext& context) {
  if (gpuTransparencyStack* stack = context.GetTransparencyStack()) {
    if (gpuTransparencyGroup* top = stack->Top()) top->BindFrameBuffer();
  }
}

}  // namespace

void RegionCopy(gpuRenderContext& context, const gpuTexture2D& source,
                const gpuFrameBuffer& destination, std::int32_t sx, std::int32_t sy,
                std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t dx,
                std::int32_t dy, std::int32_t width, std::int32_t height, bool nightMode) {
  std::int32_t vw = 1, vh = 1;
  TargetSize(context, destination, vw, vh);
  // Guards the divisions below, and returns before any binding has changed.
  if (vw <= 0 || vh <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  // Binds the full target because the vertices are scaled by the same vw × vh. The destination is
  // still bound on return, so callers rebind what they need. Its texture must not be the source,
  // as GL leaves sampling a texture while drawing into it undefined.
  destination.Bind(0, 0, vw, vh);
  source.BindToUnit(0);
  gpuProgram& program = *context.GetGlobals()->mBackdropDisplayProgram;
  program.Use();
  program.SetInt("backdropTexture", 0);
  program.SetBool("nightMode", nightMode);
  float vertices[16];
  // Positions map 0..vw to -1..1 and texture coordinates map the source size to 0..1. For example
  // sx = 8, width = 32 in a 64-wide source gives s from 0.125 to 0.625. Nothing is clipped to the
  // source here; coordinates outside 0..1 follow the source's wrap mode.
  StripVertices(vertices, 2.0f * dx / vw - 1, 2.0f * dy / vh - 1, 2.0f * (dx + width) / vw - 1,
                2.0f * (dy + height) / vh - 1, static_cast<float>(sx) / sourceWidth,
                static_cast<float>(sy) / sourceHeight,
                static_cast<float>(sx + width) / sourceWidth,
                static_cast<float>(sy + height) / sourceHeight);
  DrawStrip(context, program, vertices, true);
}

void CopyFramebufferToTexture(gpuRenderContext& context, const gpuFrameBuffer& source,
                              gpuTexture2D& destination, std::int32_t dx, std::int32_t dy,
                              std::int32_t width, std::int32_t height, std::int32_t sx,
                              std::int32_t sy) {
  const gpuTexture2D* sourceTexture = source.GetColorTexture();
  // Drawing needs a destination that can be a colour target and a source that can be sampled. An
  // alpha texture, or a source framebuffer without a texture, takes the GL copy below.
  if (destination.GetInternalFormat() == GL_RGBA && sourceTexture) {
    try {
      gpuFrameBuffer target(&destination);
      RegionCopy(context, *sourceTexture, target, sx, sy, sourceTexture->GetWidth(),
                 sourceTexture->GetHeight(), dx, dy, width, height, false);
      // RegionCopy left the temporary target bound. Both routes thus end with the source
      // framebuffer bound.
      source.Bind();
      return;
    } catch (const framebuffer_incomplete&) {
      // Fall through to the copy GL offers for any colour format.
    }
  }
  // glCopyTexSubImage2D reads from the bound framebuffer and writes to the bound texture, so both
  // binds come first. Unlike the drawn copy, it ignores blending and the colour mask.
  source.Bind();
  destination.Bind();
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, dx, dy, sx, sy, width, height);
}

void NightModePass(gpuRenderContext& context, const mvk::int_rectangle& rect) {
  gpuFrameBuffer* output = context.GetFrameBuffer();
  if (!output) return;
  std::int32_t vw = 1, vh = 1;
  TargetSize(context, *output, vw, vh);
  output->Bind(0, 0, vw, vh);
  const std::int32_t w = rect.x1 - rect.x0;
  const std::int32_t h = rect.y1 - rect.y0;
  if (w <= 0 || h <= 0) return;
  gpuProgram& program = *context.GetGlobals()->mNightModeProgram;
  float vertices[16];
  StripVertices(vertices, 2.0f * rect.x0 / vw - 1, 2.0f * rect.y0 / vh - 1,
                2.0f * rect.x1 / vw - 1, 2.0f * rect.y1 / vh - 1, 0, 0, 1, 1);
  // A negative location means the program has no such attribute and so takes no texture
  // coordinates: it needs no copy of the output.
  const bool fetch = program.AttributeLocation("texturePosition") < 0;
  if (fetch) {
    program.Use();
    DrawStrip(context, program, vertices, false);
  } else {
    // The output cannot be sampled while it is drawn into, so its rectangle is copied first. The
    // copy is exactly w × h, which is why the texture coordinates run from 0 to 1.
    auto copy = NewTexture(w, h, GL_RGBA);
    output->Bind();
    copy->BindToUnit(0);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rect.x0, rect.y0, w, h);
    program.Use();
    program.SetInt("backdropTexture", 0);
    DrawStrip(context, program, vertices, true);
  }
  RebindInnermost(context);
}

// Groups.

gpuTransparencyGroup::gpuTransparencyGroup(gpuRenderContext& context,
                                           gpuTransparencyGroup* parent, std::uint32_t x,
                                           std::uint32_t y, std::uint32_t width,
                                           std::uint32_t height, bool isolated)
    : parent_(parent),
      textureWidth_(std::max<std::uint32_t>(width, 32)),
      textureHeight_(std::max<std::uint32_t>(height, 32)),
      width_(width),
      height_(height),
      x_(x),
      y_(y),
      rect_{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
            static_cast<std::int32_t>(x + width), static_cast<std::int32_t>(y + height)},
      isolated_(isolated) {
  // Elements still queued belong to the target that was open until now, so they are drawn before
  // this group takes over.
  if (gpuCompositor* compositor = context.GetCompositor()) compositor->Flush();
  // An empty group gets neither texture nor framebuffer, and the methods below test for that.
  // Otherwise each side is at least 32: a 10 × 40 group has a 32 × 40 texture.
  if (HasRaster()) {
    TargetTexture target = MakeTarget();
    texture_ = std::move(target.texture);
    frameBuffer_ = std::move(target.framebuffer);
  }
}

gpuTransparencyGroup::~gpuTransparencyGroup() = default;

// Also used for clip coverage, which needs only alpha, because an alpha texture cannot back a
// framebuffer. The framebuffer refers to the texture by pointer; the texture lives on the heap, so
// moving the pair keeps that pointer valid.
gpuTransparencyGroup::TargetTexture gpuTransparencyGroup::MakeTarget() const {
  TargetTexture target;
  target.texture = NewTexture(static_cast<std::int32_t>(textureWidth_),
                              static_cast<std::int32_t>(textureHeight_), GL_RGBA);
  target.framebuffer = std::make_unique<gpuFrameBuffer>(target.texture.get());
  return target;
}

// Uses the padded size, matching TargetSize. For an empty group the previous binding stays.
void gpuTransparencyGroup::BindFrameBuffer() const {
  if (frameBuffer_) {
    frameBuffer_->Bind(0, 0, static_cast<GLsizei>(textureWidth_),
                       static_cast<GLsizei>(textureHeight_));
  }
}

void gpuTransparencyGroup::Composite(gpuRenderContext& context,
                                     gpuElementAttributes attributes) {
  gpuCompositor* compositor = context.GetCompositor();
  if (!compositor || !texture_) return;
  gpuQuadElement quad;
  quad.SetRect(static_cast<float>(rect_.x0), static_cast<float>(rect_.y0),
               static_cast<float>(rect_.x1), static_cast<float>(rect_.y1));
  // The colour field carries texture coordinates here, {s0, t0, s1, t1}, and leaves out the
  // padding: a 10-wide group in a 32-wide texture ends at s = 0.3125.
  quad.color = {0, 0, static_cast<float>(width_) / textureWidth_,
                static_cast<float>(height_) / textureHeight_};
  // The compositor gets a bare pointer, so the group has to live until the quad is drawn.
  quad.texture = texture_.get();
  attributes.raster = texture_.get();
  compositor->AddQuadElements(&quad, 1, 3, attributes);
  compositor->CompositeGroupRaster();
}

void gpuTransparencyGroup::RemoveBackdrop(gpuRenderContext& context) {
  // An isolated group started out cleared and has no backdrop to remove. For the others the
  // parent's texture must still hold what Push copied.
  if (isolated_ || !parent_ || !parent_->texture_ || !frameBuffer_) return;
  glEnable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // Computes group - backdrop · (1 - group alpha). With colour 0.8, alpha 0.25 and backdrop 0.4
  // this leaves 0.8 - 0.4 · 0.75 = 0.5. Alpha is masked off above because it is an input and must
  // survive.
  glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
  glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_ONE);
  RegionCopy(context, *parent_->texture_, *frameBuffer_, rect_.x0 - parent_->rect_.x0,
             rect_.y0 - parent_->rect_.y0, static_cast<std::int32_t>(parent_->textureWidth_),
             static_cast<std::int32_t>(parent_->textureHeight_), 0, 0,
             static_cast<std::int32_t>(textureWidth_), static_cast<std::int32_t>(textureHeight_),
             false);
  BindFrameBuffer();
  // RegionCopy and the clears take the state they find, so plain addition, all channels and no
  // blending are put back for the next user.
  glBlendEquation(GL_FUNC_ADD);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
}

std::unique_ptr<gpuTexture2D> gpuTransparencyGroup::CopyRaster(gpuRenderContext& context) {
  if (!frameBuffer_) return nullptr;
  auto copy = NewTexture(static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_),
                         GL_RGBA, GL_LINEAR);
  // Content starts at (0, 0) of the padded texture, so copying width_ × height_ from there drops
  // the padding.
  CopyFramebufferToTexture(context, *frameBuffer_, *copy, 0, 0, static_cast<std::int32_t>(width_),
                           static_cast<std::int32_t>(height_), 0, 0);
  BindFrameBuffer();
  return copy;
}

gpuTexture2D* gpuTransparencyGroup::BackdropCopy(gpuRenderContext& context, bool hasHardClip,
                                                 const mvk::int_rectangle& hardClip) {
  if (!frameBuffer_) return nullptr;
  const std::int32_t tw = static_cast<std::int32_t>(textureWidth_);
  const std::int32_t th = static_cast<std::int32_t>(textureHeight_);
  // Made on first use and kept by the group. Later calls refresh only the requested area; texels
  // outside it keep what they had.
  if (!backdropCopy_) backdropCopy_ = NewTexture(tw, th, GL_RGBA);
  mvk::int_rectangle area{0, 0, tw, th};
  if (hasHardClip) {
    // The clip is taken in texture coordinates. On a 32 × 32 texture {-5, 10, 50, 20} becomes {0,
    // 10, 32, 20}; a clip wholly outside becomes empty and skips the copy, but the texture is
    // still returned.
    area = {std::clamp(hardClip.x0, 0, tw), std::clamp(hardClip.y0, 0, th),
            std::clamp(hardClip.x1, 0, tw), std::clamp(hardClip.y1, 0, th)};
  }
  if (area.x1 > area.x0 && area.y1 > area.y0) {
    CopyFramebufferToTexture(context, *frameBuffer_, *backdropCopy_, area.x0, area.y0,
                             area.x1 - area.x0, area.y1 - area.y0, area.x0, area.y0);
  }
  BindFrameBuffer();
  return backdropCopy_.get();
}

gpuTexture2D* gpuTransparencyGroup::BackdropAlpha(gpuRenderContext& context) {
  // Computed once, then served from backdropAlpha_. Isolated groups and groups without a drawable
  // parent get null.
  if (backdropAlpha_ || isolated_ || !parent_ || !parent_->frameBuffer_) {
    return backdropAlpha_.get();
  }
  // Recurses outwards until an isolated or parentless group. It has to run before the colour mask
  // is set, since the inner call ends by enabling all channels. The result is in the parent's
  // coordinates, hence the same px, py offset for both copies below.
  gpuTexture2D* parentAlpha = parent_->isolated_ ? nullptr : parent_->BackdropAlpha(context);
  const std::int32_t tw = static_cast<std::int32_t>(textureWidth_);
  const std::int32_t th = static_cast<std::int32_t>(textureHeight_);
  const std::int32_t px = rect_.x0 - parent_->rect_.x0;
  const std::int32_t py = rect_.y0 - parent_->rect_.y0;
  auto alpha = NewTexture(tw, th, GL_ALPHA);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  if (parentAlpha) {
    // alpha = a + b - a·b of the parent's own alpha and what lies under it.
    TargetTexture scratch = MakeTarget();
    scratch.framebuffer->Bind();
    // With only alpha writable this zeroes just the alpha; the scratch colour is never used.
    Clear(0, 0, 0, 0);
    RegionCopy(context, *parent_->texture_, *scratch.framebuffer, px, py,
               static_cast<std::int32_t>(parent_->textureWidth_),
               static_cast<std::int32_t>(parent_->textureHeight_), 0, 0, tw, th, false);
    // The first copy had to overwrite, this one combines. With 0.5 already there and 0.4 drawn
    // over it: 0.4 + 0.5 · (1 - 0.4) = 0.7, which equals a + b - a·b.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    RegionCopy(context, *parentAlpha, *scratch.framebuffer, px, py,
               static_cast<std::int32_t>(parent_->textureWidth_),
               static_cast<std::int32_t>(parent_->textureHeight_), 0, 0, tw, th, false);
    glDisable(GL_BLEND);
    CopyFramebufferToTexture(context, *scratch.framebuffer, *alpha, 0, 0, tw, th, 0, 0);
  } else {
    // The size is limited to what the parent has, as the padded texture may reach past it: at px =
    // 30 in a 36-wide parent only 6 of 32 columns are copied.
    CopyFramebufferToTexture(context, *parent_->frameBuffer_, *alpha, 0, 0,
                             std::min<std::int32_t>(tw, static_cast<std::int32_t>(parent_->textureWidth_) - px),
                             std::min<std::int32_t>(th, static_cast<std::int32_t>(parent_->textureHeight_) - py),
                             px, py);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  BindFrameBuffer();
  // Stored last, so an exception on the way leaves no half-made texture to be served later.
  backdropAlpha_ = std::move(alpha);
  return backdropAlpha_.get();
}

std::unique_ptr<gpuTexture2D> gpuTransparencyGroup::SaveClip(gpuRenderContext& context) {
  std::unique_ptr<gpuTexture2D> saved;
  const std::int32_t tw = static_cast<std::int32_t>(textureWidth_);
  const std::int32_t th = static_cast<std::int32_t>(textureHeight_);
  // A nested clip: the current coverage is copied out and the same target stays in use. Only alpha
  // is kept, since that is where the coverage lies.
  if (clip_.framebuffer) {
    saved = NewTexture(tw, th, GL_ALPHA);
    CopyFramebufferToTexture(context, *clip_.framebuffer, *saved, 0, 0, tw, th, 0, 0);
  } else {
    // The first clip reuses the target put aside by RestoreClip, if there is one. Its old content
    // does not count, so the coverage flag is cleared, and the null result tells RestoreClip that
    // this was the outermost clip.
    clip_ = spareClip_.framebuffer ? std::move(spareClip_) : MakeTarget();
    spareClip_ = TargetTexture();
    clipHasCoverage_ = false;
  }
  BindFrameBuffer();
  return saved;
}

void gpuTransparencyGroup::RestoreClip(gpuRenderContext& context,
                                       std::unique_ptr<gpuTexture2D> saved) {
  if (saved && clip_.framebuffer) {
    // An alpha texture samples as black, so without the mask the copy would also overwrite the
    // clip target's colour.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    RegionCopy(context, *saved, *clip_.framebuffer, 0, 0, saved->GetWidth(), saved->GetHeight(),
               0, 0, saved->GetWidth(), saved->GetHeight(), false);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  } else if (!saved) {
    // Null marks the end of the outermost clip: the target is set aside for the next SaveClip
    // instead of being freed.
    spareClip_ = std::move(clip_);
    clip_ = TargetTexture();
    clipHasCoverage_ = false;
  }
  BindFrameBuffer();
}

// The stack.

void gpuTransparencyStack::Push(gpuRenderContext& context, gpuTransparencyGroup* group) {
  // Only the pointer is stored; the caller keeps the group alive until Pop.
  mStack.push_back(group);
  group->BindFrameBuffer();
  gpuTransparencyGroup* parent = group->Parent();
  if (group->IsIsolated() || !parent || !parent->Texture()) {
    Clear(0, 0, 0, 0);
    return;
  }
  // Takes over the parent's colour but not its alpha. The offset turns page positions into parent
  // texels: a group at x = 100 in a parent at x = 40 reads from 60.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  RegionCopy(context, *parent->Texture(), *group->FrameBuffer(),
             group->Rect().x0 - parent->Rect().x0, group->Rect().y0 - parent->Rect().y0,
             static_cast<std::int32_t>(parent->TextureWidth()),
             static_cast<std::int32_t>(parent->TextureHeight()), 0, 0,
             static_cast<std::int32_t>(group->TextureWidth()),
             static_cast<std::int32_t>(group->TextureHeight()), false);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  group->BindFrameBuffer();
  // Zeroes alpha and leaves the copied colour, so from here on alpha records only what the group
  // itself draws. RemoveBackdrop depends on that.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  Clear(0, 0, 0, 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void gpuTransparencyStack::Pop() noexcept {
  if (mStack.empty()) return;
  mStack.pop_back();
  // When the last group goes, nothing is bound here; the caller has to bind its next target
  // itself.
  if (!mStack.empty()) mStack.back()->BindFrameBuffer();
}

}  // namespace gpu
