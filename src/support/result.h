// An expected-like result type: a value or an error, never both.
// std::expected is C++23; this is the small subset the project needs.
#pragma once

#include <cassert>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace dovra {

// Wraps an error value so that Result<T, E> can be built from it unambiguously.
template <typename E>
struct Unexpected {
  E error;
};

template <typename E>
Unexpected<std::decay_t<E>> fail(E&& error) {
  return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

// Convenience for the common string error.
inline Unexpected<std::string> fail(const char* error) {
  return Unexpected<std::string>{std::string(error)};
}

template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  template <typename F>
  Result(Unexpected<F> error)  // NOLINT
      : storage_(std::in_place_index<1>, E(std::move(error.error))) {}

  bool ok() const { return storage_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(storage_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(storage_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(storage_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const {
    assert(!ok());
    return std::get<1>(storage_);
  }

  // The combinators of std::expected, under its names.

  // The value, or `fallback` for an error.
  template <typename U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename U>
  T value_or(U&& fallback) && {
    return ok() ? std::move(*this).value() : static_cast<T>(std::forward<U>(fallback));
  }

  // f(value), itself a Result with the same error type; the error passes through unchanged.
  template <typename F>
  auto and_then(F&& f) const& {
    using R = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
    if (!ok()) return R(Unexpected<E>{error()});
    return std::invoke(std::forward<F>(f), value());
  }
  template <typename F>
  auto and_then(F&& f) && {
    using R = std::remove_cvref_t<std::invoke_result_t<F, T&&>>;
    if (!ok()) return R(Unexpected<E>{error()});
    return std::invoke(std::forward<F>(f), std::move(*this).value());
  }

  // Result<f(value)>: the value mapped; the error passes through unchanged.
  template <typename F>
  auto transform(F&& f) const& {
    using U = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
    if (!ok()) return Result<U, E>(Unexpected<E>{error()});
    if constexpr (std::is_void_v<U>) {
      std::invoke(std::forward<F>(f), value());
      return Result<U, E>();
    } else {
      return Result<U, E>(std::invoke(std::forward<F>(f), value()));
    }
  }
  template <typename F>
  auto transform(F&& f) && {
    using U = std::remove_cvref_t<std::invoke_result_t<F, T&&>>;
    if (!ok()) return Result<U, E>(Unexpected<E>{error()});
    if constexpr (std::is_void_v<U>) {
      std::invoke(std::forward<F>(f), std::move(*this).value());
      return Result<U, E>();
    } else {
      return Result<U, E>(std::invoke(std::forward<F>(f), std::move(*this).value()));
    }
  }

 private:
  std::variant<T, E> storage_;
};

// Result without a value: success, or an error.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename F>
  Result(Unexpected<F> error) : error_(E(std::move(error.error))), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const {
    assert(failed_);
    return error_;
  }

  // The combinators of std::expected<void, E>: f() on success (and_then: f returns a
  // Result; transform: f returns a plain value, or nothing); the error passes through.
  template <typename F>
  auto and_then(F&& f) const {
    using R = std::remove_cvref_t<std::invoke_result_t<F>>;
    if (!ok()) return R(Unexpected<E>{error()});
    return std::invoke(std::forward<F>(f));
  }
  template <typename F>
  auto transform(F&& f) const {
    using U = std::remove_cvref_t<std::invoke_result_t<F>>;
    if (!ok()) return Result<U, E>(Unexpected<E>{error()});
    if constexpr (std::is_void_v<U>) {
      std::invoke(std::forward<F>(f));
      return Result<U, E>();
    } else {
      return Result<U, E>(std::invoke(std::forward<F>(f)));
    }
  }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace dovra
