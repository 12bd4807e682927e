// SPDX-License-Identifier: MIT
// Scenarios of the object property store: how updates from raw server data are classified, how
// `apply` inserts, replaces and removes, and how `merge` overlays one store on another.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/common/properties.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::PropertyBool;
using common::PropertyDataId;
using common::PropertyFloat;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyInt64;
using common::PropertyString;
using common::PropertyUpdate;
using common::WorldObjectProperties;
using support::describe;

// The variant's name, for messages.
std::string kind_of(const PropertyUpdate& u) {
  // Looked up by the variant's index, so the order must match that of the alternatives: seven
  // typed kinds, then their raw counterparts in the same order, which puts Int at 0 and RawInt at
  // 7. A new alternative needs its name at the same position, or the lookup reads the wrong name
  // or runs past the end.
  static constexpr const char* kNames[] = {"Int",    "Int64",    "Bool",    "Float",    "String",
                                           "DataId", "InstanceId", "RawInt", "RawInt64", "RawBool",
                                           "RawFloat", "RawString", "RawDataId", "RawInstanceId"};
  return kNames[u.value().index()];
}

// Tries keys on both sides of the limits of each kind's known set. Whether zero is a member
// differs by kind: it is for bool and float, but not for int, string, data id or instance id, so
// no common rule for zero can replace the lookup by kind.
void raw_keys_are_classified_by_kind() {
  struct Case {
    const char* what;
    PropertyUpdate update;
    const char* kind;
  };
  // The integer keys come in pairs around a limit: 390 is known and 391 is not, 8030 is known and
  // 8031 is not. The known keys therefore do not form one continuous range.
  const Case cases[] = {
      {"int 390 (last of the main range)", PropertyUpdate::try_from_raw_int(390, 1), "Int"},
      {"int 391", PropertyUpdate::try_from_raw_int(391, 1), "RawInt"},
      {"int 8030", PropertyUpdate::try_from_raw_int(8030, 1), "Int"},
      {"int 8031", PropertyUpdate::try_from_raw_int(8031, 1), "RawInt"},
      {"int 0", PropertyUpdate::try_from_raw_int(0, 1), "RawInt"},
      {"bool 0", PropertyUpdate::try_from_raw_bool(0, true), "Bool"},
      {"bool 9010", PropertyUpdate::try_from_raw_bool(9010, true), "Bool"},
      {"bool 131", PropertyUpdate::try_from_raw_bool(131, true), "RawBool"},
      {"float 0 (Undef)", PropertyUpdate::try_from_raw_float(0, 1.5), "Float"},
      {"float 8009", PropertyUpdate::try_from_raw_float(8009, 1.5), "RawFloat"},
      {"string 0", PropertyUpdate::try_from_raw_string(0, "x"), "RawString"},
      {"string 9007", PropertyUpdate::try_from_raw_string(9007, "x"), "String"},
      {"data id 0", PropertyUpdate::try_from_raw_did(0, 7), "RawDataId"},
      {"data id 8044", PropertyUpdate::try_from_raw_did(8044, 7), "DataId"},
      {"instance id 0", PropertyUpdate::try_from_raw_iid(0, 7), "RawInstanceId"},
      {"instance id 8008", PropertyUpdate::try_from_raw_iid(8008, 7), "InstanceId"},
  };
  for (const auto& c : cases) {
    // Only the chosen alternative is compared here; the checks after the loop cover what the
    // update carries.
    Check::equal(kind_of(c.update), std::string(c.kind), c.what);
  }
  // The raw form keeps key and value as received; the known form carries them typed.
  Check::that(PropertyUpdate::try_from_raw_iid(2, 0x5000000A) ==
                  PropertyUpdate(PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid{0x5000000A}}),
              "instance id 2 is the container link");
  Check::that(PropertyUpdate::try_from_raw_string(60, "text") == PropertyUpdate(PropertyUpdate::RawString{60, "text"}),
              "raw string keeps its text");
}

void empty_string_removes_the_key() {
  WorldObjectProperties store;
  store.apply(PropertyUpdate::String{PropertyString::Name, "Pathwarden Robe"});
  Check::equal(describe(get_string_prop(store, PropertyString::Name)), std::string("Pathwarden Robe"), "stored");
  store.apply(PropertyUpdate::String{PropertyString::Name, ""});
  // Looks into the map itself, because the aim is to show that the entry is gone and not merely
  // that it reads as empty.
  Check::that(!store.strings().contains(PropertyString::Name), "empty text leaves no entry");

  WorldObjectProperties untouched;
  untouched.apply(PropertyUpdate::String{PropertyString{20}, ""});
  // Removing an absent key must not leave an empty entry behind, so the store as a whole still
  // counts as empty.
  Check::that(untouched.empty(), "empty text on a store without the key changes nothing");
}

