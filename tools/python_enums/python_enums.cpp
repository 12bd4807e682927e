// SPDX-License-Identifier: MIT
// Writes the Python package's `sorrelwick/_vocabulary.py`: the library's vocabularies as Python
// enumerations, read from the C++ vocabularies themselves so that the two cannot disagree.
//
//   python_enums OUT      writes OUT; exit status 1 when it cannot
//
// The build runs it for the Python package (bindings/python/CMakeLists.txt). Numeric vocabularies
// become `enum.IntEnum` (bit sets `enum.IntFlag`), so each member is the int a message or an
// event carries; the kinds of messages, game events and world events are texts in a line, so
// their enumerations are `str` enums whose members are those texts.

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "fields.hpp"
#include "sorrelwick/common/bit_set.hpp"
#include "sorrelwick/common/character_options.hpp"
#include "sorrelwick/common/item_type.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/stats.hpp"
#include "sorrelwick/common/usable_flags.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/events/world_event.hpp"

namespace common = sorrelwick::common;
namespace protocol = sorrelwick::protocol;
namespace rd = sorrelwick::replay::detail;

namespace {

// Every id a key kind may hold lies below this (the largest member is 9015).
constexpr std::uint32_t kLargestKeyId = 0x10000;

struct Member {
  std::string name;
  std::string value;  // as Python source
};

// A display name as a Python identifier: "Arms and Armor Repair" -> "ArmsAndArmorRepair", the
// member's name in the C++ enumeration.
std::string identifier(std::string_view display) {
  std::string out;
  bool start = true;
  for (const char c : display) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      start = true;
      continue;
    }
    out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    start = false;
  }
  return out;
}

std::string hex(std::uint32_t bits) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase;
  s.width(8);
  s.fill('0');
  s << bits;
  return s.str();
}

