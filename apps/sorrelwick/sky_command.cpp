// SPDX-License-Identifier: MIT
// sorrelwick sky: the region's sky for one moment, or over one game day, as text or as a picture
// (SVG or PNG).
//
// Times are times of day, fractions of the game day from 0.0 (midnight) to 1.0 (the next
// midnight), the unit of the keyframes, the sky objects' windows and the snapshot's
// `time_of_day`. They are given to the evaluator as its time-of-day override at one fixed
// wall-clock instant, the game epoch, on a fixed date (--date, or the first date of the epoch's
// year whose day group holds the most sky objects): the day group is the same on every run, the
// texture scroll has not started, and the output is reproducible.

#include <algorithm>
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
#include "rgb_image.hpp"
#include "sorrelwick/common/xml_escape.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/data_file_kind.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/error_context.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"

namespace sorrelwick::cli {

// Errors opening the file name it already; the later ones are prefixed with it.
tl::expected<dat::Region, std::string> load_region(const std::string& path) {
  if (path.empty()) return dat::sample_region();
  const auto failed = [&](const dat::DatError& e) {
    return tl::unexpected(fmt::format("{}: {}", path, e.to_string()));
  };
  // Anything but an archive is taken for a legacy data file, whose reader then says what is
  // wrong with it (a missing file included).
  if (dat::detect_data_file_kind(path) == dat::DataFileKind::Archive) {
    const auto archive = dat::SwaReader::open(path);
    if (!archive) return tl::unexpected(dat::open_failure_text(path, dat::DataFileKind::Archive, archive.error()));
    auto region = dat::Region::from_archive(*archive);
    if (!region) {
      return tl::unexpected(
          dat::entry_failure_text(path, *archive, dat::kLegacyPortalNamespace, dat::Region::kId, region.error()));
    }
    return std::move(*region);
  }
  const auto db = dat::DatDatabase::new_(path);
  if (!db) return tl::unexpected(dat::open_failure_text(path, dat::DataFileKind::LegacyDat, db.error()));
  const auto bytes = db->get_file(dat::Region::kId);
  if (!bytes) return tl::unexpected(dat::record_failure_text(path, dat::Region::kId, bytes.error()));
  auto region = dat::Region::from_bytes(*bytes);
  if (!region) return failed(region.error());
  return std::move(*region);
}

namespace {

using world::sky::SkySnapshot;
using Date = std::pair<std::uint32_t, std::int32_t>;  // day of the year, year

struct SkyOptions {
  std::string region_path;  // empty: the built-in sample region
  bool at_time = false;
  double time = 0.0;
  bool day = false;
  std::size_t steps = 48;
  std::string svg_path;
  std::string png_path;
  std::optional<std::pair<std::uint32_t, std::int32_t>> date;  // day of the year, year
  std::pair<std::uint32_t, std::int32_t> date_given;            // what --date parsed into
  bool quiet = false;
};


// The sky at time of day `t` (see the top of the file) on `date` (it decides the day group).
// Nothing when the sky has no day groups.
std::optional<SkySnapshot> sky_at(const dat::Region& region, float t, const Date& date) {
  world::sky::SkyEvalState state(world::sky::kGameEpochUnix);
  state.time_of_day_override = t;
  state.set_game_day_override(date.first, date.second);
  return state.evaluate(*region.sky_desc, region.game_time, world::sky::kGameEpochUnix);
}

// The date used without --date: among the days of the calendar's year at the epoch, the first
// whose day group holds the most sky objects, so that a day shows its sun and moon rather than a
// group with fewer (an overcast one, say).
Date default_date(const dat::Region& region) {
  const auto epoch_day = world::sky::game_day_at(region.game_time, world::sky::kGameEpochUnix, world::sky::kGameEpochUnix);
  const auto& groups = region.sky_desc->day_groups;
  const auto group_count = static_cast<std::uint32_t>(groups.size());
  Date best{0, epoch_day.year};
  std::size_t most = 0;
  // The day group hash counts 360 days to the year whatever the calendar says.
  for (std::uint32_t day = 0; day < 360; ++day) {
    const std::size_t objects = groups[world::sky::calc_present_day_group(day, epoch_day.year, group_count)].sky_objects.size();
    if (objects > most) {
      most = objects;
      best = {day, epoch_day.year};
    }
  }
  return best;
}

std::string hex(std::uint32_t v) { return fmt::format("0x{:08X}", v); }

std::string override_text(float v) { return v == world::sky::kNoOverride ? "none" : fmt::format("{}", v); }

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

// The day as a picture: a column per step, three colour bands (directional, ambient, fog), three
// plots (the two lights' brightness as bars from zero, the fog as a bar from its minimum to its
// maximum distance), then a row per sky object filled where it is visible, and a time axis below.
// The layout is computed once as shapes in paint order and rendered to SVG or to PNG pixels.
struct Shape {
  enum class Kind { Fill, Outline, Line, Text, StepBegin, StepEnd };
  Kind kind = Kind::Fill;
  double x = 0, y = 0, w = 0, h = 0;  // a line runs from (x, y) to (x + w, y + h)
  std::uint32_t rgb = 0;               // 0xRRGGBB: fill, stroke or text colour
  std::string text;                    // Text: the text; Fill: its class; StepBegin: the time of day
  const char* anchor = "start";        // Text: "start", "middle" or "end"
  int font_size = 12;
};

struct DayPicture {
  double width = 0, height = 0;
  std::vector<Shape> shapes;
};

constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kFrame = 0xCCCCCC, kVisible = 0x3A6FB0;
constexpr std::uint32_t kDirBright = 0xE0A020, kAmbBright = 0x6A80B0, kFogRange = 0x909090;

// The picture's layout, in SVG units (pixels of the PNG).
constexpr double kLeft = 170.0, kTop = 40.0, kPlotWidth = 960.0, kBand = 40.0, kPlot = 40.0, kRow = 18.0,
                 kGap = 10.0;
constexpr double kPlotsTop = kTop + 3 * kBand + kGap;
constexpr double kRowsTop = kPlotsTop + 3 * kPlot + kGap;

// A scale's end in a label: 1, 1.5, 1200.
std::string num_label(double v) { return fmt::format("{:g}", v); }

// The largest of `values` over the day, at least `floor`: the top of a plot's scale.
template <typename Get>
double scale_top(const std::vector<SkySnapshot>& steps, double floor, Get get) {
  double top = floor;
  for (const auto& s : steps) top = std::max(top, static_cast<double>(get(s)));
  return top;
}

DayPicture day_picture(const dat::Region& region, const std::vector<SkySnapshot>& steps, const std::string& date) {
  using Kind = Shape::Kind;
  const std::size_t objects = steps.front().objects.size();
  const double column = kPlotWidth / static_cast<double>(steps.size());
  const double axis_y = kRowsTop + static_cast<double>(objects) * kRow + 4.0;
  const auto& group = day_group(region, steps.front());
  // Both lights share one brightness scale, from 0 to 1 or to the brightest value of the day.
  const double bright_top = scale_top(steps, 1.0, [](const SkySnapshot& s) {
    return std::max(std::isfinite(s.dir_bright) ? s.dir_bright : 0.0f, std::isfinite(s.amb_bright) ? s.amb_bright : 0.0f);
  });
  const double fog_top = scale_top(steps, 1.0, [](const SkySnapshot& s) { return std::isfinite(s.fog_max) ? s.fog_max : 0.0f; });

  DayPicture p;
  p.width = kLeft + kPlotWidth + 20.0;
  p.height = axis_y + 40.0;
  auto& out = p.shapes;
  const auto text = [&](double x, double y, std::string t, const char* anchor = "start", int size = 12) {
    out.push_back({Kind::Text, x, y, 0, 0, kBlack, std::move(t), anchor, size});
  };
  out.push_back({Kind::Fill, 0, 0, p.width, p.height, kWhite, "", "start", 12});
  text(kLeft, 22.0,
       fmt::format("{}: {}, day group {} \"{}\", {} steps", region.region_name, date, steps.front().day_group_index,
                   group.day_name, steps.size()),
       "start", 14);

  constexpr std::array<const char*, 3> kBands = {"directional", "ambient", "fog"};
  for (std::size_t b = 0; b < kBands.size(); ++b) {
    text(kLeft - 8.0, kTop + (static_cast<double>(b) + 0.5) * kBand + 4.0, kBands[b], "end");
  }
  const std::array<std::string, 3> plot_labels = {fmt::format("dir bright 0-{}", num_label(bright_top)),
                                                  fmt::format("amb bright 0-{}", num_label(bright_top)),
                                                  fmt::format("fog 0-{}", num_label(fog_top))};
  for (std::size_t i = 0; i < plot_labels.size(); ++i) {
    const double top = kPlotsTop + static_cast<double>(i) * kPlot;
    text(kLeft - 8.0, top + 0.5 * kPlot + 4.0, plot_labels[i], "end");
    out.push_back({Kind::Outline, kLeft, top + 1.0, kPlotWidth, kPlot - 2.0, kFrame, "", "start", 12});
  }
  for (std::size_t i = 0; i < objects; ++i) {
    const auto id = i < group.sky_objects.size() ? group.sky_objects[i].gfx_object_id : 0;
    text(kLeft - 8.0, kRowsTop + (static_cast<double>(i) + 0.5) * kRow + 4.0, fmt::format("object {} {}", i, hex(id)),
         "end");
    out.push_back({Kind::Outline, kLeft, kRowsTop + static_cast<double>(i) * kRow + 1.0, kPlotWidth, kRow - 2.0,
                   kFrame, "", "start", 12});
  }

  // A value's height in a plot, clamped to it (a NaN or negative value draws nothing).
  const auto plot_height = [](double value, double top) {
    return std::isfinite(value) ? std::clamp(value / top, 0.0, 1.0) * kPlot : 0.0;
  };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const auto& s = steps[k];
    const double x = kLeft + static_cast<double>(k) * column;
    out.push_back({Kind::StepBegin, x, kTop, column, 0, 0, fmt::format("{:.4f}", s.time_of_day), "start", 12});
    const std::array<std::uint32_t, 3> colours = {s.dir_color, s.amb_color, s.fog_color};
    for (std::size_t b = 0; b < colours.size(); ++b) {
      // Colours are 0xAARRGGBB; the picture shows the RGB channels.
      out.push_back({Kind::Fill, x, kTop + static_cast<double>(b) * kBand, column, kBand, colours[b] & 0xFFFFFFu,
                     kBands[b], "start", 12});
    }
    const double dir_h = plot_height(s.dir_bright, bright_top);
    const double amb_h = plot_height(s.amb_bright, bright_top);
    const double base_dir = kPlotsTop + kPlot, base_amb = kPlotsTop + 2 * kPlot, base_fog = kPlotsTop + 3 * kPlot;
    out.push_back({Kind::Fill, x, base_dir - dir_h, column, dir_h, kDirBright, "dir-brightness", "start", 12});
    out.push_back({Kind::Fill, x, base_amb - amb_h, column, amb_h, kAmbBright, "amb-brightness", "start", 12});
    const double fog_near = plot_height(s.fog_min, fog_top), fog_far = plot_height(s.fog_max, fog_top);
    if (fog_far > fog_near) {
      out.push_back({Kind::Fill, x, base_fog - fog_far, column, fog_far - fog_near, kFogRange, "fog-distance", "start",
                     12});
    }
    for (std::size_t i = 0; i < s.objects.size() && i < objects; ++i) {
      if (!s.objects[i].visible) continue;
      out.push_back({Kind::Fill, x, kRowsTop + static_cast<double>(i) * kRow + 1.0, column, kRow - 2.0, kVisible,
                     "visible", "start", 12});
    }
    out.push_back({Kind::StepEnd, 0, 0, 0, 0, 0, "", "start", 12});
  }

