// The conditions of the remote messages: one key, an operator and its
// operands, tested against the dictionaries of a hit (variables, then
// context data) or of the lifecycle. The first dictionary that holds the
// key decides; "ex" and "nx" only ask whether any holds it. An unknown
// operator gives the base condition, which never holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/settings/value.h"

namespace pods {

class QNLMessageMatcherBase {
 public:
  virtual ~QNLMessageMatcherBase() = default;

  // The condition "matches" names, with the key lower-cased.
  static std::shared_ptr<const QNLMessageMatcherBase> messageMatcherWithDictionary(
      const platform::settings::Dictionary& definition);

  const std::string& key() const { return key_; }
  const platform::settings::Array& values() const { return values_; }

  // Whether the found value passes; the base never does.
  virtual bool matches(const platform::settings::Value& value) const;
  // The dictionaries in order (a null one holds nothing; a null first one
  // fails every value operator).
  virtual bool matchesInDictionaries(const std::vector<const platform::settings::Dictionary*>& dictionaries) const;

 protected:
  QNLMessageMatcherBase() = default;
  // The value of the first dictionary that holds the key.
  const platform::settings::Value* Find(const std::vector<const platform::settings::Dictionary*>& dictionaries) const;
  bool AnyHolds(const std::vector<const platform::settings::Dictionary*>& dictionaries) const;

 private:
  std::string key_;
  platform::settings::Array values_;
};

}  // namespace pods
