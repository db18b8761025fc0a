// Error: the nullable error handle that every fallible operation returns.
//
// An empty Error means success. A non-empty one carries a concrete error
// object (a plain message, a command-line error, a parse error, ...) that
// callers can reach with As<T>(). Copies share the object, so copying is
// cheap and a sentinel error compares equal only to itself. An Error must
// be looked at: it is [[nodiscard]], and a place that drops one on purpose
// casts it to void and says why.
//
// How misuse is refused, in every module alike:
// - a misuse that the types alone show is refused by the compiler with a
//   static_assert that names it (embedding a class that is no base,
//   declaring a member of another record), unless the operation promises
//   its callers a text for it (registration's "expected struct or struct
//   ptr: ...", the loader's "invalid specification must be a struct"):
//   then the type selects that text at compile time and it is delivered
//   like the operation's run-time misuse below;
// - a misuse that shows only at run time (a null pointer, an attribute
//   text that does not parse, two options with one name) is raised as
//   std::invalid_argument when it is a fault of the arguments of a call
//   that registers or declares (cli::RegistrationError derives from it,
//   and registration raises every fault as one), and is returned as an
//   Error by an operation that returns errors for its input anyway (the
//   parser's declaration errors, the environment loader);
// - expected failures (bad user input, the environment, the platform) are
//   always returned, never raised.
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

class [[nodiscard]] Error {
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