// A docstring's text wrapped to lines of at most 96 characters, indented for a class body.
std::string wrapped(std::string_view text) {
  constexpr std::size_t kWidth = 96;
  std::string out;
  std::size_t column = 7;  // after `    """`
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    if (column + word.size() + 1 > kWidth && column > 7) {
      out += "\n    ";
      column = 4;
    } else if (!out.empty()) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

class Module {
 public:
  void enumeration(std::string_view name, std::string_view base, std::string_view doc,
                   const std::vector<Member>& members) {
    out_ << "\n\nclass " << name << "(" << base << "):\n    \"\"\"" << wrapped(doc) << "\"\"\"\n\n";
    if (base == "str, enum.Enum") {
      // The text itself, as the line holds it, in str() and f-strings on every Python version.
      out_ << "    __str__ = str.__str__\n    __format__ = str.__format__\n\n";
    }
    for (const auto& m : members) out_ << "    " << m.name << " = " << m.value << "\n";
    names_.emplace_back(name);
  }

  std::string text() const {
    std::string all = "\n\n__all__ = [\n";
    for (const auto& name : names_) all += "    \"" + name + "\",\n";
    return std::string(kHead) + out_.str() + all + "]\n";
  }

 private:
  static constexpr std::string_view kHead =
      "# SPDX-License-Identifier: MIT\n"
      "# Generated at build time by tools/python_enums from the library's vocabularies. Do not edit.\n"
      "\"\"\"The names of the numbers: the library's vocabularies as Python enumerations.\n"
      "\n"
      "Each member is the number a message or an event carries (an IntEnum or IntFlag compares\n"
      "equal to the plain int), so either can go into a message: {\"vital\": Vital.Health} is\n"
      "{\"vital\": 1}. Events carry plain ints; Skill(event[\"skill\"]) names one. The kinds of\n"
      "messages and events are texts in a line, and their enumerations compare equal to the text.\n"
      "\"\"\"\n"
      "\n"
      "import enum\n";
  std::ostringstream out_;
  std::vector<std::string> names_;
};

template <typename E>
std::vector<Member> by_name_of(std::uint32_t first, std::uint32_t last) {
  std::vector<Member> members;
  for (std::uint32_t id = first; id <= last; ++id) {
    if (const auto name = common::name_of(static_cast<E>(id))) members.push_back({identifier(*name), std::to_string(id)});
  }
  return members;
}

// Every member of a key kind; those the system knows by number alone are named after it ("Id12").
template <typename K>
std::vector<Member> keys() {
  std::vector<Member> members;
  for (std::uint32_t id = 0; id < kLargestKeyId; ++id) {
    const auto key = common::from_repr<K>(id);
    if (!key) continue;
    const auto name = common::name_of(*key);
    members.push_back({name ? std::string(*name) : "Id" + std::to_string(id), std::to_string(id)});
  }
  return members;
}

std::vector<Member> bits(std::span<const common::NamedBits> named) {
  std::vector<Member> members;
  for (const auto& n : named) members.push_back({std::string(n.name), hex(n.bits)});
  return members;
}

Member text_member(std::string_view kind) { return {std::string(kind), "\"" + std::string(kind) + "\""}; }

template <typename... Ks>
std::vector<Member> message_kinds(std::type_identity<std::variant<Ks...>>) {
  std::vector<Member> members;
  const auto one = [&]<typename K>(std::type_identity<K>) {
    if constexpr (!std::is_same_v<K, protocol::game_messages::GameEvent>) members.push_back(text_member(rd::kind_label<K>()));
  };
  (one(std::type_identity<Ks>{}), ...);
  return members;
}

template <typename... Es>
std::vector<Member> game_event_kinds(std::type_identity<std::variant<Es...>>) {
  return {text_member(rd::kind_label<Es>())...};
}

template <typename... Es>
std::vector<Member> world_event_kinds(std::type_identity<std::variant<Es...>>) {
  return {text_member(Es::kind_name)...};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: python_enums OUT\n";
    return 2;
  }
  Module m;
  m.enumeration("Attribute", "enum.IntEnum", "The six primary attributes (an `attribute` id).",
                by_name_of<common::AttributeType>(1, 6));
  m.enumeration("Vital", "enum.IntEnum",
                "The three vitals, as events name them (a `vital`). The server addresses each with two "
                "ids, 1 and 2 for Health, 3 and 4 for Stamina, 5 and 6 for Mana; a message may use either.",
                by_name_of<common::VitalType>(1, 6));
  m.enumeration("Skill", "enum.IntEnum", "The skills, ids 1 to 54 (a `skill` id).", by_name_of<common::SkillType>(1, 54));
  m.enumeration("PropertyInt", "enum.IntEnum", "Keys of the integer properties (`ints`).", keys<common::PropertyInt>());
  m.enumeration("PropertyInt64", "enum.IntEnum", "Keys of the 64-bit integer properties (`int64s`).",
                keys<common::PropertyInt64>());
  m.enumeration("PropertyBool", "enum.IntEnum", "Keys of the boolean properties (`bools`).", keys<common::PropertyBool>());
  m.enumeration("PropertyFloat", "enum.IntEnum", "Keys of the floating-point properties (`floats`).",
                keys<common::PropertyFloat>());
  m.enumeration("PropertyString", "enum.IntEnum", "Keys of the text properties (`strings`).",
                keys<common::PropertyString>());
  m.enumeration("PropertyDataId", "enum.IntEnum", "Keys of the data-id properties (`data_ids`).",
                keys<common::PropertyDataId>());
  m.enumeration("PropertyInstanceId", "enum.IntEnum", "Keys of the object-reference properties (`instance_ids`).",
                keys<common::PropertyInstanceId>());
  m.enumeration("ItemType", "enum.IntFlag",
                "What kind of object something is (`item_type`, the ItemType property); only the bits the "
                "world tests are named, WEAPON being the three bits of which any one makes a weapon.",
                bits(common::ItemType::named_values()));
  m.enumeration("PhysicsState", "enum.IntFlag", "The physics-state bits of an object (`physics_state`).",
                bits(common::PhysicsState::named_values()));
  m.enumeration("UsableFlags", "enum.IntFlag",
                "Where an item may be used from (low 16 bits) and where its target may be (high 16 bits); "
                "the ItemUseable property.",
                bits(common::UsableFlags::named_values()));
  m.enumeration("CharacterOptions1", "enum.IntFlag", "The first word of the character options.",
                bits(common::CharacterOptions1::named_values()));
  m.enumeration("CharacterOptions2", "enum.IntFlag", "The second word of the character options.",
                bits(common::CharacterOptions2::named_values()));
  m.enumeration("MessageKind", "str, enum.Enum", "The `kind` of a message handed to World.handle.",
                message_kinds(std::type_identity<protocol::GameMessage::Kind>{}));
  m.enumeration("GameEventKind", "str, enum.Enum", "The `kind` of a game event, which travels as a message.",
                game_event_kinds(std::type_identity<protocol::GameEventMessage::Kind>{}));
  m.enumeration("EventKind", "str, enum.Enum", "The `kind` of a world event, as World.handle returns them.",
                world_event_kinds(std::type_identity<sorrelwick::world::events::WorldEvent>{}));

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << m.text();
  file.close();
  if (!file) {
    std::cerr << "python_enums: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
