// SPDX-License-Identifier: MIT
#include "sorrelwick/world.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <tl/expected.hpp>

#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"
#include "sorrelwick/world/context/world_state_context.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/motion/world_motion.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/spatial/clock.hpp"
#include "sorrelwick/world/state/world_state.hpp"
#include "state/landblock_grid.hpp"

namespace sorrelwick {

using common::Guid;
using world::state::WorldState;

// Wraps a single heap-allocated WorldState, which each World owns through a raw pointer, and
// passes messages, simulation steps, clock changes and queries on to it. Events produced along the
// way are added to the list the caller supplies. Factories and restores all end by handing a new
// state to the private owner, and moving a World hands over that pointer. Object lookups and
// listings leave out objects whose deletion has been requested, and listings are sorted so their
// order does not depend on how the store iterates.
World World::synthetic() { return World(new WorldState(WorldState::synthetic())); }

World World::from_bootstrap(const world::bootstrap::WorldBootstrap& bootstrap) {
  // The bundle is copied into shared ownership, so the caller's own object need not outlive the
  // world.
  return World(new WorldState(WorldState::new_(std::make_shared<const world::bootstrap::WorldBootstrap>(bootstrap))));
}

tl::expected<World, world::bootstrap::BootstrapLoadError> World::open(std::string_view path) {
  auto loaded = world::bootstrap::load_bootstrap_file(std::filesystem::path(path));
  // The path is attached to the error here, so the caller can tell which file failed to load.
  if (!loaded) return tl::unexpected(std::move(loaded.error()).in_file(std::filesystem::path(path)));
  return from_bootstrap(loaded->bootstrap);
}

// The source is left with a null state. The other methods dereference that pointer unchecked, so a
// moved-from World may only be destroyed or assigned to.
World::World(World&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

World& World::operator=(World&& other) noexcept {
  // Without this test, moving a World onto itself would delete the state and then keep the
  // dangling pointer. Deleting a null state, as after an earlier move, does nothing.
  if (this != &other) {
    delete state_;
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

World::~World() { delete state_; }

MessageOutcome World::handle(const protocol::GameMessage& message, world::events::WorldEvents& events) {
  return world::handlers::handle_message(*state_, message, events);
}

// Steps and ticks never learn a spell: a list whose spell names were filled in stays so.
void World::step(double seconds, world::events::WorldEvents& events) {
  world::handlers::append_learning_no_spell(
      *state_, events, [&] { world::motion::step_simulation(*state_, seconds, events); });
}

void World::tick(world::events::WorldEvents& events) {
  // The state's tick returns its events as a batch, which is appended here, whereas
  // step_simulation writes straight into the caller's list.
  world::handlers::append_learning_no_spell(*state_, events,
                                            [&] { world::events::append(events, state_->tick()); });
}

void World::seed_player(Guid guid, std::string name, const common::WorldPosition& position) {
  state_->seed_local_player_entity(guid, std::move(name), position);
}

// ---- The clock --------------------------------------------------------------------------------

double World::now() const { return state_->world_now_secs(); }

// The tests follow the same priority as world_now_secs, so the reported source is the one that
// now() actually reads. Keep the two in the same order.
ClockSource World::clock_source() const {
  if (state_->host_clock_secs()) return ClockSource::HostSet;
  if (state_->time_anchor()) return ClockSource::Anchored;
  return ClockSource::Wall;
}

// NaN and infinities are refused and leave the current clock as it was. Once set, the time stands
// still until the host changes it, because a host clock overrides both the anchor and the system
// clock.
bool World::set_clock(double seconds) {
  if (!std::isfinite(seconds)) return false;
  state_->set_host_clock_secs(seconds);
  return true;
}

// This also switches a running clock to a host-set one. If an anchored clock reads 102.5,
// advancing by 10 fixes it at 112.5, where it stays. A negative amount moves time back, and a sum
// that is not finite is refused by set_clock.
bool World::advance_clock(double seconds) { return set_clock(now() + seconds); }

bool World::anchor_clock(double seconds) {
  if (!std::isfinite(seconds)) return false;
  // The host clock has to be cleared, since it would otherwise hide the new anchor. After
  // anchoring at 100, now() reads 103 three seconds later.
  state_->set_host_clock_secs(std::nullopt);
  state_->set_time_anchor(seconds, world::spatial::monotonic_now());
  return true;
}

void World::use_wall_clock() {
  state_->set_host_clock_secs(std::nullopt);
  // Clearing the anchor as well is what brings the system clock back; dropping just the host clock
  // would let an earlier anchor take over again.
  state_->set_time_anchor(0.0, std::nullopt);
}

// ---- Views ------------------------------------------------------------------------------------

const world::entity::Entity* World::entity(Guid guid) const { return state_->get_visible_entity(guid); }

std::optional<common::WorldPosition> World::runtime_pose(Guid guid) const {
  return state_->runtime_pose_for_guid(guid);
}

std::vector<Guid> World::entity_guids() const {
  std::vector<Guid> guids;
  // Reserves for the whole store, which is an upper bound because hidden entities are skipped
  // below.
  guids.reserve(state_->entities().size());
  for (const auto& [guid, e] : state_->entities()) {
    if (state_->is_entity_client_visible(guid)) guids.push_back(guid);
  }
  std::sort(guids.begin(), guids.end());
  return guids;
}

const world::player::PlayerState& World::player() const { return state_->player(); }

const world::entity::Entity* World::player_entity() const { return state_->player_entity(); }

std::string World::player_name() const { return state_->player_name(); }

// The result points into the world state and is not a copy, with null standing for no fellowship.
// The trade and vendor views work the same way.
const world::state::FellowshipState* World::fellowship() const {
  return state_->fellowship() ? &*state_->fellowship() : nullptr;
}

const world::state::TradeState* World::trade() const { return state_->trade() ? &*state_->trade() : nullptr; }

const world::vendor::VendorState* World::vendor() const { return state_->vendor() ? &*state_->vendor() : nullptr; }

std::vector<Guid> World::open_containers() const {
  std::vector<Guid> guids(state_->open_containers().begin(), state_->open_containers().end());
  std::sort(guids.begin(), guids.end());
  return guids;
}

// ---- Context queries --------------------------------------------------------------------------

namespace context = world::context;

bool World::can_use(Guid item) const { return context::can_use(*state_, item); }
bool World::can_begin_use_with(Guid item) const { return context::can_begin_use_with(*state_, item); }
bool World::can_use_with(Guid source, Guid target) const { return context::can_use_with(*state_, source, target); }
context::CombatTargetStatus World::combat_target_status(Guid guid) const {
  return context::combat_target_status(*state_, guid);
}
std::optional<context::StorageUsage> World::storage_usage(Guid container) const {
  return context::storage_usage(*state_, container);
}
bool World::container_can_accept_item(Guid container, Guid item) const {
  return context::container_can_accept_item(*state_, container, item);
}
std::optional<Guid> World::find_non_full_pack(Guid item) const { return context::find_non_full_pack(*state_, item); }
bool World::is_owned_by_player(Guid guid) const { return context::is_owned_by_player(*state_, guid); }
std::optional<Guid> World::player_monarch_guid() const { return context::get_player_monarch_guid(*state_); }
std::optional<float> World::player_capacity() const { return context::player_capacity(*state_); }
std::optional<float> World::player_encumbrance() const { return context::player_encumbrance(*state_); }
std::optional<float> World::player_run_rate() const { return context::player_run_rate(*state_); }
context::CombatMode World::suggested_combat_mode() const { return context::get_suggested_combat_mode(*state_); }
std::optional<Guid> World::resolve_player_guid_by_name(std::string_view name) const {
  return context::resolve_player_guid_by_name(*state_, name);
}

// ---- What is near --------------------------------------------------------------------------------

namespace {

// A stored object that takes part in distances: not deleted and in the world.
const world::entity::Entity* placed(const WorldState& state, Guid guid) {
  // Null covers an unknown guid, an object marked for deletion and one outside the world, such as
  // a carried item whose landblock_id is 0.
  const auto* e = state.get_visible_entity(guid);
  return e != nullptr && e->position.landblock_id != 0 ? e : nullptr;
}

}  // namespace

// Uses the player as the centre. Before a player is seeded the guid is null, and the result is
// empty.
std::vector<world::context::NearbyObject> World::nearby(float radius, std::uint32_t item_type) const {
  return nearby(state_->player().guid, radius, item_type);
}

// Measures from the centre to every other visible, placed object and keeps those within the
// radius, nearest first. A centre that is null, unknown, hidden or not in the world gives an empty
// list, the same as when nothing is near.
std::vector<world::context::NearbyObject> World::nearby(Guid centre_guid, float radius,
                                                        std::uint32_t item_type) const {
  std::vector<world::context::NearbyObject> out;
  const auto* centre = centre_guid.is_null() ? nullptr : placed(*state_, centre_guid);
  // Written as a negated comparison so that a NaN radius is rejected along with negative ones. A
  // radius of 0 is valid and finds objects at distance 0.
  if (centre == nullptr || !(radius >= 0.0F)) return out;
  for (const auto& [guid, e] : state_->entities()) {
    if (guid == centre_guid || e.position.landblock_id == 0 || !state_->is_entity_client_visible(guid)) continue;
    if (item_type != 0) {
      const auto type = common::get_int_prop(e, common::PropertyInt::ItemType);
      // The filter is a bit mask, and sharing one bit is enough: a mask of 6 accepts types 2 and 4
      // but not 1. Objects without an item type are dropped when a filter is given, and a mask of
      // 0 turns filtering off.
      if (!type || (static_cast<std::uint32_t>(*type) & item_type) == 0) continue;
    }
    const float d = world::state::landblock_grid_distance(centre->position, e.position);
    // The limit is inclusive, so an object exactly at the radius is listed.
    if (d <= radius) out.push_back({guid, d});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    // Equal distances are ordered by guid to make the result repeatable. Guids 5 and 3 at distance
    // 2 and guid 9 at 1.5 come out as 9, 3, 5.
    return a.distance != b.distance ? a.distance < b.distance : a.guid < b.guid;
  });
  return out;
}

// Empty when either object is not placed, so callers can tell "no distance" from a distance of 0.
// It uses the same measure as nearby, so the two agree on how far apart objects are.
std::optional<float> World::distance(Guid a, Guid b) const {
  const auto* ea = placed(*state_, a);
  const auto* eb = placed(*state_, b);
  if (ea == nullptr || eb == nullptr) return std::nullopt;
  return world::state::landblock_grid_distance(ea->position, eb->position);
}

// ---- Snapshots ----------------------------------------------------------------------------------

std::vector<std::uint8_t> World::save() const { return world::snapshot::save(*state_); }

tl::expected<void, world::snapshot::SnapshotError> World::save(std::string_view path) const {
  return world::snapshot::save_file(*state_, std::filesystem::path(path));
}

namespace {

// Shared by the restore overloads: a failure passes through with its error unchanged, and a
// success moves the restored state into a World that owns it.
tl::expected<World, world::snapshot::SnapshotError> wrap(
    tl::expected<WorldState, world::snapshot::SnapshotError> restored) {
  if (!restored) return tl::unexpected(std::move(restored.error()));
  return World::from_state(std::move(*restored));
}

}  // namespace

tl::expected<World, world::snapshot::SnapshotError> World::restore(std::span<const std::uint8_t> bytes) {
  return wrap(world::snapshot::restore(bytes));
}

tl::expected<World, world::snapshot::SnapshotError> World::restore(std::span<const std::uint8_t> bytes,
                                                                    const world::bootstrap::WorldBootstrap& tables) {
  // The tables are copied for the restored world, so the caller's bundle may go away afterwards.
  return wrap(world::snapshot::restore(bytes, std::make_shared<const world::bootstrap::WorldBootstrap>(tables)));
}

tl::expected<World, world::snapshot::SnapshotError> World::restore(std::string_view path) {
  return wrap(world::snapshot::restore_file(std::filesystem::path(path)));
}

tl::expected<World, world::snapshot::SnapshotError> World::restore(std::string_view path,
                                                                    const world::bootstrap::WorldBootstrap& tables) {
  return wrap(world::snapshot::restore_file(std::filesystem::path(path),
                                            std::make_shared<const world::bootstrap::WorldBootstrap>(tables)));
}

// Takes the state by value and moves it to the heap, so a caller that passes an rvalue avoids a
// copy.
World World::from_state(WorldState state) { return World(new WorldState(std::move(state))); }

}  // namespace sorrelwick
