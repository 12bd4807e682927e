// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string_view>

namespace sorrelwick::scenarios {

/// A fresh, private directory under the system's temporary directory, removed with everything
/// in it when the object is destroyed (also when a scenario fails by exception).
class TempDir {
 public:
  /// Creates "<tmp>/<prefix>-XXXXXX". Throws std::system_error if it cannot be created.
  explicit TempDir(std::string_view prefix = "sorrelwick");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  ~TempDir();

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  /// `path() / name`; nothing is created.
  [[nodiscard]] std::filesystem::path file(std::string_view name) const { return path_ / name; }

 private:
  void remove() noexcept;
  std::filesystem::path path_;
};

}  // namespace sorrelwick::scenarios
