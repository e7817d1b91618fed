// The GLSL ES 1.00 text of the drawing programs. The vertex and fragment
// templates are shared by the text, image, path and deferred-blend
// programs; names, texture units and encodings are what the compositor and
// the vertex batch set.
#include <memory>

#include "engine/gpu/gl_objects.h"
#include "engine/gpu/programs.h"
#include "engine/gpu/textures.h"

namespace gpu {
namespace {

// Fragment shaders in GLSL ES 1.00 need a default float precision, and highp is optional there, so
// the macro decides at compile time.
const char* const kFloatPrecision =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n"
    "precision mediump float;\n#endif";

// The float selector is rounded before the test, because it arrives as an interpolated varying
// that may be slightly off: 0.02 still picks val1 and 0.98 picks val2. In both macros the first
// value belongs to zero or false, the reverse of the order in a ternary. They expand to a
// conditional, so just the chosen lookup is evaluated.
const char* const kSelectDefines =
    "#define selectValOnFloat(val1, val2, selector) (((int(float((selector)) + 0.5)) == 0) ? "
    "(val1) : (val2))\n"
    "#define selectValOnBool(val1, val2, selector) ((selector) ? (val2) : (val1))\n";

// Sampling functions for textures addressed as 2048 texels a side. imageFilter compares texels
// with displayed pixels: below 1 both ways it uses the 4 × 4 cubic, and with both ratios above 1
// and at least one of 3 or more it averages seven lookups, otherwise it does a single lookup. The
// seven are the centre and six points 60 degrees apart, half a pixel out: 800 texels shown over
// 200 pixels give a ratio of 4 and an offset of 2 texels. Clamping to the tile box keeps the cubic
// and the seven lookups from picking up neighbouring tiles.
const char* const kImageSampling = R"(highp vec2 getClampedCoord(highp vec2 texCoord, highp vec4 textureTileBBox)
{
  return clamp(texCoord, textureTileBBox.xy, textureTileBBox.zw);
}
highp vec4 keysWeights(highp float f)
{
  highp vec4 x = vec4(1.0 + f, f, 1.0 - f, 2.0 - f);
  highp vec4 near = (1.5 * x - 2.5) * x * x + 1.0;
  highp vec4 far = ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
  return vec4(far.x, near.y, near.z, far.w);
}
mediump vec4 magnifiedImageVal(sampler2D textureSampler, highp vec2 texCoord)
{
  highp vec2 texel = texCoord * 2048.0 - 0.5;
  highp vec2 base = floor(texel);
  highp vec4 wx = keysWeights(texel.x - base.x);
  highp vec4 wy = keysWeights(texel.y - base.y);
  highp vec2 lo = imageTileBBox.xy + 0.5;
  highp vec2 hi = max(imageTileBBox.zw - 0.5, lo);
  mediump vec4 sum = vec4(0.0);
  for (int j = 0; j < 4; ++j) {
    mediump vec4 row = vec4(0.0);
    highp float y = clamp(base.y + float(j) - 0.5, lo.y, hi.y);
    for (int i = 0; i < 4; ++i) {
      highp float x = clamp(base.x + float(i) - 0.5, lo.x, hi.x);
      row += wx[i] * texture2D(textureSampler, vec2(x, y) / 2048.0);
    }
    sum += wy[j] * row;
  }
  return clamp(sum, 0.0, 1.0);
}
mediump vec4 imageFilter(sampler2D textureSampler, highp vec2 texCoord)
{
  highp float perPixelX = (imageTileBBox.z - imageTileBBox.x) / imageTileDisplaySize.x;
  highp float perPixelY = (imageTileBBox.w - imageTileBBox.y) / imageTileDisplaySize.y;
  // Magnified, the image is interpolated by the cubic the CPU resamples
  // with (Keys, a = -1/2), from the texels' centres.
  if (perPixelX < 1.0 && perPixelY < 1.0)
    return magnifiedImageVal(textureSampler, texCoord);
  if (perPixelX <= 1.0 || perPixelY <= 1.0 || (perPixelX < 3.0 && perPixelY < 3.0))
    return texture2D(textureSampler, texCoord);
  highp vec2 stepSize = vec2(perPixelX, perPixelY) / (2.0 * 2048.0);
  highp vec4 box = imageTileBBox / 2048.0;
  mediump vec4 sum = texture2D(textureSampler, getClampedCoord(texCoord, box));
  sum += texture2D(textureSampler, getClampedCoord(texCoord + stepSize * vec2(0.991444861, 0.130526192), box));
  sum += texture2D(textureSampler, getClampedCoord(texCoord + stepSize * vec2(0.382683432, 0.923879533), box));
  sum += texture2D(textureSampler, getClampedCoord(texCoord + stepSize * vec2(-0.608761429, 0.79335334), box));
  sum += texture2D(textureSampler, getClampedCoord(texCoord - stepSize * vec2(0.991444861, 0.130526192), box));
  sum += texture2D(textureSampler, getClampedCoord(texCoord - stepSize * vec2(0.382683432, 0.923879533), box));
  sum += texture2D(textureSampler, getClampedCoord(texCoord - stepSize * vec2(-0.608761429, 0.79335334), box));
  return sum / 7.0;
}
mediump vec4 getImageVal()
{
  if (int(samplingUnit + 0.5) == 0)
    return selectValOnBool(texture2D(colorTexture, colorTexCoord), imageFilter(colorTexture, colorTexCoord), enableSampling);
  mediump float grey = selectValOnBool(texture2D(secondaryColorTexture, colorTexCoord), imageFilter(secondaryColorTexture, colorTexCoord), enableSampling).a;
  return vec4(grey, grey, grey, 1.0);
}
)";

// Decodes aaPosition, where y carries the kind of edge. A y of -120000 marks a thin stroke, with
// the signed width in x: width 0.5 gives intensity 0.675. Otherwise a y of 10000 or more has 20000
// taken off and flips the sign to +1, so 20000.25 means 0.25 on the other side of the curve. A y
// of -20000 marks a straight edge. The flags are 0 or 10000 so that a test against zero survives
// interpolation. orthogonalFillFlag is not written for thin strokes, so the fragment code must
// test thinstrokeFlag first.
const char* const kPathAntiAliasing = R"(highp vec4 pathAntiAliasingVertexShader(highp vec2 vTex)
{
  thinstrokeFlag = 10000.0;
  if (vTex.y == -120000.0) {
    thinstrokeFlag = 0.0;
    highp float width = abs(vTex.x);
    highp float intensity = min(0.35 + 0.65 * width, 0.4 + 0.6 * width);
    return vec4(vTex.x > 0.0 ? intensity : 0.0, intensity * 0.75 / (0.5 * width + 0.75), 0.0, 0.0);
  }
  orthogonalFillFlag = 10000.0;
  highp float sign = -1.0;
  highp float y = vTex.y;
  if (y >= 10000.0) {
    y -= 20000.0;
    sign = 1.0;
  }
  if (y == -20000.0) orthogonalFillFlag = 0.0;
  return vec4(vTex.x, y, 1.0 - vTex.x - y, sign);
}
)";

