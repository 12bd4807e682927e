// SPDX-License-Identifier: MIT
// Writes docs/replay-fields.md, the reference of the replay notation: every control line, message
// kind, game event and world event with its fields and their types, and every record they carry.
// The fields come from the descriptions the replay reader and writer walk (libs/replay/src), so
// the reference names exactly what a line holds; the meanings are the one thing written here by
// hand, and a kind without one (or a meaning for a kind that no longer exists) is an error.
//
//   replay_fields [OUT]      writes OUT (standard output by default); exit status 1 on an error
//
// CTest's docs:replay-fields regenerates the file and compares it with the committed one.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "event_fields.hpp"
#include "fields.hpp"
#include "sorrelwick/replay/format.hpp"
#include "write_value.hpp"

namespace rd = sorrelwick::replay::detail;
namespace common = sorrelwick::common;
namespace protocol = sorrelwick::protocol;
namespace events = sorrelwick::world::events;

namespace {

// ---- What each kind means (the only hand-written part) -------------------------------------

const std::map<std::string_view, std::string_view> kMeanings = {
    // Control lines.
    {"clock", "Sets the world clock: it reads exactly this many seconds until the next clock line (version 1: set and anchored to the monotonic clock)."},
    {"tick", "One liveness sweep (`World::tick`); the value is `null`."},
    {"step", "One physics step of this many seconds for every runtime body (`World::step`)."},
    {"seed_player", "Makes `guid` the local player, stored with its name at `position` (`World::seed_player`)."},
    // Messages.
    {"PrivateUpdateAttribute", "One of the player's attributes: its ranks, starting value and experience spent."},
    {"PublicUpdateAttribute", "An attribute of the object `object` (the player's when it is the player)."},
    {"PrivateUpdateSkill", "One of the player's skills."},
    {"PublicUpdateSkill", "A skill of the object `object`."},
    {"PrivateUpdateVital", "One of the player's vitals, with its current value."},
    {"PublicUpdateVital", "A vital of the object `object`."},
    {"PrivateUpdateVitalCurrent", "The current value of one of the player's vitals alone."},
    {"ObjectCreate", "An object comes into view or is described again: the fields of its object description."},
    {"ObjectDelete", "The server removes an object; it is marked and swept by the next tick."},
    {"UpdatePosition", "An object's position, velocity and placement, gated by its sequences (the player's own with the teleport and force-position sequences)."},
    {"PrivateUpdatePosition", "A position property of the player, by key."},
    {"PublicUpdatePosition", "A position property of the object `object`, by key."},
    {"VectorUpdate", "An object's velocity and angular velocity."},
    {"UpdateMotion", "An object's movement: the fields of the movement event (interpreted motion, move-to or turn-to)."},
    {"PlayerTeleport", "The player starts a teleport: every runtime body is reset."},
    {"AutonomousPosition", "A position the player's client reported for itself, with its sequences."},
    {"PrivateUpdatePropertyInt", "An integer property of the player (`object` 0)."},
    {"PublicUpdatePropertyInt", "An integer property of the object `object`."},
    {"PrivateUpdatePropertyInt64", "A 64-bit integer property of the player."},
    {"PublicUpdatePropertyInt64", "A 64-bit integer property of the object `object`."},
    {"PrivateUpdatePropertyBool", "A boolean property of the player."},
    {"PublicUpdatePropertyBool", "A boolean property of the object `object`."},
    {"PrivateUpdatePropertyFloat", "A floating-point property of the player."},
    {"PublicUpdatePropertyFloat", "A floating-point property of the object `object`."},
    {"PrivateUpdatePropertyString", "A text property of the player."},
    {"PublicUpdatePropertyString", "A text property of the object `object`."},
    {"PrivateUpdatePropertyDataId", "A data-id property of the player."},
    {"PublicUpdatePropertyDataId", "A data-id property of the object `object`."},
    {"PrivateUpdatePropertyInstanceId", "An instance-id (guid) property of the player."},
    {"PublicUpdatePropertyInstanceId", "An instance-id (guid) property of the object `object`."},
    {"ParentEvent", "`child` is attached to `parent` (held or wielded) and leaves the world, unless it is the player."},
    {"PickupEvent", "An object is picked up out of the world."},
    {"InventoryRemoveObject", "An object leaves the player's inventory and is forgotten (swept by the next tick)."},
    {"SetStackSize", "A stack's size and value."},
    {"SetState", "An object's physics state (a door opening, an object turning invisible, ...)."},
    {"IgnoredMessage", "A message kind the world does not model, by its opcode; the world ignores it."},
    // Game events.
    {"PlayerDescription", "The player's whole description at login: properties, attributes, skills, spellbook, enchantments, options, inventory and equipment."},
    {"ViewContents", "The contents of a container the player looks into."},
    {"InventoryPutObjInContainer", "An item goes into a container."},
    {"InventoryPutObjectIn3D", "An item is dropped into the world."},
    {"WieldObject", "An item is wielded at an equipment location; `recipient` is the wielder."},
    {"MagicUpdateEnchantment", "An enchantment is added to the player or refreshed."},
    {"MagicUpdateMultipleEnchantments", "Several enchantments are added or refreshed."},
    {"MagicRemoveEnchantment", "An enchantment (by spell id and layer) expires or is removed."},
    {"MagicDispelEnchantment", "An enchantment is dispelled."},
    {"MagicRemoveMultipleEnchantments", "Several enchantments are removed."},
    {"MagicDispelMultipleEnchantments", "Several enchantments are dispelled."},
    {"MagicPurgeEnchantments", "Every enchantment of the player is purged."},
    {"MagicPurgeBadEnchantments", "Every harmful enchantment of the player is purged."},
    {"MagicAddSpell", "A spell is added to the spellbook."},
    {"MagicRemoveSpell", "A spell is removed from the spellbook."},
    {"ErrorNotice", "An error notice by code, for the front end to show."},
    {"ServerMessage", "A text message from the server."},
    {"StatusNotice", "A status notice by code."},
    {"IdentifyObjectResponse", "The result of identifying (appraising) an object: its properties and profiles."},
    {"CloseGroundContainer", "The player stops looking into a container on the ground."},
    {"UpdateHealth", "An object's health as a fraction of its maximum."},
    {"FellowshipFullUpdate", "The player's whole fellowship: members, departed members, locks and leader."},
    {"FellowshipDisband", "The fellowship is disbanded."},
    {"FellowshipUpdateFellow", "One member of the fellowship joins or changes."},
    {"FellowshipQuit", "A member leaves the fellowship."},
    {"FellowshipDismiss", "A member is dismissed from the fellowship."},
    {"FellowshipNoticeOne", "A notice sent along with a membership change, which arrives as its own event; no change."},
    {"FellowshipNoticeTwo", "The other notice sent along with a membership change; no change."},
    {"RegisterTrade", "A trade opens between `initiator` and `partner`."},
    {"CloseTrade", "The open trade closes."},
    {"ClearTradeAcceptance", "Both sides' acceptance of the trade is cleared."},
    {"AddToTrade", "An item is put into the trade on one side."},
    {"AcceptTrade", "A side (by guid) accepts the trade."},
    {"DeclineTrade", "A side declines the trade: both sides must accept again."},
    {"ResetTrade", "The trade is emptied."},
    {"TradeFailure", "An item could not be traded, with the reason: both sides must accept again."},
    {"ApproachVendor", "The player browses a vendor: its text, terms and items."},
    {"BookDataResponse", "A book's pages and inscriptions."},
    {"BookPageDataResponse", "One page of a book."},
    {"IgnoredGameEvent", "A game event kind the world does not model, by its event type; the world ignores it."},
    // World events.
    {"EntitySpawned", "An object was stored for a guid the world did not hold: a copy of it."},
    {"EntityReplaced", "An object was stored over an existing one of the same guid: a copy of the new one."},
    {"EntityHealthUpdated", "An object's health fraction (0 to 1) changed."},
    {"EntityBookUpdated", "A book's contents changed."},
    {"EntityMoved", "An object's stored (authoritative) position changed."},
    {"EntityIdentified", "An object after identify data was applied to it."},
    {"EntityVectorUpdated", "An object's velocity and angular velocity changed."},
    {"EntityMotionUpdated", "An object's motion snapshot changed; `null` when the motion left none."},
    {"RuntimeBodyChanged", "A runtime body of the simulation was created, moved or given a new velocity."},
    {"RuntimeBodyRemoved", "A runtime body was removed (its object swept)."},
    {"RuntimeBodiesReset", "Every runtime body was reset at once (a teleport)."},
    {"EntityDespawned", "An object was removed from the world by a sweep."},
    {"PropertiesUpdated", "Property changes of an object, in the order the operation made them."},
    {"PlayerInfo", "The player's whole description after a player description: a copy with its derived values."},
    {"PlayerGroundedUpdated", "Whether the player stands on the ground changed."},
    {"SelfServerPositionAccepted", "A server position of the player passed its sequence gate."},
    {"SelfAutonomousPosition", "An autonomous position of the player was applied."},
    {"SpellLearned", "A spell was added to the spellbook; `spell_name` is filled in when the spell table knows the id."},
    {"SpellForgotten", "A spell was removed from the spellbook."},
    {"CombatModeUpdated", "The player's combat mode, normalised, changed."},
    {"TeleportStarted", "The player started a teleport (its sequence)."},
    {"EntityStateUpdated", "An object's physics state changed."},
    {"DoorStateChanged", "A door opened or closed."},
    {"EntityVisibilityChanged", "An object became visible or invisible."},
    {"SelfServerControlledMotion", "The server moves the player: a copy of the movement data."},
    {"ForcedReposition", "The server forced an object to a position (a new force-position sequence, or a relayed position)."},
    {"ErrorNoticeReceived", "An error notice arrived."},
    {"ServerMessageReceived", "A text message from the server arrived."},
    {"StatusNoticeReceived", "A status notice arrived."},
    {"ContainerOpened", "The player looks into a container."},
    {"ContainerClosed", "The player no longer looks into a container."},
    {"AttributeUpdated", "A copy of the player's attribute record after an update."},
    {"VitalUpdated", "A copy of the player's vital record after an update."},
    {"SkillUpdated", "A copy of the player's skill record after an update."},
    {"PlayerEnchantmentsUpdated", "The player's whole enchantment list after a change, in list order."},
    {"DerivedStatsUpdated", "The player's derived statistics, reported only when they differ from the last report."},
    {"LevelInfoUpdated", "The player's level, experience and skill credits changed."},
    {"FellowshipStateUpdated", "The player's fellowship after a change; `null` when the player has none."},
    {"FellowshipActivity", "Something a front end would announce about the fellowship (a member joined, left, ...)."},
    {"TradeStateUpdated", "The open trade after a change; `null` when no trade is open."},
    {"VendorStateUpdated", "The vendor the player browses, as the world stored it."},
    {"VendorItemIdentified", "A vendor item after identify data was applied to it."},
};

// ---- Types as the notation writes them ---------------------------------------------------

// The qualified name of a type below the project's namespace ("protocol::PublicDescription"),
// from the compiler's own spelling of it.
template <typename T>
std::string qualified_name() {
  std::string_view s = __PRETTY_FUNCTION__;  // "... [with T = sorrelwick::protocol::Foo; ...]"
  const auto from = s.find("T = ") + 4;
  s = s.substr(from, s.find_first_of(";]", from) - from);
  if (s.starts_with("sorrelwick::")) s.remove_prefix(12);
  return std::string(s.substr(0, s.find('<')));
}

std::string last_part(const std::string& name) {
  return name.substr(name.rfind("::") == std::string::npos ? 0 : name.rfind("::") + 2);
}

template <typename T>
std::string type_name() {
  return last_part(qualified_name<T>());
}

std::string anchor(std::string_view name) {
  std::string a;
  for (const char c : name) {
    if (c != ':') a.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return a;
}

struct Reference {
  // Records reached from the kinds, by qualified name, with their rows; filled as types are
  // described.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> records;
  std::set<std::string> pending;
  // Qualified names by their last part: a record whose last part two types share is named in
  // full ("magic::Enchantment" beside "protocol::Enchantment"). Found by a first pass.
  std::map<std::string, std::set<std::string>> by_last_part;
  [[nodiscard]] std::string name_of(const std::string& qualified) const {
    const auto it = by_last_part.find(last_part(qualified));
    return it != by_last_part.end() && it->second.size() > 1 ? qualified : last_part(qualified);
  }
};

template <typename T>
std::string describe(Reference& ref);

// A value to walk the fields of: the field list visits members, so any value will do.
template <typename T>
T sample() {
  if constexpr (std::is_default_constructible_v<T>) {
    return T{};
  } else {
    return T{sorrelwick::world::spatial::SpatialBodyId::entity(common::Guid{})};  // the body events
  }
}

template <typename T>
std::vector<std::pair<std::string, std::string>> rows(Reference& ref) {
  std::vector<std::pair<std::string, std::string>> out;
  const T value = sample<T>();
  rd::Fields<T>::each(value, [&](const rd::FieldName& name, const auto& member) {
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (rd::is_optional_v<M>) {
      out.emplace_back(std::string(name.name), describe<std::remove_cvref_t<decltype(*member)>>(ref) + ", optional");
    } else {
      out.emplace_back(std::string(name.name), describe<M>(ref));
    }
  });
  return out;
}

template <typename T>
std::string record(Reference& ref) {
  const std::string qualified = qualified_name<T>();
  ref.by_last_part[last_part(qualified)].insert(qualified);
  if (!ref.records.contains(qualified) && !ref.pending.contains(qualified)) {
    ref.pending.insert(qualified);
    ref.records[qualified] = rows<T>(ref);
    ref.pending.erase(qualified);
  }
  const std::string name = ref.name_of(qualified);
  return "[" + name + "](#" + anchor(name) + ")";
}

template <typename V, std::size_t... I>
std::string alternatives(Reference& ref, std::index_sequence<I...>) {
  std::vector<std::string> parts{("`{\"" + std::string(rd::AlternativeName<std::variant_alternative_t<I, V>>::value) +
                                   "\": ...}` " + describe<std::variant_alternative_t<I, V>>(ref))...};
  std::string out = "one of ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == parts.size() ? " or " : ", ") + parts[i];
  }
  return out;
}

template <typename T>
std::string integer() {
  return std::string(std::is_signed_v<T> ? "i" : "u") + std::to_string(8 * sizeof(T));
}

template <typename T>
std::string describe(Reference& ref) {
  if constexpr (std::is_same_v<T, common::PhysicsState>) {
    return "u32 (physics state bits)";
  } else if constexpr (std::is_same_v<T, protocol::MotionStance>) {
    return "u32 (motion stance)";
  } else if constexpr (std::is_same_v<T, sorrelwick::world::entity::OrderedMotionSpeed>) {
    return "f32";
  } else if constexpr (std::is_same_v<T, sorrelwick::world::spatial::SpatialBodyId>) {
    return "body id: `{\"Entity\": guid}`, `{\"LocalPlayer\": guid}` or `{\"Ephemeral\": u32}`";
  } else if constexpr (std::is_same_v<T, common::PropertyUpdate>) {
    using V = std::remove_cvref_t<decltype(std::declval<const T&>().value())>;
    return "property update: " + alternatives<V>(ref, std::make_index_sequence<std::variant_size_v<V>>{});
  } else if constexpr (std::is_same_v<T, sorrelwick::world::entity::EntityMotionDirective>) {
    using V = decltype(T::value);
    return alternatives<V>(ref, std::make_index_sequence<std::variant_size_v<V>>{});
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, common::Guid>) {
    return "guid";
  } else if constexpr (std::is_same_v<T, float>) {
    return "f32";
  } else if constexpr (std::is_same_v<T, double>) {
    return "f64";
  } else if constexpr (std::is_integral_v<T>) {
    return integer<T>();
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (rd::NamedEnum<T>) {
      return "name (" + type_name<T>() + ")";
    } else {
      return integer<std::underlying_type_t<T>>() + " (" + type_name<T>() + ")";
    }
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return "text";
  } else if constexpr (rd::is_boxed_v<T>) {
    return describe<std::remove_cvref_t<decltype(std::declval<const T&>().get())>>(ref);
  } else if constexpr (rd::is_optional_v<T>) {
    return describe<std::remove_cvref_t<decltype(*std::declval<const T&>())>>(ref) + " or null";
  } else if constexpr (rd::is_shared_v<T>) {
    return describe<std::remove_const_t<typename T::element_type>>(ref) + " or null";
  } else if constexpr (rd::is_bytes_v<T>) {
    if constexpr (rd::is_array_v<T>) {
      return "hex bytes (" + std::to_string(std::tuple_size_v<T>) + ")";
    } else {
      return "hex bytes";
    }
  } else if constexpr (rd::is_pair_v<T>) {
    return "[" + describe<typename T::first_type>(ref) + ", " + describe<typename T::second_type>(ref) + "]";
  } else if constexpr (rd::is_flat_map_v<T>) {
    using E = std::remove_cvref_t<decltype(*std::declval<const T&>().begin())>;
    using K = std::remove_cvref_t<std::tuple_element_t<0, E>>;
    using V = std::remove_cvref_t<std::tuple_element_t<1, E>>;
    return "map: list of [" + describe<K>(ref) + ", " + describe<V>(ref) + "], ascending by key";
  } else if constexpr (rd::is_variant_v<T>) {
    return alternatives<T>(ref, std::make_index_sequence<std::variant_size_v<T>>{});
  } else if constexpr (rd::is_array_v<T>) {
    return std::to_string(std::tuple_size_v<T>) + " × " + describe<typename T::value_type>(ref);
  } else if constexpr (rd::is_vector_v<T>) {
    return "list of " + describe<typename T::value_type>(ref);
  } else {
    static_assert(rd::Described<T>, "a field of a type the reference does not know");
    return record<T>(ref);
  }
}

// ---- The document ---------------------------------------------------------------------------

struct Writer {
  std::ostringstream out;
  Reference ref;
  std::set<std::string> used;
  std::vector<std::string> errors;

