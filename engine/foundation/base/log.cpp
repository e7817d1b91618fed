#include "engine/foundation/base/log.h"

#include <cstdio>

namespace mvk {
namespace log_detail {

void console_log_impl::write(const char* text) {
  std::lock_guard guard(mutex_);
  std::fputs(text, stdout);
}

}  // namespace log_detail

log_impl& console_log() {
  static log_detail::console_log_impl sink;
  return sink;
}

}  // namespace mvk
