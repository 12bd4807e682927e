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
#include "sorrelwick/world/sky/sky_eval.hpp"
#include "view_template.hpp"

namespace sorrelwick::cli {

namespace {

using common::Guid;

// A JSON string of `text`; bytes that are not UTF-8 become U+FFFD rather than failing.
std::string json_text(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A number in its shortest form that reads back to the same value; null when not finite.
template <typename F>
std::string json_number(F v) {
  return std::isfinite(v) ? fmt::format("{}", v) : std::string("null");
}

std::string guid_text(Guid g) { return fmt::format("0x{:08X}", g.value()); }

// The guid an event is about, when it is about one object.
std::optional<Guid> event_guid(const world::events::WorldEvent& event) {
  return std::visit(
      [](const auto& e) -> std::optional<Guid> {
        if constexpr (requires { e.entity->guid; }) {
          if (e.entity) return e.entity->guid;
          return std::nullopt;
        } else if constexpr (requires {
                               { e.guid } -> std::convertible_to<Guid>;
                             }) {
          return Guid(e.guid);
        } else if constexpr (requires { e.body_id.guid(); }) {
          return e.body_id.guid();
        } else {
          return std::nullopt;
        }
      },
      event);
}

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
  if (e.guid == player) return "player";
  const auto type = common::get_int_prop(e, common::PropertyInt::ItemType);
  if (!type || *type == 0) return "other";
  return (static_cast<std::uint32_t>(*type) & 0x10U) != 0 ? "creature" : "item";
}

// The direction the object faces on the map, in degrees clockwise from +y (north): its rotation
// applied to the forward axis (0, 1, 0), projected on the ground plane.
float heading_of(const common::Quaternion& q) {
  const float fx = 2.0F * (q.x * q.y - q.w * q.z);
  const float fy = 1.0F - 2.0F * (q.x * q.x + q.z * q.z);
  const float degrees = std::atan2(fx, fy) * 57.29578F;
  // In [0, 360), and never -0.
  const float wrapped = degrees < 0.0F ? degrees + 360.0F : degrees + 0.0F;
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
constexpr std::size_t kDetailBudget = 2u << 20;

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

int code_of(std::string_view name, std::vector<std::string>& names, std::map<std::string, int, std::less<>>& codes) {
  if (const auto it = codes.find(name); it != codes.end()) return it->second;
  const int code = static_cast<int>(names.size());
  names.emplace_back(name);
  codes.emplace(std::string(name), code);
  return code;
}

}  // namespace

ViewRecorder::Object& ViewRecorder::object(Guid guid) {
  if (const auto it = index_.find(guid); it != index_.end()) return objects_[it->second];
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
  Object::Pose pose;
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
      o.history.emplace_back(line_number, o.sample_count == 0 ? "created" : "created again");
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
    const auto at = world.runtime_pose_for_guid(o.guid);
    if (!at || at->landblock_id == 0 || container || wielder) {
      pose.state = 1;
    } else {
      const auto w = at->world_coords();
      pose = {2, w.x, w.y, w.z, heading_of(at->rotation), deleted};
      const std::uint32_t block = at->landblock_id >> 16;
      if (std::find(landblocks_.begin(), landblocks_.end(), block) == landblocks_.end()) landblocks_.push_back(block);
    }
  }
  if (pose == o.last) return;  // only a change is kept
  o.last = pose;
  if (o.sample_count++ != 0) o.samples += ',';
  if (pose.state == 2) {
    fmt::format_to(std::back_inserter(o.samples), "[{},{},{},{},{}{}]", line_number, json_number(pose.x), json_number(pose.y),
                   json_number(pose.z), json_number(pose.heading), pose.deleted ? ",1" : "");
  } else {
    fmt::format_to(std::back_inserter(o.samples), "[{},{}]", line_number, pose.state);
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
    if (const auto guid = event_guid(event)) named_.push_back(*guid);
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
  for (const Guid g : named_) {
    if (const auto it = index_.find(g); it != index_.end()) note_properties(objects_[it->second], world);
  }

  for (const auto& event : events) {
    const auto name = world::events::kind_name(event);
    const int kind = code_of(name, event_kinds_, event_kind_codes_);
    if (event_counts_.size() <= static_cast<std::size_t>(kind)) event_counts_.resize(kind + 1, 0);
    ++event_counts_[kind];
    const auto guid = event_guid(event);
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
  for (auto& o : objects_) note_properties(o, world);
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
  // The session's clock range, as the world saw it.
  double first = INFINITY;
  double last = -INFINITY;
  for (const auto& c : clock_) {
    const double v = std::strtod(c.c_str() + c.find(',') + 1, nullptr);
    first = std::min(first, v);
    last = std::max(last, v);
  }
  const double day = region.game_time.day_length;
  if (!(day > 0.0) || !std::isfinite(first) || !std::isfinite(last)) {
    sky_note_ = "the region's calendar has no day length";
    return;
  }
  // Whole game days around the session, at most 8 (the clock is read as Unix seconds, as the
  // world's default clock is); 96 samples a day.
  constexpr int kSamples = 96;
  constexpr double kMaxDays = 8.0;
  const auto tod = [&](double t) {
    world::sky::SkyEvalState state(world::sky::kGameEpochUnix);
    const auto s = state.evaluate(*region.sky_desc, region.game_time, t);
    return s ? std::optional<double>(s->time_of_day) : std::nullopt;
  };
  const double start = first - tod(first).value_or(0.0) * day;
  const double end = std::min(last, start + kMaxDays * day);
  std::string out;
  for (double d = start; d <= end; d += day) {
    for (int i = 0; i < kSamples; ++i) {
      const double t = d + day * i / kSamples;
      world::sky::SkyEvalState state(world::sky::kGameEpochUnix);
      const auto s = state.evaluate(*region.sky_desc, region.game_time, t);
      if (!s) continue;
      if (!out.empty()) out += ',';
      out += fmt::format("[{},{},{},{}]", json_number(t), json_number(s->time_of_day), json_number(s->dir_bright),
                         json_number(s->amb_bright));
    }
  }
  sky_ = fmt::format("{{\"region\":{},\"day_length\":{},\"samples\":[{}]}}", json_text(region.region_name), json_number(day),
                     out);
}

std::string ViewRecorder::data_json() const {
  std::string out;
  out.reserve(event_lines_.size() * 3 + event_details_.size() + objects_.size() * 256 + line_codes_.size() * 3 + 4096);
  out += fmt::format("{{\"format\":1,\"source\":{},\"lines\":{}", json_text(source_), lines_);
  out += fmt::format(",\"messages\":{},\"controls\":{}", messages_, controls_);
  out += ",\"line_kinds\":" + join(json_texts(line_kinds_));
  out += ",\"line_codes\":" + join(line_codes_);
  out += ",\"clock\":" + join(clock_);
  out += ",\"event_kinds\":" + join(json_texts(event_kinds_));
  out += ",\"event_counts\":" + join(event_counts_);
  out += ",\"events\":{\"line_steps\":[" + event_lines_ + "],\"kinds\":[" + event_codes_ + "],\"objects\":[" +
         event_objects_ + "],\"details\":[" + event_details_ + "]}";
  out += ",\"landblocks\":" + join(landblocks_);
  out += ",\"objects\":[";
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const auto& o = objects_[i];
    if (i != 0) out += ',';
    std::vector<std::string> history;
    for (const auto& [line, text] : o.history) history.push_back(fmt::format("[{},{}]", line, json_text(text)));
    out += fmt::format(R"({{"guid":"{}","name":{},"kind":"{}","samples":{},"history":{},"properties":{}}})",
                       guid_text(o.guid), json_text(o.name), o.kind.empty() ? "other" : o.kind, "[" + o.samples + "]",
                       join(history), properties_json(o.properties));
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

std::string escape_for_script(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 64);
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string render_page(std::string_view data_json) {
  // The template holds three markers, each on a line of its own, where the style sheet, the
  // script and the data go.
  std::string page(view_template::kHtml);
  const auto put = [&](std::string_view marker, std::string_view text) {
    const auto at = page.find(marker);
    if (at != std::string::npos) page.replace(at, marker.size(), text);
  };
  put("/*@STYLE@*/", view_template::kCss);
  put("/*@SCRIPT@*/", view_template::kJs);
  put("@DATA@", escape_for_script(data_json));
  return page;
}

}  // namespace sorrelwick::cli
