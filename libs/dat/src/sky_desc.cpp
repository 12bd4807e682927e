// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/sky_desc.hpp"

#include "region_layout.hpp"

namespace sorrelwick::dat {

namespace {

// The smallest encodings, for reserving list storage.
constexpr std::size_t kMinDayGroupSize = 4 + 2 + 4 + 4;   // chance, empty name, two empty lists
// Comes to 48 bytes: the eleven 4-byte values that SkyTimeOfDay::pack writes before its list, plus
// the 4-byte count. A new fixed field changes this number too.
constexpr std::size_t kMinSkyTimeOfDaySize = 11 * 4 + 4;  // fixed fields, empty replace list

}  // namespace

// Reads nine 4-byte values in the order pack writes them. It takes no origin and does no padding;
// DayGroup aligns after each object, since it knows where the enclosing data begins.
BinResult<SkyObject> SkyObject::unpack(BinaryReader& in) {
  RecordReader r(in, "SkyObject");
  SkyObject v;
  r.field("begin_time", v.begin_time)
      .field("end_time", v.end_time)
      .field("begin_angle", v.begin_angle)
      .field("end_angle", v.end_angle)
      .field("tex_velocity_x", v.tex_velocity_x)
      .field("tex_velocity_y", v.tex_velocity_y)
      .field("gfx_object_id", v.gfx_object_id)
      .field("pes_object_id", v.pes_object_id)
      .field("properties", v.properties);
  return r.finish(v);
}

// Six floats, then three integers, 36 bytes in all. The order within both lists is the file layout
// and must match unpack.
void SkyObject::pack(BinaryWriter& out) const {
  for (float f : {begin_time, end_time, begin_angle, end_angle, tex_velocity_x, tex_velocity_y}) out.write_f32(f);
  for (std::uint32_t u : {gfx_object_id, pes_object_id, properties}) out.write_u32(u);
}

// Two integers and four floats, 24 bytes, again without padding of its own; SkyTimeOfDay aligns
// after each entry.
BinResult<SkyObjectReplace> SkyObjectReplace::unpack(BinaryReader& in) {
  RecordReader r(in, "SkyObjectReplace");
  SkyObjectReplace v;
  r.field("object_index", v.object_index)
      .field("gfx_obj_id", v.gfx_obj_id)
      .field("rotate", v.rotate)
      .field("transparent", v.transparent)
      .field("luminosity", v.luminosity)
      .field("max_bright", v.max_bright);
  return r.finish(v);
}

void SkyObjectReplace::pack(BinaryWriter& out) const {
  out.write_u32(object_index);
  out.write_u32(gfx_obj_id);
  for (float f : {rotate, transparent, luminosity, max_bright}) out.write_f32(f);
}

// The origin is the position from which alignment is counted, and it is handed down unchanged
// through the nested records. With an origin of 2, a reader at position 7 is 5 bytes in and moves
// on to position 10, which is 8 bytes in.
BinResult<SkyTimeOfDay> SkyTimeOfDay::unpack(BinaryReader& in, std::size_t origin) {
  RecordReader r(in, "SkyTimeOfDay", origin);
  SkyTimeOfDay v;
  r.field("begin", v.begin)
      .field("dir_bright", v.dir_bright)
      .field("dir_heading", v.dir_heading)
      .field("dir_pitch", v.dir_pitch)
      .field("dir_color", v.dir_color)
      .field("amb_bright", v.amb_bright)
      .field("amb_color", v.amb_color)
      .field("min_world_fog", v.min_world_fog)
      .field("max_world_fog", v.max_world_fog)
      .field("world_fog_color", v.world_fog_color)
      .field("world_fog", v.world_fog)
      .align()
      .field("replaces", v.replaces, [origin](BinaryReader& c) {
        return detail::read_counted(
            c,
            [origin](BinaryReader& e) {
              auto replace = SkyObjectReplace::unpack(e);
              // Padding is skipped only after a successful read; a failed entry is returned as it
              // is, so its own error is the one passed up.
              if (replace) e.align(4, origin);
              return replace;
            },
            SkyObjectReplace::kSize);
      });
  return r.finish(std::move(v));
}

// Mirrors unpack step by step, including the alignment before the count and after each replace
// entry. It must get the same origin as the reader will use, or the padding lands in different
// places.
void SkyTimeOfDay::pack(BinaryWriter& out, std::size_t origin) const {
  out.write_f32(begin);
  out.write_f32(dir_bright);
  out.write_f32(dir_heading);
  out.write_f32(dir_pitch);
  out.write_u32(dir_color);
  out.write_f32(amb_bright);
  out.write_u32(amb_color);
  out.write_f32(min_world_fog);
  out.write_f32(max_world_fog);
  out.write_u32(world_fog_color);
  out.write_u32(world_fog);
  out.align(4, origin);
  detail::write_count(out, replaces.size());
  for (const auto& r : replaces) {
    r.pack(out);
    out.align(4, origin);
  }
}

// Each text or list must be read in full before the next field can be found, since their sizes
// vary. The same origin goes to the text, the objects and the keyframes, so that all padding
// counts from one point.
BinResult<DayGroup> DayGroup::unpack(BinaryReader& in, std::size_t origin) {
  RecordReader r(in, "DayGroup", origin);
  DayGroup v;
  r.field("chance", v.chance)
      .field("day_name", v.day_name, [origin](BinaryReader& c) { return detail::read_text(c, origin); })
      .field("sky_objects", v.sky_objects,
             [origin](BinaryReader& c) {
               return detail::read_counted(
                   c,
                   [origin](BinaryReader& e) {
                     auto object = SkyObject::unpack(e);
                     if (object) e.align(4, origin);
                     return object;
                   },
                   SkyObject::kSize);
             })
      .field("sky_times", v.sky_times, [origin](BinaryReader& c) {
        // No alignment follows a keyframe here, unlike the sky objects above: SkyTimeOfDay aligns
        // before its count and after each replace, so it already ends on a 4-byte boundary.
        return detail::read_counted(
            c, [origin](BinaryReader& e) { return SkyTimeOfDay::unpack(e, origin); }, kMinSkyTimeOfDaySize);
      });
  return r.finish(std::move(v));
}

// Returns a result, unlike the packers of the smaller records, because writing the day name can
// fail. Both w and out write to the same stream, so the order of the mixed calls is the order in
// the file.
DatResult<void> DayGroup::pack(BinaryWriter& out, std::size_t origin) const {
  detail::LayoutWriter w(out, origin);
  out.write_f32(chance);
  w.text(day_name);
  w.count(sky_objects);
  for (const auto& o : sky_objects) {
    o.pack(out);
    w.align();
  }
  w.count(sky_times);
  for (const auto& t : sky_times) t.pack(out, origin);
  return w.finish();
}

// Two 8-byte floats, alignment, then the counted day groups. This is the top of the sky records,
// and the origin it receives reaches down to the single replace entries.
BinResult<SkyDesc> SkyDesc::unpack(BinaryReader& in, std::size_t origin) {
  RecordReader r(in, "SkyDesc", origin);
  SkyDesc v;
  r.field("tick_size", v.tick_size)
      .field("light_tick_size", v.light_tick_size)
      .align()
      .field("day_groups", v.day_groups, [origin](BinaryReader& c) {
        return detail::read_counted(
            c, [origin](BinaryReader& e) { return DayGroup::unpack(e, origin); }, kMinDayGroupSize);
      });
  return r.finish(std::move(v));
}

DatResult<void> SkyDesc::pack(BinaryWriter& out, std::size_t origin) const {
  detail::LayoutWriter w(out, origin);
  out.write_f64(tick_size);
  out.write_f64(light_tick_size);
  w.align();
  w.count(day_groups);
  // The loop has no early exit; each group's result goes to w, and finish() below reports the
  // outcome.
  for (const auto& g : day_groups) w.nested(g.pack(out, origin));
  return w.finish();
}

}  // namespace sorrelwick::dat
