// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The shape every typed error of the libraries shares: one payload struct per kind, held in a
/// variant, the kind being the position of the payload's type among the alternatives.
///
/// A typed error derives from `ErrorVariant<Self, Payloads...>`, declares `enum class Kind` with
/// one member per payload in the same order, inherits the constructors (`using
/// ErrorVariant::ErrorVariant;`, so a payload converts to the error implicitly) and adds its own
/// `to_string()` with the display texts.

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

namespace sorrelwick::common {

template <typename Derived, typename... Payloads>
class ErrorVariant {
 public:
  using Variant = std::variant<Payloads...>;

  template <typename T>
    requires std::is_constructible_v<Variant, T&&>
  ErrorVariant(T&& payload) : value_(std::forward<T>(payload)) {}  // NOLINT: implicit by design

  /// `Derived::Kind` of the payload held.
  [[nodiscard]] auto kind() const noexcept { return static_cast<typename Derived::Kind>(value_.index()); }
  [[nodiscard]] const Variant& value() const noexcept { return value_; }
  /// The payload when it is a `T`, else null.
  template <typename T>
  [[nodiscard]] const T* get_if() const noexcept {
    return std::get_if<T>(&value_);
  }

  /// Same kind and equal payloads (for errors whose payloads compare).
  friend bool operator==(const ErrorVariant& a, const ErrorVariant& b)
    requires(std::equality_comparable<Payloads> && ...)
  {
    return a.value_ == b.value_;
  }

 private:
  Variant value_;
};

}  // namespace sorrelwick::common