  out.push_back({Kind::Line, kLeft, axis_y, kPlotWidth, 0, kBlack, "", "start", 12});
  for (int q = 0; q <= 4; ++q) {
    const double x = kLeft + kPlotWidth * q / 4.0;
    out.push_back({Kind::Line, x, axis_y, 0, 5.0, kBlack, "", "start", 12});
    text(x, axis_y + 18.0, fmt::format("{:.2f}", q / 4.0), "middle");
  }
  text(kLeft + kPlotWidth / 2.0, axis_y + 34.0, "time of day", "middle");
  return p;
}

// Coordinates to three decimals, without trailing zeros.
std::string num(double v) { return fmt::format("{}", std::round(v * 1000.0) / 1000.0); }

std::string rgb_text(std::uint32_t rgb) { return fmt::format("#{:06X}", rgb); }

std::string day_svg(const DayPicture& p) {
  using Kind = Shape::Kind;
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n",
      num(p.width), num(p.height));
  bool in_step = false;
  for (const auto& s : p.shapes) {
    switch (s.kind) {
      case Kind::Fill:
        svg += fmt::format("<rect{} x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>",
                           s.text.empty() ? "" : fmt::format(" class=\"{}\"", s.text), num(s.x), num(s.y), num(s.w),
                           num(s.h), rgb_text(s.rgb));
        break;
      case Kind::Outline:
        svg += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"{}\"/>", num(s.x),
                           num(s.y), num(s.w), num(s.h), rgb_text(s.rgb));
        break;
      case Kind::Line:
        svg += fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"{}\"/>", num(s.x), num(s.y),
                           num(s.x + s.w), num(s.y + s.h), rgb_text(s.rgb));
        break;
      case Kind::Text:
        svg += fmt::format("<text x=\"{}\" y=\"{}\"{}{}>{}</text>", num(s.x), num(s.y),
                           s.font_size == 12 ? "" : fmt::format(" font-size=\"{}\"", s.font_size),
                           std::string_view(s.anchor) == "start" ? "" : fmt::format(" text-anchor=\"{}\"", s.anchor),
                           common::xml_escape(s.text));
        break;
      case Kind::StepBegin:
        svg += fmt::format("<g class=\"step\"><title>{}</title>", s.text);
        in_step = true;
        break;
      case Kind::StepEnd:
        svg += "</g>";
        in_step = false;
        break;
    }
    if (!in_step) svg += '\n';
  }
  svg += "</svg>\n";
  return svg;
}

