// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Folding an identify response into what the client knows about an object. World entities and
/// vendor items are both identify targets: each holds a property store and an `AppraisalData`.

#include <concepts>

#include "sorrelwick/common/boxed.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/identify.hpp"
#include "sorrelwick/world/identify/appraisal_data.hpp"

namespace sorrelwick::world::identify {

using WeaponProfile = protocol::WeaponProfile;
using CreatureProfile = protocol::CreatureProfile;
using IdentifyObjectResponseEventData = protocol::IdentifyObjectResponseEventData;

/// Mutable access to the two parts of an object that an identify response changes.
struct IdentifyTarget {
  common::WorldObjectProperties& properties;
  AppraisalData& appraisal;
};

/// Write access to an appraisal record held in place (a vendor item) or out of line (an entity).
[[nodiscard]] inline AppraisalData& writable_appraisal(AppraisalData& appraisal) noexcept { return appraisal; }
[[nodiscard]] inline AppraisalData& writable_appraisal(common::Boxed<AppraisalData>& appraisal) {
  return appraisal.mut();
}

/// Anything holding a `properties` store and an `appraisal` record (an entity, a vendor item).
template <typename T>
concept IdentifyHolder = requires(T& holder) {
  { holder.properties } -> std::same_as<common::WorldObjectProperties&>;
  { writable_appraisal(holder.appraisal) } -> std::same_as<AppraisalData&>;
};

/// A failed response (`success` false) changes nothing and returns false. Otherwise the
/// response's properties are merged over the target's (they overwrite, nothing is removed),
/// every appraisal block whose flag bit is set is replaced by the response's value (a set bit
/// with an absent block clears the field; a clear bit keeps the previous value), and the result
/// is true, even for a response with flags 0.
bool apply_identify_response(IdentifyTarget target, const IdentifyObjectResponseEventData& response);

template <IdentifyHolder T>
bool apply_identify_response(T& holder, const IdentifyObjectResponseEventData& response) {
  if (!response.success) {
    return false;  // before touching the record, so a failed response allocates nothing
  }
  return apply_identify_response(IdentifyTarget{holder.properties, writable_appraisal(holder.appraisal)}, response);
}

}  // namespace sorrelwick::world::identify
