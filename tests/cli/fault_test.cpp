// SPDX-License-Identifier: MIT
// Faults from outside, end to end: the built `sorrelwick` executable given hostile or unlucky
// inputs and targets (directories, full devices, links, FIFOs, signals, damaged and endless
// data). Each case checks the exit status, the one-line message, that what was at the output
// path is intact, that no temporary file is left, and, for the readers of unbounded input, the
// process's peak memory.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "command_runner.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"
#include "sorrelwick/fixtures/files.hpp"
#include "sorrelwick/fixtures/legacy_dat_writer.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::cli {
namespace {

namespace fs = std::filesystem;
namespace fx = fixtures;
using Bytes = std::vector<std::uint8_t>;

constexpr long kPeakLimitKiB = 64 * 1024;

// Under a sanitizer the process's resident memory also holds the sanitizer's shadow memory and
// its quarantine of freed blocks (well over 100 MB for any run), so the bound is checked in the
// plain builds only; sanitized runs still check every behaviour and print the figure.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
const std::string kStdoutFull = "sorrelwick: cannot write to standard output: No space left on device\n";

struct Outcome : test_support::CommandOutcome {
  long peak_kib;       // the process's peak resident memory
  double cpu_seconds;  // the process's user and system time, whatever else the machine runs
};

class FaultTest : public ::testing::Test {
 protected:
  // Runs the executable with `args` through the shell (paths here hold no spaces or quotes), with
  // stdout sent to `stdout_path` (a file of the test's by default). The peak memory is measured
  // by /usr/bin/time, whose own small child runs the executable: a child forked from this test
  // would count this process's memory as its own.
  Outcome run(const std::string& args, const std::string& stdout_path = "") {
    const auto peak = dir.path().parent_path() / (dir.path().filename().string() + ".peak");
    const bool timed = ::access("/usr/bin/time", X_OK) == 0;
    auto outcome = test_support::run_command(
        SORRELWICK_EXE, args, dir.path(),
        {.prefix = timed ? fmt::format("/usr/bin/time -q -f '%M %U %S' -o '{}' ", peak.string()) : "",
         .stdout_path = stdout_path,
         .no_input = true});
    long peak_kib = -1;
    double cpu_seconds = -1;
    if (timed) {
      std::istringstream lines(fixtures::read_text(peak));
      for (std::string line; std::getline(lines, line);) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        std::istringstream figures(line);
        double user = 0, system = 0;
        figures >> peak_kib >> user >> system;
        cpu_seconds = user + system;
      }
      fs::remove(peak);
    }
    return {std::move(outcome), peak_kib, cpu_seconds};
  }

  std::string path(const char* name) const { return dir.file(name).string(); }

  // The names in the test's directory (not below it) other than the captured streams.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const auto name = e.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt") out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  void expect_no_temporary_file() const {
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
  }

  // The peak memory of a run stays under the limit; printed, so that a run shows the figures.
  static void expect_bounded(const Outcome& r, const std::string& what) {
    if (r.peak_kib < 0) {
      std::cout << "[ peak     ] not measured (no /usr/bin/time): " << what << '\n';
      return;
    }
    if (!kSanitized) {
      EXPECT_LT(r.peak_kib, kPeakLimitKiB) << what;
    }
    std::cout << "[ peak     ] " << r.peak_kib << " KiB" << (kSanitized ? " (sanitized, not checked)" : "") << ": "
              << what << '\n';
  }

  void write_portal() {
    fixtures::write_file(dir.file("portal.dat"),
         fx::write_legacy_dat({{.id = 0x0E000004, .contents = skills, .compressed = true},
                               {.id = 0x0E00000E, .contents = fx::encode_spell_table(fx::sample_spell_table(20))},
                               {.id = 0x0E000018, .contents = fx::encode_xp_table(fx::sample_xp_table())},
                               {.id = 0x01000007, .contents = Bytes(300, 7)}},
                              {.block_size = 256})
             .bytes);
  }

  // 160 incompressible-ish records of 48 KiB, so that a build or an extraction takes a while;
  // their contents, by id.
  std::map<std::uint32_t, Bytes> write_big_dat() {
    std::vector<fx::LegacyDatFile> files;
    std::map<std::uint32_t, Bytes> contents;
    std::uint32_t state = 12345;
    for (std::uint32_t i = 0; i < 160; ++i) {
      Bytes bytes(48 * 1024);
      for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 24);
      }
      contents[0x01000000 + i] = bytes;
      files.push_back({.id = 0x01000000 + i, .contents = std::move(bytes)});
    }
    fixtures::write_file(dir.file("big.dat"), fx::write_legacy_dat(std::move(files), {.block_size = 4096}).bytes);
    return contents;
  }

  // Starts the executable with `args` (stdout to /dev/null, `preload` as LD_PRELOAD when given)
  // and sends it `signal_number` after `delay_ms`; waits for it to end.
  static void run_and_signal(const std::vector<std::string>& args, int signal_number, int delay_ms,
                             const char* preload = nullptr) {
    run_and_signal_when(args, signal_number, [&, started = std::chrono::steady_clock::now()] {
      return std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(delay_ms);
    }, preload);
  }

  // The same, with the signal sent as soon as `ready()` holds (looked at every millisecond, for
  // at most five seconds); nothing is sent once the process has ended. Whether it was sent.
  static bool run_and_signal_when(const std::vector<std::string>& args, int signal_number,
                                  const std::function<bool()>& ready, const char* preload = nullptr) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      if (preload != nullptr) ::setenv("LD_PRELOAD", preload, 1);
      std::vector<char*> argv{const_cast<char*>(SORRELWICK_EXE)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(SORRELWICK_EXE, argv.data());
      ::_exit(127);
    }
    int status = 0;
    bool sent = false;
    for (int waited = 0; waited < 5000; ++waited) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return false;
      if (ready()) {
        sent = ::kill(pid, signal_number) == 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!sent) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return sent;
  }

  fixtures::TempDir dir{"sorrelwick-fault"};
  Bytes skills = fx::encode_skill_table(fx::sample_skill_table(8));
};

