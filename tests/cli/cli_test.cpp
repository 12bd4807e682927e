// SPDX-License-Identifier: MIT
// The subcommands end to end: the built `sorrelwick` executable run on files in a temporary
// directory, and the helpers that decide what it writes where.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "png_decode.hpp"
#include "rgb_image.hpp"
#include "view_recorder.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "command_runner.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"
#include "sorrelwick/fixtures/files.hpp"
#include "sorrelwick/fixtures/legacy_dat_writer.hpp"
#include "sorrelwick/fixtures/sample_data.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"
#include "sorrelwick/version.hpp"
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"

namespace sorrelwick::cli {
namespace {

namespace fx = fixtures;
using Bytes = std::vector<std::uint8_t>;

using Outcome = test_support::CommandOutcome;

// The session data of a page `sorrelwick view` wrote (null when there is none).
nlohmann::json page_data(const std::string& page) {
  // The opening tag is matched byte for byte, attribute order and quotes included. A page that
  // writes the same element with its attributes swapped counts as one without data, and the result
  // is null.
  constexpr std::string_view kOpen = "<script type=\"application/json\" id=\"session-data\">";
  const auto start = page.find(kOpen);
  // nullptr converts to a JSON null, which the callers' own checks then meet: reading a key of a
  // null value as they do gives no data, so the test stops at the missing element instead of
  // comparing empty text.
  if (start == std::string::npos) return nullptr;
  const auto from = start + kOpen.size();
  return nlohmann::json::parse(page.substr(from, page.find("</script>", from) - from));
}

// Runs the built executable against files in a directory of the test's own. gtest constructs a new
// fixture object for each test, so a file written by one is not there for the next: a test that
// names portal.dat calls `write_portal()` first. `run` hands the same directory to the command
// runner, whose two captured streams land in it as well; tests that count directory entries have
// to include them.
class CliTest : public ::testing::Test {
 protected:
  // Runs the executable with `args` (paths here hold no spaces or quotes), capturing both streams.
  Outcome run(const std::string& args) { return test_support::run_command(SORRELWICK_EXE, args, dir.path()); }

  // Joins the name to the directory and creates nothing, so it serves for inputs, for outputs
  // still to be written and for files that are meant to be absent. The result is pasted into a
  // command line unquoted, so names with spaces would split into two arguments.
  std::string path(const char* name) const { return dir.file(name).string(); }

  // A legacy file with the three tables (the skill table LZ-compressed), the region and one
  // record of another family.
  void write_portal() {
    // The record 0x01000007 is given last although its id is the lowest, so a listing that shows
    // it first proves that records come out in id order. Its 300 bytes do not fit in one block of
    // 256, which makes reading it cross a block boundary. `Bytes(300, 7)` needs the parentheses:
    // it means 300 bytes of value 7, where braces would list two elements.
    fixtures::write_file(dir.file("portal.dat"),
         fx::write_legacy_dat({{.id = 0x0E000004, .contents = skills, .compressed = true},
                               {.id = 0x0E00000E, .contents = fx::encode_spell_table(fx::sample_spell_table(20))},
                               {.id = 0x0E000018, .contents = fx::encode_xp_table(fx::sample_xp_table())},
                               {.id = 0x13000000, .contents = dat::sample_region_bytes()},
                               {.id = 0x01000007, .contents = Bytes(300, 7)}},
                              {.block_size = 256})
             .bytes);
  }

  // Declared before `skills`, and so constructed first and destroyed last. Absolute paths built
  // from it differ from test to test, which is why expected messages are put together with
  // `path()` and not written out.
  fixtures::TempDir dir{"sorrelwick-cli"};
  // The skill table in its plain, uncompressed form. `write_portal` stores it compressed, and the
  // extract tests compare against this copy, so a command that passed on the stored bytes would
  // fail them.
  Bytes skills = fx::encode_skill_table(fx::sample_skill_table(8));
};

// Takes one archive through build, list and extract. The range picks the three 0x0E tables, --id
// adds the region and -m adds the motion asset, while 0x01000007 matches neither selection and
// must stay out.
TEST_F(CliTest, BuildListAndExtractAnArchive) {
  write_portal();
  // One setup default is enough to make this asset differ from an empty one. The writer `w` stays
  // in scope to the end of the test, because its bytes are compared again with what `archive
  // extract` prints for the same entry.
  dat::MotionKinematics kinematics;
  kinematics.setup_defaults.emplace(0x02000001, 0x09000001);
  dat::BinaryWriter w;
  kinematics.write(w);
  fixtures::write_file(dir.file("motion.bin"), w.bytes());

  auto built = run(fmt::format("archive build {} {} --range 0x0E000000-0x0EFFFFFF --id 0x13000000 -m {}",
                               path("portal.dat"), path("assets.swa"), path("motion.bin")));
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.err, "");  // no progress line when stderr is not a terminal
  // Three tables and the region make four. The motion asset is not counted as a record here,
  // although it is a fifth entry in the listing below.
  EXPECT_NE(built.out.find("4 records"), std::string::npos) << built.out;

  auto listed = run("archive list " + path("assets.swa"));
  ASSERT_EQ(listed.code, 0) << listed.err;
  // The padding is part of the check: the namespace column is as wide as its longest entry plus
  // two spaces. "sorrelwick/core" has 15 characters, so the ids start at column 17, and
  // "legacy/portal" with its 13 is followed by four spaces. The type printed for a legacy record
  // is the top byte of its id, 0x0E for 0x0E000004.
  EXPECT_NE(listed.out.find("legacy/portal    0x0E000004 0x0000000E"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("legacy/portal    0x13000000 0x00000013"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("sorrelwick/core  0x4D4F544B 0xFFFFFF01"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("01000007"), std::string::npos) << "outside the selection";
  // Six line ends are one header and five entries: three tables, the region and the motion asset.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 6) << listed.out;

  // One entry to a file, and to stdout: the record's decompressed bytes.
  auto one = run(fmt::format("archive extract {} 0x0E000004 -o {}", path("assets.swa"), path("skills.bin")));
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(fixtures::read_text(dir.file("skills.bin")), std::string(skills.begin(), skills.end()));
  // The namespace has to be named here, because without -n the entry is looked up in
  // legacy/portal, where this id does not exist. The output is a pipe or file and not a terminal,
  // so the raw bytes are written without -o.
  auto piped = run(fmt::format("archive extract {} 0x4D4F544B -n sorrelwick/core", path("assets.swa")));
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out, std::string(w.bytes().begin(), w.bytes().end()));

  auto all = run(fmt::format("archive extract {} --all {}", path("assets.swa"), path("out")));
  ASSERT_EQ(all.code, 0) << all.err;
  // The folder is the namespace with its slash turned into an underscore, and the file is the id
  // as eight hexadecimal digits without 0x; `entry_file_name`, tested further down, makes both.
  EXPECT_EQ(fixtures::read_text(dir.file("out/legacy_portal/0E000004.bin")), std::string(skills.begin(), skills.end()));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/sorrelwick_core/4D4F544B.bin")));
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.file("out")),
                          std::filesystem::recursive_directory_iterator()),
            7);  // two folders, five files
}

