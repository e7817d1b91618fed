#include "platform/javascript/context.h"

#include "platform/javascript/jsc_library.h"
#include "platform/utf8.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>

#ifdef FOLIVO_JAVASCRIPT_UBSAN_SUPPRESSIONS
// Every program that runs scripts in the sanitizer build (see ubsan.supp).
extern "C" const char* __ubsan_default_options() { return "suppressions=" FOLIVO_JAVASCRIPT_UBSAN_SUPPRESSIONS; }
#endif

namespace platform::javascript {
namespace {

// What stops the outer script soon after a nested one ran out of budget.
constexpr double kStopSoonSeconds = 0.001;
// The CPU time between two checks of a running script's budget and memory.
constexpr double kCheckSeconds = 0.01;
constexpr std::size_t kDefaultMemoryLimit = std::size_t{256} << 20;
std::atomic<std::size_t> memoryLimit{kDefaultMemoryLimit};
constexpr const char* kContextKey = "folivo-javascript-context";

constexpr std::chrono::milliseconds kDefaultBudget{1000};
// What the engine's uncatchable termination says of itself.
constexpr std::string_view kTerminated = "JavaScript execution terminated.";

std::mutex& budgetMutex() {
  static std::mutex mutex;
  return mutex;
}
std::chrono::milliseconds budget = kDefaultBudget;
// Once the engine has made a virtual machine its options are frozen
// (setting one then stops the process): the budget is applied once.
bool budgetApplied = false;

void applyBudgetOnce() {
  std::lock_guard lock(budgetMutex());
  if (budgetApplied) return;
  budgetApplied = true;
  Jsc().jsc_options_set_uint("watchdog", static_cast<guint>(budget.count()));
  // Polled at loop heads rather than signalled: with signals, a loop the
  // optimizing compiler had compiled once (a string built character by
  // character, run a second time) was not stopped and grew without end.
  Jsc().jsc_options_set_boolean("usePollingTraps", TRUE);
}

// The process's resident memory but its pages of files (0 when it cannot
// be read): the script's heap and what the engine maps for it, not the
// libraries' code, which a loaded machine evicts while a script runs, so
// that counted in it hid as much growth of the heap as was evicted.
std::size_t residentBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  std::size_t kilobytes = 0;
  int found = 0;
  char line[256];
  while (found < 2 && std::fgets(line, sizeof line, status)) {
    unsigned long value = 0;
    if (std::sscanf(line, "RssAnon: %lu kB", &value) == 1 || std::sscanf(line, "RssShmem: %lu kB", &value) == 1) {
      kilobytes += value;
      ++found;
    }
  }
  std::fclose(status);
  return found == 2 ? kilobytes * 1024 : 0;
}

bool shouldStopTrampoline(JSContextRef, void* data) { return static_cast<Context*>(data)->shouldStop(); }

std::int64_t threadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// Checked here, not by GLib, so that a form's text is read without loading
// the engine.
bool IsValidUtf8(std::string_view text) { return IsWellFormedUtf8(text); }

namespace {

std::optional<std::string> optionalText(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

}  // namespace

bool SetTimeBudget(std::chrono::milliseconds newBudget) {
  std::lock_guard lock(budgetMutex());
  if (budgetApplied || newBudget.count() <= 0 || newBudget.count() > 0xFFFFFFFF) return false;
  budget = newBudget;
  return true;
}

std::chrono::milliseconds TimeBudget() {
  std::lock_guard lock(budgetMutex());
  return budget;
}

bool SetMemoryLimit(std::size_t bytes) {
  if (bytes == 0) return false;
  memoryLimit = bytes;
  return true;
}

std::size_t MemoryLimit() { return memoryLimit; }

Exception Exception::fromValue(const Value& thrown) {
  Exception exception;
  if (thrown.isObject()) {
    exception.name = thrown.property("name").asString();
    exception.message = thrown.property("message").asString();
  }
  return exception;
}

// The user data of every native callback, owned by the context: the
// engine's classes and functions outlive no context of ours that runs
// scripts, and the wrappers' own data is freed by the class's notifier.
struct Context::Callbacks {
  struct Property {
    Context* context;
    Getter get;
    Setter set;
  };
  struct MethodCall {
    Context* context;
    Method call;
  };
  struct FunctionCall {
    Context* context;
    Function call;
  };
  std::vector<std::unique_ptr<Property>> properties;
  std::vector<std::unique_ptr<MethodCall>> methods;
  std::vector<std::unique_ptr<FunctionCall>> functions;
};

namespace {

// The native object of a wrapper; the engine hands no instance to a
// member called on another object (the class's prototype, say).
NativeObject& instanceOf(gpointer instance) {
  if (!instance) throw std::invalid_argument("not an object of this class");
  return **static_cast<std::shared_ptr<NativeObject>*>(instance);
}

void freeInstance(gpointer instance) { delete static_cast<std::shared_ptr<NativeObject>*>(instance); }

std::vector<Value> argumentsOf(GPtrArray* arguments) {
  std::vector<Value> values;
  if (!arguments) return values;
  values.reserve(arguments->len);
  for (guint i = 0; i < arguments->len; ++i)
    values.push_back(Value::retain(static_cast<JSCValue*>(g_ptr_array_index(arguments, i))));
  return values;
}

// A result handed to the engine (it takes the reference); a C++ exception
// becomes a script error, since it must not unwind through the engine.
template <class Call>
JSCValue* guarded(Context& context, Call&& call) {
  const Context::CallbackScope scope(context);
  try {
    Value result = call();
    if (result.empty()) return Jsc().jsc_value_new_undefined(context.get());
    return static_cast<JSCValue*>((Jsc().g_object_ref)(result.get()));
  } catch (const std::exception& error) {
    Jsc().jsc_context_throw(context.get(), error.what());
  } catch (...) {
    Jsc().jsc_context_throw(context.get(), "native callback failed");
  }
  return Jsc().jsc_value_new_undefined(context.get());
}

JSCValue* propertyGetter(gpointer instance, gpointer data) {
  auto* property = static_cast<Context::Callbacks::Property*>(data);
  return guarded(*property->context, [&] { return property->get(*property->context, instanceOf(instance)); });
}

void propertySetter(gpointer instance, JSCValue* value, gpointer data) {
  auto* property = static_cast<Context::Callbacks::Property*>(data);
  if (!property->set) return;
  JSCValue* result = guarded(*property->context, [&] {
    property->set(*property->context, instanceOf(instance), Value::retain(value));
    return Value();
  });
  Jsc().g_object_unref(result);
}

JSCValue* methodTrampoline(gpointer instance, GPtrArray* arguments, gpointer data) {
  auto* method = static_cast<Context::Callbacks::MethodCall*>(data);
  return guarded(*method->context,
                 [&] { return method->call(*method->context, instanceOf(instance), argumentsOf(arguments)); });
}

JSCValue* functionTrampoline(GPtrArray* arguments, gpointer data) {
  auto* function = static_cast<Context::Callbacks::FunctionCall*>(data);
  return guarded(*function->context, [&] { return function->call(*function->context, argumentsOf(arguments)); });
}

void exceptionTrampoline(JSCContext*, JSCException* exception, gpointer data) {
  static_cast<Context*>(data)->reportException(exception);
}

}  // namespace

NativeClass& NativeClass::property(const std::string& name, Getter get, Setter set) {
  auto& slot = context_.callbacks_->properties.emplace_back(
      std::make_unique<Context::Callbacks::Property>(Context::Callbacks::Property{&context_, std::move(get), std::move(set)}));
  // Always with a setter: without one the engine throws on assignment in
  // strict code, where a read-only property of ours ignores it.
  Jsc().jsc_class_add_property(class_, name.c_str(), Jsc().jsc_value_get_type(),
                               G_CALLBACK(propertyGetter), G_CALLBACK(propertySetter), slot.get(),
                               nullptr);
  return *this;
}

NativeClass& NativeClass::method(const std::string& name, Method call) {
  auto& slot = context_.callbacks_->methods.emplace_back(
      std::make_unique<Context::Callbacks::MethodCall>(Context::Callbacks::MethodCall{&context_, std::move(call)}));
  Jsc().jsc_class_add_method_variadic(class_, name.c_str(), G_CALLBACK(methodTrampoline),
                                      slot.get(), nullptr, Jsc().jsc_value_get_type());
  return *this;
}

std::unique_ptr<Context> Context::create() {
  // Without the engine's library no script runs: null is the "not
  // available" every caller already handles.
  if (!LoadJscLibrary()) return nullptr;
  applyBudgetOnce();
  JSCContext* context = Jsc().jsc_context_new();
  if (!context) return nullptr;
  return std::unique_ptr<Context>(new Context(context));
}

Context::Context(JSCContext* context) : context_(context), callbacks_(std::make_unique<Callbacks>()) {
  Jsc().jsc_context_push_exception_handler(context_, exceptionTrampoline, this, nullptr);
  Jsc().g_object_set_data(reinterpret_cast<GObject*>(context_), kContextKey, this);
  setGroupTimeLimit(checkSeconds());
}

double Context::checkSeconds() {
  return std::min(kCheckSeconds, static_cast<double>(TimeBudget().count()) / 1000);
}

bool Context::shouldStop() {
  if (stopSoon_) return true;
  const std::int64_t budgetNs = std::int64_t{TimeBudget().count()} * 1'000'000;
  if (threadCpuNanoseconds() - cpuStart_ >= budgetNs) {
    stopped_ = Stop::Time;
    return true;
  }
  const std::size_t resident = residentBytes();
  if (resident > residentStart_ && resident - residentStart_ > MemoryLimit()) {
    stopped_ = Stop::Memory;
    return true;
  }
  // The engine checks once per limit it is given: the next check is asked for.
  setGroupTimeLimit(checkSeconds());
  return false;
}

Context* Context::of(JSCContext* context) {
  return context ? static_cast<Context*>(
                       Jsc().g_object_get_data(reinterpret_cast<GObject*>(context), kContextKey))
                 : nullptr;
}

Context::EntryScope::EntryScope(Context& context) : context_(context) {
  if (context_.depth_ == 0 && context_.callbackDepth_ == 0) {
    context_.cpuStart_ = threadCpuNanoseconds();
    context_.residentStart_ = residentBytes();
    context_.stopped_ = Stop::None;
    context_.stopReported_ = false;
    if (context_.stopSoon_) {
      context_.stopSoon_ = false;
      context_.setGroupTimeLimit(checkSeconds());
    }
  }
  ++context_.depth_;
}

Context::EntryScope::~EntryScope() { --context_.depth_; }

void Context::setGroupTimeLimit(double seconds) {
  Jsc().JSContextGroupSetExecutionTimeLimit(
      Jsc().JSContextGetGroup(Jsc().jscContextGetJSContext(context_)), seconds,
      shouldStopTrampoline, this);
}

Context::~Context() {
  // Values scripts handed out may keep the engine's context alive.
  Jsc().g_object_set_data(reinterpret_cast<GObject*>(context_), kContextKey, nullptr);
  Jsc().jsc_context_clear_exception(context_);
  Jsc().jsc_context_pop_exception_handler(context_);
  Jsc().g_object_unref(context_);
}

void Context::setExceptionHandler(ExceptionHandler handler) { handler_ = std::move(handler); }

void Context::reportException(void* raw) {
  auto* exception = static_cast<JSCException*>(raw);
  Exception report;
  report.name = optionalText(Jsc().jsc_exception_get_name(exception));
  report.message = optionalText(Jsc().jsc_exception_get_message(exception));
  if (!report.name && !report.message) {
    char* text = Jsc().jsc_exception_to_string(exception);
    const bool terminated = text && kTerminated == text;
    Jsc().g_free(text);
    // A script throwing that text itself was not stopped by the check.
    if (terminated && stopped_ != Stop::None) {
      // Nested evaluations are stopped one after another: one report.
      if (stopReported_) return;
      stopReported_ = true;
      // Stopped inside a native callback: the engine's catch at that nested
      // evaluation or call has ended the stop, and the outer script, which
      // spent the same budget, would run on unbounded. Stop it too.
      if (callbackDepth_ > 0) {
        stopSoon_ = true;
        setGroupTimeLimit(kStopSoonSeconds);
      }
      if (stopped_ == Stop::Memory) {
        report.memoryLimit = true;
        report.name = "MemoryLimit";
        report.message = "the script grew the process's memory past its limit of " +
                         std::to_string(MemoryLimit() >> 20) + " MB";
      } else {
        report.timeLimit = true;
        report.name = "TimeLimit";
        report.message = "the script ran past its CPU budget of " + std::to_string(TimeBudget().count()) + " ms";
      }
    }
  }
  if (handler_) handler_(*this, report);
}

Value Context::evaluate(std::string_view source) {
  if (!IsValidUtf8(source)) source = {};
  const EntryScope entry(*this);
  Value result = Value::adopt(Jsc().jsc_context_evaluate(
      context_, source.empty() ? "" : source.data(), static_cast<gssize>(source.size())));
  // The handler has heard of a failure; the context keeps none pending.
  Jsc().jsc_context_clear_exception(context_);
  // What a script stopped at its budget or memory limit allocated goes
  // before the next script runs.
  if (depth_ == 1 && callbackDepth_ == 0 && stopReported_)
    Jsc().JSGarbageCollect(Jsc().jscContextGetJSContext(context_));
  return result;
}

Value Context::global(std::string_view name) {
  const std::string key(name);
  return Value::adopt(Jsc().jsc_context_get_value(context_, key.c_str()));
}

void Context::setGlobal(std::string_view name, const Value& value) {
  const std::string key(name);
  Value stored = value.empty() ? undefined() : value;
  Jsc().jsc_context_set_value(context_, key.c_str(), stored.get());
}

Value Context::undefined() { return Value::adopt(Jsc().jsc_value_new_undefined(context_)); }
Value Context::null() { return Value::adopt(Jsc().jsc_value_new_null(context_)); }
Value Context::boolean(bool value) {
  return Value::adopt(Jsc().jsc_value_new_boolean(context_, value));
}
Value Context::number(double value) {
  return Value::adopt(Jsc().jsc_value_new_number(context_, value));
}

Value Context::string(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) utf8 = {};
  GBytes* bytes = Jsc().g_bytes_new(utf8.data(), utf8.size());
  Value value = Value::adopt(Jsc().jsc_value_new_string_from_bytes(context_, bytes));
  Jsc().g_bytes_unref(bytes);
  return value;
}

Value Context::stringOrNull(const std::optional<std::string>& utf8) { return utf8 ? string(*utf8) : null(); }

Value Context::array(const std::vector<Value>& elements) {
  Value result = Value::adopt(Jsc().jsc_value_new_array(context_, G_TYPE_NONE));
  for (const Value& element : elements) {
    JSCValue* raw = element.empty() ? Jsc().jsc_value_new_undefined(context_)
                                    : static_cast<JSCValue*>((Jsc().g_object_ref)(element.get()));
    JSCValue* done = Jsc().jsc_value_object_invoke_method(
        result.get(), "push", Jsc().jsc_value_get_type(), raw, G_TYPE_NONE);
    Jsc().g_object_unref(raw);
    if (done) Jsc().g_object_unref(done);
  }
  return result;
}

Value Context::array(const std::vector<std::string>& elements) {
  std::vector<Value> values;
  values.reserve(elements.size());
  for (const std::string& element : elements) values.push_back(string(element));
  return array(values);
}

Value Context::object() {
  return Value::adopt(Jsc().jsc_value_new_object(context_, nullptr, nullptr));
}

Value Context::function(const std::string& name, Function call) {
  auto& slot = callbacks_->functions.emplace_back(
      std::make_unique<Callbacks::FunctionCall>(Callbacks::FunctionCall{this, std::move(call)}));
  return Value::adopt(
      Jsc().jsc_value_new_function_variadic(context_, name.c_str(), G_CALLBACK(functionTrampoline),
                                            slot.get(), nullptr, Jsc().jsc_value_get_type()));
}

NativeClass& Context::defineClass(const std::string& name) {
  JSCClass* jscClass =
      Jsc().jsc_context_register_class(context_, name.c_str(), nullptr, nullptr, freeInstance);
  classes_.push_back(std::unique_ptr<NativeClass>(new NativeClass(*this, jscClass)));
  return *classes_.back();
}

Value Context::wrap(const NativeClass& nativeClass, std::shared_ptr<NativeObject> object) {
  if (!object) return null();
  auto* holder = new std::shared_ptr<NativeObject>(std::move(object));
  return Value::adopt(Jsc().jsc_value_new_object(context_, holder, nativeClass.get()));
}

}  // namespace platform::javascript