TEST_F(FaultTest, DirectoryGivenAsAnInputIsAnErrorNamingIt) {
  write_portal();
  fs::create_directory(dir.file("d"));
  const std::string d = path("d");
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"kinematics build " + d + " " + path("out.motk"), "sorrelwick: cannot read " + d + ": Is a directory\n"},
      {"archive build " + path("portal.dat") + " " + path("out.swa") + " -m " + d,
       "sorrelwick: cannot read " + d + ": Is a directory\n"},
      {"replay " + d, "sorrelwick: cannot read " + d + ": Is a directory\n"},
      {"dat list " + d, "sorrelwick: Failed to open file at " + d + ": Is a directory (os error 21)\n"},
      {"archive list " + d, "sorrelwick: Failed to open file at " + d + ": Is a directory (os error 21)\n"},
      {"sky --region " + d, "sorrelwick: Failed to open file at " + d + ": Is a directory (os error 21)\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"d", "portal.dat"}));
}

TEST_F(FaultTest, FailedWriteToStandardOutputIsOneLineAndExitOne) {
  write_portal();
  ASSERT_EQ(run(fmt::format("archive build {} {}", path("portal.dat"), path("a.swa"))).code, 0);
  fixtures::write_file(dir.file("session.jsonl"), std::string(R"({"format":"sorrelwick-replay","version":1})"
                                               "\n{\"seed_player\":{\"guid\":\"0x50000001\",\"name\":\"Ann\"}}\n"));
  fixtures::write_file(dir.file("k.json"), std::string("{}"));
  // Small outputs (one flush at the end) and large ones (fmt::print failing midway) alike.
  for (const std::string& args : std::vector<std::string>
       {"sky", "sky --day --steps 2000", "dat list " + path("portal.dat"), "archive list " + path("a.swa"), "--list",
        "replay --summary " + path("session.jsonl"), "archive extract " + path("a.swa") + " 0x0E000004",
        "dat extract " + path("portal.dat") + " 0x0E000004", "kinematics build " + path("k.json") + " -",
        "archive --help", "--jobs 2", "--json --jobs 2"}) {
    const auto r = run(args, "/dev/full");
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, kStdoutFull) << args;
  }
}

TEST_F(FaultTest, ArchiveBuildRefusesToReplaceItsOwnInput) {
  write_portal();
  fixtures::write_file(dir.file("k.motk"), Bytes(16, 0));
  fs::create_symlink(dir.file("portal.dat"), dir.file("link.dat"));
  const auto portal = fixtures::read_text(dir.file("portal.dat"));
  const std::string p = path("portal.dat");
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"archive build " + p + " " + p, "sorrelwick: " + p + " is the input " + p + ": an archive cannot replace its own input\n"},
      {"archive build " + p + " " + path("link.dat"),
       "sorrelwick: " + path("link.dat") + " is the input " + p + ": an archive cannot replace its own input\n"},
      {"archive build " + p + " " + path("k.motk") + " -m " + path("k.motk"),
       "sorrelwick: " + path("k.motk") + " is the input " + path("k.motk") + ": an archive cannot replace its own input\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
  }
  EXPECT_EQ(fixtures::read_text(dir.file("portal.dat")), portal);
  EXPECT_EQ(fixtures::read_text(dir.file("k.motk")), std::string(16, '\0'));
  expect_no_temporary_file();
}

