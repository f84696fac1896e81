// One owner for a thing that one function lets go of, in the manner of WIL's unique_any, so that
// each kind is a line and not a class: `Close` is called on it when the owner goes or is given
// another, never twice, since an owner is moved but never copied, and never on none, which is T{}.
// A kind whose "none" is another value (INVALID_HANDLE_VALUE) is turned into T{} where it is
// opened. The platform's kinds are in unique_any_win32.h; this header names no platform.
#pragma once

#include <utility>

template <class T, auto Close>
class UniqueAny {
 public:
  UniqueAny() = default;
  explicit UniqueAny(T value) : value_(value) {}
  ~UniqueAny() { reset(); }
  UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;

  T get() const { return value_; }
  explicit operator bool() const { return value_ != T{}; }
  // Hands it over without closing it.
  T release() { return std::exchange(value_, T{}); }
  void reset(T value = T{}) {
    const T old = std::exchange(value_, value);
    if (old != T{}) Close(old);
  }
  // For a function that hands out a new one through a pointer; what was held is closed first.
  T* put() {
    reset();
    return &value_;
  }

 private:
  T value_ = T{};
};