// Helpers for the blend modes that mix luminosity and saturation. setLuminosity shifts all
// channels equally, then clipColor pulls them towards the luminosity until they fit: (1, 0, 0) set
// to 0.59 becomes (1.29, 0.29, 0.29), then about (1, 0.41, 0.41), still with luminosity 0.59. The
// weighted sum is written out there without the clamp of luminosity(), because the shifted colour
// may lie outside 0 to 1. setSaturation stretches the range to s, so (0.2, 0.5, 0.8) at 0.3 gives
// (0, 0.15, 0.3); a grey returns black, which avoids dividing by zero.
const char* const kNonSeparable = R"(mediump float luminosity(mediump vec3 color)
{
  return clamp(0.3 * color.r + 0.59 * color.g + 0.11 * color.b, 0.0, 1.0);
}
mediump float saturation(mediump vec3 color)
{
  return max(color.r, max(color.g, color.b)) - min(color.r, min(color.g, color.b));
}
mediump vec3 clipColor(mediump vec3 color)
{
  mediump float l = 0.3 * color.r + 0.59 * color.g + 0.11 * color.b;
  mediump float n = min(color.r, min(color.g, color.b));
  mediump float x = max(color.r, max(color.g, color.b));
  if (n < 0.0) color = l + (color - l) * l / (l - n);
  if (x > 1.0) color = l + (color - l) * (1.0 - l) / (x - l);
  return color;
}
mediump vec3 setLuminosity(mediump vec3 color, mediump float l)
{
  mediump float d = l - (0.3 * color.r + 0.59 * color.g + 0.11 * color.b);
  return clipColor(color + d);
}
mediump vec3 setSaturation(mediump vec3 color, mediump float s)
{
  mediump float n = min(color.r, min(color.g, color.b));
  mediump float x = max(color.r, max(color.g, color.b));
  if (x <= n) return vec3(0.0);
  return (color - n) * s / (x - n);
}
)";

// The formula of each blend mode, setting lBlendVal.rgb from the
// un-premultiplied pBackdrop and pSource.
const char* const kBlendFormulas[16] = {
    "",
    "lBlendVal.rgb = pBackdrop * pSource;",
    "lBlendVal.rgb = pBackdrop + pSource - pBackdrop * pSource;",
    "mediump vec3 pVal = 2.0 * pBackdrop - 1.0; lBlendVal.rgb = mix(pSource * 2.0 * pBackdrop, "
    "pSource + pVal - pSource * pVal, step(0.5, pBackdrop));",
    "lBlendVal.rgb = min(pBackdrop, pSource);",
    "lBlendVal.rgb = max(pBackdrop, pSource);",
    "mediump vec3 pVal = min(vec3(1.0), pBackdrop / max(vec3(1.0) - pSource, vec3(0.0000001))); "
    "lBlendVal.rgb = mix(pVal, vec3(1.0), step(1.0, pSource));",
    "mediump vec3 pVal = vec3(1.0) - min(vec3(1.0), (vec3(1.0) - pBackdrop) / max(pSource, "
    "vec3(0.0000001))); lBlendVal.rgb = mix(vec3(0.0), pVal, step(0.0000001, pSource));",
    "mediump vec3 pVal = 2.0 * pSource - 1.0; lBlendVal.rgb = mix(pBackdrop * 2.0 * pSource, "
    "pBackdrop + pVal - pBackdrop * pVal, step(0.5, pSource));",
    "mediump vec3 dx = mix(sqrt(pBackdrop), ((16.0 * pBackdrop - 12.0) * pBackdrop + 4.0) * "
    "pBackdrop, step(pBackdrop, vec3(0.25))); lBlendVal.rgb = mix(pBackdrop - (1.0 - 2.0 * "
    "pSource) * pBackdrop * (1.0 - pBackdrop), pBackdrop + (2.0 * pSource - 1.0) * (dx - "
    "pBackdrop), step(0.5, pSource));",
    "lBlendVal.rgb = abs(pBackdrop - pSource);",
    "lBlendVal.rgb = pBackdrop + pSource - 2.0 * pBackdrop * pSource;",
    "lBlendVal.rgb = setLuminosity(setSaturation(pSource, saturation(pBackdrop)), "
    "luminosity(pBackdrop));",
    "lBlendVal.rgb = setLuminosity(setSaturation(pBackdrop, saturation(pSource)), "
    "luminosity(pBackdrop));",
    "lBlendVal.rgb = setLuminosity(pSource, luminosity(pBackdrop));",
    "lBlendVal.rgb = setLuminosity(pBackdrop, luminosity(pSource));",
};