void null_container_unlinks_the_item() {
  WorldObjectProperties item;
  item.apply(PropertyUpdate::try_from_raw_iid(2, 0x5000000A));
  Check::equal(describe(get_instance_prop(item, PropertyInstanceId::Container)), std::string("0x5000000A"),
               "linked to its pack");
  item.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid::null()});
  Check::that(!get_instance_prop(item, PropertyInstanceId::Container).has_value(), "container link gone");
  // The accessor alone cannot prove the removal, because a stored null guid also reads as absent.
  // Only the map shows whether an entry remains.
  Check::that(!item.instance_ids().contains(PropertyInstanceId::Container), "no null entry left behind");

  // A zero data id removes the same way.
  item.apply(PropertyUpdate::try_from_raw_did(1, 0x02000001));
  item.apply(PropertyUpdate::try_from_raw_did(1, 0));
  // The map is inspected for the same reason: a stored zero data id would read as absent too.
  Check::that(item.data_ids().empty(), "zero data id removed the key");
}

void raw_updates_apply_only_to_members() {
  WorldObjectProperties store;
  // Keys 9 and 8 lie on either side of the last 64-bit member. The raw form by itself does not
  // decide the outcome; `apply` checks again whether the key is known.
  store.apply(PropertyUpdate::RawInt64{9, 77});
  Check::that(store.empty(), "raw 64-bit key 9 is dropped");
  store.apply(PropertyUpdate::RawInt64{8, 77});
  Check::equal(describe(get_int64_prop(store, PropertyInt64{8})), std::string("77"), "raw 64-bit key 8 is stored");

  // A raw update whose key is in fact a member is applied as the known kind, removals included.
  store.apply(PropertyUpdate::RawInt{5, 120});
  Check::equal(describe(get_int_prop(store, PropertyInt::EncumbranceVal)), std::string("120"), "raw int 5 applied");
  store.apply(PropertyUpdate::RawString{1, "Ember"});
  store.apply(PropertyUpdate::RawString{1, ""});
  Check::that(store.strings().empty(), "raw empty string removes");
  // One key outside the known set for each of the five kinds. Each would add an entry if `apply`
  // trusted the raw form without checking the key.
  store.apply(PropertyUpdate::RawInt{391, 1});
  store.apply(PropertyUpdate::RawBool{131, true});
  store.apply(PropertyUpdate::RawFloat{172, 1.0});
  store.apply(PropertyUpdate::RawDataId{62, 1});
  store.apply(PropertyUpdate::RawInstanceId{46, 1});
  // The one remaining entry is the raw int 5 applied above. The 64-bit value under key 8 is also
  // still stored, but that map is not part of the sum.
  Check::equal(store.ints().size() + store.bools().size() + store.floats().size() + store.data_ids().size() +
                   store.instance_ids().size(),
               std::size_t{1}, "non-member raw keys leave the store unchanged");
}

void stored_zero_reads_as_present_or_absent_by_kind() {
  WorldObjectProperties other;
  // The maps are filled directly because `apply` cannot produce this state: it treats a zero data
  // id, a null guid and an empty text as removals.
  other.ints().insert_or_assign(PropertyInt::Value, 0);
  other.floats().insert_or_assign(PropertyFloat::Undef, 0.0);
  other.data_ids().insert_or_assign(PropertyDataId{1}, 0u);
  other.instance_ids().insert_or_assign(PropertyInstanceId::Wielder, Guid::null());
  other.strings().insert_or_assign(PropertyString{16}, std::string());

  WorldObjectProperties store;
  store.merge(other);  // merge stores zeros and empty text as they are
  Check::equal(store.data_ids().size(), std::size_t{1}, "merge kept the zero data id");
  Check::equal(store.strings().size(), std::size_t{1}, "merge kept the empty string");
  Check::equal(describe(get_int_prop(store, PropertyInt::Value)), std::string("0"), "stored int 0 is present");
  Check::equal(describe(get_float_prop(store, PropertyFloat::Undef)), std::string("0"), "stored float 0 is present");
  // Present in the map, as the size check above shows, yet absent to the accessor. Code that reads
  // the maps directly has to allow for zero ids that the accessors hide.
  Check::that(!get_data_prop(store, PropertyDataId{1}).has_value(), "stored data id 0 reads as absent");
  Check::that(!get_instance_prop(store, PropertyInstanceId::Wielder).has_value(), "stored null guid reads as absent");
  // This accessor returns a plain bool, so a missing entry and a stored false look the same; the
  // map has to be consulted to tell them apart.
  Check::that(!get_bool_prop(store, PropertyBool::IgnoreCollisions), "absent bool reads false");
}

