// SPDX-License-Identifier: MIT
#include "view_recorder.hpp"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <iterator>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/view/live_world.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"

namespace sorrelwick::cli {

namespace {

using common::Guid;

// A JSON string of `text`; bytes that are not UTF-8 become U+FFFD rather than failing.
std::string json_text(std::string_view text) {
  // The indent of -1 keeps the result on one line, and the false leaves non-ASCII text as UTF-8
  // instead of escaping it. The default error handler would throw on a bad byte and lose the whole
  // page.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A number in its shortest form that reads back to the same value; null when not finite.
template <typename F>
std::string json_number(F v) {
  // JSON has no literal for infinity or NaN, so printing one would make the whole document
  // unreadable.
  return std::isfinite(v) ? fmt::format("{}", v) : std::string("null");
}

// Padded to eight uppercase hex digits: 0x1A becomes "0x0000001A".
std::string guid_text(Guid g) { return fmt::format("0x{:08X}", g.value()); }


// The last branch takes whatever type is left, so a new kind of line needs a branch of its own to
// get its own name.
std::string_view line_kind(const replay::ReplayLine& line) {
  return std::visit(
      [](const auto& l) -> std::string_view {
        using L = std::remove_cvref_t<decltype(l)>;
        if constexpr (std::is_same_v<L, replay::Header>) return "header";
        else if constexpr (std::is_same_v<L, protocol::GameMessage>) return l.kind_name();
        else if constexpr (std::is_same_v<L, replay::SetClock>) return "clock";
        else if constexpr (std::is_same_v<L, replay::Tick>) return "tick";
        else if constexpr (std::is_same_v<L, replay::Step>) return "step";
        else return "seed_player";
      },
      line);
}

std::string kind_of(const world::entity::Entity& e, Guid player) {
  // Tested before the item type, or the player could come out as a creature.
  if (e.guid == player) return "player";
  const auto type = common::get_int_prop(e, common::PropertyInt::ItemType);
  if (!type || *type == 0) return "other";
  // Only the one bit is tested, whatever else is set: 0x12 is a creature, 0x02 an item.
  return (static_cast<std::uint32_t>(*type) & 0x10U) != 0 ? "creature" : "item";
}

// The direction the object faces on the map, in degrees clockwise from +y (north): its rotation
// applied to the forward axis (0, 1, 0), projected on the ground plane.
float heading_of(const common::Quaternion& q) {
  // Worked values: the identity (w = 1) gives fx = 0, fy = 1 and heading 0. A quarter turn
  // counterclockwise about z (w = z = 0.7071) gives fx = -1, fy = 0, so -90 degrees, wrapped to
  // 270, which is west.
  const float fx = 2.0F * (q.x * q.y - q.w * q.z);
  const float fy = 1.0F - 2.0F * (q.x * q.x + q.z * q.z);
  // atan2 gets x first, the reverse of its usual order, because the angle runs clockwise from +y
  // and not counterclockwise from +x.
  const float degrees = std::atan2(fx, fy) * 57.29578F;
  // In [0, 360), and never -0.
  const float wrapped = degrees < 0.0F ? degrees + 360.0F : degrees + 0.0F;
  // A tiny negative angle such as -0.000001 plus 360 rounds to exactly 360 as a float, which would
  // break the half-open range.
  return wrapped >= 360.0F ? 0.0F : wrapped;
}

std::string properties_json(const common::WorldObjectProperties& p) {
  std::string out = "{";
  bool first_kind = true;
  const auto group = [&](std::string_view name, const auto& map, const auto& value) {
    if (map.empty()) return;
    out += first_kind ? "" : ",";
    first_kind = false;
    out += fmt::format("\"{}\":[", name);
    bool first = true;
    for (const auto& [key, v] : map) {
      out += first ? "" : ",";
      first = false;
      out += fmt::format("[{},{}]", static_cast<std::uint32_t>(key), value(v));
    }
    out += ']';
  };
  const auto plain = [](const auto& v) { return fmt::format("{}", v); };
  group("ints", p.ints(), plain);
  group("int64s", p.int64s(), plain);
  group("bools", p.bools(), [](bool v) { return std::string(v ? "true" : "false"); });
  group("floats", p.floats(), [](double v) { return json_number(v); });
  group("strings", p.strings(), [](std::string_view v) { return json_text(v); });
  group("data_ids", p.data_ids(), [](std::uint32_t v) { return fmt::format("\"0x{:08X}\"", v); });
  group("instance_ids", p.instance_ids(), [](Guid v) { return json_text(guid_text(v)); });
  out += '}';
  return out;
}

// Event details are kept whole up to this size and cut after it, and no more details are kept once
// the page holds this many bytes of them: the page of a long session stays small, and the map and
// the timeline (which need no details) still show every event.
constexpr std::size_t kDetailBytes = 240;
// 2,097,152 bytes. The check comes before a detail is added, so the total may pass this by part of
// one detail.
constexpr std::size_t kDetailBudget = 2u << 20;

// Steps back over continuation bytes so that no character is split. With limit 240 and a two-byte
// character at bytes 239 and 240, end drops to 239 and the whole character goes. The ellipsis then
// adds three bytes, so the result may be slightly longer than the limit.
std::string cut_utf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) --end;
  text.resize(end);
  text += "\xE2\x80\xA6";  // an ellipsis
  return text;
}

template <typename T>
std::string join(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    // Strings go in unquoted: they must already be JSON, either fragments such as "[3,1.5]" or
    // names passed through json_texts.
    if constexpr (std::is_same_v<T, std::string>) out += items[i];
    else out += fmt::format("{}", items[i]);
  }
  out += ']';
  return out;
}