// Assembles the GLSL blend() for one level. It takes a premultiplied source, un-premultiplies both
// colours for the formula, and returns a premultiplied result.
std::string blendFunction(std::int32_t level, bool framebufferFetch) {
  // Modes 12 to 15 call these helpers, so they can be compiled at level 3 and must not be moved to
  // another level without them.
  std::string text = level == 3 ? kNonSeparable : "";
  text +=
      "mediump vec4 blend(mediump vec4 pPmSource)\n{\n"
      "  mediump vec4 lBlendVal = vec4(0.0);\n";
  // gl_LastFragData exists just with the fetch extension, so this flag must be the one given to
  // fragmentTemplate, which requires the extension in the preamble.
  text += framebufferFetch ? "  mediump vec4 lPmBackdrop = gl_LastFragData[0];\n"
                           : "  mediump vec4 lPmBackdrop = texture2D(backdropTexture, "
                             "backdropTexCoord);\n";
  // In a non-isolated group the texture's alpha is the group's own; the
  // colour is premultiplied by the alpha of the group and its backdrop
  // together, which is what the formulas need.
  text +=
      "  mediump float lOwnAlpha = lPmBackdrop.a;\n"
      "  lBlendVal.a = lPmBackdrop.a;\n"
      "  if (isNonIsolatedBackdrop) {\n"
      "    mediump float parentAlpha = texture2D(backdropAlphaTexture, backdropTexCoord).a;\n"
      "    lBlendVal.a = clamp(parentAlpha + (1.0 - parentAlpha) * lPmBackdrop.a, 0.0, 1.0);\n"
      "    lPmBackdrop.a = lBlendVal.a;\n"
      "  }\n"
      "  if (pPmSource.a != 0.0 && lBlendVal.a != 0.0) {\n"
      "    mediump vec3 pBackdrop = clamp(lPmBackdrop.rgb / lBlendVal.a, 0.0, 1.0);\n"
      "    mediump vec3 pSource = clamp(pPmSource.rgb / pPmSource.a, 0.0, 1.0);\n"
      "    lBlendVal.rgb = pSource;\n";
  // The cases overwrite lBlendVal.rgb, which was set to pSource just before. A mode without a case
  // in this level therefore acts as a plain source-over.
  text += BlendCasesForLevel(level);
  // The three terms are the backdrop where the source is absent, the source where the backdrop is
  // absent, and the blended colour where both overlap. Half-transparent red (0.5, 0, 0, 0.5)
  // multiplied onto opaque white gives (1, 0.5, 0.5, 1). Alpha builds on lOwnAlpha rather than on
  // the union with the parent: over an opaque parent, an empty group receiving alpha 0.5 stores
  // 0.5, not 1.
  text +=
      "  }\n"
      "  lBlendVal.rgb = (((1.0 - pPmSource.a) * lPmBackdrop.rgb) + ((1.0 - lPmBackdrop.a) * "
      "pPmSource.rgb) + (pPmSource.a * lPmBackdrop.a * lBlendVal.rgb));\n"
      "  lBlendVal.a = (1.0 - pPmSource.a) * lOwnAlpha + pPmSource.a;\n"
      "  return clamp(lBlendVal, 0.0, 1.0);\n}\n";
  return text;
}

// The vertex stage common to the text, image, path and deferred-blend programs. It writes varyings
// but does not declare them, so each caller must add sharedVaryings to the result. A program feeds
// a subset of these attributes, namely the names it passes to templateProgram.
ShaderSource vertexTemplate() {
  ShaderSource s;
  s.Attribute("position", "vec4");
  s.Attribute("aaPosition", "vec2");
  s.Attribute("backdropTexturePosition", "vec4");
  s.Attribute("clipTexturePosition", "vec4");
  s.Attribute("colorTexturePosition", "vec4");
  s.Attribute("imageMaskTexturePosition", "vec4");
  s.Attribute("imageEdge", "vec4");
  for (const char* name : {"imageTileMinX", "imageTileMinY", "imageTileMaxX", "imageTileMaxY",
                           "imageTileDisplayWidth", "imageTileDisplayHeight",
                           "colorSamplerIndex", "hasImageMask", "colorIndex", "opacityIndex"}) {
    s.Attribute(name, "float");
  }
  s.Uniform("transformationMatrix", "mat3", kMediump);
  s.Uniform("objectMatrix", "mat3", kMediump);
  s.Uniform("enableAA", "bool", kMediump);
  s.Uniform("enableSampling", "bool", kMediump);
  s.Uniform("colorTextureWidth", "int", kMediump);
  s.Uniform("colorTextureHeight", "int", kMediump);
  s.Uniform("normalizeColorTexture", "bool", kMediump);
  s.Uniform("opacityTextureWidth", "int", kMediump);
  s.Uniform("opacityTextureHeight", "int", kMediump);
  s.Uniform("normalizeOpacityTexture", "bool", kMediump);
  // Object space goes through objectMatrix first, then transformationMatrix. The third component
  // becomes w in gl_Position, so a projective matrix works too, and depth is fixed at 0.
  s.Statement("mediump vec3 pos3 = transformationMatrix * (objectMatrix * vec3(position.xy, 1))");
  s.Statement("gl_Position = vec4(pos3.xy, 0, pos3.z)");
  s.Statement("backdropTexCoord = backdropTexturePosition.xy");
  s.Statement("clipTexCoord = clipTexturePosition.xy");
  // Turns an index into a texel centre, with entries two texels apart across and down. With a
  // width of 8 there are four entries a row, so index 5 gives x = 3.5/8 and y = 2.5/height. The
  // added 0.5 keeps a slightly low float index from truncating to the entry before. The width must
  // be at least 2, or the integer division is by zero. maskTexCoord is written just under this
  // flag, so enableConstantMask needs it set as well.
  s.Statement(
      "if(normalizeOpacityTexture) maskTexCoord = vec2((2.0 * mod(opacityIndex + 0.5, "
      "float(opacityTextureWidth/2)) + 0.5)/float(opacityTextureWidth), ((2.0 * "
      "float(int(opacityIndex + 0.5) / (opacityTextureWidth/2))) + "
      "0.5)/float(opacityTextureHeight))");
  // The same index arithmetic for colours. With the flag off, the attribute's coordinates are used
  // directly, as for an image or a layer texture.
  s.Statement(
      "if(normalizeColorTexture) colorTexCoord = vec2((2.0 * mod(colorIndex + 0.5, "
      "float(colorTextureWidth/2)) + 0.5)/float(colorTextureWidth), ((2.0 * "
      "float(int(colorIndex + 0.5) / (colorTextureWidth/2))) + 0.5)/float(colorTextureHeight)); "
      "else colorTexCoord = colorTexturePosition.xy");
  s.Statement("imageMaskTexCoord = imageMaskTexturePosition.xy");
  // GLSL ES 1.00 allows just float types as varyings, so this yes-or-no value travels as a float
  // and is rounded by selectValOnFloat when read.
  s.Statement("imageMaskVal = hasImageMask");
  return s;
}

