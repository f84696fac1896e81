// How a step went: its value, or why it has none. The one way that every room and seam says it,
// so that `ok()` reads the same everywhere and no empty, zero or unset value has to stand for a
// failure. In the manner of LevelDB's Status, with a value beside it where the step makes one.
//
//   const Result<std::uint32_t, DurationError> seconds = ParseDuration(text);  // value or why
//   if (!seconds.ok()) return Fail(seconds.error());
//   const HoldStatus saved = turn.Save(record);  // Result<void, HoldError>: ok, or why not
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

// Why a step failed, on its way into a Result: a failure is always said as one, so that a value
// and an error of the same type cannot be taken for each other.
template <typename Error>
struct Failure {
  Error error;
};

template <typename Error>
Failure<Error> Fail(Error error) {
  return {std::move(error)};
}

template <typename Value, typename Error>
class [[nodiscard]] Result {
 public:
  Result(Value value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename From>
  Result(Failure<From> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return state_.index() == 0; }
  // The value: only of a result that is ok().
  const Value& value() const {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  Value& value() {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  // Why not: only of a result that is not ok().
  const Error& error() const {
    assert(!ok());
    return *std::get_if<1>(&state_);
  }

 private:
  std::variant<Value, Error> state_;
};

// A step that makes no value: ok, or why not.
template <typename Error>
class [[nodiscard]] Result<void, Error> {
 public:
  Result() = default;
  template <typename From>
  Result(Failure<From> failure) : error_(std::move(failure.error)) {}

  bool ok() const { return !error_; }
  const Error& error() const {
    assert(!ok());
    return *error_;
  }
  // Said where a failure changes nothing for the caller, as a step tried again later: a
  // failure is never dropped unseen.
  void IgnoreError() const {}

 private:
  std::optional<Error> error_;
};

// A step of the platform's: ok, or the status that it failed with, as Windows gives it (a Win32
// error code, an HRESULT).
using PlatformStatus = Result<void, std::uint32_t>;

// The platform's own status, where 0 is success, as a PlatformStatus.
inline PlatformStatus StatusOf(std::uint32_t status) {
  if (status == 0) return {};
  return Fail(status);
}
