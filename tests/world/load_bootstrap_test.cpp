// SPDX-License-Identifier: MIT
// Loading a bootstrap: the error texts, and the default loader following SORRELWICK_PORTAL_DAT.
// The scenarios cover loading from each kind of file; these tests change the environment, which
// only a process of its own may do (CTest runs each test as one).

#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "sorrelwick/dat/portal_dat_path.hpp"
#include "sorrelwick/fixtures/files.hpp"
#include "sorrelwick/fixtures/sample_data.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::world::bootstrap {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BootstrapLoadError, DisplayTexts) {
  using namespace bootstrap_load_error;
  const struct {
    BootstrapLoadError error;
    std::string text;
  } cases[] = {
      {MissingRecord{BootstrapRecord::SkillTable, "legacy/portal"}, "missing record SkillTable 0x0E000004 in legacy/portal"},
      {MissingRecord{BootstrapRecord::XpTable, std::string(kLegacyDataFileSource)},
       "missing record XpTable 0x0E000018 in legacy data file"},
      {MissingRecord{BootstrapRecord::MotionKinematics, "sorrelwick/core"},
       "missing record MotionKinematics 0x4D4F544B in sorrelwick/core"},
      {RecordFailed{BootstrapRecord::SpellTable, "legacy/portal", dat::DatError(dat::dat_error::DecompressionFailed{0x0E00000E})},
       "cannot load record SpellTable 0x0E00000E from legacy/portal: Failed to recover compressed file 0E00000E"},
      {OpenFailed{"/data/portal.dat", dat::DatError::corruption("SWA namespace metadata is not strictly sorted")},
       "cannot open data file /data/portal.dat: Corruption detected: SWA namespace metadata is not strictly sorted"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.text);
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
  }
  EXPECT_EQ(cases[0].error.dat_error(), nullptr);
  ASSERT_NE(cases[3].error.dat_error(), nullptr);
  EXPECT_EQ(cases[3].error.dat_error()->kind(), dat::DatError::Kind::DecompressionFailed);
}

// The default loader, steered with the environment variable.
class DefaultBootstrap : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv(dat::kPortalDatEnvVar);
    // Without the variable, the lookup falls back to dats/portal.dat of the source tree.
    source_tree_file_ = dat::get_portal_dat_path();
  }
  void TearDown() override { ::unsetenv(dat::kPortalDatEnvVar); }

  void point_at(const std::filesystem::path& path) { ::setenv(dat::kPortalDatEnvVar, path.c_str(), 1); }

  // A legacy file with the three tables, and an archive converted from it with a kinematics asset.
  void write_files() { fixtures::write_sample_data(dir.path()); }

  fixtures::TempDir dir{"sorrelwick-bootstrap"};
  std::optional<std::filesystem::path> source_tree_file_;
};

TEST_F(DefaultBootstrap, TheVariableNamesTheFileLoaded) {
  write_files();
  const struct {
    const char* name;
    BootstrapOrigin origin;
  } cases[] = {{"portal.dat", BootstrapOrigin::LegacyDat}, {"assets.swa", BootstrapOrigin::Archive}};
  for (const auto& c : cases) {
    point_at(dir.file(c.name));
    const auto loaded = load_default_bootstrap();
    ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().to_string();
    EXPECT_EQ(loaded->origin, c.origin) << c.name;
    EXPECT_EQ(loaded->path, dir.file(c.name));
    EXPECT_EQ(loaded->bootstrap.spell_table->spells.size(), 9u) << c.name;
  }
}

TEST_F(DefaultBootstrap, NoFileAnywhereGivesSynthetic) {
  if (source_tree_file_) GTEST_SKIP() << "a portal file is installed at " << source_tree_file_->string();
  for (const char* value : {"", "/nonexistent/portal.dat"}) {
    if (*value != '\0') point_at(value);
    const auto loaded = load_default_bootstrap();
    ASSERT_TRUE(loaded) << loaded.error().to_string();
    EXPECT_EQ(loaded->origin, BootstrapOrigin::Synthetic) << value;
    EXPECT_FALSE(loaded->path) << value;
    EXPECT_EQ(origin_name(loaded->origin), "synthetic");
  }
}

TEST_F(DefaultBootstrap, AFileThatIsThereButBrokenIsAnErrorNotSynthetic) {
  const auto broken = dir.file("portal.dat");
  fixtures::write_file(broken, Bytes(64, 0));  // too short for the header at 320
  point_at(broken);
  const auto loaded = load_default_bootstrap();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), BootstrapLoadError::Kind::OpenFailed);
  EXPECT_EQ(loaded.error().to_string(),
            "cannot open data file " + broken.string() +
                ": Binary read error: failed to fill whole buffer\n While parsing field 'magic' in DatHeader");

  // A file that carries the archive magic is opened as an archive, and its own check fails.
  Bytes archive_like = {'S', 'W', 'A', 0, 1, 0, 0, 0};  // the magic, then version 1
  archive_like.resize(24);
  fixtures::write_file(broken, archive_like);
  const auto as_archive = load_default_bootstrap();
  ASSERT_FALSE(as_archive);
  EXPECT_EQ(as_archive.error().to_string(), "cannot open data file " + broken.string() + ": Unsupported version: 1");
}

}  // namespace
}  // namespace sorrelwick::world::bootstrap
