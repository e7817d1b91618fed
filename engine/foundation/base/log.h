// The engine's log sink: an abstract writer, and the console sink that puts
// text on standard output as it is.
#pragma once

#include <mutex>

namespace mvk {

class log_impl {
 public:
  virtual ~log_impl() = default;
  virtual void write(const char* text) = 0;

 protected:
  std::mutex mutex_;
};

namespace log_detail {

class console_log_impl : public log_impl {
 public:
  void write(const char* text) override;
};

}  // namespace log_detail

// The process's console sink.
log_impl& console_log();

}  // namespace mvk
