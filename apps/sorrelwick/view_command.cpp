// SPDX-License-Identifier: MIT
// sorrelwick view: replays a recorded session, as `replay` does, and writes one self-contained
// HTML page to look through it: the map, the time scrubber, the event timeline, the objects'
// histories and the player's vitals. The page needs nothing but a browser (no network).

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>

#include <fmt/format.h>

#include "commands.hpp"
#include "replay_world.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "view_recorder.hpp"
#include "view_serve.hpp"

namespace sorrelwick::cli {

namespace {

// Replays a session with its events discarded while a recorder, fed around each line, gathers what
// the page shows; the gathered JSON is then rendered into one page and written out. The order in
// run_view matters: the replay, then the recorder's finish, then the sky, then the rendering. With
// --serve none of that runs here, and the parsed options go to run_view_serve instead. The parse
// callback only picks a runner, and an empty output name or a bad listen address becomes a runner
// that returns a usage error.
struct ViewOptions {
  std::string input = "-";
  std::string output;
  std::string archive_path;
  std::string dat_path;
  bool quiet = false;
  std::string serve;  // [ADDR:]PORT: serve the live page instead of writing one
  bool follow = false;
};

// Events are not written anywhere: the recorder takes them as they come.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// "fight.input.jsonl" -> "fight.input.html"; standard input -> "session.html".
std::filesystem::path default_page(const std::string& input) {
  // Without this case the code below would name the page "-.html".
  if (input == "-") return "session.html";
  // Dropping the directories puts the page in the current directory, not beside the session:
  // "runs/fight.jsonl" gives "fight.html".
  std::filesystem::path p = std::filesystem::path(input).filename();
  p.replace_extension(".html");
  return p;
}

int run_view(const ViewOptions& o) {
  auto session = open_replay_session(o.input, o.archive_path, o.dat_path);
  if (!session) return fail(session.error());
  World& world = session->world;
  std::istream& in = session->in();
  const std::string& source = session->source;

  ViewRecorder recorder(session->from_stdin ? std::string("stdin") : std::filesystem::path(o.input).filename().string());
  NullBuffer nothing;
  std::ostream events_out(&nothing);
  replay::ReplayObserver observer;
  observer.write_events = false;
  // The recorder has to see a tick before it is applied: it notes why objects due for the sweep
  // will go, and after_line looks that reason up once the object is missing. Without this call the
  // page would say just "removed from the world".
  observer.before_apply = [&](std::size_t n, const replay::ReplayLine& line) { recorder.before_line(n, line, world.state()); };
  observer.after_apply = [&](std::size_t n, const replay::ReplayLine& line, const world::events::WorldEvents& events) {
    recorder.after_line(n, line, events, world.state());
  };
  const auto stats = replay::replay_stream(
      in, world, events_out, {},
      [&](const replay::ParseError& e) { fail(fmt::format("{}: {}", source, e.to_string())); }, observer);
  // A malformed session makes no page, and leaves any page already at the path as it was.
  if (stats.errors != 0) return kFailed;
  // A broken read can end the replay much as the end of the input does; without this test the page
  // would hold the lines read so far and look complete.
  if (in.bad()) return fail(fmt::format("{}: read error", source));
  // Must follow the last line and precede data_json: the latest poses are held back as open runs,
  // and finish writes those out, besides setting the line count and the final summary.
  recorder.finish(stats.lines, world.state());

  // The command line accepts at most one of the two paths, so the preference for the archive
  // decides nothing there.
  const std::string data_path = !o.archive_path.empty() ? o.archive_path : o.dat_path;
  if (data_path.empty()) {
    recorder.set_sky_note("no region: give --archive or --dat for the sky's light");
  } else if (auto region = load_region(data_path); region) {
    // Works from the clock values gathered during the replay, so it cannot be moved ahead of it:
    // with none recorded it leaves a note instead of samples.
    recorder.add_sky(*region);
  } else {
    // A region that fails to load costs the page only its sky; the page is still written, with the
    // reason as a note.
    recorder.set_sky_note(fmt::format("no region: {}", region.error()));
  }

  const std::string page = render_page(recorder.data_json());
  const auto target = o.output.empty() ? default_page(o.input) : std::filesystem::path(o.output);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
  // The result holds a message when the write failed, so true means failure here, the reverse of
  // the session and region results above.
  if (auto error = write_output(target, bytes)) {
    return fail(*error);
  }
  // Standard output holds the page itself; a file gets a line saying what went into it.
  if (!o.quiet && target != "-") {
    fmt::print("{}: the page of {}, {} and {} ({} bytes)\n", target.string(), source,
               counted(stats.lines, "line", "lines"), counted(stats.events, "event", "events"), page.size());
  }
  return kSuccess;
}

}  // namespace

void add_view_command(CLI::App& app, Runner& chosen) {
  auto options = std::make_shared<ViewOptions>();
  auto* view = app.add_subcommand(
      "view", "Replay a recorded session and write a self-contained HTML page to look through it");
  // Not marked required: when it is left out, the preset - makes the command read standard input.
  view->add_option("file", options->input, "The session in the replay format (JSON Lines); - for stdin")
      ->capture_default_str();
  auto* output = view->add_option("-o,--output", options->output,
                   "Write the page here (default: the session's file name with .html, in the current directory; "
                   "session.html for stdin; - for stdout)");
  auto* archive = view->add_option("--archive", options->archive_path,
                                   "Load the reference tables (and the region, for the sky's light) from this packed "
                                   "asset archive (default: synthetic reference data, no sky)");
  auto* dat = view->add_option("--dat", options->dat_path,
                               "Load the reference tables (and the region) from this legacy data file (default: "
                               "synthetic reference data, no sky)");
  archive->excludes(dat);
  add_quiet_flag(*view, options->quiet);
  // The live page: served over HTTP instead of written (view_serve.cpp).
  auto* serve = view->add_option("--serve", options->serve,
                                 "Serve the live page over HTTP on [ADDR:]PORT instead of writing a page (ADDR "
                                 "defaults to 127.0.0.1; port 0 picks a free one). Prints the page's URL, then "
                                 "serves until Ctrl-C");
  serve->type_name("[ADDR:]PORT")->excludes(output);
  view->add_flag("--follow", options->follow,
                 "With --serve: keep reading the session as it grows, as tail -f does, and push each line "
                 "to the open pages (- follows standard input)")
      ->needs(serve);
  view->footer(
      "The page holds its styles, script and data: it opens from disk with no network. It shows a map of the\n"
      "landblocks the session touched with every stored object at the chosen input line, a scrubber over the\n"
      "lines with play and step, the events (filter by kind and object), each object's history, the player's\n"
      "vitals and, with a region, the sky's light. A malformed session is reported as `replay` reports it,\n"
      "and no page is written.\n\n"
      "With --serve, the page is served live instead: GET / (the page), /state.json (the world at the last\n"
      "applied line) and /events (server-sent events, one per applied line). Only GET and HEAD are served;\n"
      "a foreign Host or Origin header is refused (403). An address other than loopback prints a warning\n"
      "and needs the token printed in the URL.");
  view->callback([&chosen, options, output, serve] {
    // An empty name would otherwise fall back to the default page, written somewhere unasked.
    if (output->count() > 0 && options->output.empty()) {
      chosen = [] { return usage_error("--output: an empty file name (give a file name, or - for stdout)"); };
      return;
    }
    // Counts the option rather than testing its text, so --serve with an empty value still reaches
    // the address parser and does not fall through to writing a page.
    if (serve->count() > 0) {
      ViewServeOptions live{options->input, options->archive_path, options->dat_path, {}, options->follow};
      // Fills live.listen through the reference, so it has to run before `live` is copied into the
      // runner.
      if (auto parsed = view::parse_listen_address(options->serve, live.listen); !parsed) {
        // The runner owns the finished message, because `parsed` is gone by the time it is called.
        chosen = [error = "--serve: " + parsed.error()] { return usage_error(error); };
        return;
      }
      chosen = [live] { return run_view_serve(live); };
      return;
    }
    chosen = [options] { return run_view(*options); };
  });
}

}  // namespace sorrelwick::cli