std::vector<std::string> json_texts(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& n : names) out.push_back(json_text(n));
  return out;
}

// Gives each distinct name a small number in order of first appearance: "header", "tick", "tick"
// yields 0, 1, 1. names and codes must grow together, because the page reads a code as an index
// into names.
int code_of(std::string_view name, std::vector<std::string>& names, std::map<std::string, int, std::less<>>& codes) {
  if (const auto it = codes.find(name); it != codes.end()) return it->second;
  // Taken before the append, so that the code is the position the name is about to get.
  const int code = static_cast<int>(names.size());
  names.emplace_back(name);
  codes.emplace(std::string(name), code);
  return code;
}

}  // namespace

// Finds the record or appends an empty one. The returned reference lasts only until the next new
// object, since push_back may move the whole vector. Records are never erased or reordered, which
// keeps the indices in index_ and in the event column valid.
ViewRecorder::Object& ViewRecorder::object(Guid guid) {
  if (const auto it = index_.find(guid); it != index_.end()) return objects_[it->second];
  // The size before push_back is the new record's index, so these two lines must keep this order.
  index_.emplace(guid, objects_.size());
  objects_.push_back(Object{});
  objects_.back().guid = guid;
  return objects_.back();
}

std::int32_t ViewRecorder::object_index(Guid guid) const {
  const auto it = index_.find(guid);
  return it == index_.end() ? -1 : static_cast<std::int32_t>(it->second);
}

void ViewRecorder::before_line(std::size_t, const replay::ReplayLine& line, const world::state::WorldState& world) {
  sweep_reasons_.clear();
  if (!std::holds_alternative<replay::Tick>(line)) return;
  const double now = world.world_now_secs();
  for (const auto& [guid, state] : world.entity_lifecycle().entries()) {
    const auto snapshot = world.retention_snapshot(guid, now);
    if (!snapshot) continue;
    if (snapshot->explicit_delete_requested) {
      sweep_reasons_[guid] = "swept: the server had deleted it";
    } else if (snapshot->prune_deadline_expired) {
      sweep_reasons_[guid] = fmt::format("swept: out of sight past its deadline (clock {} s)",
                                         json_number(state.prune_deadline.value_or(now)));
    }
  }
}

void ViewRecorder::note_properties(Object& o, const world::state::WorldState& world) {
  const auto* e = world.entities().get(o.guid);
  if (e == nullptr) return;
  o.properties = e->properties;
  if (const auto name = e->name()) o.name = std::string(*name);
}

