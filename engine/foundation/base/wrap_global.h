// Holder of every engine singleton (memory pool, engine context, shared
// heaps, registries). Each holder registers itself at static initialisation;
// library initialisation creates them all eagerly, and library termination
// (or process exit) destroys them in reverse order of creation.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

namespace mvk {

class wrap_global_base {
 public:
  wrap_global_base(const wrap_global_base&) = delete;
  wrap_global_base& operator=(const wrap_global_base&) = delete;

  // Creates every registered singleton not yet created, newest registration
  // first.
  static void create_all();
  // Destroys every created singleton, newest creation first.
  static void destroy_all();

  static bool tearing_down();
  static bool initialising();
  static void set_initialising(bool value);

 protected:
  wrap_global_base();
  // At process exit the first holder destroyed tears all singletons down.
  virtual ~wrap_global_base();

  virtual void create() = 0;
  virtual void reset() = 0;

  // Serialises creation and the creation list. Recursive: building one
  // singleton may get another.
  static void lock_creation();
  static void unlock_creation();
  // Called by create() once the instance exists.
  void push_created();

 private:
  wrap_global_base* next_registered_;
  wrap_global_base* next_created_ = nullptr;
};

template <class T>
class wrap_global final : public wrap_global_base {
 public:
  using construct_function = std::function<void(std::optional<T>&)>;

  // The singleton, built on first use when library initialisation has not
  // built it already.
  static T& get() {
    wrap_global& self = instance();
    if (T* p = self.pointer_.load(std::memory_order_acquire)) return *p;
    self.create();
    return *self.pointer_.load(std::memory_order_acquire);
  }

  // The singleton when it exists, else null; never creates.
  static T* peek() { return instance().pointer_.load(std::memory_order_acquire); }

  // The holder itself; the first call registers it.
  static wrap_global& instance() {
    static wrap_global holder;
    return holder;
  }

  // Replaces how the instance is built (before it is created).
  static void set_construct_function(construct_function f) { instance().construct_ = std::move(f); }

  ~wrap_global() override {
    if (!tearing_down()) destroy_all();
    reset();
  }

 protected:
  void create() override {
    lock_creation();
    try {
      if (!pointer_.load(std::memory_order_relaxed)) {
        if (construct_)
          construct_(storage_);
        else
          storage_.emplace();
        // A construction that throws leaves the holder not created; the next
        // get tries again.
        pointer_.store(&*storage_, std::memory_order_release);
        push_created();
      }
    } catch (...) {
      storage_.reset();
      unlock_creation();
      throw;
    }
    unlock_creation();
  }

  void reset() override {
    if (pointer_.exchange(nullptr, std::memory_order_acq_rel)) storage_.reset();
  }

 private:
  wrap_global() = default;

  std::atomic<T*> pointer_{nullptr};
  std::optional<T> storage_;
  construct_function construct_;
};

// Registers T's holder at static initialisation, so that library
// initialisation creates it. Use at namespace scope in the .cpp that owns T.
#define MVK_REGISTER_GLOBAL(...) \
  MVK_REGISTER_GLOBAL_NAMED(MVK_GLOBAL_CAT(mvk_register_global_, __COUNTER__), __VA_ARGS__)
#define MVK_GLOBAL_CAT(a, b) MVK_GLOBAL_CAT_(a, b)
#define MVK_GLOBAL_CAT_(a, b) a##b
#define MVK_REGISTER_GLOBAL_NAMED(name, ...) \
  [[maybe_unused]] static const bool name = (::mvk::wrap_global<__VA_ARGS__>::instance(), true)

}  // namespace mvk
