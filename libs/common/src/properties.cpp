// SPDX-License-Identifier: MIT
#include "sorrelwick/common/properties.hpp"

#include <type_traits>
#include <utility>

namespace sorrelwick::common {

// Turns numerically keyed property values into typed updates and folds those updates into a store
// that keeps one container per kind. The raw factories look the number up in the enum of their
// kind: a known key gives the typed alternative, an unknown one a raw alternative that still
// carries number and value. `apply` then visits the alternative and lets `Apply` change the one
// container it concerns, while `merge` combines two whole stores kind by kind.
PropertyUpdate PropertyUpdate::try_from_raw_int(std::uint32_t key, std::int32_t value) {
  if (const auto k = from_repr<PropertyInt>(key)) {
    return Int{*k, value};
  }
  return RawInt{key, value};
}

PropertyUpdate PropertyUpdate::try_from_raw_bool(std::uint32_t key, bool value) {
  if (const auto k = from_repr<PropertyBool>(key)) {
    return Bool{*k, value};
  }
  return RawBool{key, value};
}

PropertyUpdate PropertyUpdate::try_from_raw_float(std::uint32_t key, double value) {
  if (const auto k = from_repr<PropertyFloat>(key)) {
    return Float{*k, value};
  }
  return RawFloat{key, value};
}

// `value` is moved in just one of the two returns, so the raw form still receives the full text
// when the key is unknown.
PropertyUpdate PropertyUpdate::try_from_raw_string(std::uint32_t key, std::string value) {
  if (const auto k = from_repr<PropertyString>(key)) {
    return String{*k, std::move(value)};
  }
  return RawString{key, std::move(value)};
}

PropertyUpdate PropertyUpdate::try_from_raw_did(std::uint32_t key, std::uint32_t value) {
  if (const auto k = from_repr<PropertyDataId>(key)) {
    return DataId{*k, value};
  }
  return RawDataId{key, value};
}

// The typed form wraps the number in a `Guid` and the raw form keeps the plain integer, so `Apply`
// has to do the same wrapping when it resolves a raw key later.
PropertyUpdate PropertyUpdate::try_from_raw_iid(std::uint32_t key, std::uint32_t value) {
  if (const auto k = from_repr<PropertyInstanceId>(key)) {
    return InstanceId{*k, Guid{value}};
  }
  return RawInstanceId{key, value};
}

namespace {

// Applies the known variants. Strings, data ids and instance ids treat the empty / zero value
// as "remove", so a store never holds them through `apply`.
struct Apply {
  WorldObjectProperties& store;

  // Zero is an ordinary value for the numeric kinds and `false` for flags: an `Int` of 0
  // overwrites an earlier 5 with 0 and leaves the key present.
  void operator()(PropertyUpdate::Int&& u) const { store.ints.insert_or_assign(u.key, u.value); }
  void operator()(PropertyUpdate::Int64&& u) const { store.int64s.insert_or_assign(u.key, u.value); }
  void operator()(PropertyUpdate::Bool&& u) const { store.bools.insert_or_assign(u.key, u.value); }
  void operator()(PropertyUpdate::Float&& u) const { store.floats.insert_or_assign(u.key, u.value); }
  void operator()(PropertyUpdate::String&& u) const {
    if (u.value.empty()) {
      store.strings.erase(u.key);
    } else {
      store.strings.insert_or_assign(u.key, std::move(u.value));
    }
  }
  void operator()(PropertyUpdate::DataId&& u) const {
    if (u.value == 0) {
      store.data_ids.erase(u.key);
    } else {
      store.data_ids.insert_or_assign(u.key, u.value);
    }
  }
  void operator()(PropertyUpdate::InstanceId&& u) const {
    if (u.value.is_null()) {
      store.instance_ids.erase(u.key);
    } else {
      store.instance_ids.insert_or_assign(u.key, u.value);
    }
  }

  // A raw key is tested again: whoever built the update may have had an older key list.
  void operator()(PropertyUpdate::RawInt&& u) const {
    // A key that is known by now goes through the typed overload, so the removal rule covers raw
    // input too: a `RawDataId` of 0 with a known key erases the entry. A key that is still unknown
    // leaves the store unchanged.
    if (const auto k = from_repr<PropertyInt>(u.key)) (*this)(PropertyUpdate::Int{*k, u.value});
  }
  void operator()(PropertyUpdate::RawInt64&& u) const {
    if (const auto k = from_repr<PropertyInt64>(u.key)) (*this)(PropertyUpdate::Int64{*k, u.value});
  }
  void operator()(PropertyUpdate::RawBool&& u) const {
    if (const auto k = from_repr<PropertyBool>(u.key)) (*this)(PropertyUpdate::Bool{*k, u.value});
  }
  void operator()(PropertyUpdate::RawFloat&& u) const {
    if (const auto k = from_repr<PropertyFloat>(u.key)) (*this)(PropertyUpdate::Float{*k, u.value});
  }
  void operator()(PropertyUpdate::RawString&& u) const {
    if (const auto k = from_repr<PropertyString>(u.key)) (*this)(PropertyUpdate::String{*k, std::move(u.value)});
  }
  void operator()(PropertyUpdate::RawDataId&& u) const {
    if (const auto k = from_repr<PropertyDataId>(u.key)) (*this)(PropertyUpdate::DataId{*k, u.value});
  }
  void operator()(PropertyUpdate::RawInstanceId&& u) const {
    if (const auto k = from_repr<PropertyInstanceId>(u.key)) {
      (*this)(PropertyUpdate::InstanceId{*k, Guid{u.value}});
    }
  }
};

}  // namespace

void WorldObjectProperties::apply(PropertyUpdate update) {
  // The handlers bind only to rvalues, and `payload` is an lvalue inside the lambda, hence the
  // second move. `std::visit` must compile for each alternative, so a new kind of update needs its
  // handler in `Apply`.
  std::visit([this](auto&& payload) { Apply{*this}(std::move(payload)); }, std::move(update).value());
}

// Combines the containers directly and not through `Apply`, so the removal rule is not consulted
// here; `merge_from` decides what happens to a key that both sides hold.
void WorldObjectProperties::merge(WorldObjectProperties other) {
  // The order of the kinds does not show in the result, but it is the documented one.
  ints.merge_from(std::move(other.ints));
  int64s.merge_from(std::move(other.int64s));
  bools.merge_from(std::move(other.bools));
  floats.merge_from(std::move(other.floats));
  strings.merge_from(std::move(other.strings));
  data_ids.merge_from(std::move(other.data_ids));
  instance_ids.merge_from(std::move(other.instance_ids));
}

// Counts entries, not values: a store whose only content is an `Int` of 0 is not empty.
bool WorldObjectProperties::empty() const noexcept {
  return ints.empty() && int64s.empty() && bools.empty() && floats.empty() && strings.empty() &&
         data_ids.empty() && instance_ids.empty();
}

}  // namespace sorrelwick::common
