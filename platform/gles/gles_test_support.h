// The fixture of tests that draw with OpenGL ES: a context current on the
// test's thread, on Mesa's software renderer. Without an EGL display the
// test is skipped, unless FOLIVO_REQUIRE_GPU=1 (CI) makes that a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/gles/egl_context.h"

namespace platform::gles {

// Asks Mesa for llvmpipe unless the environment chose already; must run
// before the first EGL call of the process.
inline void preferSoftwareRenderer() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "true", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
}

inline bool gpuRequired() {
  const char* value = std::getenv("FOLIVO_REQUIRE_GPU");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

class GlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    preferSoftwareRenderer();
    std::string why;
    context_ = EglContext::create(&why);
    if (!context_) {
      if (gpuRequired()) {
        FAIL() << "no OpenGL ES context: " << why;
      } else {
        GTEST_SKIP() << "no OpenGL ES context: " << why;
      }
    }
  }
  void TearDown() override { context_.reset(); }

  std::unique_ptr<EglContext> context_;
};

}  // namespace platform::gles
