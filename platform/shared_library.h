// A shared library opened at run time, by its SONAME, on the first call of a
// feature that needs it: the program starts without mapping the heavy
// libraries of features most runs never use (form scripts, shaped text),
// and a missing library turns into that feature's own "not available" path
// instead of a program that cannot start.
//
// Each feature keeps a table of the functions it calls, one pointer a
// function, typed from the library's own header (decltype of the
// declaration: the declaration is never referenced, so nothing binds to the
// library at link time).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

class SharedLibrary {
 public:
  // The library of that name, opened (or already loaded by the process)
  // with its dependencies; null, and the loader's reason in error, when it
  // cannot be.
  static std::unique_ptr<SharedLibrary> open(const std::string& soname, std::string& error);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // A symbol of the library or of the libraries it depends on; null, and
  // "SONAME: no symbol NAME" in error, when there is none.
  void* symbol(const char* name, std::string& error) const;

  // Points function at the symbol name; false (function null, error set
  // unless already set) when the library has none.
  template <typename Function>
  bool bind(Function& function, const char* name, std::string& error) const {
    void* address = symbol(name, error);
    function = reinterpret_cast<Function>(address);
    return address != nullptr;
  }

  const std::string& soname() const { return soname_; }

 private:
  SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
  void* handle_;
  std::string soname_;
};

// A feature's table of functions (a struct of function pointers), loaded
// from its library at the first get(). Thread-safe; lives for the process.
template <typename Table>
class LibraryTable {
 public:
  // Points every function of the table at the library's; false (error
  // set) when one is missing.
  using Binder = bool (*)(const SharedLibrary& library, Table& table, std::string& error);

  LibraryTable(std::string soname, Binder binder) : soname_(std::move(soname)), binder_(binder) {}

  // The table; null when the library or one of its functions is missing.
  const Table* get() {
    if (const Table* table = loaded_.load(std::memory_order_acquire)) return table;
    const std::lock_guard lock(mutex_);
    if (!attempted_) {
      attempted_ = true;
      if (load(soname_, binder_, table_, error_)) loaded_.store(&table_, std::memory_order_release);
    }
    return loaded_.load(std::memory_order_acquire);
  }

  // Why get() gave null (empty before the first get() and after a load).
  std::string error() {
    const std::lock_guard lock(mutex_);
    return error_;
  }

  // Test hook: the next get() loads the library of that name (only while
  // nothing holds a function or object of the table).
  void reloadForTesting(const std::string& soname) {
    const std::lock_guard lock(mutex_);
    loaded_.store(nullptr, std::memory_order_release);
    soname_ = soname;
    attempted_ = false;
    error_.clear();
  }

  // Fills table from the library of that name; false, and the table empty,
  // when it or one of its functions is missing.
  static bool load(const std::string& soname, Binder binder, Table& table, std::string& error) {
    error.clear();
    table = {};
    const std::unique_ptr<SharedLibrary> library = SharedLibrary::open(soname, error);
    if (library && binder(*library, table, error)) return true;
    table = {};
    return false;
  }

 private:
  std::mutex mutex_;
  std::string soname_;
  Binder binder_;
  bool attempted_ = false;
  std::string error_;
  Table table_{};
  std::atomic<const Table*> loaded_{nullptr};
};

}  // namespace platform
