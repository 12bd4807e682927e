// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/data_file_kind.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace sorrelwick::dat {

std::string_view to_string(DataFileKind kind) noexcept {
  return kind == DataFileKind::Archive ? "archive" : "legacy data file";
}

DataFileKind detect_data_file_kind(const std::filesystem::path& path) {
  // A positional read of the first bytes, without following the path twice or blocking on a
  // FIFO: O_NONBLOCK only matters for special files, which are then read as they come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return DataFileKind::LegacyDat;
  std::array<char, 4> magic{};
  ssize_t got = -1;
  do {
    got = ::pread(fd, magic.data(), magic.size(), 0);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  constexpr std::array<char, 4> kArchiveMagic{'S', 'W', 'A', '\0'};
  return got == static_cast<ssize_t>(magic.size()) && magic == kArchiveMagic ? DataFileKind::Archive
                                                                            : DataFileKind::LegacyDat;
}

}  // namespace sorrelwick::dat
