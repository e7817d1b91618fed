#include "pods/esign/zfk_esign_models.h"

#include <gtest/gtest.h>

namespace pods {
namespace {
TEST(ESignModels, Placeholder) { EXPECT_FALSE(ZFKESignModels().empty()); }
}  // namespace
}  // namespace pods