void ViewRecorder::sample(Object& o, std::size_t line_number, const world::state::WorldState& world) {
  const auto* e = world.entities().get(o.guid);
  Pose pose;
  if (e == nullptr) {
    pose.state = 0;
    if (o.stored) {
      const auto reason = sweep_reasons_.find(o.guid);
      o.history.emplace_back(line_number, reason != sweep_reasons_.end() ? reason->second : "removed from the world");
    }
    o.stored = false;
  } else {
    if (!o.stored) {
      o.kind = kind_of(*e, player_);
      o.history.emplace_back(line_number, o.track.poses() == 0 ? "created" : "created again");
      note_properties(o, world);
    }
    o.stored = true;
    if (o.guid == player_) o.kind = "player";
    const auto container = common::get_instance_prop(*e, common::PropertyInstanceId::Container);
    const auto wielder = common::get_instance_prop(*e, common::PropertyInstanceId::Wielder);
    if (container != o.container) {
      o.history.emplace_back(line_number, container ? fmt::format("put into container {}", guid_text(*container))
                                                : fmt::format("taken out of container {}", guid_text(*o.container)));
      o.container = container;
    }
    if (wielder != o.wielder) {
      o.history.emplace_back(line_number, wielder ? fmt::format("wielded by {}", guid_text(*wielder))
                                              : fmt::format("no longer wielded by {}", guid_text(*o.wielder)));
      o.wielder = wielder;
    }
    const auto* life = world.entity_lifecycle().get(o.guid);
    const bool deleted = life != nullptr && life->explicit_delete_requested;
    if (deleted && !o.delete_requested) {
      o.history.emplace_back(line_number, "deleted by the server; kept until the next sweep");
    }
    o.delete_requested = deleted;
    const auto deadline = life != nullptr ? life->prune_deadline : std::nullopt;
    if (deadline != o.deadline) {
      if (deadline) {
        o.history.emplace_back(line_number, fmt::format("out of sight: forgotten at clock {} s unless seen again",
                                                    json_number(*deadline)));
      } else if (o.stored && !deleted) {
        o.history.emplace_back(line_number, "in sight again");
      }
      o.deadline = deadline;
    }
    // The player is drawn where the server last put it (its stored position), and its runtime
    // pose, which the local simulation moves on its own, is kept beside it; any other object is
    // where its runtime body is, which follows every server position.
    const bool player = o.guid == player_;
    const auto at = player ? std::optional<common::WorldPosition>(e->position) : world.runtime_pose_for_guid(o.guid);
    const auto pose_at = [&](const std::optional<common::WorldPosition>& where) {
      if (!where || where->landblock_id == 0 || container || wielder) return Pose{1};
      const auto w = where->world_coords();
      const std::uint32_t block = where->landblock_id >> 16;
      if (std::find(landblocks_.begin(), landblocks_.end(), block) == landblocks_.end()) landblocks_.push_back(block);
      return Pose{2, w.x, w.y, w.z, heading_of(where->rotation), deleted};
    };
    pose = pose_at(at);
    if (player) o.simulated.add(line_number, pose_at(world.runtime_pose_for_guid(o.guid)));
  }
  o.track.add(line_number, pose);
}

namespace {

// How far a pose may stand from the straight run it is folded into: a millimetre, plus two steps
// of single precision at the pose's distance from the origin (world metres are floats, so a body
// walking steadily far from the origin moves by steps that round up and down).
double run_tolerance(float v) { return 1e-3 + 2.4e-7 * std::abs(static_cast<double>(v)); }

}  // namespace

// Each entry is written relative to the ones before it: its line as the step from the previous
// entry's, its x, y, z as the step from the previous pose's. The difference of two floats is exact
// in double precision, and so is the sum the page adds back, so nothing is lost.
void ViewRecorder::Track::put(std::size_t line, const Pose& pose) {
  if (!text_.empty()) text_ += ',';
  const std::size_t step = line - line_;
  line_ = line;
  if (pose.state == 2) {
    fmt::format_to(std::back_inserter(text_), "[{},{},{},{},{}{}]", step, json_number(pose.x - x_), json_number(pose.y - y_),
                   json_number(pose.z - z_), json_number(pose.heading), pose.deleted ? ",1" : "");
    x_ = pose.x;
    y_ = pose.y;
    z_ = pose.z;
  } else {
    fmt::format_to(std::back_inserter(text_), "[{},{}]", step, pose.state);
  }
}

