// A JavaScript context of its own virtual machine (JavaScriptCore), with
// the native classes and functions the application exports into it, an
// exception handler, and a CPU budget per evaluation.
//
// The budget is the evaluating thread's CPU time, counted from the
// outermost evaluation (nested evaluations from native callbacks spend the
// same budget); time a native callback spends waiting costs nothing. A
// script past its budget is stopped, uncatchably, and the handler hears of
// it once as a time-limit exception; the next evaluation runs normally. The
// engine fixes the budget when the process makes its first context, so it
// is process-wide: SetTimeBudget must come before that.
//
// Memory is bounded alike: the engine offers no cap of its heap, so the
// process's resident memory (its pages of files aside) is read where the
// budget is checked (every few milliseconds of a script's CPU time, at loop
// heads and calls), and a script that has grown it past the memory limit
// since the outermost evaluation began is stopped as at its budget (a
// memory-limit exception).
// One operation (a string made at once, say) may overshoot the limit
// before the next check.
//
// A context is used on the thread that made it; no call is locked.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/javascript/value.h"

typedef struct _JSCContext JSCContext;
typedef struct _JSCClass JSCClass;

namespace platform::javascript {

// The budget of every evaluation of the process; false (and no change) once
// a context has been made, or for a budget that is not positive.
bool SetTimeBudget(std::chrono::milliseconds budget);
// 1 s unless set.
std::chrono::milliseconds TimeBudget();

// The growth of resident memory an evaluation may cause, process-wide;
// false (and no change) for zero. Takes effect at the next check.
bool SetMemoryLimit(std::size_t bytes);
// 256 MB unless set.
std::size_t MemoryLimit();

// What the exception handler hears: the thrown value's "name" and
// "message" when they are strings; timeLimit for a script stopped at its
// budget (name "TimeLimit" then), memoryLimit for one stopped at the memory
// limit (name "MemoryLimit").
struct Exception {
  std::optional<std::string> name;
  std::optional<std::string> message;
  bool timeLimit = false;
  bool memoryLimit = false;

  // The name and message of a thrown value, as above.
  static Exception fromValue(const Value& thrown);
};

// UTF-8 validity (U+0000 allowed).
bool IsValidUtf8(std::string_view text);

// Base of the native objects a context wraps for scripts.
class NativeObject {
 public:
  virtual ~NativeObject() = default;
};

class Context;

// Callbacks of native members. Arguments beyond those a script passed are
// not made up: methods get exactly the script's arguments. A C++ exception
// escaping a callback becomes a script Error with its text.
using Getter = std::function<Value(Context&, NativeObject&)>;
using Setter = std::function<void(Context&, NativeObject&, const Value&)>;
using Method = std::function<Value(Context&, NativeObject&, const std::vector<Value>&)>;
using Function = std::function<Value(Context&, const std::vector<Value>&)>;

// A class of native objects, owned by its context.
class NativeClass {
 public:
  // A property; without a setter assignments are ignored.
  NativeClass& property(const std::string& name, Getter get, Setter set = {});
  NativeClass& method(const std::string& name, Method call);
  JSCClass* get() const { return class_; }

 private:
  friend class Context;
  NativeClass(Context& context, JSCClass* jscClass) : context_(context), class_(jscClass) {}
  Context& context_;
  JSCClass* class_;
};

class Context {
 public:
  using ExceptionHandler = std::function<void(Context&, const Exception&)>;

  // A new context with its own virtual machine; null when the engine could
  // not make one.
  static std::unique_ptr<Context> create();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Hears every exception an evaluation or a call did not catch (syntax
  // errors, uncaught throws, time limits). Without one they are dropped.
  void setExceptionHandler(ExceptionHandler handler);

  // Evaluates UTF-8 source (source that is not valid UTF-8 runs as the
  // empty script); undefined when it threw.
  Value evaluate(std::string_view source);
  // True while an evaluation of this context runs (a native callback's
  // nested evaluation sees true).
  bool evaluating() const { return depth_ > 0; }

  Value global(std::string_view name);
  void setGlobal(std::string_view name, const Value& value);

  Value undefined();
  Value null();
  Value boolean(bool value);
  Value number(double value);
  // A string; text that is not valid UTF-8 gives "".
  Value string(std::string_view utf8);
  // A string, or null without text.
  Value stringOrNull(const std::optional<std::string>& utf8);
  Value array(const std::vector<Value>& elements);
  Value array(const std::vector<std::string>& elements);
  Value object();
  // A native function with the script's arguments.
  Value function(const std::string& name, Function call);

  // A class of native objects; its name is what scripts see as the
  // objects' class.
  NativeClass& defineClass(const std::string& name);
  // A script object of the class over the native object (kept alive until
  // the script engine lets the wrapper go).
  Value wrap(const NativeClass& nativeClass, std::shared_ptr<NativeObject> object);

  JSCContext* get() const { return context_; }

  // The context of an engine context made by create(), else null.
  static Context* of(JSCContext* context);

  // Trampolines' state and entry; public for the C callbacks only.
  struct Callbacks;
  void reportException(void* exception);
  // The engine's periodic check while a script runs: true stops it.
  bool shouldStop();
  // Entering the engine: from an evaluation or a call (the outermost entry
  // starts the budget), and from the engine into a native callback.
  class EntryScope {
   public:
    explicit EntryScope(Context& context);
    ~EntryScope();

   private:
    Context& context_;
  };
  class CallbackScope {
   public:
    explicit CallbackScope(Context& context) : context_(context) { ++context_.callbackDepth_; }
    ~CallbackScope() { --context_.callbackDepth_; }

   private:
    Context& context_;
  };

 private:
  friend class NativeClass;
  explicit Context(JSCContext* context);
  void setGroupTimeLimit(double seconds);
  static double checkSeconds();

  JSCContext* context_;
  ExceptionHandler handler_;
  std::unique_ptr<Callbacks> callbacks_;
  std::vector<std::unique_ptr<NativeClass>> classes_;
  int depth_ = 0;
  int callbackDepth_ = 0;
  // The check is made soon to stop an outer script; the next outermost
  // entry restores its period.
  bool stopSoon_ = false;
  // Thread CPU time at the outermost evaluation's start, in nanoseconds,
  // and the process's resident bytes then.
  std::int64_t cpuStart_ = 0;
  std::size_t residentStart_ = 0;
  // Why the check stopped the running script, if it did.
  enum class Stop { None, Time, Memory };
  Stop stopped_ = Stop::None;
  bool stopReported_ = false;
};

}  // namespace platform::javascript
