/*
 * Checks the life cycle of singletons through small types that log or count their construction.
 * The event log shows the order of creation and destruction, and the static counters show how
 * often a type was built. Singletons outlive a single test, so tests that depend on a clean state
 * clear the log or destroy everything first.
 */
#include "engine/foundation/base/wrap_global.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/base/library.h"

namespace mvk {
namespace {

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

struct Inner {
  Inner() { Events().push_back("make inner"); }
  ~Inner() { Events().push_back("drop inner"); }
};

// Building Outer gets Inner, so Inner is created first and destroyed last.
struct Outer {
  Outer() {
    wrap_global<Inner>::get();
    Events().push_back("make outer");
  }
  ~Outer() { Events().push_back("drop outer"); }
};

struct Flaky {
  static inline int attempts = 0;
  Flaky() {
    // The count rises before the throw, so only the first attempt fails.
    if (++attempts == 1) throw std::runtime_error("first build fails");
  }
};

struct Registered {
  static inline int built = 0;
  Registered() { ++built; }
};
MVK_REGISTER_GLOBAL(Registered);

TEST(WrapGlobal, GetCreatesOnceAndReturnsTheSameInstance) {
  Events().clear();
  Outer& a = wrap_global<Outer>::get();
  Outer& b = wrap_global<Outer>::get();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(wrap_global<Outer>::peek(), &a);
  // Holds only when neither singleton exists beforehand; the second get adds no event.
  EXPECT_EQ(Events(), (std::vector<std::string>{"make inner", "make outer"}));
}

TEST(WrapGlobal, DestroyAllGoesInReverseOrderOfCreation) {
  wrap_global<Outer>::get();
  // Cleared after get, so that only the destruction is logged.
  Events().clear();
  wrap_global_base::destroy_all();
  // Outer joins the creation list after its constructor returns, thus after Inner, and is popped
  // first.
  EXPECT_EQ(Events(), (std::vector<std::string>{"drop outer", "drop inner"}));
  EXPECT_EQ(wrap_global<Outer>::peek(), nullptr);
  EXPECT_EQ(wrap_global<Inner>::peek(), nullptr);
}

TEST(WrapGlobal, FailedConstructionIsRetriedByTheNextGet) {
  EXPECT_THROW(wrap_global<Flaky>::get(), std::runtime_error);
  // The pointer is stored only after a successful build, so peek still gives null.
  EXPECT_EQ(wrap_global<Flaky>::peek(), nullptr);
  EXPECT_NO_THROW(wrap_global<Flaky>::get());
  EXPECT_EQ(Flaky::attempts, 2);
}

TEST(WrapGlobal, ConstructFunctionBuildsTheInstance) {
  struct Configured {
    int value = 0;
  };
  // Must come before get, because the function is consulted only while the instance is being
  // built.
  wrap_global<Configured>::set_construct_function([](std::optional<Configured>& slot) {
    slot.emplace();
    slot->value = 42;
  });
  EXPECT_EQ(wrap_global<Configured>::get().value, 42);
}

TEST(Library, InitialisationCreatesRegisteredSingletonsAndReleaseDestroysThem) {
  // Without this an instance left by an earlier use would not be built again, and the count would
  // not rise.
  wrap_global_base::destroy_all();
  const int before = Registered::built;
  library_acquire();
  EXPECT_NE(wrap_global<Registered>::peek(), nullptr);
  EXPECT_EQ(Registered::built, before + 1);
  library_acquire();  // a second user changes nothing
  EXPECT_EQ(Registered::built, before + 1);
  library_release();
  // One of the two users remains, so the singleton must still exist.
  EXPECT_NE(wrap_global<Registered>::peek(), nullptr);
  library_release();
  EXPECT_EQ(wrap_global<Registered>::peek(), nullptr);
  {
    library_scope again;  // acquiring after the count reached 0 initialises again
    EXPECT_NE(wrap_global<Registered>::peek(), nullptr);
    EXPECT_EQ(Registered::built, before + 2);
  }
}

}  // namespace
}  // namespace mvk
