// SPDX-License-Identifier: MIT
// Scenarios of the region record: the order of its optional parts, its alignment rules, the
// shapes of its sky lists, and the sample region through the writer, the reader and an archive.

#include <algorithm>

#include "scenario_support.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::scenarios {

namespace {

using dat::BinaryReader;
using dat::BinaryWriter;
using dat::DayGroup;
using dat::Region;
using dat::SkyDesc;
using dat::SkyTimeOfDay;
using dat::TimeOfDay;
using support::expect_error;
using support::expect_ok;
using Bytes = std::vector<std::uint8_t>;

void write_ascii(BinaryWriter& out, std::string_view text) {
  out.write_u16(static_cast<std::uint16_t>(text.size()));
  out.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The fixed head of a region up to and including `parts_mask`, laid out by hand field by field,
// with land parameters 1..8 and heights 1000.. so that a misplaced read shows.
void write_head(BinaryWriter& out, std::string_view name, std::uint32_t parts_mask, const dat::GameTime& time) {
  const std::size_t origin = out.position();
  out.write_u32(Region::kId);
  out.write_u32(7);  // region_number
  out.write_u32(2);  // version
  write_ascii(out, name);
  out.align(4, origin);
  for (std::uint32_t i = 1; i <= 8; ++i) out.write_u32(i);
  for (std::uint32_t i = 0; i < 256; ++i) out.write_u32(1000 + i);
  expect_ok(time.pack(out, origin), "pack calendar");
  out.write_u32(parts_mask);
}

constexpr std::uint32_t kTerrain = 0;  // the terrain part has no bit: it is always there

// A region with the sample's parts laid out after the head in the order given.
Bytes region_bytes(std::uint32_t parts_mask, std::initializer_list<std::uint32_t> order) {
  const Region sample = dat::sample_region();
  BinaryWriter out;
  write_head(out, "Vale", parts_mask, sample.game_time);
  for (std::uint32_t part : order) {
    switch (part) {
      case dat::region_parts::SKY: expect_ok(sample.sky_desc->pack(out), "pack sky"); break;
      case dat::region_parts::SOUND: sample.sound_desc->pack(out); break;
      case dat::region_parts::SCENE: sample.scene_desc->pack(out); break;
      case dat::region_parts::MISC: sample.region_misc->pack(out); break;
      case kTerrain: expect_ok(sample.terrain_desc.pack(out), "pack terrain"); break;
      default: Check::fail(fmt::format("no part {:#x}", part));
    }
  }
  return std::move(out).take();
}

void parts_mask_0x10_reads_sky_then_terrain() {
  const Region sample = dat::sample_region();
  const Bytes bytes = region_bytes(0x10, {dat::region_parts::SKY, kTerrain});
  BinaryReader in(bytes);
  const Region region = expect_ok(Region::unpack(in), "read");
  Check::equal(region.parts_mask, 0x10u, "parts_mask");
  Check::that(region.sky_desc == sample.sky_desc, "the sky description follows the mask");
  Check::that(!region.sound_desc && !region.scene_desc && !region.region_misc, "no sound, scene or misc part");
  Check::that(region.terrain_desc == sample.terrain_desc, "the terrain follows the sky");
  Check::equal(in.position(), bytes.size(), "every byte consumed, none beyond");
}

void parts_mask_0x213_reads_parts_in_fixed_order() {
  const Region sample = dat::sample_region();
  // Bits 0x04, 0x100 and 0x80000000 mean nothing and change nothing.
  for (std::uint32_t mask : {0x213u, 0x213u | 0x04u | 0x100u | 0x80000000u}) {
    const Bytes bytes = region_bytes(mask, {dat::region_parts::SKY, dat::region_parts::SOUND, dat::region_parts::SCENE,
                                            kTerrain, dat::region_parts::MISC});
    BinaryReader in(bytes);
    const Region region = expect_ok(Region::unpack(in), fmt::format("read with mask {:#x}", mask));
    Check::that(region.sky_desc == sample.sky_desc, "sky, first although its bit is 0x10");
    Check::that(region.sound_desc == sample.sound_desc, "then sound (0x01)");
    Check::that(region.scene_desc == sample.scene_desc, "then scene (0x02)");
    Check::that(region.terrain_desc == sample.terrain_desc, "then terrain, always present");
    Check::that(region.region_misc == sample.region_misc, "then misc (0x200)");
    Check::equal(in.position(), bytes.size(), "every byte consumed");
  }
}

void name_alignment_counts_from_record_start() {
  // 12 bytes of ids, 2 of length and "Vale" end at 18, two short of 20: two bytes are skipped
  // before land_params. The record sits one byte into the buffer, so counting from the buffer
  // would skip one.
  BinaryWriter out;
  out.write_u8(0xEE);
  write_head(out, "Vale", 0, dat::GameTime{});
  expect_ok(dat::TerrainDesc{}.pack(out, 1), "pack terrain");
  Bytes bytes = std::move(out).take();
  Check::equal(bytes.at(1 + 18), std::uint8_t{0}, "padding");
  bytes.at(1 + 18) = 0xAB;  // the skipped bytes are not looked at
  bytes.at(1 + 19) = 0xCD;
  BinaryReader in(bytes, 1);
  const Region region = expect_ok(Region::unpack(in), "read");
  Check::equal(region.region_name, std::string("Vale"), "region_name");
  Check::equal(region.land_params[0], 1u, "land_params[0] at record offset 20");
  Check::equal(region.land_params[7], 8u, "land_params[7]");
  Check::equal(region.land_height_table[0], 1000u, "first height");
  Check::equal(region.land_height_table[255], 1255u, "last height");
  Check::equal(in.position(), bytes.size(), "every byte consumed");
}

void empty_day_group_reads_two_empty_lists() {
  // Two day groups laid out by hand: the first with no objects and no keyframes, the second with
  // one keyframe, which must be found right after the first group's two zero counts.
  BinaryWriter out;
  out.write_f64(10.0);  // tick_size
  out.write_f64(2.5);   // light_tick_size
  out.write_u32(2);     // day groups
  out.write_f32(0.25f);
  write_ascii(out, "Calm");
  out.align(4);
  out.write_u32(0);  // sky_objects
  out.write_u32(0);  // sky_times
  out.write_f32(0.75f);
  write_ascii(out, "Storm");
  out.align(4);
  out.write_u32(0);
  out.write_u32(1);
  SkyTimeOfDay noon;
  noon.begin = 0.5f;
  noon.dir_bright = 1.0f;
  noon.pack(out);
  const Bytes bytes = std::move(out).take();

  BinaryReader in(bytes);
  const SkyDesc sky = expect_ok(SkyDesc::unpack(in), "read");
  Check::equal(sky.tick_size, 10.0, "tick_size");
  Check::equal(sky.light_tick_size, 2.5, "light_tick_size");
  Check::equal(sky.day_groups.size(), std::size_t{2}, "day groups");
  const DayGroup& calm = sky.day_groups[0];
  Check::equal(calm.day_name, std::string("Calm"), "first name");
  Check::that(calm.sky_objects.empty() && calm.sky_times.empty(), "two empty lists");
  Check::equal(sky.day_groups[1].day_name, std::string("Storm"), "second name");
  Check::that(sky.day_groups[1].sky_times == std::vector<SkyTimeOfDay>{noon}, "second group's keyframe");
  Check::equal(in.position(), bytes.size(), "every byte consumed");
}

void keyframe_without_replacements_consumes_align_and_count() {
  // A keyframe two bytes past a multiple of 4: its 44 fixed bytes end at 46, the alignment step
  // skips to 48, and the zero count takes 48..52.
  SkyTimeOfDay k;
  k.begin = 0.125f;
  k.world_fog = 3;
  BinaryWriter out;
  out.write_u16(0xFFFF);
  k.pack(out, 0);
  const std::size_t end = out.position();
  out.write_u32(0xCAFEF00D);  // what follows the keyframe
  const Bytes bytes = std::move(out).take();
  Check::equal(end, std::size_t{52}, "written size");

  BinaryReader in(bytes, 2);
  const SkyTimeOfDay read = expect_ok(SkyTimeOfDay::unpack(in, 0), "read");
  Check::that(read == k, "keyframe read back");
  Check::that(read.replaces.empty(), "no replacements");
  Check::equal(in.position(), std::size_t{52}, "cursor after the alignment step and the count");
  Check::equal(expect_ok(in.read_u32(), "next"), 0xCAFEF00Du, "the next field is intact");
}

void time_of_day_is_night_for_any_nonzero_value() {
  for (const auto& [raw, night] : std::vector<std::pair<std::uint32_t, bool>>{
           {0, false}, {1, true}, {2, true}, {0x80000000u, true}}) {
    BinaryWriter out;
    out.write_f32(0.75f);
    out.write_u32(raw);
    write_ascii(out, "Dusk");
    out.align(4);
    const Bytes bytes = std::move(out).take();
    BinaryReader in(bytes);
    const TimeOfDay t = expect_ok(TimeOfDay::unpack(in), "read");
    Check::equal(t.is_night, night, fmt::format("is_night for stored value {}", raw));
    Check::equal(t.name, std::string("Dusk"), "name");
    Check::equal(in.position(), bytes.size(), "every byte consumed");
  }
}

void sample_round_trips_through_writer_and_reader() {
  const Region sample = dat::sample_region();
  const Bytes bytes = dat::sample_region_bytes();
  const Region read = expect_ok(Region::from_bytes(bytes), "read");
  Check::that(read == sample, "the record reads back equal");
  Check::that(expect_ok(read.to_bytes(), "write again") == bytes, "and writes back byte-identical");
  Check::equal(read.parts_mask, 0x213u, "parts_mask");
  Check::equal(read.game_time.day_length, 7620.0f, "day_length");
  Check::equal(read.sky_desc->day_groups.size(), std::size_t{2}, "day groups");
}

void sample_reads_from_an_archive_entry() {
  const fixtures::TempDir dir;
  const auto path = dir.file("assets.swa");
  dat::SwaWriter writer;
  expect_ok(writer.add(dat::kLegacyPortalNamespace, Region::kId, 0x13, dat::sample_region_bytes()), "add");
  expect_ok(std::move(writer).write(path), "write");
  const auto archive = expect_ok(dat::SwaReader::open(path), "open");

  const Region region = expect_ok(Region::from_archive(archive), "read region");
  Check::equal(region.id, 0x13000000u, "id");
  const auto& groups = region.sky_desc->day_groups;
  const auto sunny = std::find_if(groups.begin(), groups.end(), [](const DayGroup& g) { return g.day_name == "Sunny"; });
  Check::that(sunny != groups.end(), "a day group named Sunny");
  Check::equal(sunny->sky_objects.size(), std::size_t{7}, "Sunny's sky objects");
  Check::that(std::any_of(sunny->sky_objects.begin(), sunny->sky_objects.end(),
                          [](const dat::SkyObject& o) { return o.gfx_object_id == 0x02000714; }),
              "one of them is the setup model 0x02000714");

  dat::SwaWriter empty;
  const auto empty_path = dir.file("empty.swa");
  expect_ok(std::move(empty).write(empty_path), "write empty");
  expect_error(Region::from_archive(expect_ok(dat::SwaReader::open(empty_path), "open empty")),
               "File ID 13000000 not found in provider", "no region entry");
}

void failed_read_returns_no_partial_region() {
  const Bytes bytes = dat::sample_region_bytes();
  // Cut off inside the misc part, the very last one: everything before it was readable.
  BinaryReader in(std::span(bytes.data(), bytes.size() - 1));
  const auto region = Region::unpack(in);
  Check::that(!region, "no region");
  Check::equal(region.error().to_string(),
               std::string("failed to fill whole buffer\n While parsing field 'values' in RegionMisc\n"
                           " While parsing field 'region_misc' in Region"),
               "error");
  Check::equal(in.position(), std::size_t{0}, "cursor back at the record's start");

  // Without the sky bit the region is still whole, just without a sky.
  Region no_sky = dat::sample_region();
  no_sky.parts_mask = 0x203;
  const Region read = expect_ok(Region::from_bytes(expect_ok(no_sky.to_bytes(), "write")), "read");
  Check::that(!read.sky_desc, "no sky description");
  Check::that(read.sound_desc && read.scene_desc && read.region_misc, "the other parts are there");
}

}  // namespace

void register_region_scenarios(std::vector<Scenario>& out) {
  out.push_back({"region/parts_mask_0x10_reads_sky_then_terrain", parts_mask_0x10_reads_sky_then_terrain});
  out.push_back({"region/parts_mask_0x213_reads_parts_in_fixed_order", parts_mask_0x213_reads_parts_in_fixed_order});
  out.push_back({"region/name_alignment_counts_from_record_start", name_alignment_counts_from_record_start});
  out.push_back({"region/empty_day_group_reads_two_empty_lists", empty_day_group_reads_two_empty_lists});
  out.push_back({"region/keyframe_without_replacements_consumes_align_and_count",
                 keyframe_without_replacements_consumes_align_and_count});
  out.push_back({"region/time_of_day_is_night_for_any_nonzero_value", time_of_day_is_night_for_any_nonzero_value});
  out.push_back({"region/sample_round_trips_through_writer_and_reader", sample_round_trips_through_writer_and_reader});
  out.push_back({"region/sample_reads_from_an_archive_entry", sample_reads_from_an_archive_entry});
  out.push_back({"region/failed_read_returns_no_partial_region", failed_read_returns_no_partial_region});
}

}  // namespace sorrelwick::scenarios
