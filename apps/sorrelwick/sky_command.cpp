// sorrelwick sky: the region's sky for one moment, or over one game day, as text or as an SVG.
//
// Times are times of day, fractions of the game day from 0.0 (midnight) to 1.0 (the next
// midnight), the unit of the keyframes, the sky objects' windows and the snapshot's
// `time_of_day`. They are given to the evaluator as its time-of-day override at one fixed
// wall-clock instant, the game epoch: the calendar date there (and with it the day group) is
// the same on every run, the texture scroll has not started, and the output is reproducible.

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"

namespace sorrelwick::cli {

namespace {

using world::sky::SkySnapshot;

struct SkyOptions {
  std::string region_path;  // empty: the built-in sample region
  bool at_time = false;
  double time = 0.0;
  bool day = false;
  std::size_t steps = 48;
  std::string svg_path;
  std::optional<std::pair<std::uint32_t, std::int32_t>> date;  // day of the year, year
  std::pair<std::uint32_t, std::int32_t> date_given;            // what --date parsed into
};

// The archive magic; anything else is taken for a legacy data file, whose reader then says what
// is wrong with it (a missing file included).
bool starts_with_archive_magic(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 4> magic{};
  if (!in.read(magic.data(), magic.size())) return false;
  return magic == std::array<char, 4>{'S', 'W', 'A', '\0'};
}

// Errors opening the file name it already; the later ones are prefixed with it.
tl::expected<dat::Region, std::string> load_region(const std::string& path) {
  if (path.empty()) return dat::sample_region();
  const auto failed = [&](const dat::DatError& e) {
    return tl::unexpected(fmt::format("{}: {}", path, e.to_string()));
  };
  if (starts_with_archive_magic(path)) {
    const auto archive = dat::SwaReader::open(path);
    if (!archive) return tl::unexpected(archive.error().to_string());
    auto region = dat::Region::from_archive(*archive);
    if (!region) return failed(region.error());
    return std::move(*region);
  }
  const auto db = dat::DatDatabase::new_(path);
  if (!db) return tl::unexpected(db.error().to_string());
  const auto bytes = db->get_file(dat::Region::kId);
  if (!bytes) return failed(bytes.error());
  auto region = dat::Region::from_bytes(*bytes);
  if (!region) return failed(region.error());
  return std::move(*region);
}

// The sky at time of day `t` (see the top of the file), on `date` when given (it decides the day
// group). Nothing when the sky has no day groups.
std::optional<SkySnapshot> sky_at(const dat::Region& region, float t,
                                  const std::optional<std::pair<std::uint32_t, std::int32_t>>& date) {
  world::sky::SkyEvalState state(world::sky::kGameEpochUnix);
  state.time_of_day_override = t;
  if (date) state.set_game_day_override(date->first, date->second);
  return state.evaluate(*region.sky_desc, region.game_time, world::sky::kGameEpochUnix);
}

std::string hex(std::uint32_t v) { return fmt::format("0x{:08X}", v); }

// Colours are 0xAARRGGBB; the picture shows the RGB channels.
std::string rgb(std::uint32_t colour) { return fmt::format("#{:06X}", colour & 0xFFFFFFu); }

std::string override_text(float v) { return v == world::sky::kNoOverride ? "none" : fmt::format("{}", v); }

std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

const dat::DayGroup& day_group(const dat::Region& region, const SkySnapshot& s) {
  return region.sky_desc->day_groups[s.day_group_index];
}

// Every field of the snapshot, one labelled value each, floats in their shortest exact form.
void print_snapshot(const dat::Region& region, const SkySnapshot& s) {
  fmt::print("region: {} ({})\n", region.region_name, hex(region.id));
  fmt::print("time of day: {}\n", s.time_of_day);
  fmt::print("day group: {} \"{}\"\n", s.day_group_index, day_group(region, s).day_name);
  fmt::print("directional light: color {} brightness {} heading {} pitch {}\n", hex(s.dir_color), s.dir_bright,
             s.dir_heading, s.dir_pitch);
  fmt::print("ambient light: color {} brightness {}\n", hex(s.amb_color), s.amb_bright);
  fmt::print("fog: color {} min {} max {} mode {}\n", hex(s.fog_color), s.fog_min, s.fog_max, s.world_fog);
  fmt::print("sky objects: {}\n", s.objects.size());
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    const auto& o = s.objects[i];
    fmt::print("  object {}: model {} visible {} progress {} heading {} pitch {}\n", i, hex(o.gfx_object_id),
               o.visible ? "yes" : "no", o.current_progress, o.heading, o.pitch);
    fmt::print("    window {} to {} angles {} to {} texture offset {} {}\n", o.begin_time, o.end_time,
               o.begin_angle_deg, o.end_angle_deg, o.tex_offset_x, o.tex_offset_y);
    fmt::print("    transparent {} luminosity {} max bright {} properties {} effect {}\n",
               override_text(o.transparent), override_text(o.luminosity), override_text(o.max_bright),
               hex(o.properties), hex(o.pes_object_id));
  }
}

// One line per step: the time, the lights, the fog, and which objects are visible.
void print_day_line(const SkySnapshot& s) {
  std::string visible;
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    if (s.objects[i].visible) visible += fmt::format("{}{}", visible.empty() ? "" : ",", i);
  }
  fmt::print("{:.4f}  dir {} x{:.3f} heading {:.1f} pitch {:.1f}  amb {} x{:.3f}  fog {} {:.1f}-{:.1f} mode {}  "
             "visible [{}]\n",
             s.time_of_day, hex(s.dir_color), s.dir_bright, s.dir_heading, s.dir_pitch, hex(s.amb_color), s.amb_bright,
             hex(s.fog_color), s.fog_min, s.fog_max, s.world_fog, visible);
}