// Counts take the noun's number, and --all DIR leaves DIR behind even for an empty archive, so
// that a script can always look into it.
TEST_F(CliTest, CountsArePluralisedAndAnEmptyArchiveStillMakesItsDirectory) {
  write_portal();
  const auto one = run(fmt::format("archive build {} {} --id 0x0E000004", path("portal.dat"), path("one.swa")));
  ASSERT_EQ(one.code, 0) << one.err;
  // The needle runs on to the opening parenthesis, so "1 records (" would not match. The size
  // after it is left open.
  EXPECT_TRUE(one.out.starts_with(path("one.swa") + ": 1 record (")) << one.out;
  const auto one_out = run(fmt::format("archive extract {} --all {}", path("one.swa"), path("one")));
  EXPECT_EQ(one_out.out, path("one") + ": 1 entry\n");

  // Written through the library and not with `archive build`, so that the test does not depend on
  // how the command treats a selection that matches nothing. `write` is called on an rvalue: it
  // uses the writer up.
  ASSERT_TRUE(std::move(dat::SwaWriter{}).write(dir.file("empty.swa")));
  const auto empty = run(fmt::format("archive extract {} --all {}", path("empty.swa"), path("empty")));
  ASSERT_EQ(empty.code, 0) << empty.err;
  EXPECT_EQ(empty.out, path("empty") + ": 0 entries\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("empty")));
  // The order of these two checks matters when reading a failure: `is_empty` throws on a path that
  // does not exist, while `is_directory` simply answers false.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("empty")));
}

// --json gives one object per entry and line, so that scripts need no column parsing; the table's
// namespace column widens to the longest namespace (here 32 bytes) so that the columns stay aligned.
TEST_F(CliTest, ListsAsJsonAndInColumnsWideEnoughForLongNamespaces) {
  write_portal();
  const auto listed = run("dat list --json " + path("portal.dat"));
  ASSERT_EQ(listed.code, 0) << listed.err;
  std::vector<nlohmann::json> records;
  std::istringstream record_lines(listed.out);
  // Parsing throws on a line that is not complete JSON, so a table header or a record spread over
  // two lines would fail here. The count of five then shows that --json prints no header line.
  for (std::string line; std::getline(record_lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 5u) << listed.out;
  // The offset depends on how the file was laid out, so it is copied from the output and the other
  // fields are fixed. Comparing parsed values ignores key order. The id 16777223 is 0x01000007,
  // the record written last and listed first.
  EXPECT_EQ(records[0], nlohmann::json::parse(R"({"id":16777223,"type":1,"offset":)" +
                                              std::to_string(records[0]["offset"].get<std::uint64_t>()) +
                                              R"(,"size":300,"lz":false})"));
  EXPECT_EQ(records[1]["id"], 0x0E000004u);
  EXPECT_EQ(records[1]["lz"], true);

  const std::string long_namespace(32, 'n');
  dat::SwaWriter writer;
  // Ids and types print in decimal under --json: 0x0E000018 is 14 * 16777216 + 24 = 234881048, and
  // the type 0xFFFFFF01 is 4294967041, which does not fit a signed 32-bit integer and so shows
  // that the type is treated as unsigned.
  ASSERT_TRUE(writer.add("legacy/portal", 0x0E000018, 14, Bytes(52, 1)));
  ASSERT_TRUE(writer.add(long_namespace, 0x4D4F544B, 0xFFFFFF01, Bytes(104, 2)));
  ASSERT_TRUE(std::move(writer).write(dir.file("long.swa")));
  const auto json = run("archive list --json " + path("long.swa"));
  ASSERT_EQ(json.code, 0) << json.err;
  // Compared as text, unlike the legacy listing above, so the key order and the absence of spaces
  // are fixed too. The stored size is taken from the output itself, which leaves the archive's way
  // of storing the entry open.
  EXPECT_EQ(json.out.substr(0, json.out.find('\n')),
            R"({"namespace":"legacy/portal","id":234881048,"type":14,"size":52,"stored":)" +
                std::to_string(nlohmann::json::parse(json.out.substr(0, json.out.find('\n')))["stored"].get<int>()) +
                "}");
  EXPECT_NE(json.out.find(R"({"namespace":")" + long_namespace + R"(","id":1297044555,"type":4294967041,"size":104,)"),
            std::string::npos)
      << json.out;

  const auto table = run("archive list " + path("long.swa"));
  ASSERT_EQ(table.code, 0) << table.err;
  std::istringstream rows(table.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(rows, line);) lines.push_back(line);
  // A header and two entries. It is an ASSERT because the next lines index into the vector.
  ASSERT_EQ(lines.size(), 3u) << table.out;
  const auto id_column = lines[0].find("ID");
  EXPECT_EQ(id_column, 34u) << table.out;  // the longest namespace and two spaces
  // Cutting the short namespace's row at the header's column shows that "legacy/portal" was padded
  // to the same width: 13 characters and 21 spaces reach column 34.
  EXPECT_EQ(lines[1].substr(id_column, 10), "0x0E000018") << table.out;
  EXPECT_TRUE(lines[2].starts_with(long_namespace + "  0x4D4F544B 0xFFFFFF01        104 ")) << table.out;
}

// Raw bytes go to a terminal only when asked for with -o -; script(1) gives the command one.
TEST_F(CliTest, ExtractWritesToATerminalOnlyWithDashO) {
  write_portal();
  // Only the exit status is looked at, since the archive is just the second input for the loop
  // below, which asks the same thing of both extract commands.
  ASSERT_EQ(run(fmt::format("archive build {} {} --id 0x0E000018", path("portal.dat"), path("xp.swa"))).code, 0);
  // `run` captures the streams, so the command under it does not see a terminal. Here script(1)
  // starts the command on a pseudo-terminal and passes on its exit status (-e), its typescript
  // goes to /dev/null and its own output is redirected to a file that can be read back. The
  // terminal joins stdout and stderr, hence the empty third field of the outcome.
  const auto on_terminal = [&](const std::string& args) {
    const auto out = dir.file("terminal.txt");
    const std::string command =
        fmt::format("script -qec \"'{}' {}\" /dev/null >'{}' 2>&1", SORRELWICK_EXE, args, out.string());
    // Two layers of quotes: the double ones hold the whole command for script's -c option and the
    // single ones protect the executable's path in the inner shell. The arguments are bare in that
    // inner shell, so they must not contain quotes or spaces of their own.
    const int status = std::system(command.c_str());
    // The status from std::system is encoded and has to be unpacked. A shell that did not exit
    // normally gives -1, which equals neither of the two codes expected below.
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, fixtures::read_text(out), ""};
  };
  for (const auto& args : {fmt::format("dat extract {} 0x0E000018", path("portal.dat")),
                           fmt::format("archive extract {} 0x0E000018", path("xp.swa"))}) {
    const auto refused = on_terminal(args);
    EXPECT_EQ(refused.code, kUsageError) << args << "\n" << refused.out;
    // Searched for and not compared whole, because a terminal turns each line end into a carriage
    // return and a line feed, so the captured text is not byte for byte what the command wrote.
    EXPECT_NE(refused.out.find("sorrelwick: not writing raw bytes to a terminal: give -o FILE, or -o - to write them "
                               "anyway"),
              std::string::npos)
        << refused.out;
    // The same command with an explicit "-o -" must succeed, which shows that the refusal hangs on
    // the missing option and not on the record. The redirection truncates terminal.txt on each
    // call, so nothing from the refused run is left in it.
    EXPECT_EQ(on_terminal(args + " -o -").code, kSuccess) << args;
  }
}

// The legacy counterpart of the archive test. Records have no namespace here, so --all writes the
// files straight into the directory as 01000007.bin and not into a folder. The six lines of the
// listing are a header and five records.
TEST_F(CliTest, ListAndExtractALegacyFile) {
  write_portal();
  auto listed = run("dat list " + path("portal.dat"));
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 6) << listed.out;
  EXPECT_NE(listed.out.find("0x0E000004 0x0000000E       "), std::string::npos) << listed.out;
  auto one = run(fmt::format("dat extract {} 0x0E000004", path("portal.dat")));
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, std::string(skills.begin(), skills.end())) << "decompressed";
  auto all = run(fmt::format("dat extract {} --all {}", path("portal.dat"), path("records")));
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(fixtures::read_text(dir.file("records/01000007.bin")), std::string(300, '\7'));
}