TEST_F(FaultTest, ReplacingWritesThroughLinksKeepsTheModeAndNeverReplacesSpecialFiles) {
  write_portal();
  const std::string build = "archive build " + path("portal.dat") + " ";

  // A link: the file it names is replaced, in its own directory, and keeps its mode.
  fs::create_directory(dir.file("real"));
  fixtures::write_file(dir.file("real/a.swa"), std::string("old"));
  ::chmod(dir.file("real/a.swa").c_str(), 0640);
  fs::create_symlink("real/a.swa", dir.file("link.swa"));
  const auto linked = run(build + path("link.swa"));
  ASSERT_EQ(linked.code, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.swa")));
  EXPECT_TRUE(dat::SwaReader::open(dir.file("real/a.swa")).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("real/a.swa").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Only a privileged process may give a file away; then the owner is kept too.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.file("real/a.swa").c_str(), 4321, 4321), 0);
    ASSERT_EQ(run(build + path("link.swa")).code, 0);
    ASSERT_EQ(::stat(dir.file("real/a.swa").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }

  // A read-only file replaced by the other writer keeps its mode too.
  fixtures::write_file(dir.file("k.json"), std::string("{}"));
  fixtures::write_file(dir.file("k.motk"), std::string("old"));
  ::chmod(dir.file("k.motk").c_str(), 0444);
  ASSERT_EQ(run("kinematics build " + path("k.json") + " " + path("k.motk")).code, 0);
  ASSERT_EQ(::stat(dir.file("k.motk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(fixtures::read_text(dir.file("k.motk")).size(), 16u);

  // Targets that are not regular files are refused and stay what they were.
  fs::create_directory(dir.file("target_dir"));
  fs::create_symlink("target_dir", dir.file("dir_link"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  const struct {
    std::string target;
    std::string error;
  } refused[] = {
      {path("dir_link"), "sorrelwick: IO error: cannot write " + path("dir_link") + ": " +
                             (dir.path() / "target_dir").string() + " is not a regular file, and is left as it is\n"},
      {path("fifo"), "sorrelwick: IO error: cannot write " + path("fifo") + ": it is not a regular file, and is left as it is\n"},
      {"/dev/null", "sorrelwick: IO error: cannot write /dev/null: it is not a regular file, and is left as it is\n"},
  };
  for (const auto& c : refused) {
    const auto r = run(build + c.target);
    EXPECT_EQ(r.code, 1) << c.target;
    EXPECT_EQ(r.err, c.error) << c.target;
  }
  EXPECT_TRUE(fs::is_directory(dir.file("target_dir")) && fs::is_empty(dir.file("target_dir")));
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A device is written as it is by the executable's other outputs.
  const auto to_null = run("kinematics build " + path("k.json") + " /dev/null");
  EXPECT_EQ(to_null.code, 0) << to_null.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  expect_no_temporary_file();
}

TEST_F(FaultTest, ExtractAllDoesNotFollowLinksPlantedInTheDirectory) {
  write_portal();
  ASSERT_EQ(run(fmt::format("archive build {} {}", path("portal.dat"), path("a.swa"))).code, 0);
  fixtures::write_file(dir.file("victim"), std::string("precious"));
  fs::create_directory(dir.file("elsewhere"));

  // A link at a file's name is replaced by the file; the file it pointed at is untouched.
  fs::create_directories(dir.file("out/legacy_portal"));
  fs::create_symlink("../../victim", dir.file("out/legacy_portal/0E000004.bin"));
  fs::create_directories(dir.file("records"));
  fs::create_symlink("../victim", dir.file("records/0E000004.bin"));
  for (const std::string& args : std::vector<std::string>{"archive extract " + path("a.swa") + " --all " + path("out"),
                                 "dat extract " + path("portal.dat") + " --all " + path("records")}) {
    const auto r = run(args);
    EXPECT_EQ(r.code, 0) << args << r.err;
  }
  EXPECT_EQ(fixtures::read_text(dir.file("victim")), "precious");
  EXPECT_FALSE(fs::is_symlink(dir.file("out/legacy_portal/0E000004.bin")));
  EXPECT_EQ(fixtures::read_text(dir.file("out/legacy_portal/0E000004.bin")), std::string(skills.begin(), skills.end()));
  EXPECT_EQ(fixtures::read_text(dir.file("records/0E000004.bin")), std::string(skills.begin(), skills.end()));

  // A link where a directory is expected is refused.
  fs::create_directories(dir.file("out2"));
  fs::create_symlink("../elsewhere", dir.file("out2/legacy_portal"));
  const auto r = run("archive extract " + path("a.swa") + " --all " + path("out2"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "sorrelwick: cannot create " + path("out2") + "/legacy_portal/01000007.bin: " + path("out2") +
                       "/legacy_portal is a symbolic link or not a directory, and is not followed\n");
  EXPECT_TRUE(fs::is_empty(dir.file("elsewhere")));
}

TEST_F(FaultTest, SignalsAndKillsLeaveThePreviousArchiveAndNoTemporaryFile) {
  // Enough incompressible-ish records that a build takes a while.
  std::vector<fx::LegacyDatFile> files;
  std::uint32_t state = 12345;
  for (std::uint32_t i = 0; i < 160; ++i) {
    Bytes contents(48 * 1024);
    for (auto& b : contents) {
      state = state * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(state >> 24);
    }
    files.push_back({.id = 0x01000000 + i, .contents = std::move(contents)});
  }
  fixtures::write_file(dir.file("big.dat"), fx::write_legacy_dat(std::move(files), {.block_size = 4096}).bytes);
  write_portal();
  ASSERT_EQ(run(fmt::format("archive build {} {}", path("portal.dat"), path("a.swa"))).code, 0);
  const auto previous = fixtures::read_text(dir.file("a.swa"));

  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (const int delay_ms : {5, 20, 60}) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(SORRELWICK_EXE, SORRELWICK_EXE, "archive", "build", path("big.dat").c_str(), path("a.swa").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      ::kill(pid, signal_number);
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_EQ(names(), (std::vector<std::string>{"a.swa", "big.dat", "portal.dat"}))
          << "signal " << signal_number << " after " << delay_ms << " ms";
      // Either the build finished before the signal, or the previous archive is intact.
      const auto now = fixtures::read_text(dir.file("a.swa"));
      if (now != previous) {
        const auto reader = dat::SwaReader::open(dir.file("a.swa"));
        ASSERT_TRUE(reader.has_value());
        EXPECT_EQ(reader->entry_count(), 160u);
        fixtures::write_file(dir.file("a.swa"), Bytes(previous.begin(), previous.end()));
      }
    }
  }
}

TEST_F(FaultTest, DamagedCompressedEntryFailsItsChecksumAndWritesNothing) {
  write_portal();
  ASSERT_EQ(run(fmt::format("archive build {} {}", path("portal.dat"), path("a.swa"))).code, 0);
  const auto reader = dat::SwaReader::open(dir.file("a.swa"));
  ASSERT_TRUE(reader.has_value());
  const auto entries = reader->entries();
  ASSERT_TRUE(entries.has_value());
  const auto skill = std::find_if(entries->begin(), entries->end(), [](const auto& e) { return e.id == 0x0E000004; });
  ASSERT_TRUE(skill != entries->end() && skill->compressed());
  auto bytes = fixtures::read_text(dir.file("a.swa"));
  bytes[skill->offset + skill->comp_size - 1] ^= 0x01;  // in the checksum: the frame itself decodes
  fixtures::write_file(dir.file("a.swa"), bytes);
  fixtures::write_file(dir.file("kept.bin"), std::string("old"));

  const std::string corruption =
      "Corruption detected: entry legacy/portal:0E000004 fails its checksum: its stored bytes are damaged\n";
  const std::string error = "sorrelwick: " + path("a.swa") + ": " + corruption;
  for (const std::string& args : std::vector<std::string>{"archive extract " + path("a.swa") + " 0x0E000004 -o " + path("kept.bin"),
                                 "archive extract " + path("a.swa") + " 0x0E000004 -o " + path("new.bin")}) {
    const auto r = run(args);
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, error) << args;
  }
  const auto all = run("archive extract " + path("a.swa") + " --all " + path("out"));
  EXPECT_EQ(all.code, 1);
  EXPECT_EQ(all.err, "sorrelwick: legacy/portal:0E000004: " + corruption);
  EXPECT_FALSE(fs::exists(dir.file("out/legacy_portal/0E000004.bin"))) << "no partial file";
  EXPECT_EQ(fixtures::read_text(dir.file("kept.bin")), "old");
  EXPECT_FALSE(fs::exists(dir.file("new.bin")));
  expect_no_temporary_file();
}

TEST_F(FaultTest, EndlessAndOverlongInputsStopAtTheirLimitInBoundedMemory) {
  write_portal();
  fixtures::write_file(dir.file("long.jsonl"), std::string(R"({"format":"sorrelwick-replay","version":1})") + "\n" +
                                   std::string(2 << 20, 'x') + "\n");
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"replay " + path("long.jsonl"),
       "sorrelwick: " + path("long.jsonl") + ": line 2: the line is longer than the limit of 1048576 bytes\n"},
      {"replay --keep-going /dev/zero", "sorrelwick: /dev/zero: line 1: the line is longer than the limit of 1048576 bytes\n"},
      {"kinematics build /dev/zero " + path("out.motk"), "sorrelwick: /dev/zero is larger than the 16 MiB an input file may hold\n"},
      {"archive build " + path("portal.dat") + " " + path("out.swa") + " -m /dev/zero",
       "sorrelwick: /dev/zero is larger than the 16 MiB an input file may hold\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
    expect_bounded(r, c.args);
  }
  EXPECT_FALSE(fs::exists(dir.file("out.motk")));
  EXPECT_FALSE(fs::exists(dir.file("out.swa")));
}

TEST_F(FaultTest, DecompressionBombIsRefusedOrStreamedInBoundedMemory) {
  // 96 MiB of zeros: a frame of a few KiB, and more than the limit both of a lookup and of the
  // memory allowed here.
  constexpr std::size_t kBig = std::size_t{96} << 20;
  {
    auto writer = dat::SwaStreamWriter::create(dir.file("bomb.swa"));
    ASSERT_TRUE(writer.has_value());
    const Bytes zeros(kBig, 0);
    ASSERT_TRUE(writer->add(dat::kLegacyPortalNamespace, 0x0E000004, 14, zeros).has_value());
    ASSERT_TRUE(writer->add(dat::kLegacyPortalNamespace, 0x0E000005, 14, Bytes(4000, 1)).has_value());
    ASSERT_TRUE(std::move(*writer).finish().has_value());
  }
  ASSERT_LT(fs::file_size(dir.file("bomb.swa")), 64u << 10);
  // The small entry's index record claims 4 GiB - 1.
  auto bytes = fixtures::read_text(dir.file("bomb.swa"));
  const auto reader = dat::SwaReader::open(dir.file("bomb.swa"));
  ASSERT_TRUE(reader.has_value());
  for (int k = 0; k < 4; ++k) bytes[reader->index_offset() + 60 + 48 + k] = '\xFF';
  fixtures::write_file(dir.file("liar.swa"), bytes);

  const auto streamed = run("archive extract " + path("bomb.swa") + " 0x0E000004 -o /dev/null");
  EXPECT_EQ(streamed.code, 0) << streamed.err;
  expect_bounded(streamed, "archive extract of a 96 MiB entry to /dev/null");
  const auto all = run("archive extract " + path("bomb.swa") + " --all " + path("out"));
  EXPECT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(fs::file_size(dir.file("out/legacy_portal/0E000004.bin")), kBig);
  expect_bounded(all, "archive extract --all with a 96 MiB entry");

  const auto refused = run("replay --archive " + path("bomb.swa") + " -");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("entry legacy/portal:0E000004 holds 100663296 bytes"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("more than the reader's limit of 16777216 bytes"), std::string::npos) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  expect_bounded(refused, "replay --archive with a 96 MiB entry");
  const auto liar = run("archive extract " + path("liar.swa") + " 0x0E000005 -o /dev/null");
  EXPECT_EQ(liar.code, 1);
  EXPECT_EQ(liar.err, "sorrelwick: " + path("liar.swa") +
                          ": Corruption detected: Decompressed size mismatch for 0x0E000005: expected 4294967295, got "
                          "4000\n");
  expect_bounded(liar, "archive extract of an entry claiming 4 GiB");
}

TEST_F(FaultTest, OverlappingLegacyBlockChainsAreCorruption) {
  // Sixty records of 60 KiB, then their directory entries pointed at shared blocks: every one at
  // the first record's first block, or each at a later block of that record's chain and claiming
  // a megabyte, so that reading them all would read the file over and over.
  std::vector<fx::LegacyDatFile> files;
  for (std::uint32_t i = 0; i < 60; ++i) files.push_back({.id = 0x01000000 + i, .contents = Bytes(60 * 1024, 3)});
  const auto image = fx::write_legacy_dat(files, {.block_size = 1024});
  const std::uint32_t first = image.entries.at(0x01000000).offset;
  constexpr std::uint32_t kClaimed = 1000000;
  const auto pointed = [&](auto offset_of, std::uint32_t size) {
    Bytes bytes = image.bytes;
    for (std::uint32_t i = 1; i < 60; ++i) {
      const auto& e = image.entries.at(0x01000000 + i);
      // The entry is written as bit_flags, id, offset, size, ...: find its id and offset together.
      for (std::size_t at = 0; at + 12 <= bytes.size(); ++at) {
        std::uint32_t id = 0, offset = 0;
        std::memcpy(&id, bytes.data() + at, 4);
        std::memcpy(&offset, bytes.data() + at + 4, 4);
        if (id == e.id && offset == e.offset) {
          const std::uint32_t now = offset_of(i);
          std::memcpy(bytes.data() + at + 4, &now, 4);
          std::memcpy(bytes.data() + at + 8, &size, 4);
          break;
        }
      }
    }
    return bytes;
  };
  fixtures::write_file(dir.file("same_start.dat"), pointed([&](std::uint32_t) { return first; }, 60 * 1024));
  fixtures::write_file(dir.file("inside.dat"), pointed([&](std::uint32_t i) { return first + 1024 * i; }, kClaimed));

  const struct {
    const char* file;
    std::string error;
  } cases[] = {
      {"same_start.dat", fmt::format("Corruption detected: records 01000000 and 01000001 both start at "
                                     "block offset {}: their block chains overlap\n",
                                     first)},
      {"inside.dat", fmt::format("Corruption detected: the records hold {} bytes in all, more than the "
                                 "file's {} bytes: their block chains overlap\n",
                                 60 * 1024 + 59 * std::uint64_t{kClaimed}, image.bytes.size())},
  };
  for (const auto& c : cases) {
    for (const std::string& args : std::vector<std::string>{fmt::format("dat extract {} --all {}", path(c.file), path("out")),
                                   fmt::format("archive build {} {}", path(c.file), path("out.swa")),
                                   fmt::format("dat list {}", path(c.file))}) {
      const auto r = run(args);
      EXPECT_EQ(r.code, 1) << args;
      EXPECT_EQ(r.err, "sorrelwick: " + path(c.file) + ": " + c.error) << args;
      expect_bounded(r, args);
    }
  }
  EXPECT_FALSE(fs::exists(dir.file("out.swa")));
  expect_no_temporary_file();
}

TEST_F(FaultTest, KilledExtractAllLeavesEachFileWholeOldOrWholeNew) {
  const auto records = write_big_dat();
  ASSERT_EQ(run(fmt::format("archive build {} {}", path("big.dat"), path("a.swa"))).code, 0);
  const struct {
    std::vector<std::string> args;
    std::string folder;  // where the files of the records are
  } commands[] = {
      {{"dat", "extract", path("big.dat"), "--all", path("records")}, "records"},
      {{"archive", "extract", path("a.swa"), "--all", path("out")}, "out/legacy_portal"},
  };
  const std::string old = "an earlier extraction";
  std::size_t checked = 0;
  for (const auto& c : commands) {
    fs::create_directories(dir.file(c.folder.c_str()));
    // At fixed moments, and once as soon as the first file has taken its new contents.
    for (const int delay_ms : {2, 5, 10, 20, 40, -1}) {
      for (const auto& [id, bytes] : records) {
        fixtures::write_file(dir.path() / c.folder / fmt::format("{:08X}.bin", id), old);
      }
      if (delay_ms >= 0) {
        run_and_signal(c.args, SIGKILL, delay_ms);
      } else {
        const auto first = dir.path() / c.folder / fmt::format("{:08X}.bin", records.begin()->first);
        EXPECT_TRUE(run_and_signal_when(c.args, SIGKILL, [&] { return fs::file_size(first) != old.size(); }));
      }
      for (const auto& [id, bytes] : records) {
        const auto now = fixtures::read_text(dir.path() / c.folder / fmt::format("{:08X}.bin", id));
        EXPECT_TRUE(now == old || now == std::string(bytes.begin(), bytes.end()))
            << c.folder << " " << id << " after " << delay_ms << " ms: " << now.size() << " bytes";
        ++checked;
      }
    }
    // A kill between naming a finished file and renaming it over the old one leaves that name
    // behind; the next extraction into the folder removes it.
    EXPECT_EQ(run(fmt::format("{}", fmt::join(c.args, " "))).code, 0);
  }
  EXPECT_EQ(checked, 2u * 6u * records.size());
  expect_no_temporary_file();
}

#ifdef SORRELWICK_NO_TMPFILE_PRELOAD
// The start time of this process (field 22 of /proc/self/stat), as a stand-in's name holds it.
std::string own_start_time() {
  const auto stat = fixtures::read_text("/proc/self/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return field;
}

TEST_F(FaultTest, WithoutUnnamedFilesTheStandInsKillsLeaveAreRemovedByTheNextWriter) {
  const char* preload = SORRELWICK_NO_TMPFILE_PRELOAD;
  write_big_dat();
  fixtures::write_file(dir.file("k.json"), std::string("{}"));
  const auto stand_ins = [&] {
    std::vector<std::string> out;
    for (const auto& name : names()) {
      if (name.find(".tmp-") != std::string::npos) out.push_back(name);
    }
    return out;
  };
  const std::vector<std::string> build = {"archive", "build", path("big.dat"), path("a.swa")};
  // Killed while writing, each build leaves its named stand-in of (a part of) the archive; the
  // next build to the same target removes the one left before it.
  std::vector<std::string> left;
  for (int kill = 0; kill < 3; ++kill) {
    const auto before = stand_ins();
    const auto fresh = [&] {
      const auto now = stand_ins();
      return std::any_of(now.begin(), now.end(),
                         [&](const auto& n) { return std::find(before.begin(), before.end(), n) == before.end(); });
    };
    ASSERT_TRUE(run_and_signal_when(build, SIGKILL, fresh, preload));
    left = stand_ins();
    ASSERT_EQ(left.size(), 1u) << "killed " << kill + 1 << " times";
    EXPECT_TRUE(left[0].starts_with("a.swa.tmp-")) << left[0];
    EXPECT_TRUE(std::find(before.begin(), before.end(), left[0]) == before.end());
  }

  // Beside them, one that a live process owns (this test: its pid and start time) and one of
  // another boot or namespace (another tag): neither may be removed.
  const std::string tag = left[0].substr(10, 8);
  const std::string live = fmt::format("b.swa.tmp-{}-{}-{}-0", tag, ::getpid(), own_start_time());
  const std::string foreign = fmt::format("b.swa.tmp-{}-{}-1-0", tag == "00000000" ? "00000001" : "00000000", 1u << 30);
  fixtures::write_file(dir.file(live.c_str()), std::string("live"));
  fixtures::write_file(dir.file(foreign.c_str()), std::string("foreign"));
  auto kept = std::vector<std::string>{live, foreign};
  std::sort(kept.begin(), kept.end());

  // Any writer in the folder, to another target, removes the stale ones; a SIGTERM removes its own.
  const auto k = run(fmt::format("kinematics build {} {}", path("k.json"), path("k.motk")));
  EXPECT_EQ(k.code, 0) << k.err;
  EXPECT_EQ(stand_ins(), kept);
  EXPECT_TRUE(run_and_signal_when(build, SIGTERM, [&] { return stand_ins().size() > 2; }, preload));
  EXPECT_EQ(stand_ins(), kept);
  // And the fallback itself writes a whole archive.
  const auto whole = test_support::run_command(
      SORRELWICK_EXE, fmt::format("archive build {} {}", path("big.dat"), path("a.swa")), dir.path(),
      {.prefix = fmt::format("LD_PRELOAD='{}' ", preload), .stdout_path = "", .no_input = true});
  ASSERT_EQ(whole.code, 0) << whole.err;
  const auto reader = dat::SwaReader::open(dir.file("a.swa"));
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->entry_count(), 160u);
  EXPECT_EQ(fixtures::read_text(dir.file(live.c_str())), "live");
}
#endif

TEST_F(FaultTest, ViewCostsWhatTheLinesChangeNotLinesTimesObjects) {
  // Creates, each followed by a clock line: a line that changes no object must not look at every
  // object again (20,000 lines of this took 3.8 s when it did; the replay itself 0.03 s).
  constexpr int kObjects = 10'000;
  std::string session = "{\"format\":\"sorrelwick-replay\",\"version\":2}\n";
  for (int i = 0; i < kObjects; ++i) {
    session += fmt::format(
        R"({{"kind":"ObjectCreate","guid":"0x8{:07X}","item_type":16,"position":{{"landblock_id":2847146009,)"
        R"("coords":{{"x":{}.0,"y":70.0,"z":94.0}},"rotation":{{"w":1.0,"x":0.0,"y":0.0,"z":0.0}}}}}})"
        "\n{{\"clock\":{}.0}}\n",
        i, i % 190, 100 + i);
  }
  fixtures::write_file(dir.file("many.jsonl"), session);
  const auto r = run(fmt::format("view {} -o {}", path("many.jsonl"), path("many.html")));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("many.html")));
  expect_bounded(r, "view of 10,000 creates each followed by a clock line");
  std::cout << "[ time     ] " << r.cpu_seconds << " s of CPU: view of 20,000 lines, 10,000 objects\n";
  if (!kSanitized && r.cpu_seconds >= 0) {
    EXPECT_LT(r.cpu_seconds, 1.0);
  }
}

TEST_F(FaultTest, KinematicsDescriptionsAreBoundedInTimeDepthAndValues) {
  // One table of `cycles` cycles: 6 values for the document around them, 6 for each cycle.
  const auto description = [](std::size_t cycles, std::string_view last_velocity = "[0, 1.5, 0]") {
    std::string text = R"({"tables": [{"motion_table_id": 1, "default_style": 61, "cycles": [)";
    for (std::size_t i = 0; i < cycles; ++i) {
      text += fmt::format(R"({}{{"key": {}, "velocity": {}}})", i == 0 ? "" : ",", i,
                          i + 1 == cycles ? last_velocity : std::string_view("[0, 1.5, 0]"));
    }
    return text + "]}]}";
  };
  constexpr std::size_t kMostCycles = (300'000 - 6) / 6;
  fixtures::write_file(dir.file("most.json"), description(kMostCycles));
  fixtures::write_file(dir.file("more.json"), description(kMostCycles + 1));
  fixtures::write_file(dir.file("deep.json"), std::string(8 << 20, '['));
  fixtures::write_file(dir.file("huge.json"), description(2, "[0, -1e400, 0]"));

  const auto most = run(fmt::format("kinematics build {} {}", path("most.json"), path("most.motk")));
  EXPECT_EQ(most.code, 0) << most.err;
  EXPECT_EQ(most.out, fmt::format("{}: 0 setup defaults, 1 motion table, {} cycles ({} bytes)\n", path("most.motk"),
                                  kMostCycles, 28 + 17 * kMostCycles));
  expect_bounded(most, "kinematics build of the largest description");
  // Its CPU time, which other work on the machine does not stretch as it does the wall clock.
  std::cout << "[ time     ] " << most.cpu_seconds << " s of CPU: kinematics build of the largest description\n";
  if (!kSanitized && most.cpu_seconds >= 0) {
    EXPECT_LT(most.cpu_seconds, 1.0);
  }

  std::string deep_path = "$";
  for (int i = 0; i < 32; ++i) deep_path += "[0]";
  const struct {
    const char* file;
    std::string error;
  } cases[] = {
      {"more.json", fmt::format("$.tables[0].cycles[{}]: the description holds more than the 300000 values it may hold",
                                kMostCycles)},
      {"deep.json", deep_path + ": nested deeper than the 32 levels a description may hold"},
      {"huge.json", "$.tables[0].cycles[1].velocity[1]: the number -1e400 is out of range"},
  };
  for (const auto& c : cases) {
    const auto r = run(fmt::format("kinematics build {} {}", path(c.file), path("out.motk")));
    EXPECT_EQ(r.code, 1) << c.file;
    EXPECT_EQ(r.err, fmt::format("sorrelwick: {}: {}\n", path(c.file), c.error)) << c.file;
    expect_bounded(r, fmt::format("kinematics build of {}", c.file));
  }
  EXPECT_FALSE(fs::exists(dir.file("out.motk")));
}

TEST_F(FaultTest, StreamsWithoutAHeaderAreRefusedAndMakeNoPage) {
  fixtures::write_file(dir.file("blank.jsonl"), std::string("\n  \n\t\n"));
  fixtures::write_file(dir.file("bom.jsonl"), std::string("\xEF\xBB\xBF"));
  fixtures::write_file(dir.file("empty.jsonl"), std::string());
  const std::string missing = R"(expected the header {"format": "sorrelwick-replay", "version": 2} first)";
  const struct {
    std::string input;
    std::string shown;
    int line;  // the line after the stream's last
  } cases[] = {
      {"/dev/null", "/dev/null", 1},
      {path("empty.jsonl"), path("empty.jsonl"), 1},
      {path("blank.jsonl"), path("blank.jsonl"), 4},
      {path("bom.jsonl"), path("bom.jsonl"), 2},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"replay", "replay --keep-going", "view"}) {
      const std::string page = command == "view" ? " -o " + path("page.html") : "";
      const auto r = run(fmt::format("{} {}{}", command, c.input, page));
      EXPECT_EQ(r.code, 1) << command << " " << c.input;
      EXPECT_EQ(r.err, fmt::format("sorrelwick: {}: line {}: {}\n", c.shown, c.line, missing)) << command << " " << c.input;
      EXPECT_EQ(r.out, "") << command << " " << c.input;
    }
  }
  EXPECT_FALSE(fs::exists(dir.file("page.html")));
}

TEST_F(FaultTest, NotANumberTimeAndAnEmptyPageNameAreUsageErrors) {
  fixtures::write_file(dir.file("s.jsonl"), std::string(R"({"format":"sorrelwick-replay","version":2})") + "\n");
  const struct {
    std::string args;
    std::string error;
  } cases[] = {
      {"sky --time nan", "sorrelwick: --time: Value nan not in range 0.000000 to 1.000000 (see --help)\n"},
      {"sky --time inf", "sorrelwick: --time: Value inf not in range 0.000000 to 1.000000 (see --help)\n"},
      {"view " + path("s.jsonl") + " -o ''", "sorrelwick: --output: an empty file name (give a file name, or - for stdout) (see --help)\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"s.jsonl"}));
}

}  // namespace
}  // namespace sorrelwick::cli
