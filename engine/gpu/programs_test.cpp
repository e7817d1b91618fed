/*
 * Checks the shader text first without GL, then the compiled programs and shared buffers in a live
 * context. The text tests compare assembled source, blend-mode grouping and the attributes of the
 * two framebuffer-fetch variants. The GL tests load the programs into a gpuGlobals, ask the driver
 * about the result and unload them again before the context goes. Failure tests feed in broken
 * shaders and look for the program's name in the exception's message.
 */
#include "engine/gpu/programs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/compositor.h"
#include "engine/gpu/gpu_test_support.h"

namespace gpu {
namespace {

using ::testing::HasSubstr;

TEST(ShaderSourceTest, SectionsJoinInOrderWithTheirWords) {
  // The calls run almost opposite to the order of the sections, so the expected text shows that
  // Assemble fixes the order, not the caller. Within a section the order of calls is kept:
  // nightMode stays before level.
  ShaderSource s;
  s.Statement("gl_FragColor = vec4(level)");
  s.Varying("texCoord", "vec2", kHighp);
  s.Uniform("nightMode", "bool", kLowp);
  s.Uniform("level", "float", kMediump);
  s.Attribute("position", "vec4");
  s.Function("float f() { return 1.0; }\n");
  s.PreambleLine("#define X 1");
  EXPECT_EQ(s.Assemble(),
            "#define X 1\n"
            "attribute vec4 position;\n"
            "uniform bool nightMode;\n"
            "uniform mediump float level;\n"
            "varying highp vec2 texCoord;\n"
            "float f() { return 1.0; }\n"
            "void main()\n{\n"
            "gl_FragColor = vec4(level);\n"
            "}\n");
  EXPECT_STREQ(ShaderSource::PrecisionWord(0), "lowp ");
  EXPECT_STREQ(ShaderSource::PrecisionWord(1), "mediump ");
  EXPECT_STREQ(ShaderSource::PrecisionWord(7), "highp ");
}

TEST(BlendLevelTest, ModesGoToTheirLevelPrograms) {
  // Indexed by level. The list for level 0 is empty and the loop starts at 1, because level 0
  // takes every mode and is checked on its own below.
  const std::vector<std::vector<std::int32_t>> levels = {
      {}, {0, 1, 2, 4, 5, 10, 11}, {3, 6, 7, 8, 9}, {12, 13, 14, 15}};
  for (std::int32_t level = 1; level <= 3; ++level) {
    for (std::int32_t mode = 0; mode < 16; ++mode) {
      const bool listed = std::find(levels[level].begin(), levels[level].end(), mode) !=
                          levels[level].end();
      EXPECT_EQ(BlendLevelContains(mode, level), listed) << "mode " << mode << " level " << level;
    }
  }
  EXPECT_TRUE(BlendLevelContains(13, 0));
  EXPECT_FALSE(BlendLevelContains(0, 4));
  EXPECT_TRUE(BlendLevelContains(7, 2));    // ColorBurn
  EXPECT_TRUE(BlendLevelContains(13, 3));   // Saturation
  EXPECT_TRUE(BlendLevelContains(10, 1));   // Difference
}

TEST(BlendLevelTest, LevelOneCasesInOrderAndNormalIsEmpty) {
  const std::string cases = BlendCasesForLevel(1);
  std::size_t at = 0;
  for (int mode : {0, 1, 2, 4, 5, 10, 11}) {
    // Each search starts just past the previous match, so a case out of ascending order is not
    // found. The closing parenthesis keeps mode 1 from matching the text of 10 or 11.
    const std::size_t next = cases.find("if(shaderBlendMode == " + std::to_string(mode) + ")", at);
    ASSERT_NE(next, std::string::npos) << mode;
    at = next + 1;
  }
  EXPECT_THAT(cases, HasSubstr("if(shaderBlendMode == 0) {}"));
  EXPECT_EQ(cases.find("shaderBlendMode == 3)"), std::string::npos);
  EXPECT_EQ(BlendCasesForLevel(0).find("shaderBlendMode == 15)") != std::string::npos, true);
}

TEST(ProgramTextTest, OnlyTheFetchVariantReadsTheFramebuffer) {
  for (bool fetch : {false, true}) {
    for (const ProgramText& text : ProgramTexts(fetch)) {
      const bool reads = text.fragment.find("gl_LastFragData") != std::string::npos;
      // Without fetch no program may mention gl_LastFragData. With fetch the loop demands nothing,
      // and the checks below look at one program by its index.
      if (!fetch) {
        EXPECT_FALSE(reads) << text.name;
      }
    }
  }
  const std::vector<ProgramText> fetched = ProgramTexts(true);
  EXPECT_THAT(fetched[1].fragment, HasSubstr("#extension GL_EXT_shader_framebuffer_fetch : require"));
  EXPECT_EQ(fetched[1].attributes, std::vector<std::string>{"position"});
  // Without fetch the same program needs a second attribute, the coordinates for sampling a
  // texture.
  EXPECT_EQ(ProgramTexts(false)[1].attributes,
            (std::vector<std::string>{"position", "texturePosition"}));
}

class ProgramTest : public GpuTest {};

// The ASSERT macros return from this helper only, so a failure among them skips the unloading at
// the end.
void ExpectAllBuild(bool fetch) {
  gpuGlobals globals;
  ASSERT_NO_THROW(loadShaders(globals, fetch));
  gpuProgram* built[] = {globals.mBackdropDisplayProgram,     globals.mTextProgram,
                         globals.mImageProgram,               globals.mPathProgram,
                         globals.mNightModeProgram,           globals.mDeferredBlendLevel1Program,
                         globals.mDeferredBlendLevel2Program, globals.mDeferredBlendLevel3Program};
  for (gpuProgram* program : built) {
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(glIsProgram(program->GetName()));
  }
  // These slots stay null even after a complete load, so code that draws must not rely on them.
  EXPECT_EQ(globals.mTextBlendProgram, nullptr);
  EXPECT_EQ(globals.mImageBlendProgram, nullptr);
  EXPECT_EQ(globals.mPathBlendProgram, nullptr);
  // Attribute locations follow the listed order.
  const std::vector<ProgramText> texts = ProgramTexts(fetch);
  // glGetAttribLocation asks the driver for the linked location, while AttributeLocation answers
  // from the program's own map; both have to agree with the listed order.
  EXPECT_EQ(glGetAttribLocation(globals.mPathProgram->GetName(), "aaPosition"), 1);
  EXPECT_EQ(globals.mPathProgram->AttributeLocation("opacityIndex"), 6);
  EXPECT_EQ(glGetAttribLocation(globals.mImageProgram->GetName(), "colorTexturePosition"), 3);
  // Saved before unloading, since the slot is null afterwards and the name could no longer be
  // looked up.
  const GLuint backdrop = globals.mBackdropDisplayProgram->GetName();
  unloadShaders(globals);
  EXPECT_EQ(globals.mPathProgram, nullptr);
  EXPECT_EQ(globals.mBackdropDisplayProgram, nullptr);
  EXPECT_FALSE(glIsProgram(backdrop));
  unloadShaders(globals);  // empty slots stay empty
}

TEST_F(ProgramTest, EveryProgramCompilesAndLinksWithoutFramebufferFetch) { ExpectAllBuild(false); }

TEST_F(ProgramTest, EveryProgramCompilesAndLinksWithFramebufferFetch) {
  // The fetch variant contains a require directive for the extension, which does not compile on a
  // driver without it.
  if (!HasFramebufferFetch()) {
    GTEST_SKIP() << "the driver offers no GL_EXT_shader_framebuffer_fetch";
  }
  ExpectAllBuild(true);
}

TEST_F(ProgramTest, ProbeChoosesTheVariant) {
  // With the probe off, the one-argument loadShaders has to choose the variant without fetch, on
  // any driver. The probe is turned on again at the end because the setting is not part of this
  // test's objects.
  setFramebufferFetchProbeEnabled(false);
  gpuGlobals globals;
  loadShaders(globals);
  EXPECT_NE(globals.mNightModeProgram->AttributeLocation("texturePosition"), -1);
  unloadShaders(globals);
  setFramebufferFetchProbeEnabled(true);
}

TEST_F(ProgramTest, FailedCompileNamesTheProgramAndGivesTheLog) {
  try {
    gpuShader shader(GL_FRAGMENT_SHADER, "void main() { undeclared = 1.0; }", "broken");
    FAIL() << "compiled";
  } catch (const mvk::unknown& e) {
    // The word in brackets comes from the shader type, so the message tells which half of a
    // program failed.
    EXPECT_THAT(std::string(e.what()), HasSubstr("broken (fragment) does not compile: "));
    EXPECT_THAT(std::string(e.what()), HasSubstr("undeclared"));
  }
}

TEST_F(ProgramTest, FailedLinkNamesTheProgram) {
  // The fragment shader reads a varying the vertex shader does not write.
  gpuShader vertex(GL_VERTEX_SHADER, "void main() { gl_Position = vec4(0.0); }", "v");
  gpuShader fragment(GL_FRAGMENT_SHADER,
                     "precision mediump float; varying vec4 missing; uniform vec2 u;\n"
                     "void main() { gl_FragColor = missing + vec4(u, 0.0, 0.0); }",
                     "f");
  // Both shaders compile alone, but u is a vec3 here and a vec2 in the fragment shader, and
  // nothing writes the varying called missing. Either mismatch shows up only at the link.
  gpuShader badVertex(GL_VERTEX_SHADER,
                      "uniform vec3 u; void main() { gl_Position = vec4(u, 1.0); }", "v2");
  // The pair holds plain pointers, so both shaders are declared before it and outlive it.
  gpuShaderPair pair(&badVertex, &fragment);
  try {
    gpuProgram program(&pair, {}, "mismatched");
    FAIL() << "linked";
  } catch (const mvk::unknown& e) {
    EXPECT_THAT(std::string(e.what()), HasSubstr("mismatched does not link: "));
  }
}

TEST_F(ProgramTest, UniformLocationsAreCachedAndUnusedOnesIgnored) {
  gpuGlobals globals;
  loadShaders(globals, false);
  gpuProgram& program = *globals.mBackdropDisplayProgram;
  // Has to come before the setters, which write to the current program.
  program.Use();
  EXPECT_GE(program.UniformLocation("nightMode"), 0);
  EXPECT_EQ(program.UniformLocation("notThere"), -1);
  // These reach the setters with a cached location of -1 and must return without a GL call.
  program.SetBool("notThere", true);
  program.SetFloat("notThere", 1.0f);
  program.SetBool("nightMode", true);
  GLint value = 0;
  // Reads the value back from the driver, which shows that SetBool passed true on as the integer
  // 1.
  glGetUniformiv(program.GetName(), program.UniformLocation("nightMode"), &value);
  EXPECT_EQ(value, 1);
  // An unknown attribute must leave GL untouched; the error check that follows covers this call
  // and the uniform setters above.
  program.VertexAttribute("notAnAttribute", 2, GL_FLOAT, 16, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  program.UseNone();
  unloadShaders(globals);
}

TEST_F(ProgramTest, SharedResourcesHoldTheQuadIndices) {
  gpuRenderResources resources;
  createRenderResources(resources);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, resources.mQuadIndexBufferId);
  GLint size = 0;
  glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  // 10,240 quads × 6 indices × 2 bytes = 122,880 bytes.
  EXPECT_EQ(size, 122880);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  ASSERT_EQ(resources.mMultiColorTextures.size(), 1u);
  // The palettes start without texels, so their size is 0 until colours are put in.
  EXPECT_EQ(resources.mMultiColorTextures[0]->GetWidth(), 0);
  EXPECT_EQ(resources.mMultiOpacityTextures[0]->GetInternalFormat(), GL_ALPHA);
  EXPECT_EQ(resources.mScreenBoundsVBOs.size(), 1u);
  destroyRenderResources(resources);
  // The name is set back to 0, so the struct does not keep a deleted buffer's name.
  EXPECT_EQ(resources.mQuadIndexBufferId, 0u);
}

}  // namespace
}  // namespace gpu

namespace gpu {
namespace {

TEST_F(ProgramTest, WarmUpDrawsEveryKindAndLeavesNothingBehind) {
  gpuGlobals globals;
  loadShaders(globals);
  gpuRenderResources resources;
  createRenderResources(resources);
  // Needs both the loaded programs and the shared buffers, so it runs after the two are made and
  // before either is released.
  EXPECT_NO_THROW(PrewarmShaders(globals, resources));
  // GL keeps an error until it is read, so this one check covers loading, resource creation and
  // the warm-up draws together.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  destroyRenderResources(resources);
  unloadShaders(globals);
}

}  // namespace
}  // namespace gpu
