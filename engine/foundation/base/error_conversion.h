// Conversion of a captured engine exception into a platform error, for
// callers at the platform level. The error carries the exception itself, so
// it can be rethrown later with ExceptionPtrOf.
#pragma once

#include <exception>
#include <optional>

#include "platform/error.h"

namespace mvk {

// The one domain of every engine error.
const char* ErrorDomain();

// The user-info key under which the captured exception travels.
inline constexpr const char kExceptionKey[] = "MVKException";

// Engine error codes.
enum EngineErrorCode : long {
  kCorruptDataError = 1,
  kUnimplementedError = 2,
  kDecryptionFailedError = 3,
  kPermissionDeniedError = 4,
  kInternalError = 6,
  kUnknownError = 999,
};

// The error for a captured exception; empty for an empty pointer. Memory
// exhaustion and invalid arguments are not converted: they are rethrown.
std::optional<platform::Error> ErrorFromExceptionPtr(std::exception_ptr e);

// The exception an error made by ErrorFromExceptionPtr carries; empty for
// any other error.
std::exception_ptr ExceptionPtrOf(const platform::Error& error);

}  // namespace mvk
