/*
 * Keeps the parameter block and its mutex as function-local statics; GetLibraryParams itself takes
 * no lock.
 */
#include "pods/image-cleaning/library_params.h"

namespace Brightwash {

LibraryParams& GetLibraryParams() {
  static LibraryParams params;
  return params;
}

std::unique_lock<std::mutex> LockLibraryParams() {
  static std::mutex lock;
  return std::unique_lock<std::mutex>(lock);
}

}  // namespace Brightwash
