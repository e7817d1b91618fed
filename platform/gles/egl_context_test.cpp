/*
 * Checks that a context can be made, drawn with, released and used beside another thread's
 * context, and that every way of having no context gives its reason. The fixture tests use the
 * context_ that GlesTest provides, while the plain tests make their own or load library tables.
 * Some tests change state of the whole process, namely the context switch and the loaded library
 * tables, and put it back before they end so that later tests still find a working GPU path.
 */
#include "platform/gles/egl_context.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/gles/gles_library.h"
#include "platform/gles/gles_test_support.h"

namespace platform::gles {
namespace {

using EglContextTest = GlesTest;

// glGetString answers null when no context is current, so a version string also shows that GL
// calls reach the context. OpenGL ES versions begin with "OpenGL ES", where desktop OpenGL begins
// with the number.
TEST_F(EglContextTest, IsCurrentAndSpeaksOpenGlEs) {
  EXPECT_TRUE(context_->isCurrent());
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::strncmp(version, "OpenGL ES", 9), 0) << version;
}

TEST_F(EglContextTest, DrawsIntoATextureFramebufferThatReadsBack) {
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Null pixels allocate the 4 x 4 storage without filling it; the clear below gives it its
  // contents.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::uint8_t pixel[4] = {};
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  // Half of 255 is 127.5, which a driver may store as 127 or 128, hence the tolerance of 1. The
  // other channels are exactly 0 or 1 and must come back exact.
  EXPECT_NEAR(pixel[1], 128, 1);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_EQ(pixel[3], 255);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  // glGetError reports errors recorded earlier too, so this one check covers the calls of the
  // whole test.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(EglContextTest, ReleasedAndMadeCurrentAgain) {
  // Releasing only detaches the context from the thread; it stays alive and can be made current
  // again.
  context_->releaseCurrent();
  EXPECT_FALSE(context_->isCurrent());
  ASSERT_TRUE(context_->makeCurrent());
  EXPECT_TRUE(context_->isCurrent());
}

// Each thread makes its own context current; the display is shared.
TEST_F(EglContextTest, AnotherThreadGetsAContextOfItsOwn) {
  bool madeCurrent = false;
  std::thread worker([&] {
    // The worker's context is destroyed at the end of the lambda, on the thread where it is
    // current. The flag carries the result out and is read only after join, so it needs no lock.
    auto other = EglContext::create();
    madeCurrent = other && other->isCurrent();
  });
  worker.join();
  EXPECT_TRUE(madeCurrent);
  // Neither making nor destroying the worker's context may disturb the one current on this thread.
  EXPECT_TRUE(context_->isCurrent());
}

TEST(EglContextSwitch, SwitchedOffGivesNoContextAndSaysWhy) {
  setContextsEnabled(false);
  std::string why;
  // The checks up to the restoring call are EXPECT and not ASSERT: an early return would leave
  // contexts switched off for the tests that follow.
  EXPECT_EQ(EglContext::create(&why), nullptr);
  EXPECT_EQ(why, "GPU switched off");
  setContextsEnabled(true);
  EXPECT_TRUE(contextsEnabled());
}

// Loads into local tables, so the tables the process draws with are not touched.
TEST(GlesLibrary, TheInstalledLibrariesHaveEveryFunction) {
  EglLibrary egl;
  GlesLibrary gles;
  std::string error;
  ASSERT_TRUE(LibraryTable<EglLibrary>::load(kEglSoname, &bindEglLibrary, egl, error)) << error;
  ASSERT_TRUE(LibraryTable<GlesLibrary>::load(kGlesSoname, &bindGlesLibrary, gles, error)) << error;
  EXPECT_NE(egl.eglGetDisplay, nullptr);
  EXPECT_NE(egl.eglWaitNative, nullptr);
  EXPECT_NE(gles.glClear, nullptr);
  EXPECT_NE(gles.glViewport, nullptr);
}

TEST(GlesLibrary, AMissingLibraryOrFunctionIsAnErrorAndAnEmptyTable) {
  // A small library of the C library's has none of the functions: the
  // first one missing is named.
  for (const auto& [soname, why] : {std::pair<std::string, std::string>{
                                        "libfolivo-no-such-egl.so.1", "libfolivo-no-such-egl.so.1"},
                                    {"libanl.so.1", "libanl.so.1: no symbol eglChooseConfig"}}) {
    // A new table for each case, so that the null check at the end cannot pass or fail because of
    // the case before.
    EglLibrary table;
    std::string error;
    EXPECT_FALSE(LibraryTable<EglLibrary>::load(soname, &bindEglLibrary, table, error)) << soname;
    // Only a part of the message is compared, since the text around the name of a missing library
    // comes from the system's loader. The symbol named is the first entry of the EGL list in
    // gles_functions.h, so a change of that list's order changes the expected text.
    EXPECT_NE(error.find(why), std::string::npos) << error;
    // A failed load must leave no pointers behind that a caller could take for a usable table.
    EXPECT_EQ(table.eglGetDisplay, nullptr);
  }
  // Another such library: one already opened counts as loaded at start in
  // the sanitizer builds.
  GlesLibrary table;
  std::string error;
  EXPECT_FALSE(LibraryTable<GlesLibrary>::load("libutil.so.1", &bindGlesLibrary, table, error));
  // glActiveTexture is the first entry of the OpenGL ES list, as eglChooseConfig is of the EGL
  // one.
  EXPECT_NE(error.find("libutil.so.1: no symbol glActiveTexture"), std::string::npos) << error;
  EXPECT_EQ(table.glClear, nullptr);
}

// Without either library no context is made, and the reason is the
// loader's; with both again, a context draws.
TEST(GlesLibrary, WithoutEitherLibraryNoContextIsMade) {
  preferSoftwareRenderer();
  // Expects create to fail with the missing library's name in the reason, then loads both real
  // libraries again. Because of that restoring, the second case below fails for the OpenGL ES
  // library alone and not for the EGL one left over from the first.
  const auto noContext = [](const std::string& missing) {
    std::string why;
    EXPECT_EQ(EglContext::create(&why), nullptr) << missing;
    EXPECT_NE(why.find(missing), std::string::npos) << why;
    eglLibraryTable().reloadForTesting(kEglSoname);
    glesLibraryTable().reloadForTesting(kGlesSoname);
  };
  eglLibraryTable().reloadForTesting("libfolivo-no-such-egl.so.1");
  noContext("libfolivo-no-such-egl.so.1");
  glesLibraryTable().reloadForTesting("libfolivo-no-such-gles.so.2");
  noContext("libfolivo-no-such-gles.so.2");
  EXPECT_EQ(glesLibrariesError(), "");
  std::string why;
  const std::unique_ptr<EglContext> context = EglContext::create(&why);
  // A machine without a usable driver skips the rest, unless gpuRequired says that a context must
  // be had; then the missing context is a failure.
  if (!context && !gpuRequired()) GTEST_SKIP() << "no OpenGL ES context: " << why;
  ASSERT_NE(context, nullptr) << why;
  EXPECT_TRUE(context->isCurrent());
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  EXPECT_TRUE(eglInProcess());
}

}  // namespace
}  // namespace platform::gles
