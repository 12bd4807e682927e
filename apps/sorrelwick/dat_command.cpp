// sorrelwick dat list | extract: looking into the game's legacy data file.

#include <memory>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "commands.hpp"
#include "progress.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/file_type.hpp"

namespace sorrelwick::cli {

namespace {

int run_list(const std::string& path) {
  const auto db = dat::DatDatabase::new_(path);
  if (!db) return fail(db.error().to_string());
  fmt::print("{:<8} {:>5} {:>10} {:>10} {}\n", "ID", "TYPE", "OFFSET", "SIZE", "LZ");
  for (const auto& e : db->sorted_entries()) {
    fmt::print("{:08X} {:>5} {:>10} {:>10} {}\n", e.id, dat::DatFileType::from_id(e.id), e.offset, e.size,
               e.compressed() ? "yes" : "no");
  }
  return 0;
}

struct ExtractOptions {
  std::string dat_path;
  std::string id;
  std::string output = "-";
  std::string all_dir;
};

int run_extract(const ExtractOptions& o) {
  if (o.id.empty() == o.all_dir.empty()) {
    return usage_error("give either a record id or --all DIR");
  }
  const auto db = dat::DatDatabase::new_(o.dat_path);
  if (!db) return fail(db.error().to_string());
  if (!o.id.empty()) {
    const auto id = parse_id(o.id);
    if (!id) return usage_error(fmt::format("'{}' is not a record id (decimal, or hexadecimal with 0x)", o.id));
    const auto contents = db->get_file(*id);
    if (!contents) return fail(contents.error().to_string());
    if (auto error = write_output(o.output, *contents)) return fail(*error);
    return 0;
  }
  const std::filesystem::path root = o.all_dir;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return fail(fmt::format("cannot create {}: {}", root.string(), ec.message()));
  const auto entries = db->sorted_entries();
  Progress progress("extracting");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto contents = db->get_file(entries[i].id);
    if (!contents) return fail(fmt::format("{:08X}: {}", entries[i].id, contents.error().to_string()));
    // Named from the id alone.
    if (auto error = write_output(root / fmt::format("{:08X}.bin", entries[i].id), *contents)) return fail(*error);
    progress.update(i + 1, entries.size());
  }
  progress.finish();
  fmt::print("{}: {} records\n", root.string(), entries.size());
  return 0;
}

}  // namespace

void add_dat_command(CLI::App& app, Runner& chosen) {
  auto* dat_cmd = app.add_subcommand("dat", "List and extract the records of a legacy data file (portal.dat)");
  dat_cmd->require_subcommand(1);

  auto list_path = std::make_shared<std::string>();
  auto* l = dat_cmd->add_subcommand("list", "List the records: id, file type, offset, stored size, LZ flag");
  l->add_option("dat", *list_path, "Legacy data file to read")->required();
  l->callback([&chosen, list_path] { chosen = [list_path] { return run_list(*list_path); }; });

  auto extract = std::make_shared<ExtractOptions>();
  auto* x = dat_cmd->add_subcommand("extract", "Extract one record (decompressed) to a file or stdout, or all of them");
  x->add_option("dat", extract->dat_path, "Legacy data file to read")->required();
  x->add_option("id", extract->id, "Record id (0x0E000004 or decimal)");
  x->add_option("-o,--output", extract->output, "File to write the record to; - for stdout")->capture_default_str();
  x->add_option("-a,--all", extract->all_dir, "Write every record into this directory as <ID>.bin");
  x->callback([&chosen, extract] { chosen = [extract] { return run_extract(*extract); }; });
}

}  // namespace sorrelwick::cli