// The pixel edge nearest a coordinate; adjacent shapes share it, so columns neither overlap nor
// leave gaps, and a column narrower than a pixel may own none.
std::uint32_t pixel_edge(double v) { return static_cast<std::uint32_t>(std::lround(std::max(v, 0.0))); }

// A 3x5 pixel font for the labels: five rows of three bits, the top row in the high bits. Letters
// are drawn as capitals except x (as in 0x...); a character without a glyph is drawn as '?'.
std::uint16_t glyph(char c) {
  constexpr auto rows = [](int a, int b, int c2, int d, int e) {
    return static_cast<std::uint16_t>(a << 12 | b << 9 | c2 << 6 | d << 3 | e);
  };
  static const std::array<std::uint16_t, 26> kLetters = {
      rows(2, 5, 7, 5, 5), rows(6, 5, 6, 5, 6), rows(3, 4, 4, 4, 3), rows(6, 5, 5, 5, 6), rows(7, 4, 6, 4, 7),
      rows(7, 4, 6, 4, 4), rows(3, 4, 5, 5, 3), rows(5, 5, 7, 5, 5), rows(7, 2, 2, 2, 7), rows(1, 1, 1, 5, 2),
      rows(5, 5, 6, 5, 5), rows(4, 4, 4, 4, 7), rows(5, 7, 7, 5, 5), rows(6, 5, 5, 5, 5), rows(2, 5, 5, 5, 2),
      rows(6, 5, 6, 4, 4), rows(2, 5, 5, 6, 3), rows(6, 5, 6, 5, 5), rows(3, 4, 2, 1, 6), rows(7, 2, 2, 2, 2),
      rows(5, 5, 5, 5, 7), rows(5, 5, 5, 5, 2), rows(5, 5, 7, 7, 5), rows(5, 5, 2, 5, 5), rows(5, 5, 2, 2, 2),
      rows(7, 1, 2, 4, 7)};
  static const std::array<std::uint16_t, 10> kDigits = {
      rows(7, 5, 5, 5, 7), rows(2, 6, 2, 2, 7), rows(6, 1, 2, 4, 7), rows(6, 1, 2, 1, 6), rows(5, 5, 7, 1, 1),
      rows(7, 4, 6, 1, 6), rows(3, 4, 7, 5, 7), rows(7, 1, 2, 2, 2), rows(7, 5, 7, 5, 7), rows(7, 5, 7, 1, 6)};
  if (c == 'x') return rows(0, 5, 2, 5, 0);
  if (c >= 'a' && c <= 'z') return kLetters[static_cast<std::size_t>(c - 'a')];
  if (c >= 'A' && c <= 'Z') return kLetters[static_cast<std::size_t>(c - 'A')];
  if (c >= '0' && c <= '9') return kDigits[static_cast<std::size_t>(c - '0')];
  switch (c) {
    case ' ': return 0;
    case '.': return rows(0, 0, 0, 0, 2);
    case ',': return rows(0, 0, 0, 2, 4);
    case ':': return rows(0, 2, 0, 2, 0);
    case '"': return rows(5, 5, 0, 0, 0);
    case '\'': return rows(2, 2, 0, 0, 0);
    case '-': return rows(0, 0, 7, 0, 0);
    case '_': return rows(0, 0, 0, 0, 7);
    case '(': return rows(1, 2, 2, 2, 1);
    case ')': return rows(4, 2, 2, 2, 4);
    case '/': return rows(1, 1, 2, 4, 4);
    default: return rows(6, 1, 2, 0, 2);
  }
}