void ViewRecorder::Track::close() {
  if (!open_) return;
  open_ = false;
  if (more_ < 2) {
    put(first_line_, first_);
    if (more_ == 1) put(first_line_ + every_, latest_);
    return;
  }
  // The spacing: the middle of the slopes every pose of the run allows, in single precision when
  // that is still allowed (it writes shorter).
  double step[3];
  for (int c = 0; c < 3; ++c) {
    const double mid = (low_[c] + high_[c]) / 2;
    const double single = static_cast<float>(mid);
    step[c] = single >= low_[c] && single <= high_[c] ? single : mid;
  }
  if (!text_.empty()) text_ += ',';
  fmt::format_to(std::back_inserter(text_), "[{},{},{},{},{},{},{},{},{},{},{}]", first_line_ - line_,
                 json_number(first_.x - x_), json_number(first_.y - y_), json_number(first_.z - z_),
                 json_number(first_.heading), first_.deleted ? 1 : 0, more_, every_, json_number(step[0]),
                 json_number(step[1]), json_number(step[2]));
  line_ = first_line_;
  x_ = first_.x;
  y_ = first_.y;
  z_ = first_.z;
}

void ViewRecorder::Track::add(std::size_t line, const Pose& pose) {
  if (pose == last_) return;  // only a change is kept
  last_ = pose;
  ++poses_;
  // A run holds while one straight line passes near every pose in it: each pose j allows the
  // slopes that put first + j * slope within its tolerance, and the run keeps the slopes all its
  // poses allow (an interval per axis; empty, and the run ends). So no pose of a run is further
  // from the world's than its tolerance, however long the run.
  if (open_ && pose.state == 2 && pose.heading == first_.heading && pose.deleted == first_.deleted &&
      (more_ == 0 || line == first_line_ + (more_ + 1) * every_)) {
    const auto j = static_cast<double>(more_ + 1);
    const float at[3] = {pose.x, pose.y, pose.z};
    const float from[3] = {first_.x, first_.y, first_.z};
    double low[3], high[3];
    bool fits = true;
    for (int c = 0; c < 3; ++c) {
      const double offset = static_cast<double>(at[c]) - from[c];
      const double tolerance = run_tolerance(at[c]);
      low[c] = (offset - tolerance) / j;
      high[c] = (offset + tolerance) / j;
      if (more_ != 0) {
        low[c] = std::max(low[c], low_[c]);
        high[c] = std::min(high[c], high_[c]);
      }
      fits = fits && low[c] <= high[c];
    }
    if (fits) {
      if (more_ == 0) every_ = line - first_line_;
      ++more_;
      latest_ = pose;
      std::copy(std::begin(low), std::end(low), std::begin(low_));
      std::copy(std::begin(high), std::end(high), std::begin(high_));
      return;
    }
  }
  close();
  if (pose.state == 2) {
    open_ = true;
    first_line_ = line;
    first_ = pose;
    more_ = 0;
  } else {
    put(line, pose);
  }
}

