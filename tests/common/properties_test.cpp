// SPDX-License-Identifier: MIT
// The property store against a reference model (one std::map per kind) under random sequences of
// writes, erasures, updates, merges, overlays, copies and comparisons. Every step checks the whole
// store: sizes, iteration order and values, lookups of held and missing keys.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorrelwick/common/properties.hpp"

namespace {

using namespace sorrelwick::common;

// The expected state that random operations are mirrored into. std::map iterates in key order,
// which is also the order the store's sections must give, so the two can be walked side by side.
struct Reference {
  std::map<PropertyInt, std::int32_t> ints;
  std::map<PropertyInt64, std::int64_t> int64s;
  std::map<PropertyBool, bool> bools;
  std::map<PropertyFloat, double> floats;
  std::map<PropertyString, std::string> strings;
  std::map<PropertyDataId, std::uint32_t> data_ids;
  std::map<PropertyInstanceId, Guid> instance_ids;

  // Adds missing keys and overwrites held ones, but erases nothing. A zero id or empty text in
  // `from` therefore ends up as a held entry, unlike one written through the store's `apply`.
  template <typename Map, typename Other>
  static void overlay(Map& into, const Other& from) {
    for (const auto& [k, v] : from) into.insert_or_assign(k, v);
  }
  void merge(const Reference& o) {
    overlay(ints, o.ints);
    overlay(int64s, o.int64s);
    overlay(bools, o.bools);
    overlay(floats, o.floats);
    overlay(strings, o.strings);
    overlay(data_ids, o.data_ids);
    overlay(instance_ids, o.instance_ids);
  }
};

// Compares one kind with its map in two passes: a walk in lockstep, then probes at chosen keys. A
// failed ASSERT returns from this helper alone and the caller carries on, so the model tests look
// at HasFatalFailure themselves.
template <typename Section, typename Map>
void expect_section(const Section& section, const Map& map, std::uint32_t max_key, const char* kind) {
  SCOPED_TRACE(kind);
  ASSERT_EQ(section.size(), map.size());
  EXPECT_EQ(section.empty(), map.empty());
  auto it = section.begin();
  for (const auto& [key, value] : map) {
    // Stops before the dereference below if the section runs out early, even though its size()
    // matched.
    ASSERT_NE(it, section.end());
    const auto [k, v] = *it;
    EXPECT_EQ(k, key);
    EXPECT_EQ(v, value);
    EXPECT_TRUE(section.contains(key));
    // A lookup has to land on the very position the walk has reached, not merely on an entry with
    // an equal value.
    EXPECT_EQ(section.find(key), it);
    EXPECT_EQ(section.find(key)->first, key);
    ++it;
  }
  EXPECT_EQ(it, section.end());
  // Lookups of keys around the held ones, held or not.
  for (std::uint32_t probe : {0U, 1U, 2U, 3U, 17U, 255U, 256U, 0xFFFFU, 0x10000U, max_key, max_key + 1}) {
    using K = typename Map::key_type;
    // The probes sit on both sides of the one-byte and two-byte limits and of the case's own top
    // key. The largest max_key in the cases is 0xFFFFFFFE, so max_key + 1 is 0xFFFFFFFF and does
    // not wrap to 0.
    const K key = static_cast<K>(probe);
    const auto found = map.find(key);
    EXPECT_EQ(section.contains(key), found != map.end()) << probe;
    if (found == map.end()) {
      EXPECT_EQ(section.find(key), section.end()) << probe;
      EXPECT_FALSE(section.get(key)) << probe;
    } else {
      // Fatal, because the next line dereferences the result.
      ASSERT_TRUE(section.get(key)) << probe;
      EXPECT_EQ(*section.get(key), found->second) << probe;
    }
  }
}

// Reads the store through const access and compares all seven kinds, so a write to one kind that
// damages a neighbour's entries shows up too.
void expect_store(const WorldObjectProperties& s, const Reference& r, std::uint32_t max_key) {
  expect_section(s.ints(), r.ints, max_key, "ints");
  expect_section(s.int64s(), r.int64s, max_key, "int64s");
  expect_section(s.bools(), r.bools, max_key, "bools");
  expect_section(s.floats(), r.floats, max_key, "floats");
  expect_section(s.strings(), r.strings, max_key, "strings");
  expect_section(s.data_ids(), r.data_ids, max_key, "data_ids");
  expect_section(s.instance_ids(), r.instance_ids, max_key, "instance_ids");
  const bool empty = r.ints.empty() && r.int64s.empty() && r.bools.empty() && r.floats.empty() &&
                     r.strings.empty() && r.data_ids.empty() && r.instance_ids.empty();
  EXPECT_EQ(s.empty(), empty);
  // A store whose last entry was erased or cleared must report zero bytes again, with not even a
  // header counted.
  EXPECT_EQ(s.used_bytes() == 0, empty);
}

// The store the reference describes, written in descending key order (the other way round from
// how the store keeps them).
WorldObjectProperties built_from(const Reference& r) {
  WorldObjectProperties s;
  // The section is taken by value, yet the writes reach `s`: a section is a view onto the store,
  // not a container of its own.
  const auto fill = [](auto section, const auto& map) {
    for (auto it = map.rbegin(); it != map.rend(); ++it) section.insert_or_assign(it->first, it->second);
  };
  fill(s.ints(), r.ints);
  fill(s.int64s(), r.int64s);
  fill(s.bools(), r.bools);
  fill(s.floats(), r.floats);
  fill(s.strings(), r.strings);
  fill(s.data_ids(), r.data_ids);
  fill(s.instance_ids(), r.instance_ids);
  return s;
}

// One parameter set of the model tests.
struct Case {
  const char* name;
  // Repeats the same run with a given standard library. The mt19937 sequence is fixed by the
  // standard but the distributions' results are not, so another library may draw other steps from
  // the same seed.
  std::uint32_t seed;
  std::uint32_t max_key;       // keys drawn from 0..max_key
  std::size_t max_text;        // texts of 0..max_text characters
  int steps;
};

// Source of all random choices. The order of the calls is part of a run: an added or removed draw
// changes everything drawn after it. It keeps a reference to the Case, which must outlive it.
class Random {
 public:
  explicit Random(std::uint32_t seed, const Case& c) : rng_(seed), c_(c) {}
  // Gives 0..n-1. n must be at least 1, or the distribution's bounds would be the wrong way round.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Three draws in four give one of the keys 0..23 whatever max_key is, so a case needs a max_key
  // of at least 23 to stay within its stated range.
  template <typename K>
  K key() {
    // Mostly a few keys, so that writes meet held keys; sometimes anywhere in the range.
    const std::uint32_t k = below(4) == 0 ? std::uniform_int_distribution<std::uint32_t>(0, c_.max_key)(rng_)
                                          : static_cast<std::uint32_t>(below(24));
    return static_cast<K>(k);
  }
  // One of eleven values from -5000015 to 5000015, zero included, so overwriting a key with the
  // value it already holds happens as well.
  std::int32_t i32() { return std::uniform_int_distribution<std::int32_t>(-5, 5)(rng_) * 1000003; }
  // Reaches 5000000000035 either way, past 32 bits, so a value cut to four bytes would be noticed.
  std::int64_t i64() { return std::uniform_int_distribution<std::int64_t>(-5, 5)(rng_) * 1000000000007LL; }
  // Negative zero comes up about once in eight. NaN is never drawn, as it would differ from itself
  // and fail every value comparison with the reference.
  double f64() { return below(8) == 0 ? -0.0 : std::uniform_real_distribution<double>(-1e6, 1e6)(rng_); }
  // Zero in at least a quarter of the draws, so that the erasing form of `apply` for data ids and
  // instance ids is met often.
  std::uint32_t u32() { return below(4) == 0 ? 0U : std::uniform_int_distribution<std::uint32_t>()(rng_); }
  std::string text() {
    // The + 1 makes max_text itself reachable: with 15, below(16) gives lengths 0..15, and about
    // one text in sixteen is empty.
    const auto n = static_cast<std::size_t>(below(static_cast<int>(c_.max_text) + 1));
    std::string t(n, ' ');
    for (auto& ch : t) ch = static_cast<char>('a' + below(26));
    return t;
  }