// Added to both stages, because a varying must be declared with the same type in the vertex and
// fragment shader for the program to link. A varying needed by both sides belongs here rather than
// in one template.
void sharedVaryings(ShaderSource& s) {
  s.Varying("aaCoord", "vec4", kHighp);
  s.Varying("orthogonalFillFlag", "float", kHighp);
  s.Varying("thinstrokeFlag", "float", kHighp);
  for (const char* name :
       {"backdropTexCoord", "clipTexCoord", "maskTexCoord", "colorTexCoord", "imageMaskTexCoord"}) {
    s.Varying(name, "vec2", kHighp);
  }
  s.Varying("imageTileBBox", "vec4", kMediump);
  s.Varying("imageTileDisplaySize", "vec2", kMediump);
  s.Varying("samplingUnit", "float", kMediump);
  s.Varying("imageMaskVal", "float", kMediump);
  s.Varying("imageEdgeCoord", "vec4", kHighp);
}

// An image quad's anti-aliased sides: the ramps of three sides and one
// less that of the fourth, so that a quad without the attribute (read as
// 0, 0, 0, 1) and a side not anti-aliased (ramp 0) give coverage 1.
void imageEdgeStatements(ShaderSource& vertex, ShaderSource& fragment, const char* variable) {
  // The variable must already be declared in the fragment body, so maskValue has to run first. The
  // attribute (0.25, 0, 0, 1) gives factors 0.75, 1, 1 and 1. Near a corner the sides multiply:
  // ramps of 0.25 and 0.5 leave a coverage of 0.75 × 0.5 = 0.375.
  vertex.Statement("imageEdgeCoord = imageEdge");
  fragment.Statement(
      std::string("mediump vec4 lEdges = clamp(vec4(1.0, 1.0, 1.0, 0.0) + vec4(-1.0, -1.0, "
                  "-1.0, 1.0) * imageEdgeCoord, 0.0, 1.0); ") +
      variable + " *= lEdges.x * lEdges.y * lEdges.z * lEdges.w");
}

// Starts a fragment shader with the declarations and opening statements the drawing programs
// share. Callers append their body, and templateProgram closes it by writing lResult to
// gl_FragColor.
ShaderSource fragmentTemplate(bool framebufferFetch) {
  ShaderSource s;
  // The path body calls dFdx and dFdy, which need this extension in GLSL ES 1.00. Extension lines
  // must come before any other shader code, so they precede the precision line.
  s.PreambleLine("#extension GL_OES_standard_derivatives : enable");
  if (framebufferFetch) s.PreambleLine("#extension GL_EXT_shader_framebuffer_fetch : require");
  s.PreambleLine(kFloatPrecision);
  // The macro carries its own if and closing semicolon. It must not stand as the unbraced body of
  // an if that has an else, and it can be followed directly by another statement.
  s.PreambleLine(
      "#define antiAliasClip(val) if(stencilBufferAA) val *= texture2D(stencilBufferAATexture, "
      "backdropTexCoord).a;");
  // The box is half-open in window pixels: with x = 10 and z = 20, columns 10 to 19 are kept and
  // column 20 is discarded.
  s.PreambleLine(
      "#define applyHardClip() if(enableHardClip) { if(int(gl_FragCoord.x) < hardClip.x || "
      "int(gl_FragCoord.x) >= hardClip.z || int(gl_FragCoord.y) < hardClip.y || "
      "int(gl_FragCoord.y) >= hardClip.w) discard;}");
  s.Function(kSelectDefines);
  // These are eight samplers, and eight is the least number of fragment texture units GLES2
  // guarantees. A program that used a ninth might fail to link on some devices.
  for (const char* name : {"secondaryColorTexture", "colorTexture", "backdropTexture",
                           "backdropAlphaTexture", "clipTexture", "maskTexture",
                           "stencilBufferAATexture", "imageMaskTexture"}) {
    s.Uniform(name, "sampler2D", kMediump);
  }
  for (const char* name : {"enableConstantMask", "enableImageMask", "enableBlend"}) {
    s.Uniform(name, "bool", kMediump);
  }
  s.Uniform("shaderBlendMode", "int", kMediump);
  for (const char* name : {"isNonIsolatedBackdrop", "enableAA", "enableSampling",
                           "stencilBufferAA", "isSoftClip", "isNonPmObject", "isPattern"}) {
    s.Uniform(name, "bool", kMediump);
  }
  s.Uniform("patternParameters", "vec4", kMediump);
  s.Uniform("patternTransformationMatrix", "mat3", kMediump);
  s.Uniform("hardClip", "ivec4", kMediump);
  s.Uniform("enableHardClip", "bool", kMediump);
  s.Uniform("blenderOpacity", "float", kMediump);
  sharedVaryings(s);
  // Comes before the body so that a fragment outside the clip is dropped before any colour is
  // computed.
  s.Statement("applyHardClip()");
  // Gives each component a value even on a route that fills in just some of them, such as the soft
  // clip of the path body, which sets alpha alone.
  s.Statement("mediump vec4 lResult = vec4(0.0)");
  return s;
}