// Checks the complete text of each message, so a reworded error has to be changed here too.
// Several rows feed a file of the wrong kind to a command, and the hint in the expected text
// depends on the command: `dat list` points to another subcommand, while `replay` points to its
// other option.
TEST_F(CliTest, FailuresPrintOneLineAndExitNonZero) {
  write_portal();
  fixtures::write_file(dir.file("short.bin"), Bytes{1, 2, 3});  // not a motion kinematics asset
  dat::SwaWriter archive;                     // an archive where a legacy file is due
  // The contents are valid, so the file is refused for being an archive and not for being damaged.
  ASSERT_TRUE(archive.add("legacy/portal", 0x0E000004, 14, skills));
  ASSERT_TRUE(std::move(archive).write(dir.file("assets.swa")));
  // The portal's tables without the motion kinematics asset.
  ASSERT_EQ(run(fmt::format("archive build {} {} --range 0x0E000000-0x0EFFFFFF", path("portal.dat"), path("tables.swa")))
                .code,
            0);
  // Nothing in the test creates this file. The same path appears in rows for different commands,
  // whose texts differ: the data file reader adds "(os error 2)", while the session reader says
  // "cannot open".
  const std::string absent = path("absent.dat");
  // `code` has a default, so a row gives it only when it expects a usage error instead of a failed
  // operation.
  const struct {
    std::string args;
    std::string error;
    int code = kFailed;
  } cases[] = {
      {"dat list " + absent, "sorrelwick: Failed to open file at " + absent + ": No such file or directory (os error 2)\n"},
      {"archive list " + path("portal.dat"),
       "sorrelwick: " + path("portal.dat") +
           ": not an asset archive (it is a legacy data file; use `sorrelwick dat list`)\n"},
      {"archive build " + path("portal.dat") + " " + path("x.swa") + " --id 0x0E000005",
       "sorrelwick: " + path("portal.dat") + ": no record 0x0E000005\n"},
      {"archive build " + path("portal.dat") + " " + path("x.swa") + " --range 9-1",
       "sorrelwick: '9-1' is not an id range FIRST-LAST with FIRST <= LAST (see --help)\n", kUsageError},
      {"archive build " + path("portal.dat") + " " + path("x.swa") + " -m " + path("short.bin"),
       "sorrelwick: " + path("short.bin") +
           ": Binary read error: failed to fill whole buffer; While parsing field 'magic' in MotionKinematics\n"},
      {"dat extract " + path("portal.dat"), "sorrelwick: give either a record id or --all DIR (see --help)\n",
       kUsageError},
      {"replay " + absent, "sorrelwick: cannot open " + absent + ": No such file or directory\n"},
      {"dat list " + path("assets.swa"),
       "sorrelwick: " + path("assets.swa") +
           ": not a legacy data file (it is an asset archive; use `sorrelwick archive list`)\n"},
      {"replay " + dir.path().string(), "sorrelwick: cannot read " + dir.path().string() + ": Is a directory\n"},
      {"replay --dat " + absent + " -",
       "sorrelwick: Failed to open file at " + absent + ": No such file or directory (os error 2)\n"},
      {"replay --archive " + path("portal.dat") + " -",
       "sorrelwick: " + path("portal.dat") + ": not an asset archive (it is a legacy data file; give it with --dat)\n"},
      {"replay --dat " + path("assets.swa") + " -",
       "sorrelwick: " + path("assets.swa") +
           ": not a legacy data file (it is an asset archive; give it with --archive)\n"},
      {"replay --archive " + path("tables.swa") + " -",
       "sorrelwick: " + path("tables.swa") +
           ": missing record MotionKinematics 0x4D4F544B in sorrelwick/core; build the archive again with `sorrelwick "
           "archive build DAT ARCHIVE --motion-kinematics FILE`, FILE written by `sorrelwick kinematics build`\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    // Equality covers the "one line" of the test's name: the expected strings hold a single line
    // end, at their end, so extra output on stderr would fail.
    EXPECT_EQ(r.err, c.error) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // Three rows name x.swa as their output, and each fails for a different reason: an id that is
  // not in the file, a reversed range and an unreadable motion asset. One check after the loop
  // covers the three.
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.swa"))) << "no archive is left behind by a failed build";
}

// The statuses of the README's table: 0 success, 1 a failed operation, 2 a usage error; --help
// and --version succeed, printing on stdout.
TEST_F(CliTest, ExitStatusesFollowTheReadmeTable) {
  // The listing row is the one that needs portal.dat to succeed; the row with "nine" names it too,
  // so that the bad id is the single thing wrong with that command.
  write_portal();
  const struct {
    std::string args;
    int code;
    std::string out_starts;  // on stdout; a usage error prints one line on stderr instead
  } cases[] = {
      {"--version", kSuccess, "sorrelwick " + std::string(kVersion) + "\n"},
      {"--help", kSuccess, "Sorrelwick: the client-side world model"},
      {"dat --help", kSuccess, "List and extract the records"},
      {"--list --filter 'geometry/*'", kSuccess, "geometry/"},
      {"dat list " + path("portal.dat"), kSuccess, "ID "},
      {"dat list " + path("absent.dat"), kFailed, ""},
      {"--filter 'geometry/*' --jobs 0", kUsageError, ""},
      {"--no-such-option", kUsageError, ""},
      {"archive frobnicate", kUsageError, ""},
      {"dat list", kUsageError, ""},
      {"dat extract " + path("portal.dat") + " nine", kUsageError, ""},
      {"archive list a b", kUsageError, ""},
      {"sky --time 1.5", kUsageError, ""},
      {"sky --svg - --png -", kUsageError, ""},
      {"sky --date 360 10", kUsageError, ""},
      {"--filter 'no-such-subsystem/*'", kUsageError, ""},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    // An empty `out_starts` matches whatever was printed, so for the failing rows this line checks
    // nothing. Usage errors get their stricter check of an empty stdout just below.
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << c.args << "\n" << r.out.substr(0, 200);
    if (c.code == kUsageError) {
      EXPECT_EQ(r.out, "") << c.args;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << "\n" << r.err;
      // Together with the count of line ends, this fixes the shape of a usage error: one line, the
      // program's name in front and the pointer to --help at the end. The wording between them
      // belongs to the next test.
      EXPECT_TRUE(r.err.starts_with("sorrelwick: ") && r.err.ends_with(" (see --help)\n")) << c.args << "\n" << r.err;
    }
  }
}

// A usage error names the argument at fault, whatever else is wrong on the line (a missing file
// comes second), and values are checked against what they stand for (a date against the calendar).
TEST_F(CliTest, UsageErrorsBlameTheirArgument) {
  // The file does not exist, and the rows that use it also contain a faulty argument. The expected
  // error names the argument, so arguments must be checked before files are opened. The id
  // 0x1FFFFFFFF among them has nine digits and needs 33 bits, one more than an id holds.
  const std::string absent = path("absent.swa");
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"--filter 'nothing/*'", "no scenario matches the filter 'nothing/*'"},
      {"--filter 'a/*' --filter 'b/*'", "no scenario matches the filters 'a/*', 'b/*'"},
      {"sky --date 360 10",
       "--date 360 10: day 360 is not in the year of the sample region, whose days are 0 to 359"},
      {"sky --date 99999 10 --time 0.5",
       "--date 99999 10: day 99999 is not in the year of the sample region, whose days are 0 to 359"},
      {"sky --svg - --png - --region " + absent, "--svg and --png cannot both write to stdout"},
      {"archive extract " + absent + " nine", "'nine' is not a record id (decimal, or hexadecimal with 0x)"},
      {"dat extract " + absent + " 0x1FFFFFFFF", "'0x1FFFFFFFF' is not a record id (decimal, or hexadecimal with 0x)"},
      {"replay --jobs 2 -", "--jobs is an option of the scenario run, not of a subcommand"},
      {"view --filter 'a/*' -", "--filter is an option of the scenario run, not of a subcommand"},
      {"replay --log-level loud -", "--log-level: loud not in {trace,debug,info,warn,error,critical}"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, kUsageError) << c.args;
    // The rows leave out the prefix and the closing "(see --help)", which are added here once for
    // the whole table.
    EXPECT_EQ(r.err, "sorrelwick: " + c.error + " (see --help)\n") << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // The last day of the year is a day of it.
  EXPECT_EQ(run("sky --date 359 10 --time 0.5").code, kSuccess);
  // The executable's own options are taken after a subcommand too, not blamed on its arguments.
  const std::string session = std::string(SORRELWICK_SOURCE_ROOT) + "/tests/data/replay/fight.input.jsonl";
  // Run without the option first, as the reference for the run with it.
  const auto plain = run("replay " + session);
  const auto logged = run("replay --log-level debug " + session);
  ASSERT_EQ(logged.code, kSuccess) << logged.err;
  // The replay's result goes to stdout, so equal output shows two things: the option was accepted
  // after the subcommand, and the debug log did not end up among the results.
  EXPECT_EQ(logged.out, plain.out);
}

// The list is kept by hand: a new subcommand is covered once its name is added here. Help counts
// as success and goes to stdout, so the text is looked for there and not on stderr.
TEST_F(CliTest, EverySubcommandHasHelp) {
  for (const char* args : {"archive --help", "archive build --help", "archive list --help", "archive extract --help",
                           "dat --help", "dat list --help", "dat extract --help", "kinematics --help",
                           "kinematics build --help", "sky --help", "replay --help", "view --help"}) {
    const auto r = run(args);
    EXPECT_EQ(r.code, 0) << args;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << args;
  }
}

// The tables of a data file reach the replayed world: the spell table names a learned spell,
// which the synthetic world cannot.
TEST_F(CliTest, ReplayLoadsTheTablesOfADataFile) {
  write_portal();
  const std::string session =
      "{\"format\":\"sorrelwick-replay\",\"version\":1}\n"
      "{\"seed_player\":{\"guid\":\"0x50000001\",\"name\":\"Ann\"}}\n"
      "{\"kind\":\"MagicAddSpell\",\"recipient\":\"0x50000001\",\"spell_id\":1}\n";
  fixtures::write_file(dir.file("session.jsonl"), Bytes(session.begin(), session.end()));
  // The run without a data file is the control: the event is the same apart from the name, which
  // is null.
  const auto synthetic = run("replay " + path("session.jsonl"));
  EXPECT_EQ(synthetic.code, 0) << synthetic.err;
  EXPECT_NE(synthetic.out.find("\"line\":3,\"kind\":\"SpellLearned\",\"spell_ids\":[1],\"spell_name\":null"),
            std::string::npos)
      << synthetic.out;
  const auto loaded = run("replay --dat " + path("portal.dat") + " " + path("session.jsonl"));
  EXPECT_EQ(loaded.code, 0) << loaded.err;
  // The needle stops right after the opening quote of the name. It accepts whatever name the
  // sample table gives the spell, but not null.
  EXPECT_NE(loaded.out.find("\"line\":3,\"kind\":\"SpellLearned\",\"spell_ids\":[1],\"spell_name\":\""),
            std::string::npos)
      << loaded.out;
}

// `view` reads a session as `replay` does: a session `replay` refuses gives the same one line on
// stderr and the same status, and no page: whatever was at the page's path stays as it was.
TEST_F(CliTest, ViewFailsAsReplayDoesAndLeavesThePageAlone) {
  write_portal();
  ASSERT_EQ(run(fmt::format("archive build {} {} --range 0x0E000000-0x0EFFFFFF", path("portal.dat"), path("tables.swa")))
                .code,
            0);
  // Version 2 and not the 1 of the test above. The rows that start with this header are faulty
  // after it, so a refusal at the header would hide what they are meant to test.
  const std::string header = "{\"format\":\"sorrelwick-replay\",\"version\":2}\n";
  // One defect per session, named by its file. The last has a single line of 1048576 digits and
  // ten more characters, 1048586 bytes, so it is longer than 2^20 bytes. The test does not spell
  // out the messages; it requires that `view` gives the same as `replay`.
  const struct {
    std::string name;
    std::string text;
  } sessions[] = {
      {"no_header.jsonl", "{\"tick\":null}\n"},
      {"bad_json.jsonl", header + "{\"clock\":100.0}\n{\"kind\":\"ObjectDelete\",\"guid\":\n"},
      {"unknown_key.jsonl", header + "{\"clock\":100.0,\"extra\":1}\n"},
      {"wrong_type.jsonl", header + "{\"step\":\"fast\"}\n"},
      {"second_header.jsonl", header + header},
      {"too_long.jsonl", header + "{\"clock\":" + std::string(std::size_t{1} << 20, '1') + "}\n"},
  };
  for (const auto& s : sessions) fixtures::write_file(dir.file(s.name.c_str()), Bytes(s.text.begin(), s.text.end()));
  std::vector<std::string> inputs;
  for (const auto& s : sessions) inputs.push_back(path(s.name.c_str()));
  // From here on the fault lies outside the session's text: a file that is absent, a directory in
  // place of a file, a data file that is absent, a legacy file given as an archive, and an archive
  // without the motion kinematics asset.
  inputs.push_back(path("absent.jsonl"));
  inputs.push_back(dir.path().string());
  inputs.push_back("--dat " + path("absent.dat") + " " + path("no_header.jsonl"));
  inputs.push_back("--archive " + path("portal.dat") + " " + path("no_header.jsonl"));
  inputs.push_back("--archive " + path("tables.swa") + " " + path("no_header.jsonl"));
  const std::string page = path("page.html");
  for (const auto& args : inputs) {
    // Written anew for each input, so that a page left by one round cannot hide or cause a failure
    // in the next.
    fixtures::write_file(page, Bytes{'o', 'l', 'd'});
    const auto replayed = run("replay " + args);
    const auto viewed = run("view " + args + " -o " + page);
    EXPECT_EQ(viewed.code, kFailed) << args;
    EXPECT_EQ(viewed.code, replayed.code) << args;
    EXPECT_EQ(viewed.err, replayed.err) << args;
    EXPECT_EQ(std::count(viewed.err.begin(), viewed.err.end(), '\n'), 1) << viewed.err;
    EXPECT_EQ(viewed.out, "") << args;
    // Checks the old content and not just that the file exists: a command that opened the page for
    // writing before it read the session would leave it empty.
    EXPECT_EQ(fixtures::read_text(page), "old") << args;
  }
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  // Counts what may be there: the six sessions, portal.dat, tables.swa, page.html and the two
  // captured streams, 11 entries in all. A test file added above has to be added to the 5.
  EXPECT_EQ(entries, static_cast<long>(std::size(sessions)) + 5) << "no temporary page is left behind";
  // The two options exclude each other, and this is a usage error even though neither file exists:
  // the options are judged before the files.
  EXPECT_EQ(run("view --archive a.swa --dat b.dat " + path("no_header.jsonl")).code, kUsageError);
}

// The page of a session: one self-contained file (no address outside it), its data readable
// back, from a file or from standard input, and the same bytes every time.
TEST_F(CliTest, ViewWritesOneSelfContainedPage) {
  const std::string session = std::string(SORRELWICK_SOURCE_ROOT) + "/tests/data/replay/fight.input.jsonl";
  ASSERT_EQ(run("view " + session + " -o " + path("a.html")).code, 0);
  // The redirection is part of the argument string, so the runner has to pass it through a shell.
  // "-" as the session means standard input.
  ASSERT_EQ(run("view - -o " + path("b.html") + " <" + session).code, 0);
  const std::string page = fixtures::read_text(path("a.html"));
  EXPECT_TRUE(page.starts_with("<!-- SPDX-License-Identifier: MIT -->\n<!DOCTYPE html>")) << page.substr(0, 60);
  // Markers of content loaded from elsewhere. The search covers the whole page, its data included,
  // so a session whose object names contain such text could not be used here.
  for (const char* outside : {"http:", "https:", "//cdn", "src=", "@import", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  const auto data = page_data(page);
  EXPECT_EQ(data["lines"], 16);
  EXPECT_EQ(data["source"], "fight.input.jsonl");
  EXPECT_EQ(data["summary"]["entities"], 1);
  // Two objects against the one entity in the summary above: the wolf is swept on the session's
  // last line, 16, so it is gone from the final world, but the page keeps it with its history.
  EXPECT_EQ(data["objects"].size(), 2u);
  EXPECT_EQ(data["objects"][1]["name"], "Grey Wolf");
  EXPECT_EQ(data["objects"][1]["kind"], "creature");
  EXPECT_EQ(data["objects"][0]["kind"], "player");
  const auto& history = data["objects"][1]["history"];
  // Each history entry is a pair of the session's line and a text. The size is asserted first
  // because the entries are then read by index; the first entry's text is left open.
  ASSERT_EQ(history.size(), 3u) << history;
  EXPECT_EQ(history[1], nlohmann::json::parse(R"([14,"deleted by the server; kept until the next sweep"])"));
  EXPECT_EQ(history[2], nlohmann::json::parse(R"([16,"swept: the server had deleted it"])"));
  // An object out of sight is forgotten at its deadline, and its history says so.
  ASSERT_EQ(run("view " + std::string(SORRELWICK_SOURCE_ROOT) + "/tests/data/replay/sweep.input.jsonl -o " +
                path("sweep.html"))
                .code,
            0);
  const auto sweep = page_data(fixtures::read_text(path("sweep.html")));
  // Looked up by name, so the test does not depend on where the object stands in the page's list.
  // The ASSERT below must come before the iterator is used.
  const auto far = std::find_if(sweep["objects"].begin(), sweep["objects"].end(),
                                [](const auto& o) { return o["name"] == "Far Rat 1"; });
  ASSERT_NE(far, sweep["objects"].end());
  // The raw strings need the delimiter x: the text contains a parenthesis followed by a quote,
  // after "125 s", which would end a plain raw string there. The two literals are joined by the
  // compiler into one JSON array of three entries.
  const auto forgotten = nlohmann::json::parse(
      R"x([[16,"created"], [20,"out of sight: forgotten at clock 125 s unless seen again"],)x"
      R"x( [24,"swept: out of sight past its deadline (clock 125 s)"]])x");
  EXPECT_EQ((*far)["history"], forgotten);

  // The page from stdin differs only in the source's name.
  std::string piped = fixtures::read_text(path("b.html"));
  // Swapping in the file's name makes the pages comparable as a whole. After that, equality shows
  // both that the source is the one difference and that two runs give the same bytes.
  const auto at = piped.find("\"source\":\"stdin\"");
  ASSERT_NE(at, std::string::npos);
  piped.replace(at, std::string_view("\"source\":\"stdin\"").size(), "\"source\":\"fight.input.jsonl\"");
  EXPECT_EQ(piped, page);
}

// With a data file, the page plots the light of its region's sky at each clock the session sets,
// over the session's own span and on the lines the other plots share; without one it says why
// there is no plot.
TEST_F(CliTest, ViewPlotsTheSkyOfTheDataFilesRegion) {
  write_portal();
  const std::string session = std::string(SORRELWICK_SOURCE_ROOT) + "/tests/data/replay/fight.input.jsonl";
  // Writes to the same page.html on each call and returns the parsed data, so a later call does
  // not disturb an earlier result. It uses EXPECT because the fatal ASSERT macros return without a
  // value and cannot stand in a lambda that returns one.
  const auto data_of = [&](const std::string& args) {
    const auto r = run("view " + args + " " + session + " -o " + path("page.html"));
    EXPECT_EQ(r.code, 0) << r.err;
    return page_data(fixtures::read_text(path("page.html")));
  };
  const auto with = data_of("--dat " + path("portal.dat"));
  ASSERT_TRUE(with["sky"].is_object()) << with["sky_note"];
  EXPECT_EQ(with["sky"]["region"], dat::sample_region().region_name);
  // [line, clock, time of day, direct, ambient] at the session's clock lines: 100 s at line 3,
  // 102 s at line 15.
  const auto& samples = with["sky"]["samples"];
  // One sample for each clock line. This has to hold before the loop, which reads both lists with
  // the same index.
  ASSERT_EQ(samples.size(), with["clock"].size()) << samples;
  ASSERT_EQ(samples.size(), 2u) << samples;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i][0], with["clock"][i][0]);
    EXPECT_EQ(samples[i][1], with["clock"][i][1]);
    // The time of day is a fraction of the day from 0 up to but not including 1: midnight is 0 and
    // does not appear as 1.
    EXPECT_GE(samples[i][2].get<double>(), 0.0);
    EXPECT_LT(samples[i][2].get<double>(), 1.0);
  }
  EXPECT_EQ(samples[0][0], 3);
  EXPECT_EQ(samples[1][0], 15);
  // Two seconds of a game day apart: the time of day moves on by 2 s over the day's length (the
  // calendar works in single precision).
  const double day = with["sky"]["day_length"].get<double>();
  // The plain difference works because both samples fall on the same day; across midnight it would
  // be close to -1. The tolerance leaves room for single precision, whose steps just below 1 are
  // about 6e-8.
  EXPECT_NEAR(samples[1][2].get<double>() - samples[0][2].get<double>(), 2.0 / day, 1e-6);
  // The same session without a data option. The data holds an explicit null for the sky and a note
  // with the reason, so the two cases can be told apart from a page that failed to write either.
  const auto without = data_of("");
  EXPECT_TRUE(without["sky"].is_null());
  EXPECT_EQ(without["sky_note"], "no region: give --archive or --dat for the sky's light");
}

