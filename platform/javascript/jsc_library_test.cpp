#include "platform/javascript/jsc_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/javascript/context.h"

namespace platform::javascript {
namespace {

TEST(JscLibrary, TheInstalledLibraryHasEveryFunction) {
  JscLibrary table;
  std::string error;
  ASSERT_TRUE(LibraryTable<JscLibrary>::load(kJscSoname, &BindJscLibrary, table, error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_NE(table.jsc_context_new, nullptr);
  EXPECT_NE(table.JSContextGroupSetExecutionTimeLimit, nullptr);
  // GLib's functions come from the engine's own dependencies.
  EXPECT_NE(table.g_object_unref, nullptr);
  ASSERT_NE(LoadJscLibrary(), nullptr) << JscLibraryTable().error();
}

TEST(JscLibrary, AMissingLibraryOrFunctionIsAnErrorAndAnEmptyTable) {
  struct Case {
    const char* soname;
    const char* error;
  };
  // A small library of the C library's, never linked with the program, has
  // none of the engine's functions: the first one missing is named.
  for (const Case& c : {Case{"libfolivo-no-such-engine.so.1", "libfolivo-no-such-engine.so.1"},
                        Case{"libanl.so.1", "libanl.so.1: no symbol JSContextGetGroup"}}) {
    JscLibrary table;
    std::string error;
    EXPECT_FALSE(LibraryTable<JscLibrary>::load(c.soname, &BindJscLibrary, table, error))
        << c.soname;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(table.jsc_context_new, nullptr);
    EXPECT_EQ(table.g_free, nullptr);
  }
}

TEST(JscLibrary, WithoutTheLibraryNoContextIsMadeAndScriptsDoNotRun) {
  JscLibraryTable().reloadForTesting("libfolivo-no-such-engine.so.1");
  EXPECT_EQ(LoadJscLibrary(), nullptr);
  EXPECT_NE(JscLibraryTable().error().find("libfolivo-no-such-engine.so.1"), std::string::npos);
  EXPECT_EQ(Context::create(), nullptr);
  // Text is still checked without the engine.
  EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));

  JscLibraryTable().reloadForTesting(kJscSoname);
  // The other tests' budget, should this context be the program's first.
  SetTimeBudget(std::chrono::milliseconds(200));
  const std::unique_ptr<Context> context = Context::create();
  ASSERT_NE(context, nullptr) << JscLibraryTable().error();
  EXPECT_EQ(context->evaluate("6 * 7").toNumber(), 42);
}

}  // namespace
}  // namespace platform::javascript
