// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/file_ext.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorrelwick::dat {

// Reads bytes at explicit offsets from an open file or a memory buffer. Each read_at may give
// fewer bytes than asked and returns 0 at the end; read_exact_at_compat repeats it until the
// buffer is full or the source runs out. No read position is kept between calls, so reads need no
// particular order.
tl::expected<void, IoError> FileExtPolyfill::read_exact_at_compat(std::span<std::uint8_t> buffer,
                                                                   std::uint64_t offset) const {
  // An empty buffer succeeds without touching the source, whatever the offset. On failure, bytes
  // from earlier rounds stay in the caller's buffer.
  while (!buffer.empty()) {
    auto got = read_at(buffer, offset);
    if (!got) {
      return tl::unexpected(std::move(got.error()));
    }
    if (*got == 0) {
      return tl::unexpected(IoError::unexpected_eof());
    }
    // A short read moves both ends together: 50 of 80 bytes read at 320 leaves 30 to read at 370.
    buffer = buffer.subspan(*got);
    offset += *got;
  }
  return {};
}

tl::expected<std::shared_ptr<ReadOnlyFile>, IoError> ReadOnlyFile::open(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return tl::unexpected(IoError::from_errno(errno));
  }
  // A directory opens read-only on Linux but cannot be read; say so now rather than at the
  // first read, as opening a file for reading would.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    // EISDIR is passed explicitly because fstat succeeded, so errno says nothing about the
    // directory.
    return tl::unexpected(IoError::from_errno(EISDIR));
  }
  // From here the returned object owns the descriptor, and its destructor closes it.
  return std::shared_ptr<ReadOnlyFile>(new ReadOnlyFile(fd));
}

ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

tl::expected<std::uint64_t, IoError> ReadOnlyFile::len_compat() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    return tl::unexpected(IoError::from_errno(errno));
  }
  return static_cast<std::uint64_t>(st.st_size);
}

tl::expected<std::size_t, IoError> ReadOnlyFile::read_at(std::span<std::uint8_t> buffer,
                                                         std::uint64_t offset) const {
  // off_t is signed, so a larger offset would turn negative in the cast below.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    return tl::unexpected(IoError::from_errno(EINVAL));
  }
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n >= 0) {
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) {
      return tl::unexpected(IoError::from_errno(errno));
    }
  }
}

tl::expected<std::size_t, IoError> MemorySource::read_at(std::span<std::uint8_t> buffer,
                                                         std::uint64_t offset) const {
  // Checking this first keeps the subtraction below from wrapping. With 10 bytes held, offset 8
  // and a 4-byte buffer give 2 bytes, and offset 10 gives 0.
  if (offset >= bytes_.size()) {
    return 0;
  }
  const auto available = bytes_.size() - static_cast<std::size_t>(offset);
  const auto n = std::min(available, buffer.size());
  std::memcpy(buffer.data(), bytes_.data() + offset, n);
  return n;
}

}  // namespace sorrelwick::dat