void ViewRecorder::after_line(std::size_t line_number, const replay::ReplayLine& line,
                              const world::events::WorldEvents& events, const world::state::WorldState& world) {
  if (line_codes_.size() < line_number + 1) line_codes_.resize(line_number + 1, -1);
  line_codes_[line_number] = code_of(line_kind(line), line_kinds_, line_kind_codes_);
  if (std::holds_alternative<protocol::GameMessage>(line)) ++messages_;
  else if (!std::holds_alternative<replay::Header>(line)) ++controls_;
  player_ = world.player().guid;

  if (world.host_clock_secs() != last_clock_ && world.host_clock_secs()) {
    clock_.push_back(fmt::format("[{},{}]", line_number, json_number(*world.host_clock_secs())));
  }
  last_clock_ = world.host_clock_secs();

  // Objects. A message or a step that changes objects names each of them in its events, and then
  // only those are looked at again. The lines that change objects without saying so name them
  // otherwise: a server delete only marks its object for the next sweep, and the seeding of the
  // player stores the player. A clock line, the header and a message or step without events
  // change no object. After a sweep (which starts and clears deadlines silently) or a line with an
  // event about no single object, every stored object is looked at: no more than the sweep did.
  bool everything = std::holds_alternative<replay::Tick>(line);
  named_.clear();
  for (const auto& event : events) {
    if (const auto guid = view::event_guid(event)) named_.push_back(*guid);
    else everything = true;
  }
  if (const auto* message = std::get_if<protocol::GameMessage>(&line)) {
    if (const auto* deleted = message->get_if<protocol::game_messages::ObjectDelete>()) named_.push_back(deleted->guid);
  } else if (const auto* seed = std::get_if<replay::SeedPlayer>(&line)) {
    named_.push_back(seed->guid);
  }
  std::sort(named_.begin(), named_.end());
  named_.erase(std::unique(named_.begin(), named_.end()), named_.end());
  std::vector<Guid> fresh;
  if (everything) {
    for (const auto& [guid, e] : world.entities()) {
      if (!index_.contains(guid)) fresh.push_back(guid);
    }
  } else {
    for (const Guid g : named_) {
      if (!index_.contains(g) && world.entities().contains(g)) fresh.push_back(g);
    }
  }
  std::sort(fresh.begin(), fresh.end());  // storage order is no order: new objects by guid
  for (const Guid g : fresh) object(g);
  if (everything) {
    for (auto& o : objects_) {
      if (o.stored || world.entities().contains(o.guid)) sample(o, line_number, world);
    }
  } else {
    for (const Guid g : named_) {
      if (const auto it = index_.find(g); it != index_.end()) sample(objects_[it->second], line_number, world);
    }
  }
  // Properties change only through messages about their object, which name it in an event.
  if (std::holds_alternative<protocol::GameMessage>(line)) {
    for (const Guid g : named_) {
      if (const auto it = index_.find(g); it != index_.end()) note_properties(objects_[it->second], world);
    }
  }

  // The bodies a physics step moved are in their objects' poses; the timeline has one row for the
  // step (`steps`), not one per body, so that the page grows with the session's lines, not with
  // its lines times its bodies.
  const bool step = std::holds_alternative<replay::Step>(line);
  std::size_t moved = 0;
  for (const auto& event : events) {
    const auto name = world::events::kind_name(event);
    const int kind = code_of(name, event_kinds_, event_kind_codes_);
    if (event_counts_.size() <= static_cast<std::size_t>(kind)) event_counts_.resize(kind + 1, 0);
    ++event_counts_[kind];
    if (step && std::holds_alternative<world::events::RuntimeBodyChanged>(event)) {
      ++moved;
      continue;
    }
    const auto guid = view::event_guid(event);
    const std::int32_t who = guid ? object_index(*guid) : -1;
    const char* comma = event_total_ != 0 ? "," : "";
    fmt::format_to(std::back_inserter(event_lines_), "{}{}", comma, line_number - last_event_line_);
    fmt::format_to(std::back_inserter(event_codes_), "{}{}", comma, kind);
    fmt::format_to(std::back_inserter(event_objects_), "{}{}", comma, who);
    last_event_line_ = line_number;
    if (detail_bytes_ < kDetailBudget) {
      const auto detail = json_text(cut_utf8(replay::event_to_json(event), kDetailBytes));
      event_details_ += comma;
      event_details_ += detail;
      detail_bytes_ += detail.size() + 1;
    }
    ++event_total_;
  }

  if (moved != 0) steps_.push_back(fmt::format("[{},{}]", line_number, moved));

  // The player's vitals (current and maximum of health, stamina, mana) and derived statistics.
  const auto vital = [&](common::VitalType t) {
    const auto* v = world.player().vitals.get(t);
    return v == nullptr ? std::string("null,null") : fmt::format("{},{}", v->current, v->current_max);
  };
  std::string vitals = fmt::format("{},{},{}", vital(common::VitalType::Health), vital(common::VitalType::Stamina),
                                   vital(common::VitalType::Mana));
  if (vitals != last_vitals_) {
    vitals_.push_back(fmt::format("[{},{}]", line_number, vitals));
    last_vitals_ = std::move(vitals);
  }
  std::string stats = "null,null,null";
  if (world.player().last_sent_stats || world.player_entity() != nullptr) {
    const auto* me = world.player_entity();
    const std::int64_t* xp = me == nullptr ? nullptr : me->properties.int64s().get(static_cast<common::PropertyInt64>(1));
    const auto& s = world.player().last_sent_stats;
    stats = fmt::format("{},{},{}", s ? fmt::format("{}", s->armor) : "null", s ? json_number(s->vitae) : "null",
                        xp != nullptr ? fmt::format("{}", *xp) : "null");
  }
  if (stats != last_stats_) {
    stats_.push_back(fmt::format("[{},{}]", line_number, stats));
    last_stats_ = std::move(stats);
  }
}

