/*
 * Checks a vertex batch first through the float and index arrays it builds, then by drawing
 * through real shader programs and reading pixels back. A batch is used in a fixed order: Start
 * picks the vertex format, a Begin call opens an element, vertices and indices are added, and
 * EndElement commits them. The newest vertex of a path element stays pending until the next
 * AddVertex or EndElement writes it, and several tests probe that state. Tests that need a GL
 * context use the GpuTest fixture and come last.
 */
#include "engine/gpu/vertex_batch.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gpu/gpu_test_support.h"
#include "engine/gpu/textures.h"

namespace gpu {
namespace {

TEST(VertexBatchTest, StrideIsTheSumOfTheFormatsFloats) {
  // Position and colour texture position take two floats each, the sampler one and the image tile
  // six: 2 + 2 + 1 + 6 = 11.
  EXPECT_EQ(VertexStride(kPositionBit | kColorTexturePositionBit | kColorSamplerBit | kImageTileBit),
            11);
  // 22 is what the formats used in these tests add up to without the four-float image edge: 2 + 2
  // + 2 + 2 + 2 + 1 + 1 + 1 + 6 + 3.
  EXPECT_EQ(VertexStride(0x3FF), 22);
  VertexBatch batch;
  batch.Start(kPositionBit | kImageMaskBit);
  EXPECT_EQ(batch.Stride(), 5);
  EXPECT_TRUE(batch.IsEmpty());
  EXPECT_EQ(batch.Mode(), VertexBatch::kEmptyMode);
}

TEST(VertexBatchTest, PathVerticesCarryTheirAntiAliasingPairs) {
  VertexBatch batch;
  batch.Start(kPositionBit | kAAPositionBit | kBackdropPositionBit | kOpacityIndexBit |
              kColorIndexBit);
  gpuPathElement path;
  path.colorIndex = 3;
  path.opacityIndex = 1;
  // The frame is an origin and a size, and backdrop coordinates are the position measured in it: x
  // = 42 gives (42 - 10) / 64 = 0.5 and y = 36 gives (36 - 20) / 32 = 0.5. A vertex outside the
  // frame is not clamped, so (1, 2) gives negative values.
  batch.BeginPathElement(path, BackdropFrame{10, 20, 64, 32});
  batch.AddVertex(42, 36);
  batch.AddVertex(10, 20);
  // Applies to the vertex added last, which is still pending. The value fills the first float of
  // its anti-aliasing pair and the second becomes -120000, where an untouched vertex has 0 and
  // -20000. An explicit pair, as on the third vertex, is stored unchanged.
  batch.SetVertexValue(0.25);  // a thin stroke's vertex
  batch.AddVertex(1, 2);
  batch.SetVertexAttributePair(0.5, 10000.5);
  batch.EndElement();
  const std::vector<float> expected = {42, 36, 0,    -20000,  0.5, 0.5, 1, 3,
                                       10, 20, 0.25, -120000, 0,   0,   1, 3,
                                       1,  2,  0.5,  10000.5, -9.0f / 64, -18.0f / 32, 1, 3};
  EXPECT_EQ(batch.Floats(), expected);
  EXPECT_EQ(batch.CommittedVertices(), 3u);
}

TEST(VertexBatchTest, PendingVertexPositionIsReadAndWrittenInItsSlot) {
  VertexBatch batch;
  batch.Start(kPositionBit);
  batch.BeginPathElement({}, {});
  batch.AddVertex(1, 2);
  batch.AddVertex(3, 4);  // pending
  double x = 0, y = 0;
  batch.GetVertexPosition(1, x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  // Vertex 1 is still pending while vertex 0 is already in the array; the same call has to reach
  // both places. EndElement then writes the pending one with its changed position.
  batch.SetVertexPosition(1, 5, 6);
  batch.SetVertexPosition(0, 7, 8);
  batch.GetVertexPosition(0, x, y);
  EXPECT_EQ(x, 7);
  batch.EndElement();
  EXPECT_EQ(batch.Floats(), (std::vector<float>{7, 8, 5, 6}));
}

TEST(VertexBatchTest, IndicesAreRelativeToTheCommittedVertices) {
  VertexBatch batch;
  batch.Start(kPositionBit);
  for (int element = 0; element < 2; ++element) {
    batch.BeginPathElement({}, {});
    for (int v = 0; v < 3; ++v) batch.AddVertex(v, v);
    // Each element counts its indices from 0. The batch adds the vertices committed before it, so
    // the second element's 0, 1, 2 are stored as 3, 4, 5.
    for (int i = 0; i < 3; ++i) batch.AddIndex(i);
    batch.EndElement();
  }
  EXPECT_EQ(batch.Indices(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(batch.TriangleCount(), 2u);
}

// The width of the indices goes by the largest value: many small indices
// stay 16-bit, one above 65,535 moves all of them to 32 bits.
TEST(VertexBatchTest, IndicesWidenByTheirLargestValue) {
  VertexBatch batch;
  batch.Start(kPositionBit);
  batch.BeginPathElement({}, {});
  // The values stay at 0 to 2 while their count passes 65,535, so a width chosen by count would
  // fail the next check.
  for (int i = 0; i < 70000; ++i) batch.AddIndex(static_cast<std::uint64_t>(i % 3));
  EXPECT_FALSE(batch.Uses32BitIndices());
  EXPECT_EQ(batch.IndexCount(), 70000u);
  batch.AddIndex(65535);
  EXPECT_FALSE(batch.Uses32BitIndices());
  batch.AddIndex(65536);
  EXPECT_TRUE(batch.Uses32BitIndices());
  EXPECT_EQ(batch.IndexCount(), 70002u);
  // Widening must keep what was stored before it: an early small index and the two boundary values
  // read back unchanged.
  const std::vector<std::uint32_t> indices = batch.Indices();
  EXPECT_EQ(indices[1], 1u);
  EXPECT_EQ(indices[70000], 65535u);
  EXPECT_EQ(indices[70001], 65536u);
}

TEST(VertexBatchTest, RollbackDropsVerticesIndicesAndThePendingVertex) {
  VertexBatch batch;
  batch.Start(kPositionBit);
  batch.BeginPathElement({}, {});
  for (int v = 0; v < 4; ++v) batch.AddVertex(v, v);  // three written, one pending
  for (int i = 0; i < 6; ++i) batch.AddIndex(static_cast<std::uint64_t>(i % 4));
  // Keeps two vertices and three indices. Vertex 2, already written, goes, and so does pending
  // vertex 3; if that one survived, EndElement would still append it as 3, 3.
  batch.Truncate(2, 3);
  EXPECT_EQ(batch.IndexCount(), 3u);
  batch.EndElement();
  EXPECT_EQ(batch.Floats(), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(batch.CommittedVertices(), 2u);
}

TEST(VertexBatchTest, ElementLeftOpenIsAbandonedAtTheNextBegin) {
  VertexBatch batch;
  batch.Start(kPositionBit);
  batch.BeginPathElement({}, {});
  batch.AddVertex(1, 1);
  batch.EndElement();
  batch.BeginPathElement({}, {});  // an exception left this one open
  batch.AddVertex(2, 2);
  batch.AddVertex(3, 3);
  batch.AddIndex(0);
  // Rolls back to the last EndElement: written vertex (2, 2), pending vertex (3, 3) and the index
  // all go, while the first element's (1, 1) stays.
  batch.BeginPathElement({}, {});
  batch.AddVertex(4, 4);
  batch.EndElement();
  EXPECT_EQ(batch.Floats(), (std::vector<float>{1, 1, 4, 4}));
  EXPECT_EQ(batch.IndexCount(), 0u);
}

TEST(VertexBatchTest, QuadCornersAndTextureSetsGoInStripOrder) {
  gpuTexture2D* noTexture = nullptr;
  VertexBatch batch;
  batch.Start(kPositionBit | kClipTexturePositionBit | kOpacityIndexBit | kColorIndexBit |
              kColorSamplerBit);
  gpuQuadElement quad;
  quad.SetRect(0, 0, 8, 4);
  // Read as left, top, right, bottom in the clip texture: the corner at (8, 0) gets 0.75 and 0.5.
  quad.coverage = {0.25f, 0.5f, 0.75f, 1.0f};
  quad.colorIndex = 2;
  quad.opacityIndex = 0;
  quad.texture = noTexture;
  // No index is added for a quad. Its four corners go top left, top right, bottom left, bottom
  // right, which as a strip makes the two triangles counted below.
  batch.BeginQuadElement(quad, 0, {});
  batch.EndElement();
  const std::vector<float> expected = {0, 0, 0.25f, 0.5f, 0, 2, 1,  //
                                       8, 0, 0.75f, 0.5f, 0, 2, 1,  //
                                       0, 4, 0.25f, 1.0f, 0, 2, 1,  //
                                       8, 4, 0.75f, 1.0f, 0, 2, 1};
  EXPECT_EQ(batch.Floats(), expected);
  EXPECT_EQ(batch.TriangleCount(), 2u);
}

// An image quad's anti-aliased sides: the quad grows half a pixel out
// over them (texture coordinates carried along, the tile's box and size
// kept), and each such side's ramp is 0.5 on the side itself, 1 at the
// grown edge; the fourth side's is stored as one less.
TEST(VertexBatchTest, AntiAliasedSidesGrowHalfAPixelAndRampAcrossTheSide) {
  VertexBatch batch;
  batch.Start(kPositionBit | kColorTexturePositionBit | kImageTileBit | kImageEdgeBit);
  ASSERT_EQ(batch.Stride(), 14);
  gpuQuadElement quad;
  quad.SetRect(0, 0, 10, 4);
  quad.color = {0, 0, 1, 1};
  // The left side moves to x = -0.5, which is 0.5 / 10 = 0.05 in texture coordinates, and the
  // bottom to y = 4.5, or 1.125. The left ramp falls by one per pixel, from 1 at -0.5 to -9.5 at x
  // = 10. The bottom ramp is -3.5 at y = 0 and is stored as one minus that, 4.5.
  quad.antiAliasedSides = kSideS0 | kSideT1;
  batch.BeginQuadElement(quad, 1, {});
  batch.EndElement();
  const std::vector<float> expected = {
      -0.5f, 0,    -0.05f, 0,      0, 0, 0, 0, 10, 4, 1.0f,  0, 0, 4.5f,   //
      10,    0,    1,      0,      0, 0, 0, 0, 10, 4, -9.5f, 0, 0, 4.5f,   //
      -0.5f, 4.5f, -0.05f, 1.125f, 0, 0, 0, 0, 10, 4, 1.0f,  0, 0, 0,      //
      10,    4.5f, 1,      1.125f, 0, 0, 0, 0, 10, 4, -9.5f, 0, 0, 0};
  ASSERT_EQ(batch.Floats().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(batch.Floats()[i], expected[i], 1e-5) << i;
  // Without sides every ramp gives coverage one.
  quad.antiAliasedSides = 0;
  // A second Start drops the earlier floats and format, so the array begins with this quad. With
  // no sides each ramp is 0, and the fourth is stored as 1 - 0 = 1.
  batch.Start(kPositionBit | kImageEdgeBit);
  batch.BeginQuadElement(quad, 1, {});
  batch.EndElement();
  EXPECT_EQ(std::vector<float>(batch.Floats().begin(), batch.Floats().begin() + 6),
            (std::vector<float>{0, 0, 0, 0, 0, 1}));
}

using VertexBatchDrawTest = GpuTest;

TEST_F(VertexBatchDrawTest, TileBoundsScaleByTheTextureAndGroupRastersUseSamplerZero) {
  gpuTexture2D page(64, 32, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGBA,
                    GL_RGBA, nullptr);
  VertexBatch batch;
  batch.Start(kPositionBit | kColorSamplerBit | kImageTileBit);
  gpuQuadElement quad;
  quad.SetRect(0, 0, 3, 4);
  // Texture bounds as fractions of the 64 by 32 page: 0.5 * 64 = 32, 0.25 * 32 = 8, 1 * 64 = 64
  // and 0.5 * 32 = 16. The last two floats are the quad's own size, 3 by 4.
  quad.color = {0.5f, 0.25f, 1.0f, 0.5f};
  quad.texture = &page;
  batch.BeginQuadElement(quad, 3, {});
  batch.EndElement();
  const std::vector<float> first(batch.Floats().begin(), batch.Floats().begin() + 9);
  EXPECT_EQ(first, (std::vector<float>{0, 0, 0, 32, 8, 64, 16, 3, 4}));
}

TEST_F(VertexBatchDrawTest, EmptyBatchDrawsNothingAndTouchesNoBuffer) {
  gpuRenderResources resources;
  createRenderResources(resources);
  gpuGlobals globals;
  loadShaders(globals, false);
  GLuint sentinel = 0;
  glGenBuffers(1, &sentinel);
  // A known buffer is left bound so that a Draw that binds anything before finding the batch empty
  // shows up in the binding query.
  glBindBuffer(GL_ARRAY_BUFFER, sentinel);
  VertexBatch batch;
  batch.Start(kPositionBit);
  EXPECT_FALSE(batch.Draw(resources, *globals.mPathProgram));
  batch.BeginPathElement({}, {});
  batch.AddVertex(1, 1);  // left open: abandoned by the draw
  EXPECT_FALSE(batch.Draw(resources, *globals.mPathProgram));
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), sentinel);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &sentinel);
  unloadShaders(globals);
  destroyRenderResources(resources);
}

// A triangle mesh and a quad drawn through the real programs land on the
// pixels they cover.
TEST_F(VertexBatchDrawTest, DrawsMeshesAndQuadsThroughThePrograms) {
  gpuRenderResources resources;
  createRenderResources(resources);
  gpuGlobals globals;
  loadShaders(globals, false);
  gpuTexture2D target(16, 16, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                      GL_RGBA, GL_RGBA, nullptr);
  gpuFrameBuffer framebuffer(&target);
  framebuffer.Bind(0, 0, 16, 16);
  Clear(0, 0, 0, 0);
  // With a single texel, any texture coordinate samples red, so the pixels tell only where
  // geometry landed.
  const std::uint8_t red[4] = {255, 0, 0, 255};
  gpuTexture2D colour(1, 1, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGBA,
                      GL_RGBA, red);
  // Device pixels to clip space: x' = 2x/16 - 1.
  const GLfloat toClip[9] = {2.0f / 16, 0, 0, 0, 2.0f / 16, 0, -1, -1, 1};
  const GLfloat identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  VertexBatch mesh;
  mesh.Start(kPositionBit);
  mesh.BeginPathElement({}, {});
  mesh.AddVertex(0, 0);
  mesh.AddVertex(8, 0);
  mesh.AddVertex(0, 8);
  for (int i = 0; i < 3; ++i) mesh.AddIndex(static_cast<std::uint64_t>(i));
  mesh.EndElement();
  gpuProgram& path = *globals.mPathProgram;
  path.Use();
  path.SetMatrix3("transformationMatrix", toClip);
  path.SetMatrix3("objectMatrix", identity);
  colour.BindToUnit(3);
  path.SetInt("colorTexture", 3);
  EXPECT_TRUE(mesh.Draw(resources, path));
  path.UseNone();

  VertexBatch quads;
  quads.Start(kPositionBit | kColorTexturePositionBit | kColorSamplerBit);
  gpuQuadElement quad;
  quad.SetRect(12, 12, 16, 16);
  quad.texture = &colour;
  quads.BeginQuadElement(quad, 3, {});
  quads.EndElement();
  gpuProgram& image = *globals.mImageProgram;
  image.Use();
  image.SetMatrix3("transformationMatrix", toClip);
  image.SetMatrix3("objectMatrix", identity);
  // Uniforms belong to a program, so the unit set on the path program does not carry over to this
  // one.
  image.SetInt("colorTexture", 3);
  EXPECT_TRUE(quads.Draw(resources, image));
  image.UseNone();

  EXPECT_EQ(PixelAt(1, 1), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  // Inside the triangle's bounding box but beyond its slanted edge x + y = 8, so it keeps the
  // clear colour; (11, 14) likewise lies one pixel left of the quad.
  EXPECT_EQ(PixelAt(6, 6), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(PixelAt(13, 14), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(11, 14), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  unloadShaders(globals);
  destroyRenderResources(resources);
}

}  // namespace
}  // namespace gpu