// Text at twice the font's size (6x10 pixels a character, 2 pixels apart), standing on the
// baseline at y and anchored at x as the SVG text is.
void draw_text(RgbImage& image, const Shape& s) {
  constexpr int kScale = 2, kAdvance = 4 * kScale;
  const int width = static_cast<int>(s.text.size()) * kAdvance - kScale;
  int x = static_cast<int>(std::lround(s.x));
  if (std::string_view(s.anchor) == "end") x -= width;
  if (std::string_view(s.anchor) == "middle") x -= width / 2;
  const int top = static_cast<int>(std::lround(s.y)) - 5 * kScale;
  for (const char c : s.text) {
    const std::uint16_t g = glyph(c);
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        if ((g >> ((4 - row) * 3 + (2 - col)) & 1) == 0) continue;
        for (int dy = 0; dy < kScale; ++dy) {
          for (int dx = 0; dx < kScale; ++dx) {
            const int px = x + col * kScale + dx, py = top + row * kScale + dy;
            if (px >= 0 && py >= 0) image.set(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py), s.rgb);
          }
        }
      }
    }
    x += kAdvance;
  }
}

// The picture as pixels: fills, one-pixel outlines and lines, and the labels in a small pixel font.
RgbImage day_pixels(const DayPicture& p) {
  using Kind = Shape::Kind;
  RgbImage image(pixel_edge(p.width), pixel_edge(p.height));
  const auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint32_t rgb) {
    for (std::uint32_t y = y0; y < std::min(y1, image.height); ++y) {
      for (std::uint32_t x = x0; x < std::min(x1, image.width); ++x) image.set(x, y, rgb);
    }
  };
  for (const auto& s : p.shapes) {
    const std::uint32_t x0 = pixel_edge(s.x), y0 = pixel_edge(s.y);
    const std::uint32_t x1 = pixel_edge(s.x + s.w), y1 = pixel_edge(s.y + s.h);
    switch (s.kind) {
      case Kind::Fill: fill(x0, y0, x1, y1, s.rgb); break;
      case Kind::Outline:
        fill(x0, y0, x1, y0 + 1, s.rgb);
        fill(x0, y1 - 1, x1, y1, s.rgb);
        fill(x0, y0, x0 + 1, y1, s.rgb);
        fill(x1 - 1, y0, x1, y1, s.rgb);
        break;
      case Kind::Line: fill(x0, y0, std::max(x1, x0 + 1), std::max(y1, y0 + 1), s.rgb); break;
      case Kind::Text: draw_text(image, s); break;
      case Kind::StepBegin:
      case Kind::StepEnd: break;
    }
  }
  return image;
}

