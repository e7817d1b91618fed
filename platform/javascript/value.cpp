/*
 * Holds one counted reference to an engine value and turns it into C++ strings, numbers and lists,
 * reads and sets its properties, or calls it. An empty Value has a null pointer and reads as
 * undefined, without a call into the library. New references that the engine returns go through
 * adopt, and the destructor gives each back. Non-empty values need the library's table to be
 * loaded, as every operation on them goes through Jsc().
 */
#include "platform/javascript/value.h"

#include "platform/javascript/context.h"
#include "platform/javascript/jsc_library.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace platform::javascript {

// Takes over the caller's reference without adding one; for a borrowed pointer use retain, or the
// destructor would release a reference that belongs to someone else.
Value Value::adopt(JSCValue* value) { return Value(value); }

Value Value::retain(JSCValue* value) {
  if (value) (Jsc().g_object_ref)(value);
  return Value(value);
}

Value::Value(const Value& other) : value_(other.value_) {
  if (value_) (Jsc().g_object_ref)(value_);
}

Value::Value(Value&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

// The parameter is already a copy or a moved value, so one swap serves both kinds of assignment,
// and the old reference is released when other ends.
Value& Value::operator=(Value other) noexcept {
  std::swap(value_, other.value_);
  return *this;
}

Value::~Value() {
  if (value_) Jsc().g_object_unref(value_);
}

bool Value::isUndefined() const { return !value_ || Jsc().jsc_value_is_undefined(value_); }
bool Value::isNull() const { return value_ && Jsc().jsc_value_is_null(value_); }
bool Value::isBoolean() const { return value_ && Jsc().jsc_value_is_boolean(value_); }
bool Value::isNumber() const { return value_ && Jsc().jsc_value_is_number(value_); }
bool Value::isString() const { return value_ && Jsc().jsc_value_is_string(value_); }
bool Value::isArray() const { return value_ && Jsc().jsc_value_is_array(value_); }
bool Value::isObject() const { return value_ && Jsc().jsc_value_is_object(value_); }
bool Value::isFunction() const { return value_ && Jsc().jsc_value_is_function(value_); }

std::string Value::toString() const {
  if (!value_) return "undefined";
  // As bytes: a string holding U+0000 keeps what follows it.
  GBytes* bytes = Jsc().jsc_value_to_string_as_bytes(value_);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(Jsc().g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", data ? size : 0);
  Jsc().g_bytes_unref(bytes);
  return text;
}

double Value::toNumber() const { return value_ ? Jsc().jsc_value_to_double(value_) : 0.0 / 0.0; }
bool Value::toBoolean() const { return value_ && Jsc().jsc_value_to_boolean(value_); }
std::int64_t Value::toInt64() const {
  const double number = toNumber();
  // NaN and values past the range read as 0 and the range's ends.
  if (!(number == number)) return 0;
  // The constant is 2^63, one more than INT64_MAX; casting it would be undefined, hence >= and not
  // >.
  if (number >= 9.2233720368547758e18) return INT64_MAX;
  if (number <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<std::int64_t>(number);
}

std::optional<std::string> Value::asString() const {
  if (!isString()) return std::nullopt;
  return toString();
}

std::vector<Value> Value::toArray() const {
  std::vector<Value> elements;
  if (!isArray()) return elements;
  const Value length = property("length");
  const double count = length.toNumber();
  // Written this way round so that a NaN length also gives the empty list.
  if (!(count > 0)) return elements;
  const auto n = static_cast<unsigned>(count);
  elements.reserve(n);
  for (unsigned i = 0; i < n; ++i)
    elements.push_back(adopt(Jsc().jsc_value_object_get_property_at_index(value_, i)));
  return elements;
}

Value Value::property(std::string_view name) const {
  if (!isObject()) return {};
  const std::string key(name);
  return adopt(Jsc().jsc_value_object_get_property(value_, key.c_str()));
}

bool Value::hasProperty(std::string_view name) const {
  if (!isObject()) return false;
  const std::string key(name);
  return Jsc().jsc_value_object_has_property(value_, key.c_str());
}

void Value::setProperty(std::string_view name, const Value& value) const {
  if (!isObject()) return;
  const std::string key(name);
  // An empty Value has no engine object to pass, so a temporary undefined stands in and is
  // released after the call.
  if (value.empty()) {
    JSCValue* undefined = Jsc().jsc_value_new_undefined(Jsc().jsc_value_get_context(value_));
    Jsc().jsc_value_object_set_property(value_, key.c_str(), undefined);
    Jsc().g_object_unref(undefined);
  } else {
    Jsc().jsc_value_object_set_property(value_, key.c_str(), value.value_);
  }
}

Value Value::call(const std::vector<Value>& arguments) const {
  if (!isFunction()) return {};
  JSCContext* context = Jsc().jsc_value_get_context(value_);
  std::vector<JSCValue*> raw;
  // Keeps the undefined values made here alive until the call is over; raw only borrows its
  // pointers.
  std::vector<Value> undefineds;
  raw.reserve(arguments.size());
  for (const Value& argument : arguments) {
    if (argument.empty()) {
      undefineds.push_back(adopt(Jsc().jsc_value_new_undefined(context)));
      raw.push_back(undefineds.back().value_);
    } else {
      raw.push_back(argument.value_);
    }
  }
  Context* owner = Context::of(context);
  // Lasts until the function returns, so it covers the call below; a context without an owner is
  // called without it.
  std::optional<Context::EntryScope> entry;
  if (owner) entry.emplace(*owner);
  return adopt(
      Jsc().jsc_value_function_callv(value_, static_cast<unsigned>(raw.size()), raw.data()));
}

}  // namespace platform::javascript
