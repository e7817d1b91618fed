// A platform error object: a domain, a code and a dictionary of extra
// entries. The engine turns captured exceptions into these for callers at the
// platform level; one entry can carry the captured exception itself, so that
// a caller can rethrow it later.
#pragma once

#include <any>
#include <exception>
#include <map>
#include <memory>
#include <string>

namespace platform {

// Domain of the platform's own file errors.
inline constexpr const char kCocoaErrorDomain[] = "NSCocoaErrorDomain";
// Code of "no such file" in kCocoaErrorDomain.
inline constexpr long kFileNoSuchFileError = 4;

// Carries a captured exception inside an error's user info.
class ExceptionPtrHolder {
 public:
  static std::shared_ptr<ExceptionPtrHolder> NewWithExceptionPtr(std::exception_ptr e) {
    auto holder = std::make_shared<ExceptionPtrHolder>();
    holder->SetExceptionPtr(std::move(e));
    return holder;
  }
  std::exception_ptr GetExceptionPtr() const { return exception_ptr_; }
  void SetExceptionPtr(std::exception_ptr e) { exception_ptr_ = std::move(e); }

 private:
  std::exception_ptr exception_ptr_;
};

class Error {
 public:
  using UserInfo = std::map<std::string, std::any>;

  Error(std::string domain, long code, UserInfo user_info = {})
      : domain_(std::move(domain)), code_(code), user_info_(std::move(user_info)) {}

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const UserInfo& user_info() const { return user_info_; }

  // The entry of the user info under key, when present and of type T.
  template <class T>
  const T* UserInfoEntry(const std::string& key) const {
    auto it = user_info_.find(key);
    return it == user_info_.end() ? nullptr : std::any_cast<T>(&it->second);
  }

 private:
  std::string domain_;
  long code_;
  UserInfo user_info_;
};

}  // namespace platform
