// A script value of a JavaScriptCore context, held by reference count.
// Conversions follow the bridge of the form scripts: text crosses as UTF-8
// (text that is not valid UTF-8 reaches scripts as ""), numbers and
// booleans as themselves, arrays as lists of values, and null and
// undefined as an absent value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _JSCValue JSCValue;

namespace platform::javascript {

class Value {
 public:
  // No value: reads as undefined.
  Value() = default;
  // Takes over one reference of a value (null gives no value).
  static Value adopt(JSCValue* value);
  // Adds a reference of its own.
  static Value retain(JSCValue* value);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(Value other) noexcept;
  ~Value();

  JSCValue* get() const { return value_; }
  bool empty() const { return value_ == nullptr; }

  bool isUndefined() const;  // also true without a value
  bool isNull() const;
  bool isNullish() const { return isUndefined() || isNull(); }
  bool isBoolean() const;
  bool isNumber() const;
  bool isString() const;
  bool isArray() const;
  bool isObject() const;
  bool isFunction() const;

  // The language's own conversions (ToString as UTF-8, ToNumber, ToBoolean).
  std::string toString() const;
  double toNumber() const;
  bool toBoolean() const;
  std::int64_t toInt64() const;
  // The text of a string value; nothing for every other kind.
  std::optional<std::string> asString() const;
  // The elements of an array in order; empty for every other kind.
  std::vector<Value> toArray() const;

  // Properties of an object (undefined for another kind or a missing one).
  Value property(std::string_view name) const;
  bool hasProperty(std::string_view name) const;
  void setProperty(std::string_view name, const Value& value) const;
  // Calls a function value; undefined when it is none or it threw (the
  // context's exception handler hears of the exception).
  Value call(const std::vector<Value>& arguments) const;

 private:
  explicit Value(JSCValue* value) : value_(value) {}
  JSCValue* value_ = nullptr;
};

}  // namespace platform::javascript