  std::string meaning(std::string_view kind) {
    used.insert(std::string(kind));
    const auto it = kMeanings.find(kind);
    if (it == kMeanings.end()) {
      errors.push_back("no meaning for " + std::string(kind));
      return "";
    }
    return std::string(it->second);
  }

  void table(const std::vector<std::pair<std::string, std::string>>& fields) {
    if (fields.empty()) {
      out << "No fields.\n\n";
      return;
    }
    out << "| field | type |\n|---|---|\n";
    for (const auto& [name, type] : fields) out << "| `" << name << "` | " << type << " |\n";
    out << "\n";
  }

  template <typename T>
  void kind(std::string_view label, bool game_event) {
    out << "### " << label << "\n\n" << meaning(label) << "\n\n";
    auto fields = rows<T>(ref);
    if (game_event) fields.insert(fields.begin(), {"recipient", "guid (the character the event concerns)"});
    table(fields);
  }
};

template <typename... Ks>
void messages(Writer& w, std::type_identity<std::variant<Ks...>>) {
  const auto one = [&]<typename K>(std::type_identity<K>) {
    if constexpr (!std::is_same_v<K, protocol::game_messages::GameEvent>) w.kind<K>(rd::kind_label<K>(), false);
  };
  (one(std::type_identity<Ks>{}), ...);
}

template <typename... Es>
void game_events(Writer& w, std::type_identity<std::variant<Es...>>) {
  (w.kind<Es>(rd::kind_label<Es>(), true), ...);
}

template <typename... Es>
void world_events(Writer& w, std::type_identity<std::variant<Es...>>) {
  (w.kind<Es>(Es::kind_name, false), ...);
}

std::string document(Writer& w) {
  auto& out = w.out;
  out << "# The replay notation, field by field\n\n"
         "<!-- Generated by tools/replay_fields from the field list the replay reader and writer share;\n"
         "     do not edit. `ctest -R docs:replay-fields` fails when this file is out of date:\n"
         "     build/release/tools/replay_fields/replay_fields docs/replay-fields.md writes it again. -->\n\n"
         "Every line of a replay stream and of `sorrelwick replay`'s output, with its fields in the order\n"
         "they are written. [replay-format.md](replay-format.md) says how each type is written (a guid\n"
         "as `\"0x50000001\"`, floats in their shortest form, byte buffers as hex, maps as `[key, value]`\n"
         "pairs), with an example line of every kind. A field marked optional is left out when absent;\n"
         "any field left out of an input line takes its zero or empty value. Types: `u8` to `u64` and\n"
         "`i8` to `i64` are integers of that width, `f32` and `f64` floats; a number type with a name in\n"
         "brackets is a key or id of that vocabulary, a name is the member's name as text.\n\n";

  out << "## Control lines\n\nA control line holds exactly one key.\n\n";
  out << "### clock\n\n" << w.meaning("clock") << "\n\n`{\"clock\": f64}`\n\n";
  out << "### tick\n\n" << w.meaning("tick") << "\n\n`{\"tick\": null}`\n\n";
  out << "### step\n\n" << w.meaning("step") << "\n\n`{\"step\": f64}`\n\n";
  out << "### seed_player\n\n" << w.meaning("seed_player") << "\n\n`{\"seed_player\": {...}}` with\n\n";
  w.table(rows<sorrelwick::replay::SeedPlayer>(w.ref));

  out << "## Messages\n\n`{\"kind\": \"<Kind>\", <fields>}`: what a host hands to `World::handle`.\n\n";
  messages(w, std::type_identity<protocol::GameMessage::Kind>{});
  out << "## Game events\n\nGame events travel as messages, with their own kind and the `recipient` beside their\n"
         "fields.\n\n";
  game_events(w, std::type_identity<protocol::GameEventMessage::Kind>{});
  out << "## World events\n\n"
         "`{\"line\": N, \"kind\": \"<Kind>\", <fields>}`: what `sorrelwick replay` prints, N being the\n"
         "input line that caused the event. Events are written, never read.\n\n";
  world_events(w, std::type_identity<events::WorldEvent>{});

  out << "## Records\n\nThe records the lines above carry, in name order.\n\n";
  std::map<std::string, const std::vector<std::pair<std::string, std::string>>*> by_name;
  for (const auto& [qualified, fields] : w.ref.records) by_name[w.ref.name_of(qualified)] = &fields;
  for (const auto& [name, fields] : by_name) {
    out << "### " << name << "\n\n";
    w.table(*fields);
  }
  for (const auto& [kind, text] : kMeanings) {
    if (!w.used.contains(std::string(kind))) {
      w.errors.push_back("a meaning for " + std::string(kind) + ", which no line has");
    }
  }
  std::string text = out.str();
  while (text.ends_with("\n\n")) text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::string_view(argv[1]).starts_with("-"))) {
    std::fprintf(stderr, "usage: replay_fields [OUT]\n");
    return 2;
  }
  // Two passes: the first finds the records whose names need qualifying.
  Writer first;
  document(first);
  Writer w;
  w.ref.by_last_part = first.ref.by_last_part;
  const std::string text = document(w);
  if (!w.errors.empty()) {
    for (const auto& e : w.errors) std::fprintf(stderr, "replay_fields: %s\n", e.c_str());
    return 1;
  }
  if (argc == 2) {
    std::ofstream file(argv[1], std::ios::binary);
    file << text;
    if (!file.flush()) {
      std::fprintf(stderr, "replay_fields: cannot write %s\n", argv[1]);
      return 1;
    }
  } else {
    std::cout << text;
  }
  return 0;
}