// The day as a picture: a column per step, three colour bands (directional, ambient, fog), then a
// row per sky object filled where it is visible, and a time axis below.
std::string day_svg(const dat::Region& region, const std::vector<SkySnapshot>& steps) {
  constexpr double kLeft = 170.0, kTop = 40.0, kPlotWidth = 960.0, kBand = 40.0, kRow = 18.0, kGap = 10.0;
  const std::size_t objects = steps.front().objects.size();
  const double column = kPlotWidth / static_cast<double>(steps.size());
  const double rows_top = kTop + 3 * kBand + kGap;
  const double axis_y = rows_top + static_cast<double>(objects) * kRow + 4.0;
  const double width = kLeft + kPlotWidth + 20.0;
  const double height = axis_y + 40.0;
  const auto& group = day_group(region, steps.front());

  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.0f}\" height=\"{:.0f}\" viewBox=\"0 0 {:.0f} {:.0f}\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n",
      width, height, width, height);
  svg += fmt::format("<rect width=\"{:.0f}\" height=\"{:.0f}\" fill=\"#FFFFFF\"/>\n", width, height);
  svg += fmt::format("<text x=\"{:.0f}\" y=\"22\" font-size=\"14\">{}: day group {} \"{}\", {} steps</text>\n", kLeft,
                     xml_escape(region.region_name), steps.front().day_group_index, xml_escape(group.day_name),
                     steps.size());

  constexpr std::array<const char*, 3> kBands = {"directional", "ambient", "fog"};
  for (std::size_t b = 0; b < kBands.size(); ++b) {
    svg += fmt::format("<text x=\"{:.0f}\" y=\"{:.1f}\" text-anchor=\"end\">{}</text>\n", kLeft - 8.0,
                       kTop + (static_cast<double>(b) + 0.5) * kBand + 4.0, kBands[b]);
  }
  for (std::size_t i = 0; i < objects; ++i) {
    const auto id = i < group.sky_objects.size() ? group.sky_objects[i].gfx_object_id : 0;
    svg += fmt::format("<text x=\"{:.0f}\" y=\"{:.1f}\" text-anchor=\"end\">object {} {}</text>\n", kLeft - 8.0,
                       rows_top + (static_cast<double>(i) + 0.5) * kRow + 4.0, i, hex(id));
    svg += fmt::format("<rect x=\"{:.0f}\" y=\"{:.1f}\" width=\"{:.0f}\" height=\"{:.0f}\" fill=\"none\" "
                       "stroke=\"#CCCCCC\"/>\n",
                       kLeft, rows_top + static_cast<double>(i) * kRow + 1.0, kPlotWidth, kRow - 2.0);
  }

  for (std::size_t k = 0; k < steps.size(); ++k) {
    const auto& s = steps[k];
    const double x = kLeft + static_cast<double>(k) * column;
    svg += fmt::format("<g class=\"step\"><title>{:.4f}</title>", s.time_of_day);
    const std::array<std::uint32_t, 3> colours = {s.dir_color, s.amb_color, s.fog_color};
    for (std::size_t b = 0; b < colours.size(); ++b) {
      svg += fmt::format("<rect class=\"{}\" x=\"{:.3f}\" y=\"{:.1f}\" width=\"{:.3f}\" height=\"{:.0f}\" fill=\"{}\"/>",
                         kBands[b], x, kTop + static_cast<double>(b) * kBand, column, kBand, rgb(colours[b]));
    }
    for (std::size_t i = 0; i < s.objects.size() && i < objects; ++i) {
      if (!s.objects[i].visible) continue;
      svg += fmt::format("<rect class=\"visible\" x=\"{:.3f}\" y=\"{:.1f}\" width=\"{:.3f}\" height=\"{:.0f}\" "
                         "fill=\"#3A6FB0\"/>",
                         x, rows_top + static_cast<double>(i) * kRow + 1.0, column, kRow - 2.0);
    }
    svg += "</g>\n";
  }

  svg += fmt::format("<line x1=\"{:.0f}\" y1=\"{:.1f}\" x2=\"{:.0f}\" y2=\"{:.1f}\" stroke=\"#000000\"/>\n", kLeft,
                     axis_y, kLeft + kPlotWidth, axis_y);
  for (int q = 0; q <= 4; ++q) {
    const double x = kLeft + kPlotWidth * q / 4.0;
    svg += fmt::format("<line x1=\"{:.0f}\" y1=\"{:.1f}\" x2=\"{:.0f}\" y2=\"{:.1f}\" stroke=\"#000000\"/>", x, axis_y,
                       x, axis_y + 5.0);
    svg += fmt::format("<text x=\"{:.0f}\" y=\"{:.1f}\" text-anchor=\"middle\">{:.2f}</text>\n", x, axis_y + 18.0,
                       q / 4.0);
  }
  svg += fmt::format("<text x=\"{:.0f}\" y=\"{:.1f}\" text-anchor=\"middle\">time of day</text>\n",
                     kLeft + kPlotWidth / 2.0, axis_y + 34.0);
  svg += "</svg>\n";
  return svg;
}

