// GLSL ES programs of the GPU back end: the source-text builder, shaders,
// linked programs with their cached locations and uniform setters, the
// grouping of blend modes into the deferred-blend programs, and the program
// slots and shared buffers every paint uses.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"

namespace gpu {

class gpuTexture2D;

// A shader that does not compile or a program that does not link: the
// program's name and the driver's log in the message.
class shader_build_failed : public mvk::unknown {
 public:
  explicit shader_build_failed(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Precision words of the builder.
enum Precision : std::int32_t { kLowp = 0, kMediump = 1, kHighp = 2 };

// Shader source text in six sections, joined by Assemble.
struct ShaderSource {
  std::string attributes;
  std::string uniforms;
  std::string varyings;
  std::string preamble;
  std::string body;
  std::string functions;

  void Attribute(const std::string& name, const std::string& type);
  void Uniform(const std::string& name, const std::string& type, std::int32_t precision);
  void Varying(const std::string& name, const std::string& type, std::int32_t precision);
  void PreambleLine(const std::string& text);
  void Function(const std::string& text);
  void Statement(const std::string& text);
  // preamble, attributes, uniforms, varyings, functions, then main with the
  // body.
  std::string Assemble() const;

  static const char* PrecisionWord(std::int32_t precision);
};

class gpuShader {
 public:
  // Compiles the source; a failed compile throws shader_build_failed with
  // name and the driver's log; a GL failure to make the shader the GL
  // error check's exception.
  gpuShader(GLenum type, const std::string& source, const std::string& name = "shader");
  virtual ~gpuShader();
  gpuShader(const gpuShader&) = delete;
  gpuShader& operator=(const gpuShader&) = delete;
  GLuint GetName() const { return name_; }
  GLenum GetType() const { return type_; }

 private:
  GLuint name_ = 0;
  GLenum type_ = 0;
};

// Vertex and fragment shader of a program; owns neither.
class gpuShaderPair {
 public:
  gpuShaderPair(gpuShader* vertex, gpuShader* fragment) : vertex_(vertex), fragment_(fragment) {}
  virtual ~gpuShaderPair() = default;
  gpuShader* GetVertexShader() const { return vertex_; }
  gpuShader* GetFragmentShader() const { return fragment_; }

 private:
  gpuShader* vertex_;
  gpuShader* fragment_;
};

class gpuProgram {
 public:
  // Links the pair with attribute i of the list bound to location i; a
  // failed link throws shader_build_failed with name and the log. Does not
  // own the pair.
  gpuProgram(gpuShaderPair* shaders, const std::vector<std::string>& attributes,
             const std::string& name = "program");
  virtual ~gpuProgram();
  gpuProgram(const gpuProgram&) = delete;
  gpuProgram& operator=(const gpuProgram&) = delete;

  void Use() const;
  // Disables every attribute array of the program, then program 0.
  void UseNone() const;
  void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset) const;

  // Cached after the first lookup, -1 included.
  GLint UniformLocation(const std::string& name);
  // -1 for a name that is not an attribute of the program.
  GLint AttributeLocation(const std::string& name) const;

  // Each does nothing when the program does not use the uniform.
  void SetInt(const std::string& name, GLint value);
  void SetBool(const std::string& name, bool value) { SetInt(name, value ? 1 : 0); }
  void SetFloat(const std::string& name, GLfloat value);
  void SetMatrix3(const std::string& name, const GLfloat* matrix);  // column-major
  void SetVec4(const std::string& name, const GLfloat* values);
  void SetIVec4(const std::string& name, const GLint* values);
  // Enables and points the attribute array; nothing for a name that is not
  // an attribute of the program.
  void VertexAttribute(const std::string& name, GLint size, GLenum type, GLsizei stride,
                       std::size_t offset) const;

  GLuint GetName() const { return name_; }
  gpuShaderPair* GetShaders() const { return shaders_; }
  const std::string& GetLabel() const { return label_; }

 private:
  std::map<std::string, GLint> attributes_;
  std::map<std::string, GLint> uniforms_;
  GLuint name_ = 0;
  gpuShaderPair* shaders_;
  std::string label_;
};

// Whether the blend mode's formula belongs to the level's program: 0 every
// mode, 1 the simple separable modes (0, 1, 2, 4, 5, 10, 11), 2 the
// conditional separable modes (3, 6 to 9), 3 the non-separable (12 to 15).
bool BlendLevelContains(std::int32_t blendMode, std::int32_t level);

// The program slots every paint draws with; the three blend-program slots
// of text, images and paths stay empty (blend modes go through the
// deferred-blend programs).
struct gpuGlobals {
  gpuProgram* mBackdropDisplayProgram = nullptr;
  gpuProgram* mTextProgram = nullptr;
  gpuProgram* mImageProgram = nullptr;
  gpuProgram* mPathProgram = nullptr;
  gpuProgram* mTextBlendProgram = nullptr;
  gpuProgram* mImageBlendProgram = nullptr;
  gpuProgram* mPathBlendProgram = nullptr;
  gpuProgram* mNightModeProgram = nullptr;
  gpuProgram* mDeferredBlendLevel1Program = nullptr;
  gpuProgram* mDeferredBlendLevel2Program = nullptr;
  gpuProgram* mDeferredBlendLevel3Program = nullptr;
};

// The quads one shared index buffer holds; no quad batch passes it.
inline constexpr std::int32_t kQuadIndexBufferQuads = 10240;

// Buffers and palette textures shared by every paint.
struct gpuRenderResources {
  GLuint mQuadIndexBufferId = 0;
  GLuint mDynamicIndexBufferId = 0;
  GLuint mClipBoundsVBO = 0;
  std::vector<GLuint> mScreenBoundsVBOs;
  GLuint mLimitedPassThroughVBO = 0;
  std::vector<gpuTexture2D*> mMultiColorTextures;
  std::vector<gpuTexture2D*> mMultiOpacityTextures;
};

// The shader programs' GLSL text, by program, for the driver's answer on
// framebuffer fetch.
struct ProgramText {
  std::string name;
  std::string vertex;
  std::string fragment;
  std::vector<std::string> attributes;
};
std::vector<ProgramText> ProgramTexts(bool framebufferFetch);
// The mode cases of the blend function for a level (0: every mode).
std::string BlendCasesForLevel(std::int32_t level);

// Builds, compiles and links every program into its slot (the framebuffer
// fetch variants when the probe answers yes); throws what the compile or
// link throws, leaving no program behind.
void loadShaders(gpuGlobals& globals);
void loadShaders(gpuGlobals& globals, bool framebufferFetch);
// Deletes every program with its shaders and pair; slots become empty.
void unloadShaders(gpuGlobals& globals);
void deleteProgram(gpuProgram*& slot);

// The shared resources: the quad index buffer (10,240 quads of six 16-bit
// indices 4k, 4k+1, 4k+2, 4k+2, 4k+1, 4k+3), the other buffer names, and a
// colour (RGB) and an opacity (alpha) palette texture of 0 × 0.
void createRenderResources(gpuRenderResources& resources);
void destroyRenderResources(gpuRenderResources& resources);

}  // namespace gpu