// The mask value of the image, text and path bodies: image mask times
// constant opacity.
void maskValue(ShaderSource& s, const char* variable) {
  // Declares the variable, so it may be called once per name in a shader and must precede any
  // statement that scales it.
  s.Statement(std::string("mediump float ") + variable + " = 1.0");
  // The uniform switches image masks on for the draw call, while imageMaskVal decides per quad.
  // Quads with and without a mask can therefore share a batch, and those without one count as 1.
  s.Statement(std::string("if(enableImageMask) ") + variable +
              " *= selectValOnFloat(1.0, texture2D(imageMaskTexture, imageMaskTexCoord).a, "
              "imageMaskVal)");
  // A mask value of 0.5 under an opacity of 0.4 leaves 0.2.
  s.Statement(std::string("if(enableConstantMask) ") + variable +
              " *= texture2D(maskTexture, maskTexCoord).a");
}

// Packs the separate float attributes into the two varyings imageFilter reads. They stay unwritten
// when enableSampling is off, so a shader may call imageFilter just under that same uniform, as
// the existing callers do through selectValOnBool.
void tileBoxStatements(ShaderSource& s) {
  s.Statement(
      "if(enableSampling) { imageTileBBox = vec4(imageTileMinX, imageTileMinY, imageTileMaxX, "
      "imageTileMaxY); imageTileDisplaySize = vec2(imageTileDisplayWidth, "
      "imageTileDisplayHeight); }");
}

// Takes the builders by value, so the closing statement goes into a copy. It has to be the last
// one, after the body has finished changing lResult.
ProgramText templateProgram(const std::string& name, ShaderSource vertex, ShaderSource fragment,
                            std::vector<std::string> attributes) {
  fragment.Statement("gl_FragColor = lResult");
  return {name, vertex.Assemble(), fragment.Assemble(), std::move(attributes)};
}

// Copies a texture to the output with positions already in clip space, so no matrix is involved.
ProgramText backdropDisplayProgram() {
  ShaderSource vertex;
  vertex.Attribute("position", "vec4");
  vertex.Attribute("texturePosition", "vec4");
  vertex.Varying("texCoord", "vec2", kHighp);
  vertex.Statement("gl_Position = vec4(position.xy, 0.0, 1.0)");
  vertex.Statement("texCoord = texturePosition.xy");
  ShaderSource fragment;
  fragment.PreambleLine(kFloatPrecision);
  fragment.Uniform("backdropTexture", "sampler2D", kMediump);
  fragment.Uniform("nightMode", "bool", kMediump);
  fragment.Varying("texCoord", "vec2", kHighp);
  // Dropping the whole part of the coordinate repeats the texture: 1.25 samples at 0.25. This
  // works without GL_REPEAT, which core GLES2 does not offer for textures whose sides are not
  // powers of two.
  fragment.Statement(
      "gl_FragColor = texture2D(backdropTexture, vec2(texCoord.x - float(int(texCoord.x)), "
      "texCoord.y - float(int(texCoord.y))))");
  // Night mode turns the colour into an inverted grey. Subtracting the mean from alpha, not from
  // 1, keeps a premultiplied colour within its alpha: (0.2, 0.2, 0.2, 0.5) becomes grey 0.3 at
  // alpha 0.5. An opaque (0.9, 0.6, 0.3) becomes 0.4.
  fragment.Statement(
      "if(nightMode) gl_FragColor.r = gl_FragColor.g = gl_FragColor.b = (gl_FragColor.a - "
      "(gl_FragColor.r + gl_FragColor.g + gl_FragColor.b)/3.0)");
  return {"backdrop display", vertex.Assemble(), fragment.Assemble(),
          {"position", "texturePosition"}};
}

// Inverts what has already been drawn. With framebuffer fetch it reads the pixel in place and
// needs just positions; otherwise it samples a texture of the backdrop. The attribute list differs
// between the two, so whoever feeds the vertices has to match the variant.
ProgramText nightModeProgram(bool framebufferFetch) {
  ShaderSource vertex;
  vertex.Attribute("position", "vec4");
  vertex.Statement("gl_Position = vec4(position.xy, 0.0, 1.0)");
  ShaderSource fragment;
  std::vector<std::string> attributes = {"position"};
  if (framebufferFetch) {
    fragment.PreambleLine("#extension GL_EXT_shader_framebuffer_fetch : require");
    fragment.PreambleLine(kFloatPrecision);
    fragment.Statement("mediump vec4 rgbColor = gl_LastFragData[0]");
  } else {
    vertex.Attribute("texturePosition", "vec4");
    vertex.Varying("texCoord", "vec2", kHighp);
    vertex.Statement("texCoord = texturePosition.xy");
    fragment.PreambleLine(kFloatPrecision);
    fragment.Uniform("backdropTexture", "sampler2D", kMediump);
    fragment.Varying("texCoord", "vec2", kHighp);
    fragment.Statement("mediump vec4 rgbColor = texture2D(backdropTexture, vec2(texCoord.x, texCoord.y))");
    attributes.push_back("texturePosition");
  }
  // Here the mean is subtracted from 1 whatever the alpha, so the result equals that of the
  // backdrop display program where alpha is 1.
  fragment.Statement(
      "gl_FragColor.r = gl_FragColor.g = gl_FragColor.b = (1.0 - (rgbColor.r + rgbColor.g + "
      "rgbColor.b)/3.0)");
  fragment.Statement("gl_FragColor.a = rgbColor.a");
  return {"night mode", vertex.Assemble(), fragment.Assemble(), attributes};
}

