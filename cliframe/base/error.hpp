// Error: the nullable error handle that every fallible operation returns.
//
// An empty Error means success. A non-empty one carries a concrete error
// object (a plain message, a command-line error, a parse error, ...) that
// callers can reach with As<T>(). Copies share the object, so copying is
// cheap and a sentinel error compares equal only to itself.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace cliframe {

// The interface of every concrete error.
class ErrorBase {
 public:
  virtual ~ErrorBase() = default;
  // The text shown to users: one line, no prefix.
  virtual std::string message() const = 0;
};

class Error {
 public:
  // No error.
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorBase> impl) : impl_(std::move(impl)) {}

  // True when this holds an error.
  explicit operator bool() const { return impl_ != nullptr; }

  // The error's text; empty for no error.
  std::string message() const { return impl_ ? impl_->message() : std::string(); }

  // The concrete error when it is of type E (or derived from it), else null.
  template <class E>
  const E* As() const {
    return dynamic_cast<const E*>(impl_.get());
  }

  // Identity: two handles are equal when they hold the same error object.
  friend bool operator==(const Error& a, const Error& b) { return a.impl_ == b.impl_; }

 private:
  std::shared_ptr<const ErrorBase> impl_;
};

// An error that is only its message.
class TextError : public ErrorBase {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string message() const override { return text_; }

 private:
  std::string text_;
};

// Makes an Error holding a new E built from args.
template <class E, class... Args>
Error MakeError(Args&&... args) {
  return Error(std::make_shared<const E>(std::forward<Args>(args)...));
}

// Makes an Error whose message is text.
inline Error NewError(std::string text) { return MakeError<TextError>(std::move(text)); }

}  // namespace cliframe