int run_sky(const SkyOptions& o) {
  if (o.svg_path == "-" && o.png_path == "-") return usage_error("--svg and --png cannot both write to stdout");
  const auto region = load_region(o.region_path);
  if (!region) return fail(region.error());
  const std::string source = o.region_path.empty() ? "the sample region" : o.region_path;
  if (!region->sky_desc || region->sky_desc->day_groups.empty()) {
    return fail(fmt::format("{}: the region has no sky (no day groups)", source));
  }
  // The day must be one of the calendar's (a calendar of 0 days counts as one of 1 day).
  if (o.date) {
    const std::uint32_t days = std::max<std::uint32_t>(region->game_time.days_per_year, 1);
    if (o.date->first >= days) {
      return usage_error(fmt::format("--date {} {}: day {} is not in the year of {}, whose days are 0 to {}",
                                     o.date->first, o.date->second, o.date->first, source, days - 1));
    }
  }
  const Date date = o.date ? *o.date : default_date(*region);

  if (o.at_time) {
    const auto snapshot = sky_at(*region, static_cast<float>(o.time), date);
    print_snapshot(*region, *snapshot);
    return 0;
  }

  std::vector<SkySnapshot> steps;
  steps.reserve(o.steps);
  for (std::size_t k = 0; k < o.steps; ++k) {
    // k / N in double, then to the evaluator's float: evenly spaced, 0.0 first, 1.0 left out.
    const double t = static_cast<double>(k) / static_cast<double>(o.steps);
    steps.push_back(*sky_at(*region, static_cast<float>(t), date));
  }
  if (!o.svg_path.empty() || !o.png_path.empty()) {
    const DayPicture picture =
        day_picture(*region, steps, fmt::format("day {} of year {}", date.first, date.second));
    // A line per picture written to a file, unless a picture takes standard output.
    const bool summaries = !o.quiet && o.svg_path != "-" && o.png_path != "-";
    const auto written = [&](const std::string& path, std::string_view format, std::size_t bytes) {
      if (summaries) {
        fmt::print("{}: the day of {} in {} as {} ({} bytes)\n", path, source, counted(steps.size(), "step", "steps"),
                   format, bytes);
      }
    };
    if (!o.svg_path.empty()) {
      const std::string svg = day_svg(picture);
      const auto* data = reinterpret_cast<const std::uint8_t*>(svg.data());
      if (auto error = write_output(o.svg_path, {data, svg.size()})) return fail(*error);
      written(o.svg_path, "SVG", svg.size());
    }
    if (!o.png_path.empty()) {
      const auto png = encode_png(day_pixels(picture));
      if (!png) return fail(fmt::format("cannot encode the PNG picture: {}", png.error()));
      if (auto error = write_output(o.png_path, *png)) return fail(*error);
      written(o.png_path, "PNG", png->size());
    }
    // A picture on stdout is the whole output; otherwise the lines follow only when asked for.
    if (o.svg_path == "-" || o.png_path == "-" || !o.day) return 0;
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
                   ->check(CLI::Range(0.0, 1.0))
                   // NaN compares false both ways, so the range alone lets it through.
                   ->check(
                       [](const std::string& text) -> std::string {
                         double value = 0.0;
                         if (CLI::detail::lexical_cast(text, value) && std::isnan(value)) {
                           return fmt::format("Value {} not in range 0.000000 to 1.000000", text);
                         }
                         return {};
                       },
                       "");
  auto* day = sky->add_flag("-d,--day", options->day, "Print one line per step over one game day (the default)");
  auto* steps = sky->add_option("-n,--steps", options->steps, "Evenly spaced steps over the day")
                    ->check(CLI::Range(1, 100000))
                    ->capture_default_str();
  auto* svg = sky->add_option("--svg", options->svg_path,
                              "Write the day as an SVG picture (colours, brightness, fog distances, object visibility) to this file; - "
                              "for stdout. Without --day nothing else is printed");
  auto* png = sky->add_option("--png", options->png_path,
                              "Write the same picture as a PNG to this file; - for stdout");
  auto* date = sky->add_option("--date", options->date_given,
                               "Evaluate on this game date, DAY YEAR (day of the year from 0); the date chooses the day "
                               "group. Default: the first date of the calendar's year at the epoch whose day group "
                               "holds the most sky objects");
  add_quiet_flag(*sky, options->quiet);
  time->excludes(day);
  time->excludes(svg);
  time->excludes(png);
  time->excludes(steps);
  sky->footer(
      "Times are evaluated as the time-of-day override at a fixed wall-clock instant (the game epoch) on a\n"
      "fixed date, so the output is the same on every run. The picture shows the lights' colours and\n"
      "brightness, the fog's colour and distances, and when each sky object is visible.\n"
      "Colours are 0xAARRGGBB.");
  sky->callback([&chosen, options, time, date] {
    options->at_time = time->count() > 0;
    if (date->count() > 0) options->date = options->date_given;
    chosen = [options] { return run_sky(*options); };
  });
}

}  // namespace sorrelwick::cli
