// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// One property change as decoded from a server message, for known and unknown keys alike. An id that
/// is not a member of its key enumeration is never cast into it: it travels in a raw variant, which the
/// store's `apply` drops but reports still show.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/property_keys.hpp"

namespace sorrelwick::common {

/// One change to one property of an object, as built from a server message.
///
/// The first seven variants carry a valid key; the seven `Raw*` variants carry an id that is not
/// a member of its key enumeration (they still reach the host in reports). Every payload is the
/// pair key, value.
class PropertyUpdate {
 public:
  struct Int {
    PropertyInt key;
    std::int32_t value;
    friend bool operator==(const Int&, const Int&) = default;
  };
  struct Int64 {
    PropertyInt64 key;
    std::int64_t value;
    friend bool operator==(const Int64&, const Int64&) = default;
  };
  struct Bool {
    PropertyBool key;
    bool value;
    friend bool operator==(const Bool&, const Bool&) = default;
  };
  struct Float {
    PropertyFloat key;
    double value;
    friend bool operator==(const Float&, const Float&) = default;
  };
  struct String {
    PropertyString key;
    std::string value;
    friend bool operator==(const String&, const String&) = default;
  };
  struct DataId {
    PropertyDataId key;
    std::uint32_t value;
    friend bool operator==(const DataId&, const DataId&) = default;
  };
  struct InstanceId {
    PropertyInstanceId key;
    Guid value;
    friend bool operator==(const InstanceId&, const InstanceId&) = default;
  };
  struct RawInt {
    std::uint32_t key;
    std::int32_t value;
    friend bool operator==(const RawInt&, const RawInt&) = default;
  };
  struct RawInt64 {
    std::uint32_t key;
    std::int64_t value;
    friend bool operator==(const RawInt64&, const RawInt64&) = default;
  };
  struct RawBool {
    std::uint32_t key;
    bool value;
    friend bool operator==(const RawBool&, const RawBool&) = default;
  };
  struct RawFloat {
    std::uint32_t key;
    double value;
    friend bool operator==(const RawFloat&, const RawFloat&) = default;
  };
  struct RawString {
    std::uint32_t key;
    std::string value;
    friend bool operator==(const RawString&, const RawString&) = default;
  };
  struct RawDataId {
    std::uint32_t key;
    std::uint32_t value;
    friend bool operator==(const RawDataId&, const RawDataId&) = default;
  };
  struct RawInstanceId {
    std::uint32_t key;
    std::uint32_t value;
    friend bool operator==(const RawInstanceId&, const RawInstanceId&) = default;
  };

  using Variant = std::variant<Int, Int64, Bool, Float, String, DataId, InstanceId, RawInt, RawInt64, RawBool,
                               RawFloat, RawString, RawDataId, RawInstanceId>;

  template <typename T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, PropertyUpdate>)
  PropertyUpdate(T&& payload) : value_(std::forward<T>(payload)) {}  // NOLINT: implicit by design

  // Total constructors from raw server data: each picks the known variant when the key is a
  // member of its enumeration and the raw variant otherwise. None fails.
  [[nodiscard]] static PropertyUpdate try_from_raw_int(std::uint32_t key, std::int32_t value);
  [[nodiscard]] static PropertyUpdate try_from_raw_bool(std::uint32_t key, bool value);
  [[nodiscard]] static PropertyUpdate try_from_raw_float(std::uint32_t key, double value);
  [[nodiscard]] static PropertyUpdate try_from_raw_string(std::uint32_t key, std::string value);
  [[nodiscard]] static PropertyUpdate try_from_raw_did(std::uint32_t key, std::uint32_t value);
  [[nodiscard]] static PropertyUpdate try_from_raw_iid(std::uint32_t key, std::uint32_t value);
  // There is deliberately no 64-bit constructor: the property handler decides Int64 versus
  // RawInt64 itself (ids 1..8).

  [[nodiscard]] const Variant& value() const& noexcept { return value_; }
  [[nodiscard]] Variant&& value() && noexcept { return std::move(value_); }
  template <typename T>
  [[nodiscard]] const T* get_if() const noexcept {
    return std::get_if<T>(&value_);
  }
  template <typename T>
  [[nodiscard]] bool holds() const noexcept {
    return std::holds_alternative<T>(value_);
  }

  friend bool operator==(const PropertyUpdate&, const PropertyUpdate&) = default;

 private:
  Variant value_;
};

}  // namespace sorrelwick::common