// Text is drawn as coverage from clipTexture tinted by colorTexture. The order of calls matters:
// maskValue declares maskVal, then the edges and the stencil clip scale it, and the colour is
// computed last.
ProgramText textProgram(bool framebufferFetch) {
  ShaderSource vertex = vertexTemplate();
  sharedVaryings(vertex);
  tileBoxStatements(vertex);
  ShaderSource fragment = fragmentTemplate(framebufferFetch);
  fragment.Function(kImageSampling);
  maskValue(fragment, "maskVal");
  imageEdgeStatements(vertex, fragment, "maskVal");
  fragment.Statement("antiAliasClip(maskVal)");
  // enableSampling chooses between a plain lookup and the tile filter, so glyphs and image masks
  // can go through the same program.
  fragment.Statement(
      "mediump vec4 clipTexel = selectValOnBool(texture2D(clipTexture, clipTexCoord), "
      "imageFilter(clipTexture, clipTexCoord), enableSampling)");
  // The result is premultiplied. Coverage 0.5 with mask 0.4 over red gives (0.2, 0, 0, 0.2). The
  // colour texture's own alpha is ignored, so opacity has to arrive through the mask value.
  fragment.Statement(
      "lResult = (clipTexel.a * maskVal) * vec4(texture2D(colorTexture, colorTexCoord).rgb, 1.0)");
  return templateProgram("text", vertex, fragment,
                         {"position", "backdropTexturePosition", "clipTexturePosition",
                          "imageTileMinX", "imageTileMinY", "imageTileMaxX", "imageTileMaxY",
                          "imageTileDisplayWidth", "imageTileDisplayHeight", "colorIndex",
                          "opacityIndex", "imageEdge"});
}

// Draws image quads, taking the colour from getImageVal and scaling all four components by the
// mask, which treats the texel as premultiplied.
ProgramText imageProgram(bool framebufferFetch) {
  ShaderSource vertex = vertexTemplate();
  sharedVaryings(vertex);
  // Lets quads of one batch choose their texture: 0 reads colorTexture, while another value reads
  // the alpha of secondaryColorTexture as an opaque grey.
  vertex.Statement("samplingUnit = colorSamplerIndex");
  tileBoxStatements(vertex);
  ShaderSource fragment = fragmentTemplate(framebufferFetch);
  fragment.Function(kImageSampling);
  maskValue(fragment, "maskVal");
  imageEdgeStatements(vertex, fragment, "maskVal");
  fragment.Statement("antiAliasClip(maskVal)");
  fragment.Statement("lResult = maskVal * getImageVal()");
  return templateProgram(
      "image", vertex, fragment,
      {"position", "backdropTexturePosition", "clipTexturePosition", "colorTexturePosition",
       "imageMaskTexturePosition", "imageTileMinX", "imageTileMinY", "imageTileMaxX",
       "imageTileMaxY", "imageTileDisplayWidth", "imageTileDisplayHeight", "colorSamplerIndex",
       "hasImageMask", "opacityIndex", "imageEdge"});
}

// Fills and strokes paths, computing the coverage of each fragment from the decoded aaPosition.
// The same shader also serves soft clips, where it outputs bare coverage, and repeated patterns.
ProgramText pathProgram(bool framebufferFetch) {
  ShaderSource vertex = vertexTemplate();
  sharedVaryings(vertex);
  vertex.Function(kPathAntiAliasing);
  // aaCoord and both flags are left unwritten without anti-aliasing, which is why each fragment
  // test on them is guarded by enableAA.
  vertex.Statement("if(enableAA) aaCoord = pathAntiAliasingVertexShader(aaPosition)");
  ShaderSource fragment = fragmentTemplate(framebufferFetch);
  // Full coverage holds when anti-aliasing is off. Thin strokes use the interpolated intensity as
  // it is. On straight fills an x of 0 is the solid core, a positive x fades as 0.5 - x, and a
  // negative one as 2 + x, so -1.5 gives 0.5. On curves y² - 4xz is zero on the curve itself;
  // dividing by the length of its gradient makes it a distance in pixels, so a fragment on the
  // curve gets 0.5 and one half a pixel away gets 0 or 1.
  fragment.Statement("mediump float aaVal = 1.0");
  // A negative attribute belongs to a fringe that straddles its edge (-1
  // on the core's edge, -2 one unit beyond): coverage 2 + x.
  fragment.Statement(
      "if(enableAA) { aaVal = clamp(aaCoord.x, 0.0, 1.0); if(thinstrokeFlag != 0.0) { aaVal = "
      "clamp((aaCoord.x < 0.0) ? 2.0 + aaCoord.x : ((aaCoord.x == 0.0) ? 1.0 : 0.5) - "
      "aaCoord.x, 0.0, 1.0); if(orthogonalFillFlag != "
      "0.0) { highp float bcf = aaCoord.y * aaCoord.y - 4.0 * aaCoord.x * aaCoord.z; aaVal = "
      "clamp(bcf * aaCoord.w / length(vec2(dFdx(bcf), dFdy(bcf))) + 0.5, 0.0, 1.0); } } }");
  // Across a slanted edge such a fringe counts the CPU scan converter's
  // 4 × 4 sample cells instead: a cell counts when its centre is inside or
  // the edge passes through it. s is the distance beyond the edge (the
  // ramp's middle), its gradient the edge's outward normal.
  fragment.Statement(
      "highp vec2 lGrad = -vec2(dFdx(aaCoord.x), dFdy(aaCoord.x)); if(enableAA && "
      "thinstrokeFlag != 0.0 && orthogonalFillFlag == 0.0 && aaCoord.x < -1.0 && "
      "min(abs(lGrad.x), abs(lGrad.y)) > 0.02 * max(abs(lGrad.x), abs(lGrad.y))) { highp float "
      "s = -1.5 - aaCoord.x; highp float reach = (abs(lGrad.x) + abs(lGrad.y)) / 8.0; mediump "
      "float n = 0.0; for (int j = 0; j < 4; ++j) { for (int i = 0; i < 4; ++i) { if (s + "
      "lGrad.x * (float(i) * 0.25 - 0.375) + lGrad.y * (float(j) * 0.25 - 0.375) < reach) n += "
      "1.0; } } aaVal = n / 16.0; }");
  // In the cell count before this, centres lie at ±0.125 and ±0.375 of a pixel, and reach is how
  // far s can change across half a cell, so cells the edge merely touches count too. This alpha is
  // the whole output of a soft clip, without mask or stencil clip; for ordinary drawing the next
  // steps replace lResult.
  fragment.Statement("lResult.a = aaVal");
  maskValue(fragment, "maskVal");
  // Without a semicolon after antiAliasClip, as the macro has its own. A non-premultiplied object
  // keeps its colour and has just its alpha scaled. A pattern is placed by window position, so it
  // does not move with the path: p.xy is the image size and p.zw the step. With size 30 and step
  // 40, x = 35 falls in the gap and is discarded. A negative step puts the gap first, so with -40,
  // x = 5 is discarded and x = 25 reads the image at 15. Dividing by ceil allows for a fractional
  // size in a texture of whole texels.
  fragment.Statement(
      "if(!isSoftClip) { aaVal *= maskVal; antiAliasClip(aaVal) if(isNonPmObject) { mediump vec4 "
      "lTexel = texture2D(colorTexture, colorTexCoord); lResult = vec4(lTexel.rgb, lTexel.a * "
      "aaVal); } else if(isPattern) { highp vec3 lCoord = patternTransformationMatrix * "
      "vec3(gl_FragCoord.xy, 1.0); highp vec4 p = patternParameters; highp float x = "
      "mod(lCoord.x, abs(p.z)); highp float y = mod(lCoord.y, abs(p.w)); highp float sx = "
      "abs(p.z) - p.x; highp float sy = abs(p.w) - p.y; if(p.z >= 0.0) { if(x >= p.x) discard; } "
      "else { if(x < sx) discard; x -= sx; } if(p.w >= 0.0) { if(y >= p.y) discard; } else { "
      "if(y < sy) discard; y -= sy; } lResult = aaVal * texture2D(colorTexture, vec2(x / "
      "ceil(p.x), y / ceil(p.y))); } else { lResult = aaVal * texture2D(colorTexture, "
      "colorTexCoord); } }");
  return templateProgram("path", vertex, fragment,
                         {"position", "aaPosition", "backdropTexturePosition",
                          "clipTexturePosition", "colorTexturePosition", "colorIndex",
                          "opacityIndex"});
}