 private:
  std::mt19937 rng_;
  const Case& c_;
};

// Writes one random entry of a random kind, through the section or through `apply`.
void random_write(Random& rnd, WorldObjectProperties& s, Reference& r) {
  // Both ways of writing must agree for ints, int64s, bools and floats. They differ for texts and
  // the two id kinds, where `apply` takes an empty or zero value as an erasure.
  const bool via_apply = rnd.below(2) == 0;
  switch (rnd.below(7)) {
    case 0: {
      const auto k = rnd.key<PropertyInt>();
      const auto v = rnd.i32();
      if (via_apply) s.apply(PropertyUpdate::Int{k, v}); else s.ints().insert_or_assign(k, v);
      r.ints.insert_or_assign(k, v);
      break;
    }
    case 1: {
      const auto k = rnd.key<PropertyInt64>();
      const auto v = rnd.i64();
      if (via_apply) s.apply(PropertyUpdate::Int64{k, v}); else s.int64s().insert_or_assign(k, v);
      r.int64s.insert_or_assign(k, v);
      break;
    }
    case 2: {
      const auto k = rnd.key<PropertyBool>();
      const bool v = rnd.below(2) == 0;
      if (via_apply) s.apply(PropertyUpdate::Bool{k, v}); else s.bools().insert_or_assign(k, v);
      r.bools.insert_or_assign(k, v);
      break;
    }
    case 3: {
      const auto k = rnd.key<PropertyFloat>();
      const auto v = rnd.f64();
      if (via_apply) s.apply(PropertyUpdate::Float{k, v}); else s.floats().insert_or_assign(k, v);
      r.floats.insert_or_assign(k, v);
      break;
    }
    case 4: {
      const auto k = rnd.key<PropertyString>();
      auto v = rnd.text();
      if (via_apply) {
        s.apply(PropertyUpdate::String{k, v});
        // Applying an empty text removes the key, while the direct write below keeps it as a held
        // entry with an empty text.
        if (v.empty()) r.strings.erase(k); else r.strings.insert_or_assign(k, v);
      } else {
        // insert_or_assign returns true when the key is new. The reference must be asked before
        // the next line adds the key to it.
        EXPECT_EQ(s.strings().insert_or_assign(k, v), !r.strings.contains(k));
        r.strings.insert_or_assign(k, v);
      }
      break;
    }
    case 5: {
      const auto k = rnd.key<PropertyDataId>();
      const auto v = rnd.u32();
      if (via_apply) {
        s.apply(PropertyUpdate::DataId{k, v});
        // Applying data id 0 removes the entry; a direct write of 0 keeps it.
        if (v == 0) r.data_ids.erase(k); else r.data_ids.insert_or_assign(k, v);
      } else {
        EXPECT_EQ(s.data_ids().insert_or_assign(k, v), !r.data_ids.contains(k));
        r.data_ids.insert_or_assign(k, v);
      }
      break;
    }
    default: {
      const auto k = rnd.key<PropertyInstanceId>();
      const Guid v{rnd.u32()};
      if (via_apply) {
        s.apply(PropertyUpdate::InstanceId{k, v});
        // The null Guid follows the same rule as data id 0: erased by `apply`, held when written
        // directly.
        if (v.is_null()) r.instance_ids.erase(k); else r.instance_ids.insert_or_assign(k, v);
      } else {
        s.instance_ids().insert_or_assign(k, v);
        r.instance_ids.insert_or_assign(k, v);
      }
      break;
    }
  }
}

// Erases one random key of one random kind. Most keys come from a small set, so both held and
// missing keys are hit.
void random_erase(Random& rnd, WorldObjectProperties& s, Reference& r) {
  const auto erase = [&](auto section, auto& map, auto key) {
    // The results are compared as well as the effect: map.erase gives 1 for a held key and 0 for a
    // missing one, and the section must report the same.
    EXPECT_EQ(section.erase(key), map.erase(key));
  };
  switch (rnd.below(7)) {
    case 0: erase(s.ints(), r.ints, rnd.key<PropertyInt>()); break;
    case 1: erase(s.int64s(), r.int64s, rnd.key<PropertyInt64>()); break;
    case 2: erase(s.bools(), r.bools, rnd.key<PropertyBool>()); break;
    case 3: erase(s.floats(), r.floats, rnd.key<PropertyFloat>()); break;
    case 4: erase(s.strings(), r.strings, rnd.key<PropertyString>()); break;
    case 5: erase(s.data_ids(), r.data_ids, rnd.key<PropertyDataId>()); break;
    default: erase(s.instance_ids(), r.instance_ids, rnd.key<PropertyInstanceId>()); break;
  }
}

// Empties one kind and leaves the other six, which must still read back correctly once that kind's
// bytes are gone.
void random_clear(Random& rnd, WorldObjectProperties& s, Reference& r) {
  switch (rnd.below(7)) {
    case 0: s.ints().clear(); r.ints.clear(); break;
    case 1: s.int64s().clear(); r.int64s.clear(); break;
    case 2: s.bools().clear(); r.bools.clear(); break;
    case 3: s.floats().clear(); r.floats.clear(); break;
    case 4: s.strings().clear(); r.strings.clear(); break;
    case 5: s.data_ids().clear(); r.data_ids.clear(); break;
    default: s.instance_ids().clear(); r.instance_ids.clear(); break;
  }
}

// A store of a few random entries, written directly (so zero ids and empty texts occur).
std::pair<WorldObjectProperties, Reference> random_store(Random& rnd) {
  WorldObjectProperties s;
  Reference r;
  // Up to 11 writes, and a repeated key overwrites, so the store may hold fewer entries. With 0 it
  // is empty, which tests merging and overlaying nothing.
  const int n = rnd.below(12);
  for (int i = 0; i < n; ++i) {
    switch (rnd.below(7)) {
      case 0: { const auto k = rnd.key<PropertyInt>(); const auto v = rnd.i32(); s.ints().insert_or_assign(k, v); r.ints.insert_or_assign(k, v); break; }
      case 1: { const auto k = rnd.key<PropertyInt64>(); const auto v = rnd.i64(); s.int64s().insert_or_assign(k, v); r.int64s.insert_or_assign(k, v); break; }
      case 2: { const auto k = rnd.key<PropertyBool>(); const bool v = rnd.below(2) == 0; s.bools().insert_or_assign(k, v); r.bools.insert_or_assign(k, v); break; }
      case 3: { const auto k = rnd.key<PropertyFloat>(); const auto v = rnd.f64(); s.floats().insert_or_assign(k, v); r.floats.insert_or_assign(k, v); break; }
      case 4: { const auto k = rnd.key<PropertyString>(); const auto v = rnd.text(); s.strings().insert_or_assign(k, v); r.strings.insert_or_assign(k, v); break; }
      case 5: { const auto k = rnd.key<PropertyDataId>(); const auto v = rnd.u32(); s.data_ids().insert_or_assign(k, v); r.data_ids.insert_or_assign(k, v); break; }
      default: { const auto k = rnd.key<PropertyInstanceId>(); const Guid v{rnd.u32()}; s.instance_ids().insert_or_assign(k, v); r.instance_ids.insert_or_assign(k, v); break; }
    }
  }
  return {std::move(s), std::move(r)};
}

// The reference's entries as an `overlay` argument (its maps are already in key order).
struct OverlayArgs {
  std::vector<PropertyEntry<PropertyInt, std::int32_t>> ints;
  std::vector<PropertyEntry<PropertyInt64, std::int64_t>> int64s;
  std::vector<PropertyEntry<PropertyBool, bool>> bools;
  std::vector<PropertyEntry<PropertyFloat, double>> floats;
  // Views into the Reference's strings, so the Reference must outlive this object and stay
  // unchanged while it is in use.
  std::vector<PropertyEntry<PropertyString, std::string_view>> strings;
  std::vector<PropertyEntry<PropertyDataId, std::uint32_t>> data_ids;
  std::vector<PropertyEntry<PropertyInstanceId, Guid>> instance_ids;

