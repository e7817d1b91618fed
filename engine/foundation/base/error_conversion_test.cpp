/*
 * Checks the conversion in both directions: a table pairs each thrown type with its expected
 * domain and code, and separate tests cover the inputs that yield no error or are rethrown. The
 * way back is checked by comparing or rethrowing the carried exception. The last test covers the
 * exception classes themselves, since the conversion relies on their inheritance.
 */
#include "engine/foundation/base/error_conversion.h"

#include <gtest/gtest.h>

#include <boost/filesystem/exception.hpp>
#include <boost/thread/exceptions.hpp>
#include <functional>
#include <new>
#include <string>

#include "engine/foundation/base/exceptions.h"

namespace mvk {
namespace {

// One row of the table. The exception is made by a function, so that each test run captures a
// fresh one.
struct ConversionCase {
  std::string name;
  std::function<std::exception_ptr()> make;
  std::string domain;
  long code;
  // Found by GoogleTest when it prints a parameter, so a failure shows the row's name instead of
  // raw bytes.
  friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
};

// Serves the types with a default constructor; those that need arguments use their own lambda in
// the table.
template <class E>
std::function<std::exception_ptr()> Make() {
  return [] { return std::make_exception_ptr(E()); };
}

class ErrorConversionTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ErrorConversionTable, GivesDomainAndCodeAndCarriesTheException) {
  const ConversionCase& c = GetParam();
  std::exception_ptr e = c.make();
  auto error = ErrorFromExceptionPtr(e);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->domain(), c.domain);
  EXPECT_EQ(error->code(), c.code);
  EXPECT_EQ(error->user_info().size(), 1u);
  // Equal exception pointers refer to the same exception object, so this proves that the error
  // carries the original and not a copy.
  EXPECT_EQ(ExceptionPtrOf(*error), e);
}

const std::string kEngine = ErrorDomain();

// Rows with equal codes still take different paths: invalid_token arrives through its base
// corrupt_data, while unknown and logic_error fall to the std::exception handler. The int matches
// no typed handler and gives 999. The names become part of the test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, ErrorConversionTable,
    ::testing::Values(
        ConversionCase{"filesystem_error",
                       [] {
                         return std::make_exception_ptr(boost::filesystem::filesystem_error(
                             "x", boost::system::errc::make_error_code(
                                      boost::system::errc::no_such_file_or_directory)));
                       },
                       platform::kCocoaErrorDomain, 4},
        ConversionCase{"corrupt_data", Make<corrupt_data>(), kEngine, 1},
        ConversionCase{"invalid_token", Make<morvane::pdf::store::invalid_token>(), kEngine, 1},
        ConversionCase{"unimplemented", Make<unimplemented>(), kEngine, 2},
        ConversionCase{"decryption_failed", Make<pdf::decryption_failed>(), kEngine, 3},
        ConversionCase{"permission_denied", Make<pdf::permission_denied>(), kEngine, 4},
        ConversionCase{"out_of_range",
                       [] { return std::make_exception_ptr(std::out_of_range("")); }, kEngine, 6},
        ConversionCase{"overflow_error",
                       [] { return std::make_exception_ptr(std::overflow_error("")); }, kEngine, 6},
        ConversionCase{"thread_interrupted", Make<boost::thread_interrupted>(), kEngine, 6},
        ConversionCase{"stack_too_deep", Make<stack_too_deep_exception>(), kEngine, 6},
        ConversionCase{"unknown", Make<unknown>(), kEngine, 6},
        ConversionCase{"logic_error",
                       [] { return std::make_exception_ptr(std::logic_error("")); }, kEngine, 6},
        ConversionCase{"int", [] { return std::make_exception_ptr(42); }, kEngine, 999}),
    [](const auto& info) { return info.param.name; });

TEST(ErrorConversion, EmptyPointerGivesNoError) {
  EXPECT_FALSE(ErrorFromExceptionPtr(nullptr).has_value());
}

// The exception must leave the call itself; a returned error would fail these checks.
TEST(ErrorConversion, BadAllocAndInvalidArgumentAreRethrown) {
  EXPECT_THROW(ErrorFromExceptionPtr(std::make_exception_ptr(std::bad_alloc())), std::bad_alloc);
  EXPECT_THROW(ErrorFromExceptionPtr(std::make_exception_ptr(std::invalid_argument(""))),
               std::invalid_argument);
}

TEST(ErrorConversion, RethrowsTheCapturedFilesystemError) {
  auto error = ErrorFromExceptionPtr(std::make_exception_ptr(boost::filesystem::filesystem_error(
      "gone", boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory))));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(ExceptionPtrOf(*error)), boost::filesystem::filesystem_error);
}

TEST(ErrorConversion, ForeignErrorCarriesNoException) {
  EXPECT_FALSE(ExceptionPtrOf(platform::Error("elsewhere", 1)));
  // Domain and key are right here, but the entry is an int and not an exception holder, so the
  // lookup must still give nothing.
  EXPECT_FALSE(ExceptionPtrOf(platform::Error(ErrorDomain(), 1, {{kExceptionKey, 5}})));
}

TEST(EngineExceptions, HaveEmptyMessagesAndTheirBases) {
  EXPECT_STREQ(corrupt_data().what(), "");
  EXPECT_STREQ(pdf::decryption_failed().what(), "");
  try {
    // Thrown as the derived type and caught by its base, as the conversion does; without that
    // inheritance the exception would escape and fail the test.
    throw morvane::pdf::store::invalid_token();
  } catch (const corrupt_data& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

}  // namespace
}  // namespace mvk