// Composites a finished layer, read from colorTexture, onto the backdrop. Each level becomes a
// program of its own that holds just the formulas of its modes, and shaderBlendMode chooses among
// them at run time.
ProgramText deferredBlendProgram(std::int32_t level, bool framebufferFetch) {
  ShaderSource vertex = vertexTemplate();
  sharedVaryings(vertex);
  ShaderSource fragment = fragmentTemplate(framebufferFetch);
  fragment.Function(blendFunction(level, framebufferFetch));
  fragment.Statement("mediump vec4 lLayer = texture2D(colorTexture, colorTexCoord)");
  // blend() expects a premultiplied source, so a non-premultiplied layer is multiplied by its
  // alpha first. blenderOpacity applies to the premultiplied branch alone.
  fragment.Statement(
      "if(isNonPmObject) lResult = blend(lLayer.a * vec4(lLayer.rgb, 1.0)); else lResult = "
      "blend(blenderOpacity * lLayer)");
  return templateProgram("deferred blend level " + std::to_string(level), vertex, fragment,
                         {"position", "backdropTexturePosition", "colorTexturePosition"});
}

// Builds one program; on a failure nothing of it is left.
gpuProgram* buildProgram(const ProgramText& text) {
  // Each part is held by a unique_ptr until the program exists, so an exception from any of these
  // constructors destroys the parts already made, in reverse order.
  auto vertex = std::make_unique<gpuShader>(GL_VERTEX_SHADER, text.vertex, text.name);
  auto fragment = std::make_unique<gpuShader>(GL_FRAGMENT_SHADER, text.fragment, text.name);
  auto pair = std::make_unique<gpuShaderPair>(vertex.get(), fragment.get());
  auto program = std::make_unique<gpuProgram>(pair.get(), text.attributes, text.name);
  // Nothing can fail from here on. The program is returned as a raw pointer, and deleteProgram
  // later finds the pair and both shaders through it and deletes them too.
  vertex.release();
  fragment.release();
  pair.release();
  return program.release();
}

}  // namespace

// Writes one if block per mode in the level; a level of 0 or less takes all sixteen. The index in
// kBlendFormulas is the value shaderBlendMode must hold, so the table cannot be reordered on its
// own.
std::string BlendCasesForLevel(std::int32_t level) {
  std::string text;
  for (std::int32_t mode = 0; mode < 16; ++mode) {
    if (level > 0 && !BlendLevelContains(mode, level)) continue;
    // The braces give each formula its own scope, which lets several of them declare a variable
    // named pVal. Mode 0 has an empty formula and so keeps the source colour.
    text += "    if(shaderBlendMode == " + std::to_string(mode) + ") {" + kBlendFormulas[mode] +
            "}\n";
  }
  return text;
}

// The order is a contract with loadShaders, which pairs these texts with its slots by position.
std::vector<ProgramText> ProgramTexts(bool framebufferFetch) {
  return {backdropDisplayProgram(),
          nightModeProgram(framebufferFetch),
          textProgram(framebufferFetch),
          imageProgram(framebufferFetch),
          pathProgram(framebufferFetch),
          deferredBlendProgram(1, framebufferFetch),
          deferredBlendProgram(2, framebufferFetch),
          deferredBlendProgram(3, framebufferFetch)};
}

