// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/portal_dat_path.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "sorrelwick/fixtures/temp_dir.hpp"

namespace sorrelwick::dat {
namespace {

// Each test runs in its own process under CTest, so changing the environment is contained.
class PortalDatPath : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv(kPortalDatEnvVar); }

  // What the lookup gives when the variable does not apply: the source tree's file, if there.
  static std::optional<std::filesystem::path> default_path() {
    const auto path = std::filesystem::path(SORRELWICK_SOURCE_ROOT) / "dats/portal.dat";
    if (std::filesystem::exists(path)) return path;
    return std::nullopt;
  }

  static void expect_default(const std::optional<std::filesystem::path>& got) {
    const auto expected = default_path();
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (got) {
      EXPECT_TRUE(std::filesystem::equivalent(*got, *expected));
    }
  }
};

TEST_F(PortalDatPath, TheVariableWinsWhenItNamesAFile) {
  const fixtures::TempDir dir;
  const auto file = dir.file("client_portal.dat");
  std::ofstream(file) << "x";
  ::setenv(kPortalDatEnvVar, file.c_str(), 1);
  EXPECT_EQ(get_portal_dat_path(), file);
}

TEST_F(PortalDatPath, TheVariableMayNameADirectory) {
  // Only the metadata must be readable.
  const fixtures::TempDir dir;
  ::setenv(kPortalDatEnvVar, dir.path().c_str(), 1);
  EXPECT_EQ(get_portal_dat_path(), dir.path());
}

TEST_F(PortalDatPath, AMissingFileFallsBackToTheSourceTree) {
  ::setenv(kPortalDatEnvVar, "/nonexistent/portal.dat", 1);
  expect_default(get_portal_dat_path());
}

TEST_F(PortalDatPath, InvalidUtf8IsIgnored) {
  const fixtures::TempDir dir;
  const auto file = dir.path() / "\xFF.dat";
  std::ofstream(file) << "x";
  ::setenv(kPortalDatEnvVar, file.c_str(), 1);
  expect_default(get_portal_dat_path());
}

TEST_F(PortalDatPath, UnsetUsesTheSourceTree) {
  ::unsetenv(kPortalDatEnvVar);
  expect_default(get_portal_dat_path());
}

}  // namespace
}  // namespace sorrelwick::dat