void ViewRecorder::finish(std::size_t lines, const world::state::WorldState& world) {
  lines_ = lines;
  line_codes_.resize(lines + 1, -1);
  for (auto& o : objects_) {
    note_properties(o, world);
    o.track.close();
    o.simulated.close();
  }
  final_summary_ = replay::summary_json(world);
}

void ViewRecorder::add_sky(const dat::Region& region) {
  if (!region.sky_desc || region.sky_desc->day_groups.empty()) {
    sky_note_ = fmt::format("{}: the region has no sky (no day groups)", region.region_name);
    return;
  }
  if (clock_.empty()) {
    sky_note_ = "the session never sets the clock";
    return;
  }
  const double day = region.game_time.day_length;
  if (!(day > 0.0)) {
    sky_note_ = "the region's calendar has no day length";
    return;
  }
  // The light at each clock the session sets, so that the plot spans the session itself and shares
  // the other plots' axis of lines; at most 2,000 of them, evenly spread, the last always in.
  constexpr std::size_t kMaxSamples = 2000;
  const std::size_t stride = (clock_.size() + kMaxSamples - 1) / kMaxSamples;
  std::string out;
  for (std::size_t i = 0; i < clock_.size(); ++i) {
    if (i % stride != 0 && i + 1 != clock_.size()) continue;
    const auto& c = clock_[i];
    const std::size_t comma = c.find(',');
    const auto line = std::strtoull(c.c_str() + 1, nullptr, 10);
    const double t = std::strtod(c.c_str() + comma + 1, nullptr);
    world::sky::SkyEvalState state(world::sky::kGameEpochUnix);
    const auto sky = state.evaluate(*region.sky_desc, region.game_time, t);
    if (!sky) continue;
    if (!out.empty()) out += ',';
    out += fmt::format("[{},{},{},{},{}]", line, json_number(t), json_number(sky->time_of_day),
                       json_number(sky->dir_bright), json_number(sky->amb_bright));
  }
  sky_ = fmt::format("{{\"region\":{},\"day_length\":{},\"samples\":[{}]}}", json_text(region.region_name), json_number(day),
                     out);
}

std::string ViewRecorder::data_json() const {
  std::string out;
  out.reserve(event_lines_.size() * 3 + event_details_.size() + objects_.size() * 256 + line_codes_.size() * 3 + 4096);
  out += fmt::format("{{\"format\":2,\"source\":{},\"lines\":{}", json_text(source_), lines_);
  out += fmt::format(",\"messages\":{},\"controls\":{}", messages_, controls_);
  out += ",\"line_kinds\":" + join(json_texts(line_kinds_));
  out += ",\"line_codes\":" + join(line_codes_);
  out += ",\"clock\":" + join(clock_);
  out += ",\"event_kinds\":" + join(json_texts(event_kinds_));
  out += ",\"event_counts\":" + join(event_counts_);
  out += ",\"events\":{\"line_steps\":[" + event_lines_ + "],\"kinds\":[" + event_codes_ + "],\"objects\":[" +
         event_objects_ + "],\"details\":[" + event_details_ + "]}";
  out += ",\"steps\":" + join(steps_);
  out += ",\"landblocks\":" + join(landblocks_);
  out += ",\"objects\":[";
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const auto& o = objects_[i];
    if (i != 0) out += ',';
    std::vector<std::string> history;
    for (const auto& [line, text] : o.history) history.push_back(fmt::format("[{},{}]", line, json_text(text)));
    out += fmt::format(R"({{"guid":"{}","name":{},"kind":"{}","samples":[{}],)", guid_text(o.guid), json_text(o.name),
                       o.kind.empty() ? "other" : o.kind, o.track.text());
    if (o.simulated.poses() != 0) out += fmt::format(R"("simulated":[{}],)", o.simulated.text());
    out += fmt::format(R"("history":{},"properties":{}}})", join(history), properties_json(o.properties));
  }
  out += "]";
  out += ",\"vitals\":" + join(vitals_);
  out += ",\"stats\":" + join(stats_);
  out += ",\"sky\":" + (sky_.empty() ? std::string("null") : sky_);
  out += ",\"sky_note\":" + json_text(sky_note_);
  out += ",\"summary\":" + (final_summary_.empty() ? std::string("null") : final_summary_);
  out += "}";
  return out;
}

}  // namespace sorrelwick::cli
