// SPDX-License-Identifier: MIT
#pragma once

// What `sorrelwick view` keeps of a session while it is replayed, and the page made from it.
//
// The recorder watches the world after every line (`after_line`) and keeps only what changed:
// each stored object's pose (its runtime pose, else its stored position, in world metres) when it
// differs from the last one kept, its kind, name, containment and history; the player's vitals and
// derived statistics; the world clock. Everything comes from the world as it stands after the
// line; nothing is interpolated. `data_json` writes it as one compact JSON document, and
// `render_page` puts that document into the page template.
//
// An object's kind, for the map's colours: "player" for the local player's guid; "creature" when
// its ItemType property has the creature bit (0x10); "item" for any other non-zero ItemType;
// "other" without one (doors, portals and such, which carry no item type).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/view/page.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::cli {

class ViewRecorder {
 public:
  /// `source` names the session on the page (the file name, or "stdin").
  explicit ViewRecorder(std::string source) : source_(std::move(source)) {}

  /// Before line `line_number` is applied: notes what a sweep would act on, so that each object it
  /// removes can be told apart (deleted by the server, or out of sight too long).
  void before_line(std::size_t line_number, const replay::ReplayLine& line, const world::state::WorldState& world);
  /// After line `line_number` was applied with the events it caused.
  void after_line(std::size_t line_number, const replay::ReplayLine& line, const world::events::WorldEvents& events,
                  const world::state::WorldState& world);
  /// The stream's line count (blank lines included), once it is read.
  void finish(std::size_t lines, const world::state::WorldState& world);
  /// Adds the sky's light over every game day the session's clock touches.
  void add_sky(const dat::Region& region);
  /// Says why there is no sky plot ("no region: ...").
  void set_sky_note(std::string note) { sky_note_ = std::move(note); }

  /// The recorded session as one JSON document (see docs/viewer.md for its layout).
  [[nodiscard]] std::string data_json() const;

 private:
  struct Pose {
    int state = -1;  // 0 gone, 1 off the map, 2 on the map; -1 before the first sample
    float x = 0, y = 0, z = 0, heading = 0;
    bool deleted = false;
    bool operator==(const Pose&) const = default;
  };
  // One object's poses, kept as they change: [line, x, y, z, heading] on the map (a sixth element
  // 1 marks a deleted object still awaiting its sweep); [line, 1] stored but off the map
  // (contained, wielded, no landblock); [line, 0] no longer stored. A body that a run of physics
  // steps moves steadily is one entry [line, x, y, z, heading, deleted, n, every, dx, dy, dz]: the
  // pose at `line`, then n more, `every` lines apart, each (dx, dy, dz) on from the one before.
  // Comma separated, each entry's line and x, y, z written as the step from the entry before.
  class Track {
   public:
    void add(std::size_t line, const Pose& pose);
    /// Writes the run still open; call before the text is read.
    void close();
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::size_t poses() const { return poses_; }
    [[nodiscard]] const Pose& last() const { return last_; }

   private:
    void put(std::size_t line, const Pose& pose);
    std::string text_;
    std::size_t poses_ = 0;
    Pose last_;
    // What the next entry is written relative to: the last entry's line, the last pose written.
    std::size_t line_ = 0;
    double x_ = 0, y_ = 0, z_ = 0;
    // The run being gathered: its first pose and line, how many poses follow, their spacing in
    // lines, the slopes (metres per pose, per axis) that keep every pose of it within its
    // tolerance, and the last pose as the world had it.
    bool open_ = false;
    std::size_t first_line_ = 0, every_ = 0, more_ = 0;
    Pose first_, latest_;
    double low_[3] = {}, high_[3] = {};
  };

  struct Object {
    common::Guid guid;
    std::string name;
    std::string kind;
    Track track;
    Track simulated;  // the player's runtime pose, where the local simulation has it
    std::vector<std::pair<std::size_t, std::string>> history;
    std::optional<common::Guid> container;
    std::optional<common::Guid> wielder;
    bool delete_requested = false;
    std::optional<double> deadline;  // when the sweep forgets it, while out of sight
    bool stored = false;
    common::WorldObjectProperties properties;
  };

  Object& object(common::Guid guid);
  std::int32_t object_index(common::Guid guid) const;
  void sample(Object& o, std::size_t line_number, const world::state::WorldState& world);
  void note_properties(Object& o, const world::state::WorldState& world);

  std::string source_;
  std::size_t lines_ = 0;
  std::map<common::Guid, std::size_t> index_;
  std::vector<Object> objects_;
  std::vector<std::string> line_kinds_;        // names, indexed by the per-line codes
  std::map<std::string, int, std::less<>> line_kind_codes_;
  std::vector<int> line_codes_;                // per line (from 1); -1 for a blank or bad line
  std::vector<std::string> event_kinds_;
  std::map<std::string, int, std::less<>> event_kind_codes_;
  std::vector<std::size_t> event_counts_;
  // The events as columns: the line (as the step from the previous event's), the kind, the object
  // (-1 for none) and, while the budget lasts, the event's JSON text.
  std::string event_lines_;
  std::string event_codes_;
  std::string event_objects_;
  std::string event_details_;
  std::size_t last_event_line_ = 0;
  std::size_t event_total_ = 0;
  std::size_t detail_bytes_ = 0;
  std::size_t messages_ = 0;
  std::size_t controls_ = 0;
  std::vector<std::string> clock_;             // [line, seconds] when the host-set clock changes
  std::optional<double> last_clock_;
  std::vector<std::string> steps_;             // [line, bodies the step moved]
  std::vector<std::string> vitals_;
  std::string last_vitals_;
  std::vector<std::string> stats_;
  std::string last_stats_;
  std::vector<common::Guid> named_;  // the objects the line's events name
  std::map<common::Guid, std::string> sweep_reasons_;  // for the tick being applied
  std::vector<std::uint32_t> landblocks_;
  std::string sky_;
  std::string sky_note_;
  common::Guid player_;
  std::string final_summary_;
};

// The page and its escaping live with the viewer's server (sorrelwick/view/page.hpp).
using view::escape_for_script;
using view::render_page;

}  // namespace sorrelwick::cli
