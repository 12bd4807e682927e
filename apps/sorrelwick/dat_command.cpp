// SPDX-License-Identifier: MIT
// sorrelwick dat list | extract: looking into the game's legacy data file.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "commands.hpp"
#include "progress.hpp"
#include "sorrelwick/dat/data_file_kind.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/error_context.hpp"
#include "sorrelwick/dat/file_type.hpp"

namespace sorrelwick::cli {

namespace {

// A legacy data file's reader, or the error line: an archive given in its place is named as one,
// with the `archive` subcommand (`list`, `extract`) that reads it.
tl::expected<dat::DatDatabase, std::string> open_legacy(const std::string& path, std::string_view archive_command) {
  auto db = dat::DatDatabase::new_(path);
  if (!db) {
    return tl::unexpected(dat::open_failure_text(path, dat::DataFileKind::LegacyDat, db.error(),
                                                 fmt::format("use `sorrelwick archive {}`", archive_command)));
  }
  return std::move(*db);
}

// A table, or with `json` one JSON object per line: {"id":234881028,"type":14,"offset":1024,
// "size":520,"lz":false}.
int run_list(const std::string& path, bool json) {
  const auto db = open_legacy(path, "list");
  if (!db) return fail(db.error());
  // Ids and file types as the rest of the command line writes them, 0x and eight hex digits.
  if (!json) fmt::print("{:<10} {:<10} {:>10} {:>10} {}\n", "ID", "TYPE", "OFFSET", "SIZE", "LZ");
  for (const auto& e : db->sorted_entries()) {
    if (json) {
      fmt::print("{{\"id\":{},\"type\":{},\"offset\":{},\"size\":{},\"lz\":{}}}\n", e.id,
                 dat::DatFileType::from_id(e.id), e.offset, e.size, e.compressed() ? "true" : "false");
    } else {
      fmt::print("0x{:08X} 0x{:08X} {:>10} {:>10} {}\n", e.id, dat::DatFileType::from_id(e.id).code(),
                 e.offset, e.size, e.compressed() ? "yes" : "no");
    }
  }
  return 0;
}

struct ExtractOptions {
  std::string dat_path;
  std::string id;
  std::string output = "-";
  bool output_given = false;  // -o was on the command line (even as "-")
  std::string all_dir;
  bool quiet = false;
};

int run_extract(const ExtractOptions& o) {
  if (o.id.empty() == o.all_dir.empty()) {
    return usage_error("give either a record id or --all DIR");
  }
  if (!o.id.empty() && o.output == "-" && !o.output_given && ::isatty(STDOUT_FILENO) == 1) {
    return usage_error("not writing raw bytes to a terminal: give -o FILE, or -o - to write them anyway");
  }
  const auto id = o.id.empty() ? std::optional<std::uint32_t>{} : parse_id(o.id);
  if (!o.id.empty() && !id) {
    return usage_error(fmt::format("'{}' is not a record id (decimal, or hexadecimal with 0x)", o.id));
  }
  const auto db = open_legacy(o.dat_path, "extract");
  if (!db) return fail(db.error());
  if (id) {
    const auto contents = db->get_file(*id);
    if (!contents) return fail(dat::record_failure_text(o.dat_path, *id, contents.error()));
    if (auto error = write_output(o.output, *contents)) return fail(*error);
    // Standard output holds the record itself; a file gets a line saying what went into it.
    if (!o.quiet && o.output != "-") fmt::print("{}: record 0x{:08X} ({} bytes)\n", o.output, *id, contents->size());
    return 0;
  }
  const std::filesystem::path root = o.all_dir;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return fail(fmt::format("cannot create {}: {}", root.string(), ec.message()));
  const OpenDescriptor root_dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_dir.fd < 0) return fail(fmt::format("cannot open {}: {}", root.string(), std::strerror(errno)));
  const auto entries = db->sorted_entries();
  Progress progress("extracting", !o.quiet && ::isatty(STDERR_FILENO) == 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto contents = db->get_file(entries[i].id);
    if (!contents) return fail(fmt::format("{:08X}: {}", entries[i].id, contents.error().to_string()));
    // Named from the id alone, and created without following a link planted at that name.
    const std::filesystem::path name = fmt::format("{:08X}.bin", entries[i].id);
    const auto error =
        write_beneath(root_dir.fd, name, root, [&](int fd) { return write_to_fd(fd, root / name, *contents); });
    if (error) return fail(*error);
    progress.update(i + 1, entries.size());
  }
  progress.finish();
  if (auto error = sync_beneath(root_dir.fd, root)) return fail(*error);
  if (!o.quiet) fmt::print("{}: {}\n", root.string(), counted(entries.size(), "record", "records"));
  return 0;
}

}  // namespace

void add_dat_command(CLI::App& app, Runner& chosen) {
  auto* dat_cmd = app.add_subcommand("dat", "List and extract the records of a legacy data file (portal.dat)");
  dat_cmd->require_subcommand(1);

  auto list_path = std::make_shared<std::string>();
  auto* l = dat_cmd->add_subcommand("list", "List the records: id, file type, offset, stored size, LZ flag");
  auto list_json = std::make_shared<bool>(false);
  l->add_option("dat", *list_path, "Legacy data file to read")->required();
  l->add_flag("--json", *list_json,
              "One JSON object per record and line: {\"id\", \"type\", \"offset\", \"size\", \"lz\"} (numbers; lz true "
              "or false)");
  l->callback([&chosen, list_path, list_json] {
    chosen = [list_path, list_json] { return run_list(*list_path, *list_json); };
  });

  auto extract = std::make_shared<ExtractOptions>();
  auto* x = dat_cmd->add_subcommand("extract", "Extract one record (decompressed) to a file or stdout, or all of them");
  x->add_option("dat", extract->dat_path, "Legacy data file to read")->required();
  x->add_option("id", extract->id, "Record id (0x0E000004 or decimal)");
  auto* output =
      x->add_option("-o,--output", extract->output, "File to write the record to; - for stdout")->capture_default_str();
  x->add_option("-a,--all", extract->all_dir, "Write every record into this directory as <ID>.bin");
  add_quiet_flag(*x, extract->quiet);
  x->callback([&chosen, extract, output] {
    extract->output_given = output->count() > 0;
    chosen = [extract] { return run_extract(*extract); };
  });
}

}  // namespace sorrelwick::cli