// The third row guards the edge of the rule: U+2028 and U+2029 are escaped, while U+202A, which
// shares their first two bytes E2 80, must pass unchanged. An escape that looked at the leading
// bytes alone would fail it.
TEST(ViewPage, ScriptDataIsEscapedSoNoTextCanEndItsElement) {
  const struct {
    std::string_view json;
    std::string_view escaped;
  } cases[] = {
      {R"(["</script><script>x</script>"])", R"(["\u003c/script\u003e\u003cscript\u003ex\u003c/script\u003e"])"},
      {R"(["<!--","a&b"])", R"(["\u003c!--","a\u0026b"])"},
      {"[\"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA\"]", "[\"\\u2028\\u2029\xE2\x80\xAA\"]"},
      {R"({"plain":1})", R"({"plain":1})"},
  };
  for (const auto& c : cases) {
    const auto escaped = escape_for_script(c.json);
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_EQ(nlohmann::json::parse(escaped), nlohmann::json::parse(c.json)) << "reads back to the same value";
  }
}

// Every field of the asset, in each form the description allows.
constexpr const char* kKinematicsJson = R"({
  "magic": "0x4D4F544B",
  "version": 7,
  "setup_defaults": { "0x02000001": "0x09000001", "33554434": 150994946 },
  "tables": [
    { "motion_table_id": "0x09000001", "default_style": "0x8000003D",
      "cycles": [
        { "motion": "0x45000005", "velocity": [0, 3.12, 0] },
        { "style": 61, "motion": "0x6500000D", "omega": [0, 0, -1.5] },
        { "key": "0x003D0007", "velocity": [0, 11.7, 0], "omega": null },
        { "style": "0x80000041", "motion": "0x6500000E", "velocity": [1, 2, 3], "omega": [-4, 5e-3, 6] },
        { "key": 1 }
      ] },
    { "motion_table_id": 150994946, "default_style": 0 }
  ]
})";

// The same asset as `kKinematicsJson`, built by hand, so a change to one needs the same change to
// the other. The JSON mixes notations on purpose of coverage: 33554434 is 0x02000002 and 150994946
// is 0x09000002, so both maps end up with two neighbouring ids.
dat::MotionKinematics expected_kinematics() {
  dat::MotionKinematics k;
  k.version = 7;
  k.setup_defaults = {{0x02000001, 0x09000001}, {0x02000002, 0x09000002}};
  dat::MotionKinematicsTable walk(0x09000001, 0x8000003D);
  // The JSON gives no style for this cycle, so it takes the table's default style, 0x8000003D.
  walk.insert_cycle_kinematics(0x8000003D, 0x45000005, {common::Vector3{0.0f, 3.12f, 0.0f}, std::nullopt});
  walk.insert_cycle_kinematics(61, 0x6500000D, {std::nullopt, common::Vector3{0.0f, 0.0f, -1.5f}});
  // Given by its finished key in the JSON, so it goes into the map directly and not through the
  // style and motion. The null "omega" there means the same as leaving it out: no value, which
  // differs from a zero vector.
  walk.cycles.emplace(0x003D0007, dat::MotionCommandKinematics{common::Vector3{0.0f, 11.7f, 0.0f}, std::nullopt});
  walk.insert_cycle_kinematics(0x80000041, 0x6500000E,
                               {common::Vector3{1.0f, 2.0f, 3.0f}, common::Vector3{-4.0f, 5e-3f, 6.0f}});
  // A cycle with neither velocity nor omega is still an entry: it counts among the five cycles
  // that the build reports.
  walk.cycles.emplace(1, dat::MotionCommandKinematics{});
  k.tables.emplace(0x09000001, std::move(walk));
  k.tables.emplace(0x09000002, dat::MotionKinematicsTable(0x09000002, 0));
  return k;
}

TEST_F(CliTest, KinematicsBuildWritesAnAssetThatArchivesAndBootstraps) {
  std::ofstream(dir.file("human.json")) << kKinematicsJson;
  const auto built = run(fmt::format("kinematics build {} {}", path("human.json"), path("human.motk")));
  ASSERT_EQ(built.code, 0) << built.err;
  // The path and the full line are compared, so the counts cover both tables, the one without
  // cycles included.
  EXPECT_EQ(built.out, path("human.motk") + ": 2 setup defaults, 2 motion tables, 5 cycles (141 bytes)\n");

  const auto text = fixtures::read_text(dir.file("human.motk"));
  const Bytes bytes(text.begin(), text.end());
  // The reader works on a span over `bytes`, so the vector must outlive it. Reading the file back
  // checks the contents, the remaining count of zero that nothing follows them, and the last
  // comparison that the layout matches the library's writer.
  dat::BinaryReader in{std::span<const std::uint8_t>(bytes)};
  const auto asset = dat::MotionKinematics::read(in);
  ASSERT_TRUE(asset) << asset.error().to_string();
  EXPECT_EQ(*asset, expected_kinematics());
  EXPECT_EQ(in.remaining(), 0u);
  dat::BinaryWriter w;
  expected_kinematics().write(w);
  EXPECT_EQ(bytes, w.bytes()) << "the same bytes as the asset written in code";

  // The asset goes into an archive beside the tables, and a world bootstraps from it.
  write_portal();
  const auto archived = run(fmt::format("archive build {} {} --range 0x0E000000-0x0EFFFFFF -m {}", path("portal.dat"),
                                        path("assets.swa"), path("human.motk")));
  ASSERT_EQ(archived.code, 0) << archived.err;
  const auto reader = dat::SwaReader::open(dir.file("assets.swa"));
  ASSERT_TRUE(reader) << reader.error().to_string();
  // Takes the already opened reader, which shows that the file the command wrote is enough to
  // start from, without the legacy file it was built from.
  const auto bootstrap = world::bootstrap::bootstrap_from_archive(*reader);
  ASSERT_TRUE(bootstrap) << bootstrap.error().to_string();
  EXPECT_EQ(*bootstrap->motion_kinematics, expected_kinematics());
  // Finds the cycle through its table, style and motion. The JSON named no style for it, so this
  // also shows that the default style was filled in when the asset was built.
  ASSERT_NE(bootstrap->motion_kinematics->cycle_kinematics(0x09000001, 0x8000003D, 0x45000005), nullptr);
}

