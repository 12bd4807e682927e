// SPDX-License-Identifier: MIT
// sorrelwick archive build | list | extract: making and reading packed asset archives.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "progress.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/error_context.hpp"

namespace sorrelwick::cli {

namespace {

// Builds packed archives from a legacy data file, lists their entries and extracts them.
// `add_archive_command` binds the command-line options to shared option structs, and each parser
// callback only stores a closure in `chosen`, so the work starts after parsing. The run functions
// check their arguments before opening the main input, and turn each failure into one stderr line
// and an exit status. Extraction splits in two: a single entry streams through an `Output`, while
// `--all` streams each entry through `write_beneath` and ends with one `sync_beneath` for the
// whole tree.
struct BuildOptions {
  std::string dat_path;
  std::string archive_path;
  std::vector<std::string> ids;
  std::vector<std::string> ranges;
  std::string motion_kinematics;
  bool no_compress = false;
  bool quiet = false;
};

// Every check on the arguments, the asset and the output path comes before the build call, so a
// command refused by one of them has written nothing.
int run_build(const BuildOptions& o) {
  dat::LegacyImportOptions options;
  for (const auto& text : o.ids) {
    // "0x10" and "16" give the same id; 4294967296 is refused because it needs more than 32 bits.
    const auto id = parse_id(text);
    if (!id) return usage_error(fmt::format("'{}' is not a record id (decimal, or hexadecimal with 0x)", text));
    options.ids.push_back(*id);
  }
  for (const auto& text : o.ranges) {
    // The text is split at its first dash and both ends count: "0x10-0x1F" covers 16 ids, "5-5"
    // one, and "9-5" is refused.
    const auto range = parse_id_range(text);
    if (!range) return usage_error(fmt::format("'{}' is not an id range FIRST-LAST with FIRST <= LAST", text));
    options.ranges.push_back(*range);
  }
  if (!o.motion_kinematics.empty()) {
    // "-" reads the asset from standard input; either way `read_input` stops with an error past 16
    // MiB.
    auto bytes = read_input(o.motion_kinematics);
    if (!bytes) return fail(bytes.error());
    // The build checks the asset too; checked here first, its error can name the file.
    dat::BinaryReader in(*bytes);
    if (const auto asset = dat::MotionKinematics::read(in); !asset) {
      return fail(fmt::format("{}: {}", o.motion_kinematics, dat::DatError(asset.error()).to_string()));
    }
    // The raw bytes go to the build, not the parsed asset, which exists only for the check. The
    // move has to follow that check, which still needs the buffer's contents.
    options.motion_kinematics = std::move(*bytes);
  }
  options.compress = !o.no_compress;
  // The archive must not take the place of one of its own inputs (a link or another name for
  // the same file included).
  struct stat output {};
  // If nothing can be found at the archive path there is normally no file to lose, so the
  // comparison is skipped. `stat` follows symbolic links, and device plus inode identify a file,
  // so "portal.dat" and "./portal.dat" match although the strings differ.
  if (::stat(o.archive_path.c_str(), &output) == 0) {
    for (const std::string* input : {&o.dat_path, &o.motion_kinematics}) {
      struct stat in {};
      // The asset path is empty when no asset was asked for. An input that cannot be examined is
      // passed over here; for the data file, the open below reports the problem.
      if (!input->empty() && ::stat(input->c_str(), &in) == 0 && in.st_dev == output.st_dev &&
          in.st_ino == output.st_ino) {
        return fail(fmt::format("{} is the input {}: an archive cannot replace its own input", o.archive_path, *input));
      }
    }
  }
  const auto db = dat::DatDatabase::new_(o.dat_path);
  if (!db) return fail(dat::open_failure_text(o.dat_path, dat::DataFileKind::LegacyDat, db.error()));

  Progress progress("copying records", !o.quiet && ::isatty(STDERR_FILENO) == 1);
  // The callback refers to the local `progress`, so it must not be called after this function
  // returns.
  options.progress = [&](std::size_t done, std::size_t total) { progress.update(done, total); };
  const auto summary = dat::build_archive_from_legacy(*db, o.archive_path, options);
  // Called before the result is looked at, so that it runs for a failed build too and the error
  // line comes after it.
  progress.finish();
  if (!summary) {
    // A record asked for by --id that the data file does not hold.
    if (const auto* missing = summary.error().get_if<dat::dat_error::NotFound>()) {
      return fail(dat::record_failure_text(o.dat_path, missing->id, summary.error()));
    }
    return fail(summary.error().to_string());
  }
  if (o.quiet) return 0;
  fmt::print("{}: {} ({} bytes){}\n", o.archive_path, counted(summary->records, "record", "records"),
             summary->payload_bytes,
             summary->motion_kinematics ? " and the motion kinematics asset" : "");
  return 0;
}

// A table whose first column is as wide as the longest namespace (a namespace may take 32 bytes
// or more), or with `json` one JSON object per line: {"namespace":"legacy/portal","id":234881028,
// "type":14,"size":520,"stored":230}.
int run_list(const std::string& path, bool json) {
  const auto reader = dat::SwaReader::open(path);
  if (!reader) {
    return fail(dat::open_failure_text(path, dat::DataFileKind::Archive, reader.error(), "use `sorrelwick dat list`"));
  }
  const auto entries = reader->entries();
  if (!entries) return fail(fmt::format("{}: {}", path, entries.error().to_string()));
  // An archive without entries prints nothing at all here, while the table below still prints its
  // heading.
  if (json) {
    for (const auto& e : *entries) {
      // The ordered type prints the keys in the order written here; the library's default object
      // type would sort them by name.
      const nlohmann::ordered_json line = {{"namespace", std::string(e.namespace_.as_str())},
                                   {"id", e.id},
                                   {"type", e.file_type},
                                   {"size", e.uncompressed_size},
                                   {"stored", e.comp_size}};
      // A namespace that is not UTF-8 keeps its valid bytes; the others become U+FFFD.
      fmt::print("{}\n", line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    return 0;
  }
  // The widest label must be known before the heading is printed. "legacy/portal" needs 13 + 1 =
  // 14 and stays at the minimum of 16; a 32-byte label widens the column to 33.
  std::size_t width = 16;
  for (const auto& e : *entries) width = std::max(width, e.namespace_.as_str().size() + 1);
  // Ids and types as the rest of the command line writes them, 0x and eight hex digits.
  fmt::print("{:<{}} {:<10} {:<10} {:>10} {:>10} {:>6}\n", "NAMESPACE", width, "ID", "TYPE", "SIZE", "STORED", "RATIO");
  // A payload of 230 stored bytes out of 520 shows 44.2%. An empty payload shows "-", as there is
  // nothing to divide by.
  for (const auto& e : *entries) {
    // The stored size as a share of the payload's: 25.0% means a quarter of the bytes are kept.
    const std::string ratio = e.uncompressed_size == 0
                                  ? "-"
                                  : fmt::format("{:.1f}%", 100.0 * e.comp_size / e.uncompressed_size);
    // 0x and eight digits make ten characters, the width given to the ID and TYPE headings; change
    // the two formats together.
    fmt::print("{:<{}} 0x{:08X} 0x{:08X} {:>10} {:>10} {:>6}\n", e.namespace_.as_str(), width, e.id, e.file_type,
               e.uncompressed_size, e.comp_size, ratio);
  }
  return 0;
}

// An empty `id` or `all_dir` means that option was not given, and `run_extract` wants exactly one
// of them. `namespace_label` and `output` are used only with `id`.
struct ExtractOptions {
  std::string archive_path;
  std::string id;
  std::string namespace_label{dat::kLegacyPortalNamespace};
  std::string output = "-";
  bool output_given = false;  // -o was on the command line (even as "-")
  std::string all_dir;
  bool quiet = false;
};

int run_extract(const ExtractOptions& o) {
  // The two tests are equal both when neither was given and when both were, so this one comparison
  // refuses both cases.
  if (o.id.empty() == o.all_dir.empty()) {
    return usage_error("give either an entry id or --all DIR");
  }
  // Only the default "-" is refused, and only on a terminal: a redirected or piped output passes,
  // and so does an explicit `-o -`.
  if (!o.id.empty() && o.output == "-" && !o.output_given && ::isatty(STDOUT_FILENO) == 1) {
    return usage_error("not writing raw bytes to a terminal: give -o FILE, or -o - to write them anyway");
  }
  // No value can mean `--all` or a malformed id, so the next test looks at the text again. After
  // it, an empty `id` means `--all` alone.
  const auto id = o.id.empty() ? std::optional<std::uint32_t>{} : parse_id(o.id);
  if (!o.id.empty() && !id) {
    return usage_error(fmt::format("'{}' is not a record id (decimal, or hexadecimal with 0x)", o.id));
  }
  const auto reader = dat::SwaReader::open(o.archive_path);
  if (!reader) {
    return fail(dat::open_failure_text(o.archive_path, dat::DataFileKind::Archive, reader.error(),
                                       "use `sorrelwick dat extract`"));
  }

  if (id) {
    // In pieces, so that memory stays bounded whatever the entry's size; a file output takes its
    // place only once the whole entry has been read and checked.
    Output out;
    // Standard output and devices receive the pieces as they arrive, so a read that fails midway
    // may already have sent them part of the entry.
    if (auto error = out.open(o.output)) return fail(*error);
    std::optional<std::string> write_error;
    std::uint64_t written = 0;
    const auto read = reader->read_in_pieces(o.namespace_label, *id, [&](std::span<const std::uint8_t> piece) {
      written += piece.size();
      write_error = out.write(piece);
      return write_error ? tl::unexpected(dat::DatError(dat::dat_error::Other{*write_error})) : dat::DatResult<void>{};
    });
    // Tested before `read`: the callback also hands its write error to the reader, and a full disk
    // would otherwise be worded as a failure of the archive entry.
    if (write_error) return fail(*write_error);
    if (!read) return fail(dat::entry_failure_text(o.archive_path, *reader, o.namespace_label, *id, read.error()));
    // This puts a new file in place, so it must stay behind both checks above, or an incomplete
    // entry could replace a good file.
    if (auto error = out.finish()) return fail(*error);
    // Standard output holds the entry itself; a file gets a line saying what went into it.
    if (!o.quiet && o.output != "-") {
      fmt::print("{}: entry {} 0x{:08X} ({} bytes)\n", o.output, o.namespace_label, *id, written);
    }
    return 0;
  }

  const auto entries = reader->entries();
  if (!entries) return fail(fmt::format("{}: {}", o.archive_path, entries.error().to_string()));
  const std::filesystem::path root = o.all_dir;
  std::error_code ec;
  // A directory that already exists is not an error, so extracting into it again works and
  // replaces files of the same names.
  std::filesystem::create_directories(root, ec);
  if (ec) return fail(fmt::format("cannot create {}: {}", root.string(), ec.message()));
  // All writes go relative to this one descriptor, so they stay in the same directory even if its
  // path is renamed meanwhile. A symbolic link given as the directory itself is followed; below it
  // none is.
  const OpenDescriptor root_dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_dir.fd < 0) return fail(fmt::format("cannot open {}: {}", root.string(), std::strerror(errno)));
  std::set<std::filesystem::path> written;  // two labels may map to one folder name
  Progress progress("extracting", !o.quiet && ::isatty(STDERR_FILENO) == 1);
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto& e = (*entries)[i];
    const auto name = entry_file_name(e.namespace_.as_str(), e.id);
    // Labels "a/b" and "a_b" with id 5 both give a_b/00000005.bin. Without this check the later
    // entry would silently replace the earlier one. Entries already extracted stay when it stops
    // here.
    if (!written.insert(name).second) {
      return fail(fmt::format("two entries would both be written to {}", (root / name).string()));
    }
    // The lambda fills a new file that has not taken its name yet; an error text returned from it
    // makes `write_beneath` drop that file.
    const auto error = write_beneath(root_dir.fd, name, root, [&](int fd) -> std::optional<std::string> {
      std::optional<std::string> write_error;
      const auto read = reader->read_in_pieces(e.namespace_.as_str(), e.id, [&](std::span<const std::uint8_t> piece) {
        write_error = write_to_fd(fd, root / name, piece);
        return write_error ? tl::unexpected(dat::DatError(dat::dat_error::Other{*write_error}))
                           : dat::DatResult<void>{};
      });
      // As for a single entry, the write error goes first so that it is not reported as a read
      // failure.
      if (write_error) return write_error;
      if (!read) return fmt::format("{}:{:08X}: {}", e.namespace_.as_str(), e.id, read.error().to_string());
      return std::nullopt;
    });
    if (error) return fail(*error);
    progress.update(i + 1, entries->size());
  }
  progress.finish();
  // `write_beneath` leaves out the sync of each file, so this has to succeed before the summary
  // may report the extraction as done.
  if (auto error = sync_beneath(root_dir.fd, root)) return fail(*error);
  if (!o.quiet) fmt::print("{}: {}\n", root.string(), counted(entries->size(), "entry", "entries"));
  return 0;
}

}  // namespace

void add_archive_command(CLI::App& app, Runner& chosen) {
  auto* archive = app.add_subcommand("archive", "Build, list and extract packed asset archives (.swa)");
  // Exactly one subcommand must follow, so a bare `archive` is a usage error from the parser.
  archive->require_subcommand(1);

  // The parser writes into this struct after this function has returned, and the stored closure
  // reads it later still. Shared ownership, captured by value in the callback, keeps it alive; a
  // local struct would leave the options dangling.
  auto build = std::make_shared<BuildOptions>();
  auto* b = archive->add_subcommand(
      "build", "Copy records from a legacy data file into a new archive under \"legacy/portal\"");
  b->add_option("dat", build->dat_path, "Legacy data file to read (portal.dat)")->required();
  b->add_option("archive", build->archive_path, "Archive to write (replaced only once complete)")->required();
  b->add_option("-i,--id", build->ids, "Copy this record id (repeatable; 0x0E000004 or decimal)");
  b->add_option("-r,--range", build->ranges, "Copy the ids in FIRST-LAST, inclusive (repeatable)");
  b->add_option("-m,--motion-kinematics", build->motion_kinematics,
                "Add this motion kinematics asset as \"sorrelwick/core\" 0x4D4F544B");
  b->add_flag("--no-compress", build->no_compress, "Store payloads uncompressed");
  add_quiet_flag(*b, build->quiet);
  b->footer("Without --id or --range, every record of the data file is copied.");
  // `chosen` is captured by reference and must outlive parsing; the inner closure holds its own
  // share of the options.
  b->callback([&chosen, build] { chosen = [build] { return run_build(*build); }; });

  auto list_path = std::make_shared<std::string>();
  auto* l = archive->add_subcommand("list", "List an archive's entries: namespace, id, file type, sizes, ratio");
  l->add_option("archive", *list_path, "Archive to read")->required();
  auto list_json = std::make_shared<bool>(false);
  l->add_flag("--json", *list_json,
              "One JSON object per entry and line: {\"namespace\", \"id\", \"type\", \"size\", \"stored\"} (sizes in "
              "bytes, the payload's and the stored one)");
  l->footer("RATIO is the stored size as a share of the payload size.");
  l->callback([&chosen, list_path, list_json] {
    chosen = [list_path, list_json] { return run_list(*list_path, *list_json); };
  });

  auto extract = std::make_shared<ExtractOptions>();
  auto* x = archive->add_subcommand("extract", "Extract one entry to a file or stdout, or all entries to a directory");
  x->add_option("archive", extract->archive_path, "Archive to read")->required();
  // Not marked required, because `--all` takes its place; `run_extract` enforces the choice.
  x->add_option("id", extract->id, "Entry id (0x0E000004 or decimal)");
  x->add_option("-n,--namespace", extract->namespace_label, "Namespace of the entry")->capture_default_str();
  auto* output =
      x->add_option("-o,--output", extract->output, "File to write the entry to; - for stdout")->capture_default_str();
  x->add_option("-a,--all", extract->all_dir,
                "Write every entry into this directory as <namespace>/<ID>.bin (a '/' in the namespace becomes '_')");
  add_quiet_flag(*x, extract->quiet);
  x->callback([&chosen, extract, output] {
    // The default and an explicit "-" leave the same string, so only the option's count tells them
    // apart, and it is known only once parsing has reached this callback.
    extract->output_given = output->count() > 0;
    chosen = [extract] { return run_extract(*extract); };
  });
}

}  // namespace sorrelwick::cli
