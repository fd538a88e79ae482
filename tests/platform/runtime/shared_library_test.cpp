#include "platform/runtime/shared_library.h"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

using Cosine = double(double);

TEST(SharedLibraryTest, BindsFunctionsByNameAndCallsThem) {
  SharedLibrary lib("libm.so.6");
  Cosine* cosine = nullptr;
  lib.bind(cosine, "cos");
  ASSERT_TRUE(lib.complete());
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(SharedLibraryTest, MissingLibraryOrFunctionLeavesItIncomplete) {
  struct Case {
    const char* soname;
    const char* symbol;
  };
  // "malloc" is in this very process: a library that did not load must not find it elsewhere.
  for (Case c : {Case{"libkorvane-no-such-library.so.0", "malloc"},
                 Case{"libm.so.6", "korvane_no_such_function"}}) {
    SCOPED_TRACE(std::string(c.soname) + " " + c.symbol);
    SharedLibrary lib(c.soname);
    Cosine* cosine = nullptr;
    lib.bind(cosine, "cos");
    void* (*fn)(unsigned long) = nullptr;
    lib.bind(fn, c.symbol);
    EXPECT_EQ(fn, nullptr);
    EXPECT_FALSE(lib.complete());
  }
}

}  // namespace
}  // namespace korvane::platform
