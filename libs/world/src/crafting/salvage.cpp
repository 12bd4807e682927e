// SPDX-License-Identifier: MIT
// The salvage yield prediction.

#include "sorrelwick/world/crafting/salvage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <absl/container/flat_hash_map.h>

#include "sorrelwick/common/numeric.hpp"

namespace sorrelwick::world::crafting {

namespace {

// Skill points per point of extra yield at workmanship 1.
constexpr double kSkillPerUnit = 194.0;
// Each salvage augmentation adds a quarter to the salvaging bonus.
constexpr double kAugmentationBonus = 0.25;

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

std::uint32_t to_u32(double value) noexcept { return common::saturating_cast<std::uint32_t>(value); }

std::uint32_t saturating_mul(std::uint32_t a, std::uint32_t b) noexcept {
  const std::uint64_t product = static_cast<std::uint64_t>(a) * b;
  return product > kMax ? kMax : static_cast<std::uint32_t>(product);
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) noexcept { return a > kMax - b ? kMax : a + b; }

std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) noexcept { return a > b ? a - b : 0; }

std::uint32_t at_least_one(std::uint32_t v) noexcept { return v == 0 ? 1 : v; }

bool is_salvage(const SalvageInput& input) noexcept { return (input.item_type & kSalvageItemType) != 0; }

// A bag while it fills: the plain sum of the workmanship that went in, and the items that did.
struct OpenBag {
  std::uint32_t material = 0;
  std::uint32_t units = 0;
  std::uint32_t workmanship_sum = 0;
  std::uint32_t item_count = 0;
};

// The bags in the order they were started. A bag is started only when every bag of its material
// is full, so each material has at most one bag with room: the first one with room, which the
// index remembers instead of searching the list (a large unit count makes many bags).
class Bags {
 public:
  OpenBag& with_room(std::uint32_t material) {
    if (const auto it = open_.find(material); it != open_.end() && bags_[it->second].units < kSalvageBagCapacity) {
      return bags_[it->second];
    }
    open_.insert_or_assign(material, bags_.size());
    return bags_.emplace_back(OpenBag{material, 0, 0, 0});
  }
  [[nodiscard]] const std::vector<OpenBag>& all() const noexcept { return bags_; }

 private:
  std::vector<OpenBag> bags_;
  absl::flat_hash_map<std::uint32_t, std::size_t> open_;
};

void distribute(Bags& bags, const SalvageInput& input, std::uint32_t remaining) {
  const std::uint32_t stack = at_least_one(input.stack_size);
  const bool salvage = is_salvage(input);
  // A salvage input hands part of its items and workmanship to each bag it overflows into.
  std::uint32_t workmanship = input.workmanship;
  std::uint32_t items = at_least_one(input.item_count);
  while (remaining > 0) {
    OpenBag& bag = bags.with_room(input.material);
    const std::uint32_t capacity = kSalvageBagCapacity - bag.units;
    const std::uint32_t moved = std::min(capacity, remaining);
    bag.units += moved;
    bag.workmanship_sum = saturating_add(bag.workmanship_sum, saturating_mul(stack, workmanship));

    std::uint32_t share = stack;
    if (salvage) {
      share = items;
      if (capacity < remaining) {
        // Only the fraction of the items that matches the units this bag takes goes in; the
        // workmanship of the rest is held back for the next bag.
        const double t = static_cast<double>(share);
        const std::uint32_t k =
            to_u32(std::ceil(static_cast<double>(capacity) / static_cast<double>(remaining) * t));
        const std::uint32_t held_back = to_u32(
            common::round_half_away_from_zero((1.0 - static_cast<double>(k) / t) * static_cast<double>(workmanship)));
        bag.workmanship_sum = saturating_sub(bag.workmanship_sum, held_back);
        // When every item would go, one stays behind to carry the remaining units.
        items = saturating_sub(items, k == share ? k - 1 : k);
        workmanship = to_u32(common::round_half_away_from_zero(static_cast<double>(workmanship) / t *
                                                               static_cast<double>(items)));
        share = k;
      }
    }
    bag.item_count = saturating_add(bag.item_count, share);
    remaining -= moved;
  }
}

}  // namespace

std::uint32_t salvage_amount(const SalvageInput& input, const SalvageSkills& skills) noexcept {
  if (is_salvage(input)) {
    return input.units;
  }
  const std::uint32_t stack = at_least_one(input.stack_size);
  const double w = static_cast<double>(input.workmanship) / static_cast<double>(at_least_one(input.item_count));
  const double augmentation = static_cast<double>(skills.augmentations) * kAugmentationBonus + 1.0;
  const std::uint32_t a = to_u32(std::floor(static_cast<double>(skills.salvaging) / kSkillPerUnit * w * augmentation));
  const std::uint32_t b = to_u32(std::floor(static_cast<double>(skills.tinkering) / kSkillPerUnit * w));
  const std::uint32_t c = std::max(to_u32(common::round_half_away_from_zero(w)), 1U);
  return std::max(saturating_mul(saturating_add(a, 1), stack), saturating_mul(stack, std::min(c, saturating_add(b, 1))));
}

SalvagePreview predict_salvage_preview(std::span<const SalvageInput> inputs, const SalvageSkills& skills) {
  Bags bags;
  for (const SalvageInput& input : inputs) {
    distribute(bags, input, salvage_amount(input, skills));
  }
  SalvagePreview preview;
  preview.input_count = inputs.size();
  preview.bags.reserve(bags.all().size());
  for (const OpenBag& b : bags.all()) {
    const double workmanship =
        b.item_count == 0 ? 0.0 : static_cast<double>(b.workmanship_sum) / static_cast<double>(b.item_count);
    preview.bags.push_back(SalvageBag{workmanship, b.units, b.material});
  }
  return preview;
}

}  // namespace sorrelwick::world::crafting