// Picks the shader variant from what the current context supports, while the overload below lets a
// caller force either one.
void loadShaders(gpuGlobals& globals) { loadShaders(globals, HasFramebufferFetch()); }

void loadShaders(gpuGlobals& globals, bool framebufferFetch) {
  const std::vector<ProgramText> texts = ProgramTexts(framebufferFetch);
  // Must list the slots in the order of ProgramTexts. A new program needs an entry at the same
  // position in both, and one in unloadShaders.
  gpuProgram** slots[] = {&globals.mBackdropDisplayProgram,     &globals.mNightModeProgram,
                          &globals.mTextProgram,                &globals.mImageProgram,
                          &globals.mPathProgram,                &globals.mDeferredBlendLevel1Program,
                          &globals.mDeferredBlendLevel2Program, &globals.mDeferredBlendLevel3Program};
  try {
    // Slots are overwritten without being freed, so programs loaded earlier have to be unloaded
    // first.
    for (std::size_t i = 0; i < texts.size(); ++i) *slots[i] = buildProgram(texts[i]);
  } catch (...) {
    // Frees the programs built before the failure, so a failed load leaves none behind. It visits
    // the slots not reached yet as well, which is why they must be null on entry, including the
    // three set after this block.
    unloadShaders(globals);
    throw;
  }
  // No programs are built for these three slots; drawing with a blend mode has the deferred
  // programs instead.
  globals.mTextBlendProgram = nullptr;
  globals.mImageBlendProgram = nullptr;
  globals.mPathBlendProgram = nullptr;
}

// Takes the slot by reference so that it can null it, which makes a repeated call do nothing.
void deleteProgram(gpuProgram*& slot) {
  if (!slot) return;
  // The pair has to be fetched while the program is still alive, since deleting the program does
  // not delete the pair or its shaders.
  gpuShaderPair* pair = slot->GetShaders();
  delete slot;
  slot = nullptr;
  if (pair) {
    delete pair->GetVertexShader();
    delete pair->GetFragmentShader();
    delete pair;
  }
}

// Empty slots are skipped, so this works after a partial load and can be called twice.
void unloadShaders(gpuGlobals& globals) {
  for (gpuProgram** slot :
       {&globals.mBackdropDisplayProgram, &globals.mTextProgram, &globals.mImageProgram,
        &globals.mPathProgram, &globals.mTextBlendProgram, &globals.mImageBlendProgram,
        &globals.mPathBlendProgram, &globals.mNightModeProgram,
        &globals.mDeferredBlendLevel1Program, &globals.mDeferredBlendLevel2Program,
        &globals.mDeferredBlendLevel3Program}) {
    deleteProgram(*slot);
  }
}

// Makes the GL buffers and textures shared by the drawing code; a GL context must be current.
// destroyRenderResources is its counterpart.
void createRenderResources(gpuRenderResources& resources) {
  std::vector<GLushort> indices;
  indices.reserve(static_cast<std::size_t>(kQuadIndexBufferQuads) * 6);
  for (std::int32_t k = 0; k < kQuadIndexBufferQuads; ++k) {
    // Each quad uses four vertices, and an index is 16 bits wide, so the quad count must not
    // exceed 16384, whose last index is 65535.
    const GLushort base = static_cast<GLushort>(4 * k);
    // Two triangles share the edge between vertices 1 and 2, which suits corners stored in strip
    // order. Quad 1 yields 4, 5, 6, 6, 5, 7.
    for (GLushort offset : {0, 1, 2, 2, 1, 3}) indices.push_back(base + offset);
  }
  GLuint buffers[5] = {};
  // Five names are created together, but just the first gets its data here, since the quad pattern
  // does not change. The others have no storage until something fills them.
  glGenBuffers(5, buffers);
  resources.mQuadIndexBufferId = buffers[0];
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
               indices.data(), GL_STATIC_DRAW);
  // Leaves no index buffer bound, so later code cannot change this one by accident and
  // glDrawElements does not take a client pointer for an offset into it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  resources.mDynamicIndexBufferId = buffers[1];
  resources.mClipBoundsVBO = buffers[2];
  resources.mScreenBoundsVBOs = {buffers[3]};
  resources.mLimitedPassThroughVBO = buffers[4];
  // The textures start empty, at size 0 by 0, and need real dimensions before they are sampled.
  // Nearest filtering keeps a lookup from mixing neighbouring entries. The lists hold raw pointers
  // that destroyRenderResources deletes.
  resources.mMultiColorTextures = {new gpuTexture2D(0, 0, GL_NEAREST, GL_NEAREST,
                                                    GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGB,
                                                    GL_RGB, nullptr)};
  resources.mMultiOpacityTextures = {new gpuTexture2D(0, 0, GL_NEAREST, GL_NEAREST,
                                                      GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                                      GL_ALPHA, GL_ALPHA, nullptr)};
}

// Needs the context the objects were made in, or one sharing with it, to be current, as both the
// texture destructors and glDeleteBuffers work on GL names.
void destroyRenderResources(gpuRenderResources& resources) {
  for (gpuTexture2D* texture : resources.mMultiColorTextures) delete texture;
  for (gpuTexture2D* texture : resources.mMultiOpacityTextures) delete texture;
  resources.mMultiColorTextures.clear();
  resources.mMultiOpacityTextures.clear();
  std::vector<GLuint> buffers = {resources.mQuadIndexBufferId, resources.mDynamicIndexBufferId,
                                 resources.mClipBoundsVBO, resources.mLimitedPassThroughVBO};
  // The screen bounds buffers are a list, so however many it has grown to are deleted with the
  // rest. glDeleteBuffers ignores names that are 0.
  buffers.insert(buffers.end(), resources.mScreenBoundsVBOs.begin(),
                 resources.mScreenBoundsVBOs.end());
  glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  // Resets the whole struct so that no deleted name stays behind, as GL may hand the same numbers
  // out again for other buffers.
  resources = gpuRenderResources();
}

}  // namespace gpu
