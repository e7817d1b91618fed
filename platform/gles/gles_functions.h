// Every function of EGL and of OpenGL ES 2.0 as their headers declare it:
// F(return type, name, (parameters), (arguments)). Written by
// scripts/gen-gles-functions.py from the installed headers.
#pragma once

// clang-format off
#define FOLIVO_EGL_FUNCTIONS(F) \
  F(EGLBoolean, eglChooseConfig, (EGLDisplay dpy, const EGLint *attrib_list, EGLConfig *configs, EGLint config_size, EGLint *num_config), (dpy, attrib_list, configs, config_size, num_config)) \
  F(EGLBoolean, eglCopyBuffers, (EGLDisplay dpy, EGLSurface surface, EGLNativePixmapType target), (dpy, surface, target)) \
  F(EGLContext, eglCreateContext, (EGLDisplay dpy, EGLConfig config, EGLContext share_context, const EGLint *attrib_list), (dpy, config, share_context, attrib_list)) \
  F(EGLSurface, eglCreatePbufferSurface, (EGLDisplay dpy, EGLConfig config, const EGLint *attrib_list), (dpy, config, attrib_list)) \
  F(EGLSurface, eglCreatePixmapSurface, (EGLDisplay dpy, EGLConfig config, EGLNativePixmapType pixmap, const EGLint *attrib_list), (dpy, config, pixmap, attrib_list)) \
  F(EGLSurface, eglCreateWindowSurface, (EGLDisplay dpy, EGLConfig config, EGLNativeWindowType win, const EGLint *attrib_list), (dpy, config, win, attrib_list)) \
  F(EGLBoolean, eglDestroyContext, (EGLDisplay dpy, EGLContext ctx), (dpy, ctx)) \
  F(EGLBoolean, eglDestroySurface, (EGLDisplay dpy, EGLSurface surface), (dpy, surface)) \
  F(EGLBoolean, eglGetConfigAttrib, (EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint *value), (dpy, config, attribute, value)) \
  F(EGLBoolean, eglGetConfigs, (EGLDisplay dpy, EGLConfig *configs, EGLint config_size, EGLint *num_config), (dpy, configs, config_size, num_config)) \
  F(EGLDisplay, eglGetCurrentDisplay, (), ()) \
  F(EGLSurface, eglGetCurrentSurface, (EGLint readdraw), (readdraw)) \
  F(EGLDisplay, eglGetDisplay, (EGLNativeDisplayType display_id), (display_id)) \
  F(EGLint, eglGetError, (), ()) \
  F(__eglMustCastToProperFunctionPointerType, eglGetProcAddress, (const char *procname), (procname)) \
  F(EGLBoolean, eglInitialize, (EGLDisplay dpy, EGLint *major, EGLint *minor), (dpy, major, minor)) \
  F(EGLBoolean, eglMakeCurrent, (EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx), (dpy, draw, read, ctx)) \
  F(EGLBoolean, eglQueryContext, (EGLDisplay dpy, EGLContext ctx, EGLint attribute, EGLint *value), (dpy, ctx, attribute, value)) \
  F(const char *, eglQueryString, (EGLDisplay dpy, EGLint name), (dpy, name)) \
  F(EGLBoolean, eglQuerySurface, (EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint *value), (dpy, surface, attribute, value)) \
  F(EGLBoolean, eglSwapBuffers, (EGLDisplay dpy, EGLSurface surface), (dpy, surface)) \
  F(EGLBoolean, eglTerminate, (EGLDisplay dpy), (dpy)) \
  F(EGLBoolean, eglWaitGL, (), ()) \
  F(EGLBoolean, eglWaitNative, (EGLint engine), (engine)) \
  F(EGLBoolean, eglBindTexImage, (EGLDisplay dpy, EGLSurface surface, EGLint buffer), (dpy, surface, buffer)) \
  F(EGLBoolean, eglReleaseTexImage, (EGLDisplay dpy, EGLSurface surface, EGLint buffer), (dpy, surface, buffer)) \
  F(EGLBoolean, eglSurfaceAttrib, (EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value), (dpy, surface, attribute, value)) \
  F(EGLBoolean, eglSwapInterval, (EGLDisplay dpy, EGLint interval), (dpy, interval)) \
  F(EGLBoolean, eglBindAPI, (EGLenum api), (api)) \
  F(EGLenum, eglQueryAPI, (), ()) \
  F(EGLSurface, eglCreatePbufferFromClientBuffer, (EGLDisplay dpy, EGLenum buftype, EGLClientBuffer buffer, EGLConfig config, const EGLint *attrib_list), (dpy, buftype, buffer, config, attrib_list)) \
  F(EGLBoolean, eglReleaseThread, (), ()) \
  F(EGLBoolean, eglWaitClient, (), ()) \
  F(EGLContext, eglGetCurrentContext, (), ()) \
  F(EGLSync, eglCreateSync, (EGLDisplay dpy, EGLenum type, const EGLAttrib *attrib_list), (dpy, type, attrib_list)) \
  F(EGLBoolean, eglDestroySync, (EGLDisplay dpy, EGLSync sync), (dpy, sync)) \
  F(EGLint, eglClientWaitSync, (EGLDisplay dpy, EGLSync sync, EGLint flags, EGLTime timeout), (dpy, sync, flags, timeout)) \
  F(EGLBoolean, eglGetSyncAttrib, (EGLDisplay dpy, EGLSync sync, EGLint attribute, EGLAttrib *value), (dpy, sync, attribute, value)) \
  F(EGLImage, eglCreateImage, (EGLDisplay dpy, EGLContext ctx, EGLenum target, EGLClientBuffer buffer, const EGLAttrib *attrib_list), (dpy, ctx, target, buffer, attrib_list)) \
  F(EGLBoolean, eglDestroyImage, (EGLDisplay dpy, EGLImage image), (dpy, image)) \
  F(EGLDisplay, eglGetPlatformDisplay, (EGLenum platform, void *native_display, const EGLAttrib *attrib_list), (platform, native_display, attrib_list)) \
  F(EGLSurface, eglCreatePlatformWindowSurface, (EGLDisplay dpy, EGLConfig config, void *native_window, const EGLAttrib *attrib_list), (dpy, config, native_window, attrib_list)) \
  F(EGLSurface, eglCreatePlatformPixmapSurface, (EGLDisplay dpy, EGLConfig config, void *native_pixmap, const EGLAttrib *attrib_list), (dpy, config, native_pixmap, attrib_list)) \
  F(EGLBoolean, eglWaitSync, (EGLDisplay dpy, EGLSync sync, EGLint flags), (dpy, sync, flags))

