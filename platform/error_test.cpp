/*
 * Checks that an error gives back its domain, code and typed entries, and that the holder gives
 * back the exception it was handed.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace platform {
namespace {

TEST(PlatformError, CarriesDomainCodeAndTypedEntries) {
  Error error("d", 7, {{"n", 42}, {"s", std::string("x")}});
  EXPECT_EQ(error.domain(), "d");
  EXPECT_EQ(error.code(), 7);
  ASSERT_NE(error.UserInfoEntry<int>("n"), nullptr);
  EXPECT_EQ(*error.UserInfoEntry<int>("n"), 42);
  // The entry holds a std::string, and any_cast on a pointer yields null for another type instead
  // of throwing.
  EXPECT_EQ(error.UserInfoEntry<int>("s"), nullptr);  // wrong type
  EXPECT_EQ(error.UserInfoEntry<int>("absent"), nullptr);
}

TEST(PlatformError, HolderKeepsTheCapturedException) {
  auto holder = ExceptionPtrHolder::NewWithExceptionPtr(
      std::make_exception_ptr(std::logic_error("held")));
  EXPECT_THROW(std::rethrow_exception(holder->GetExceptionPtr()), std::logic_error);
  holder->SetExceptionPtr(nullptr);
  EXPECT_FALSE(holder->GetExceptionPtr());
}

}  // namespace
}  // namespace platform
