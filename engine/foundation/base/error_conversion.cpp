/*
 * Turns a captured exception into a domain and code by rethrowing it and letting the first
 * matching handler choose them. The original pointer goes into the error's user info, from which
 * ExceptionPtrOf reads it back.
 */
#include "engine/foundation/base/error_conversion.h"

#include <boost/filesystem/exception.hpp>
#include <boost/thread/exceptions.hpp>
#include <new>
#include <stdexcept>

#include "engine/foundation/base/exceptions.h"

namespace mvk {

const char* ErrorDomain() { return "com.morvane.mvk.ErrorDomain"; }

std::optional<platform::Error> ErrorFromExceptionPtr(std::exception_ptr e) {
  if (!e) return std::nullopt;
  const char* domain = ErrorDomain();
  long code;
  // Handler order matters: the first that matches wins.
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    // Leaves the function, so no error object is built; this handler and the next must stand
    // before the std::exception one, which would otherwise convert both types.
    throw;
  } catch (const std::invalid_argument&) {
    throw;
  } catch (const boost::filesystem::filesystem_error&) {
    domain = platform::kCocoaErrorDomain;
    code = platform::kFileNoSuchFileError;
  } catch (const corrupt_data&) {
    // Also catches types derived from corrupt_data, such as invalid_token.
    code = kCorruptDataError;
  } catch (const unimplemented&) {
    code = kUnimplementedError;
  } catch (const pdf::decryption_failed&) {
    code = kDecryptionFailedError;
  } catch (const pdf::permission_denied&) {
    code = kPermissionDeniedError;
  } catch (const std::out_of_range&) {
    code = kInternalError;
  } catch (const std::overflow_error&) {
    code = kInternalError;
  } catch (const boost::thread_interrupted&) {
    // boost::thread_interrupted does not derive from std::exception; without this handler it would
    // end as kUnknownError.
    code = kInternalError;
  } catch (const stack_too_deep_exception&) {
    code = kInternalError;
  } catch (const std::exception&) {
    code = kInternalError;
  } catch (...) {
    code = kUnknownError;
  }
  return platform::Error(domain, code,
                         {{kExceptionKey, platform::ExceptionPtrHolder::NewWithExceptionPtr(e)}});
}

std::exception_ptr ExceptionPtrOf(const platform::Error& error) {
  auto holder = error.UserInfoEntry<std::shared_ptr<platform::ExceptionPtrHolder>>(kExceptionKey);
  // Covers both an entry that is absent or of another type and an entry holding a null pointer.
  return holder && *holder ? (*holder)->GetExceptionPtr() : nullptr;
}

}  // namespace mvk