int run_sky(const SkyOptions& o) {
  const auto region = load_region(o.region_path);
  if (!region) return fail(region.error());
  const std::string source = o.region_path.empty() ? "the sample region" : o.region_path;
  if (!region->sky_desc || region->sky_desc->day_groups.empty()) {
    return fail(fmt::format("{}: the region has no sky (no day groups)", source));
  }

  if (o.at_time) {
    const auto snapshot = sky_at(*region, static_cast<float>(o.time), o.date);
    print_snapshot(*region, *snapshot);
    return 0;
  }

  std::vector<SkySnapshot> steps;
  steps.reserve(o.steps);
  for (std::size_t k = 0; k < o.steps; ++k) {
    // k / N in double, then to the evaluator's float: evenly spaced, 0.0 first, 1.0 left out.
    const double t = static_cast<double>(k) / static_cast<double>(o.steps);
    steps.push_back(*sky_at(*region, static_cast<float>(t), o.date));
  }
  if (!o.svg_path.empty()) {
    const std::string svg = day_svg(*region, steps);
    const auto* data = reinterpret_cast<const std::uint8_t*>(svg.data());
    if (auto error = write_output_replacing(o.svg_path, {data, svg.size()})) return fail(*error);
    if (o.svg_path == "-" || !o.day) return 0;
  }
  for (const auto& s : steps) print_day_line(s);
  return 0;
}

}  // namespace

void add_sky_command(CLI::App& app, Runner& chosen) {
  auto options = std::make_shared<SkyOptions>();
  auto* sky = app.add_subcommand("sky", "Evaluate the region's sky for one time of day, or over one game day");
  sky->add_option("-r,--region", options->region_path,
                  "Region source: a packed archive (region under legacy/portal) or a legacy data file; default: the "
                  "built-in sample region");
  auto* time = sky->add_option("-t,--time", options->time,
                               "Print the full sky at this time of day: a fraction of the game day, 0.0 (midnight) up "
                               "to 1.0 (0.5 is noon)")
                   ->check(CLI::Range(0.0, 1.0));
  auto* day = sky->add_flag("-d,--day", options->day, "Print one line per step over one game day (the default)");
  auto* steps = sky->add_option("-n,--steps", options->steps, "Evenly spaced steps over the day")
                    ->check(CLI::Range(1, 100000))
                    ->capture_default_str();
  auto* svg = sky->add_option("--svg", options->svg_path,
                              "Write the day as an SVG picture (colour bands and object visibility) to this file; - "
                              "for stdout. Without --day nothing else is printed");
  auto* date = sky->add_option("--date", options->date_given,
                               "Evaluate on this game date, DAY YEAR (day of the year from 0), instead of the "
                               "calendar's date at the epoch; the date chooses the day group");
  time->excludes(day);
  time->excludes(svg);
  time->excludes(steps);
  sky->footer(
      "Times are evaluated as the time-of-day override at a fixed wall-clock instant (the game epoch), so the\n"
      "day group is the calendar's for that date (or --date's) and the output is the same on every run.\n"
      "Colours are 0xAARRGGBB.");
  sky->callback([&chosen, options, time, date] {
    options->at_time = time->count() > 0;
    if (date->count() > 0) options->date = options->date_given;
    chosen = [options] { return run_sky(*options); };
  });
}

}  // namespace sorrelwick::cli
