#pragma once

#include <cassert>
#include <type_traits>
#include <utility>

#include "runtime/runtime_error.h"

namespace cid {

// The outcome of an operation that gives nothing back: success, or the RuntimeError it failed
// with. Failure is the runtime's normal flow, so it travels as a value and is never thrown.
class [[nodiscard]] Status {
 public:
  constexpr Status() noexcept = default;
  constexpr Status(RuntimeError failure) noexcept : error_number_(failure.error_number) {}

  constexpr bool ok() const noexcept { return error_number_ == 0; }
  // 0 on success.
  constexpr ErrorNumber error_number() const noexcept { return error_number_; }
  // The failure, to be passed on; only after ok() has said there is one.
  constexpr RuntimeError failure() const noexcept {
    assert(!ok());
    return {error_number_};
  }

 private:
  ErrorNumber error_number_ = 0;
};

// The outcome of an operation that gives a value: the value, or the RuntimeError it failed with.
// Reaching for a value that is not there is a fault of the caller's, which debug builds stop at.
template <class T>
class [[nodiscard]] Result {
  static_assert(std::is_default_constructible_v<T> && std::is_nothrow_move_constructible_v<T>);

 public:
  constexpr Result(T value) noexcept : value_(std::move(value)) {}
  constexpr Result(RuntimeError failure) noexcept : error_number_(failure.error_number) {}
  // A failed Status, passed on.
  constexpr Result(Status failed) noexcept : error_number_(failed.error_number()) {
    assert(!failed.ok());
  }

  constexpr bool ok() const noexcept { return error_number_ == 0; }
  constexpr ErrorNumber error_number() const noexcept { return error_number_; }
  constexpr RuntimeError failure() const noexcept {
    assert(!ok());
    return {error_number_};
  }
  constexpr Status status() const noexcept {
    return ok() ? Status() : Status(RuntimeError{error_number_});
  }

  // The value; only after ok() has said there is one.
  constexpr T& operator*() & noexcept { return checked(); }
  constexpr const T& operator*() const& noexcept { return checked(); }
  constexpr T&& operator*() && noexcept { return std::move(checked()); }
  constexpr T* operator->() noexcept { return &checked(); }
  constexpr const T* operator->() const noexcept { return &checked(); }

 private:
  constexpr T& checked() noexcept {
    assert(ok());
    return value_;
  }
  constexpr const T& checked() const noexcept {
    assert(ok());
    return value_;
  }

  T value_{};
  ErrorNumber error_number_ = 0;
};

}  // namespace cid