  template <typename V, typename Map>
  static void take(V& into, const Map& from) {
    for (const auto& [k, v] : from) into.push_back({k, v});
  }
  explicit OverlayArgs(const Reference& r) {
    take(ints, r.ints);
    take(int64s, r.int64s);
    take(bools, r.bools);
    take(floats, r.floats);
    take(strings, r.strings);
    take(data_ids, r.data_ids);
    take(instance_ids, r.instance_ids);
  }
  // The result refers to the vectors above without owning them, so this object must live until the
  // overlay call has returned.
  [[nodiscard]] WorldObjectProperties::Entries entries() const {
    return {ints, int64s, bools, floats, strings, data_ids, instance_ids};
  }
};

class PropertyStoreModel : public ::testing::TestWithParam<Case> {};

// Applies each step to the store and the reference alike and compares them afterwards. Of 100
// steps, about 45 write, 20 erase, 3 clear, 10 merge, 10 overlay, 6 copy, 3 compare and 3 move, so
// the store tends to fill up between clears.
TEST_P(PropertyStoreModel, AgreesWithOneMapPerKindUnderRandomChanges) {
  const Case& c = GetParam();
  Random rnd(c.seed, c);
  WorldObjectProperties s;
  Reference r;
  for (int step = 0; step < c.steps; ++step) {
    SCOPED_TRACE(step);
    const int op = rnd.below(100);
    if (op < 45) {
      random_write(rnd, s, r);
    } else if (op < 65) {
      random_erase(rnd, s, r);
    } else if (op < 68) {
      random_clear(rnd, s, r);
    } else if (op < 78) {
      auto [other, other_ref] = random_store(rnd);
      // The incoming entries win on shared keys. `other` is given away here, so the reference is
      // merged from its separate twin.
      s.merge(std::move(other));
      r.merge(other_ref);
    } else if (op < 88) {
      const auto [other, other_ref] = random_store(rnd);
      const OverlayArgs args(other_ref);
      // An overlay must end in the same state as a merge of the same entries, zero ids and empty
      // texts included, hence the same reference update.
      s.overlay(args.entries());
      r.merge(other_ref);
    } else if (op < 94) {
      // A deep copy: equal, and independent in both directions.
      WorldObjectProperties copy = s;
      EXPECT_TRUE(copy == s);
      EXPECT_EQ(copy.used_bytes(), s.used_bytes());
      Reference copy_ref = r;
      // Changes the copy alone. The two checks that follow would catch a shared block: the
      // original must lack the write and the copy must have it.
      random_write(rnd, copy, copy_ref);
      expect_store(s, r, c.max_key);
      expect_store(copy, copy_ref, c.max_key);
      // Copy assignment onto a store that may already hold entries. `copy` is destroyed right
      // after, so the check at the end of the step also shows that `s` does not lean on its
      // memory.
      s = copy;
      r = copy_ref;
    } else if (op < 97) {
      // Equality by value: the same entries written in another order compare equal.
      const WorldObjectProperties rebuilt = built_from(r);
      EXPECT_TRUE(rebuilt == s);
      EXPECT_TRUE(s == rebuilt);
      WorldObjectProperties changed = rebuilt;
      // Makes a difference of exactly one int64 entry: a held key 7 goes up by one, a missing one
      // is added with value 1. Both must break equality.
      changed.int64s().insert_or_assign(PropertyInt64{7}, r.int64s.contains(PropertyInt64{7})
                                                              ? r.int64s.at(PropertyInt64{7}) + 1
                                                              : 1);
      EXPECT_FALSE(changed == s);
    } else {
      // Moving leaves the source empty and the target whole.
      WorldObjectProperties moved = std::move(s);
      expect_store(moved, r, c.max_key);
      EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): a moved-from store is empty
      // Assigning to the moved-from store must make it fully usable again, as later steps go on
      // writing to it.
      s = std::move(moved);
    }
    expect_store(s, r, c.max_key);
    // Ends the run at the first step with a fatal failure. Later steps would only repeat the same
    // mismatch, as the store and reference no longer agree.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// One kind of a reference as `from_slots` slots: its keys among others it does not hold (their
// slots left absent), the held ones marked present.
template <typename K, typename V>
struct SlotTable {
  std::vector<K> keys;
  // 64 slots match the 64 bits of `present`. random_store gives at most 11 entries and at most 7
  // absent keys are added, so no more than 18 are filled.
  std::array<V, 64> values{};  // not a vector: `std::vector<bool>` has no data()
  std::uint64_t present = 0;

  template <typename Map>
  SlotTable(Random& rnd, const Map& held) {
    // Collects held and absent keys in one map so that the slots come out in ascending key order
    // without duplicates. An empty optional marks an absent one.
    std::map<K, std::optional<V>> all;
    for (const auto& [k, v] : held) all[k] = V(v);
    const int absent = rnd.below(8);
    // try_emplace leaves an existing key alone, so an absent key that happens to equal a held one
    // does not wipe its value.
    for (int i = 0; i < absent; ++i) all.try_emplace(rnd.template key<K>());
    for (const auto& [k, v] : all) {
      // keys.size() is still this slot's index, because the key is pushed last. Held keys 2 and 9
      // with absent key 5 between them set bits 0 and 2, giving present = 5.
      if (v) present |= std::uint64_t{1} << keys.size();
      // An absent slot carries a default value, which must not turn up in the built store.
      values[keys.size()] = v.value_or(V{});
      keys.push_back(k);
    }
  }
  // Points into this object, so the table must outlive the slots made from it.
  [[nodiscard]] WorldObjectProperties::Slots<K, V> slots() const { return {keys.data(), values.data(), present}; }
};

TEST_P(PropertyStoreModel, FromSlotsBuildsTheStoreAnOverlayBuildsOnAnEmptyOne) {
  const Case& c = GetParam();
  // The offset keeps these draws apart from those of the test above, whose seeds are 1 to 5.
  Random rnd(c.seed + 100, c);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Only the reference is used here; the store that comes with it was built by single writes and
    // is not under test.
    const auto [unused, r] = random_store(rnd);
    std::map<PropertyString, std::string_view> texts;
    for (const auto& [k, v] : r.strings) texts.emplace(k, v);
    // The tables are named locals because from_slots receives bare pointers into them.
    const SlotTable<PropertyInt, std::int32_t> ints(rnd, r.ints);
    const SlotTable<PropertyInt64, std::int64_t> int64s(rnd, r.int64s);
    const SlotTable<PropertyBool, bool> bools(rnd, r.bools);
    const SlotTable<PropertyFloat, double> floats(rnd, r.floats);
    const SlotTable<PropertyString, std::string_view> strings(rnd, texts);
    const SlotTable<PropertyDataId, std::uint32_t> data_ids(rnd, r.data_ids);
    const SlotTable<PropertyInstanceId, Guid> instance_ids(rnd, r.instance_ids);
    const WorldObjectProperties s = WorldObjectProperties::from_slots(
        {ints.slots(), int64s.slots(), bools.slots(), floats.slots(), strings.slots(), data_ids.slots(),
         instance_ids.slots()});
    expect_store(s, r, c.max_key);
    WorldObjectProperties overlaid;
    const OverlayArgs args(r);
    overlaid.overlay(args.entries());
    EXPECT_TRUE(s == overlaid);
    // The same entries must take the same number of bytes whichever way the store was built.
    EXPECT_EQ(s.used_bytes(), overlaid.used_bytes());
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The key ranges cover one just above 255, one beyond 16 bits, nearly the full 32 bits, and 0..23,
// where all draws fall on the same 24 keys. The names become part of the test names, so they must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PropertyStoreModel,
                         ::testing::Values(Case{"short_texts", 1, 300, 15, 1500},
                                           Case{"long_texts", 2, 300, 300, 1500},
                                           Case{"wide_keys", 3, 0x2FFFF, 40, 1500},
                                           Case{"wide_keys_long_texts", 4, 0xFFFFFFFE, 200, 1000},
                                           Case{"few_keys_many_steps", 5, 23, 20, 4000}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PropertyStore, OneBlockPerStoreAndPerCopy) {
  WorldObjectProperties s;
  // The store object is a single pointer; sizes and entries live in the block it points to, and an
  // empty store counts no bytes.
  EXPECT_EQ(sizeof(s), sizeof(void*));
  EXPECT_EQ(s.used_bytes(), 0U);
  s.ints().insert_or_assign(PropertyInt{5}, 7);
  s.bools().insert_or_assign(PropertyBool{3}, true);
  s.strings().insert_or_assign(PropertyString{16}, std::string(100, 'x'));
  // Header, one int, one bool, one text end, three 2-byte keys and the text.
  EXPECT_EQ(s.used_bytes(), 16U + 4 + 1 + 4 + 3 * 2 + 100);
  const WorldObjectProperties copy = s;
  EXPECT_EQ(copy.used_bytes(), s.used_bytes());
  EXPECT_EQ(*copy.strings().get(PropertyString{16}), std::string(100, 'x'));
  // The copy's text is its own.
  EXPECT_NE(copy.strings().get(PropertyString{16})->data(), s.strings().get(PropertyString{16})->data());
}

TEST(PropertyStore, ARunOfInsertsMovesTheBlockOnlyNowAndThen) {
  // The first int's value sits at a fixed place in the block, so its address changes exactly
  // when the block moves. Growing with spare room moves it a logarithmic number of times.
  WorldObjectProperties s;
  s.ints().insert_or_assign(PropertyInt{0}, 1);
  const std::int32_t* at = s.ints().get(PropertyInt{0});
  int moves = 0;
  for (std::uint32_t key = 1; key <= 2000; ++key) {
    s.ints().insert_or_assign(PropertyInt{key}, static_cast<std::int32_t>(key));
    // Texts grow along with the ints, 285 of them up to key 1995, so room has to be made for
    // several parts of the block at once.
    if (key % 7 == 0) s.strings().insert_or_assign(PropertyString{key}, "some text");
    const std::int32_t* now = s.ints().get(PropertyInt{0});
    if (now != at) ++moves;
    at = now;
  }
  // By the sizes in the test above, the block grows from 22 to 16297 bytes, about 740 times.
  // Growing by half each time takes about 17 moves and doubling about 10, while growing to fit
  // would move on nearly every insert.
  EXPECT_LE(moves, 25);
  EXPECT_EQ(*s.ints().get(PropertyInt{2000}), 2000);
  EXPECT_EQ(*s.strings().get(PropertyString{1995}), "some text");
  // A copy holds only what it needs; it grows again like any other store.
  WorldObjectProperties copy = s;
  EXPECT_EQ(copy.used_bytes(), s.used_bytes());
  EXPECT_TRUE(copy == s);
  copy.ints().insert_or_assign(PropertyInt{2001}, 5);
  EXPECT_FALSE(copy == s);
  EXPECT_EQ(*copy.ints().get(PropertyInt{2001}), 5);
  EXPECT_FALSE(s.ints().contains(PropertyInt{2001}));
}

TEST(PropertyStore, ATextFromTheSameStoreSurvivesTheBlockMoving) {
  WorldObjectProperties s;
  s.strings().insert_or_assign(PropertyString{1}, "a name of some length, longer than a small buffer");
  // A view into the store's own block, not a copy of the text.
  const std::string_view own = *s.strings().get(PropertyString{1});
  s.strings().insert_or_assign(PropertyString{2}, own);  // grows the block while reading from it
  EXPECT_EQ(*s.strings().get(PropertyString{2}), "a name of some length, longer than a small buffer");
  // Fetched again because the insert above may have moved the block and left `own` dangling.
  // substr(7) drops "a name ", so source and target overlap within the same text.
  const std::string_view tail = s.strings().get(PropertyString{1})->substr(7);
  s.strings().insert_or_assign(PropertyString{1}, tail);  // shorter, from its own text
  EXPECT_EQ(*s.strings().get(PropertyString{1}), "of some length, longer than a small buffer");
  // Shortening the text of key 1 must not disturb that of key 2.
  EXPECT_EQ(*s.strings().get(PropertyString{2}), "a name of some length, longer than a small buffer");
}

TEST(PropertyStore, FloatsCompareAsDoubles) {
  WorldObjectProperties a;
  WorldObjectProperties b;
  a.floats().insert_or_assign(PropertyFloat{1}, 0.0);
  b.floats().insert_or_assign(PropertyFloat{1}, -0.0);
  // 0.0 and -0.0 differ in their bits, so comparing the blocks byte by byte would give the wrong
  // answer here.
  EXPECT_TRUE(a == b);
  a.floats().insert_or_assign(PropertyFloat{1}, std::numeric_limits<double>::quiet_NaN());
  const WorldObjectProperties c = a;
  EXPECT_FALSE(a == c);  // NaN equals nothing, itself included, as with the maps it replaces
}

TEST(PropertyStore, MergeAndOverlayWriteInPlaceWhenNothingGrows) {
  WorldObjectProperties s;
  s.ints().insert_or_assign(PropertyInt{1}, 1);
  s.strings().insert_or_assign(PropertyString{1}, "Hello");
  // Kept to show that the overlay did not move the block. Both new values have the size of the old
  // ones: one int, and five characters for five.
  const std::int32_t* before = s.ints().get(PropertyInt{1});
  const PropertyEntry<PropertyInt, std::int32_t> ints[] = {{PropertyInt{1}, 2}};
  const PropertyEntry<PropertyString, std::string_view> strings[] = {{PropertyString{1}, "World"}};
  WorldObjectProperties::Entries e;
  e.ints = ints;
  e.strings = strings;
  s.overlay(e);
  EXPECT_EQ(s.ints().get(PropertyInt{1}), before);
  // Reading through the old pointer is valid because the line above has shown that the value is
  // still at that address.
  EXPECT_EQ(*before, 2);
  EXPECT_EQ(*s.strings().get(PropertyString{1}), "World");
}

TEST(PropertyStore, FromSlotsReadsAllSixtyFourSlots) {
  std::array<PropertyInt, 64> keys{};
  std::array<std::int32_t, 64> values{};
  for (std::uint32_t i = 0; i < 64; ++i) {
    keys[i] = PropertyInt{3 * i + 1};
    values[i] = static_cast<std::int32_t>(i) - 20;
  }
  // Sets bits 0, 24 to 27, 44 to 47 and 63: both ends of the mask and two runs on either side of
  // its middle, ten slots in all.
  const std::uint64_t present = 0x8000'0000'0000'0001 | 0x0000'F000'0F00'0000;
  WorldObjectProperties::SlotEntries e;
  e.ints = {keys.data(), values.data(), present};
  const WorldObjectProperties s = WorldObjectProperties::from_slots(e);
  std::vector<std::pair<PropertyInt, std::int32_t>> held(s.ints().begin(), s.ints().end());
  std::vector<std::pair<PropertyInt, std::int32_t>> expected;
  for (std::size_t i = 0; i < 64; ++i) {
    if ((present >> i) & 1) expected.emplace_back(keys[i], values[i]);
  }
  EXPECT_EQ(held, expected);
  // Slot 63 has key 3 * 63 + 1 = 190 and value 63 - 20 = 43, which shows that the top bit is read.
  EXPECT_EQ(held.back(), std::make_pair(PropertyInt{190}, 43));
  EXPECT_TRUE(WorldObjectProperties::from_slots({}).empty());
}

TEST(PropertyStore, OverlayRejectsKeysOutOfOrderAndLeavesTheStore) {
  WorldObjectProperties s;
  s.ints().insert_or_assign(PropertyInt{9}, 9);
  const WorldObjectProperties before = s;
  using Entry = PropertyEntry<PropertyInt, std::int32_t>;
  // Keys must rise strictly: 5 then 3 is refused, and so is 5 twice, even though the first entry
  // of each list is fine by itself.
  const Entry unordered[] = {{PropertyInt{5}, 1}, {PropertyInt{3}, 2}};
  const Entry repeated[] = {{PropertyInt{5}, 1}, {PropertyInt{5}, 2}};
  for (const auto& ints : {std::span<const Entry>(unordered), std::span<const Entry>(repeated)}) {
    WorldObjectProperties::Entries e;
    e.ints = ints;
    EXPECT_THROW(s.overlay(e), std::invalid_argument);
    // Key 5 is not held beforehand, so an overlay that wrote the first entry before noticing the
    // second would be caught here.
    EXPECT_TRUE(s == before);
  }
}

// A kind's keys are compared several at a time, together with what lies before them in the block
// (the header, other kinds' values and keys). Stores holding one kind alone put its keys right
// after the header, whose counts are small numbers a probe can equal; the counts cover one key
// array read at once, two overlapping ones and the halving beyond. Each held key is found with its
// value, and nothing else is, in the accessors and the views alike; a key differing from a held one
// only above 16 bits is absent.
TEST(PropertyStore, LookupsFindExactlyTheHeldKeysWhateverLiesBeforeThem) {
  for (const std::size_t count : {1U, 2U, 3U, 7U, 8U, 9U, 15U, 16U, 17U, 40U}) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << " keys, wide " << wide);
      WorldObjectProperties s;
      // Held keys 2, 4, .. 2 count: every odd probe, 0 and the count itself included, is absent.
      for (std::uint32_t i = 1; i <= count; ++i) {
        // Values alternate, starting with true for key 2 and false for key 4, so a lookup that
        // lands on a neighbouring entry returns the wrong value.
        s.bools().insert_or_assign(PropertyBool{2 * i}, i % 2 == 1);
        s.instance_ids().insert_or_assign(PropertyInstanceId{2 * i}, Guid{1000 + i});
      }
      // Four-byte keys for every kind, from a key no probe asks for.
      if (wide) s.ints().insert_or_assign(PropertyInt{0x20000}, 1);
      WorldObjectProperties bools_only;
      for (std::uint32_t i = 1; i <= count; ++i) bools_only.bools().insert_or_assign(PropertyBool{2 * i}, true);
      for (std::uint32_t probe = 0; probe <= 2 * count + 2; ++probe) {
        // With count 3 the held keys are 2, 4 and 6 and the probes run from 0 to 8, so misses
        // below, between and above the held keys are all tried.
        const bool held = probe % 2 == 0 && probe >= 2 && probe <= 2 * count;
        const std::uint32_t i = probe / 2;
        // False stands for both a missing key and one held as false; the contains check on the
        // next line tells them apart.
        EXPECT_EQ(get_bool_prop(s, PropertyBool{probe}), held && i % 2 == 1) << probe;
        EXPECT_EQ(s.bools().contains(PropertyBool{probe}), held) << probe;
        EXPECT_EQ(get_instance_prop(s, PropertyInstanceId{probe}),
                  held ? std::optional<Guid>(Guid{1000 + i}) : std::nullopt)
            << probe;
        EXPECT_EQ(s.instance_ids().get(PropertyInstanceId{probe}) != nullptr, held) << probe;
        EXPECT_EQ(bools_only.bools().contains(PropertyBool{probe}), held) << probe;
        EXPECT_EQ(get_bool_prop(bools_only, PropertyBool{probe}), held) << probe;
        // Has the same low 16 bits as the probe: with key 2 held, 0x10002 must still be missing,
        // even in a store that keeps its keys in two bytes.
        EXPECT_FALSE(get_bool_prop(s, PropertyBool{probe + 0x10000})) << probe;
        EXPECT_FALSE(get_instance_prop(s, PropertyInstanceId{probe + 0x10000})) << probe;
        // Checks that no int is present, not that its value is zero. The ids and bools hold these
        // key numbers, so a lookup that strayed into another kind's keys would find something.
        EXPECT_FALSE(get_int_prop(s, PropertyInt{probe})) << probe;
      }
      EXPECT_EQ(get_int_prop(s, PropertyInt{0x20000}), wide ? std::optional<std::int32_t>(1) : std::nullopt);
    }
  }
}

TEST(PropertyStore, ConstViewsReadWhatMutableViewsWrote) {
  WorldObjectProperties s;
  WorldObjectProperties::Section<PropertyDataId> ids = s.data_ids();
  ids.insert_or_assign(PropertyDataId{4}, 44);
  // Converts a mutable view to a read-only one; both look at the same store, so the entry written
  // through the first is visible at once.
  const WorldObjectProperties::ConstSection<PropertyDataId> read = ids;
  EXPECT_EQ(read.size(), 1U);
  EXPECT_EQ(*read.get(PropertyDataId{4}), 44U);
  EXPECT_EQ(get_data_prop(s, PropertyDataId{4}), 44U);
}

}  // namespace