// The same scheme for OpenGL ES: the user passes a macro F, which is expanded once per function.
// Parameters and arguments are parenthesised so that their commas stay inside one macro argument;
// for glClear, F gets void, glClear, (GLbitfield mask) and (mask), enough to write a declaration
// and a forwarding call. Functions without parameters, such as glFlush, pass () twice. Nothing
// separates the entries, so F has to supply its own semicolons. Every line but the last ends in a
// backslash, and a // comment between them would swallow the rest of the list.
#define FOLIVO_GLES_FUNCTIONS(F) \
  F(void, glActiveTexture, (GLenum texture), (texture)) \
  F(void, glAttachShader, (GLuint program, GLuint shader), (program, shader)) \
  F(void, glBindAttribLocation, (GLuint program, GLuint index, const GLchar *name), (program, index, name)) \
  F(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer)) \
  F(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer)) \
  F(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
  F(void, glBindTexture, (GLenum target, GLuint texture), (target, texture)) \
  F(void, glBlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
  F(void, glBlendEquation, (GLenum mode), (mode)) \
  F(void, glBlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha)) \
  F(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor)) \
  F(void, glBlendFuncSeparate, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha), (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha)) \
  F(void, glBufferData, (GLenum target, GLsizeiptr size, const void *data, GLenum usage), (target, size, data, usage)) \
  F(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void *data), (target, offset, size, data)) \
  F(GLenum, glCheckFramebufferStatus, (GLenum target), (target)) \
  F(void, glClear, (GLbitfield mask), (mask)) \
  F(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
  F(void, glClearDepthf, (GLfloat d), (d)) \
  F(void, glClearStencil, (GLint s), (s)) \
  F(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha)) \
  F(void, glCompileShader, (GLuint shader), (shader)) \
  F(void, glCompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void *data), (target, level, internalformat, width, height, border, imageSize, data)) \
  F(void, glCompressedTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void *data), (target, level, xoffset, yoffset, width, height, format, imageSize, data)) \
  F(void, glCopyTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border), (target, level, internalformat, x, y, width, height, border)) \
  F(void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height)) \
  F(GLuint, glCreateProgram, (), ()) \
  F(GLuint, glCreateShader, (GLenum type), (type)) \
  F(void, glCullFace, (GLenum mode), (mode)) \
  F(void, glDeleteBuffers, (GLsizei n, const GLuint *buffers), (n, buffers)) \
  F(void, glDeleteFramebuffers, (GLsizei n, const GLuint *framebuffers), (n, framebuffers)) \
  F(void, glDeleteProgram, (GLuint program), (program)) \
  F(void, glDeleteRenderbuffers, (GLsizei n, const GLuint *renderbuffers), (n, renderbuffers)) \
  F(void, glDeleteShader, (GLuint shader), (shader)) \
  F(void, glDeleteTextures, (GLsizei n, const GLuint *textures), (n, textures)) \
  F(void, glDepthFunc, (GLenum func), (func)) \
  F(void, glDepthMask, (GLboolean flag), (flag)) \
  F(void, glDepthRangef, (GLfloat n, GLfloat f), (n, f)) \
  F(void, glDetachShader, (GLuint program, GLuint shader), (program, shader)) \
  F(void, glDisable, (GLenum cap), (cap)) \
  F(void, glDisableVertexAttribArray, (GLuint index), (index)) \
  F(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count)) \
  F(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void *indices), (mode, count, type, indices)) \
  F(void, glEnable, (GLenum cap), (cap)) \
  F(void, glEnableVertexAttribArray, (GLuint index), (index)) \
  F(void, glFinish, (), ()) \
  F(void, glFlush, (), ()) \
  F(void, glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer), (target, attachment, renderbuffertarget, renderbuffer)) \
  F(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level)) \
  F(void, glFrontFace, (GLenum mode), (mode)) \
  F(void, glGenBuffers, (GLsizei n, GLuint *buffers), (n, buffers)) \
  F(void, glGenerateMipmap, (GLenum target), (target)) \
  F(void, glGenFramebuffers, (GLsizei n, GLuint *framebuffers), (n, framebuffers)) \
  F(void, glGenRenderbuffers, (GLsizei n, GLuint *renderbuffers), (n, renderbuffers)) \
  F(void, glGenTextures, (GLsizei n, GLuint *textures), (n, textures)) \
  F(void, glGetActiveAttrib, (GLuint program, GLuint index, GLsizei bufSize, GLsizei *length, GLint *size, GLenum *type, GLchar *name), (program, index, bufSize, length, size, type, name)) \
  F(void, glGetActiveUniform, (GLuint program, GLuint index, GLsizei bufSize, GLsizei *length, GLint *size, GLenum *type, GLchar *name), (program, index, bufSize, length, size, type, name)) \
  F(void, glGetAttachedShaders, (GLuint program, GLsizei maxCount, GLsizei *count, GLuint *shaders), (program, maxCount, count, shaders)) \
  F(GLint, glGetAttribLocation, (GLuint program, const GLchar *name), (program, name)) \
  F(void, glGetBooleanv, (GLenum pname, GLboolean *data), (pname, data)) \
  F(void, glGetBufferParameteriv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
  F(GLenum, glGetError, (), ()) \
  F(void, glGetFloatv, (GLenum pname, GLfloat *data), (pname, data)) \
  F(void, glGetFramebufferAttachmentParameteriv, (GLenum target, GLenum attachment, GLenum pname, GLint *params), (target, attachment, pname, params)) \
  F(void, glGetIntegerv, (GLenum pname, GLint *data), (pname, data)) \
  F(void, glGetProgramiv, (GLuint program, GLenum pname, GLint *params), (program, pname, params)) \
  F(void, glGetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei *length, GLchar *infoLog), (program, bufSize, length, infoLog)) \
  F(void, glGetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
  F(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint *params), (shader, pname, params)) \
  F(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *infoLog), (shader, bufSize, length, infoLog)) \
  F(void, glGetShaderPrecisionFormat, (GLenum shadertype, GLenum precisiontype, GLint *range, GLint *precision), (shadertype, precisiontype, range, precision)) \
  F(void, glGetShaderSource, (GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *source), (shader, bufSize, length, source)) \
  F(const GLubyte *, glGetString, (GLenum name), (name)) \
  F(void, glGetTexParameterfv, (GLenum target, GLenum pname, GLfloat *params), (target, pname, params)) \
  F(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint *params), (target, pname, params)) \
  F(void, glGetUniformfv, (GLuint program, GLint location, GLfloat *params), (program, location, params)) \
  F(void, glGetUniformiv, (GLuint program, GLint location, GLint *params), (program, location, params)) \
  F(GLint, glGetUniformLocation, (GLuint program, const GLchar *name), (program, name)) \
  F(void, glGetVertexAttribfv, (GLuint index, GLenum pname, GLfloat *params), (index, pname, params)) \
  F(void, glGetVertexAttribiv, (GLuint index, GLenum pname, GLint *params), (index, pname, params)) \
  F(void, glGetVertexAttribPointerv, (GLuint index, GLenum pname, void **pointer), (index, pname, pointer)) \
  F(void, glHint, (GLenum target, GLenum mode), (target, mode)) \
  F(GLboolean, glIsBuffer, (GLuint buffer), (buffer)) \
  F(GLboolean, glIsEnabled, (GLenum cap), (cap)) \
  F(GLboolean, glIsFramebuffer, (GLuint framebuffer), (framebuffer)) \
  F(GLboolean, glIsProgram, (GLuint program), (program)) \
  F(GLboolean, glIsRenderbuffer, (GLuint renderbuffer), (renderbuffer)) \
  F(GLboolean, glIsShader, (GLuint shader), (shader)) \
  F(GLboolean, glIsTexture, (GLuint texture), (texture)) \
  F(void, glLineWidth, (GLfloat width), (width)) \
  F(void, glLinkProgram, (GLuint program), (program)) \
  F(void, glPixelStorei, (GLenum pname, GLint param), (pname, param)) \
  F(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units)) \
  F(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels), (x, y, width, height, format, type, pixels)) \
  F(void, glReleaseShaderCompiler, (), ()) \
  F(void, glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), (target, internalformat, width, height)) \
  F(void, glSampleCoverage, (GLfloat value, GLboolean invert), (value, invert)) \
  F(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
  F(void, glShaderBinary, (GLsizei count, const GLuint *shaders, GLenum binaryFormat, const void *binary, GLsizei length), (count, shaders, binaryFormat, binary, length)) \
  F(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar *const*string, const GLint *length), (shader, count, string, length)) \
  F(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask)) \
  F(void, glStencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask), (face, func, ref, mask)) \
  F(void, glStencilMask, (GLuint mask), (mask)) \
  F(void, glStencilMaskSeparate, (GLenum face, GLuint mask), (face, mask)) \
  F(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass)) \
  F(void, glStencilOpSeparate, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass), (face, sfail, dpfail, dppass)) \
  F(void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void *pixels), (target, level, internalformat, width, height, border, format, type, pixels)) \
  F(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
  F(void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat *params), (target, pname, params)) \
  F(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
  F(void, glTexParameteriv, (GLenum target, GLenum pname, const GLint *params), (target, pname, params)) \
  F(void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels)) \
  F(void, glUniform1f, (GLint location, GLfloat v0), (location, v0)) \
  F(void, glUniform1fv, (GLint location, GLsizei count, const GLfloat *value), (location, count, value)) \
  F(void, glUniform1i, (GLint location, GLint v0), (location, v0)) \
  F(void, glUniform1iv, (GLint location, GLsizei count, const GLint *value), (location, count, value)) \
  F(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1)) \
  F(void, glUniform2fv, (GLint location, GLsizei count, const GLfloat *value), (location, count, value)) \
  F(void, glUniform2i, (GLint location, GLint v0, GLint v1), (location, v0, v1)) \
  F(void, glUniform2iv, (GLint location, GLsizei count, const GLint *value), (location, count, value)) \
  F(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2)) \
  F(void, glUniform3fv, (GLint location, GLsizei count, const GLfloat *value), (location, count, value)) \
  F(void, glUniform3i, (GLint location, GLint v0, GLint v1, GLint v2), (location, v0, v1, v2)) \
  F(void, glUniform3iv, (GLint location, GLsizei count, const GLint *value), (location, count, value)) \
  F(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), (location, v0, v1, v2, v3)) \
  F(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat *value), (location, count, value)) \
  F(void, glUniform4i, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3), (location, v0, v1, v2, v3)) \
  F(void, glUniform4iv, (GLint location, GLsizei count, const GLint *value), (location, count, value)) \
  F(void, glUniformMatrix2fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value), (location, count, transpose, value)) \
  F(void, glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value), (location, count, transpose, value)) \
  F(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value), (location, count, transpose, value)) \
  F(void, glUseProgram, (GLuint program), (program)) \
  F(void, glValidateProgram, (GLuint program), (program)) \
  F(void, glVertexAttrib1f, (GLuint index, GLfloat x), (index, x)) \
  F(void, glVertexAttrib1fv, (GLuint index, const GLfloat *v), (index, v)) \
  F(void, glVertexAttrib2f, (GLuint index, GLfloat x, GLfloat y), (index, x, y)) \
  F(void, glVertexAttrib2fv, (GLuint index, const GLfloat *v), (index, v)) \
  F(void, glVertexAttrib3f, (GLuint index, GLfloat x, GLfloat y, GLfloat z), (index, x, y, z)) \
  F(void, glVertexAttrib3fv, (GLuint index, const GLfloat *v), (index, v)) \
  F(void, glVertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (index, x, y, z, w)) \
  F(void, glVertexAttrib4fv, (GLuint index, const GLfloat *v), (index, v)) \
  F(void, glVertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer), (index, size, type, normalized, stride, pointer)) \
  F(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
// clang-format on
