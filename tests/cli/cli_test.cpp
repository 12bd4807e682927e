// The subcommands end to end: the built `sorrelwick` executable run on files in a temporary
// directory, and the helpers that decide what it writes where.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/scenarios/dat_fixtures.hpp"
#include "sorrelwick/scenarios/legacy_dat_writer.hpp"
#include "sorrelwick/scenarios/temp_dir.hpp"

namespace sorrelwick::cli {
namespace {

namespace fx = scenarios::fixtures;
using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class CliTest : public ::testing::Test {
 protected:
  // Runs the executable with `args` (paths here hold no spaces or quotes), capturing both streams.
  Outcome run(const std::string& args) {
    const auto out = dir.file("stdout.txt");
    const auto err = dir.file("stderr.txt");
    const std::string command = fmt::format("'{}' {} >'{}' 2>'{}'", SORRELWICK_EXE, args, out.string(), err.string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  std::string path(const char* name) const { return dir.file(name).string(); }

  // A legacy file with the three tables (the skill table LZ-compressed), the region and one
  // record of another family.
  void write_portal() {
    spit(dir.file("portal.dat"),
         fx::write_legacy_dat({{.id = 0x0E000004, .contents = skills, .compressed = true},
                               {.id = 0x0E00000E, .contents = fx::encode_spell_table(fx::sample_spell_table(20))},
                               {.id = 0x0E000018, .contents = fx::encode_xp_table(fx::sample_xp_table())},
                               {.id = 0x13000000, .contents = dat::sample_region_bytes()},
                               {.id = 0x01000007, .contents = Bytes(300, 7)}},
                              {.block_size = 256})
             .bytes);
  }

  scenarios::TempDir dir{"sorrelwick-cli"};
  Bytes skills = fx::encode_skill_table(fx::sample_skill_table(8));
};

TEST_F(CliTest, BuildListAndExtractAnArchive) {
  write_portal();
  dat::MotionKinematics kinematics;
  kinematics.setup_defaults.emplace(0x02000001, 0x09000001);
  dat::BinaryWriter w;
  kinematics.write(w);
  spit(dir.file("motion.bin"), w.bytes());

  auto built = run(fmt::format("archive build {} {} --range 0x0E000000-0x0EFFFFFF --id 0x13000000 -m {}",
                               path("portal.dat"), path("assets.swa"), path("motion.bin")));
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.err, "");  // no progress line when stderr is not a terminal
  EXPECT_NE(built.out.find("4 records"), std::string::npos) << built.out;

  auto listed = run("archive list " + path("assets.swa"));
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("legacy/portal    0E000004 0x0000000E"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("legacy/portal    13000000 0x00000013"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("sorrelwick/core  4D4F544B 0xFFFFFF01"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("01000007"), std::string::npos) << "outside the selection";
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 6) << listed.out;

  // One entry to a file, and to stdout: the record's decompressed bytes.
  auto one = run(fmt::format("archive extract {} 0x0E000004 -o {}", path("assets.swa"), path("skills.bin")));
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(slurp(dir.file("skills.bin")), std::string(skills.begin(), skills.end()));
  auto piped = run(fmt::format("archive extract {} 0x4D4F544B -n sorrelwick/core", path("assets.swa")));
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out, std::string(w.bytes().begin(), w.bytes().end()));

  auto all = run(fmt::format("archive extract {} --all {}", path("assets.swa"), path("out")));
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(slurp(dir.file("out/legacy_portal/0E000004.bin")), std::string(skills.begin(), skills.end()));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/sorrelwick_core/4D4F544B.bin")));
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.file("out")),
                          std::filesystem::recursive_directory_iterator()),
            7);  // two folders, five files
}

TEST_F(CliTest, ListAndExtractALegacyFile) {
  write_portal();
  auto listed = run("dat list " + path("portal.dat"));
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 6) << listed.out;
  EXPECT_NE(listed.out.find("0E000004    14"), std::string::npos) << listed.out;
  auto one = run(fmt::format("dat extract {} 0x0E000004", path("portal.dat")));
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, std::string(skills.begin(), skills.end())) << "decompressed";
  auto all = run(fmt::format("dat extract {} --all {}", path("portal.dat"), path("records")));
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(slurp(dir.file("records/01000007.bin")), std::string(300, '\7'));
}

TEST_F(CliTest, FailuresPrintOneLineAndExitNonZero) {
  write_portal();
  spit(dir.file("short.bin"), {1, 2, 3});  // not a motion kinematics asset
  const std::string absent = path("absent.dat");
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"dat list " + absent, "sorrelwick: Failed to open file at " + absent + ": No such file or directory (os error 2)\n"},
      {"archive list " + path("portal.dat"), "sorrelwick: Invalid magic for format: SWA\n"},
      {"archive build " + path("portal.dat") + " " + path("x.swa") + " --id 0x0E000005",
       "sorrelwick: File ID 0E000005 not found in provider\n"},
      {"archive build " + path("portal.dat") + " " + path("x.swa") + " --range 9-1",
       "sorrelwick: '9-1' is not an id range FIRST-LAST with FIRST <= LAST\n"},
      {"archive build " + path("portal.dat") + " " + path("x.swa") + " -m " + path("short.bin"),
       "sorrelwick: Binary read error: failed to fill whole buffer; While parsing field 'magic' in "
       "MotionKinematics\n"},
      {"dat extract " + path("portal.dat"), "sorrelwick: give either a record id or --all DIR\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.swa"))) << "no archive is left behind by a failed build";
  const auto usage = run("archive frobnicate");
  EXPECT_NE(usage.code, 0);
  EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 1) << usage.err;
}

TEST_F(CliTest, EverySubcommandHasHelp) {
  for (const char* args : {"archive --help", "archive build --help", "archive list --help", "archive extract --help",
                           "dat --help", "dat list --help", "dat extract --help"}) {
    const auto r = run(args);
    EXPECT_EQ(r.code, 0) << args;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << args;
  }
}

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
    for (const auto& part : p) EXPECT_NE(part, "..") << c.label;
  }
}

TEST(ParseId, AcceptsDecimalAndPrefixedHexWithinThirtyTwoBits) {
  EXPECT_EQ(parse_id("0x0E000004"), 0x0E000004u);
  EXPECT_EQ(parse_id("0XFFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(parse_id("4294967295"), 0xFFFFFFFFu);
  EXPECT_EQ(parse_id("12"), 12u);
  for (const char* bad : {"", "0x", "4294967296", "0x100000000", "12a", "-1", "0E000004", " 1"}) {
    EXPECT_FALSE(parse_id(bad)) << bad;
  }
  EXPECT_EQ(parse_id_range("0x0E000000-0x0EFFFFFF"), (dat::IdRange{0x0E000000, 0x0EFFFFFF}));
  EXPECT_EQ(parse_id_range("5-5"), (dat::IdRange{5, 5}));
  EXPECT_FALSE(parse_id_range("6-5"));
  EXPECT_FALSE(parse_id_range("5"));
}

}  // namespace
}  // namespace sorrelwick::cli
