/*
 * Builds GLSL text section by section, compiles it into shaders and links these into programs that
 * remember their attribute and uniform locations. A constructor either ends with a usable GL name
 * or throws shader_build_failed or the GL error check's exception. To draw, a caller makes the
 * program current with Use, sets uniforms and attribute arrays by name, calls DrawElements and
 * ends with UseNone. Names the program does not know are passed over silently, so one drawing path
 * can serve program variants with different inputs.
 */
#include "engine/gpu/programs.h"

#include <memory>

#include "engine/gpu/gl_objects.h"

namespace gpu {

// The text builder.

const char* ShaderSource::PrecisionWord(std::int32_t precision) {
  // Any value but the two tested gives highp: 7 reads the same as 2.
  if (precision == kLowp) return "lowp ";
  if (precision == kMediump) return "mediump ";
  return "highp ";
}

void ShaderSource::Attribute(const std::string& name, const std::string& type) {
  attributes += "attribute " + type + " " + name + ";\n";
}

void ShaderSource::Uniform(const std::string& name, const std::string& type,
                           std::int32_t precision) {
  // GLSL ES allows no precision word on bool, so a bool uniform drops it whatever precision was
  // passed.
  uniforms += "uniform " + std::string(type == "bool" ? "" : PrecisionWord(precision)) + type +
              " " + name + ";\n";
}

void ShaderSource::Varying(const std::string& name, const std::string& type,
                           std::int32_t precision) {
  varyings += "varying " + std::string(PrecisionWord(precision)) + type + " " + name + ";\n";
}

void ShaderSource::PreambleLine(const std::string& text) { preamble += text + "\n"; }
void ShaderSource::Function(const std::string& text) { functions += text; }
void ShaderSource::Statement(const std::string& text) { body += text + ";\n"; }

std::string ShaderSource::Assemble() const {
  return preamble + attributes + uniforms + varyings + functions + "void main()\n{\n" + body +
         "}\n";
}

// Shaders and programs.

namespace {

std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The length GL reports counts the closing null, so the buffer has room for it and the loop
  // below trims it along with trailing newlines. A length of 0 gives an empty log.
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

std::string programLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

}  // namespace

gpuShader::gpuShader(GLenum type, const std::string& source, const std::string& name)
    : type_(type) {
  name_ = glCreateShader(type);
  if (name_ == 0) {
    CheckGLError();
    throw shader_build_failed(name + ": the driver made no shader");
  }
  const char* text = source.c_str();
  glShaderSource(name_, 1, &text, nullptr);
  glCompileShader(name_);
  GLint status = 0;
  glGetShaderiv(name_, GL_COMPILE_STATUS, &status);
  if (status == 0) {
    // The log goes away with the shader, so it is read first. A constructor that throws never
    // reaches its destructor, so the name has to be deleted here.
    const std::string log = shaderLog(name_);
    glDeleteShader(name_);
    name_ = 0;
    throw shader_build_failed(name + (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
                              " does not compile: " + log);
  }
}

gpuShader::~gpuShader() {
  if (name_ != 0) glDeleteShader(name_);
}

gpuProgram::gpuProgram(gpuShaderPair* shaders, const std::vector<std::string>& attributes,
                       const std::string& name)
    : shaders_(shaders), label_(name) {
  name_ = glCreateProgram();
  if (name_ == 0) {
    CheckGLError();
    throw shader_build_failed(name + ": the driver made no program");
  }
  if (shaders_ && shaders_->GetVertexShader()) {
    glAttachShader(name_, shaders_->GetVertexShader()->GetName());
  }
  if (shaders_ && shaders_->GetFragmentShader()) {
    glAttachShader(name_, shaders_->GetFragmentShader()->GetName());
  }
  // A binding takes effect only at the next link, hence before glLinkProgram. With position and
  // texturePosition listed, position gets 0 and texturePosition 1. The map keeps the listed number
  // even for an attribute the linked shaders do not use.
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    glBindAttribLocation(name_, static_cast<GLuint>(i), attributes[i].c_str());
    attributes_[attributes[i]] = static_cast<GLint>(i);
  }
  glLinkProgram(name_);
  GLint status = 0;
  glGetProgramiv(name_, GL_LINK_STATUS, &status);
  if (status == 0) {
    const std::string log = programLog(name_);
    glDeleteProgram(name_);
    name_ = 0;
    throw shader_build_failed(name + " does not link: " + log);
  }
}

gpuProgram::~gpuProgram() {
  if (name_ != 0) glDeleteProgram(name_);
}

void gpuProgram::Use() const { glUseProgram(name_); }

void gpuProgram::UseNone() const {
  // Goes by the attribute map, not by what VertexAttribute enabled, so these locations end up off
  // even if other code enabled them.
  for (const auto& [attribute, location] : attributes_) {
    glDisableVertexAttribArray(static_cast<GLuint>(location));
  }
  glUseProgram(0);
}

void gpuProgram::DrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset) const {
  glDrawElements(mode, count, type, offset);
}