// A data-file error names the file and what was asked of it in plain words; the library's text
// stays where it says more than that (a file of neither kind).
TEST_F(CliTest, DataFileErrorsNameTheFileAndWhatWasAsked) {
  const auto files = fixtures::write_sample_data(dir.path());
  const std::string legacy = files.legacy.string(), archive = files.archive.string();
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before a command reads it. The file is valid JSON but no data file, which makes it the
  // "neither kind" of the last rows.
  std::ofstream(dir.file("human.json")) << kKinematicsJson;
  const std::string json = path("human.json");
  ASSERT_TRUE(std::move(dat::SwaWriter{}).write(dir.file("empty.swa")));
  const std::string out = path("out.bin");
  // The list of namespaces in the message depends on what was wrong: an unknown namespace gets the
  // names the archive does hold, an empty archive says that it has no entries, and a wrong id in
  // an existing namespace gets neither.
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {fmt::format("archive extract {} 0x0E000004 -n nope/ns -o {}", archive, out),
       archive + ": no entry 0x0E000004 in namespace \"nope/ns\" (the archive holds legacy/portal, sorrelwick/core)"},
      {fmt::format("archive extract {} 0x0E000099 -o {}", archive, out),
       archive + ": no entry 0x0E000099 in namespace \"legacy/portal\""},
      {fmt::format("archive extract {} 0x0E000004 -o {}", path("empty.swa"), out),
       path("empty.swa") + ": no entry 0x0E000004 in namespace \"legacy/portal\" (the archive holds no entries)"},
      {fmt::format("archive extract {} 0x0E000004 -o {}", legacy, out),
       legacy + ": not an asset archive (it is a legacy data file; use `sorrelwick dat extract`)"},
      {fmt::format("dat extract {} 0x0E000099 -o {}", legacy, out), legacy + ": no record 0x0E000099"},
      {"sky --region " + archive, archive + ": no entry 0x13000000 in namespace \"legacy/portal\""},
      {fmt::format("dat extract {} 0x0E000004 -o {}", archive, out),
       archive + ": not a legacy data file (it is an asset archive; use `sorrelwick archive extract`)"},
      {"dat list " + json,
       json + ": not a legacy data file or an asset archive (IO error: failed to fill whole buffer)"},
      {"archive list " + json,
       json + ": not a legacy data file or an asset archive (Invalid magic for format: SWA)"},
      {"sky --region " + json,
       json + ": not a legacy data file or an asset archive (IO error: failed to fill whole buffer)"},
      {"replay --dat " + json + " -",
       json + ": not a legacy data file or an asset archive (IO error: failed to fill whole buffer)"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, kFailed) << c.args;
    EXPECT_EQ(r.err, "sorrelwick: " + c.error + "\n") << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // The failing extracts share this output path, so one check after the loop covers them.
  EXPECT_FALSE(std::filesystem::exists(out)) << "no output is left behind by a failed extract";
}

// Every subcommand that writes a file says in one line what it wrote, and --quiet silences that
// line (and only that: the file is the same).
TEST_F(CliTest, WritersSummariseInOneLineUnlessQuiet) {
  const auto files = fixtures::write_sample_data(dir.path());
  const std::string legacy = files.legacy.string(), archive = files.archive.string();
  std::ofstream(dir.file("empty.json")) << "{}";
  const std::string session = std::string(SORRELWICK_SOURCE_ROOT) + "/tests/data/replay/fight.input.jsonl";
  // `args` is itself a format string with one place for the target. Rows that pass through
  // fmt::format write it as {{}}, which comes out as {}; the two sky rows are plain strings and
  // write {} directly. With the wrong one of the two, the target would be missing or put in too
  // early.
  const struct {
    std::string args;
    const char* file;
    std::string line;  // the summary, after "<file>: "
  } cases[] = {
      {fmt::format("archive build {} {{}} --id 0x0E000004", legacy), "one.swa", "1 record (520 bytes)"},
      {fmt::format("archive extract {} 0x0E000018 -o {{}}", archive), "xp.bin",
       "entry legacy/portal 0x0E000018 (6632 bytes)"},
      {fmt::format("archive extract {} 0x4D4F544B -n sorrelwick/core -o {{}}", archive), "core.bin",
       "entry sorrelwick/core 0x4D4F544B (16 bytes)"},
      {fmt::format("archive extract {} --all {{}}", archive), "entries", "4 entries"},
      {fmt::format("dat extract {} 0x0E000004 -o {{}}", legacy), "skills.bin", "record 0x0E000004 (520 bytes)"},
      {fmt::format("dat extract {} --all {{}}", legacy), "records", "3 records"},
      {fmt::format("kinematics build {} {{}}", path("empty.json")), "empty.motk",
       "0 setup defaults, 0 motion tables, 0 cycles (16 bytes)"},
      {"sky --steps 4 --date 3 10 --svg {}", "day.svg", "the day of the sample region in 4 steps as SVG"},
      {"sky --steps 4 --date 3 10 --png {}", "day.png", "the day of the sample region in 4 steps as PNG"},
      {fmt::format("view {} -o {{}}", session), "fight.html", "the page of " + session + ", 16 lines and 19 events"},
  };
  for (const auto& c : cases) {
    const std::string target = path(c.file);
    // The format is known only at run time, so it goes through vformat and not through
    // fmt::format, which checks its string at compile time. The target is a named variable because
    // the argument store refers to it.
    const auto r = run(fmt::vformat(c.args, fmt::make_format_args(target)));
    ASSERT_EQ(r.code, kSuccess) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.out.starts_with(target + ": " + c.line)) << c.args << "\n" << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << "\n" << r.out;
    EXPECT_EQ(r.err, "") << c.args;
    ASSERT_TRUE(std::filesystem::exists(target)) << c.args;
    // A directory is not compared by content; its text stands in as empty, and the comparison
    // below is skipped for it. For those rows the test shows that the quiet run makes the
    // directory again.
    const auto before = std::filesystem::is_directory(target) ? "" : fixtures::read_text(target);
    // Without this removal the checks after the quiet run would be met by the first run's output.
    std::filesystem::remove_all(target);
    const auto quiet = run(fmt::vformat(c.args, fmt::make_format_args(target)) + " --quiet");
    ASSERT_EQ(quiet.code, kSuccess) << c.args << "\n" << quiet.err;
    EXPECT_EQ(quiet.out, "") << c.args;
    ASSERT_TRUE(std::filesystem::exists(target)) << c.args;
    if (!std::filesystem::is_directory(target)) {
      EXPECT_EQ(fixtures::read_text(target), before) << c.args;
    }
  }
  // Output on stdout is the output itself: no line joins it.
  const auto page = run(fmt::format("view {} -o -", session));
  ASSERT_EQ(page.code, kSuccess);
  EXPECT_TRUE(page.out.ends_with("</html>\n")) << page.out.substr(page.out.size() - 100);
  // One picture goes to stdout and the other to a file. A summary for the PNG after the SVG would
  // break the picture on stdout, so the output must still end with the closing tag.
  const auto svg = run("sky --steps 4 --svg - --png " + path("day2.png"));
  ASSERT_EQ(svg.code, kSuccess);
  EXPECT_TRUE(svg.out.ends_with("</svg>\n")) << svg.out.substr(svg.out.size() - 100);
}

// An empty object is accepted, with each key left at its default, and gives the bytes of a newly
// made asset. With "-" as the output those bytes are the whole of stdout, so even one added line
// would change the size of 16.
TEST_F(CliTest, KinematicsBuildOfEmptyJsonIsTheEmptyAsset) {
  std::ofstream(dir.file("empty.json")) << "{}";
  const auto built = run(fmt::format("kinematics build {} -", path("empty.json")));
  ASSERT_EQ(built.code, 0) << built.err;
  dat::BinaryWriter w;
  dat::MotionKinematics::new_().write(w);
  EXPECT_EQ(built.out, std::string(w.bytes().begin(), w.bytes().end()));
  EXPECT_EQ(built.out.size(), 16u);
}

// The two faults stop the build at different stages, one while parsing the JSON and one while
// checking its fields. In the first, the text ends after 12 characters, which is why the error
// points at column 13.
TEST_F(CliTest, KinematicsBuildFailureLeavesTheOutputAlone) {
  fixtures::write_file(dir.file("old.motk"), Bytes{1, 2, 3});
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"{\"tables\": [", "invalid JSON: parse error at line 1, column 13: syntax error while parsing value - unexpected "
                         "end of input; expected '[', '{', or a literal"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 2, "cycles": [{"motion": 5, "velocity": [1, 2]}]}]})",
       "$.tables[0].cycles[0].velocity: expected an array of 3 numbers [x, y, z], got 2 elements"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir.file("bad.json")) << c.json;
    // Each fault is tried on a file that exists and on one that does not: the first must keep its
    // bytes, the second must not appear.
    for (const char* out : {"old.motk", "new.motk"}) {
      const auto r = run(fmt::format("kinematics build {} {}", path("bad.json"), path(out)));
      EXPECT_EQ(r.code, 1) << c.json;
      EXPECT_EQ(r.err, fmt::format("sorrelwick: {}: {}\n", path("bad.json"), c.error)) << c.json;
      EXPECT_EQ(r.out, "");
    }
  }
  // The expected bytes 1, 2, 3 are written as octal escapes. The checks stand after the loops, so
  // they cover the four failed runs together.
  EXPECT_EQ(fixtures::read_text(dir.file("old.motk")), std::string("\1\2\3")) << "an existing file is untouched";
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.motk")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 4)
      << "no temporary file is left behind (old.motk, bad.json and the two captured streams)";
  const auto missing = run(fmt::format("kinematics build {} {}", path("absent.json"), path("new.motk")));
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, fmt::format("sorrelwick: cannot open {}: No such file or directory\n", path("absent.json")));
}

TEST_F(CliTest, ScenarioRunWritesJunitAndSummarisesBySubsystem) {
  // The filters are given with sky first, while the summary and the report list geometry first:
  // the order comes from the names and not from the command line. A scenario is taken when one of
  // the filters matches it.
  const auto r = run(fmt::format("--jobs 2 --filter 'sky/*' --filter 'geometry/*' --junit {}", path("report.xml")));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "no live line when stdout is not a terminal";
  EXPECT_EQ(r.err, "");

  // The per-scenario lines come first, in list order; then the summary, then the closing line.
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4U);
  // Counts the leading PASS lines instead of fixing a number, so adding a scenario does not break
  // the test. A line with another result would end the count early, and the next check would then
  // fail.
  std::size_t reported = 0;
  while (reported < lines.size() && lines[reported].starts_with("PASS  ")) ++reported;
  // Four lines follow the scenarios: geometry, sky, the total and the closing line. An ASSERT,
  // since the lines after `reported` are read by index.
  ASSERT_EQ(lines.size(), reported + 4) << r.out;
  // The names are padded to one width: "geometry" has 8 characters and two spaces after it, "sky"
  // has 3 and seven, so the figures start in the same column.
  EXPECT_TRUE(lines[reported].starts_with("  geometry  ")) << lines[reported];
  EXPECT_TRUE(lines[reported + 1].starts_with("  sky       ")) << lines[reported + 1];
  EXPECT_TRUE(lines[reported + 2].starts_with(fmt::format("  total     {}/{}  ", reported, reported)))
      << lines[reported + 2];
  EXPECT_EQ(lines.back(), fmt::format("{} passed, 0 failed", reported));

  const std::string xml = fixtures::read_text(dir.file("report.xml"));
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites ")) << xml;
  // The needles include the element and its name attribute, since the word "sky" alone also occurs
  // in the names of test cases.
  const auto geometry = xml.find("<testsuite name=\"geometry\"");
  const auto sky = xml.find("<testsuite name=\"sky\"");
  EXPECT_NE(geometry, std::string::npos);
  EXPECT_LT(geometry, sky) << "suites in name order";
  EXPECT_NE(xml.find("<testcase name=\"sky/window_across_midnight\" classname=\"sky\" time=\""), std::string::npos);
  EXPECT_EQ(xml.find("<failure"), std::string::npos);
  // An empty name gives the directory itself. The report is there by now, so a leftover temporary
  // file would be found next to it.
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "no temporary file left";
  }
}