void merge_overlays_without_removing() {
  WorldObjectProperties self;
  // Key 5 is in both stores, key 6 only in this one and the bool only in the other, which covers
  // replacing, keeping and adding in a single merge.
  self.ints().insert_or_assign(PropertyInt{5}, 1);
  self.ints().insert_or_assign(PropertyInt{6}, 2);
  self.strings().insert_or_assign(PropertyString::Name, "Old name");
  WorldObjectProperties other;
  other.ints().insert_or_assign(PropertyInt{5}, 10);
  other.bools().insert_or_assign(PropertyBool::IgnoreCollisions, true);
  self.merge(std::move(other));

  const std::vector<std::pair<PropertyInt, std::int32_t>> expected{{PropertyInt{5}, 10}, {PropertyInt{6}, 2}};
  // The comparison goes element by element, so it relies on the map being walked in ascending key
  // order. It also fails if the merge leaves an extra entry.
  Check::that(std::ranges::equal(self.ints(), expected), "ints {5: 10, 6: 2}");
  Check::that(get_bool_prop(self, PropertyBool::IgnoreCollisions), "new bool merged in");
  Check::equal(describe(get_string_prop(self, PropertyString::Name)), std::string("Old name"), "untouched key stays");
}

void copies_are_deep() {
  WorldObjectProperties original;
  // At 64 characters the text exceeds the short-string buffer of the common standard libraries and
  // lives on the heap, so a copy that shared its storage would show up here.
  original.apply(PropertyUpdate::String{PropertyString::Name, std::string(64, 'n')});
  WorldObjectProperties copy = original;
  copy.apply(PropertyUpdate::String{PropertyString::Name, "changed"});
  Check::equal(describe(get_string_prop(original, PropertyString::Name)), std::string(64, 'n'),
               "the original keeps its text");
}

void accessors_answer_through_a_holder() {
  // Anything with a `properties` member answers the accessors, as an entity does.
  struct Holder {
    // The accessors find the store through the name of this member, so any type that is to be
    // passed to them must call it `properties`.
    WorldObjectProperties properties;
  } holder;
  holder.properties.apply(PropertyUpdate::try_from_raw_int(25, 126));
  Check::equal(describe(get_int_prop(holder, PropertyInt::Level)), std::string("126"), "level through the holder");
}

void property_names_are_the_text_forms() {
  // The names are compared character by character, so respelling an enumerator's text fails here.
  // The keys include high ones such as 9015 and 8018 as well as low ones.
  Check::equal(fmt::format("{}", PropertyInt{5}), std::string("EncumbranceVal"), "PropertyInt 5");
  Check::equal(fmt::format("{}", PropertyInt{9015}), std::string("InventoryOrder"), "PropertyInt 9015");
  Check::equal(fmt::format("{}", PropertyFloat{165}), std::string("ArmorModVsNether"), "PropertyFloat 165");
  Check::equal(fmt::format("{}", PropertyFloat{0}), std::string("Undef"), "PropertyFloat 0");
  Check::equal(fmt::format("{}", PropertyFloat{8018}), std::string("PcapRecordeOmegaZ"), "PropertyFloat 8018");
  // The same key 172 is dropped when applied as a raw float; the enum lookup and the store have to
  // agree on which keys are members.
  Check::that(!common::from_repr<PropertyFloat>(172).has_value(), "PropertyFloat 172 is not a member");
}

}  // namespace

// These entries share their prefix with the property message scenarios, so a name added here must
// not repeat one from that list.
void register_property_scenarios(std::vector<Scenario>& out) {
  out.push_back({"properties/raw_keys_are_classified_by_kind", raw_keys_are_classified_by_kind});
  out.push_back({"properties/empty_string_removes_the_key", empty_string_removes_the_key});
  out.push_back({"properties/null_container_unlinks_the_item", null_container_unlinks_the_item});
  out.push_back({"properties/raw_updates_apply_only_to_members", raw_updates_apply_only_to_members});
  out.push_back({"properties/stored_zero_reads_as_present_or_absent_by_kind",
                 stored_zero_reads_as_present_or_absent_by_kind});
  out.push_back({"properties/merge_overlays_without_removing", merge_overlays_without_removing});
  out.push_back({"properties/copies_are_deep", copies_are_deep});
  out.push_back({"properties/accessors_answer_through_a_holder", accessors_answer_through_a_holder});
  out.push_back({"properties/names_are_the_text_forms", property_names_are_the_text_forms});
}

}  // namespace sorrelwick::scenarios