GLint gpuProgram::UniformLocation(const std::string& name) {
  auto found = uniforms_.find(name);
  if (found != uniforms_.end()) return found->second;
  const GLint location = glGetUniformLocation(name_, name.c_str());
  // A missing uniform is stored as -1 too, so the driver is asked once per name. Stored locations
  // stay valid because the program is linked only in its constructor.
  uniforms_.emplace(name, location);
  return location;
}

GLint gpuProgram::AttributeLocation(const std::string& name) const {
  auto found = attributes_.find(name);
  return found == attributes_.end() ? -1 : found->second;
}

// glUniform calls write to the program in use, whichever that is, so Use must come first; the same
// holds for the other setters.
void gpuProgram::SetInt(const std::string& name, GLint value) {
  const GLint location = UniformLocation(name);
  if (location != -1) glUniform1i(location, value);
}

void gpuProgram::SetFloat(const std::string& name, GLfloat value) {
  const GLint location = UniformLocation(name);
  if (location != -1) glUniform1f(location, value);
}

void gpuProgram::SetMatrix3(const std::string& name, const GLfloat* matrix) {
  const GLint location = UniformLocation(name);
  // GL ES 2 accepts no transpose flag but GL_FALSE, so the caller has to supply the matrix by
  // columns.
  if (location != -1) glUniformMatrix3fv(location, 1, GL_FALSE, matrix);
}

void gpuProgram::SetVec4(const std::string& name, const GLfloat* values) {
  const GLint location = UniformLocation(name);
  if (location != -1) glUniform4fv(location, 1, values);
}

void gpuProgram::SetIVec4(const std::string& name, const GLint* values) {
  const GLint location = UniformLocation(name);
  if (location != -1) glUniform4iv(location, 1, values);
}

void gpuProgram::VertexAttribute(const std::string& name, GLint size, GLenum type,
                                 GLsizei stride, std::size_t offset) const {
  const GLint location = AttributeLocation(name);
  // The cast below would turn -1 into a huge index, which GL answers with an error.
  if (location < 0) return;
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  // With a buffer bound to GL_ARRAY_BUFFER the last argument is a byte offset into it. The call
  // records that buffer, so it must be bound beforehand.
  glVertexAttribPointer(static_cast<GLuint>(location), size, type, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offset));
}

bool BlendLevelContains(std::int32_t blendMode, std::int32_t level) {
  switch (level) {
    case 0:
      return true;
    case 1:
      // Mode 5 passes all three tests; 7 falls within 6 to 9 and 12 fails the first, which leaves
      // them to levels 2 and 3.
      return blendMode < 12 && blendMode != 3 && !(blendMode >= 6 && blendMode <= 9);
    case 2:
      return blendMode == 3 || (blendMode >= 6 && blendMode <= 9);
    case 3:
      return blendMode >= 12 && blendMode <= 15;
    default:
      return false;
  }
}

}  // namespace gpu