// The parent directory does not exist. The scenarios themselves pass, yet the status is 1, so a
// script that relies on the report notices that it is missing; the result of the run still reaches
// stdout.
TEST_F(CliTest, JunitFileThatCannotBeWrittenFailsTheRun) {
  const auto r = run(fmt::format("--filter 'sky/*' --junit {}", path("missing/report.xml")));
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("sorrelwick: cannot write the JUnit report: cannot create ")) << r.err;
  EXPECT_TRUE(r.out.ends_with(" passed, 0 failed\n")) << "the run is still reported";
}

// Each row has one fault, and the message starts with its place, `$` being the whole document.
// Plain keys are joined with a dot, others with brackets, as in `$.setup_defaults["0x2"]`.
// Duplicates are found by value: "2" and "0x2" are the same setup, and "0x2" counts as the first
// because it sorts before "2". A cycle with style 61 and motion 5 has the key 0x003D0005, 61 in
// the upper half and 5 in the lower, so it clashes with that key given directly.
TEST(MotionKinematicsFromJson, ErrorsNameTheJsonPath) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[]", "$: expected an object, got an array"},
      {R"({"tabels": []})",
       R"($: unknown key "tabels" (expected one of "magic", "version", "setup_defaults", "tables"))"},
      {R"({"version": -1})",
       "$.version: expected a 32-bit unsigned integer (a number, or a string in decimal or 0x hex), got -1"},
      {R"({"magic": "0x100000000"})",
       R"($.magic: expected a 32-bit unsigned integer (a number, or a string in decimal or 0x hex), got "0x100000000")"},
      {R"({"version": 1.5})",
       "$.version: expected a 32-bit unsigned integer (a number, or a string in decimal or 0x hex), got 1.5"},
      {R"({"version": true})",
       "$.version: expected a 32-bit unsigned integer (a number, or a string in decimal or 0x hex), got a boolean"},
      {R"({"setup_defaults": []})", "$.setup_defaults: expected an object, got an array"},
      {R"({"setup_defaults": {"human": 1}})",
       "$.setup_defaults.human: the key must be a setup id, a 32-bit unsigned integer in decimal or 0x hex"},
      {R"({"setup_defaults": {"0x2": null}})",
       R"($.setup_defaults["0x2"]: expected a 32-bit unsigned integer (a number, or a string in decimal or 0x hex), got null)"},
      {R"({"setup_defaults": {"2": 1, "0x2": 1}})",
       R"($.setup_defaults["2"]: setup 0x00000002 given twice (first at $.setup_defaults["0x2"]))"},
      {R"({"tables": {}})", "$.tables: expected an array, got an object"},
      {R"({"tables": [{"default_style": 1}]})", R"($.tables[0]: missing "motion_table_id")"},
      {R"({"tables": [{"motion_table_id": 1}]})", R"($.tables[0]: missing "default_style")"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 2}, {"motion_table_id": "0x1", "default_style": 3}]})",
       "$.tables[1].motion_table_id: motion table 0x00000001 given twice (first at $.tables[0])"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 2, "cycles": [{"velocity": [1, 2, 3]}]}]})",
       R"($.tables[0].cycles[0]: missing "motion" (or a cycle "key"))"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 2, "cycles": [{"key": 5, "style": 2}]}]})",
       R"($.tables[0].cycles[0]: give either "key" or "motion" (with an optional "style"), not both)"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 61, "cycles": [{"motion": 5}, {"key": "0x003D0005"}]}]})",
       "$.tables[0].cycles[1]: cycle key 0x003D0005 given twice (first at $.tables[0].cycles[0])"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 2, "cycles": [{"motion": 5, "omega": "fast"}]}]})",
       "$.tables[0].cycles[0].omega: expected an array of 3 numbers [x, y, z], got a string"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 2, "cycles": [{"motion": 5, "omega": [0, "1", 0]}]}]})",
       "$.tables[0].cycles[0].omega[1]: expected a number, got a string"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 2, "cycles": [{"motion": 5, "omega": [0, 0, -1e39]}]}]})",
       "$.tables[0].cycles[0].omega[2]: -1e+39 is not a finite 32-bit float"},
      {R"({"tables": [{"motion_table_id": 1, "default_style": 2}, {"motion_table_id": 2, "default_style": 2, "cycles": [{"motion": 1, "omega": [1, 2, 3], "omega": null}]}]})",
       R"($.tables[1].cycles[0]: key "omega" given twice)"},
      {R"({"setup_defaults": {"1": 1}, "setup_defaults": {}})", R"($: key "setup_defaults" given twice)"},
  };
  for (const auto& c : cases) {
    const auto r = motion_kinematics_from_json(c.json);
    // An ASSERT, because `error()` may be read only from a failed result.
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

// The label comes from an archive and becomes a folder name. Separators, spaces and bytes outside
// ASCII each turn into one underscore, so the two bytes of the accented letter give two. Dots may
// stay inside a longer name, as in ".._.._etc", but a label of dots alone has them replaced,
// because "." and ".." have a meaning of their own.
TEST(EntryFileName, StaysInsideTheDirectoryWhateverTheLabel) {
  const struct {
    const char* label;
    const char* path;
  } cases[] = {{"legacy/portal", "legacy_portal/0E000004.bin"},
               {"..", "__/0E000004.bin"},
               {".", "_/0E000004.bin"},
               {"../../etc", ".._.._etc/0E000004.bin"},
               {"/abs", "_abs/0E000004.bin"},
               {"a b\\c", "a_b_c/0E000004.bin"},
               {"caf\xC3\xA9", "caf__/0E000004.bin"}};
  for (const auto& c : cases) {
    const auto p = entry_file_name(c.label, 0x0E000004);
    EXPECT_EQ(p.generic_string(), c.path) << c.label;
    EXPECT_TRUE(p.is_relative()) << c.label;
    // Walks the path's components one by one: ".._.._etc" is a single component and harmless to
    // the check, whereas a component that is exactly ".." would lead out of the directory.
    for (const auto& part : p) EXPECT_NE(part, "..") << c.label;
  }
}

// The rejected forms mark the edges: 4294967296 and 0x100000000 are one past the largest id, "0x"
// has no digits, and "0E000004" lacks the prefix that would make it hexadecimal. The whole text
// must be the number, so a leading space or a trailing letter is refused too.
TEST(ParseId, AcceptsDecimalAndPrefixedHexWithinThirtyTwoBits) {
  EXPECT_EQ(parse_id("0x0E000004"), 0x0E000004u);
  EXPECT_EQ(parse_id("0XFFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(parse_id("4294967295"), 0xFFFFFFFFu);
  EXPECT_EQ(parse_id("12"), 12u);
  for (const char* bad : {"", "0x", "4294967296", "0x100000000", "12a", "-1", "0E000004", " 1"}) {
    EXPECT_FALSE(parse_id(bad)) << bad;
  }
  // Both ends belong to the range, so "5-5" is the single id 5. A reversed range is refused and
  // not swapped, and a single number is not a range.
  EXPECT_EQ(parse_id_range("0x0E000000-0x0EFFFFFF"), (dat::IdRange{0x0E000000, 0x0EFFFFFF}));
  EXPECT_EQ(parse_id_range("5-5"), (dat::IdRange{5, 5}));
  EXPECT_FALSE(parse_id_range("6-5"));
  EXPECT_FALSE(parse_id_range("5"));
}

// The date `sorrelwick sky` uses for the sample region without --date: the first of the epoch's
// year (10) whose day group holds the most sky objects, "Sunny" with its sun and moon.
constexpr std::uint32_t kSampleDefaultDay = 1;
// The year goes with the day above: the pair is what the tests pass to --date when they spell the
// default out.
constexpr std::int32_t kSampleYear = 10;

// The sample region's sky at time of day `t`, evaluated the way `sorrelwick sky` documents: as
// the time-of-day override at the game epoch, on the given date.
world::sky::SkySnapshot sample_sky_at(float t, std::uint32_t day = kSampleDefaultDay) {
  // The overrides are set before `evaluate`, which reads them: they fix the time of day and the
  // date, so the result does not depend on when the test runs. The snapshot is returned by value,
  // as the region and the state end with the call. Both dereferences rely on the sample region
  // having a sky with day groups.
  const auto region = dat::sample_region();
  world::sky::SkyEvalState state(world::sky::kGameEpochUnix);
  state.time_of_day_override = t;
  state.set_game_day_override(day, kSampleYear);
  return *state.evaluate(*region.sky_desc, region.game_time, world::sky::kGameEpochUnix);
}

// Counts matches that do not overlap, since each search goes on behind the last match: "aa" occurs
// once in "aaa". `what` must not be empty, or the search would not move on.
std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST_F(CliTest, SkyAtATimeOfDayPrintsEveryLabelledValueOfTheSnapshot) {
  // Between the dawn and noon keyframes, so that the lighting is a real blend.
  const auto sky = sample_sky_at(0.3f);
  const auto region = dat::sample_region();
  const auto r = run("sky --time 0.3");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The numbers are formatted with {}, which prints the shortest text that reads back to the same
  // float. A value that differs in its last bit prints differently, so the command has to evaluate
  // in the same precision as `sample_sky_at`.
  const std::string expected_lines[] = {
      fmt::format("time of day: {}\n", sky.time_of_day),
      fmt::format("day group: {} \"{}\"\n", sky.day_group_index,
                  region.sky_desc->day_groups[sky.day_group_index].day_name),
      fmt::format("directional light: color 0x{:08X} brightness {} heading {} pitch {}\n", sky.dir_color,
                  sky.dir_bright, sky.dir_heading, sky.dir_pitch),
      fmt::format("ambient light: color 0x{:08X} brightness {}\n", sky.amb_color, sky.amb_bright),
      fmt::format("fog: color 0x{:08X} min {} max {} mode {}\n", sky.fog_color, sky.fog_min, sky.fog_max,
                  sky.world_fog),
      fmt::format("sky objects: {}\n", sky.objects.size()),
  };
  // Each line is searched for on its own, with its line end, so the values are fixed in full but
  // the order of the lines is not.
  for (const auto& line : expected_lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  // Without objects the loop below would check nothing and pass.
  ASSERT_FALSE(sky.objects.empty());
  for (std::size_t i = 0; i < sky.objects.size(); ++i) {
    const auto& o = sky.objects[i];
    const auto line = fmt::format("  object {}: model 0x{:08X} visible {} progress {} heading {} pitch {}\n", i,
                                  o.gfx_object_id, o.visible ? "yes" : "no", o.current_progress, o.heading, o.pitch);
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }

  // The same region read from a legacy file and from an archive (told apart by the magic)
  // prints the same sky.
  write_portal();
  const auto from_dat = run("sky --time 0.3 --region " + path("portal.dat"));
  ASSERT_EQ(from_dat.code, 0) << from_dat.err;
  EXPECT_EQ(from_dat.out, r.out);
  // An archive with the region alone is enough for this command; it needs neither the tables nor
  // the motion asset.
  ASSERT_EQ(run(fmt::format("archive build {} {} --id 0x13000000", path("portal.dat"), path("region.swa"))).code, 0);
  const auto from_archive = run("sky --time 0.3 --region " + path("region.swa"));
  ASSERT_EQ(from_archive.code, 0) << from_archive.err;
  EXPECT_EQ(from_archive.out, r.out);
}

TEST_F(CliTest, SkyOverADayPrintsOneLinePerEvenlySpacedStep) {
  const auto r = run("sky --day --steps 4");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count(r.out, "\n"), 4u) << r.out;
  std::size_t line_start = 0;
  for (int k = 0; k < 4; ++k) {
    // Four steps are the times 0, 0.25, 0.5 and 0.75. The end of the day, 1, is not among them, as
    // it is the next midnight. The division is done in double and then narrowed, and the time is
    // printed with four decimals.
    const auto sky = sample_sky_at(static_cast<float>(k / 4.0));
    const auto line = r.out.substr(line_start, r.out.find('\n', line_start) - line_start);
    EXPECT_TRUE(line.starts_with(fmt::format("{:.4f}  dir 0x{:08X} ", k / 4.0, sky.dir_color))) << line;
    EXPECT_NE(line.find(fmt::format("amb 0x{:08X} ", sky.amb_color)), std::string::npos) << line;
    EXPECT_NE(line.find(fmt::format("fog 0x{:08X} ", sky.fog_color)), std::string::npos) << line;
    // Moves on to the character after the line end. The count of four lines above makes sure that
    // there is a line for each step.
    line_start = r.out.find('\n', line_start) + 1;
  }
  // --date chooses the day group: on some date of year 10 each group of the sample region is used.
  const auto region = dat::sample_region();
  const auto groups = static_cast<std::uint32_t>(region.sky_desc->day_groups.size());
  for (std::uint32_t group = 0; group < groups; ++group) {
    // Searches year 10 from its first day for a date that uses this group. The bound of 360 ends
    // the search when there is none, and the ASSERT then fails instead of asking the command for a
    // day outside the year.
    std::uint32_t day = 0;
    while (day < 360 && world::sky::calc_present_day_group(day, 10, groups) != group) ++day;
    ASSERT_LT(day, 360u) << group;
    const auto on_date = run(fmt::format("sky --time 0.5 --date {} 10", day));
    ASSERT_EQ(on_date.code, 0) << on_date.err;
    EXPECT_NE(on_date.out.find(fmt::format("day group: {} \"{}\"\n", group,
                                           region.sky_desc->day_groups[group].day_name)),
              std::string::npos)
        << on_date.out;
    EXPECT_NE(on_date.out.find(fmt::format("sky objects: {}\n", region.sky_desc->day_groups[group].sky_objects.size())),
              std::string::npos)
        << on_date.out;
  }

  const auto by_default = run("sky");
  ASSERT_EQ(by_default.code, 0) << by_default.err;
  // With neither a time nor a number of steps the command prints the whole day in 48 steps, one
  // line each.
  EXPECT_EQ(count(by_default.out, "\n"), 48u);
}

// Without --date the day is a full one: the sample region's group with the most objects, whose
// sun (object 0) and moon (object 1) each show at some time of the day; the epoch's own date
// would give the overcast group.
TEST_F(CliTest, SkyByDefaultShowsAFullDay) {
  const auto region = dat::sample_region();
  const auto& groups = region.sky_desc->day_groups;
  // Day 0 of the year stands for the epoch's own date. The two groups must differ, or the test
  // could not tell the chosen default from the date of the epoch.
  const auto epoch_group = world::sky::calc_present_day_group(0, kSampleYear, static_cast<std::uint32_t>(groups.size()));
  const auto full_group = sample_sky_at(0.5f).day_group_index;
  ASSERT_NE(epoch_group, full_group);
  // Confirms on the data what the default promises: no group has more objects than the one shown.
  for (const auto& g : groups) EXPECT_LE(g.sky_objects.size(), groups[full_group].sky_objects.size());

  const auto noon = run("sky --time 0.5");
  ASSERT_EQ(noon.code, 0) << noon.err;
  EXPECT_NE(noon.out.find(fmt::format("day group: {} \"{}\"\n", full_group, groups[full_group].day_name)),
            std::string::npos)
      << noon.out;
  // The default and the same date spelled out give identical output, which ties
  // `kSampleDefaultDay` to what the command does.
  EXPECT_EQ(noon.out, run(fmt::format("sky --time 0.5 --date {} {}", kSampleDefaultDay, kSampleYear)).out);

  const auto day = run("sky --steps 24");
  ASSERT_EQ(day.code, 0) << day.err;
  // The bracket and the comma belong to the needle: it matches a step whose list of visible
  // objects begins with that number and goes on. For the moon this means a step whose list opens
  // with 1, so the sun is not in front of it.
  EXPECT_NE(day.out.find("visible [0,"), std::string::npos) << "the sun\n" << day.out;
  EXPECT_NE(day.out.find("visible [1,"), std::string::npos) << "the moon\n" << day.out;

  const auto picture = run("sky --svg -");
  EXPECT_NE(picture.out.find(fmt::format("day {} of year {}, day group {}", kSampleDefaultDay, kSampleYear, full_group)),
            std::string::npos);
}

TEST_F(CliTest, SkySvgHasAColumnPerStepAndTheVisibilityOfEachObject) {
  // Six divides the plot's 960 units evenly, so the columns start at whole numbers: 170, 330, 490,
  // 650, 810 and 970.
  constexpr int kSteps = 6;
  const auto r = run(fmt::format("sky --steps {} --svg {}", kSteps, path("day.svg")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, fmt::format("{}: the day of the sample region in 6 steps as SVG ({} bytes)\n", path("day.svg"),
                               std::filesystem::file_size(dir.file("day.svg"))))
      << "the picture's summary alone, without --day";
  const auto svg = fixtures::read_text(dir.file("day.svg"));
  EXPECT_TRUE(svg.starts_with("<svg ")) << svg.substr(0, 100);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(count(svg, "<g class=\"step\">"), std::size_t{kSteps});
  std::size_t visible = 0;
  for (int k = 0; k < kSteps; ++k) {
    const auto sky = sample_sky_at(static_cast<float>(k / static_cast<double>(kSteps)));
    EXPECT_NE(svg.find(fmt::format("class=\"directional\" x=\"{}\"", 170.0 + k * 960.0 / kSteps)),
              std::string::npos)
        << k;
    // The mask drops the top byte of the colour, since the SVG writes six digits.
    EXPECT_NE(svg.find(fmt::format("fill=\"#{:06X}\"", sky.dir_color & 0xFFFFFFu)), std::string::npos) << k;
    // Adds up the visible objects over the steps; the SVG must later contain exactly that many
    // marks of the class "visible".
    for (const auto& o : sky.objects) visible += o.visible ? 1 : 0;
  }
  for (const char* band : {"class=\"directional\"", "class=\"ambient\"", "class=\"fog\"", "class=\"dir-brightness\"",
                           "class=\"amb-brightness\"", "class=\"fog-distance\""}) {
    EXPECT_EQ(count(svg, band), std::size_t{kSteps}) << band;
  }
  // The plots' scales, in their labels: brightness from 0 to 1 (the sample day's brightest), the
  // fog from 0 to its farthest distance.
  float fog_far = 0;
  // Uses the same steps as the picture, because the scale follows the farthest fog among the steps
  // drawn and not that of the whole day.
  for (int k = 0; k < kSteps; ++k) fog_far = std::max(fog_far, sample_sky_at(static_cast<float>(k / 6.0)).fog_max);
  EXPECT_NE(svg.find(">dir bright 0-1</text>"), std::string::npos);
  EXPECT_NE(svg.find(">amb bright 0-1</text>"), std::string::npos);
  EXPECT_NE(svg.find(fmt::format(">fog 0-{:g}</text>", fog_far)), std::string::npos) << fog_far;
  EXPECT_EQ(count(svg, "class=\"visible\""), visible);
  // Equal numbers of opening and closing tags catch an element left open without needing an XML
  // parser. The needle "<g " has a space, so it counts groups that carry attributes.
  EXPECT_EQ(count(svg, "<text"), count(svg, "</text>"));
  EXPECT_EQ(count(svg, "<g "), count(svg, "</g>"));

  // Deterministic, and --day adds the text lines.
  const auto again = run(fmt::format("sky --day --steps {} --svg {}", kSteps, path("again.svg")));
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(fixtures::read_text(dir.file("again.svg")), svg);
  // Seven lines: six steps and the summary of the picture.
  EXPECT_EQ(count(again.out, "\n"), std::size_t{kSteps} + 1) << "the summary and a line per step";
}

TEST_F(CliTest, SkyPngIsTheSvgsPictureInPixels) {
  constexpr int kSteps = 6;  // columns of 160 pixels from x = 170
  const auto r = run(fmt::format("sky --steps {} --png {} --svg {}", kSteps, path("day.png"), path("day.svg")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count(r.out, "\n"), 2u) << "a summary per picture";
  const auto bytes = fixtures::read_text(dir.file("day.png"));
  const Bytes png(bytes.begin(), bytes.end());
  // Decoded by libpng, which checks the signature, the chunks' CRCs and the zlib stream.
  const auto image = png_check::decode_png(png);
  ASSERT_TRUE(image) << image.error();

  // The SVG's size, in pixels: the width and height of its root element. From the top: the
  // title, three colour bands, three plots, a row per object, the time axis.
  const auto svg = fixtures::read_text(dir.file("day.svg"));
  // The number of objects decides the number of rows, and with it the height of the picture.
  const auto objects = sample_sky_at(0.0f).objects.size();
  // The plots begin at 40 + 120 + 10 = 170 and the object rows at 170 + 120 + 10 = 300. Each
  // object adds 18 pixels, so two objects would give a height of 300 + 36 + 44 = 380. The width of
  // 1150 is 170 for the labels, 960 for the plot and 20 at the right.
  constexpr std::uint32_t kPlotsTop = 40 + 3 * 40 + 10, kRowsTop = kPlotsTop + 3 * 40 + 10;
  const std::uint32_t height = kRowsTop + static_cast<std::uint32_t>(objects) * 18 + 4 + 40;
  EXPECT_EQ(image->width, 1150u);
  EXPECT_EQ(image->height, height);
  EXPECT_NE(svg.find(fmt::format("width=\"1150\" height=\"{}\"", height)), std::string::npos) << svg.substr(0, 200);

  // The brightness plots share a scale from 0 to at least 1; the fog plot's runs from 0 to the
  // day's farthest fog distance.
  double bright_top = 1.0, fog_top = 1.0;
  for (int k = 0; k < kSteps; ++k) {
    const auto sky = sample_sky_at(static_cast<float>(k / static_cast<double>(kSteps)));
    // The braces widen float to double, so that `std::max` gets one type. Starting from 1.0 keeps
    // the scale at 1 or more even when the day's values are smaller.
    bright_top = std::max({bright_top, double{sky.dir_bright}, double{sky.amb_bright}});
    fog_top = std::max(fog_top, double{sky.fog_max});
  }
  // The row (from the top) of a plot's value, 40 pixels tall with its base at `base`.
  const auto level = [](double value, double top, std::uint32_t base) {
    // Rows count downwards, so a larger value gives a smaller row. A value of 0.5 on a scale of 1
    // with its base at 210 lies 20 pixels up, in row 190.
    return base - static_cast<std::uint32_t>(std::lround(value / top * 40.0));
  };

  std::size_t shown = 0;
  for (int k = 0; k < kSteps; ++k) {
    const auto sky = sample_sky_at(static_cast<float>(k / static_cast<double>(kSteps)));
    // The first, middle and last pixel of the column, for step 0 these are 170, 250 and 329, and
    // step 1 begins at 330. Checking both edges shows that neighbouring columns neither overlap
    // nor leave a gap. The rows 60, 100 and 140 are the middles of the three bands.
    for (const std::uint32_t x : {170u + 160u * k, 170u + 160u * k + 80u, 170u + 160u * k + 159u}) {
      EXPECT_EQ(image->at(x, 60), sky.dir_color & 0xFFFFFFu) << "directional, step " << k << " x " << x;
      EXPECT_EQ(image->at(x, 100), sky.amb_color & 0xFFFFFFu) << "ambient, step " << k << " x " << x;
      EXPECT_EQ(image->at(x, 140), sky.fog_color & 0xFFFFFFu) << "fog, step " << k << " x " << x;
    }
    // Each plot at the middle of the column: the bar's top pixel and the pixel above it.
    const std::uint32_t x = 170u + 160u * k + 80u;
    // The two brightness bars stand on their base, so they start from 0; the fog bar spans from
    // the nearest to the farthest distance and can float above its base.
    const struct {
      const char* what;
      double from, to, top;
      std::uint32_t base, rgb;
    } bars[] = {{"directional brightness", 0.0, sky.dir_bright, bright_top, kPlotsTop + 40, 0xE0A020},
                {"ambient brightness", 0.0, sky.amb_bright, bright_top, kPlotsTop + 80, 0x6A80B0},
                {"fog distances", sky.fog_min, sky.fog_max, fog_top, kPlotsTop + 120, 0x909090}};
    for (const auto& b : bars) {
      const std::uint32_t bar_top = level(b.to, b.top, b.base), bar_bottom = level(b.from, b.top, b.base);
      // The bar fills the rows from `bar_top` to the one before `bar_bottom`. It has to be at
      // least three pixels tall, so that its first and last row are different pixels.
      ASSERT_LT(bar_top + 2, bar_bottom) << b.what << ", step " << k << ": a bar of some pixels";
      EXPECT_EQ(image->at(x, bar_top), b.rgb) << b.what << ", step " << k;
      EXPECT_EQ(image->at(x, bar_bottom - 1), b.rgb) << b.what << ", step " << k;
      EXPECT_NE(image->at(x, bar_top - 1), b.rgb) << b.what << ", step " << k;
      // Only a bar that starts above zero has a free row of its own plot below it; under the
      // others lies the base of the plot.
      if (b.from > 0) {
        EXPECT_NE(image->at(x, bar_bottom), b.rgb) << b.what << ", step " << k;
      }
    }
    for (std::size_t i = 0; i < sky.objects.size(); ++i) {
      // The middle of the object's row of 18 pixels: 309 for the first object and 327 for the
      // second.
      const auto y = static_cast<std::uint32_t>(kRowsTop + 18 * i + 9);
      EXPECT_EQ(image->at(x, y), sky.objects[i].visible ? 0x3A6FB0u : 0xFFFFFFu) << "object " << i << ", step " << k;
      shown += sky.objects[i].visible ? 1 : 0;
    }
  }
  // If no object were visible, the loop would have compared white with white and proved nothing
  // about the rows.
  ASSERT_GT(shown, 0u) << "the sample day shows some object";
  EXPECT_EQ(image->at(10, 10), 0xFFFFFFu) << "background";
  EXPECT_EQ(image->at(600, height - 40), 0x000000u) << "the time axis";

  // Compressed: far smaller than the pixels.
  EXPECT_LT(png.size(), image->pixels.size() / 20) << png.size();

  // Deterministic, and the same bytes on stdout.
  const auto piped = run(fmt::format("sky --steps {} --png -", kSteps));
  ASSERT_EQ(piped.code, 0) << piped.err;
  // Comparing with the file written earlier shows that "-" writes the same picture, with no
  // summary mixed into the bytes.
  EXPECT_EQ(piped.out, bytes);

  // Narrower columns than a pixel: every pixel column still belongs to exactly one step.
  const auto dense = run(fmt::format("sky --steps 5000 --png {}", path("dense.png")));
  ASSERT_EQ(dense.code, 0) << dense.err;
  const auto dense_bytes = fixtures::read_text(dir.file("dense.png"));
  const auto dense_image = png_check::decode_png(Bytes(dense_bytes.begin(), dense_bytes.end()));
  ASSERT_TRUE(dense_image) << dense_image.error();
  // The first pixel column belongs to the first step whose right edge rounds past it.
  int owner = 0;
  while (std::lround(170.0 + 960.0 * (owner + 1) / 5000.0) <= 170) ++owner;
  // A step is 960 / 5000 = 0.192 pixels wide. The right edges of steps 0 and 1, 170.192 and
  // 170.384, round to 170 and leave them no pixel; that of step 2, 170.576, rounds to 171, so step
  // 2 owns the first column.
  EXPECT_EQ(dense_image->at(170, 60), sample_sky_at(static_cast<float>(owner / 5000.0)).dir_color & 0xFFFFFFu);
  // The plot covers the columns 170 to 1129, which is 170 + 960 - 1.
  EXPECT_NE(dense_image->at(1129, 60), 0xFFFFFFu) << "the last pixel column is painted";
  EXPECT_EQ(dense_image->at(1130, 60), 0xFFFFFFu) << "nothing past the plot";

  // Both pictures cannot share stdout, and --time draws no picture.
  const auto both = run("sky --svg - --png -");
  EXPECT_EQ(both.code, kUsageError);
  EXPECT_EQ(both.err, "sorrelwick: --svg and --png cannot both write to stdout (see --help)\n");
  EXPECT_EQ(both.out, "");
  EXPECT_NE(run("sky --time 0.5 --png " + path("t.png")).code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("t.png")));
}

// The PNG writer and reader on their own: pixels survive the round trip, and what libpng refuses
// is an error rather than a file.
TEST(Png, PixelsSurviveTheRoundTripAndEmptyPicturesAreRefused) {
  // Width and height differ, so a mix-up of the two or of the row length would move pixels. The
  // marked pixels are the first, the last and one in the middle, and their red, green and blue
  // bytes differ, which reveals swapped channels.
  RgbImage image(7, 3, 0x102030);
  image.set(0, 0, 0xFF0000);
  image.set(6, 2, 0x00FF7F);
  image.set(3, 1, 0xABCDEF);
  const auto png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  const auto back = png_check::decode_png(*png);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 7u);
  EXPECT_EQ(back->height, 3u);
  EXPECT_EQ(back->pixels, image.pixels);

  EXPECT_FALSE(encode_png(RgbImage(0, 5)));
  EXPECT_FALSE(encode_png(RgbImage(5, 0)));
  RgbImage short_of_pixels(4, 4);
  // One pixel fewer than width times height: the writer has to compare the two before it reads a
  // row.
  short_of_pixels.pixels.pop_back();
  EXPECT_FALSE(encode_png(short_of_pixels));
  // Works on a copy. The signature takes 8 bytes, the chunk's length 4 and its name 4, so the
  // width is in bytes 16 to 19 and byte 20 is the first of the height. The XOR with 0xFF changes
  // the byte whatever its value.
  auto damaged = *png;
  damaged[20] ^= 0xFF;  // inside the header chunk: its CRC no longer matches
  EXPECT_FALSE(png_check::decode_png(damaged));
  EXPECT_FALSE(png_check::decode_png(Bytes{1, 2, 3}));
}

TEST_F(CliTest, SkyFailuresPrintOneLineAndWriteNothing) {
  // A region whose sky has no day groups, in a legacy file.
  auto skyless = dat::sample_region();
  // The sky description itself stays and just its list of day groups is emptied, so the command
  // has to look at the groups and not merely at whether a description is present.
  skyless.sky_desc->day_groups.clear();
  fixtures::write_file(dir.file("skyless.dat"),
       fx::write_legacy_dat({{.id = 0x13000000, .contents = *skyless.to_bytes()}}, {.block_size = 256}).bytes);
  // A legacy file without a region.
  fixtures::write_file(dir.file("noregion.dat"),
       fx::write_legacy_dat({{.id = 0x01000007, .contents = Bytes(30, 7)}}, {.block_size = 256}).bytes);
  const std::string absent = path("absent.dat");
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"sky --region " + absent,
       "sorrelwick: Failed to open file at " + absent + ": No such file or directory (os error 2)\n"},
      {"sky --region " + path("skyless.dat"),
       "sorrelwick: " + path("skyless.dat") + ": the region has no sky (no day groups)\n"},
      {"sky --time 0.5 --region " + path("noregion.dat"),
       "sorrelwick: " + path("noregion.dat") + ": no record 0x13000000\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }

  // Into a directory that does not exist: one line naming the file, and nothing left behind.
  const auto missing_dir = run("sky --svg " + path("no/such/dir/day.svg"));
  EXPECT_EQ(missing_dir.code, 1);
  EXPECT_TRUE(missing_dir.err.starts_with("sorrelwick: cannot create " + path("no/such/dir/day.svg")))
      << missing_dir.err;
  EXPECT_EQ(count(missing_dir.err, "\n"), 1u) << missing_dir.err;
  // Looks for the first directory of the path: the command must not create missing parents on the
  // way to its failure.
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));

  const auto missing_png = run("sky --png " + path("no/such/dir/day.png"));
  EXPECT_EQ(missing_png.code, 1);
  EXPECT_TRUE(missing_png.err.starts_with("sorrelwick: cannot create " + path("no/such/dir/day.png")))
      << missing_png.err;

  // An existing picture survives a failed run untouched.
  fixtures::write_file(dir.file("keep.svg"), Bytes{'o', 'l', 'd'});
  // The region cannot be read, so the run fails before there is a picture. The output must not
  // have been opened by then, as opening it for writing would already have emptied the old file.
  EXPECT_EQ(run("sky --svg " + path("keep.svg") + " --region " + absent).code, 1);
  EXPECT_EQ(fixtures::read_text(dir.file("keep.svg")), "old");

  // Combinations and values that the command refuses: a single time together with a whole day or
  // with a picture, a time outside the day and a day without steps. The wording is left open here;
  // each must fail with exactly one line.
  for (const char* usage : {"sky --time 0.5 --day", "sky --time 1.5", "sky --steps 0", "sky --time 0.5 --svg x.svg"}) {
    const auto r = run(usage);
    EXPECT_NE(r.code, 0) << usage;
    EXPECT_EQ(count(r.err, "\n"), 1u) << usage << r.err;
  }
}

}  // namespace
}  // namespace sorrelwick::cli
